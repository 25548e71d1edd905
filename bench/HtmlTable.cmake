# The viewer's table layout and painting on a table of 50,000 rows x 8
# columns, beside QTextDocument on the same table in the same run.
add_executable(HtmlTableBench ${CMAKE_CURRENT_LIST_DIR}/HtmlTableBench.cpp)
target_link_libraries(HtmlTableBench PRIVATE quill_htmlview quill_gdi_qt quill_bench_support Qt6::Gui
  benchmark::benchmark)
