# The whole program under real file-system faults: permissions, folders where files belong,
# a full disk, a symbolic link. Runs the real weather-fix-cli, as the user nobody where root
# would pass the fault.
weather_fix_gtest(test_program_faults test_program_faults.cpp)
target_compile_definitions(test_program_faults PRIVATE
  WEATHER_FIX_CLI="$<TARGET_FILE:weather-fix-cli>")
# The tests run the program, so it must be built with them.
add_dependencies(test_program_faults weather-fix-cli)
