# The viewer's layout of a long generated report, compared with the layout
# recorded before: changes to how the layout keeps its objects must leave
# every box where it was.
quill_add_test(NAME ReportLayoutTest
  SOURCES ReportLayoutTest.cpp
  LIBS quill_htmlview_qt quill_ui quill_report Qt6::Widgets)
target_include_directories(ReportLayoutTest PRIVATE ${PROJECT_SOURCE_DIR}/bench)
