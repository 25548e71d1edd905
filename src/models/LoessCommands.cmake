# The LOESS command with its dialog, and the model-library commands Save
# model and Merge models: members of TMain, joined to the program target.
target_sources(quill_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LoessCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoessDlg.h ${CMAKE_CURRENT_LIST_DIR}/LoessDlg.cpp ${CMAKE_CURRENT_LIST_DIR}/LoessDlg.ui
  ${CMAKE_CURRENT_LIST_DIR}/POverwriteDialog.h ${CMAKE_CURRENT_LIST_DIR}/POverwriteDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/POverwriteDialog.ui)
target_link_libraries(quill_app PUBLIC quill_loess quill_regression)
