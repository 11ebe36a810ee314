#!/bin/sh
# Installs what building, running and the tests need, checks the sources'
# format, then builds and runs the whole suite three times: a normal build,
# one with AddressSanitizer and UndefinedBehaviorSanitizer, and one with
# ThreadSanitizer. Ends with the list of the tests skipped and why.
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh run test
jobs=$(nproc)
# The load tests hold thousands of sockets: an ordinary user's soft limit on
# open files (often 1024) is raised as far as the hard limit lets, up to
# 65536, as root's usually is already.
hard=$(ulimit -H -n)
if [ "$hard" = unlimited ] || [ "$hard" -gt 65536 ]; then hard=65536; fi
soft=$(ulimit -S -n)
if [ "$soft" != unlimited ] && [ "$soft" -lt "$hard" ]; then ulimit -S -n "$hard"; fi

# The tree stays in the project's clang-format style. The check needs the
# git checkout's list of sources: finding none is a failure, not a pass.
sources=$(mktemp)
trap 'rm -f "$sources"' EXIT
if ! git ls-files -z '*.cpp' '*.h' >"$sources" || [ ! -s "$sources" ]; then
  echo "the format check found no sources to check (git ls-files lists none: run this in the git checkout)" >&2
  exit 1
fi
if ! xargs -0 clang-format --dry-run --Werror <"$sources"; then
  echo "the files above are not in the project's format: run clang-format -i on them" >&2
  exit 1
fi

# run_suite DIR EXCLUDED-LABELS CMAKE-ARGS...
run_suite() {
  dir=$1; exclude=$2; shift 2
  started=$(date +%s)
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  rm -f "$dir/junit.xml"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" -LE "$exclude" --timeout 600 \
    --output-junit junit.xml)
  echo "$dir: built and passed in $(( $(date +%s) - started )) s"
  runs="$runs $dir=$dir/junit.xml"
}
runs=""
run_suite build-test 'slow' -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWK_BUILD_BENCH=ON
# The real-driver test boots a machine under emulation; once, in the normal
# build, is enough (its guest program under a sanitizer only measures the
# emulator).
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan 'slow|vivid' -DCMAKE_BUILD_TYPE=Debug -DWK_SANITIZE=ON -DWK_BUILD_BENCH=OFF
# Optimised, since races need the threads at speed; the test binaries and
# the program instances they start get the suppressions for Qt's own
# (uninstrumented) locks and threads. The shell's tests are left out here:
# the main window's skins are scaled by Qt's thread pool, whose threads
# race among themselves inside Qt Core where no frame can be named, and a
# suppression of all of Qt Core would hide our own queued calls too.
TSAN_OPTIONS="suppressions=$(pwd)/tests/tsan.supp:history_size=7:second_deadlock_stack=1" \
  run_suite build-tsan 'slow|vivid|shell' -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWK_TSAN=ON -DWK_BUILD_BENCH=OFF
echo "all test runs passed"
# What was skipped (a test that needs what this user or machine lacks) and why.
# shellcheck disable=SC2086
python3 scripts/skipped.py $runs
