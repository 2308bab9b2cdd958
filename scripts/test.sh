#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and
# runs every test, then builds the fuzz targets with clang and runs each for
# a short, bounded time (RM_FUZZ_SECONDS per target, default 15); a crash
# found there fails the run. Usage: scripts/test.sh [ctest arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DRM_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure --timeout 300 -j"$(nproc)" "$@")
tests/fuzz/run.sh "${RM_FUZZ_SECONDS:-15}"
