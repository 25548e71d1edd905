# Tables: the table section, rows and cells, and the table blocks.
target_sources(quill_htmlview PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Table.cpp)
target_sources(quill_htmlview PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TableBlock.cpp)
