#!/bin/sh
# Installs what is needed, builds and runs the whole suite twice: a normal
# build, then one with AddressSanitizer and UndefinedBehaviorSanitizer.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
jobs=$(nproc)
# run_suite DIR EXCLUDED-LABELS CMAKE-ARGS...
run_suite() {
  dir=$1; exclude=$2; shift 2
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" -LE "$exclude" --timeout 600)
}
run_suite build-test 'slow' -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWK_BUILD_BENCH=ON
# The real-driver test boots a machine under emulation; once, in the normal
# build, is enough (its guest program under ASan only measures the emulator).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan 'slow|vivid' -DCMAKE_BUILD_TYPE=Debug -DWK_SANITIZE=ON -DWK_BUILD_BENCH=OFF
echo "all test runs passed"
