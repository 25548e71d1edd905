# The GAM command and its dialogs end to end through the main window.
quill_add_test(NAME GamCommandsTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GamCommandsTest.cpp
  LIBS quill_app)
