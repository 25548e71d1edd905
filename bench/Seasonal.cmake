# The seasonally adjusted trend report on 50 years of daily values;
# bench/SeasonalPeer.R times R's gam, predict and lm on the same data.
add_executable(SeasonalBench ${CMAKE_CURRENT_LIST_DIR}/SeasonalBench.cpp)
target_link_libraries(SeasonalBench PRIVATE quill_trend_reports benchmark::benchmark)
