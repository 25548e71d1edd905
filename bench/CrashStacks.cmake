# Locating code addresses (own embedded data, DWARF, exports), scanning a
# stack and reading the embedded data at start-up. The program carries its
# own embedded data, as the reporter's programs do.
add_executable(CrashStacksBench ${CMAKE_CURRENT_LIST_DIR}/CrashStacksBench.cpp)
target_link_libraries(CrashStacksBench PRIVATE quill_crashreport benchmark::benchmark)
quill_embed_crash_data(CrashStacksBench)
