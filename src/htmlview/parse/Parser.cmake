# The element parser and the parse entries (engine), and the parser's
# installation into the viewer control.
target_sources(quill_htmlview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ElementParser.cpp ${CMAKE_CURRENT_LIST_DIR}/DocumentHead.cpp)
target_sources(quill_htmlview_qt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/ViewerParser.cpp)
