# The Kruskal-Wallis command end to end on 1,000,000 rows (10 variables,
# 12 categories, 20 by-groups, FDR), beside its stages alone, with peak
# memory; bench/AnalysisCommandsPeer.R times R's kruskal.test on the same
# 200 tests.
add_executable(AnalysisCommandsBench ${CMAKE_CURRENT_LIST_DIR}/AnalysisCommandsBench.cpp)
target_link_libraries(AnalysisCommandsBench PRIVATE quill_app quill_bench_support benchmark::benchmark)
