# The seasonally adjusted trend test end to end on 50 years of daily values
# in 5 groups, one repaint of its seasonal graph, and R's gam, predict and
# lm on the same data in the same run.
add_executable(SeasonalCommandsBench ${CMAKE_CURRENT_LIST_DIR}/SeasonalCommandsBench.cpp)
target_link_libraries(SeasonalCommandsBench PRIVATE quill_app quill_bench_support benchmark::benchmark)
