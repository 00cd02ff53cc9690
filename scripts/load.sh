#!/usr/bin/env bash
# The load test at full size: 32 callers at once through doorhost (the test
# command runs it with 8).
#   scripts/load.sh [callers]
set -euo pipefail
cd "$(dirname "$0")/.."
callers=${1:-32}
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DQBX_TESTS=ON >/dev/null
cmake --build build -j "$(nproc)" --target door_load_tests
echo "== door_load_tests ($callers callers)"
QBX_LOAD_CALLERS=$callers build/tests/door_load_tests
