# The window side of the platform, the main window, and a repair through it.
weather_fix_qtest(test_form_guard test_form_guard.cpp support/modal_window.h)
target_link_libraries(test_form_guard PRIVATE platform_widgets)
set_tests_properties(test_form_guard PROPERTIES TIMEOUT 300)

# The file system's faults linked in, each off until the test names it around a repair.
weather_fix_qtest(test_form_main test_form_main.cpp support/modal_window.h
  support/file_system_faults.cpp)
target_link_libraries(test_form_main PRIVATE patchmain_window)
target_compile_definitions(test_form_main PRIVATE WEATHER_FIX_PROGRAM="$<TARGET_FILE:weather-fix>")
add_dependencies(test_form_main weather-fix)
set_tests_properties(test_form_main PROPERTIES TIMEOUT 300)

# The same windows on an X server with a window manager, each run on a server of its own
# (with_window_manager.sh) at a scale of the screen: 1, 1.5 (the laid-out place still fits)
# and 2 (it does not; the window moves onto the screen). Like the other window tests, never
# beside the package test's release build.
find_package(X11 REQUIRED)
add_executable(test_form_desktop test_form_desktop.cpp support/modal_window.h)
target_link_libraries(test_form_desktop PRIVATE test_support Qt6::Test patchmain_window X11::xcb)
set_target_properties(test_form_desktop PROPERTIES AUTOMOC ON)
foreach(scale IN ITEMS 1 1.5 2)
  add_test(NAME test_form_desktop_scale_${scale}
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/support/with_window_manager.sh $<TARGET_FILE:test_form_desktop>)
  set_tests_properties(test_form_desktop_scale_${scale} PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_SCALE_FACTOR=${scale}" RESOURCE_LOCK release_build)
endforeach()
