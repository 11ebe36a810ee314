#!/bin/sh
# Web server benchmark: 32 viewers of one camera at 25 fps against the real
# program, side by side with lighttpd serving a JPEG of the same size, then
# the program again while 500 idle connections and 50 slow readers are held.
# The server takes at most 16 connections at a time from one address, so the
# clients come from 40 addresses of the namespace, each client keeping its
# own (at most 15 on one address). An idle connection has sent half a
# request; the server cuts it 10 s after it opened, and it is reopened at
# once, so some 500 are held throughout; the last line counts those cuts and
# the reopenings the server turned away. Slow readers have asked for a
# 5 MB file and read 640 bytes a second.
# Everything runs in a network namespace of its own (needs root).
# usage: sh bench/http_viewers.sh [BUILD_DIR] [SECONDS]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$src/build}" && pwd)
seconds=${2:-20}
command -v lighttpd >/dev/null || { echo "lighttpd is not installed"; exit 1; }
. "$src/bench/program_ns.sh"
wk_cleanup_extra() { [ -n "${light:-}" ] && kill "$light" 2>/dev/null || true; }
wk_begin wkbench
net=10.214.$(( $$ % 250 + 1 ))
addr=$net.2
sources=$(seq -s, -f "$net.%g" 10 49)
wk_addr wkv0 "$addr/24" $(echo "$sources" | tr , '\n' | sed 's,$,/24,')

# The program folder: one camera, 640x480 at 25 fps, sharing its pictures.
wk_folder admin Secret12
wk_camera1
head -c 5000000 /dev/urandom > "$dir/WWW/big.jpg"
wk_start
url="http://$addr:8080"
picture=/1x640x480x75.jpg
wk_wait "the program did not serve" 400 0.1 \
  in_ns curl -sf --noproxy '*' -u admin:Secret12 -o "$dir/sample.jpg" "$url$picture?warm"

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
wk_wait "lighttpd did not serve" 100 0.1 \
  in_ns curl -sf --noproxy '*' -o /dev/null "http://$addr:8081/picture.jpg"

load="python3 $src/bench/http_load.py --host $addr --sources $sources --viewers 32 --seconds $seconds"
echo "picture: $(stat -c %s "$dir/sample.jpg") bytes, 640x480 quality 75, camera at 25 fps"
echo "program (32 viewers, one camera):   $(in_ns $load --port 8080 --path $picture --user admin --password Secret12)"
echo "lighttpd (32 viewers, same JPEG):   $(in_ns $load --port 8081 --path /picture.jpg)"
echo "program with 500 idle + 50 slow:    $(in_ns $load --port 8080 --path $picture --user admin --password Secret12 --idle 500 --slow 50)"
