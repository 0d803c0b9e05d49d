# Tests of the date-time stamps, the value formatters and the text view of a dive.
weather_fix_gtest(test_stamp test_stamp.cpp)
target_link_libraries(test_stamp PRIVATE knihovna)

weather_fix_gtest(test_value_format test_value_format.cpp)
target_link_libraries(test_value_format PRIVATE format)

weather_fix_gtest(test_dive_text test_dive_text.cpp)
target_link_libraries(test_dive_text PRIVATE format Qt6::Core)
