# The HTML viewer: tokenizing a long report beside a plain pass over its
# bytes and Python's html.parser (bench/HtmlViewPeer.py) on the same text.
add_executable(HtmlViewBench ${CMAKE_CURRENT_LIST_DIR}/HtmlViewBench.cpp)
target_link_libraries(HtmlViewBench PRIVATE quill_htmlview quill_report benchmark::benchmark)
target_compile_definitions(HtmlViewBench PRIVATE
  QUILL_BENCH_PEER="${CMAKE_CURRENT_LIST_DIR}/HtmlViewPeer.py")
