# Configures the project as a folder of a small wrapper project, as a larger
# build that includes it would: every helper of cmake/ must find its files
# beside itself and write into the project's own build folder.
# cmake -DQUILL_SOURCE=<project> -DWORK=<scratch folder> -DGENERATOR=<generator> -P Subproject.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/wrapper)
file(WRITE ${WORK}/wrapper/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\n"
  "project(Wrapper LANGUAGES NONE)\n"
  "add_subdirectory(\"${QUILL_SOURCE}\" quillorane)\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${WORK}/wrapper -B ${WORK}/build -G ${GENERATOR}
    -DQUILL_UNITY=ON -DQUILL_BUILD_TESTS=OFF -DQUILL_BUILD_BENCH=OFF
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring inside a wrapper project failed:\n${output}")
endif()
if(NOT EXISTS ${WORK}/build/quillorane/moc-filter)
  message(FATAL_ERROR "moc-filter is not in the project's build folder")
endif()
file(REMOVE_RECURSE ${WORK})
