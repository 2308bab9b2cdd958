#!/usr/bin/env bash
# Installs what is missing, then runs every stage of the tests; the first
# stage that fails ends the run. Usage: scripts/test.sh [ctest arguments...]
# (the ctest arguments go to the native suite only).
#
#   build       everything, warnings as errors; the whole ctest suite. This
#               is the build the programs and the demo run from.
#   build-win   the Qt-free core, zolvek.dll and their tests cross-built for
#               Windows with MinGW-w64 and run under Wine (skipped, and said
#               so, when the cross compiler or Wine is missing).
#   build-asan  the whole suite again under AddressSanitizer and
#               UndefinedBehaviorSanitizer.
#   build-fuzz  the fuzz targets with clang, each run for RM_FUZZ_SECONDS
#               (default 15); a crash found there fails the run.
#
# Each stage's wall time is printed at its end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)

started=$SECONDS
stage_start=$SECONDS
stage_done() {
  echo "== $1: done in $((SECONDS - stage_start)) s"
  stage_start=$SECONDS
}

echo "== native build and tests (build)"
scripts/configure.sh build
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure --timeout 300 -j"$jobs" "$@")
stage_done "native"

if command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1; then
  echo "== Windows: cross build with MinGW-w64 and tests under Wine (build-win)"
  # The toolchain is chosen once, when the folder is first configured.
  toolchain=()
  [ -f build-win/CMakeCache.txt ] || toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake)
  scripts/configure.sh build-win "${toolchain[@]}"
  cmake --build build-win -j"$jobs"
  if grep -q '^RM_WINE:FILEPATH=.*wine' build-win/CMakeCache.txt; then
    # ctest keeps one Wine server up around the tests (wine.ServerStart and
    # wine.ServerStop); should ctest itself be interrupted, it is stopped here.
    trap 'cmake/wine-run.sh "$PWD/build-win/wine" --stop-server >/dev/null 2>&1 || true' EXIT
    (cd build-win && ctest --output-on-failure --timeout 600 -j"$jobs")
    trap - EXIT
  else
    echo "== Windows: Wine is missing, the Windows tests were built but not run"
  fi
  stage_done "Windows"
else
  echo "== Windows: skipped, no MinGW-w64 cross compiler (x86_64-w64-mingw32-g++-posix)"
fi

echo "== sanitizers: the whole suite under ASan and UBSan (build-asan)"
scripts/configure.sh build-asan -DRM_SANITIZE=ON
cmake --build build-asan -j"$jobs"
# SQLCipher frees and wipes many small buffers for every page it encrypts;
# with ASan's default quarantine of 256 MB each process the store tests fork
# pages that memory in and out again (the crash test of the history took
# 170 s instead of 40). A small quarantine still holds the recent frees.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=8}"
(cd build-asan && ctest --output-on-failure --timeout 600 -j"$jobs")
stage_done "sanitizers"

echo "== fuzz targets (build-fuzz)"
tests/fuzz/run.sh "${RM_FUZZ_SECONDS:-15}"
stage_done "fuzz"

echo "== all stages passed in $((SECONDS - started)) s"
