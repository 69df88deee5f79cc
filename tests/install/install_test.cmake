# Installs the build into a staging directory (DESTDIR and a prefix, as a
# packager would), then builds and runs a consumer and the installed tool
# against the staged copy only.
#   cmake -DBUILD_DIR=... -DSTAGE=... -DCONSUMER=... -DCASES=... [-DFLAGS=...] -P install_test.cmake
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${STAGE})
set(prefix /opt/tovi)
set(root ${STAGE}/root${prefix})
run(${CMAKE_COMMAND} -E env DESTDIR=${STAGE}/root ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(file bin/tovi include/tovi.h)
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${STAGE}/consumer -DCMAKE_PREFIX_PATH=${root}
    "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${STAGE}/consumer)
run(${STAGE}/consumer/linked)
set(linked "${out}")
run(${STAGE}/consumer/loaded)
if(NOT out STREQUAL linked OR NOT linked MATCHES "^[0-9.]+\n[0-9.]+\n[0-9.]+\n[0-9.]+\n$" OR linked MATCHES "^0\n0\n0\n0\n$")
  message(FATAL_ERROR "linked and loaded calls disagree or say nothing:\n${linked}\n---\n${out}")
endif()

# The installed tool finds the installed module through its own location.
run(${CMAKE_COMMAND} -E env --unset=TOVI_MODULE ${root}/bin/tovi --quiet --k 2 ${CASES}/inner.x.csv ${CASES}/inner.y.csv)
if(NOT out MATCHES "^item,inner.y.csv:k=2\n1,")
  message(FATAL_ERROR "unexpected output of the installed tool:\n${out}")
endif()
file(REMOVE_RECURSE ${STAGE})
