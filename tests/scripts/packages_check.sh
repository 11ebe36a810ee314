#!/bin/sh
# Every name of the package list must be a package of its own that is
# installed: a name only provided by another package never shows as
# installed, and the start command would call apt at every start.
set -eu
bad=0
for p in $(grep -v '^#' "$1"); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    echo "not an installed package: $p" >&2
    bad=1
  fi
done
exit $bad
