# Throw and catch through the reporter's throw records, at three depths.
add_executable(CrashCaptureBench ${CMAKE_CURRENT_LIST_DIR}/CrashCaptureBench.cpp)
target_link_libraries(CrashCaptureBench PRIVATE quill_crashreport benchmark::benchmark)
