# Block boxes and the body, list-item and rule blocks.
target_sources(quill_htmlview PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Blocks.cpp ${CMAKE_CURRENT_LIST_DIR}/BodyBlocks.cpp)
