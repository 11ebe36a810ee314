#!/bin/sh
# The peer link under attack, against the real program in a network
# namespace of its own (needs root):
#  1. 64 connections from one address that never join, reopened when
#     closed: how many of 10 viewer runs from another address find the
#     session, and how many fetch frames;
#  2. a logged-in player sending 64 KiB junk blocks as fast as it can: the
#     program's CPU (cores) during the flood, against the same time idle;
#  3. a logged-in player watching camera 1 whose network vanishes (its
#     veth link, in a second namespace, goes down): seconds until the
#     program has closed its connection (at most LIMIT).
# usage: sh bench/peer_attack.sh [BUILD_DIR] [FLOOD_SECONDS=10] [LIMIT=150]
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$src/build}" && pwd)
seconds=${2:-10}
limit=${3:-150}
. "$src/bench/program_ns.sh"
away=wkpaway-$$
wk_cleanup_extra() {
  [ -n "${watcher:-}" ] && kill "$watcher" 2>/dev/null || true
  ip netns del "$away" 2>/dev/null || true
}
wk_begin wkpbench
net=10.217.$(( $$ % 250 + 1 ))
addr=$net.1
attacker=$net.2
peer="python3 $src/bench/peer_attack_peer.py"
wk_addr wkv0 "$addr/30"
wk_addr wkv1 "$attacker/30"
# The far player's own network: a veth pair into the second namespace.
ip netns add "$away"
ip -n "$ns" link add wkpa type veth peer name wkpb
ip -n "$ns" link set wkpb netns "$away"
ip -n "$ns" addr add 10.218.0.1/24 dev wkpa; ip -n "$ns" link set wkpa up
ip -n "$away" addr add 10.218.0.2/24 dev wkpb; ip -n "$away" link set wkpb up
ip -n "$away" route add "$addr/32" via 10.218.0.1

# Camera 1 (MPEG-4) shares its pictures.
wk_folder jan Secret12
wk_camera1 CodecMPEG4=i1
wk_start
viewer="$bin/tools/peer-viewer/peer-viewer --host $addr --port 47624"
session() { in_ns $viewer --find --timeout-ms 500 >/dev/null 2>&1; }
wk_wait "no session" 200 0.2 session

# 1. Idle connections.
ip netns exec "$ns" $peer idle "$addr" 47624 "$attacker" 64 120 > "$dir/idle.txt" &
idler=$!
sleep 2
found=0; watched=0
for n in 1 2 3 4 5 6 7 8 9 10; do
  in_ns $viewer --find --timeout-ms 5000 >/dev/null 2>&1 && found=$((found + 1))
  echo Secret12 | in_ns $viewer --user jan --camera 1 --frames 5 --avi "$dir/v.avi" \
    --timeout-ms 5000 >/dev/null 2>&1 && watched=$((watched + 1))
done
kill "$idler" 2>/dev/null; wait "$idler" 2>/dev/null || true
echo "idle connections: viewer found the session $found/10, fetched frames $watched/10"

# 2. Junk flood.
ticks=$(getconf CLK_TCK)
cpu() { awk '{print $14 + $15}' "/proc/$prog/stat"; }
c0=$(cpu); sleep "$seconds"; c1=$(cpu)
in_ns $peer flood "$addr" 47624 WK_jan janSecret12 "$seconds" > "$dir/flood.txt" &
flooder=$!
c2=$(cpu); wait "$flooder" || true; c3=$(cpu)
echo "junk flood: program CPU $(echo "$c0 $c1 $c2 $c3 $ticks $seconds" |
  awk '{printf "%.2f cores (idle %.2f)", ($4-$3)/$5/$6, ($2-$1)/$5/$6}'), $(cat "$dir/flood.txt") blocks of 64 KiB sent"

# 3. A vanished watcher.
ip netns exec "$away" $peer watch "$addr" 47624 WK_jan janSecret12 > "$dir/watch.txt" &
watcher=$!
wk_wait "the watcher got no frames" 100 0.1 grep -q streaming "$dir/watch.txt"
ip -n "$away" link set wkpb down
t0=$(date +%s.%N)
gone=""
while :; do
  t=$(date +%s.%N)
  if [ -z "$(in_ns ss -tnH state established dst 10.218.0.2)" ]; then gone=$t; break; fi
  [ "$(echo "$t $t0 $limit" | awk '{print ($1 - $2 > $3)}')" = 1 ] && break
  sleep 0.5
done
if [ -n "$gone" ]; then
  echo "vanished watcher: put out after $(echo "$gone $t0" | awk '{printf "%.1f", $1 - $2}') s"
else
  echo "vanished watcher: still connected after $limit s"
fi
