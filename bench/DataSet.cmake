# The data set: opening a 1,000,000 x 10 file through File > Open to a
# reviewed data set, against the grid's import of the same file alone.
add_executable(DataSetBench ${CMAKE_CURRENT_LIST_DIR}/DataSetBench.cpp)
target_link_libraries(DataSetBench PRIVATE quill_app benchmark::benchmark)
