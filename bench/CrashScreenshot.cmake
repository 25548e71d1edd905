# The crash screenshot: a full-HD screen reduced to 256 colours and written
# as a PNG file.
add_executable(CrashScreenshotBench ${CMAKE_CURRENT_LIST_DIR}/CrashScreenshotBench.cpp)
target_link_libraries(CrashScreenshotBench PRIVATE quill_crashreport benchmark::benchmark)
