# The element parser and the parse entries.
quill_add_test(NAME HtmlParserTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreTextReaderTest.cpp
  LIBS quill_htmlview)
