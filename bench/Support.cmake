# Per-case peak memory (allocation counting) and data the peer script can
# rebuild, shared by the benchmark programs.
add_library(quill_bench_support OBJECT ${CMAKE_CURRENT_LIST_DIR}/BenchSupport.cpp)
target_link_libraries(quill_bench_support PUBLIC benchmark::benchmark quill_common)
target_include_directories(quill_bench_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
