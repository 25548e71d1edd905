# Printing: the page geometry, metafile printer and pager of the engine.
quill_add_test(NAME PrintRunTest
  SOURCES PrintRunTest.cpp
  LIBS quill_htmlview)
