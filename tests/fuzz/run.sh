#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each for a bounded time,
# starting from its seed corpus in tests/fuzz/corpus/<target> and from what
# earlier runs learnt (kept in build-fuzz/corpus/<target>).
#
# Usage: tests/fuzz/run.sh [seconds per target, default 15] [target...]
#
# Fails when any target finds a crash, a sanitizer report, a broken property
# or a hang; the input is kept in build-fuzz/crashes/ and replays with
#   build-fuzz/bin/<target> build-fuzz/crashes/<target>-crash-...
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds=${1:-15}
[ $# -gt 0 ] && shift
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: seconds per target must be a whole number above 0, not '$seconds'" >&2
  exit 2
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Every target tests/fuzz/CMakeLists.txt declares.
  mapfile -t targets < <(sed -n 's/^rm_fuzz_target(\([A-Za-z0-9_]*\) .*/\1/p' tests/fuzz/CMakeLists.txt)
fi
for t in "${targets[@]}"; do
  if [ ! -d "tests/fuzz/corpus/$t" ]; then
    echo "fuzz: $t has no seed corpus (tests/fuzz/corpus/$t)" >&2
    exit 2
  fi
done

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DRM_FUZZ=ON -DRM_WERROR=ON "${launcher[@]}" >/dev/null
cmake --build build-fuzz --target "${targets[@]}"

export UBSAN_OPTIONS=print_stacktrace=1
failed=()
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  crashes=build-fuzz/crashes
  log=build-fuzz/$t.log
  mkdir -p "$corpus" "$crashes"
  rm -f "$crashes/$t"-*
  if build-fuzz/bin/"$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$crashes/$t-" "$corpus" "tests/fuzz/corpus/$t" >"$log" 2>&1; then
    echo "fuzz: $t: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" || echo done), no crash"
  else
    failed+=("$t")
    echo "fuzz: $t FAILED (log: $log)" >&2
    grep -E -A14 'ERROR|property failed|terminate called|runtime error' "$log" | head -40 >&2 || tail -20 "$log" >&2
    for f in "$crashes/$t"-*; do
      [ -e "$f" ] || continue
      echo "fuzz: input $f:" >&2
      od -A x -t x1z -v "$f" | head -16 >&2
    done
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: crashes found in: ${failed[*]}" >&2
  exit 1
fi
