# Compiles each ```c block of the README on its own, as a reader would paste
# it into a file, with every warning an error.
#   cmake -DCC=... -DREADME=... -DINCLUDE=... -DOUT=... -P readme_snippets_test.cmake
file(READ ${README} text)
# Semicolons would split CMake's list of blocks: carried as a mark instead.
string(REPLACE ";" "@SEMICOLON@" text "${text}")
string(REGEX MATCHALL "```c\n([^`]|`[^`]|``[^`])*```" blocks "${text}")
if(blocks STREQUAL "")
  message(FATAL_ERROR "no C blocks found in ${README}")
endif()
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(number 0)
set(failed "")
foreach(block IN LISTS blocks)
  math(EXPR number "${number} + 1")
  string(REGEX REPLACE "^```c\n" "" code "${block}")
  string(REGEX REPLACE "```$" "" code "${code}")
  string(REPLACE "@SEMICOLON@" ";" code "${code}")
  file(WRITE ${OUT}/snippet${number}.c "${code}")
  execute_process(COMMAND ${CC} -std=c11 -Wall -Wextra -Werror -c -I${INCLUDE}
                    ${OUT}/snippet${number}.c -o ${OUT}/snippet${number}.o
                  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(NOT status EQUAL 0)
    string(APPEND failed "\n--- C block ${number} of the README:\n${code}\n${out}${err}")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "C blocks of the README that do not compile:${failed}")
endif()
