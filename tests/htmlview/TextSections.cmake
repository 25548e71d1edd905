# Text sections, preformatted sections, page breaks and rules.
quill_add_test(NAME TextSectionTest ENGINE
  SOURCES TextSectionTest.cpp PreSectionsTest.cpp
  LIBS quill_htmlview)
