# A 5 MB report archive sent by SMTP and by HTTP upload over loopback, and
# the share of composing the MIME mail and the multipart body.
add_executable(DeliveryBench ${CMAKE_CURRENT_LIST_DIR}/DeliveryBench.cpp)
target_include_directories(DeliveryBench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../tests/crashreport)
target_link_libraries(DeliveryBench PRIVATE quill_crashreport quill_bench_support benchmark::benchmark)
