#!/bin/sh
# Web server benchmark: 32 viewers of one camera at 25 fps against the real
# program, side by side with lighttpd serving a JPEG of the same size, then
# the program again while 500 idle connections and 50 slow readers are held.
# Everything runs in a network namespace of its own (needs root).
# usage: sh bench/http_viewers.sh [BUILD_DIR] [SECONDS]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$src/build}" && pwd)
seconds=${2:-20}
[ "$(id -u)" = 0 ] || { echo "needs root (network namespace)"; exit 1; }
command -v lighttpd >/dev/null || { echo "lighttpd is not installed"; exit 1; }
ns=wkbench-$$
addr=10.214.$(( $$ % 250 + 1 )).2
dir=$(mktemp -d /tmp/wk-bench-http-XXXXXX)
cleanup() {
  [ -n "${prog:-}" ] && kill "$prog" 2>/dev/null && wait "$prog" 2>/dev/null || true
  [ -n "${light:-}" ] && kill "$light" 2>/dev/null || true
  ip netns del "$ns" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT INT TERM
ip netns add "$ns"
ip -n "$ns" link add wkv0 type veth peer name wkv1
ip -n "$ns" link set lo up; ip -n "$ns" link set wkv0 up; ip -n "$ns" link set wkv1 up
ip -n "$ns" addr add "$addr/24" dev wkv0
# The program serves only while it is online: a default route through an
# interface that is up.
ip -n "$ns" route add default dev wkv0
in_ns() { ip netns exec "$ns" "$@"; }

# The program folder: one camera, 640x480 at 25 fps, sharing its pictures.
mkdir -p "$dir/Konwerter" "$dir/novideo"
cp "$bin/app/wyrlakamera" "$dir/"
cp "$bin/tools/wbmpconv/wbmpconv.exe" "$dir/Konwerter/"
cp -r "$src/resources/WWW" "$src/resources/WAP" "$dir/"
head -c 5000000 /dev/urandom > "$dir/WWW/big.jpg"
reg="$bin/tools/wyrlakamera-reg/wyrlakamera-reg --file $dir/Rejestr.wk"
printf 'admin\nSecret12\n' | $reg provision --stdin >/dev/null
g='\Software\Wyrla Kamera\'
$reg set "$g" "Mode Comm" --int 0
$reg set "$g" "Connect Mode" --int 1
$reg set "$g" "P2P_Lokal_Port" --int 8080
k='\Software\Wyrla Kamera\Kamera 1\'
$reg set "$k" Active --bool 1
$reg set "$k" Device --int 0
$reg set "$k" Format --int 4
$reg set "$k" "System Fps" --int 25
$reg set "$k" WWW-zezw --bool 1
: > "$dir/Run.wk"
(cd "$dir" && exec ip netns exec "$ns" env QT_QPA_PLATFORM=offscreen WK_SYNTH_CAMERAS=1 \
   WK_V4L2_DIR="$dir/novideo" WK_SETTINGS_FILE="$dir/Rejestr.wk" XDG_RUNTIME_DIR="$dir" \
   ./wyrlakamera > "$dir/program-output.txt" 2>&1) &
prog=$!
url="http://$addr:8080"
picture=/1x640x480x75.jpg
i=0
until in_ns curl -sf --noproxy '*' -u admin:Secret12 -o "$dir/sample.jpg" "$url$picture?warm"; do
  i=$((i + 1)); [ $i -lt 400 ] || { echo "the program did not serve"; cat "$dir/program-output.txt"; exit 1; }
  sleep 0.1
done

# lighttpd with a JPEG of the same size.
mkdir -p "$dir/static"
cp "$dir/sample.jpg" "$dir/static/picture.jpg"
cat > "$dir/lighttpd.conf" <<CONF
server.document-root = "$dir/static"
server.port = 8081
server.bind = "$addr"
server.max-connections = 2048
server.max-fds = 4096
mimetype.assign = (".jpg" => "image/jpeg")
CONF
ip netns exec "$ns" lighttpd -D -f "$dir/lighttpd.conf" &
light=$!
until in_ns curl -sf --noproxy '*' -o /dev/null "http://$addr:8081/picture.jpg"; do sleep 0.1; done

load="python3 $src/bench/http_load.py --host $addr --viewers 32 --seconds $seconds"
echo "picture: $(stat -c %s "$dir/sample.jpg") bytes, 640x480 quality 75, camera at 25 fps"
echo "program (32 viewers, one camera):   $(in_ns $load --port 8080 --path $picture --user admin --password Secret12)"
echo "lighttpd (32 viewers, same JPEG):   $(in_ns $load --port 8081 --path /picture.jpg)"
echo "program with 500 idle + 50 slow:    $(in_ns $load --port 8080 --path $picture --user admin --password Secret12 --idle 500 --slow 50)"
