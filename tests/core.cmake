weather_fix_gtest(test_log_file test_log_file.cpp)
target_link_libraries(test_log_file PRIVATE format)

weather_fix_gtest(test_load_failures test_load_failures.cpp)
target_link_libraries(test_load_failures PRIVATE format)

# Linked with the injectable faults, which the tests turn on around the saves they try.
# POSIX's faults; the Windows save path has its own tests (windows/).
if(NOT WIN32)
  weather_fix_gtest(test_save_faults test_save_faults.cpp support/file_system_faults.cpp)
  target_link_libraries(test_save_faults PRIVATE format ${CMAKE_DL_LIBS})
endif()

# The fuzzer's structure-aware mutator, checked against the program's own loader.
weather_fix_gtest(test_log_mutator test_log_mutator.cpp ${PROJECT_SOURCE_DIR}/fuzz/log_mutator.cpp)
target_link_libraries(test_log_mutator PRIVATE format)

weather_fix_gtest(test_fix_weather test_fix_weather.cpp)
target_link_libraries(test_fix_weather PRIVATE patchmain)

# The names the windows make of what their boxes hold.
weather_fix_gtest(test_window_names test_window_names.cpp)
target_link_libraries(test_window_names PRIVATE patchmain)

# The layouts and signs the window sides build from (toolkit-free).
weather_fix_gtest(test_window_layout test_window_layout.cpp)
target_link_libraries(test_window_layout PRIVATE hlaska)

# The repair memory. The program is also its own helper, a second program recording at once,
# so it has a main of its own. The environment points the user's state folder into the
# build tree: no test may ever reach the user's own.
add_executable(test_repair_memory test_repair_memory.cpp)
target_link_libraries(test_repair_memory PRIVATE test_support patchmain GTest::gtest)
if(WIN32)
  target_link_options(test_repair_memory PRIVATE -municode)
  set(weather_fix_memory_environment "LOCALAPPDATA=Z:${CMAKE_CURRENT_BINARY_DIR}/memory-state")
else()
  set(weather_fix_memory_environment "XDG_STATE_HOME=${CMAKE_CURRENT_BINARY_DIR}/memory-state")
  # A file system without unnamed files, for the rotation; and the whole program killed at
  # each of its system calls (strace), and run on copies of one log.
  target_sources(test_repair_memory PRIVATE support/file_system_faults.cpp)
  target_link_libraries(test_repair_memory PRIVATE ${CMAKE_DL_LIBS})
  target_compile_definitions(test_repair_memory PRIVATE
    WEATHER_FIX_CLI="$<TARGET_FILE:weather-fix-cli>")
  add_dependencies(test_repair_memory weather-fix-cli)
endif()
gtest_discover_tests(test_repair_memory DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT "${weather_fix_memory_environment}")
