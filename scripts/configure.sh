#!/usr/bin/env bash
# Configures a build folder with the options every script uses, so that the
# demo and the tests share `build` and neither rebuilds after the other:
# Ninja, warnings as errors, and ccache when the machine has it.
# Usage: scripts/configure.sh <folder> [more cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$1
shift
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$folder" -G Ninja -DRM_WERROR=ON "${launcher[@]}" "$@" >/dev/null
