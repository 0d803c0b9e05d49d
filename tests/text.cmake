# Tests of the date-time stamps, the value formatters and the text view of a dive.
weather_fix_gtest(test_stamp test_stamp.cpp)
target_link_libraries(test_stamp PRIVATE knihovna)

weather_fix_gtest(test_value_format test_value_format.cpp)
target_link_libraries(test_value_format PRIVATE format)

# Each checks the Windows-1250 texts against a decoder of its own platform: Qt's on Linux,
# Windows' own (MultiByteToWideChar, under wine) on Windows.
weather_fix_gtest(test_dive_text test_dive_text.cpp)
target_link_libraries(test_dive_text PRIVATE format)
if(WIN32)
  weather_fix_gtest(test_cp1250 windows/test_cp1250_win32.cpp)
  target_link_libraries(test_cp1250 PRIVATE platform)
else()
  target_link_libraries(test_dive_text PRIVATE Qt6::Core)
  weather_fix_gtest(test_cp1250 test_cp1250.cpp)
  target_link_libraries(test_cp1250 PRIVATE platform Qt6::Core)
endif()

# A locale whose decimal point is a comma, compiled into the build folder, so that the
# formatting is checked under one even where the system has none installed.
find_program(WEATHER_FIX_LOCALEDEF localedef)
if(NOT WIN32 AND WEATHER_FIX_LOCALEDEF AND EXISTS /usr/share/i18n/locales/cs_CZ)
  set(comma_locale_dir ${CMAKE_CURRENT_BINARY_DIR}/locales)
  add_custom_command(
    OUTPUT ${comma_locale_dir}/cs_CZ.UTF-8/LC_NUMERIC
    COMMAND ${CMAKE_COMMAND} -E make_directory ${comma_locale_dir}
    # localedef exits non-zero on mere warnings; the output file is what counts.
    COMMAND sh -c "'${WEATHER_FIX_LOCALEDEF}' -i cs_CZ -f UTF-8 '${comma_locale_dir}/cs_CZ.UTF-8' || test -e '${comma_locale_dir}/cs_CZ.UTF-8/LC_NUMERIC'"
    VERBATIM)
  add_custom_target(comma_locale DEPENDS ${comma_locale_dir}/cs_CZ.UTF-8/LC_NUMERIC)
  add_dependencies(test_value_format comma_locale)
  target_compile_definitions(test_value_format PRIVATE WEATHER_FIX_LOCALE_DIR="${comma_locale_dir}")
endif()
