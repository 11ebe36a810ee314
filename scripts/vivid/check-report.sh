#!/bin/sh
# Reads the serial console log of a vivid test machine and decides.
#
#   check-report.sh LOG EXPECTED_TESTS
#
# Passes only when the machine booted, every module loaded, the test program
# ran all EXPECTED_TESTS tests, each passed (none failed, none skipped) and it
# exited 0. Anything short of that (a hang, a crash, a missing summary) fails.
set -eu

log=${1:?log file}
expected=${2:?number of tests}

fail() {
  echo "vivid report: FAIL: $*"
  exit 1
}

[ -f "$log" ] || fail "no console log"
# The console ends lines with CR LF.
text=$(tr -d '\r' <"$log")

echo "$text" | grep -q 'WKV-BOOT' || fail "the machine did not boot"
mod=$(echo "$text" | sed -n 's/^WKV-MODULE-FAILED //p' | head -n1)
[ -z "$mod" ] || fail "module did not load: $mod"
echo "$text" | grep -q '^WKV-START' || fail "the test program was not started"

# Names in GoogleTest's closing list, not the per-test result lines.
listed() { echo "$text" | grep "^\[  $1 \] [A-Za-z_]" | grep -v -e ' ms)$' -e 'listed below:$' | sort -u | grep -c . || true; }
failed=$(listed 'FAILED ')
skipped=$(listed 'SKIPPED')
passed=$(echo "$text" | sed -n 's/^\[  PASSED  \] \([0-9][0-9]*\) tests\{0,1\}\.$/\1/p' | tail -n1)
status=$(echo "$text" | sed -n 's/^WKV-EXIT \([0-9][0-9]*\)$/\1/p' | tail -n1)

[ "$failed" -eq 0 ] || fail "$failed test(s) failed"
[ "$skipped" -eq 0 ] || fail "$skipped test(s) skipped inside the machine"
[ -n "$status" ] || fail "the test program did not finish (hang or crash)"
[ "$status" -eq 0 ] || fail "the test program exited with $status"
[ -n "$passed" ] || fail "no test summary"
[ "$passed" -eq "$expected" ] || fail "$passed of $expected tests passed"
echo "vivid report: PASS: $passed tests"
