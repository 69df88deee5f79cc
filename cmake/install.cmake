# make install: the tool, the module, the header and a CMake package, so that
# a C or C++ project can find_package(tovi) and either link tovi::tovi or
# dlopen the file named by TOVI_MODULE_PATH.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TOVI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tovi)

install(TARGETS tovi tovi_ext EXPORT toviTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS tovi_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/tovi.h ${PROJECT_SOURCE_DIR}/include/tovi_range.h ${PROJECT_SOURCE_DIR}/include/tovi_ext.h
  ${PROJECT_SOURCE_DIR}/include/tovi_parallel.hpp DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT toviTargets NAMESPACE tovi:: DESTINATION ${TOVI_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/toviConfig.cmake.in
  ${PROJECT_BINARY_DIR}/toviConfig.cmake
  INSTALL_DESTINATION ${TOVI_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/toviConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/toviConfig.cmake ${PROJECT_BINARY_DIR}/toviConfigVersion.cmake
  DESTINATION ${TOVI_CMAKE_DIR})
