# The element parser and the parse entries.
quill_add_test(NAME HtmlParserTest ENGINE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PreTextReaderTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ElementParserTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DocumentHeadTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ElementStylesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HugeLengthsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DeepNestingTest.cpp
  LIBS quill_htmlview)

# The parser installed in the viewer control.
quill_add_test(NAME ViewerParserTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewerParserTest.cpp
  LIBS quill_htmlview_qt quill_ui)

# The viewer's host events, with the parser installed.
quill_add_test(NAME HostEventsTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HostEventsTest.cpp
  LIBS quill_htmlview_qt quill_ui)

# A small host that prints the viewer's link and drag events, for trying
# them under Xvfb (not a test): HostEventsShot [seconds].
add_executable(HostEventsShot ${CMAKE_CURRENT_LIST_DIR}/HostEventsShot.cpp)
target_link_libraries(HostEventsShot PRIVATE quill_htmlview_qt quill_ui)

# Shows a replayed result log in the viewer for a screenshot (not a test):
# ResultViewerShot <page.htm> [seconds] [scroll-y].
add_executable(ResultViewerShot ${CMAKE_CURRENT_LIST_DIR}/ResultViewerShot.cpp)
target_include_directories(ResultViewerShot PRIVATE ${PROJECT_SOURCE_DIR}/bench)
target_link_libraries(ResultViewerShot PRIVATE quill_htmlview_qt quill_ui quill_report)

# The element parser's fuzz target (see cmake/Fuzz.cmake).
quill_add_fuzz_target(NAME ElementParserFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ElementParserFuzz.cpp
  LIBS quill_htmlview)
