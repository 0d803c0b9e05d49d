# What the Windows programs carry and what a Windows user downloads: the resources read
# from each program's file, and the zip and the installer made by cpack and tried under
# wine (tests/windows/test_windows_package.sh).

# pefile reads the resources; Debian's python3-pefile puts it in the system's python3,
# which need not be the first python3 on PATH.
find_package(Python3 COMPONENTS Interpreter)
set(weather_fix_pefile_python)
foreach(candidate IN ITEMS ${Python3_EXECUTABLE} /usr/bin/python3)
  execute_process(COMMAND ${candidate} -c "import pefile"
    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    set(weather_fix_pefile_python ${candidate})
    break()
  endif()
endforeach()
if(NOT weather_fix_pefile_python)
  message(FATAL_ERROR "The Windows resource test reads the programs with pefile: install python3-pefile")
endif()
set(weather_fix_check_resources ${CMAKE_CURRENT_LIST_DIR}/check_resources.py)
set(weather_fix_check_options --machine ${WEATHER_FIX_WINDOWS_ARCH} --company "${WEATHER_FIX_PUBLISHER}")

set(weather_fix_resource_programs)
foreach(program IN LISTS weather_fix_windows_programs)
  list(APPEND weather_fix_resource_programs $<TARGET_FILE:${program}>)
endforeach()
add_test(NAME windows_resources
  COMMAND ${weather_fix_pefile_python} ${weather_fix_check_resources} ${weather_fix_check_options}
    ${PROJECT_VERSION} 16,32,48,256 ${weather_fix_resource_programs})

# The check itself must see each fault: a program with the wrong resources fails it, and
# says why, in the order the check looks.
add_executable(windows_resources_probe windows/resources_probe.cpp windows/resources_probe.rc)
add_test(NAME windows_resources_check_sees_faults
  COMMAND ${weather_fix_pefile_python} ${weather_fix_check_resources} ${weather_fix_check_options}
    ${PROJECT_VERSION} 16,32,48,256 $<TARGET_FILE:windows_resources_probe>)
set_tests_properties(windows_resources_check_sees_faults PROPERTIES PASS_REGULAR_EXPRESSION
  "file version 1.0.2.1, not 1.0.2.0.*string tables \\['040904B0'\\].*OriginalFilename.*no FileDescription.*CompanyName is None.*LegalCopyright is None.*Translation.*no icon group 1.*requestedExecutionLevel \\['requireAdministrator'\\], not asInvoker.*names the program for \\[\\].*no dependency on common controls 6.*dpiAware \\[\\].*longPathAware \\[\\].*supportedOS \\[\\]")

if(weather_fix_windows_package)
  add_test(NAME windows_package
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/test_windows_package.sh
      ${PROJECT_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/windows_package ${PROJECT_VERSION}
      ${WEATHER_FIX_WINDOWS_BITS} "${WEATHER_FIX_PUBLISHER}" "${WEATHER_FIX_COPYRIGHT}"
      ${WEATHER_FIX_WINE_RUN} ${WEATHER_FIX_WINESERVER} ${WEATHER_FIX_XVFB} ${WEATHER_FIX_XDOTOOL}
      $<TARGET_FILE:make_cli_logs> ${weather_fix_pefile_python} ${weather_fix_check_resources})
  # It installs into a wine prefix of its own (build tree's wineprefix-package, made on
  # first use) and takes the install away again. About 25 s.
  set_tests_properties(windows_package PROPERTIES TIMEOUT 300)
endif()
