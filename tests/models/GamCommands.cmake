# The GAM command and its dialogs end to end through the main window; the
# dialogs' boxes are typed into with QTest's key events.
find_package(Qt6 REQUIRED COMPONENTS Test)
quill_add_test(NAME GamCommandsTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GamCommandsTest.cpp
  LIBS quill_app Qt6::Test)
