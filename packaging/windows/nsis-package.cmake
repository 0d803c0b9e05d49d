# CPack's External generator runs this script once the files of the Windows package are
# staged (CPACK_TEMPORARY_DIRECTORY); it makes the installer from them with makensis and
# hands it back to cpack, which puts it beside the zip.
set(staging ${CPACK_TEMPORARY_DIRECTORY})
set(installer ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}-setup.exe)
set(installed_files weather-fix.exe weather-fix-cli.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt)
foreach(file IN LISTS installed_files)
  if(NOT EXISTS ${staging}/${file})
    message(FATAL_ERROR "nsis-package: ${file} is not among the staged files in ${staging}")
  endif()
endforeach()
# What FILES in FOLDER, or instead in X64 where it has them, take, in KiB rounded up: the
# space the installer asks for.
function(size_in_kib variable folder x64)
  set(bytes 0)
  foreach(file IN LISTS installed_files)
    set(path ${folder}/${file})
    if(x64 AND EXISTS ${x64}/${file})
      set(path ${x64}/${file})
    endif()
    file(SIZE ${path} size)
    math(EXPR bytes "${bytes} + ${size}")
  endforeach()
  math(EXPR kib "(${bytes} + 1023) / 1024")
  set(${variable} ${kib} PARENT_SCOPE)
endfunction()
size_in_kib(size ${staging} "")

# The 32-bit setup carries the 64-bit programs too, stripped as cpack strips the staged
# ones (with the time stamp cpack-options.cmake gives).
set(x64_define)
if(CPACK_WEATHER_FIX_X64_PROGRAMS)
  set(x64_staging ${CPACK_TOPLEVEL_DIRECTORY}/x64)
  file(REMOVE_RECURSE ${x64_staging})
  file(MAKE_DIRECTORY ${x64_staging})
  foreach(file IN ITEMS weather-fix.exe weather-fix-cli.exe)
    execute_process(
      COMMAND ${CPACK_WEATHER_FIX_X64_STRIP} -o ${x64_staging}/${file}
        ${CPACK_WEATHER_FIX_X64_PROGRAMS}/${file}
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "nsis-package: cannot strip ${CPACK_WEATHER_FIX_X64_PROGRAMS}/${file}")
    endif()
  endforeach()
  size_in_kib(size_x64 ${staging} ${x64_staging})
  set(x64_define -DSTAGING_X64=${x64_staging} -DSIZE_X64=${size_x64})
endif()

# Texts that may be more than ASCII reach makensis in a file, read as UTF-8 like the
# script; on its command line they would be read in the locale cpack happens to run in.
set(texts ${CPACK_TOPLEVEL_DIRECTORY}/texts.nsh)
file(WRITE ${texts}
  "!define PUBLISHER \"${CPACK_WEATHER_FIX_PUBLISHER}\"\n"
  "!define COPYRIGHT \"${CPACK_WEATHER_FIX_COPYRIGHT}\"\n")
if(CPACK_WEATHER_FIX_URL)
  file(APPEND ${texts} "!define URL \"${CPACK_WEATHER_FIX_URL}\"\n")
endif()

# -INPUTCHARSET UTF8: the script's Czech texts, whatever the locale cpack runs in.
execute_process(
  COMMAND ${CPACK_WEATHER_FIX_MAKENSIS} -V2 -INPUTCHARSET UTF8
    -DVERSION=${CPACK_PACKAGE_VERSION}
    -DARCH=${CPACK_WEATHER_FIX_ARCH}
    -DTEXTS=${texts}
    -DSTAGING=${staging}
    -DSIZE=${size}
    ${x64_define}
    -DICON=${CPACK_WEATHER_FIX_ICON}
    -DWIZARD=${CPACK_WEATHER_FIX_WIZARD_PICTURE}
    -DOUTFILE=${installer}
    ${CPACK_WEATHER_FIX_NSI}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nsis-package: makensis failed (${status})")
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${installer})
