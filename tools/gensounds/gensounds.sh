#!/bin/sh
# Makes the cameras' alarm sounds "Kam1.wav" to "Kam16.wav" in
# resources/Audio (Polish), resources/Audio_ang (English) and
# resources/Audio_nor (Norwegian): a two-note chime, then a voice saying
# the camera and its number. 16-bit PCM, mono, 22050 Hz.
#
# Needs espeak-ng and sox (not needed to build the program). The files are
# kept in the repository; run this only to make them anew:
#   sh tools/gensounds/gensounds.sh [resources folder]
set -eu

out=${1:-$(cd "$(dirname "$0")/../.." && pwd)/resources}
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null 2>&1 || { echo "gensounds: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# -R: no random dither, so the same tools make the same bytes.
SOX="sox -R -D"
RATE=22050

# The chime, shared by every sound.
$SOX -n -r $RATE -c 1 -b 16 "$work/note1.wav" synth 0.14 sine 880 fade q 0.01 0.14 0.06 gain -6
$SOX -n -r $RATE -c 1 -b 16 "$work/note2.wav" synth 0.22 sine 1320 fade q 0.01 0.22 0.12 gain -6
$SOX -n -r $RATE -c 1 -b 16 "$work/gap.wav" trim 0 0.06
$SOX "$work/note1.wav" "$work/note2.wav" "$work/gap.wav" "$work/chime.wav"

# folder, espeak-ng voice, word for camera
make_language() {
  folder=$1 voice=$2 word=$3
  mkdir -p "$out/$folder"
  n=1
  while [ $n -le 16 ]; do
    espeak-ng -v "$voice" -s 165 -w "$work/speech.wav" "$word $n"
    # Trim the silence around the words, bring them to the chime's level.
    $SOX "$work/speech.wav" -r $RATE -c 1 -b 16 "$work/voice.wav" \
      silence 1 0.02 0.5% reverse silence 1 0.02 0.5% reverse norm -3
    $SOX "$work/chime.wav" "$work/voice.wav" -t wavpcm -r $RATE -c 1 -b 16 -e signed-integer \
      "$out/$folder/Kam$n.wav"
    n=$((n + 1))
  done
}

make_language Audio pl "Kamera"
make_language Audio_ang en-gb "Camera"
make_language Audio_nor nb "Kamera"
echo "gensounds: sounds written below $out"
