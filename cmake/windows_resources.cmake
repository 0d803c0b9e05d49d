# What a Windows program carries in its file: the version record (the project's version,
# texts in Czech, code page 1250), the application icon and the application manifest
# (common controls 6, DPI awareness, no elevation). Compiled by windres, CMake's RC
# language in the mingw-w64 build:
#   include(${PROJECT_SOURCE_DIR}/cmake/windows_resources.cmake)
#   weather_fix_windows_resources(weather-fix-cli DESCRIPTION "Oprava počasí v logu")
# DESCRIPTION is the file description Explorer shows (UTF-8; no double quotes).
include_guard(GLOBAL)
enable_language(RC)

set(weather_fix_windows_dir ${PROJECT_SOURCE_DIR}/packaging/windows)
set(weather_fix_windows_icon ${PROJECT_BINARY_DIR}/packaging/windows/weather-fix.ico)

# The icon is made at build time from the PNGs the Linux side installs, by a script that
# needs nothing but python3's standard library.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(weather_fix_windows_icon_pngs)
foreach(size IN ITEMS 16 32 48 256)
  list(APPEND weather_fix_windows_icon_pngs ${PROJECT_SOURCE_DIR}/packaging/icons/weather-fix-${size}.png)
endforeach()
add_custom_command(OUTPUT ${weather_fix_windows_icon}
  COMMAND ${Python3_EXECUTABLE} ${weather_fix_windows_dir}/make-icon.py
    ${weather_fix_windows_icon} ${weather_fix_windows_icon_pngs}
  DEPENDS ${weather_fix_windows_dir}/make-icon.py ${weather_fix_windows_icon_pngs}
  COMMENT "Windows application icon"
  VERBATIM)
add_custom_target(weather_fix_windows_icon DEPENDS ${weather_fix_windows_icon})
# The installer shows the same icon (cmake/windows_package.cmake).
set_property(GLOBAL PROPERTY weather_fix_windows_icon ${weather_fix_windows_icon})

function(weather_fix_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
  if(NOT arg_DESCRIPTION OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "weather_fix_windows_resources(${target} DESCRIPTION text)")
  endif()
  if(arg_DESCRIPTION MATCHES "[\"\\\\]")
    message(FATAL_ERROR "weather_fix_windows_resources: no quotes or backslashes in DESCRIPTION")
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()

  # The names configure_file() fills in.
  set(WEATHER_FIX_RC_NAME ${name})
  set(WEATHER_FIX_RC_DESCRIPTION "${arg_DESCRIPTION}")
  string(REPLACE "&" "&amp;" WEATHER_FIX_RC_DESCRIPTION_XML "${arg_DESCRIPTION}")
  string(REPLACE "<" "&lt;" WEATHER_FIX_RC_DESCRIPTION_XML "${WEATHER_FIX_RC_DESCRIPTION_XML}")
  string(REPLACE ">" "&gt;" WEATHER_FIX_RC_DESCRIPTION_XML "${WEATHER_FIX_RC_DESCRIPTION_XML}")
  # FILEVERSION wants four numbers; a shorter project version gets zeros.
  set(numbers)
  foreach(part IN ITEMS MAJOR MINOR PATCH TWEAK)
    if("${PROJECT_VERSION_${part}}" STREQUAL "")
      list(APPEND numbers 0)
    else()
      list(APPEND numbers ${PROJECT_VERSION_${part}})
    endif()
  endforeach()
  list(JOIN numbers "," WEATHER_FIX_RC_VERSION_COMMAS)
  set(WEATHER_FIX_RC_ICON ${weather_fix_windows_icon})

  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}-resources)
  set(WEATHER_FIX_RC_MANIFEST ${out}/${name}.manifest)
  configure_file(${weather_fix_windows_dir}/weather-fix.manifest.in ${WEATHER_FIX_RC_MANIFEST} @ONLY)
  configure_file(${weather_fix_windows_dir}/weather-fix.rc.in ${out}/${name}.rc @ONLY)

  # windres reads the icon and the manifest itself; the build learns of them here.
  set_source_files_properties(${out}/${name}.rc TARGET_DIRECTORY ${target} PROPERTIES
    OBJECT_DEPENDS "${weather_fix_windows_icon};${WEATHER_FIX_RC_MANIFEST}")
  target_sources(${target} PRIVATE ${out}/${name}.rc)
  add_dependencies(${target} weather_fix_windows_icon)
endfunction()
