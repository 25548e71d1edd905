# The Mann-Kendall command end to end on 50 years of daily values in 20
# groups, beside its stages alone (matrix, engine), with peak memory.
add_executable(TrendCommandsBench ${CMAKE_CURRENT_LIST_DIR}/TrendCommandsBench.cpp)
target_link_libraries(TrendCommandsBench PRIVATE quill_app quill_bench_support benchmark::benchmark)
