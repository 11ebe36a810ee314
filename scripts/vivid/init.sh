#!/bin/busybox sh
# First process of the test machine: loads the kernel modules, runs the test
# program and powers off. Everything it says goes to the serial console,
# where the host reads the lines that begin with "WKV-".
/bin/busybox mkdir -p /proc /sys /dev /tmp /bin
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev 2>/dev/null
mount -t tmpfs tmpfs /tmp
mkdir -p /dev/pts
mount -t devpts devpts /dev/pts

finish() {
  echo "WKV-EXIT $1"
  sync
  poweroff -f
  sleep 5
}

echo
echo "WKV-BOOT $(uname -r)"
while read -r mod; do
  params=$(sed -n "s/^$mod //p" /wk/module-params)
  # shellcheck disable=SC2086
  if ! insmod "/wk/modules/$mod.ko" $params 2>/tmp/insmod.err; then
    echo "WKV-MODULE-FAILED $mod: $(cat /tmp/insmod.err)"
    finish 125
  fi
done </wk/modules/order
echo "WKV-MODULES-LOADED $(grep -c . /wk/modules/order)"

cd /tmp || finish 125
echo "WKV-START"
# shellcheck disable=SC2046
LD_LIBRARY_PATH=$(cat /wk/libpath) /wk/program $(cat /wk/program-args)
finish $?
