# LOESS engine against R's loess, the k-d tree, statistics, prediction and
# quantiles.
quill_add_test(NAME LoessTest ENGINE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoessTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LoessRulesTest.cpp
  LIBS quill_loess)
