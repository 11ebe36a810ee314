#!/bin/sh
# Installs what is needed, builds, lays out the program folder in ./out and
# starts the program there (the synthetic camera stands in when no camera exists).
# WK_BUILD_DIR and WK_OUT_DIR choose other folders for the build and the program.
set -eu
cd "$(dirname "$0")/.."
build=${WK_BUILD_DIR:-build}
out=${WK_OUT_DIR:-out}
sh scripts/install-deps.sh run
# Configured once; later starts only let ninja see that nothing changed.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWK_BUILD_TESTS=OFF \
    -DWK_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build"
cmake --install "$build" --prefix "$out" >/dev/null
if [ -x "$out/wyrlakamera-reg" ] && ! "$out/wyrlakamera-reg" provision --check >/dev/null 2>&1; then
  if [ ! -t 0 ]; then
    echo "No account is stored yet: run $out/wyrlakamera-reg provision at a terminal." >&2
    exit 1
  fi
  "$out/wyrlakamera-reg" provision
fi
# First start: camera 1 shows the first webcam, or the synthetic camera
# (listed first, so a webcam is device 1) when there is none.
key='\Software\Wyrla Kamera\Kamera 1\'
if ! "$out/wyrlakamera-reg" get "$key" Active >/dev/null 2>&1; then
  if ls /dev/video* >/dev/null 2>&1; then dev=1 fmt=0; else dev=0 fmt=2; fi
  "$out/wyrlakamera-reg" set "$key" Active --bool 1
  "$out/wyrlakamera-reg" set "$key" Device --int "$dev"
  "$out/wyrlakamera-reg" set "$key" Format --int "$fmt"
fi
exec "$out/wyrlakamera" "$@"
