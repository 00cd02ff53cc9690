#!/usr/bin/env bash
# Installs what is missing, builds the programs into build/bin/ and runs the
# door on the bundled demo data.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DQBX_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)"
echo "== built: $(ls build/bin | tr '\n' ' ')"
