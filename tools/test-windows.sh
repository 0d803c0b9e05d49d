#!/usr/bin/env bash
# The Windows builds under wine: configures build/win64 and build/win32 with the mingw-w64
# toolchains (x86_64 and i686), builds the programs and their tests, and runs each tree's
# tests through wine, in the tree's own wine prefix (64-bit, as 64-bit Windows is: the
# 32-bit programs run in it under wine's 32-bit loader). weather-fix-cli.exe is compared
# byte for byte with the Linux weather-fix-cli: the one of build/asan (./test has built
# it), else of a release tree build/linux-cli made for the purpose, or WEATHER_FIX_LINUX_CLI.
# The 32-bit setup carries the 64-bit programs, so build/win32 takes build/win64's.
#   tools/test-windows.sh            both trees' whole suites
#   tools/test-windows.sh ARGS...    ctest with ARGS added in both trees (-R window, -L ...)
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
cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release "-DWEATHER_FIX_LINUX_CLI=$linux_cli" \
  "-DWEATHER_FIX_X64_PROGRAMS=$PWD/build/win64/app"
cmake --build build/win32 -j "$jobs"

# A choice that names no test is a mistake, not a pass. What did not run is in each tree's
# JUnit file, with each passed test's output whole, which tools/check-skips.py reads: here,
# unless ./test checks it with the rest.
for tree in build/win64 build/win32; do
  started=$SECONDS
  ctest --test-dir "$tree" --output-on-failure -j "$jobs" --timeout 300 --no-tests=error \
    --output-junit "$PWD/$tree/junit.xml" --test-output-size-passed 67108864 "$@"
  echo "$tree: the Windows tests took $((SECONDS - started)) s"
done
[ -n "${WEATHER_FIX_SKIPS_CHECKED_LATER:-}" ] ||
  tools/check-skips.py win64=build/win64/junit.xml win32=build/win32/junit.xml
