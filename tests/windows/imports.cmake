cmake_minimum_required(VERSION 3.25)
# cmake -DOBJDUMP=... -DEXECUTABLES="a.exe;b.exe" -P imports.cmake
# Fails when one of the executables imports a DLL that is not part of Windows itself: it
# would have to be shipped beside the program, and a static build ships none.
#
# The DLLs every Windows since 7 has in its system folder, of those a C++ program on
# Win32 may use. The C runtime msvcrt.dll is one of them (Debian's mingw links it, not
# the UCRT, which older systems lack).
set(system_dlls
  advapi32.dll bcrypt.dll comctl32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll
  ntdll.dll ole32.dll oleaut32.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll
  ws2_32.dll)
set(failures)
foreach(exe IN LISTS EXECUTABLES)
  execute_process(COMMAND ${OBJDUMP} -p ${exe} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump cannot read ${exe}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
  if(NOT names)
    list(APPEND failures "${exe}: no imports found; objdump's output is not what this expects")
  endif()
  foreach(line IN LISTS names)
    string(REGEX REPLACE "DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" dll)
    message(STATUS "${exe}: ${dll}")
    if(NOT dll IN_LIST system_dlls)
      list(APPEND failures "${exe} imports ${dll}, which is no part of Windows")
    endif()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
