# Workbooks: reading worksheets of 200,000 and 1,048,575 rows (.xlsx with
# shared strings and dates, up to a 100 MB package) into the grid, beside
# LibreOffice's conversion of the same file to CSV and openpyxl's read-only
# reading.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUILL_BENCH_MINIZIP REQUIRED IMPORTED_TARGET minizip)
add_executable(WorkbookBench ${CMAKE_CURRENT_LIST_DIR}/WorkbookBench.cpp)
target_link_libraries(WorkbookBench PRIVATE quill_app quill_bench_support PkgConfig::QUILL_BENCH_MINIZIP
  benchmark::benchmark)
target_compile_definitions(WorkbookBench PRIVATE QUILL_BENCH_DIR="${CMAKE_CURRENT_LIST_DIR}")
