#!/bin/sh
# Installs the Debian 12 packages the program, its build and its tests need.
set -eu
here=$(dirname "$0")
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
pkgs=$(grep -v '^#' "$here/packages.txt" | tr '\n' ' ')
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
fi
