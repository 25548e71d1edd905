# Text sections: breaking 20,000 paragraphs of report prose into lines and
# painting one screen of them, beside QTextDocument on the same paragraphs
# in the same run; one very long paragraph shows layout stays linear.
add_executable(TextSectionsBench ${CMAKE_CURRENT_LIST_DIR}/TextSectionsBench.cpp)
target_link_libraries(TextSectionsBench PRIVATE quill_htmlview_qt quill_gdi_qt Qt6::Gui benchmark::benchmark)
