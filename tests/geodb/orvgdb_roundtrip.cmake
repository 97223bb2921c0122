# Runs the orvgdb tool through a whole session and checks what it prints and writes.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/in.geojson [=[
{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"name":"Wien","class":3,"tag":7,"date":"2024-01-15T13:45:00"},
 "geometry":{"type":"Point","coordinates":[16.37,48.21]}},
{"type":"Feature","properties":{"name":"Donau","kind":"River"},
 "geometry":{"type":"LineString","coordinates":[[8.0,48.0],[16.0,48.2],[29.6,45.2]]}},
{"type":"Feature","properties":{"name":"Neusiedl"},
 "geometry":{"type":"Polygon","coordinates":[[[16.7,47.7],[16.9,47.7],[16.9,47.9],[16.7,47.7]]]}}
]}
]=])
file(WRITE ${WORK}/object.txt "hello object\n")

function(run expect_rc)
  execute_process(COMMAND ${TOOL} ${ARGN} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT rc EQUAL expect_rc)
    message(FATAL_ERROR "orvgdb ${ARGN}: exit ${rc}, expected ${expect_rc}\n${out}\n${err}")
  endif()
  set(OUT "${out}" PARENT_SCOPE)
endfunction()

function(expect_in text)
  string(FIND "${OUT}" "${text}" pos)
  if(pos EQUAL -1)
    message(FATAL_ERROR "expected \"${text}\" in:\n${OUT}")
  endif()
endfunction()

run(0 create db --description "round trip")
run(1 create db)
run(0 import db in.geojson)
expect_in("imported 3 features")
run(0 add-town db Graz 47.07 15.44 --class 2)
run(0 info db)
expect_in("description: round trip")
expect_in("items:       4")
expect_in("River: 1")
run(0 list db --box 47 48.5 16 17)
expect_in("Wien")
expect_in("Neusiedl")
expect_in("Donau")
string(FIND "${OUT}" "Graz" graz)
if(NOT graz EQUAL -1)
  message(FATAL_ERROR "Graz lies outside the box:\n${OUT}")
endif()
run(0 export db out.geojson)
expect_in("exported 4 features")
file(READ ${WORK}/out.geojson json)
string(JSON n LENGTH "${json}" features)
string(JSON name GET "${json}" features 0 properties name)
string(FIND "${json}" "16.37," lon)  # shortest form of the stored single
string(JSON date GET "${json}" features 0 properties date)
string(JSON ring LENGTH "${json}" features 2 geometry coordinates 0)
if(NOT n EQUAL 4 OR NOT name STREQUAL "Wien" OR lon EQUAL -1 OR NOT date STREQUAL "2024-01-15T13:45:00"
   OR NOT ring EQUAL 4)
  message(FATAL_ERROR "unexpected export: ${n} ${name} ${lon} ${date} ${ring}")
endif()
run(0 put db object.txt --name shown.txt)
expect_in("stored as entry 5 (13 bytes)")
run(0 get db 5 back.txt)
file(READ ${WORK}/back.txt back)
if(NOT back STREQUAL "hello object\n")
  message(FATAL_ERROR "object came back as: ${back}")
endif()
run(1 get db 1 nothing.txt)
run(2 add-town db X abc 1)
# Numbers that no integer holds are refused before they are converted.
run(2 add-town db X 1 1 --class 1e300)
run(2 add-town db X 1 1 --class 256)
run(2 add-town db X 1 1 --tag nan)
run(2 get db 1e20 x.txt)
# Malformed features are errors, not crashes.
file(WRITE ${WORK}/bad1.geojson [=[{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{},"geometry":{"type":"Point"}}]}]=])
file(WRITE ${WORK}/bad2.geojson [=[{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"class":1e30},"geometry":{"type":"Point","coordinates":[1,2]}}]}]=])
file(WRITE ${WORK}/bad3.geojson [=[{"type":"FeatureCollection","features":[
{"type":"Feature","properties":{},"geometry":{"type":"Point","coordinates":[1e300,2]}}]}]=])
foreach(bad bad1 bad2 bad3)
  run(1 import db ${bad}.geojson)
endforeach()
run(0 info db)
expect_in("items:       5")
run(1 list nodb)
file(REMOVE_RECURSE ${WORK})
