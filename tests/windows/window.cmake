# The Win32 windows, driven by the keyboard under wine on an X server of each test's own
# (a free display chosen when it runs, openbox managing it): window_test.py starts the
# program, types with xdotool and reads the windows back with window_probe.exe.
find_program(WEATHER_FIX_PYTHON python3)
find_program(WEATHER_FIX_XVFB Xvfb)
find_program(WEATHER_FIX_OPENBOX openbox)
find_program(WEATHER_FIX_XDOTOOL xdotool)
find_program(WEATHER_FIX_XPROP xprop)
if(NOT (WEATHER_FIX_PYTHON AND WEATHER_FIX_XVFB AND WEATHER_FIX_OPENBOX AND WEATHER_FIX_XDOTOOL
        AND WEATHER_FIX_XPROP))
  message(FATAL_ERROR "The Windows window tests need python3, Xvfb, openbox, xdotool and xprop")
endif()

add_executable(window_probe windows/window_probe.cpp)
target_link_options(window_probe PRIVATE -municode)
target_link_libraries(window_probe PRIVATE user32)

add_executable(window_test_logs windows/window_test_logs.cpp)
target_link_libraries(window_test_logs PRIVATE test_support format)

add_executable(window_parts_test windows/window_parts_test.cpp)
target_link_options(window_parts_test PRIVATE -municode)
target_link_libraries(window_parts_test PRIVATE patchmain_window)

# The programs the driver runs, in one folder.
set(weather_fix_window_bin ${CMAKE_CURRENT_BINARY_DIR}/window-programs)
add_custom_target(window_test_programs ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${weather_fix_window_bin}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:weather-fix>
    $<TARGET_FILE:window_probe> $<TARGET_FILE:window_test_logs> $<TARGET_FILE:window_parts_test>
    ${weather_fix_window_bin}
  DEPENDS weather-fix window_probe window_test_logs window_parts_test)

# A prefix of the window tests' own: every case ends the programs left in it, which would
# end the console tests' programs in the tree's shared prefix. The cases share it, so
# they run one at a time.
foreach(case layout browse save-start scaled repair read-error hlaska guard drop remembered
    new-dives typed-names arguments)
  add_test(NAME windows_window_${case}
    COMMAND ${WEATHER_FIX_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/windows/window_test.py
      --wine ${WEATHER_FIX_WINE} --wineserver ${WEATHER_FIX_WINESERVER}
      --prefix ${PROJECT_BINARY_DIR}/wineprefix-windows
      --bin ${weather_fix_window_bin} --work ${CMAKE_CURRENT_BINARY_DIR}/window-${case}
      ${case})
  set_tests_properties(windows_window_${case} PROPERTIES
    RESOURCE_LOCK weather_fix_window_prefix TIMEOUT 300)
endforeach()
