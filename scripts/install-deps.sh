#!/bin/sh
# Installs the Debian 12 packages of the lists named (run: building and
# running the program, scripts/packages-run.txt; test: what the tests add,
# scripts/packages-test.txt). Without a name, the run list.
# Nothing is asked of apt (or the network) when every package is installed.
set -eu
here=$(dirname "$0")
[ $# -gt 0 ] || set -- run
lists=""
for l in "$@"; do
  case $l in
    run | test) lists="$lists $here/packages-$l.txt" ;;
    *) echo "install-deps.sh: no package list \"$l\" (run or test)" >&2; exit 2 ;;
  esac
done
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
# shellcheck disable=SC2086
pkgs=$(cat $lists | grep -v '^#')
missing=""
count=0
for p in $pkgs; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
    count=$((count + 1))
  fi
done
[ -n "$missing" ] || exit 0
echo "Installing $count packages and what they need:$missing" | fold -s -w 78 >&2
# apt writes its own progress (a line per download and per package set up),
# and its own words when it fails.
echo "Reading the package lists (apt-get update)..." >&2
$SUDO apt-get update -q >&2 || { echo "apt-get update failed (see above)" >&2; exit 1; }
# shellcheck disable=SC2086
if ! $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    $missing >&2; then
  echo "apt-get install failed (see above)" >&2
  exit 1
fi
echo "Installed:$missing" | fold -s -w 78 >&2
