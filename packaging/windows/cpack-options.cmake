# Read by cpack before each package it makes (CPACK_PROJECT_CONFIG_FILE).
#
# The zip and the installer each strip their own copy of the programs, and binutils'
# strip writes the current time into each file's PE header unless SOURCE_DATE_EPOCH
# names one: the two downloads would carry programs that differ in that stamp alone.
# They get one stamp, the time the build tree was configured, unless the caller set it.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} ${CPACK_WEATHER_FIX_STAMP})
endif()
