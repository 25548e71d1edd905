# The result document: replay of a long log and its outputs.
add_executable(ReportBench ${CMAKE_CURRENT_LIST_DIR}/ReportBench.cpp)
target_link_libraries(ReportBench PRIVATE quill_report quill_bench_support benchmark::benchmark)
