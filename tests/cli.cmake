# weather-fix-cli: end-to-end tests that run the real program on logs they write.
weather_fix_gtest(test_cli test_cli.cpp)
target_compile_definitions(test_cli PRIVATE
  WEATHER_FIX_CLI="$<TARGET_FILE:weather-fix-cli>")
target_link_libraries(test_cli PRIVATE weather_fix_version)
# The tests run the program, so it must be built with them.
add_dependencies(test_cli weather-fix-cli)
# The documentation test reads the manual and the manual page from the source tree.
target_compile_definitions(test_cli PRIVATE WEATHER_FIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# A folder that cannot be synced after a repair: the injectable faults of the fault tests,
# preloaded into the program.
add_dependencies(test_cli file_system_faults)
target_compile_definitions(test_cli PRIVATE FILE_SYSTEM_FAULTS="$<TARGET_FILE:file_system_faults>")
