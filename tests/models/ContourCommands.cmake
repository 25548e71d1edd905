# The contour plot command and its model dialog end to end through the main
# window.
quill_add_test(NAME ContourCommandsTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ContourCommandsTest.cpp
  LIBS quill_app)
