#!/bin/sh
# Every registered test has a readable name that stays the same from build
# to build: no parameter dumped as bytes (which hold heap addresses).
set -eu
bin=$1
names=$(ctest --test-dir "$bin" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "ctest lists no tests in $bin" >&2; exit 1; }
bad=$(printf '%s\n' "$names" | grep -E 'byte object|GetParam\(\)|#' || true)
if [ -n "$bad" ]; then
  echo "tests named by a dump of their parameter (give the case table a name generator):" >&2
  printf '%s\n' "$bad" >&2
  exit 1
fi
