# Additive models: Gaussian fits with three smooth terms and a factor, and
# a binomial fit with two smooth terms. bench/gam_r.R times R's gam package
# on the same data (GamBench --write-data writes them first).
add_executable(GamBench ${CMAKE_CURRENT_LIST_DIR}/GamBench.cpp)
target_link_libraries(GamBench PRIVATE quill_gam benchmark::benchmark)
