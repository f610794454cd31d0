#!/usr/bin/env bash
# Sets up, builds and runs every test: once as built for use, then once more
# built with AddressSanitizer and UndefinedBehaviorSanitizer; then runs every
# fuzz target for QUOR_FUZZ_SECONDS (default 60) each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh

export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)

echo "== demo data set: rebuilt into a temporary folder and compared with the committed files"
/usr/bin/python3 data/sources/build --compare

echo "== build and test"
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 600

echo "== build and test with AddressSanitizer + UndefinedBehaviorSanitizer"
bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQUOR_SANITIZE=ON -DQUOR_BUILD_BENCH=OFF
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --timeout 1200

echo "== fuzz every reader for ${QUOR_FUZZ_SECONDS:-60} seconds each"
bash scripts/fuzz.sh "${QUOR_FUZZ_SECONDS:-60}"
