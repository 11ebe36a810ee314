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
exec out/wyrlakamera "$@"
