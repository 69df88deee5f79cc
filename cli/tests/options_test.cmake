# The options are written once, in the parser (cli/options.cpp); tovi --help,
# the man page and the documentation's page of the tool each name every one
# of them and no other, and every metric and named choice (--neighbours far,
# ...) the parser knows, so that none can fall behind the tool. The man page
# also gives the version that tovi --version prints.
#   cmake -DTOOL=... -DPARSER=... -DPAGE=... -DCLI_DOC=... -P options_test.cmake

cmake_policy(SET CMP0057 NEW)  # if(IN_LIST)

# The parser's options: every `name == "--x"` of its dispatch.
file(READ ${PARSER} parser)
string(REGEX MATCHALL "name == \"-[-a-zA-Z]+\"" parsed "${parser}")
string(REGEX REPLACE "name == \"(-[-a-zA-Z]+)\"" "\\1" parsed "${parsed}")
list(REMOVE_DUPLICATES parsed)
if(NOT parsed MATCHES "--metric")
  message(FATAL_ERROR "found no options in ${PARSER}: has its dispatch changed form?")
endif()

execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tovi --help failed (${status})")
endif()
execute_process(COMMAND ${TOOL} --version OUTPUT_VARIABLE version)
string(REGEX REPLACE "^tovi ([^\n]*)\n$" "\\1" version "${version}")

# The metrics, as the parser names them when it refuses an unknown one.
execute_process(COMMAND ${TOOL} --metric not-a-metric a.csv b.csv ERROR_VARIABLE refusal RESULT_VARIABLE status)
if(NOT status EQUAL 2 OR NOT refusal MATCHES "--metric must be ([a-z|]+), not")
  message(FATAL_ERROR "tovi --metric not-a-metric did not list the metrics (${status}): ${refusal}")
endif()
# Each list of names the parser picks from, written as the help writes it
# (a|b|c): the metrics and the neighbourhoods, as it names them when it
# refuses an unknown one, and every pick(name, value(), {"a", "b"}).
set(choices "${CMAKE_MATCH_1}")
execute_process(COMMAND ${TOOL} --neighbours not-a-choice a.csv b.csv ERROR_VARIABLE refusal RESULT_VARIABLE status)
if(NOT status EQUAL 2 OR NOT refusal MATCHES "--neighbours must be ([a-z|]+), not")
  message(FATAL_ERROR "tovi --neighbours not-a-choice did not list the neighbourhoods (${status}): ${refusal}")
endif()
list(APPEND choices "${CMAKE_MATCH_1}")
string(REGEX MATCHALL "pick\\(name, value\\(\\), {[^}]*}" picks "${parser}")
if(picks STREQUAL "")
  message(FATAL_ERROR "found no named choices in ${PARSER}")
endif()
foreach(pick IN LISTS picks)
  string(REGEX MATCHALL "\"[a-z]+\"" names "${pick}")
  string(REPLACE "\"" "" names "${names}")
  string(REPLACE ";" "|" names "${names}")
  list(APPEND choices "${names}")
endforeach()

file(READ ${PAGE} page)
# roff writes a minus as \-.
string(REPLACE "\\-" "-" page "${page}")
if(NOT page MATCHES "(^|\n)\\.TH TOVI 1 [^\n]*\"tovi ${version}\"")
  message(FATAL_ERROR "the man page's .TH line does not give version ${version}")
endif()
file(READ ${CLI_DOC} cli_doc)

set(failures "")
foreach(where help page cli_doc)
  set(text "${${where}}")
  set(missing "")
  foreach(word IN LISTS parsed)
    # A whole word, so that --names is not found in --no-names.
    if(NOT text MATCHES "(^|[^a-zA-Z-])${word}([^a-zA-Z-]|$)")
      list(APPEND missing ${word})
    endif()
  endforeach()
  # roff sets a|b as a | b, a Markdown table as a\|b.
  string(REGEX REPLACE " *\\\\?\\| *" "|" bars "${text}")
  foreach(names IN LISTS choices)
    string(FIND "${bars}" "${names}" at)
    if(at EQUAL -1)
      list(APPEND missing "${names}")
    endif()
  endforeach()
  # Every long option named there is one the parser takes.
  string(REGEX MATCHALL "--[a-z][a-z-]*" named "${text}")
  set(unknown "")
  foreach(option IN LISTS named)
    if(NOT option IN_LIST parsed)
      list(APPEND unknown ${option})
    endif()
  endforeach()
  if(missing)
    list(REMOVE_DUPLICATES missing)
    string(APPEND failures "\n${where} lacks ${missing}")
  endif()
  if(unknown)
    list(REMOVE_DUPLICATES unknown)
    string(APPEND failures "\n${where} names options the parser does not take: ${unknown}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the options of ${PARSER} and their lists disagree (help: tovi --help, "
    "page: ${PAGE}, cli_doc: ${CLI_DOC}):${failures}")
endif()
