# The data grid: import of a 1,000,000 x 10 delimited file against a plain
# read-and-split loop, the model's memory, and the cost of drawing a screen.
add_executable(GridBench ${CMAKE_CURRENT_LIST_DIR}/GridBench.cpp)
target_link_libraries(GridBench PRIVATE quill_grid benchmark::benchmark benchmark::benchmark_main)
