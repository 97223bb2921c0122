# Builds the examples against an installed OrvGeo package, as a user who copies one would, warning-
# free, and runs them: utm_convert on one position, the three windowed examples' self-tests
# (offscreen, on generated data, each writing its window to a PNG file).
# Usage: cmake -DROOT=SOURCE_TREE -DPREFIX=INSTALL_PREFIX -DWORK=FOLDER [-DLAUNCHER=ccache]
#        -P run_examples.cmake
# A missing installation fails with a message saying how to make it.
foreach(var ROOT PREFIX WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "run_examples.cmake needs -D${var}=...")
  endif()
endforeach()
file(GLOB config "${PREFIX}/lib*/cmake/OrvGeo/OrvGeoConfig.cmake" "${PREFIX}/lib/*/cmake/OrvGeo/OrvGeoConfig.cmake")
if(NOT config)
  message(FATAL_ERROR
    "No installed OrvGeo package in ${PREFIX} (no lib*/cmake/OrvGeo/OrvGeoConfig.cmake). The examples are "
    "built against the installed package: run 'cmake --install build/release --prefix ${PREFIX}' first "
    "(scripts/test.sh does).")
endif()

set(flags -G Ninja -DCMAKE_PREFIX_PATH=${PREFIX} "-DCMAKE_CXX_FLAGS=-Wall -Wextra -Wpedantic -Werror")
if(LAUNCHER)
  list(APPEND flags -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()

function(run what)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
  set(last_output "${out}${err}" PARENT_SCOPE)
endfunction()

foreach(ex utm_convert map_viewer georeferencer db_browser)
  run("configuring example ${ex}" ${CMAKE_COMMAND} -S ${ROOT}/examples/${ex} -B ${WORK}/${ex} ${flags})
  run("building example ${ex}" ${CMAKE_COMMAND} --build ${WORK}/${ex})
endforeach()

run("utm_convert" ${WORK}/utm_convert/utm_convert 48.2082 16.3738)
message("utm_convert 48.2082 16.3738: ${last_output}")
foreach(ex map_viewer georeferencer db_browser)
  file(REMOVE ${WORK}/${ex}.png)
  run("the self-test of ${ex}" ${WORK}/${ex}/${ex} --selftest ${WORK}/${ex}.png)
  string(REGEX MATCH "self-test:[^\n]*" line "${last_output}")
  if(NOT line)
    message(FATAL_ERROR "the self-test of ${ex} printed no result line:\n${last_output}")
  endif()
  if(NOT EXISTS ${WORK}/${ex}.png)
    message(FATAL_ERROR "the self-test of ${ex} wrote no picture ${WORK}/${ex}.png")
  endif()
  message("${ex}: ${line}")
endforeach()
