# Building a large bug report, and the instruction-length decoder's speed.
add_executable(CrashReportTextBench ${CMAKE_CURRENT_LIST_DIR}/CrashReportTextBench.cpp)
target_link_libraries(CrashReportTextBench PRIVATE quill_crashreport quill_bench_support benchmark::benchmark)
