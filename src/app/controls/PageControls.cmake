# The controls of the Results page's dialogs and the graph options: the
# colour pickers, the font list and the form auto-size. Included from
# src/app/CMakeLists.txt; paths are relative to this folder.
set(QUILL_PAGE_CONTROLS ${CMAKE_CURRENT_LIST_DIR})
add_library(quill_pagecontrols_qt STATIC
  ${QUILL_PAGE_CONTROLS}/ColorPickers.h ${QUILL_PAGE_CONTROLS}/ColorPickers.cpp
  ${QUILL_PAGE_CONTROLS}/FontCombo.h ${QUILL_PAGE_CONTROLS}/FontCombo.cpp
  ${QUILL_PAGE_CONTROLS}/FormAutoSize.h ${QUILL_PAGE_CONTROLS}/FormAutoSize.cpp)
set_target_properties(quill_pagecontrols_qt PROPERTIES AUTOMOC ON)
target_include_directories(quill_pagecontrols_qt PUBLIC ${QUILL_PAGE_CONTROLS})
target_link_libraries(quill_pagecontrols_qt PUBLIC quill_ui_qt quill_gdi_qt Qt6::Widgets)
