# Writes one manual page for installing: SOURCE with the project's VERSION in the footer
# of its .TH line ("weather-fix VERSION"), compressed with GZIP into OUTPUT (a .gz file).
# Run with cmake -P; the uncompressed page is left beside OUTPUT.
file(READ "${SOURCE}" page)
set(footer "^\\.TH ([^\n]*) \"weather-fix [^\"\n]*\"")
if(NOT page MATCHES "${footer}")
  message(FATAL_ERROR "${SOURCE}: the .TH line has no \"weather-fix VERSION\" footer")
endif()
string(REGEX REPLACE "${footer}" ".TH \\1 \"weather-fix ${VERSION}\"" page "${page}")
string(REGEX REPLACE "\\.gz$" "" plain "${OUTPUT}")
file(WRITE "${plain}" "${page}")
# -n keeps the name and time of the page out of the archive, so a rebuild gives the same bytes.
execute_process(COMMAND "${GZIP}" -9nc "${plain}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "${GZIP} failed on ${plain}: ${result}")
endif()
