#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in a Wine prefix of
# the build folder (made on first use, without a display or questions).
#   cmake/wine-run.sh <prefix folder> <program.exe> [arguments...]
#   cmake/wine-run.sh <prefix folder> --start-server
#   cmake/wine-run.sh <prefix folder> --stop-server
#
# A Wine server that ends when its last program ends races the next program
# connecting to it ("wine client error:0: recvmsg: Connection reset by
# peer"). The tests therefore run against one server that stays up from
# --start-server (which also makes the prefix) to --stop-server; ctest does
# both around the Windows tests (cmake/wine_tests.cmake).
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
wineserver=""
for w in "$(dirname "$wine")/wineserver" /usr/lib/wine/wineserver wineserver; do
  if command -v "$w" >/dev/null 2>&1; then wineserver=$(command -v "$w"); break; fi
done

make_prefix() {
  [ -f "$prefix/system.reg" ] && return 0
  mkdir -p "$(dirname "$prefix")"
  # Two tests may start at once: one of them makes the prefix.
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      "$wine" wineboot --init >/dev/null 2>&1 || true
      [ -n "$wineserver" ] && "$wineserver" -w || true
    fi
  ) 9>"$prefix.lock"
  if [ ! -f "$prefix/system.reg" ]; then
    echo "wine-run: could not make the Wine prefix $prefix" >&2
    return 1
  fi
}

case "${1:-}" in
--start-server)
  if [ -z "$wineserver" ]; then
    echo "wine-run: no wineserver found beside $wine" >&2
    exit 127
  fi
  make_prefix
  # The server outlives this script: it must not hold the caller's output
  # open (ctest waits for it to close).
  start() { "$wineserver" -p </dev/null >/dev/null 2>&1; }
  status=0
  start || status=$?
  if [ "$status" = 2 ]; then
    # One is running already: one left behind by an interrupted run, or one
    # that may end at any moment. Start a lasting one in its place.
    echo "wine-run: a Wine server was already running for $prefix; it is stopped and a lasting one started"
    "$wineserver" -k || true
    "$wineserver" -w || true
    status=0
    start || status=$?
  fi
  if [ "$status" != 0 ]; then
    echo "wine-run: the Wine server for $prefix did not start (exit status $status)" >&2
    exit 1
  fi
  # Wine's own background processes (services, device drivers) start with
  # the first program and then stay as long as the server does. Started
  # here, they hold no test's output open.
  "$wine" wineboot </dev/null >/dev/null 2>&1 || true
  echo "wine-run: Wine server started for $prefix"
  ;;
--stop-server)
  if [ -n "$wineserver" ] && "$wineserver" -k 2>/dev/null; then
    "$wineserver" -w || true
    echo "wine-run: Wine server stopped for $prefix"
  else
    echo "wine-run: no Wine server was running for $prefix"
  fi
  ;;
*)
  make_prefix
  exec "$wine" "$@"
  ;;
esac
