# The model store: evaluation of stored models and the model-library file.
quill_add_test(NAME ModelStoreTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModelStoreTest.cpp
  LIBS quill_models quill_regression)
