# Enhanced metafiles: a graph of 100,000 points recorded and played back
# onto a bitmap, beside drawing it directly.
add_executable(MetafileBench ${CMAKE_CURRENT_LIST_DIR}/MetafileBench.cpp)
target_link_libraries(MetafileBench PRIVATE quill_gdi_qt benchmark::benchmark)
