#!/bin/sh
# Builds the request handler's fuzz target with clang (libFuzzer + ASan),
# linked against the libraries of the normal build, and runs it for a
# bounded time over the seed corpus. Exit 77: skipped.
# usage: run_fuzz.sh SOURCE_DIR BINARY_DIR SECONDS
set -eu
src=$1; bin=$2; seconds=$3
cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cxx" ]; then echo "clang++ is not installed"; exit 77; fi
if grep -Eq '^WK_(SANITIZE|TSAN):BOOL=ON' "$bin/CMakeCache.txt"; then
  echo "sanitized build: the fuzz target runs with the normal build"; exit 77
fi
# The link line of the test binary (ninja or make).
if [ -f "$bin/build.ninja" ]; then
  link=$(cd "$bin" && ninja -t commands tests/http/wk_tests_http | tail -1)
  linkdir=$bin
elif [ -f "$bin/tests/http/CMakeFiles/wk_tests_http.dir/link.txt" ]; then
  link=$(cat "$bin/tests/http/CMakeFiles/wk_tests_http.dir/link.txt")
  linkdir=$bin/tests/http
else
  link=""
fi
if [ -z "$link" ] || [ ! -f "$bin/compile_commands.json" ]; then
  echo "the web server tests are not built here"; exit 77
fi
out="$bin/tests/http_fuzz/work"
mkdir -p "$out"
# Include paths and definitions of the normal build.
flags=$(python3 - "$bin/compile_commands.json" "$src/remote/pages.cpp" <<'PY'
import json, shlex, sys
for e in json.load(open(sys.argv[1])):
    if e["file"] == sys.argv[2]:
        args = shlex.split(e["command"])
        keep, i = [], 0
        while i < len(args):
            a = args[i]
            if a in ("-isystem", "-I"):
                keep += [a, args[i + 1]]; i += 2; continue
            if a.startswith(("-I", "-D")):
                keep.append(a)
            i += 1
        print(" ".join(shlex.quote(k) for k in keep))
        break
PY
)
objs=""
for f in tests/http_fuzz/request_fuzz.cpp remote/http_request.cpp remote/pages.cpp platform/http/http_server.cpp; do
  o="$out/$(echo "$f" | tr / _).o"
  eval "\"$cxx\" -std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address $flags -c \"$src/$f\" -o \"$o\""
  objs="$objs $o"
done
qrc=""
# The libraries of the test binary, without the test framework and its main.
libs=$(echo "$link" | sed 's/^: && //; s/ && .*//; s/.* -o [^ ]*wk_tests_http //' | tr ' ' '\n' |
  grep -Ev 'testsupport|gtest|gmock|^$|^&&$|^:$' | tr '\n' ' ')
cd "$linkdir"
eval "\"$cxx\" -fsanitize=fuzzer,address $objs $qrc $libs -o \"$out/request_fuzz\""
corpus="$out/corpus"
rm -rf "$corpus"; mkdir -p "$corpus"
ASAN_OPTIONS=detect_leaks=0 "$out/request_fuzz" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/" "$corpus" "$src/tests/http_fuzz/corpus"
