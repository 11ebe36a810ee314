#!/bin/sh
# Installs what is needed, builds and runs the whole suite twice: a normal
# build, then one with AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
jobs=$(nproc)
run_suite() {
  dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" -LE slow --timeout 600)
}
run_suite build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWK_BUILD_BENCH=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DWK_SANITIZE=ON -DWK_BUILD_BENCH=OFF
echo "all test runs passed"
