# The Windows build's own tests, run under wine: Windows-1250 against Windows' own
# conversion (text.cmake), the executables' imports, the Win32 save path, and
# weather-fix-cli.exe end to end.

find_program(WEATHER_FIX_MINGW_OBJDUMP ${WEATHER_FIX_MINGW_PREFIX}-objdump REQUIRED)

# The check itself must see a DLL that is no part of Windows: this program is linked
# without -static, so it imports the C++ runtime's DLL, and the check fails on it.
add_executable(windows_dynamic_probe windows/dynamic_probe.cpp)
set_property(TARGET windows_dynamic_probe PROPERTY LINK_OPTIONS "")
add_test(NAME windows_imports_check_sees_a_foreign_dll
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${WEATHER_FIX_MINGW_OBJDUMP}
    -DEXECUTABLES=$<TARGET_FILE:windows_dynamic_probe>
    -P ${CMAKE_CURRENT_LIST_DIR}/imports.cmake)
set_tests_properties(windows_imports_check_sees_a_foreign_dll PROPERTIES
  PASS_REGULAR_EXPRESSION "libstdc\\+\\+-6\\.dll, which is no part of Windows")

# The Win32 save path and reader on real files; the program is also its own helper
# process (a second program holding the target, a save that is killed), so it has a
# wmain of its own instead of GoogleTest's.
add_executable(test_save_path_win32 windows/test_save_path_win32.cpp)
target_link_libraries(test_save_path_win32 PRIVATE test_support platform GTest::gtest)
target_link_options(test_save_path_win32 PRIVATE -municode)
gtest_discover_tests(test_save_path_win32 DISCOVERY_TIMEOUT 60)
# The same save ended from outside by Ctrl+C (SIGINT, which wine turns into CTRL_C_EVENT),
# SIGTERM and SIGKILL: wine's ways of ending a Windows program.
add_test(NAME windows_interrupted_save_leaves_nothing
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/interrupt-save.sh ${WEATHER_FIX_WINE_RUN}
    $<TARGET_FILE:test_save_path_win32> ${CMAKE_CURRENT_BINARY_DIR}/interrupted-save)

# weather-fix-cli.exe's command line: split, its wildcards expanded, and the program run
# on a line as cmd passes it.
# Named windows_cli_* with the other tests of weather-fix-cli.exe (-R cli runs them all).
add_executable(test_command_line_win32 windows/test_command_line_win32.cpp)
target_link_libraries(test_command_line_win32 PRIVATE test_support patchmain_cli shell32
  GTest::gtest_main)
weather_fix_memory_of(test_command_line_win32 command_line_memory)
gtest_discover_tests(test_command_line_win32 DISCOVERY_TIMEOUT 60 TEST_PREFIX windows_cli_
  PROPERTIES ENVIRONMENT "${command_line_memory}")
target_compile_definitions(test_command_line_win32 PRIVATE
  WEATHER_FIX_CLI="$<TARGET_FILE:weather-fix-cli>")
add_dependencies(test_command_line_win32 weather-fix-cli)

# weather-fix-cli.exe end to end against the Linux build's weather-fix-cli, byte for byte,
# on logs of the tests' own encoder. The Linux program comes from a Linux build tree
# (tools/test-windows.sh passes it); without one the test says so and is skipped.
set(WEATHER_FIX_LINUX_CLI "" CACHE FILEPATH "The Linux build's weather-fix-cli, to compare with")
add_executable(make_cli_logs windows/make_cli_logs.cpp)
target_link_libraries(make_cli_logs PRIVATE test_support format)
target_link_options(make_cli_logs PRIVATE -municode)
# Each run of weather-fix-cli.exe with a memory of repairs of its own (cli-sides.sh).
add_executable(with_memory windows/with_memory.cpp)
target_link_options(with_memory PRIVATE -municode)
add_test(NAME windows_cli_same_as_linux
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/compare-cli.sh "${WEATHER_FIX_LINUX_CLI}"
    ${WEATHER_FIX_WINE_RUN} $<TARGET_FILE:weather-fix-cli> $<TARGET_FILE:make_cli_logs>
    ${CMAKE_CURRENT_BINARY_DIR}/cli-comparison)
set_tests_properties(windows_cli_same_as_linux PROPERTIES SKIP_RETURN_CODE 77
  ENVIRONMENT "WEATHER_FIX_WITH_MEMORY=$<TARGET_FILE:with_memory>")

# weather-fix-cli.exe while another repair holds the log, against the Linux program in the
# same place.
add_test(NAME windows_cli_repairs_at_once
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/repairs-at-once.sh "${WEATHER_FIX_LINUX_CLI}"
    ${WEATHER_FIX_WINE_RUN} $<TARGET_FILE:weather-fix-cli> $<TARGET_FILE:make_cli_logs>
    $<TARGET_FILE:test_save_path_win32> ${CMAKE_CURRENT_BINARY_DIR}/repairs-at-once)
set_tests_properties(windows_cli_repairs_at_once PROPERTIES SKIP_RETURN_CODE 77
  ENVIRONMENT "WEATHER_FIX_WITH_MEMORY=$<TARGET_FILE:with_memory>")

# weather-fix-cli.exe's output in a console (a pseudo-terminal, which wine takes for one),
# into a pipe, into NUL (its writes counted by strace) and into a full disk, against the
# Linux program.
find_program(WEATHER_FIX_SCRIPT script)
find_program(WEATHER_FIX_STRACE strace)
if(NOT (WEATHER_FIX_SCRIPT AND WEATHER_FIX_STRACE))
  message(FATAL_ERROR "The Windows console test needs script (bsdutils) and strace")
endif()
add_test(NAME windows_cli_console_output
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/console-output.sh "${WEATHER_FIX_LINUX_CLI}"
    ${WEATHER_FIX_WINE_RUN} $<TARGET_FILE:weather-fix-cli> $<TARGET_FILE:make_cli_logs>
    ${CMAKE_CURRENT_BINARY_DIR}/console-output)
set_tests_properties(windows_cli_console_output PROPERTIES SKIP_RETURN_CODE 77
  ENVIRONMENT "WEATHER_FIX_WITH_MEMORY=$<TARGET_FILE:with_memory>")

# weather-fix-cli.exe on a full disk: a small tmpfs as a wine drive (needs root).
add_test(NAME windows_cli_full_disk
  COMMAND ${CMAKE_CURRENT_LIST_DIR}/full-disk.sh ${WEATHER_FIX_WINE_RUN} ${WEATHER_FIX_WINEPREFIX}
    $<TARGET_FILE:weather-fix-cli> $<TARGET_FILE:make_cli_logs>
    ${CMAKE_CURRENT_BINARY_DIR}/full-disk)
set_tests_properties(windows_cli_full_disk PROPERTIES SKIP_RETURN_CODE 77
  ENVIRONMENT "WEATHER_FIX_WITH_MEMORY=$<TARGET_FILE:with_memory>;WEATHER_FIX_WINE_BITS=$<IF:$<EQUAL:${CMAKE_SIZEOF_VOID_P},4>,32,64>")

# Every executable of the build imports nothing but Windows' own DLLs: static, nothing to
# ship beside it. Checked on the files themselves, after the build, with objdump. Last in
# this file, so that it sees every test program.
set(weather_fix_executables $<TARGET_FILE:weather-fix-cli> $<TARGET_FILE:weather-fix>)
get_property(weather_fix_test_targets DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
foreach(target IN LISTS weather_fix_test_targets)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND NOT target STREQUAL "windows_dynamic_probe")
    list(APPEND weather_fix_executables $<TARGET_FILE:${target}>)
  endif()
endforeach()
add_test(NAME windows_imports_only_system_dlls
  COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${WEATHER_FIX_MINGW_OBJDUMP}
    "-DEXECUTABLES=${weather_fix_executables}"
    -P ${CMAKE_CURRENT_LIST_DIR}/imports.cmake)
