# Helpers that give every OrvGeo library, test and benchmark the same shape.

# Adds a folder of the source tree (relative to the project's root). A listed folder without a
# CMakeLists.txt is a configure error: a module must never drop out of the build unnoticed.
function(orv_add_module dir)
  if(NOT EXISTS "${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    message(FATAL_ERROR "orv_add_module: ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt does not exist")
  endif()
  add_subdirectory(${PROJECT_SOURCE_DIR}/${dir} ${PROJECT_BINARY_DIR}/${dir})
endfunction()

# Warnings every target builds with; -Werror when ORV_WERROR is on.
function(orv_set_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(ORV_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# orv_add_library(NAME geobasics SOURCES a.cpp HEADERS a.h DEPS OrvGeo::base [PRIVATE_DEPS ...])
# Creates target orv_<NAME>, alias and export name OrvGeo::<NAME>, installs its headers under
# include/orvgeo/<folder>/ so that they are included as <folder>/<file>.h in both trees.
function(orv_add_library)
  cmake_parse_arguments(L "" "NAME" "SOURCES;HEADERS;DEPS;PRIVATE_DEPS" ${ARGN})
  set(target orv_${L_NAME})
  add_library(${target} ${L_SOURCES})
  add_library(OrvGeo::${L_NAME} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${L_NAME} POSITION_INDEPENDENT_CODE ON)
  target_sources(${target} PUBLIC FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${L_HEADERS})
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/orvgeo>)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
  orv_set_warnings(${target})
  install(TARGETS ${target} EXPORT OrvGeoTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/orvgeo)
endfunction()

# orv_add_test(MODULE geobasics SOURCES t.cpp DEPS OrvGeo::geobasics)
# One GoogleTest executable per module, its cases registered with CTest and labelled by module.
# tests/common (temporary folders, the Qt test application) is on every suite's include path.
function(orv_add_test)
  cmake_parse_arguments(T "" "MODULE" "SOURCES;DEPS" ${ARGN})
  if(NOT T_SOURCES)
    message(FATAL_ERROR "orv_add_test: the ${T_MODULE} suite has no test sources")
  endif()
  set(target tests_${T_MODULE})
  add_executable(${target} ${T_SOURCES})
  target_link_libraries(${target} PRIVATE ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common)
  target_compile_definitions(${target} PRIVATE ORV_TEST_PICTURE_DIR="${PROJECT_BINARY_DIR}/test-pictures")
  orv_set_warnings(${target})
  # Every case ends within five minutes (under the sanitizers too) or fails: a hang is a failure.
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${T_MODULE} TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# orv_add_filtered_test(NAME n MODULE m FILTER pattern [ENVIRONMENT var=value...]): runs the cases of
# tests_<m> that match a GoogleTest filter as one more CTest entry (for example under another
# time zone or screen scale). The entry fails when any case fails, and also when the filter
# selects no case or every selected case skips, so that a renamed test cannot leave it empty.
function(orv_add_filtered_test)
  cmake_parse_arguments(F "" "NAME;MODULE;FILTER" "ENVIRONMENT" ${ARGN})
  add_test(NAME ${F_NAME}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:tests_${F_MODULE}> -DFILTER=${F_FILTER}
            -P ${PROJECT_SOURCE_DIR}/cmake/run_filtered_gtest.cmake)
  set_tests_properties(${F_NAME} PROPERTIES LABELS ${F_MODULE}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${F_ENVIRONMENT}")
endfunction()

# orv_add_bench(NAME geodesy SOURCES b.cpp DEPS ...): a Google Benchmark program bench_<NAME>
# on the shared driver of bench/common (checks before timing, one ratio table).
function(orv_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${B_NAME} ${B_SOURCES})
  target_link_libraries(bench_${B_NAME} PRIVATE ${B_DEPS} orv_bench_common benchmark::benchmark)
  orv_set_warnings(bench_${B_NAME})
endfunction()
