#!/bin/sh
# The test command's format check on a tree where git lists no source
# (outside a git checkout, and in a checkout that tracks none) fails and
# says why, before anything is built.
set -eu
src=$1
command -v git >/dev/null || { echo "no git" >&2; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/shim"
# Every package installed; cmake and clang-format only note that they ran.
printf '#!/bin/sh\necho "install ok installed"\n' >"$tmp/shim/dpkg-query"
for t in cmake ctest clang-format; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$t" "$tmp" >"$tmp/shim/$t"
done
chmod +x "$tmp/shim/"*
export PATH="$tmp/shim:$PATH" GIT_CEILING_DIRECTORIES=$tmp
bad=0
for case in "outside a git checkout" "a checkout that tracks no source"; do
  rm -rf "$tmp/tree" "$tmp/calls"
  mkdir "$tmp/tree"
  cp -r "$src/scripts" "$tmp/tree/"
  if [ "$case" = "a checkout that tracks no source" ]; then
    git -C "$tmp/tree" init -q
    git -C "$tmp/tree" add scripts
  fi
  if sh "$tmp/tree/scripts/test.sh" >"$tmp/out" 2>&1; then
    echo "$case: the test command passed" >&2; bad=1
  fi
  grep -q "format check found no sources" "$tmp/out" ||
    { echo "$case: no word of the empty format check:" >&2; cat "$tmp/out" >&2; bad=1; }
  if [ -s "$tmp/calls" ]; then
    echo "$case: went on to:" >&2; cat "$tmp/calls" >&2; bad=1
  fi
done
exit $bad
