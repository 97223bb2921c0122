# Runs the GoogleTest cases of PROGRAM that match FILTER; fails when one fails, and when none ran
# (the filter matched nothing, or every match skipped).
# Usage: cmake -DPROGRAM=EXE -DFILTER=PATTERN -P run_filtered_gtest.cmake
execute_process(COMMAND ${PROGRAM} --gtest_filter=${FILTER} OUTPUT_VARIABLE out ERROR_VARIABLE err
                RESULT_VARIABLE status)
message("${out}${err}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_filter=${FILTER} exited with ${status}")
endif()
string(REGEX MATCH "\\[  PASSED  \\] ([0-9]+) test" passed "${out}")
if(NOT passed OR CMAKE_MATCH_1 EQUAL 0)
  message(FATAL_ERROR "--gtest_filter=${FILTER} ran no test that passed (none matched, or all skipped)")
endif()
