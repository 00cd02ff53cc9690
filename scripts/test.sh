#!/usr/bin/env bash
# Installs what is missing, builds everything three times (plain in build/,
# with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/, as a
# Release in build-bench/, the benchmarks' tree), runs every test of the first
# two and each fuzz target for a few seconds. Builds and tests write into logs;
# the end of the screen is the verdict: each skip with its reason, each
# failure's output, then one line per build's tests and one for fuzzing.
# Exits non-zero when anything failed.
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${QBX_JOBS:-$(nproc)}  # QBX_JOBS: fewer on a shared machine
width=${COLUMNS:-$(tput cols 2>/dev/null || echo 100)}
((width >= 40)) || width=100
scripts/install-deps.sh || exit 1

# A build, quiet unless it fails: then the end of its log, and the run stops.
build() {  # label directory cmake-options...
  local label=$1 dir=$2
  shift 2
  echo "== build $label ($dir/)"
  mkdir -p "$dir"
  if ! { cmake -S . -B "$dir" -G Ninja "$@" && cmake --build "$dir" -j "$jobs"; } >"$dir/build.log" 2>&1; then
    grep -E -A12 '^FAILED:|error:|CMake Error' "$dir/build.log" | head -60
    echo "build $label ($dir/): FAILED (all of it in $dir/build.log)"
    exit 1
  fi
}
build plain build -DQBX_TESTS=ON
build "with ASan+UBSan" build-asan -DQBX_TESTS=ON -DQBX_SANITIZE=ON
build Release build-bench -DQBX_TESTS=ON -DQBX_BENCHMARKS=ON -DCMAKE_BUILD_TYPE=Release

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
statuses=()
run_tests() {  # label directory
  local count
  count=$(ctest --test-dir "$2" -N | awk '/^Total Tests:/ { print $3 }')
  echo "== tests $1 ($2/): ${count:-?} tests, into $2/ctest.log"
  rm -f "$2/test-results.xml"
  ctest --test-dir "$2" -j "$jobs" --timeout 300 --output-junit "$PWD/$2/test-results.xml" >"$2/ctest.log" 2>&1
  statuses+=($?)
}
run_tests plain build
run_tests "with ASan+UBSan" build-asan

fuzz_seconds=${QBX_FUZZ_SECONDS:-5}
echo "== fuzz targets, ${fuzz_seconds} s each (scripts/fuzz.sh runs them longer), into build-fuzz/fuzz.log"
mkdir -p build-fuzz
QBX_FUZZ_SEED=${QBX_FUZZ_SEED:-1} scripts/fuzz.sh "$fuzz_seconds" >build-fuzz/fuzz.log.new 2>&1
fuzz_status=$?
mv build-fuzz/fuzz.log.new build-fuzz/fuzz.log

echo "== verdict"
verdict() { python3 scripts/test_verdict.py "$@"; }
labels=("tests (build/)" "tests with ASan+UBSan (build-asan/)")
dirs=(build build-asan)
for i in 0 1; do verdict skips "${dirs[$i]}/test-results.xml" "${dirs[$i]}/:" "$width"; done
for i in 0 1; do verdict failures "${dirs[$i]}/test-results.xml" "${dirs[$i]}/:"; done
if ((fuzz_status != 0)); then
  echo "---- fuzz FAILED"
  tail -40 build-fuzz/fuzz.log
fi
failed=0
echo "Release build (build-bench/): ok: built with the tests and benchmarks"
for i in 0 1; do
  verdict line "${dirs[$i]}/test-results.xml" "${labels[$i]}" "${statuses[$i]}"
  ((statuses[i] == 0)) || failed=1
done
if ((fuzz_status == 0)); then
  tail -1 build-fuzz/fuzz.log
else
  echo "fuzz: FAILED (all of it in build-fuzz/fuzz.log)"
  failed=1
fi
exit "$failed"
