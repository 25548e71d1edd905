# The box, CuSum and X-Y plot commands on large data with one paint of their
# page into a 1600 x 1200 image, beside R (bench/PlotCommandsPeer.R) on the
# same files in the same run.
add_executable(PlotCommandsBench ${CMAKE_CURRENT_LIST_DIR}/PlotCommandsBench.cpp)
target_link_libraries(PlotCommandsBench PRIVATE quill_app quill_bench_support benchmark::benchmark)
target_compile_definitions(PlotCommandsBench PRIVATE
  QUILL_PLOT_COMMANDS_PEER="${CMAKE_CURRENT_LIST_DIR}/PlotCommandsPeer.R")
