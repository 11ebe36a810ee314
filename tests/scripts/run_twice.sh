#!/bin/sh
# The README's first command twice on a machine where everything is
# installed: neither start runs a package manager, and the second (with an
# account stored) reaches the login window.
set -eu
src=$1 bin=$2
command -v Xvfb >/dev/null || { echo "no Xvfb" >&2; exit 77; }
tmp=$(mktemp -d)
xpid="" ppid=""
cleanup() {
  for p in $ppid $xpid; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
# Package managers that only write down that they were called.
mkdir "$tmp/shim"
for t in apt-get apt aptitude dpkg sudo; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/managers.log"\nexit 1\n' "$t" "$tmp" >"$tmp/shim/$t"
  chmod +x "$tmp/shim/$t"
done
# A runtime folder of its own: the single-instance lock lives there, and
# other tests start the program at the same time.
mkdir -m 700 "$tmp/run"
export PATH="$tmp/shim:$PATH" WK_BUILD_DIR="$bin" WK_OUT_DIR="$tmp/out" XDG_RUNTIME_DIR="$tmp/run"

# First start: no account yet and no terminal, so it stops and says why.
if sh "$src/scripts/run.sh" </dev/null >"$tmp/first.out" 2>&1; then
  echo "the first start without an account went on" >&2; exit 1
fi
grep -q "No account is stored yet" "$tmp/first.out" || { cat "$tmp/first.out" >&2; exit 1; }
printf 'admin\nSecret12\n' | "$tmp/out/wyrlakamera-reg" provision --stdin

# Second start, on a display of its own.
exec 3>"$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
i=0
while [ ! -s "$tmp/displayfd" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
display=":$(cat "$tmp/displayfd")"
DISPLAY=$display WK_UI_TRACE="$tmp/trace" QT_QPA_PLATFORM=xcb \
  sh "$src/scripts/run.sh" </dev/null >"$tmp/second.out" 2>&1 &
ppid=$!
i=0
until grep -q "^shown	FormLogin" "$tmp/trace" 2>/dev/null; do
  i=$((i + 1))
  if [ $i -gt 600 ] || ! kill -0 "$ppid" 2>/dev/null; then
    echo "no login window" >&2; cat "$tmp/second.out" >&2; exit 1
  fi
  sleep 0.1
done
if [ -s "$tmp/managers.log" ]; then
  echo "a package manager ran:" >&2; cat "$tmp/managers.log" >&2; exit 1
fi
echo "second start reached the login without a package manager"
