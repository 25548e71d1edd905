# LOESS: local regression with its k-d tree, statistics and prediction. No Qt.
add_library(quill_loess STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Loess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoessFit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoessKdTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoessLinpack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoessPredict.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoessQuantiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoessStatistics.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoessReport.cpp)
target_include_directories(quill_loess PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(quill_loess PUBLIC quill_common)
