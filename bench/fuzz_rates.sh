#!/usr/bin/env bash
# Inputs a second of every libFuzzer target in a short fixed run: the same
# seed (1) and the same seed inputs as scripts/fuzz.sh, <seconds> each.
# Builds the targets with clang-14 into build-fuzz/ first.
#   bench/fuzz_rates.sh <seconds>     prints "<target> <inputs per second>" lines
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-3}
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DQBX_FUZZ=ON -DQBX_TESTS=OFF >/dev/null
cmake --build build-fuzz --target fuzz_all -j "$(nproc)" >/dev/null
export ASAN_OPTIONS=detect_leaks=0
shared=../shared/ansi
for path in $(find build-fuzz/fuzz -maxdepth 1 -type f -name '*_fuzz' | sort); do
  t=$(basename "$path")
  work=$(mktemp -d)
  seeds=()
  options=()
  [[ -d fuzz/corpus/$t ]] && seeds+=("fuzz/corpus/$t")
  case $t in
    ansi_emulator_fuzz) [[ -d $shared/art ]] && seeds+=("$shared/art"); options+=(-max_len=8192) ;;
    sauce_fuzz) [[ -d $shared/art ]] && seeds+=("$shared/art") ;;
  esac
  "$path" -seed=1 -max_total_time="$seconds" -timeout=10 -print_final_stats=1 "${options[@]}" \
    -artifact_prefix="$work/" "$work" "${seeds[@]}" >"$work/log" 2>&1 || true
  rate=$(awk '/^stat::average_exec_per_sec:/ { print $2 }' "$work/log")
  echo "$t ${rate:--}"
  rm -rf "$work"
done
