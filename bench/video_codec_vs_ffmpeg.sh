#!/bin/sh
# MP43 of the same 640x480 raw frames: the compressor wrapper against the
# ffmpeg command line (one thread, every frame a key frame, the quantiser the
# wrapper uses for quality 10000). Both sides give the CPU time of one frame
# at steady state: ours from the benchmark's CPU time per frame; ffmpeg's
# from two whole runs, of N and of 2N frames, whose difference leaves out
# its start and end. The rounds alternate the two sides; the medians, their
# ranges and the ratio of every round are shown.
# Usage: video_codec_vs_ffmpeg.sh [BUILD_DIR] [ROUNDS]
set -eu
build=${1:-build}
rounds=${2:-5}
bench="$build/bench/bench_video_codec"
[ -x "$bench" ] || { echo "no $bench" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
frames=${WK_BENCH_FRAMES_COUNT:-400}
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v $frames \
    -f rawvideo -pix_fmt bgr24 "$tmp/frames.bgr"
cat "$tmp/frames.bgr" "$tmp/frames.bgr" > "$tmp/twice.bgr"

# CPU seconds (user + system) of one whole ffmpeg encode of a file.
ffmpeg_cpu() {
    ffmpeg -nostdin -hide_banner -nostats -benchmark -filter_threads 1 \
        -f rawvideo -pix_fmt bgr24 -s 640x480 -r 25 -i "$1" \
        -c:v msmpeg4 -q:v 2 -g 1 -bf 0 -threads 1 -f null - 2>&1 |
        sed -n 's/^bench: utime=\([0-9.]*\)s stime=\([0-9.]*\)s.*/\1 \2/p' |
        awk '{ printf "%.6f\n", $1 + $2 }'
}

r=1
while [ $r -le "$rounds" ]; do
    if [ $((r % 2)) -eq 1 ]; then
        one=$(ffmpeg_cpu "$tmp/frames.bgr")
        two=$(ffmpeg_cpu "$tmp/twice.bgr")
    fi
    ours=$(WK_BENCH_FRAMES="$tmp/frames.bgr" "$bench" --benchmark_min_time=0.5 \
        --benchmark_format=csv 2>/dev/null | awk -F, '/BM_Mp43/ { print $4 }')  # cpu_time, ms
    if [ $((r % 2)) -eq 0 ]; then
        one=$(ffmpeg_cpu "$tmp/frames.bgr")
        two=$(ffmpeg_cpu "$tmp/twice.bgr")
    fi
    echo "$r $one $two $ours" >> "$tmp/rounds.txt"
    r=$((r + 1))
done

awk -v frames=$frames '
    function sortn(a, n,    i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    }
    function median(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
    {
        n++
        theirs[n] = ($3 - $2) * 1000 / frames; ours[n] = $4 + 0; ratio[n] = ours[n] / theirs[n]
        printf "round %d      ffmpeg %.3f ms/frame   TVideoCoDec %.3f ms/frame   ratio %.3f\n", $1, theirs[n], ours[n], ratio[n]
    }
    END {
        sortn(theirs, n); sortn(ours, n); sortn(ratio, n)
        printf "ffmpeg CLI    %.3f ms/frame median (%.3f-%.3f), CPU time\n", median(theirs, n), theirs[1], theirs[n]
        printf "TVideoCoDec   %.3f ms/frame median (%.3f-%.3f), CPU time\n", median(ours, n), ours[1], ours[n]
        printf "ratio         %.3f median of %d rounds (%.3f-%.3f) (goal <= 1.05)\n", median(ratio, n), n, ratio[1], ratio[n]
    }' "$tmp/rounds.txt"

# Instructions per frame under callgrind, which other load on the machine
# does not change: the colour conversion and the encoder calls of each side
# (WK_BENCH_CALLGRIND=1; slow).
[ "${WK_BENCH_CALLGRIND:-}" = 1 ] && command -v valgrind >/dev/null || exit 0
cg=60
head -c $((640 * 480 * 3 * cg)) "$tmp/frames.bgr" > "$tmp/cg.bgr"
toggles="--toggle-collect=sws_scale --toggle-collect=sws_scale_frame --toggle-collect=avcodec_send_frame --toggle-collect=avcodec_receive_packet"
valgrind --tool=callgrind --callgrind-out-file="$tmp/ff.cg" $toggles \
    ffmpeg -nostdin -v error -filter_threads 1 -f rawvideo -pix_fmt bgr24 -s 640x480 -r 25 \
    -i "$tmp/cg.bgr" -c:v msmpeg4 -q:v 2 -g 1 -bf 0 -threads 1 -f null - 2>/dev/null
# Ours: the whole call into the wrapper, which holds the same library calls.
WK_BENCH_FRAMES="$tmp/cg.bgr" valgrind --tool=callgrind --callgrind-out-file="$tmp/ours.cg" \
    --toggle-collect='wk::TVideoCoDec::CompressFrame*' "$bench" --benchmark_min_time=1 >/dev/null 2>&1
theirs=$(callgrind_annotate "$tmp/ff.cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
ours=$(callgrind_annotate "$tmp/ours.cg" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
calls=$(callgrind_annotate --inclusive=yes "$tmp/ours.cg" 2>/dev/null |
    sed -n 's/.*=> ???:avcodec_send_frame (\([0-9]*\)x).*/\1/p' | head -1)
awk -v t="$theirs" -v o="$ours" -v n="$cg" -v c="$calls" 'BEGIN {
    printf "instructions  ffmpeg CLI %.2f M/frame, TVideoCoDec %.2f M/frame, ratio %.3f (conversion and encoder calls)\n",
           t / n / 1e6, o / c / 1e6, (o / c) / (t / n)
}'
