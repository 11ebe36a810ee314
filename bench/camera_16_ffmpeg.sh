#!/bin/sh
# The peer of bench/camera_16.sh: one ffmpeg process that only records the
# same streams, with nothing shown and nothing detected. Each of the inputs
# is raw bgr24 read at its own 25 frames a second (one second of testsrc2,
# looped), decimated to 5 frames a second and written as an MP43 AVI with
# the program's settings (quantiser 2, every frame a key frame, one thread).
# Reports the CPU seconds ffmpeg used per second, measured as camera_16.sh
# measures the program (after a warm-up, from /proc), and its instructions
# in user space where perf can count them.
#
#   bench/camera_16_ffmpeg.sh [seconds] [streams] [size]
#       defaults: 60, 16, 640x480
#
# The last line is one tab-separated record, as camera_16.sh prints.
set -eu

SECONDS_RUN=${1:-60}
STREAMS=${2:-16}
SIZE=${3:-640x480}
WARMUP=${WK_BENCH_WARMUP:-10}
command -v ffmpeg >/dev/null || { echo "camera_16_ffmpeg: ffmpeg is not installed" >&2; exit 2; }

DIR=$(mktemp -d /tmp/wk-bench-ff-XXXXXX)
PID=
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
    rm -rf "$DIR"
}
trap cleanup EXIT INT TERM

ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=$SIZE:rate=25" -frames:v 25 \
    -f rawvideo -pix_fmt bgr24 "$DIR/frames.bgr"

set --
i=0
while [ $i -lt "$STREAMS" ]; do
    set -- "$@" -re -stream_loop -1 -f rawvideo -pix_fmt bgr24 -s "$SIZE" -r 25 -i "$DIR/frames.bgr"
    i=$((i + 1))
done
i=0
while [ $i -lt "$STREAMS" ]; do
    set -- "$@" -map "$i:v" -vf fps=5 -c:v msmpeg4 -q:v 2 -g 1 -bf 0 -threads 1 \
        -f avi "$DIR/clip-$i.avi"
    i=$((i + 1))
done
ffmpeg -nostdin -hide_banner -v error -nostats -filter_threads 1 "$@" &
PID=$!

sleep "$WARMUP"
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$PID/stat"; }
c0=$(cpu); t0=$(date +%s.%N)
if command -v perf >/dev/null && perf stat -e instructions:u -x, -o "$DIR/perf.txt" -p "$PID" -- sleep "$SECONDS_RUN" 2>/dev/null; then
    instr=$(awk -F, '/instructions/ && $1 ~ /^[0-9]+$/ { print $1 }' "$DIR/perf.txt")
else
    sleep "$SECONDS_RUN"
    instr=
fi
c1=$(cpu); t1=$(date +%s.%N)
peak=$(awk '/VmHWM/ { print $2 }' "/proc/$PID/status")
kill -INT "$PID"
wait "$PID" 2>/dev/null || true
PID=

awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v peak="$peak" \
    -v n="$STREAMS" -v size="$SIZE" -v instr="${instr:-}" 'BEGIN {
    secs = t1 - t0
    cores = (c1 - c0) / hz / secs
    printf "ffmpeg             %d raw streams at %s, 25 fps, to MP43 at 5 fps\n", n, size
    printf "cpu                %.2f s per s\n", cores
    if (instr != "")
        printf "instructions       %.2f G per s in user space\n", instr / secs / 1e9
    printf "peak memory        %.1f MiB\n", peak / 1024
    printf "RESULT\t%d\t%s\t%.3f\t%.1f\t\t\t\t\t\t%s\n", n, size, cores, peak / 1024, instr
}'
