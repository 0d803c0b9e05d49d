# The Debian package: built by cpack from a release tree of its own under this folder,
# unpacked with dpkg -x and checked file by file (tests/test_package.sh).
add_test(NAME package
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_package.sh
    ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/package ${PROJECT_VERSION}
    ${CMAKE_CXX_COMPILER})
# A whole release build: several cores for a minute or so.
set_tests_properties(package PROPERTIES TIMEOUT 900 PROCESSORS 4)
