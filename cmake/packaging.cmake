# The Debian package: what it holds beyond the programs, desktop entry and icons that
# app/ installs (the two manual pages, gzipped as Debian installs them, and the AppStream
# metainfo), and CPack's settings for it. From a release build tree:
#   cpack -G DEB        gives weather-fix_<version>_<arch>.deb

# The software-centre id; the metainfo file is named after it and points to the desktop
# entry, whose name is weather-fix.desktop.
set(weather_fix_appstream_id org.example.weather_fix)

# The manual pages carry the project's version in their footer, whatever the source page
# says; packaging/man-page.cmake writes it in and compresses the page.
find_program(WEATHER_FIX_GZIP gzip REQUIRED)
set(weather_fix_man_outputs)
foreach(page IN ITEMS weather-fix weather-fix-cli)
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
  set(output ${PROJECT_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${output}
      -DVERSION=${PROJECT_VERSION} -DGZIP=${WEATHER_FIX_GZIP}
      -P ${PROJECT_SOURCE_DIR}/packaging/man-page.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/packaging/man-page.cmake
    COMMENT "Manual page ${page}(1)"
    VERBATIM)
  list(APPEND weather_fix_man_outputs ${output})
endforeach()
add_custom_target(weather_fix_man_pages ALL DEPENDS ${weather_fix_man_outputs})
install(FILES ${weather_fix_man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/${weather_fix_appstream_id}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME weather-fix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "repair the swapped weather codes of Moskel LOG Editor dive logs")
# Lines as they stand in the control file (under 80 columns); an empty line is a paragraph break.
set(CPACK_PACKAGE_DESCRIPTION "\
An earlier release of the Moskel LOG Editor stored the weather codes for
cloudy (oblačno) and foggy (mlhavo) swapped. This package reads a whole dive
log (a .LOG file), exchanges those two codes in every dive and writes the
repaired log to a second file or back over the same one.

weather-fix is a small window in Czech; weather-fix-cli does the same repair
from the command line and can list the dives a repair would change before
anything is written.")
# Written by whoever builds the package; the default is the project's own address.
set(WEATHER_FIX_PACKAGE_MAINTAINER
  "weather-fix maintainers <maintainers@users.noreply.c-seed-0017b102.example>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${WEATHER_FIX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not show: Qt's Czech translation (its file dialogs and message
# box) and the fonts the fixed-size windows are laid out for. Debian's libqt6gui6, which
# the libraries bring, holds the X11 platform plugin itself.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-dejavu-core, fonts-dejavu-extra")
# The archives a static program takes its C and C++ run-time from, as the compiler finds
# them; packaging/built-using.cmake names their sources in the package's Built-Using field
# when a program of the package is static (weather-fix-cli, app/CMakeLists.txt).
set(CPACK_WEATHER_FIX_STATIC_ARCHIVES)
foreach(archive IN ITEMS libc.a libm.a libstdc++.a libgcc.a libgcc_eh.a)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${archive}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    list(APPEND CPACK_WEATHER_FIX_STATIC_ARCHIVES "${path}")
  endif()
endforeach()
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/built-using.cmake)
include(CPack)
