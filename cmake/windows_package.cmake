# What a Windows user downloads, made by cpack in the mingw-w64 build trees:
#   weather-fix-<version>-win64.zip        both programs, README.txt, LICENSE.txt and
#                                          THIRD-PARTY-NOTICES.txt in one folder
#   weather-fix-<version>-win64-setup.exe  an installer for the current user (NSIS)
#   weather-fix-<version>-win32.zip        the same for 32-bit Windows (build/win32)
#   weather-fix-<version>-win32-setup.exe  a 32-bit installer carrying both kinds of
#                                          programs: the 64-bit ones on 64-bit Windows
#
# The 32-bit setup is the one that runs on every Windows, so it is the one a user who does
# not know which Windows they have can take; it carries the 64-bit programs too and picks
# by the system it finds, rather than refusing and sending the user to the other
# download. The 32-bit tree takes the 64-bit programs from a 64-bit tree
# (WEATHER_FIX_X64_PROGRAMS, the folder holding them; tools/test-windows.sh gives
# build/win64's) and strips them as cpack strips its own.
#
# The installer is our own script (packaging/windows/weather-fix.nsi), run by makensis
# through CPack's External generator, not CPack's NSIS generator: the template that one
# fills in (CMake 3.25) asks for administrator rights, writes its keys under HKLM, offers
# to change PATH and is not Unicode, and each of those would mean carrying a changed copy
# of the whole template. makensis runs on Linux as it does on Windows (Debian's nsis,
# with the 64-bit and 32-bit Unicode stubs), so each installer is a program of its tree's
# kind.

# The programs this tree builds. The downloads need both: until the window program is
# built for Windows, cpack makes none and says so here.
set(weather_fix_windows_programs)
foreach(program IN ITEMS weather-fix weather-fix-cli)
  if(TARGET ${program})
    list(APPEND weather_fix_windows_programs ${program})
  endif()
endforeach()
if(NOT weather_fix_windows_programs STREQUAL "weather-fix;weather-fix-cli")
  set(weather_fix_windows_package FALSE)
  message(STATUS "Windows downloads: not made, this tree builds only ${weather_fix_windows_programs}")
  return()
endif()
set(weather_fix_windows_package TRUE)

# Both programs at the top of the folder, with the read-me and the licences; nothing else. They go in a
# component of their own so the package holds exactly these files, whatever else the
# tree installs.
install(TARGETS ${weather_fix_windows_programs} RUNTIME DESTINATION . COMPONENT windows_package)

# The read-me, Czech and English, as Notepad reads it: UTF-8 with a byte-order mark (the
# template starts with one) and CRLF line ends.
set(weather_fix_windows_readme ${PROJECT_BINARY_DIR}/packaging/windows/README.txt)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in ${weather_fix_windows_readme}
  @ONLY NEWLINE_STYLE CRLF)
install(FILES ${weather_fix_windows_readme} DESTINATION . COMPONENT windows_package)

# The project's licence, and those of what the programs hold of others (the XXH3 header,
# and what -static puts in: the mingw-w64 runtime, winpthreads, libgcc and libstdc++), in
# the same form as the read-me.
set(weather_fix_windows_licences)
# (configure_file gives the template's own lines CRLF, not those of what it fills in.)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE WEATHER_FIX_LICENSE_TEXT)
string(REPLACE "\n" "\r\n" WEATHER_FIX_LICENSE_TEXT "${WEATHER_FIX_LICENSE_TEXT}")
foreach(text IN ITEMS LICENSE THIRD-PARTY-NOTICES)
  set(file ${PROJECT_BINARY_DIR}/packaging/windows/${text}.txt)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/${text}.txt.in ${file} @ONLY NEWLINE_STYLE CRLF)
  list(APPEND weather_fix_windows_licences ${file})
endforeach()
install(FILES ${weather_fix_windows_licences} DESTINATION . COMPONENT windows_package)

# The installer's finish-page picture, made at build time from the icon.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(weather_fix_wizard_picture ${PROJECT_BINARY_DIR}/packaging/windows/wizard.bmp)
add_custom_command(OUTPUT ${weather_fix_wizard_picture}
  COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/packaging/windows/make-wizard-picture.py
    ${weather_fix_wizard_picture} ${PROJECT_SOURCE_DIR}/packaging/icons/weather-fix-256.png
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/windows/make-wizard-picture.py
    ${PROJECT_SOURCE_DIR}/packaging/windows/make-icon.py
    ${PROJECT_SOURCE_DIR}/packaging/icons/weather-fix-256.png
  COMMENT "Installer picture"
  VERBATIM)
add_custom_target(weather_fix_wizard_picture ALL DEPENDS ${weather_fix_wizard_picture})

find_program(WEATHER_FIX_MAKENSIS makensis REQUIRED)
if(WEATHER_FIX_WINDOWS_ARCH STREQUAL x86)
  set(WEATHER_FIX_X64_PROGRAMS "" CACHE PATH
    "The folder holding the 64-bit weather-fix.exe and weather-fix-cli.exe that the 32-bit setup carries")
  if(NOT EXISTS "${WEATHER_FIX_X64_PROGRAMS}/weather-fix.exe"
     OR NOT EXISTS "${WEATHER_FIX_X64_PROGRAMS}/weather-fix-cli.exe")
    set(weather_fix_windows_package FALSE)
    message(STATUS "Windows downloads: not made, the 32-bit setup needs the 64-bit programs: "
      "-DWEATHER_FIX_X64_PROGRAMS=<64-bit tree>/app (not '${WEATHER_FIX_X64_PROGRAMS}')")
    return()
  endif()
  find_program(WEATHER_FIX_X64_STRIP x86_64-w64-mingw32-strip REQUIRED)
  set(CPACK_WEATHER_FIX_X64_PROGRAMS ${WEATHER_FIX_X64_PROGRAMS})
  set(CPACK_WEATHER_FIX_X64_STRIP ${WEATHER_FIX_X64_STRIP})
endif()

set(CPACK_GENERATOR ZIP External)
set(CPACK_PACKAGE_NAME weather-fix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME weather-fix-${PROJECT_VERSION}-${WEATHER_FIX_WINDOWS_BITS})
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};windows_package;/")
set(CPACK_STRIP_FILES ON)
# One time stamp in both packages' stripped programs (packaging/windows/cpack-options.cmake).
string(TIMESTAMP CPACK_WEATHER_FIX_STAMP "%s" UTC)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/windows/cpack-options.cmake)
# The zip unpacks into a folder named like itself.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/windows/nsis-package.cmake)
# Read by nsis-package.cmake. (The External generator also leaves, beside the two
# downloads, the description of the staged files it hands to that script: a .json.)
set(CPACK_WEATHER_FIX_MAKENSIS ${WEATHER_FIX_MAKENSIS})
set(CPACK_WEATHER_FIX_NSI ${PROJECT_SOURCE_DIR}/packaging/windows/weather-fix.nsi)
set(CPACK_WEATHER_FIX_ARCH ${WEATHER_FIX_WINDOWS_ARCH})
set(CPACK_WEATHER_FIX_PUBLISHER "${WEATHER_FIX_PUBLISHER}")
set(CPACK_WEATHER_FIX_COPYRIGHT "${WEATHER_FIX_COPYRIGHT}")
set(CPACK_WEATHER_FIX_URL "${WEATHER_FIX_URL}")
set(CPACK_WEATHER_FIX_WIZARD_PICTURE ${weather_fix_wizard_picture})
get_property(CPACK_WEATHER_FIX_ICON GLOBAL PROPERTY weather_fix_windows_icon)
include(CPack)
