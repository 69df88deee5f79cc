# The modules that the Python package carries beside its files: one target
# that builds them all, the component that puts them into the wheel (below),
# and a list of their files, so that a module added or renamed here is
# shipped without an edit elsewhere.
set(TOVI_HOST_MODULES tovi tovi_ext)
add_custom_target(tovi_host_modules DEPENDS ${TOVI_HOST_MODULES})
set(tovi_module_files "")
foreach(module IN LISTS TOVI_HOST_MODULES)
  string(APPEND tovi_module_files "$<TARGET_FILE:${module}>\n")
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/host_modules.txt CONTENT "${tovi_module_files}")

# The Python package's build (scikit-build-core, pyproject.toml) installs
# this component alone: the modules, into the package's folder of the wheel.
if(SKBUILD)
  install(TARGETS ${TOVI_HOST_MODULES} LIBRARY DESTINATION tovi COMPONENT python_modules)
  # The report page's template, from its one source file (tovi.report reads it beside the package).
  install(FILES ${PROJECT_SOURCE_DIR}/report/report.html DESTINATION tovi COMPONENT python_modules)
endif()
