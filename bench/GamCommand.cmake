# The GAM command end to end with all 15 subsets of four predictors on 10
# years of daily values, and R's gam on the same 15 models in the same run.
add_executable(GamCommandBench ${CMAKE_CURRENT_LIST_DIR}/GamCommandBench.cpp)
target_link_libraries(GamCommandBench PRIVATE quill_app quill_bench_support benchmark::benchmark)
