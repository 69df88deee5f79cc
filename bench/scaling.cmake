# The scaling program: one call split over threads through tovi_range.so.
# Plain C++ and std::thread, so it needs nothing beyond the library.
find_package(Threads REQUIRED)
add_executable(tovi_scaling ${CMAKE_CURRENT_LIST_DIR}/scaling.cpp)
target_link_libraries(tovi_scaling PRIVATE tovi_range Threads::Threads)
set_target_properties(tovi_scaling PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
