# The trend commands of the main window (Mann-Kendall, seasonal Kendall,
# autocorrelation) and their option dialogs.
target_sources(quill_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TrendCommands.h ${CMAKE_CURRENT_LIST_DIR}/TrendCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrendOptionsDlg.h ${CMAKE_CURRENT_LIST_DIR}/TrendOptionsDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrendDialogs.h
  ${CMAKE_CURRENT_LIST_DIR}/MannKendallDlg.ui
  ${CMAKE_CURRENT_LIST_DIR}/KendallDlg.ui
  ${CMAKE_CURRENT_LIST_DIR}/AutoCorrelationDlg.ui)
target_link_libraries(quill_app PUBLIC quill_trend quill_plot_qt)
