# Picture codecs and colour reduction beside Qt's readers; the pointer over
# the long report.
add_executable(ImageCodecsBench ${CMAKE_CURRENT_LIST_DIR}/ImageCodecsBench.cpp ${CMAKE_CURRENT_LIST_DIR}/ViewerBenchMain.cpp)
target_link_libraries(ImageCodecsBench PRIVATE quill_htmlview_qt quill_ui quill_report quill_bench_support
  benchmark::benchmark Qt6::Widgets)
