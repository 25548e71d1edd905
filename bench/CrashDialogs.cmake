# The crash dialogs: from the helper's start to a dialog on the screen and
# the user's answer back (offscreen, answered at once).
add_executable(CrashDialogsBench ${CMAKE_CURRENT_LIST_DIR}/CrashDialogsBench.cpp)
target_link_libraries(CrashDialogsBench PRIVATE quill_crashreport_dialogs benchmark::benchmark)
add_dependencies(CrashDialogsBench quillorane)
target_compile_definitions(CrashDialogsBench PRIVATE QUILL_PROGRAM="$<TARGET_FILE:quillorane>")
