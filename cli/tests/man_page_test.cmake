# The man page names every option that tovi --help lists, and the version
# that tovi --version prints, so that neither can fall behind the tool.
#   cmake -DTOOL=... -DPAGE=... -P man_page_test.cmake
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tovi --help failed (${status})")
endif()
execute_process(COMMAND ${TOOL} --version OUTPUT_VARIABLE version)
string(REGEX REPLACE "^tovi ([^\n]*)\n$" "\\1" version "${version}")

file(READ ${PAGE} page)
# roff writes a minus as \-.
string(REPLACE "\\-" "-" page "${page}")
if(NOT page MATCHES "(^|\n)\\.TH TOVI 1 [^\n]*\"tovi ${version}\"")
  message(FATAL_ERROR "the man page's .TH line does not give version ${version}")
endif()

# Every option of the help: long ones anywhere, short ones where they are
# listed (", -o" or a line that starts with one).
string(REGEX MATCHALL "--[a-z][a-z-]*" long "${help}")
string(REGEX MATCHALL "(, |\n  )-[a-zA-Z]([ ,;\n]|$)" short "${help}")
set(missing "")
foreach(option IN LISTS long short)
  string(REGEX REPLACE "^(, |\n  )|[ ,;\n]$" "" option "${option}")
  # A whole option, so that --names is not found in --no-names.
  if(NOT page MATCHES "(^|[^a-zA-Z-])${option}([^a-zA-Z-]|$)")
    list(APPEND missing ${option})
  endif()
endforeach()
if(long STREQUAL "")
  message(FATAL_ERROR "found no options in tovi --help")
endif()
if(missing)
  list(REMOVE_DUPLICATES missing)
  message(FATAL_ERROR "tovi --help lists options that the man page (${PAGE}) does not: ${missing}")
endif()
