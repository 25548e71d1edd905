# LOESS: two predictors, degree 2, interpolated on 10,000 and 100,000
# observations and direct on 10,000; saving and loading a library of 100
# models. tests/reference/models/loess/bench_r.R times R's loess alike.
add_executable(LoessBench ${CMAKE_CURRENT_LIST_DIR}/LoessBench.cpp)
target_link_libraries(LoessBench PRIVATE quill_models quill_loess benchmark::benchmark benchmark::benchmark_main)
