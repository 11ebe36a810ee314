#!/bin/sh
# The README as a newcomer uses it: every shell block parses; the camera
# loop, run as written in a project folder, switches cameras 2-4 on; and
# the peer viewer's --help gives the whole usage the README points to.
set -eu
readme=$1 reg=$2 viewer=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The ```sh blocks, one file each.
awk -v dir="$tmp" '
  /^```/ { if (inside) { inside = 0; close(file) } else if ($0 ~ /^```sh *$/) { inside = 1; file = dir "/block" (++n) ".sh" }; next }
  inside { print > file }
' "$readme"
bad=0
set -- "$tmp"/block*.sh
[ -e "$1" ] || { echo "the README has no shell block" >&2; exit 1; }
for b in "$@"; do
  for shell in sh bash; do
    if ! "$shell" -n "$b" 2>"$tmp/err"; then
      echo "a README block does not parse in $shell:" >&2; cat "$b" "$tmp/err" >&2; bad=1
    fi
  done
done

# The loop, in a project folder of its own (out/ beside it), with no
# program started after it.
loop=$(grep -l 'wyrlakamera-reg set' "$@" | head -n 1)
[ -n "$loop" ] || { echo "the README has no camera loop" >&2; exit 1; }
for shell in sh bash; do
  rm -rf "$tmp/project"
  mkdir -p "$tmp/project/out"
  cp "$reg" "$tmp/project/out/wyrlakamera-reg"
  grep -v 'scripts/run.sh' "$loop" >"$tmp/loop.sh"
  if ! (cd "$tmp/project" && "$shell" -e "$tmp/loop.sh") >"$tmp/out" 2>&1; then
    echo "$shell: the camera loop failed:" >&2; cat "$tmp/out" >&2; bad=1; continue
  fi
  for n in 2 3 4; do
    key="\\Software\\Wyrla Kamera\\Kamera $n\\"
    got=$(cd "$tmp/project" &&
      printf '%s %s %s' "$(out/wyrlakamera-reg get "$key" Active)" \
        "$(out/wyrlakamera-reg get "$key" Device)" "$(out/wyrlakamera-reg get "$key" Format)") || true
    if [ "$got" != "1 $((n - 1)) 2" ]; then
      echo "$shell: camera $n after the loop: Active Device Format = \"$got\"" >&2; bad=1
    fi
  done
done

# The viewer's help: on standard output, with its exit status 0.
if ! "$viewer" --help >"$tmp/help" 2>&1; then
  echo "peer-viewer --help failed" >&2; bad=1
fi
for word in --find --user --camera --frames --avi --raw --session --fps --timeout-ms \
    "standard input" "Exit status"; do
  grep -q -- "$word" "$tmp/help" || { echo "peer-viewer --help leaves out $word" >&2; bad=1; }
done
exit $bad
