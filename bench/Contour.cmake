# Contouring: MakeContours of 20 levels on a 200 x 200 surface beside R's
# contourLines, one shaded, labelled drawing at 1600 x 1200, and a LOESS
# model's 101 x 101 surface beside R's predict(loess) (R timed by itself).
add_executable(ContourBench ${CMAKE_CURRENT_LIST_DIR}/ContourBench.cpp)
target_link_libraries(ContourBench PRIVATE quill_app benchmark::benchmark)
