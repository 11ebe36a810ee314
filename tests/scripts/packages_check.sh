#!/bin/sh
# Every name of the package lists must be a package of its own that is
# installed: a name only provided by another package never shows as
# installed, and the start command would call apt at every start. A name
# stands once in all the lists together.
set -eu
bad=0
for p in $(cat "$@" | grep -v '^#'); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "not an installed package: $p" >&2
    bad=1
  fi
done
twice=$(cat "$@" | grep -v '^#' | sort | uniq -d)
if [ -n "$twice" ]; then
  echo "listed more than once:" $twice >&2
  bad=1
fi
exit $bad
