# The regression engines against R (lm, add1/drop1 loops, quantreg).
quill_add_test(NAME RegressionTest ENGINE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/regression/LeastSquaresTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/regression/StepwiseTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/regression/QuantileRegressionTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/regression/SingularCheckTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/regression/L1ScanOracle.cpp
  LIBS quill_regression quill_ui)
target_include_directories(RegressionTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/regression)

# The regression commands end to end through the main window, and their
# dialogs' list mechanics and messages.
quill_add_test(NAME RegressionCommandsTest WINDOW
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/regression/RegressionCommandsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/regression/RegressionDialogsTest.cpp
  LIBS quill_app)
target_include_directories(RegressionCommandsTest PRIVATE ${CMAKE_CURRENT_LIST_DIR}/regression)
