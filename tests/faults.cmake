# The whole program under real file-system faults: permissions, folders where files belong,
# a full disk, link chains and loops, pipes and devices as sources, long and Windows-1250
# names, signals during a save. Runs the real weather-fix-cli, as the user nobody where root
# would pass the fault.
weather_fix_gtest(test_program_faults test_program_faults.cpp)
target_compile_definitions(test_program_faults PRIVATE
  WEATHER_FIX_CLI="$<TARGET_FILE:weather-fix-cli>"
  FILE_SYSTEM_FAULTS="$<TARGET_FILE:file_system_faults>"
  WINDOW_REPAIR="$<TARGET_FILE:window_repair_program>")
# The window's repair runs in the test itself beside the program: they share the lock.
target_link_libraries(test_program_faults PRIVATE patchmain)
# The tests run the program, so it must be built with them.
add_dependencies(test_program_faults weather-fix-cli file_system_faults window_repair_program)

# The window's repair in a program of its own, with the signals as the window leaves them.
add_executable(window_repair_program support/window_repair_program.cpp)
target_link_libraries(window_repair_program PRIVATE test_support patchmain)

# Faults that no folder can be made to show (a folder that cannot be synced, a file system
# without hard links), preloaded into the program by the tests that need them.
add_library(file_system_faults MODULE support/file_system_faults.cpp)
target_link_libraries(file_system_faults PRIVATE ${CMAKE_DL_LIBS})
