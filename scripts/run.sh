#!/bin/sh
# Installs what is needed, builds, lays out the program folder in ./out and
# starts the program there (the synthetic camera stands in when no camera exists).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWK_BUILD_TESTS=OFF -DWK_BUILD_BENCH=OFF
cmake --build build
cmake --install build --prefix out
if [ -x out/wyrlakamera-reg ] && ! out/wyrlakamera-reg provision --check >/dev/null 2>&1; then
  out/wyrlakamera-reg provision
fi
# First start: camera 1 shows the first webcam, or the synthetic camera
# (listed first, so a webcam is device 1) when there is none.
key='\Software\Wyrla Kamera\Kamera 1\'
if ! out/wyrlakamera-reg get "$key" Active >/dev/null 2>&1; then
  if ls /dev/video* >/dev/null 2>&1; then dev=1 fmt=0; else dev=0 fmt=2; fi
  out/wyrlakamera-reg set "$key" Active --bool 1
  out/wyrlakamera-reg set "$key" Device --int "$dev"
  out/wyrlakamera-reg set "$key" Format --int "$fmt"
fi
exec out/wyrlakamera "$@"
