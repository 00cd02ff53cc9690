#!/usr/bin/env bash
# Installs what is missing, builds the programs into build/bin/ and the demo
# door directory build/demo-door/, then runs the door there in local mode
# (COM port 0: the local screen and keyboard only) in this terminal.
# Arrows or H/P move, Enter opens a pack or a file, Esc leaves.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DQBX_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
# The programs the README names; build/bin/ also holds the build's own tools.
programs=()
for program in applyform pakshow packedit doorhost pkunzip.exe; do
  [[ -x build/bin/$program ]] && programs+=("$program")
done
echo "== built into build/bin/: ${programs[*]}; the demo door: build/demo-door/"

if [[ ! -t 0 || ! -t 1 ]]; then
  echo "== no terminal here: run  scripts/demo.sh  in a terminal of at least 80x25 to see the door"
  exit 0
fi
temp_dir=$(mktemp -d)
trap 'rm -rf "$temp_dir"' EXIT
echo "== starting the door: cd build/demo-door && ../bin/pakshow 0 38400 $temp_dir"
sleep 1
cd build/demo-door
../bin/pakshow 0 38400 "$temp_dir"
