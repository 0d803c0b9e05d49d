#!/usr/bin/env bash
# The Windows build under wine: configures build/win64 with the mingw-w64 toolchain, builds
# the core, weather-fix-cli.exe and their tests, and runs the tests through wine, in the
# build tree's own wine prefix. ./test calls it after installing what it needs
# (tools/ensure-packages.sh); it can also run alone.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${WEATHER_FIX_JOBS:-$(nproc)}

cmake -S . -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release
cmake --build build/win64 -j "$jobs"
ctest --test-dir build/win64 --output-on-failure -j "$jobs" --timeout 300
