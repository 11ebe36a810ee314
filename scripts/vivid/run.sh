#!/bin/bash
# Runs a test program inside a small virtual machine with Debian's kernel and
# some of its modules (the vivid driver unless told otherwise), and judges
# the report it writes to the serial console.
#
#   run.sh --program FILE --work DIR [--kernel-cache DIR] [--module NAME]...
#          [--with FILE]... [--timeout SECONDS] [-- PROGRAM ARGS...]
#
# DIR keeps the machine's files; the kernel download is kept in the kernel
# cache (DIR/kernel unless given), which several tests may share. Each
# --with program goes into the machine with its libraries. Exit 0 pass,
# 1 fail, 77 skip (no qemu, or no kernel package).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program="" work="" kcache="" timeout=120
modules=() extras=()
while [ $# -gt 0 ]; do
  case $1 in
    --program) program=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --kernel-cache) kcache=$2; shift 2 ;;
    --module) modules+=("$2"); shift 2 ;;
    --with) extras+=("$2"); shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$program" ] && [ -n "$work" ] || { echo "run.sh: --program and --work are needed" >&2; exit 2; }
[ ${#modules[@]} -gt 0 ] || modules=(vivid)
[ -n "$kcache" ] || kcache="$work/kernel"

skip() {
  echo "SKIP: $*"
  exit 77
}

# Three vivid instances: a TV card (webcam, TV, S-Video and HDMI inputs, and
# every other node kind the driver has), a plain webcam, and a capture card
# with S-Video and HDMI inputs but no tuner.
vivid_params="n_devs=3 num_inputs=4,1,2 input_types=0xe4,0x00,0x0e node_types=0xe1d3d,0x1,0x1"

qemu=$(command -v qemu-system-x86_64 || true)
[ -n "$qemu" ] || skip "qemu-system-x86_64 not installed (package qemu-system-x86)"
command -v busybox >/dev/null || skip "busybox not installed (package busybox-static)"
command -v cpio >/dev/null || skip "cpio not installed"
for x in "${extras[@]}"; do
  [ -r "$x" ] || skip "$x not installed or not readable"
done

start=$(date +%s)
mkdir -p "$work"
set +e
kdir=$("$here/fetch-kernel.sh" "$kcache" "${modules[@]}")
rc=$?
set -e
[ $rc -eq 77 ] && skip "Debian's kernel package cannot be had"
[ $rc -eq 0 ] || { echo "run.sh: preparing the kernel failed"; exit 1; }

# The host lists the tests, so a run that stops early cannot pass.
expected=$("$program" --gtest_list_tests "$@" | grep -c '^  ' || true)
[ "$expected" -gt 0 ] || { echo "run.sh: the program lists no tests"; exit 1; }

initrd="$work/initramfs.cpio"
build_args=(--params "vivid $vivid_params")
for x in "${extras[@]}"; do build_args+=(--with "$x"); done
"$here/make-initramfs.sh" "${build_args[@]}" "$kdir" "$program" "$initrd" "$@"

log="$work/console.log"
machine=(-cpu max -smp 2 -m 1536 -nographic -monitor none -serial "file:$log" -no-reboot -nic none
         -kernel "$kdir/vmlinuz" -initrd "$initrd"
         -append "console=ttyS0 quiet loglevel=1 panic=-1 rdinit=/init")

# Starts the machine in the background; qpid is its time-out wrapper, which
# runs in a process group of its own, so it is ended here if this script is.
qpid=""
trap '[ -z "$qpid" ] || kill "$qpid" 2>/dev/null || true' EXIT
trap 'exit 143' TERM INT
boot() {
  rm -f "$log"
  echo "run.sh: booting $(cat "$kdir/version") with $1, limit ${timeout}s"
  timeout --kill-after=5 "$timeout" "$qemu" -accel "$1" "${machine[@]}" </dev/null &
  qpid=$!
}

# KVM inside another virtual machine may be there and still hang the guest,
# so it counts as usable only once a guest has booted with it; a failure is
# remembered in the work folder.
booted=""
if [ -c /dev/kvm ] && [ ! -e "$work/kvm-unusable" ] && { exec 3<>/dev/kvm; } 2>/dev/null; then
  exec 3>&-
  boot kvm
  for _ in $(seq 1 40); do
    grep -q 'WKV-BOOT' "$log" 2>/dev/null && { booted=kvm; break; }
    kill -0 "$qpid" 2>/dev/null || break
    sleep 0.25
  done
  if [ -z "$booted" ]; then
    kill "$qpid" 2>/dev/null || true
    wait "$qpid" 2>/dev/null || true
    qpid=""
    echo "run.sh: KVM did not boot the machine within 10s; using software emulation"
    touch "$work/kvm-unusable"
  fi
fi
[ -n "$booted" ] || { boot tcg; booted=tcg; }
set +e
wait "$qpid"
qrc=$?
qpid=""
set -e
if [ $qrc -eq 124 ] || [ $qrc -eq 137 ]; then
  echo "run.sh: the machine was stopped after ${timeout}s"
fi

echo "----- console -----"
tr -d '\r' <"$log" 2>/dev/null || true
echo "-------------------"
echo "run.sh: $(( $(date +%s) - start ))s in all"
exec "$here/check-report.sh" "$log" "$expected"
