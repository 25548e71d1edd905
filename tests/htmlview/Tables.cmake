# Table layout, table blocks and table parsing.
quill_add_test(NAME HtmlTableTest
  SOURCES TableTest.cpp
  LIBS quill_htmlview)
