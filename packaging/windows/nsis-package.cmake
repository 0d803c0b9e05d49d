# CPack's External generator runs this script once the files of the Windows package are
# staged (CPACK_TEMPORARY_DIRECTORY); it makes the installer from them with makensis and
# hands it back to cpack, which puts it beside the zip.
set(staging ${CPACK_TEMPORARY_DIRECTORY})
set(installer ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}-setup.exe)
foreach(file IN ITEMS weather-fix.exe weather-fix-cli.exe README.txt)
  if(NOT EXISTS ${staging}/${file})
    message(FATAL_ERROR "nsis-package: ${file} is not among the staged files in ${staging}")
  endif()
endforeach()

# -INPUTCHARSET UTF8: the script's Czech texts, whatever the locale cpack runs in.
execute_process(
  COMMAND ${CPACK_WEATHER_FIX_MAKENSIS} -V2 -INPUTCHARSET UTF8
    -DVERSION=${CPACK_PACKAGE_VERSION}
    -DSTAGING=${staging}
    -DICON=${CPACK_WEATHER_FIX_ICON}
    -DOUTFILE=${installer}
    ${CPACK_WEATHER_FIX_NSI}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nsis-package: makensis failed (${status})")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${installer})
