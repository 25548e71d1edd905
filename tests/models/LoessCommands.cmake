# The LOESS, Save model and Merge models commands end to end through the
# main window.
quill_add_test(NAME LoessCommandsTest WINDOW
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoessCommandsTest.cpp
  LIBS quill_app)
