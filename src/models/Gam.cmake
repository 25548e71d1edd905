# Generalised additive models: families and links, the smoothing-spline
# smoother, local scoring and backfitting, model terms and data reading,
# results and reports, classification statistics and the smoothing
# services. No Qt.
add_library(quill_gam STATIC
  ${CMAKE_CURRENT_LIST_DIR}/GamData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GamFamily.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SmoothingSpline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GamModelSetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GamFit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GamReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Classification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GamSmooth.cpp)
target_include_directories(quill_gam PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quill_gam PUBLIC quill_common quill_report)
