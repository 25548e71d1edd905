# The GAM command end to end with all 15 subsets of four predictors on 10
# years of daily values, and R's gam on the same 15 models in the same run.
add_executable(GamCommandBench ${CMAKE_CURRENT_LIST_DIR}/GamCommandBench.cpp)
target_link_libraries(GamCommandBench PRIVATE quill_app quill_bench_support benchmark::benchmark)
# Its forms end before the application object does: the program ends
# cleanly after printing its results.
if(QUILL_BUILD_TESTS)
  add_test(NAME GamCommandBenchEndsCleanly COMMAND GamCommandBench --benchmark_filter=BM_GamAllSubsetsCommand)
  set_tests_properties(GamCommandBenchEndsCleanly PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endif()
