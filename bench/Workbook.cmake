# Workbooks: reading a worksheet of 200,000 x 10 cells (.xlsx with shared
# strings and dates) into the grid, beside LibreOffice's conversion of the
# same file to CSV.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QUILL_BENCH_MINIZIP REQUIRED IMPORTED_TARGET minizip)
add_executable(WorkbookBench ${CMAKE_CURRENT_LIST_DIR}/WorkbookBench.cpp)
target_link_libraries(WorkbookBench PRIVATE quill_app quill_bench_support PkgConfig::QUILL_BENCH_MINIZIP
  benchmark::benchmark)
