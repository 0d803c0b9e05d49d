# The message dialog window.
weather_fix_qtest(test_form_hlaska test_form_hlaska.cpp support/modal_window.h)
target_link_libraries(test_form_hlaska PRIVATE hlaska_window)
set_tests_properties(test_form_hlaska PROPERTIES TIMEOUT 300)
