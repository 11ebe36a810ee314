#!/bin/sh
# Password guessing against the real program in a network namespace of its
# own (needs root): the peer guesser from the program's address, the web
# guesser from a second address of the same network.
# usage: sh bench/login_guessing.sh [BUILD_DIR] [SECONDS]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$src/build}" && pwd)
seconds=${2:-20}
[ "$(id -u)" = 0 ] || { echo "needs root (network namespace)"; exit 1; }
ns=wkguess-$$
net=10.215.$(( $$ % 250 + 1 ))
addr=$net.2
from=$net.3
dir=$(mktemp -d /tmp/wk-bench-guess-XXXXXX)
cleanup() {
  [ -n "${prog:-}" ] && kill "$prog" 2>/dev/null && wait "$prog" 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM
ip netns add "$ns"
ip -n "$ns" link add wkv0 type veth peer name wkv1
ip -n "$ns" link set lo up; ip -n "$ns" link set wkv0 up; ip -n "$ns" link set wkv1 up
ip -n "$ns" addr add "$addr/24" dev wkv0
ip -n "$ns" addr add "$from/24" dev wkv0
ip -n "$ns" route add default dev wkv0
in_ns() { ip netns exec "$ns" "$@"; }

mkdir -p "$dir/Konwerter"
cp "$bin/app/wyrlakamera" "$dir/"
cp -r "$src/resources/WWW" "$src/resources/WAP" "$dir/"
reg="$bin/tools/wyrlakamera-reg/wyrlakamera-reg --file $dir/Rejestr.wk"
printf 'admin\nSecret12\n' | $reg provision --stdin >/dev/null
g='\Software\Wyrla Kamera\'
$reg set "$g" "Mode Comm" --int 0
$reg set "$g" "Connect Mode" --int 1
$reg set "$g" "P2P_Lokal_Port" --int 8080
: > "$dir/Run.wk"
(cd "$dir" && exec ip netns exec "$ns" env QT_QPA_PLATFORM=offscreen WK_SYNTH_CAMERAS=1 \
   WK_AUDIO_DEVICE=none WK_SETTINGS_FILE="$dir/Rejestr.wk" XDG_RUNTIME_DIR="$dir" \
   ./wyrlakamera > "$dir/program-output.txt" 2>&1) &
prog=$!
i=0
until in_ns curl -sf --noproxy '*' -u admin:Secret12 -o /dev/null "http://$addr:8080/login_ok.html" &&
      in_ns "$bin/tools/peer-viewer/peer-viewer" --host "$addr" --port 47624 --find \
        --timeout-ms 500 >/dev/null 2>&1; do
  i=$((i + 1)); [ $i -lt 600 ] || { echo "the program did not serve"; cat "$dir/program-output.txt"; exit 1; }
  sleep 0.1
done
in_ns "$bin/bench/bench_login_guessing" "$addr" 8080 47624 admin Secret12 "$from" "$seconds"
