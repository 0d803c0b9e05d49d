# Cross-builds the 32-bit Windows programs on Linux with Debian's mingw-w64, as
# cmake/mingw-w64-x86_64.cmake does the 64-bit ones (the -posix flavour, for std::thread):
#   cmake -S . -B build/win32 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
# Debian: g++-mingw-w64-i686-posix, binutils-mingw-w64-i686.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(weather_fix_mingw i686-w64-mingw32)
set(CMAKE_C_COMPILER ${weather_fix_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${weather_fix_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${weather_fix_mingw}-windres)
set(CMAKE_AR ${weather_fix_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${weather_fix_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# Headers and libraries of the target only; programs (cmake's own helpers) of the host.
set(CMAKE_FIND_ROOT_PATH /usr/${weather_fix_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
