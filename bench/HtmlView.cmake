# The HTML viewer: tokenizing a long report beside a plain pass over its
# bytes and Python's html.parser (bench/HtmlViewPeer.py) on the same text;
# loading, laying out and repainting the long report in the viewer beside
# Qt's QTextDocument.
add_executable(HtmlViewBench ${CMAKE_CURRENT_LIST_DIR}/HtmlViewBench.cpp ${CMAKE_CURRENT_LIST_DIR}/ViewerBenchMain.cpp)
target_link_libraries(HtmlViewBench PRIVATE quill_htmlview_qt quill_ui quill_report quill_bench_support
  benchmark::benchmark Qt6::Widgets)
target_compile_definitions(HtmlViewBench PRIVATE
  QUILL_BENCH_PEER="${CMAKE_CURRENT_LIST_DIR}/HtmlViewPeer.py")
