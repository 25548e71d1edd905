# libFuzzer targets (clang only; off by default). With QUILL_FUZZ every
# library is built with coverage for the fuzzer and with AddressSanitizer
# and UndefinedBehaviorSanitizer, and each fuzz target is declared where its
# test sources live through quill_add_fuzz_target. scripts/test builds and
# runs them where clang is installed (scripts/fuzz); by hand:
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
# without QUILL_FUZZ. Its seeds (tests/fuzz/corpus/<name>) are also a test,
# <name>Seeds (label "engine", so scripts/test runs it with the sanitizer
# tests): each seed runs once and none may crash or ask for more than
# QUILL_FUZZ_SEED_MALLOC_MB at once (libFuzzer's -malloc_limit_mb). The
# short fuzz run of CI starts from these seeds, so a harness or a seed that
# makes one input cost hundreds of MB (and seconds) shows there, not as a
# run that has no time left to fuzz or passes its timeout on a slow runner.
set(QUILL_FUZZ_SEED_MALLOC_MB 32)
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
  file(GLOB seeds CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${F_NAME}/*)
  if(seeds)
    # Given files rather than a folder, libFuzzer runs each once and writes
    # nothing beside them; a crashing seed is kept in the working folder.
    add_test(NAME ${F_NAME}Seeds COMMAND ${F_NAME} -malloc_limit_mb=${QUILL_FUZZ_SEED_MALLOC_MB} ${seeds}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${F_NAME}Seeds PROPERTIES LABELS engine TIMEOUT 600
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0;QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
    if(TARGET engine_tests)
      add_dependencies(engine_tests ${F_NAME})
    endif()
  endif()
endfunction()
