# Run by cpack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS). A program
# linked statically holds code of other packages (glibc, GCC's run-time libraries) that no
# Depends line names, since nothing is loaded at run time: Debian declares that code in the
# Built-Using field, with the exact source versions it came from. For every program of the
# package that has no program interpreter (a static one), this adds the source packages of
# the archives the compiler links (CPACK_WEATHER_FIX_STATIC_ARCHIVES) to Built-Using, and
# rebuilds the package with the new control file.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)

  set(static_programs "")
  file(GLOB programs "${tree}/usr/bin/*")
  foreach(program IN LISTS programs)
    execute_process(COMMAND readelf -l "${program}" OUTPUT_VARIABLE headers
      COMMAND_ERROR_IS_FATAL ANY)
    if(NOT headers MATCHES "INTERP")
      list(APPEND static_programs "${program}")
    endif()
  endforeach()

  if(static_programs)
    set(sources "")
    foreach(archive IN LISTS CPACK_WEATHER_FIX_STATIC_ARCHIVES)
      file(REAL_PATH "${archive}" archive)
      execute_process(COMMAND dpkg-query -S "${archive}" OUTPUT_VARIABLE owner
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      string(REGEX REPLACE ":.*" "" owner "${owner}")
      execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})"
          "${owner}"
        OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
      list(APPEND sources "${source}")
    endforeach()
    list(REMOVE_DUPLICATES sources)
    list(SORT sources)
    list(JOIN sources ", " built_using)
    file(READ "${tree}/DEBIAN/control" control)
    string(REGEX REPLACE "\n+$" "" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}\nBuilt-Using: ${built_using}\n")
    execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -b "${tree}" "${deb}"
      OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    message(STATUS "Built-Using: ${built_using}")
  endif()
  file(REMOVE_RECURSE "${tree}")
endforeach()
