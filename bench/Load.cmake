# Loading a large delimited file on several threads, against R data.table's
# fread in-process and as whole processes.
add_executable(LoadFileMain ${CMAKE_CURRENT_LIST_DIR}/LoadFileMain.cpp)
target_link_libraries(LoadFileMain PRIVATE quill_grid)
add_executable(LoadBench ${CMAKE_CURRENT_LIST_DIR}/LoadBench.cpp)
target_link_libraries(LoadBench PRIVATE quill_grid quill_bench_support benchmark::benchmark)
target_compile_definitions(LoadBench PRIVATE QUILL_LOADFILE_PROGRAM="$<TARGET_FILE:LoadFileMain>")
add_dependencies(LoadBench LoadFileMain)
