# HTML forms and their controls on a fake control host.
quill_add_test(NAME HtmlFormsTest ENGINE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormsTest.cpp
  LIBS quill_htmlview)

# Forms in the viewer: real widgets and QTest's events.
find_package(Qt6 REQUIRED COMPONENTS Test)
quill_add_test(NAME HtmlFormPaneTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormPaneTest.cpp
  LIBS quill_htmlview_qt quill_ui Qt6::Test)

# Panels of PANEL and OBJECT elements on the engine's plain windows.
quill_add_test(NAME HtmlPanelsTest ENGINE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PanelsTest.cpp
  LIBS quill_htmlview)

# Shows a form page with a panel and an object for a screenshot (not a
# test): FormPageShot [seconds] [picture.png].
add_executable(FormPageShot ${CMAKE_CURRENT_LIST_DIR}/FormPageShot.cpp)
target_link_libraries(FormPageShot PRIVATE quill_htmlview_qt quill_ui)
