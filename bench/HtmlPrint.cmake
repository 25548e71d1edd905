# Printing result pages: counting and printing the pages of the report of
# 20,000 result-log lines into a PDF file, beside loading it on the screen.
add_executable(HtmlPrintBench ${CMAKE_CURRENT_LIST_DIR}/HtmlPrintBench.cpp)
target_link_libraries(HtmlPrintBench PRIVATE quill_htmlview_qt quill_ui quill_report quill_bench_support
  benchmark::benchmark Qt6::Widgets)
