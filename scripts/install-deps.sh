#!/usr/bin/env bash
# Installs, through apt-get, whatever the build, the tests and the simulated rig
# still lack. Safe to run again: packages already present are left alone.
set -euo pipefail

need_pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-qpa-plugins libgl-dev
  # Chinese texts of the standard buttons and dialogs.
  qt6-translations-l10n
  libgtest-dev libgmock-dev libbenchmark-dev
  # The production-line recipe (TOML).
  libtomlplusplus-dev
  # Password hashes of the station's people.
  libsodium-dev
  fonts-noto-cjk fonts-wqy-microhei
  # The calibration report: its chart, and reading the PDF back in its tests.
  # (Debian's qt6-charts-dev misses its dependency on the OpenGL module's CMake files.)
  qt6-charts-dev libqt6opengl6-dev poppler-utils
  # The fuzz targets: clang, and its runtimes for libFuzzer and the sanitizers.
  clang libclang-rt-14-dev
  # The Windows stage: the MinGW-w64 cross compiler, GoogleTest's sources to
  # build for it, and Wine to run the tests.
  g++-mingw-w64-x86-64-posix googletest wine64
)

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${need_pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done

# SQLCipher 4: stable carries only the unmaintained 3.4 series, so on
# bookworm it comes from the backports suite of the mirror this machine
# already uses (no host name is written here; it is copied from the
# machine's own Debian source).
sqlcipher_ok() {
  dpkg-query -W -f='${Status} ${Version}' libsqlcipher-dev 2>/dev/null | grep -q "ok installed 4\."
}

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
add_backports() {
  [ -n "$codename" ] || return 0
  [ "$codename" = bookworm ] || return 0
  if grep -rqs -- "${codename}-backports" /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null; then
    return 0
  fi
  local uri=""
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    uri=$(awk -v c="$codename" '
      /^URIs:/ {u=$2}
      /^Suites:/ {for (i=2;i<=NF;i++) if ($i==c) {print u; exit}}
      /^$/ {u=""}' /etc/apt/sources.list.d/debian.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk -v c="$codename" '$1=="deb" && $3==c {print $2; exit}' /etc/apt/sources.list)
  fi
  if [ -z "$uri" ]; then
    echo "install-deps: no Debian source found to derive ${codename}-backports from" >&2
    return 1
  fi
  printf 'Types: deb\nURIs: %s\nSuites: %s-backports\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$uri" "$codename" | $SUDO tee /etc/apt/sources.list.d/backports-sqlcipher.sources >/dev/null
  updated=0
}

updated=0
if [ ${#missing[@]} -gt 0 ] || ! sqlcipher_ok; then
  add_backports
  if [ "$updated" = 0 ]; then
    $SUDO apt-get update -qq
    updated=1
  fi
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ! sqlcipher_ok; then
  echo "install-deps: installing SQLCipher 4"
  if [ "$codename" = bookworm ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
      -t "${codename}-backports" libsqlcipher-dev
  else
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends libsqlcipher-dev
  fi
fi
