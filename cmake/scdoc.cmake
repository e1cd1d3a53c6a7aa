# cmake -DSCDOC=... -DSOURCE=page.1.scd -DPAGE=page.1 -DVERSION=... -P scdoc.cmake
# Fills in the version and turns the scdoc source into a roff manual page.
cmake_minimum_required(VERSION 3.25)
file(READ "${SOURCE}" text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
file(WRITE "${PAGE}.scd" "${text}")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${PAGE}.scd" OUTPUT_FILE "${PAGE}" RESULT_VARIABLE failed)
file(REMOVE "${PAGE}.scd")
if(failed)
  file(REMOVE "${PAGE}")
  message(FATAL_ERROR "scdoc failed on ${SOURCE}")
endif()
