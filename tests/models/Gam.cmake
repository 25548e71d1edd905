quill_add_test(NAME GamTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SmoothingSplineTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GamFitTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GamSpecTest.cpp
  LIBS quill_gam quill_ui)
