# Cross-builds the Windows programs on Linux with Debian's mingw-w64 (cmake/mingw-w64.cmake):
#   cmake -S . -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# Debian: g++-mingw-w64-x86-64-posix, binutils-mingw-w64-x86-64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(weather_fix_mingw x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
