# Runs a documentation sample and compares what it prints with the output its page shows.
# Usage: cmake -DPROGRAM=EXE -DEXPECTED=FILE -DTEMP=DIR -P compare_output.cmake
# The sample runs with TMPDIR=TEMP; its page shows that folder as /tmp (what a user sees).
set(ENV{TMPDIR} ${TEMP})
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE got RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${status}; it printed:\n${got}")
endif()
string(REPLACE "${TEMP}" "/tmp" got "${got}")
file(READ ${EXPECTED} expected)
if(NOT got STREQUAL expected)
  message(FATAL_ERROR "the sample prints something else than its page shows.\n"
                      "--- the page (${EXPECTED}):\n${expected}--- the sample:\n${got}---")
endif()
message(STATUS "the output agrees with the page")
