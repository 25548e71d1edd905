# Table layout, table blocks and table parsing.
quill_add_test(NAME HtmlTableTest ENGINE
  SOURCES TableTest.cpp TableBlockTest.cpp TableGeometryTest.cpp
  LIBS quill_htmlview)

# Table and map parsing through the element parser.
quill_add_test(NAME HtmlTableParserTest ENGINE
  SOURCES TableParserTest.cpp
  LIBS quill_htmlview)

# Table layout, painting and printing's fuzz target (see cmake/Fuzz.cmake).
quill_add_fuzz_target(NAME HtmlTableFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/TableFuzz.cpp LIBS quill_htmlview
  INCLUDES ${CMAKE_CURRENT_LIST_DIR})
