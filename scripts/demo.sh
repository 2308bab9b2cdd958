#!/usr/bin/env bash
# Installs what is missing, builds, starts the simulated rig on
# pseudo-terminals (the debugging tool with its board, and the 11+ signal
# generator) and launches the standard edition with its port map pointing at
# them, so the program finds the tool by its ordinary port scan and
# "连接11+" finds the generator by its search over COM1..COM16.
# Usage: scripts/demo.sh [RM38V104|RM38V102]
set -euo pipefail
cd "$(dirname "$0")/.."
edition=${1:-RM38V104}
scripts/install-deps.sh
scripts/configure.sh build
cmake --build build -j"$(nproc)"

state_dir=${XDG_STATE_HOME:-$HOME/.local/state}/rm38-rig
mkdir -p "$state_dir"
devices=$(mktemp)
build/bin/rigsim --generator --state "$state_dir/tool.state" >"$devices" &
rig=$!
trap 'kill $rig 2>/dev/null; rm -f "$devices"' EXIT
for _ in $(seq 50); do
  grep -q '^ready' "$devices" && break
  sleep 0.1
done
tool=$(awk '$1=="tool" {print $2; exit}' "$devices")
generator=$(awk '$1=="generator" {print $2; exit}' "$devices")
if [ -z "$tool" ] || [ -z "$generator" ]; then
  echo "demo: the simulated rig did not start" >&2
  exit 1
fi
echo "simulated tool on $tool (COM3), signal generator on $generator (COM4)"
RM38_PORTS="COM3=$tool;COM4=$generator" "build/bin/$edition"
