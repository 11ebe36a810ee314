#!/bin/sh
# MP43 of the same 640x480 raw frames: the compressor wrapper against the
# ffmpeg command line (one thread, every frame a key frame, the quantiser the
# wrapper uses for quality 10000), measured one after the other in one run.
# Usage: video_codec_vs_ffmpeg.sh [BUILD_DIR]
set -eu
build=${1:-build}
bench="$build/bench/bench_video_codec"
[ -x "$bench" ] || { echo "no $bench" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
frames=200
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v $frames \
    -f rawvideo -pix_fmt bgr24 "$tmp/frames.bgr"

# ffmpeg: the best of three whole encodes.
for run in 1 2 3; do
    ffmpeg -nostdin -hide_banner -nostats -benchmark -filter_threads 1 \
        -f rawvideo -pix_fmt bgr24 -s 640x480 -r 25 -i "$tmp/frames.bgr" \
        -c:v msmpeg4 -q:v 2 -g 1 -bf 0 -threads 1 -f null - 2>&1 |
        sed -n 's/^bench:.*rtime=\([0-9.]*\)s.*/\1/p'
done > "$tmp/ffmpeg.txt"

WK_BENCH_FRAMES="$tmp/frames.bgr" "$bench" --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true > "$tmp/ours.txt" 2>/dev/null

awk -v frames=$frames '
    FILENAME ~ /ffmpeg/ { if (best == "" || $1 < best) best = $1; next }
    /_mean/ { ours = $2 }
    END {
        theirs = best * 1000 / frames
        printf "ffmpeg CLI    %.3f ms/frame\nTVideoCoDec   %.3f ms/frame\nratio         %.3f (goal <= 1.1)\n",
               theirs, ours, ours / theirs
    }' "$tmp/ffmpeg.txt" "$tmp/ours.txt"
