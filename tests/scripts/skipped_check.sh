#!/bin/sh
# The test command's closing list, from a real ctest run: a GoogleTest skip
# and a script's exit code 77 show with their reasons, a passed test does
# not show, and a test skipped the same way in two runs shows once.
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/p"
cat >"$tmp/p/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.20)
project(skips NONE)
enable_testing()
add_test(NAME Suite.NeedsRoot COMMAND sh -c [=[
echo "[ RUN      ] Suite.NeedsRoot"
echo "/src/x_test.cpp:12: Skipped"
echo "network namespaces need root"
echo "Google Test trace:"
echo "/src/x_test.cpp:10: the case"
echo "[  SKIPPED ] Suite.NeedsRoot (0 ms)"]=])
set_tests_properties(Suite.NeedsRoot PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME Script.NeedsXvfb COMMAND sh -c "echo starting; echo 'no Xvfb' >&2; exit 77")
add_test(NAME Script.NoWords COMMAND sh -c "exit 77")
set_tests_properties(Script.NeedsXvfb Script.NoWords PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Suite.Passes COMMAND sh -c "echo fine")
CM
cmake -S "$tmp/p" -B "$tmp/b" -G Ninja >/dev/null
(cd "$tmp/b" && ctest --output-junit junit.xml >/dev/null)
python3 "$src/scripts/skipped.py" one="$tmp/b/junit.xml" two="$tmp/b/junit.xml" >"$tmp/list"
bad=0
# Whole lines: a reason ends where GoogleTest's own lines begin.
for want in "  Suite.NeedsRoot [one, two]: network namespaces need root" \
    "  Script.NeedsXvfb [one, two]: no Xvfb" "  Script.NoWords [one, two]: SKIP_RETURN_CODE=77" \
    "Skipped tests (3) and why:"; do
  grep -qxF "$want" "$tmp/list" || { echo "the list lacks: $want" >&2; bad=1; }
done
if grep -q "Suite.Passes" "$tmp/list"; then echo "a passed test is listed" >&2; bad=1; fi
[ $bad -eq 0 ] || cat "$tmp/list" >&2
exit $bad
