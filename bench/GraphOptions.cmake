# Graph options and the zoom window through the main window: OK on a page
# of 20 daily graphs with lowess, loess and GAM curves (the refits and the
# fit lines copied to the log), and the zoom window's copy of a graph of
# 1,000,000 points, alone and with a copy to the clipboard.
add_executable(GraphOptionsBench ${CMAKE_CURRENT_LIST_DIR}/GraphOptionsBench.cpp)
target_link_libraries(GraphOptionsBench PRIVATE quill_app quill_bench_support benchmark::benchmark)
