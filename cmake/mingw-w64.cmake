# What both mingw-w64 toolchain files share (cmake/mingw-w64-x86_64.cmake and
# cmake/mingw-w64-i686.cmake set weather_fix_mingw, the target's prefix, and include
# this): Debian's -posix flavour of the compilers, whose C++ library has std::thread and
# std::mutex (the -win32 one has not), and the target's own headers and libraries.
set(CMAKE_SYSTEM_NAME Windows)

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
