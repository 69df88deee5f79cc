# Writes a C++ header that holds a file's bytes, so that the tool carries
# the report page's template and needs no data file at run time.
#   cmake -DINPUT=report.html -DOUTPUT=report_template.h -DNAME=report_template -P embed_file.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# Lines of 32 bytes, for a readable file and a compiler at ease.
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} by cli/embed_file.cmake: do not edit.\n"
  "#pragma once\n#include <cstddef>\n"
  "inline constexpr char ${NAME}[] = {\n${bytes}'\\0'};\n"
  "inline constexpr std::size_t ${NAME}_size = ${size};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
