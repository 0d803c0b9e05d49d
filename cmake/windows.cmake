# The Windows build (cmake/mingw-w64-x86_64.cmake): the toolkit-free core, the command line
# and their tests; no Qt, which has no Windows build here. Included by the top level.

# Win32 with UTF-16 names everywhere (the W functions), Windows 7 and later.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# Static executables: the C and C++ runtimes and winpthreads inside, so that nothing but
# Windows' own DLLs must lie beside them (tests/windows/imports.cmake checks it).
add_link_options(-static)

# Every program of this tree runs under wine on Linux: ctest puts the tree's wine-run in
# front of each test program, and gtest_discover_tests uses it to list the cases.
if(CMAKE_HOST_UNIX)
  find_program(WEATHER_FIX_WINE wine64 HINTS /usr/lib/wine PATHS /usr/lib/wine
    DOC "wine's 64-bit loader (Debian: package wine64, under /usr/lib/wine)")
  find_program(WEATHER_FIX_WINESERVER wineserver HINTS /usr/lib/wine PATHS /usr/lib/wine)
  if(WEATHER_FIX_WINE AND WEATHER_FIX_WINESERVER)
    set(WEATHER_FIX_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
    set(WEATHER_FIX_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${WEATHER_FIX_WINE_RUN} @ONLY
      FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                       WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${WEATHER_FIX_WINE_RUN})
  elseif(WEATHER_FIX_TESTS)
    message(FATAL_ERROR "The Windows tests run under wine: install wine and wine64")
  endif()
endif()
