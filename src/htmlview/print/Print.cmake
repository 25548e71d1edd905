# Printing of documents: the page geometry, the pager and the metafile
# printer in the engine; the viewer's print entries and the preview forms
# in the control's target.
target_sources(quill_htmlview PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PrintGeometry.cpp ${CMAKE_CURRENT_LIST_DIR}/MetaFilePrinter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageRecorder.cpp ${CMAKE_CURRENT_LIST_DIR}/PrintRun.cpp)
target_include_directories(quill_htmlview PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_sources(quill_htmlview_qt PRIVATE ${CMAKE_CURRENT_LIST_DIR}/HtmlPanePrint.cpp)
target_sources(quill_htmlview_qt PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/PrintForms.h ${CMAKE_CURRENT_LIST_DIR}/PrintForms.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PreviewForm.ui ${CMAKE_CURRENT_LIST_DIR}/PrnStatusForm.ui
  ${CMAKE_CURRENT_LIST_DIR}/GoPageForm.ui)
set_target_properties(quill_htmlview_qt PROPERTIES AUTOUIC ON)
target_include_directories(quill_htmlview_qt PUBLIC ${CMAKE_CURRENT_LIST_DIR}
  ${CMAKE_CURRENT_BINARY_DIR}/quill_htmlview_qt_autogen/include)  # the forms' generated headers
