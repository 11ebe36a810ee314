#!/bin/bash
# Builds the test machine's initramfs: busybox, the kernel modules and their
# dependencies, the test program with every shared library it loads (and
# the dynamic loader), further programs the test runs, and the init script.
#
#   make-initramfs.sh [--with FILE]... [--params "MODULE PARAMS"]...
#                     KERNEL_DIR PROGRAM OUT.cpio [PROGRAM ARGS...]
#
# KERNEL_DIR is the folder fetch-kernel.sh prepared. Each --with program is
# put at its own path with its libraries; --params gives a module its
# parameters.
set -euo pipefail

extras=() params=()
while [ $# -gt 0 ]; do
  case $1 in
    --with) extras+=("$2"); shift 2 ;;
    --params) params+=("$2"); shift 2 ;;
    *) break ;;
  esac
done
kdir=${1:?kernel folder}
program=${2:?test program}
out=${3:?output file}
shift 3
here=$(cd "$(dirname "$0")" && pwd)

say() { echo "make-initramfs: $*" >&2; }

busybox=$(command -v busybox || true)
[ -n "$busybox" ] || { say "busybox not found"; exit 77; }

stage=$(mktemp -d "${out}.stage.XXXXXX")
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage"/{bin,wk/modules,proc,sys,dev,tmp}

# Copies an executable's shared libraries, and its loader, to the same
# absolute paths inside the image. A static executable needs none.
declare -A libdirs
copy_libs() {
  local bin=$1 line lib
  while read -r line; do
    lib=""
    case $line in
      *"=> not found"*) say "$bin: ${line%% *} not found"; exit 1 ;;
      *"=> /"*) lib=${line#*=> }; lib=${lib%% (*} ;;
      /*) lib=${line%% (*} ;;
    esac
    [ -n "$lib" ] || continue
    lib=$(echo "$lib" | tr -d '[:space:]')
    if [ ! -e "$stage$lib" ]; then
      mkdir -p "$stage$(dirname "$lib")"
      cp -L "$lib" "$stage$lib"
    fi
    libdirs[$(dirname "$lib")]=1
  done < <(ldd "$bin" 2>/dev/null || true)
}

cp -L "$busybox" "$stage/bin/busybox"
copy_libs "$busybox"
# Debug info only slows packing and booting; symbols stay for stack traces.
objcopy --strip-debug "$program" "$stage/wk/program" 2>/dev/null || cp -L "$program" "$stage/wk/program"
copy_libs "$program"
for x in "${extras[@]}"; do
  [ -r "$x" ] || { say "$x not found"; exit 77; }
  mkdir -p "$stage$(dirname "$x")"
  cp -L "$x" "$stage$x"
  copy_libs "$x"
done
# The loader finds libraries in the folders ldd named.
(IFS=:; echo "${!libdirs[*]}") >"$stage/wk/libpath"

cp "$kdir"/modules/*.ko "$kdir/modules/order" "$stage/wk/modules/"
printf '%s\n' "${params[@]}" >"$stage/wk/module-params"
printf '%s ' "$@" >"$stage/wk/program-args"
cp "$here/init.sh" "$stage/init"
chmod 755 "$stage/init"

# Uncompressed: packing is quicker than any compressor and the kernel
# unpacks it at memory speed.
(cd "$stage" && find . -print0 | cpio --null -o -H newc --quiet) >"$out.tmp"
mv "$out.tmp" "$out"
say "$(du -h "$out" | cut -f1) in $out"
