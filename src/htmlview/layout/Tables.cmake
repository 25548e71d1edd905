# Tables: the table section, rows and cells, and the table blocks.
target_sources(quill_htmlview PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Table.cpp)
target_sources(quill_htmlview PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TableBlock.cpp)

# A libFuzzer target for table layout, painting and printing (QUILL_FUZZ).
if(QUILL_FUZZ)
  add_executable(HtmlTableFuzz ${PROJECT_SOURCE_DIR}/tests/htmlview/TableFuzz.cpp)
  target_compile_options(HtmlTableFuzz PRIVATE ${QUILL_FUZZ_FLAGS})
  target_link_options(HtmlTableFuzz PRIVATE ${QUILL_FUZZ_FLAGS})
  target_include_directories(HtmlTableFuzz PRIVATE ${PROJECT_SOURCE_DIR}/tests/htmlview)
  target_link_libraries(HtmlTableFuzz PRIVATE quill_htmlview)
endif()
