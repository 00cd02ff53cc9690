#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 (build-fuzz/) and runs each one
# for the given number of seconds (default 60), seeded from fuzz/corpus/,
# our own fixtures and ../shared/ansi/ where it is there. Inputs that once
# crashed a target live in fuzz/regressions/<target>/ and are run first.
#   scripts/fuzz.sh [seconds] [target ...]
# QBX_FUZZ_SEED=n starts every target from the same seed, so that a short run
# in the test command can be repeated exactly; without it each run explores anew.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/install-deps.sh
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DQBX_FUZZ=ON -DQBX_TESTS=OFF >/dev/null
cmake --build build-fuzz --target fuzz_all -j "${QBX_JOBS:-$(nproc)}"

targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(find build-fuzz/fuzz -maxdepth 1 -type f -name '*_fuzz' -printf '%f\n' | sort)
fi
shared=../shared/ansi
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${targets[@]}"; do
  work=$(mktemp -d)
  seeds=()
  options=()
  [[ -n ${QBX_FUZZ_SEED:-} ]] && options+=(-seed="$QBX_FUZZ_SEED")
  [[ -d fuzz/corpus/$t ]] && seeds+=("fuzz/corpus/$t")
  case $t in
    # Whole screens of art; longer inputs only repeat what a screen holds.
    ansi_emulator_fuzz) [[ -d $shared/art ]] && seeds+=("$shared/art"); options+=(-max_len=8192) ;;
    # The record sits at the end of the file: seeds stay whole.
    sauce_fuzz) [[ -d $shared/art ]] && seeds+=("$shared/art") ;;
  esac
  if [[ -d fuzz/regressions/$t ]] && compgen -G "fuzz/regressions/$t/*" >/dev/null; then
    echo "== $t: regression inputs"
    "build-fuzz/fuzz/$t" fuzz/regressions/"$t"/* >/dev/null 2>&1 || {
      echo "$t: a regression input fails again"; "build-fuzz/fuzz/$t" fuzz/regressions/"$t"/*; exit 1; }
  fi
  echo "== $t: ${seconds}s"
  if ! "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$work/" -print_final_stats=0 "${options[@]}" "$work" "${seeds[@]}" >"$work/log" 2>&1; then
    tail -40 "$work/log"
    echo "$t: crash input kept in $work (copy it into fuzz/regressions/$t/)"
    exit 1
  fi
  grep -E '^Done [0-9]+ runs' "$work/log" | sed "s/^/   /" || true
  rm -rf "$work"
done
echo "fuzz: ${#targets[@]} targets ran ${seconds}s each without a crash"
