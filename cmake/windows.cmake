# The Windows build (cmake/mingw-w64-x86_64.cmake, or cmake/mingw-w64-i686.cmake for 32-bit
# Windows): the toolkit-free core, the command line and their tests; no Qt, which has no
# Windows build here. Included by the top level.

# The kind of Windows this tree builds for, as each place names it: the downloads' names
# (win64, win32), the manifests and makensis (amd64, x86), and the toolchain's binutils.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(WEATHER_FIX_WINDOWS_BITS win64)
  set(WEATHER_FIX_WINDOWS_ARCH amd64)
  set(WEATHER_FIX_MINGW_PREFIX x86_64-w64-mingw32)
  set(weather_fix_wine_loader wine64)
else()
  set(WEATHER_FIX_WINDOWS_BITS win32)
  set(WEATHER_FIX_WINDOWS_ARCH x86)
  set(WEATHER_FIX_MINGW_PREFIX i686-w64-mingw32)
  set(weather_fix_wine_loader wine)
endif()

# Who makes the programs, as Settings → Apps, the installer and the version records show
# it, and their licence; the one place these are said for Windows. The copyright runs to
# the year of the build (SOURCE_DATE_EPOCH's, when it is set). The uninstall entry links
# to the project's home page only once project() names one.
set(WEATHER_FIX_PUBLISHER "weather-fix authors")
string(TIMESTAMP weather_fix_build_year "%Y" UTC)
set(weather_fix_years 2026)
if(weather_fix_build_year GREATER 2026)
  set(weather_fix_years "2026–${weather_fix_build_year}")
endif()
set(WEATHER_FIX_COPYRIGHT "© ${weather_fix_years} the weather-fix authors, MIT License")
set(WEATHER_FIX_URL "${PROJECT_HOMEPAGE_URL}")

# Win32 with UTF-16 names everywhere (the W functions), Windows 7 and later.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# Static executables: the C and C++ runtimes and winpthreads inside, so that nothing but
# Windows' own DLLs must lie beside them (tests/windows/imports.cmake checks it).
add_link_options(-static)

# Every program of this tree runs under wine on Linux: ctest puts the tree's wine-run in
# front of each test program, and gtest_discover_tests uses it to list the cases.
if(CMAKE_HOST_UNIX)
  # The 32-bit programs run under wine's 32-bit loader in the same kind of (64-bit) prefix,
  # as on 64-bit Windows.
  find_program(WEATHER_FIX_WINE ${weather_fix_wine_loader} HINTS /usr/lib/wine PATHS /usr/lib/wine
    NO_DEFAULT_PATH
    DOC "wine's loader for this tree's programs (Debian: wine64, wine32:i386, under /usr/lib/wine)")
  find_program(WEATHER_FIX_WINESERVER wineserver HINTS /usr/lib/wine PATHS /usr/lib/wine)
  if(WEATHER_FIX_WINE AND WEATHER_FIX_WINESERVER)
    set(WEATHER_FIX_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
    set(WEATHER_FIX_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${WEATHER_FIX_WINE_RUN} @ONLY
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${WEATHER_FIX_WINE_RUN})
  elseif(WEATHER_FIX_TESTS)
    message(FATAL_ERROR "The Windows tests run under wine: install wine, wine64 and wine32:i386")
  endif()
endif()
