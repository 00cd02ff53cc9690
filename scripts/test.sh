#!/usr/bin/env bash
# Installs what is missing, builds everything twice (plain in build/, with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/) and runs
# every test of both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
scripts/install-deps.sh

echo "== build (build/)"
cmake -S . -B build -G Ninja -DQBX_TESTS=ON >/dev/null
cmake --build build -j "$jobs"

echo "== build with ASan+UBSan (build-asan/)"
cmake -S . -B build-asan -G Ninja -DQBX_TESTS=ON -DQBX_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== tests (build/)"
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 300
echo "== tests with ASan+UBSan (build-asan/)"
ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 300

echo "== fuzz targets, a few seconds each (scripts/fuzz.sh runs them longer)"
QBX_FUZZ_SEED=${QBX_FUZZ_SEED:-1} scripts/fuzz.sh "${QBX_FUZZ_SECONDS:-5}"
