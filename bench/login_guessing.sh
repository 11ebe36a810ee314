#!/bin/sh
# Password guessing against the real program in a network namespace of its
# own (needs root): the peer guesser from the program's address, the web
# guesser from a second address of the same network.
# usage: sh bench/login_guessing.sh [BUILD_DIR] [SECONDS]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$src/build}" && pwd)
seconds=${2:-20}
. "$src/bench/program_ns.sh"
wk_begin wkguess
net=10.215.$(( $$ % 250 + 1 ))
addr=$net.2
from=$net.3
wk_addr wkv0 "$addr/24" "$from/24"

wk_folder admin Secret12
wk_start
serving() {
  in_ns curl -sf --noproxy '*' -u admin:Secret12 -o /dev/null "http://$addr:8080/login_ok.html" &&
    in_ns "$bin/tools/peer-viewer/peer-viewer" --host "$addr" --port 47624 --find \
      --timeout-ms 500 >/dev/null 2>&1
}
wk_wait "the program did not serve" 600 0.1 serving
in_ns "$bin/bench/bench_login_guessing" "$addr" 8080 47624 admin Secret12 "$from" "$seconds"
