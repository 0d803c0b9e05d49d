# The window side of the platform, the main window, and a repair through it.
weather_fix_qtest(test_form_guard test_form_guard.cpp support/modal_window.h)
target_link_libraries(test_form_guard PRIVATE platform_widgets)
set_tests_properties(test_form_guard PROPERTIES TIMEOUT 300)

weather_fix_qtest(test_form_main test_form_main.cpp support/modal_window.h)
target_link_libraries(test_form_main PRIVATE patchmain_window)
set_tests_properties(test_form_main PROPERTIES TIMEOUT 300)
