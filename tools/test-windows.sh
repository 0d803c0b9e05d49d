#!/usr/bin/env bash
# The Windows build under wine: configures build/win64 with the mingw-w64 toolchain, builds
# the core, weather-fix-cli.exe and their tests, and runs the tests through wine, in the
# build tree's own wine prefix. weather-fix-cli.exe is compared byte for byte with the
# Linux weather-fix-cli: the one of build/asan (./test has built it), else of a release
# tree build/linux-cli made for the purpose, or WEATHER_FIX_LINUX_CLI.
# ./test calls it after installing what it needs (tools/ensure-packages.sh); it can also
# run alone.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${WEATHER_FIX_JOBS:-$(nproc)}

linux_cli=${WEATHER_FIX_LINUX_CLI:-}
if [ -z "$linux_cli" ]; then
  linux_tree=build/asan
  if [ ! -e "$linux_tree/build.ninja" ]; then
    linux_tree=build/linux-cli
    cmake -S . -B "$linux_tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DWEATHER_FIX_TESTS=OFF
  fi
  cmake --build "$linux_tree" -j "$jobs" --target weather-fix-cli
  linux_cli=$PWD/$linux_tree/app/weather-fix-cli
fi

cmake -S . -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release "-DWEATHER_FIX_LINUX_CLI=$linux_cli"
cmake --build build/win64 -j "$jobs"
ctest --test-dir build/win64 --output-on-failure -j "$jobs" --timeout 300
