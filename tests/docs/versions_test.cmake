# The version that CITATION.cff and the newest entry of NEWS.md name is
# project()'s: a release that forgets one of them fails here.
#   cmake -DROOT=... -DVERSION=... -P versions_test.cmake
file(STRINGS ${ROOT}/CITATION.cff cff_version REGEX "^version:")
if(NOT cff_version STREQUAL "version: ${VERSION}")
  message(FATAL_ERROR "CITATION.cff says '${cff_version}', the project is ${VERSION}")
endif()
file(STRINGS ${ROOT}/NEWS.md news_headings REGEX "^## ")
list(GET news_headings 0 newest)
if(NOT newest MATCHES "^## ${VERSION}( |$)")
  message(FATAL_ERROR "the newest entry of NEWS.md is '${newest}', the project is ${VERSION}")
endif()
