# The Debian package: built by cpack from a release tree of its own under this folder,
# unpacked with dpkg -x and checked file by file (tests/test_package.sh).
add_test(NAME package
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_package.sh
    ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/package ${PROJECT_VERSION}
    ${CMAKE_CXX_COMPILER})
# A whole release build on as many cores as test_package.sh gives it (at most 8), for a
# minute or so; never beside the window tests, which hold the same lock
# (tests/CMakeLists.txt).
set_tests_properties(package PROPERTIES TIMEOUT 900 PROCESSORS 8 RESOURCE_LOCK release_build)
