# The regression commands of the main window and their dialogs.
target_sources(quill_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RegressionCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VariableListDlg.h ${CMAKE_CURRENT_LIST_DIR}/VariableListDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LSQDlg.h ${CMAKE_CURRENT_LIST_DIR}/LSQDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LSQDlg.ui
  ${CMAKE_CURRENT_LIST_DIR}/PolyDlg.h ${CMAKE_CURRENT_LIST_DIR}/PolyDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PolyDlg.ui
  ${CMAKE_CURRENT_LIST_DIR}/PearsonDlg.h ${CMAKE_CURRENT_LIST_DIR}/PearsonDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PearsonDlg.ui
  ${CMAKE_CURRENT_LIST_DIR}/LADDlg.h ${CMAKE_CURRENT_LIST_DIR}/LADDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LADDlg.ui)
target_link_libraries(quill_app PUBLIC quill_regression)
