# Printing of documents: the page geometry, the pager and the metafile
# printer in the engine; the viewer's print entries and the preview forms
# in the control's target.
target_sources(quill_htmlview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PrintGeometry.cpp ${CMAKE_CURRENT_LIST_DIR}/MetaFilePrinter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageRecorder.cpp ${CMAKE_CURRENT_LIST_DIR}/PrintRun.cpp)
target_include_directories(quill_htmlview PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_sources(quill_htmlview_qt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/HtmlPanePrint.cpp)
