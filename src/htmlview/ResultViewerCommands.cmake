# The viewer on the main window's Results page and its two handlers.
target_sources(quill_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ResultViewerCommands.cpp)
target_link_libraries(quill_app PUBLIC quill_htmlview_qt)
