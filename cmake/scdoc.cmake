cmake_policy(VERSION 3.25)
# Turns one man page source into roff: cmake -DSCDOC=... -DIN=... -DOUT=...
# -DVERSION=... -DLIBEXECDIR=... -DDOCDIR=... -P scdoc.cmake. The @NAME@
# words in the source become this build's version and install folders.
file(READ "${IN}" text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
string(REPLACE "@LIBEXECDIR@" "${LIBEXECDIR}" text "${text}")
string(REPLACE "@DOCDIR@" "${DOCDIR}" text "${text}")
file(WRITE "${OUT}.scd" "${text}")
execute_process(COMMAND "${SCDOC}" INPUT_FILE "${OUT}.scd" OUTPUT_FILE "${OUT}.tmp"
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}.tmp")
  message(FATAL_ERROR "scdoc failed on ${IN}")
endif()
file(RENAME "${OUT}.tmp" "${OUT}")
file(REMOVE "${OUT}.scd")
