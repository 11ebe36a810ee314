#!/bin/bash
# The host's verdict on console logs of the vivid test machine: only a whole,
# clean run passes; every way a run can stop short fails.
set -u
check=${1:?check-report.sh}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
bad=0

# case NAME pass|fail EXPECTED_TESTS, console log on standard input.
case_() {
  local name=$1 want=$2 expected=$3 got
  cat >"$dir/log"
  if "$check" "$dir/log" "$expected" >"$dir/out" 2>&1; then got=pass; else got=fail; fi
  if [ "$got" = "$want" ]; then
    echo "ok    $name ($(head -c 80 "$dir/out" | tr "\n" " "))"
  else
    echo "WRONG $name: $got, expected $want"; sed 's/^/      /' "$dir/out"
    bad=1
  fi
}

head_ok=$'SeaBIOS\n\x1bc\x1b[2J\nWKV-BOOT 6.1.0-59-amd64\nWKV-MODULES-LOADED 6\nWKV-START\n[==========] Running 2 tests from 1 test suite.\n[ RUN      ] A.One\n[       OK ] A.One (1 ms)\n[ RUN      ] A.Two\n[       OK ] A.Two (1 ms)\n'
tail_ok=$'[==========] 2 tests from 1 test suite ran. (2 ms total)\n[  PASSED  ] 2 tests.\nWKV-EXIT 0\n'

case_ "whole run" pass 2 <<<"$head_ok$tail_ok"
case_ "whole run, CR LF lines" pass 2 < <(printf '%s' "$head_ok$tail_ok" | sed 's/$/\r/')
case_ "kernel line between tests" pass 2 <<<"${head_ok}[    3.1] random: crng init done
$tail_ok"
case_ "empty log" fail 2 </dev/null
case_ "no boot" fail 2 <<<$'SeaBIOS\nBooting from ROM...\n'
case_ "module failed" fail 2 <<<$'WKV-BOOT x\nWKV-MODULE-FAILED videodev: Invalid module format\nWKV-EXIT 125\n'
case_ "program not started" fail 2 <<<$'WKV-BOOT x\nWKV-MODULES-LOADED 6\nWKV-EXIT 127\n'
case_ "crash inside a test" fail 2 <<<$'WKV-BOOT x\nWKV-START\n[ RUN      ] A.One\nSegmentation fault\nWKV-EXIT 139\n'
case_ "hang (no exit line)" fail 2 <<<$'WKV-BOOT x\nWKV-START\n[ RUN      ] A.One\n'
case_ "one test failed" fail 2 <<<"${head_ok/'[       OK ] A.Two (1 ms)'/'[  FAILED  ] A.Two (1 ms)'}"$'[  PASSED  ] 1 test.\n[  FAILED  ] 1 test, listed below:\n[  FAILED  ] A.Two\nWKV-EXIT 1\n'
case_ "one test skipped" fail 2 <<<"${head_ok}"$'[  PASSED  ] 1 test.\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] A.Two\nWKV-EXIT 0\n'
case_ "fewer tests than listed" fail 3 <<<"$head_ok$tail_ok"
case_ "exit status not 0" fail 2 <<<"${head_ok}${tail_ok/WKV-EXIT 0/WKV-EXIT 1}"

exit $bad
