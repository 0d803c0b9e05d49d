# Cross-builds the 32-bit Windows programs on Linux with Debian's mingw-w64
# (cmake/mingw-w64.cmake), as cmake/mingw-w64-x86_64.cmake does the 64-bit ones:
#   cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# Debian: g++-mingw-w64-i686-posix, binutils-mingw-w64-i686.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(weather_fix_mingw i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
