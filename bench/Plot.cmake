# Plotting: a dated X-Y graph of 1,000,000 points with lines and markers
# drawn through DrawGraph into an 800 x 600 image, beside the bare QPainter
# polyline of the same points (the floor) and R's png() + plot(type = "b")
# of the same points (timed by R itself, when Rscript is on the machine);
# clipping and scaling against the number of points.
add_executable(PlotBench ${CMAKE_CURRENT_LIST_DIR}/PlotBench.cpp)
target_link_libraries(PlotBench PRIVATE quill_plot_qt benchmark::benchmark)
