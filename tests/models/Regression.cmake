# The regression engines against R (lm, add1/drop1 loops, quantreg).
quill_add_test(NAME RegressionTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/regression/LeastSquaresTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/regression/StepwiseTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/regression/QuantileRegressionTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/regression/SingularCheckTest.cpp
  LIBS quill_regression quill_ui)
target_include_directories(RegressionTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/regression)
