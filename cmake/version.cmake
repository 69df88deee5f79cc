# project()'s version, written where the hosts read it:
#   include/tovi_version.h   for C and C++ (installed beside tovi.h)
#   version.txt              for the Python and R package builders
configure_file(${CMAKE_CURRENT_LIST_DIR}/tovi_version.h.in
  ${PROJECT_BINARY_DIR}/include/tovi_version.h @ONLY)
file(WRITE ${PROJECT_BINARY_DIR}/version.txt "${PROJECT_VERSION}\n")
