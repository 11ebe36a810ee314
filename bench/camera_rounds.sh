#!/bin/sh
# bench/camera_16.sh for several builds side by side (and the ffmpeg peer,
# bench/camera_16_ffmpeg.sh, as the build named "ffmpeg"), in interleaved
# rounds so that load on the machine falls on all of them alike. Prints
# every run, then per build and setting the median CPU seconds per second
# with the lowest and highest, the median peak memory, the frames the
# cameras skipped and the frames recorded against those due.
#
#   bench/camera_rounds.sh ROUNDS SECONDS "CAMERAS@SIZE ..." BUILD...
#   e.g. bench/camera_rounds.sh 3 30 "16@640x480 16@1280x720" ../old/build build ffmpeg
set -eu
[ $# -ge 4 ] || { sed -n '2,11p' "$0" >&2; exit 2; }
HERE=$(cd "$(dirname "$0")" && pwd)
ROUNDS=$1
SECS=$2
CONFIGS=$3
shift 3
OUT=$(mktemp /tmp/wk-rounds-XXXXXX)
trap 'rm -f "$OUT" "$OUT.run"' EXIT

r=1
while [ $r -le "$ROUNDS" ]; do
    for config in $CONFIGS; do
        cams=${config%@*}
        size=${config#*@}
        # Each round starts with another build, so none always runs first.
        order=$(echo "$@" | awk -v r="$r" '{ n = NF; for (i = 0; i < n; i++) printf "%s ", $(((i + r - 1) % n) + 1) }')
        for b in $order; do
            if [ "$b" = ffmpeg ]; then
                sh "$HERE/camera_16_ffmpeg.sh" "$SECS" "$cams" "$size" > "$OUT.run" 2>&1 || true
            else
                sh "$HERE/camera_16.sh" "$b" "$SECS" "$cams" "$size" > "$OUT.run" 2>&1 || true
            fi
            line=$(grep '^RESULT' "$OUT.run" || true)
            if [ -z "$line" ]; then
                line="RESULT	$cams	$size	failed"
                sed 's/^/    /' "$OUT.run" | tail -5 >&2
            fi
            printf '%s\t%s\t%s\n' "$b" "$r" "$line" | tee -a "$OUT"
        done
    done
    r=$((r + 1))
done

echo
printf '%-28s %-14s %-22s %-9s %-18s %s\n' build setting "cpu s/s median (range)" "peak MiB" "camera skipped" "recorded/expected"
sort -t'	' -k1,1 -k4,4n -k5,5 "$OUT" | awk -F'\t' '
    function sortn(a, n,    i, j, t) {
        for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] + 0 > a[j] + 0; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    }
    function flush() {
        if (key == "") return
        m = split(cpus, c, " "); sortn(c, m); n2 = split(peaks, p, " "); sortn(p, n2)
        med = m % 2 ? c[(m + 1) / 2] : (c[m / 2] + c[m / 2 + 1]) / 2
        pm = n2 % 2 ? p[(n2 + 1) / 2] : (p[n2 / 2] + p[n2 / 2 + 1]) / 2
        sk = produced > 0 ? sprintf("%d of %d", skipped, produced + skipped) : "-"
        rec = expected > 0 ? sprintf("%d/%d", frames, expected) : "-"
        printf "%-28s %-14s %.3f (%.3f-%.3f) x%d  %-9.1f %-18s %s\n", b, setting, med, c[1], c[m], m, pm, sk, rec
    }
    $6 == "failed" { next }
    {
        k = $1 "|" $4 "@" $5
        if (k != key) { flush(); key = k; b = $1; setting = $4 "@" $5; cpus = ""; peaks = ""; produced = skipped = frames = expected = 0 }
        cpus = cpus " " $6; peaks = peaks " " $7
        produced += $8; skipped += $9; frames += $11; expected += $12
    }
    END { flush() }'
