# A page of 2,000 form controls: load, layout, paint, scrolling, memory.
add_executable(HtmlFormsBench ${CMAKE_CURRENT_LIST_DIR}/HtmlFormsBench.cpp ${CMAKE_CURRENT_LIST_DIR}/ViewerBenchMain.cpp)
target_link_libraries(HtmlFormsBench PRIVATE quill_htmlview_qt quill_ui quill_bench_support benchmark::benchmark
  Qt6::Widgets)
