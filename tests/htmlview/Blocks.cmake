# Block boxes and the body, list-item and rule blocks.
quill_add_test(NAME HtmlBlocksTest ENGINE
  SOURCES BlocksTest.cpp BodyBlocksTest.cpp BlocksPeerTest.cpp
  LIBS quill_htmlview)
target_include_directories(HtmlBlocksTest PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/style)
