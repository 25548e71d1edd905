# Shared numeric routines: the one sort, lowess, the dot-product kernel and
# the formatting of reported numbers.
add_executable(CommonBench ${CMAKE_CURRENT_LIST_DIR}/CommonBench.cpp)
target_link_libraries(CommonBench PRIVATE quill_common quill_bench_support benchmark::benchmark benchmark::benchmark_main)
