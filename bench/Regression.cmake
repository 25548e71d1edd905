# Regression engines: least squares on a million observations, stepwise
# selection over twenty candidates, quantile and LAD regression; each beside
# R's lm, an add1/drop1 loop and quantreg's rq(method = "br") on the same
# data in the same run (skipped where Rscript is missing).
add_executable(RegressionBench ${CMAKE_CURRENT_LIST_DIR}/RegressionBench.cpp)
target_link_libraries(RegressionBench PRIVATE quill_regression benchmark::benchmark benchmark::benchmark_main)
target_compile_definitions(RegressionBench PRIVATE
  QUILL_REGRESSION_PEER="${CMAKE_CURRENT_LIST_DIR}/RegressionPeer.R")
