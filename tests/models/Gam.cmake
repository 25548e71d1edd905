quill_add_test(NAME GamTest ENGINE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SmoothingSplineTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GamFitTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GamModelSetupTest.cpp
  LIBS quill_gam quill_ui)
quill_add_test(NAME GamServicesTest ENGINE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GamServicesTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GamReportTest.cpp
  LIBS quill_gam quill_trend quill_ui)
