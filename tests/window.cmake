# The window side of the platform, the main window, and a repair through it.
weather_fix_qtest(test_form_guard test_form_guard.cpp support/modal_window.h)
target_link_libraries(test_form_guard PRIVATE platform_widgets)
set_tests_properties(test_form_guard PROPERTIES TIMEOUT 300)

weather_fix_qtest(test_form_main test_form_main.cpp support/modal_window.h)
target_link_libraries(test_form_main PRIVATE patchmain_window)
target_compile_definitions(test_form_main PRIVATE WEATHER_FIX_PROGRAM="$<TARGET_FILE:weather-fix>")
add_dependencies(test_form_main weather-fix)
# Alone: Qt's file dialog reads folders on a thread of its own, and on a machine busy with
# the package test's release build its suggestion list came too late for the browse tests.
set_tests_properties(test_form_main PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)

# The same windows on an X server with a window manager, each run on a server of its own
# (with_window_manager.sh) at a scale of the screen: 1, 1.5 (the laid-out place still fits)
# and 2 (it does not; the window moves onto the screen).
find_package(X11 REQUIRED)
add_executable(test_form_desktop test_form_desktop.cpp support/modal_window.h)
target_link_libraries(test_form_desktop PRIVATE test_support Qt6::Test patchmain_window X11::xcb)
set_target_properties(test_form_desktop PROPERTIES AUTOMOC ON)
foreach(scale IN ITEMS 1 1.5 2)
  add_test(NAME test_form_desktop_scale_${scale}
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/support/with_window_manager.sh $<TARGET_FILE:test_form_desktop>)
  set_tests_properties(test_form_desktop_scale_${scale} PROPERTIES TIMEOUT 300
    ENVIRONMENT "QT_SCALE_FACTOR=${scale}")
endforeach()
