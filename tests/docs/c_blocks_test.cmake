# Compiles each ```c block of the front page and of docs/ on its own, as a
# reader would paste it into a file, with every warning an error. Given
# LINK (the flags pkg-config gives), each block is also linked into a shared
# object that may leave nothing undefined, so that every routine it calls is
# one those flags provide.
#   cmake -DCC=... -DROOT=... -DINCLUDE=... -DOUT=... [-DLINK=...] -P c_blocks_test.cmake
file(GLOB pages ${ROOT}/README.md ${ROOT}/docs/*.md)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(number 0)
set(failed "")
foreach(page IN LISTS pages)
  file(READ ${page} text)
  # Semicolons would split CMake's list of blocks: carried as a mark instead.
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REGEX MATCHALL "```c\n([^`]|`[^`]|``[^`])*```" blocks "${text}")
  foreach(block IN LISTS blocks)
    math(EXPR number "${number} + 1")
    string(REGEX REPLACE "^```c\n" "" code "${block}")
    string(REGEX REPLACE "```$" "" code "${code}")
    string(REPLACE "@SEMICOLON@" ";" code "${code}")
    file(WRITE ${OUT}/block${number}.c "${code}")
    execute_process(COMMAND ${CC} -std=c11 -Wall -Wextra -Werror -fPIC -c -I${INCLUDE}
                      ${OUT}/block${number}.c -o ${OUT}/block${number}.o
                    RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_VARIABLE out)
    if(status EQUAL 0 AND DEFINED LINK)
      separate_arguments(link_flags UNIX_COMMAND "${LINK}")
      execute_process(COMMAND ${CC} -shared -Wl,--no-undefined ${OUT}/block${number}.o ${link_flags}
                        -o ${OUT}/block${number}.so
                      RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_VARIABLE out)
    endif()
    if(NOT status EQUAL 0)
      string(APPEND failed "\n--- a C block of ${page}:\n${code}\n${out}${err}")
    endif()
  endforeach()
endforeach()
if(number EQUAL 0)
  message(FATAL_ERROR "no C blocks found in ${ROOT}/README.md or ${ROOT}/docs")
endif()
if(failed)
  message(FATAL_ERROR "C blocks of the documentation that do not compile:${failed}")
endif()
