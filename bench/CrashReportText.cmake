# Building a large bug report, and the speed of the instruction-length
# decoder and of the disassembler.
add_executable(CrashReportTextBench ${CMAKE_CURRENT_LIST_DIR}/CrashReportTextBench.cpp)
target_link_libraries(CrashReportTextBench PRIVATE quill_crashreport quill_bench_support benchmark::benchmark)
