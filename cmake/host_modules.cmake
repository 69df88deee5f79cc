# The modules that the Python package carries beside its files: one target
# that builds them all, and a list of their files for the package builder
# (python/backend), so that a module added or renamed here is shipped
# without an edit there.
set(TOVI_HOST_MODULES tovi tovi_ext)
add_custom_target(tovi_host_modules DEPENDS ${TOVI_HOST_MODULES})
set(tovi_module_files "")
foreach(module IN LISTS TOVI_HOST_MODULES)
  string(APPEND tovi_module_files "$<TARGET_FILE:${module}>\n")
endforeach()
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/host_modules.txt CONTENT "${tovi_module_files}")
