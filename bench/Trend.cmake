# Trend engines: Mann-Kendall with Sen slope and limits on long records, and
# the seasonal Kendall test on fifty years of daily values.
add_executable(TrendBench ${CMAKE_CURRENT_LIST_DIR}/TrendBench.cpp)
target_link_libraries(TrendBench PRIVATE quill_trend quill_bench_support benchmark::benchmark benchmark::benchmark_main)
