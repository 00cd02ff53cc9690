#!/usr/bin/env bash
# The fault tests at full size: the caller dropped at 200 random moments of a
# door session, packedit killed 1000 times around a save beside the list and
# 1200 times in place, a full disk under an in-place save, applyform and
# packedit ended 200 times by SIGTERM, SIGHUP and Ctrl+C. The test command
# runs the same tests with fewer rounds.
#   scripts/faults.sh [rounds]      (QBX_PROOF_SEED=<n> repeats a run)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-200}
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DQBX_TESTS=ON >/dev/null
cmake --build build -j "$(nproc)" --target door_fault_tests packedit_fault_tests terminal_fault_tests
export QBX_FAULT_ROUNDS=$rounds
for t in door_fault_tests packedit_fault_tests terminal_fault_tests; do
  echo "== $t ($rounds rounds)"
  build/tests/$t
done
