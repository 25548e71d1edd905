# The model store: evaluation of stored models and the model-library file.
quill_add_test(NAME ModelStoreTest ENGINE
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModelStoreTest.cpp
  LIBS quill_models quill_regression)

# The model-library reader's fuzz target (see cmake/Fuzz.cmake).
quill_add_fuzz_target(NAME ModelFileFuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModelFileFuzz.cpp LIBS quill_models)
