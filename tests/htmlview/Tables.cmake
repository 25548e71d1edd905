# Table layout, table blocks and table parsing.
quill_add_test(NAME HtmlTableTest
  SOURCES TableTest.cpp TableBlockTest.cpp TableGeometryTest.cpp
  LIBS quill_htmlview)

# Table and map parsing through the element parser.
quill_add_test(NAME HtmlTableParserTest
  SOURCES TableParserTest.cpp
  LIBS quill_htmlview)
