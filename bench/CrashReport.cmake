# The crash reporter's log step: load, duplicate check, add and save.
add_executable(CrashReportBench ${CMAKE_CURRENT_LIST_DIR}/CrashReportBench.cpp)
target_link_libraries(CrashReportBench PRIVATE quill_crashreport quill_bench_support benchmark::benchmark)
