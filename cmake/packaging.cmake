# The Debian package: what it holds beyond the programs, desktop entry and icons that
# app/ installs (the two manual pages, gzipped as Debian installs them, the AppStream
# metainfo, the file type of the logs, the copyright file and the changelog), and CPack's
# settings for it. From a release build tree:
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

# The releases, in the metainfo and the changelog, come from NEWS.md.
include(${PROJECT_SOURCE_DIR}/packaging/news.cmake)
weather_fix_news_appstream(WEATHER_FIX_APPSTREAM_RELEASES)
set(weather_fix_metainfo ${PROJECT_BINARY_DIR}/packaging/${weather_fix_appstream_id}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/packaging/${weather_fix_appstream_id}.metainfo.xml.in
  ${weather_fix_metainfo} @ONLY)
install(FILES ${weather_fix_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The logs as a file type of the desktop (the desktop entry's MimeType= names it);
# shared-mime-info's trigger rebuilds the database when the package is installed.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/weather-fix-mime.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages RENAME weather-fix.xml)

# What Debian wants in /usr/share/doc of every package: the licences in the machine-readable
# form, and the changelog (a native package's, as the version has no Debian revision),
# compressed as dh_compress does it.
set(weather_fix_doc ${CMAKE_INSTALL_DATADIR}/doc/weather-fix)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${weather_fix_doc})
set(weather_fix_changelog ${PROJECT_BINARY_DIR}/packaging/changelog)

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
weather_fix_news_changelog(${weather_fix_changelog} "${WEATHER_FIX_PACKAGE_MAINTAINER}")
execute_process(COMMAND ${WEATHER_FIX_GZIP} -9nf ${weather_fix_changelog} COMMAND_ERROR_IS_FATAL ANY)
install(FILES ${weather_fix_changelog}.gz DESTINATION ${weather_fix_doc})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not show. The fonts are needed: the fixed-size windows are laid out
# for them, and with another sans font their texts are cut. Qt's Czech translation is only
# recommended: without it the window works the same and only Qt's own dialogs (the file
# dialogs, the plain message box) speak English, and it is 13 MB for one catalogue. Debian's
# libqt6gui6, which the libraries bring, holds the X11 platform plugin itself.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-dejavu-extra")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")
# Stripped as dh_strip strips: the symbols, and the .comment and .note sections that only
# name the compiler (CPACK_STRIP_FILES would keep them).
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program IN ITEMS weather-fix weather-fix-cli)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
include(CPack)
