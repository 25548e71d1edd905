# libFuzzer targets (clang only; off by default). With QUILL_FUZZ every
# library is built with coverage for the fuzzer and with AddressSanitizer
# and UndefinedBehaviorSanitizer, and each fuzz target is declared where its
# test sources live through quill_add_fuzz_target. CI does not build them:
#   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
#     -DQUILL_FUZZ=ON -DQUILL_BUILD_BENCH=OFF
#   cmake --build build-fuzz --target <Name>Fuzz
#   build-fuzz/tests/<folder>/<Name>Fuzz -max_total_time=600 corpus/
option(QUILL_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(QUILL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QUILL_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # Undefined behaviour stops a run like a crash.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# quill_add_fuzz_target(NAME <name> SOURCES ... LIBS ... [INCLUDES ...]
# [DEFINES ...]): a libFuzzer program (libFuzzer gives its main); nothing
# without QUILL_FUZZ.
function(quill_add_fuzz_target)
  if(NOT QUILL_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;INCLUDES;DEFINES" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_include_directories(${F_NAME} PRIVATE ${F_INCLUDES})
  target_compile_definitions(${F_NAME} PRIVATE ${F_DEFINES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
endfunction()
