# Printing: the page geometry, metafile printer and pager of the engine.
quill_add_test(NAME PrintRunTest ENGINE
  SOURCES PrintRunTest.cpp
  LIBS quill_htmlview)

# The viewer's print entries, printing into PDF files that poppler's
# pdfinfo and pdftotext read back.
quill_add_test(NAME HtmlPanePrintTest
  SOURCES HtmlPanePrintTest.cpp
  LIBS quill_htmlview_qt quill_ui quill_report)
