# A long report of trend results, each a small table, made by the
# Mann-Kendall command through the main window: replayed into the result
# document, loaded by the viewer (beside QTextDocument on the same HTML)
# and shown on the Results page, at 1,000, 5,000 and 20,000 lines. With
# --dump=FILE it writes the viewer's geometry and screen hashes instead.
add_executable(HtmlTableReportBench ${CMAKE_CURRENT_LIST_DIR}/HtmlTableReportBench.cpp)
target_link_libraries(HtmlTableReportBench PRIVATE quill_app quill_bench_support benchmark::benchmark)
