# Shared numeric routines: the Shell sort, lowess and the dot-product kernel.
add_executable(CommonBench ${CMAKE_CURRENT_LIST_DIR}/CommonBench.cpp)
target_link_libraries(CommonBench PRIVATE quill_common benchmark::benchmark benchmark::benchmark_main)
