#!/bin/sh
# What the README's commands ask apt for on a machine that has nothing:
# the start command the run list only (no test tool), the test command
# both lists; and when apt fails, its own words reach the user.
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/shim"
# Nothing is installed; sudo runs what it is given; apt-get notes what it
# was asked, reads no list and fails the install as apt does.
printf '#!/bin/sh\nexit 1\n' >"$tmp/shim/dpkg-query"
printf '#!/bin/sh\necho "sudo $*" >>"%s/calls"\nexec "$@"\n' "$tmp" >"$tmp/shim/sudo"
cat >"$tmp/shim/apt-get" <<SHIM
#!/bin/sh
echo "apt-get \$*" >>"$tmp/calls"
case " \$* " in
  *" update "*) echo "Hit:1 http://deb.example stable InRelease"; exit 0 ;;
esac
echo "E: Unable to locate package shim-missing" >&2
exit 100
SHIM
chmod +x "$tmp/shim/"*
export PATH="$tmp/shim:$PATH"
names() { grep -hv '^#' "$@" | sort -u; }
asked() { grep "^apt-get .*install" "$tmp/calls" | tr ' ' '\n' | grep -v '^-' |
  grep -vx 'apt-get\|install' | sort -u; }
bad=0
# check WHAT COMMAND LISTS...: COMMAND fails with apt's message and asks
# for exactly the names of LISTS.
check() {
  what=$1 cmd=$2; shift 2
  : >"$tmp/calls"
  if sh "$src/scripts/$cmd" </dev/null >"$tmp/out" 2>&1; then
    echo "$what: went on after apt failed" >&2; bad=1
  fi
  grep -q "E: Unable to locate package shim-missing" "$tmp/out" ||
    { echo "$what: apt's own error was not shown:" >&2; cat "$tmp/out" >&2; bad=1; }
  grep -q "^apt-get .*update" "$tmp/calls" || { echo "$what: no apt-get update" >&2; bad=1; }
  asked >"$tmp/asked"
  names "$@" >"$tmp/want"
  if ! cmp -s "$tmp/asked" "$tmp/want"; then
    echo "$what: apt was asked for other packages than its lists (< asked, > listed):" >&2
    diff "$tmp/asked" "$tmp/want" >&2 || true
    bad=1
  fi
}
check "the start command" run.sh "$src/scripts/packages-run.txt"
for tool in $(names "$src/scripts/packages-test.txt"); do
  if grep -qx "$tool" "$tmp/asked"; then echo "the start command installs $tool" >&2; bad=1; fi
done
check "the test command" test.sh "$src/scripts/packages-run.txt" "$src/scripts/packages-test.txt"
exit $bad
