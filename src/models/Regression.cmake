# Linear, stepwise, least-absolute-deviation and quantile regression and
# the singular predictor check. No Qt.
add_library(quill_regression STATIC
  ${CMAKE_CURRENT_LIST_DIR}/LeastSquares.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Stepwise.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SingularCheck.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuantileRegression.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegressionModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RegressionReport.cpp)
target_include_directories(quill_regression PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quill_regression PUBLIC quill_models quill_report quill_ui quill_common)
