# make install: the tool, the modules, the headers, a CMake package and
# pkg-config files, so that a C or C++ project can find_package(tovi) and
# either link tovi::tovi and tovi::tovi_ext or dlopen the file named by
# TOVI_MODULE_PATH; and the documentation that the man page points to.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TOVI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tovi)

install(TARGETS tovi tovi_ext EXPORT toviTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TOVI_BUILD_TOOL)
  install(TARGETS tovi_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  configure_file(${PROJECT_SOURCE_DIR}/cli/tovi.1.in ${PROJECT_BINARY_DIR}/man/tovi.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/tovi.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/include/tovi.h ${PROJECT_SOURCE_DIR}/include/tovi_ext.h
  ${PROJECT_SOURCE_DIR}/include/tovi_parallel.hpp ${PROJECT_SOURCE_DIR}/include/tovi_range.h
  ${PROJECT_SOURCE_DIR}/include/tovi_hosts.h
  ${PROJECT_BINARY_DIR}/include/tovi_version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT toviTargets NAMESPACE tovi:: DESTINATION ${TOVI_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/toviConfig.cmake.in
  ${PROJECT_BINARY_DIR}/toviConfig.cmake
  INSTALL_DESTINATION ${TOVI_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/toviConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/toviConfig.cmake ${PROJECT_BINARY_DIR}/toviConfigVersion.cmake
  DESTINATION ${TOVI_CMAKE_DIR})

# pkg-config, for builds that do not use CMake: tovi.pc (qtovi) and
# tovi-ext.pc (the extension) beside the CMake package. The modules have no
# lib prefix, so Libs names their files. The prefix
# is found from the file's own place, so that the --prefix of cmake --install
# and a DESTDIR staging are both right.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TOVI_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  set(TOVI_PC_PREFIX "\${pcfiledir}/..")
  string(REGEX MATCHALL "[^/]+" tovi_libdir_parts "${CMAKE_INSTALL_LIBDIR}")
  foreach(part IN LISTS tovi_libdir_parts)
    string(APPEND TOVI_PC_PREFIX "/..")
  endforeach()
endif()
foreach(pc tovi tovi-ext)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()

# The front page, the pages it links to, the changes and the licence, so
# that an installed copy explains itself without the sources.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NEWS.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.svg")
