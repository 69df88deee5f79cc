# Installs the build into a staging directory (DESTDIR and a prefix, as a
# packager would), then builds and runs a consumer and the installed tool
# against the staged copy only.
#   cmake -DBUILD_DIR=... -DSTAGE=... -DCONSUMER=... -DCASES=... -DDOC_BLOCKS=... -DCC=... -DVERSION=...
#         [-DFLAGS=...] -P install_test.cmake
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
foreach(file bin/tovi include/tovi.h include/tovi_ext.h include/tovi_hosts.h include/tovi_version.h
        share/man/man1/tovi.1 lib/pkgconfig/tovi.pc lib/pkgconfig/tovi-ext.pc
        share/doc/tovi/README.md share/doc/tovi/LICENSE share/doc/tovi/NEWS.md share/doc/tovi/docs/c-api.md)
  if(NOT EXISTS ${root}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()

run(${CMAKE_COMMAND} -S ${CONSUMER} -B ${STAGE}/consumer -DCMAKE_PREFIX_PATH=${root} -DTOVI_VERSION=${VERSION}
    "-DCMAKE_C_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}")
run(${CMAKE_COMMAND} --build ${STAGE}/consumer)
run(${STAGE}/consumer/linked)
set(linked "${out}")
run(${STAGE}/consumer/loaded)
if(NOT out STREQUAL linked OR NOT linked MATCHES "^[0-9.]+\n[0-9.]+\n[0-9.]+\n[0-9.]+\n$" OR linked MATCHES "^0\n0\n0\n0\n$")
  message(FATAL_ERROR "linked and loaded calls disagree or say nothing:\n${linked}\n---\n${out}")
endif()

file(STRINGS ${root}/include/tovi_version.h version_line REGEX "^#define TOVI_VERSION_STRING ")
if(NOT version_line STREQUAL "#define TOVI_VERSION_STRING \"${VERSION}\"")
  message(FATAL_ERROR "tovi_version.h says ${version_line}, the build is ${VERSION}")
endif()

# pkg-config, with the file's own place as the prefix: linked as above, and
# the module's path for dlopen.
find_program(PKG_CONFIG NAMES pkg-config pkgconf REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${root}/lib/pkgconfig)
run(${PKG_CONFIG} --modversion tovi)
if(NOT out STREQUAL "${VERSION}\n")
  message(FATAL_ERROR "pkg-config gives version ${out}, the build is ${VERSION}")
endif()
run(${PKG_CONFIG} --cflags --libs tovi)
separate_arguments(pc_flags UNIX_COMMAND "${out}")
run(${CC} ${FLAGS} ${CONSUMER}/consumer.c ${pc_flags} -o ${STAGE}/pc-linked)
run(${STAGE}/pc-linked)
if(NOT out STREQUAL linked)
  message(FATAL_ERROR "linked through pkg-config, the consumer says otherwise:\n${out}")
endif()
# Every C block of the installed documentation links against what
# pkg-config names for both modules: no routine a page shows is missing.
run(${PKG_CONFIG} --cflags --libs tovi tovi-ext)
run(${CMAKE_COMMAND} -DCC=${CC} -DROOT=${root}/share/doc/tovi -DINCLUDE=${root}/include
    -DOUT=${STAGE}/doc-blocks "-DLINK=${out}" -P ${DOC_BLOCKS})
run(${PKG_CONFIG} --variable=module tovi-ext)
string(STRIP "${out}" module)
file(REAL_PATH "${module}" module)
if(NOT module STREQUAL "${root}/lib/tovi_ext.so")
  message(FATAL_ERROR "pkg-config's extension module is ${module}, not ${root}/lib/tovi_ext.so")
endif()
# The man page sends the reader to the installed documentation.
file(READ ${root}/share/man/man1/tovi.1 man)
if(NOT man MATCHES "share/doc/tovi" OR NOT EXISTS ${root}/share/doc/tovi/docs/cli.md)
  message(FATAL_ERROR "the installed man page does not name the installed documentation")
endif()
run(${PKG_CONFIG} --variable=module tovi)
string(STRIP "${out}" module)
file(REAL_PATH "${module}" module)
if(NOT module STREQUAL "${root}/lib/tovi.so")
  message(FATAL_ERROR "pkg-config's module is ${module}, not ${root}/lib/tovi.so")
endif()

# The installed tool finds the installed module through its own location.
run(${CMAKE_COMMAND} -E env --unset=TOVI_MODULE ${root}/bin/tovi --quiet --k 2 ${CASES}/inner.x.csv ${CASES}/inner.y.csv)
if(NOT out MATCHES "^item,inner.y.csv:k=2\n1,")
  message(FATAL_ERROR "unexpected output of the installed tool:\n${out}")
endif()
file(REMOVE_RECURSE ${STAGE})
