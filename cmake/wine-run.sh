#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in a Wine prefix of
# the build folder (made on first use, without a display or questions).
#   cmake/wine-run.sh <prefix folder> <program.exe> [arguments...]
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or a browser, and their
# installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY

wine=${RM_WINE:-}
if [ -z "$wine" ]; then
  for w in wine64 /usr/lib/wine/wine64 wine; do
    if command -v "$w" >/dev/null 2>&1; then wine=$(command -v "$w"); break; fi
  done
fi
if [ -z "$wine" ]; then
  echo "wine-run: no wine64 found (scripts/install-deps.sh installs it)" >&2
  exit 127
fi

if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Two tests may start at once: one of them makes the prefix.
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 || true
      wineserver_bin=$(dirname "$wine")/wineserver
      [ -x "$wineserver_bin" ] && "$wineserver_bin" -w || true
    fi
  ) 9>"$prefix.lock"
fi
exec "$wine" "$@"
