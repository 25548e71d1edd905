# Saving the grid as a new .xlsx workbook (File > Save under an .xlsx name)
# of 200,000 and 1,000,000 rows, beside openpyxl's write-only writer of the
# same rows.
add_executable(WorkbookWriteBench ${CMAKE_CURRENT_LIST_DIR}/WorkbookWriteBench.cpp)
target_link_libraries(WorkbookWriteBench PRIVATE quill_app quill_bench_support benchmark::benchmark)
target_compile_definitions(WorkbookWriteBench PRIVATE QUILL_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
