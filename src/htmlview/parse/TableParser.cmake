# Table and map parsing. The unit installs itself into the element
# parser when the program starts; nothing calls into it by name, so every
# user of the engine is told to need its anchor, or the linker would leave
# it out of the static library's users.
target_sources(quill_htmlview PRIVATE ${CMAKE_CURRENT_LIST_DIR}/TableParser.cpp)
target_link_options(quill_htmlview INTERFACE "LINKER:--undefined=QuillTableParserAnchor")
