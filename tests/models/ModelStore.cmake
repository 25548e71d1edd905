# The model store: evaluation of stored models and the model-library file.
quill_add_test(NAME ModelStoreTest
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ModelStoreTest.cpp
  LIBS quill_models quill_regression)

# The model-library reader's fuzz target: configure a separate build with
# clang and -DQUILL_FUZZ=ON (CI does not build it).
option(QUILL_FUZZ "Build the libFuzzer targets (clang, with AddressSanitizer and UBSan)" OFF)
if(QUILL_FUZZ)
  target_compile_options(quill_models PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_compile_options(quill_loess PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_executable(ModelFileFuzz ${CMAKE_CURRENT_LIST_DIR}/ModelFileFuzz.cpp)
  target_compile_options(ModelFileFuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(ModelFileFuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(ModelFileFuzz PRIVATE quill_models)
endif()
