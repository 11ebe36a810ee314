#!/bin/sh
# The whole program with synthetic cameras at 25 frames a second, motion
# detection on, continuous MP43 recording at 5 frames a second, for a fixed
# time, headless under Xvfb, in the 16-camera layout. Reports the CPU
# seconds the program used per second (and, where perf can count, its
# instructions in user space: a figure other load on the machine does not
# move), its peak memory, the frames the cameras handed out against those
# their rate calls for (a camera skips frames when its reader falls behind),
# and the frames recorded against the frames the clips' time spans call for.
#
#   bench/camera_16.sh [build-dir] [seconds] [cameras] [size]
#       defaults: build, 60, 16, 640x480 (or 1280x720)
#
# The last line is one tab-separated record for scripts (bench/camera_rounds.sh).
# Needs Xvfb, openbox, xdotool and ffprobe. WK_BENCH_KEEP=1 keeps the
# program folder (log, trace, clips) for a look afterwards.
#
# Goals: 16 cameras at 640x480 at most half an ffmpeg process recording the
# same streams (bench/camera_16_ffmpeg.sh), 16 at 1280x720 at most 1 core,
# no frame skipped or missing from the clips.
set -eu

BUILD=$(cd "${1:-build}" && pwd)
SECONDS_RUN=${2:-60}
CAMERAS=${3:-16}
SIZE=${4:-640x480}
WARMUP=${WK_BENCH_WARMUP:-10}
case "$SIZE" in
    640x480) FORMAT=4 ;;    # places in the synthetic camera's list of sizes
    1280x720) FORMAT=6 ;;
    *) echo "camera_16: size 640x480 or 1280x720" >&2; exit 2 ;;
esac

for tool in Xvfb openbox xdotool ffprobe; do
    command -v "$tool" >/dev/null || { echo "camera_16: $tool is not installed" >&2; exit 2; }
done
for f in app/wyrlakamera tools/wyrlakamera-reg/wyrlakamera-reg tools/wbmpconv/wbmpconv.exe; do
    [ -x "$BUILD/$f" ] || { echo "camera_16: $BUILD/$f is not built" >&2; exit 2; }
done

DIR=$(mktemp -d /tmp/wk-bench-XXXXXX)
XPID= ; WMPID= ; PID=
cleanup() {
    [ -n "$PID" ] && kill "$PID" 2>/dev/null || true
    [ -n "$WMPID" ] && kill "$WMPID" 2>/dev/null || true
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null || true
    [ -n "${WK_BENCH_KEEP:-}" ] || rm -rf "$DIR"
}
trap cleanup EXIT INT TERM

# The program folder, laid out like an installed program.
cp "$BUILD/app/wyrlakamera" "$DIR/"
mkdir -p "$DIR/Konwerter"
cp "$BUILD/tools/wbmpconv/wbmpconv.exe" "$DIR/Konwerter/"
REG="$BUILD/tools/wyrlakamera-reg/wyrlakamera-reg --file $DIR/Rejestr.wk"
printf 'admin\nSecret12\n' | $REG provision --stdin
n=1
while [ $n -le $CAMERAS ]; do
    key="\\Software\\Wyrla Kamera\\Kamera $n\\"
    $REG set "$key" Active --bool 1
    $REG set "$key" Device --int $((n - 1))
    $REG set "$key" Format --int $FORMAT
    $REG set "$key" "System Fps" --int 25
    $REG set "$key" CodecMPEG4 --int 1      # compressed with the MP43 codec
    $REG set "$key" Zapis --int 1           # continuous recording
    $REG set "$key" Fps --int 5
    $REG set "$key" "DR-czułość" --int 4
    n=$((n + 1))
done
# As after an unclean end: the cameras start before the login is asked.
: > "$DIR/Run.wk"

# A runtime folder of its own: the program allows one instance per runtime
# folder, and other instances may run on this machine.
mkdir -m 700 "$DIR/runtime"
export XDG_RUNTIME_DIR="$DIR/runtime"

# A display number of the server's own choosing: other X servers run here too.
exec 3>"$DIR/displayfd"
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
XPID=$!
exec 3>&-
i=0
while [ ! -s "$DIR/displayfd" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$DIR/displayfd" ] || { echo "camera_16: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$DIR/displayfd")"
openbox >/dev/null 2>&1 &
WMPID=$!
sleep 1

TRACE="$DIR/trace"
STATS="$DIR/stats"
mkdir -p "$STATS"
WK_SYNTH_STATS="$STATS" WK_SYNTH_CAMERAS=$CAMERAS WK_AUDIO_DEVICE=none WK_UI_TRACE="$TRACE" \
    WK_SYNTH_SCRIPT="still 5s; move 5s; loop" \
    "$DIR/wyrlakamera" ang >"$DIR/out.txt" 2>&1 &
PID=$!

wait_trace() {  # pattern, seconds
    i=0
    while [ $i -lt $(($2 * 10)) ]; do
        if [ -f "$TRACE" ] && grep -q "$1" "$TRACE"; then return 0; fi
        sleep 0.1
        i=$((i + 1))
    done
    echo "camera_16: no '$1' from the program" >&2
    cat "$DIR/out.txt" >&2
    exit 1
}

wait_trace "shown	FormLogin" 60
LOGIN=$(grep "shown	FormLogin" "$TRACE" | head -1 | cut -f3)
xdotool windowactivate --sync "$LOGIN"
xdotool type --delay 5 admin
xdotool key Tab
xdotool type --delay 5 Secret12
xdotool key Return
sleep 1
xdotool mousemove 752 470 click 1   # the 16-camera layout button
wait_trace "layout	16" 60

sleep $WARMUP
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$PID/stat"; }
# Frames the cameras handed out and skipped so far (their files are
# rewritten about once a second; a build without them counts nothing).
camstat() { cat "$STATS"/camera-[0-9]* 2>/dev/null | awk -v k="$1" '$1 == k { n += $2 } END { print n + 0 }'; }
p0=$(camstat produced); s0=$(camstat skipped)
c0=$(cpu); t0=$(date +%s.%N)
if command -v perf >/dev/null && perf stat -e instructions:u -x, -o "$DIR/perf.txt" -p "$PID" -- sleep "$SECONDS_RUN" 2>/dev/null; then
    instr=$(awk -F, '/instructions/ && $1 ~ /^[0-9]+$/ { print $1 }' "$DIR/perf.txt")
else
    sleep "$SECONDS_RUN"
    instr=
fi
c1=$(cpu); t1=$(date +%s.%N)
p1=$(camstat produced); s1=$(camstat skipped)
peak=$(awk '/VmHWM/ { print $2 }' "/proc/$PID/status")
kill -TERM "$PID"
wait "$PID" 2>/dev/null || true
PID=

frames=0
expected=0
clips=0
for clip in "$DIR"/Films/*.avi; do
    [ -f "$clip" ] || continue
    out=$(ffprobe -v error -count_frames -select_streams v:0 \
        -show_entries stream=nb_read_frames,duration -of default=nw=1 "$clip" 2>/dev/null) || continue
    f=$(echo "$out" | sed -n 's/^nb_read_frames=//p')
    d=$(echo "$out" | sed -n 's/^duration=//p')
    [ -n "$f" ] && [ -n "$d" ] || continue
    frames=$((frames + f))
    # The clip's real time span at 5 frames a second.
    expected=$(awk -v e="$expected" -v d="$d" 'BEGIN { printf "%d", e + d * 5 + 0.5 }')
    clips=$((clips + 1))
done

awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v peak="$peak" \
    -v frames="$frames" -v expected="$expected" -v clips="$clips" -v cams="$CAMERAS" \
    -v size="$SIZE" -v produced=$((p1 - p0)) -v skipped=$((s1 - s0)) -v instr="${instr:-}" 'BEGIN {
    secs = t1 - t0
    cores = (c1 - c0) / hz / secs
    due = cams * 25 * secs
    printf "cameras            %d at %s, 25 fps, detection on, MP43 at 5 fps\n", cams, size
    printf "cpu                %.2f s per s\n", cores
    if (instr != "")
        printf "instructions       %.2f G per s in user space, %.2f M per camera frame\n", instr / secs / 1e9, produced ? instr / produced / 1e6 : 0
    printf "peak memory        %.1f MiB\n", peak / 1024
    if (produced > 0)
        printf "camera frames      %d handed out, %d skipped, of about %d due (%.1f%%)\n", produced, skipped, due, 100 * produced / due
    printf "clips              %d\n", clips
    printf "frames recorded    %d of %d expected (%.1f%%)\n", frames, expected, expected ? 100 * frames / expected : 0
    printf "RESULT\t%d\t%s\t%.3f\t%.1f\t%d\t%d\t%d\t%d\t%d\t%s\n", cams, size, cores, peak / 1024, produced, skipped, due, frames, expected, instr
}'
