# The summary, rank-test, false-discovery-rate, event and equivalence
# commands of the main window and their dialogs.
target_sources(quill_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/forms/FDRDlg.h ${CMAKE_CURRENT_LIST_DIR}/forms/FDRDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/FDRDlg.ui
  ${CMAKE_CURRENT_LIST_DIR}/forms/StatisticsDlg.h ${CMAKE_CURRENT_LIST_DIR}/forms/StatisticsDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/StatisticsDlg.ui
  ${CMAKE_CURRENT_LIST_DIR}/commands/StatisticsCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/SampleListsDlg.h ${CMAKE_CURRENT_LIST_DIR}/forms/SampleListsDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/KruskalDlg.h ${CMAKE_CURRENT_LIST_DIR}/forms/KruskalDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/KruskalDlg.ui
  ${CMAKE_CURRENT_LIST_DIR}/commands/SampleData.h ${CMAKE_CURRENT_LIST_DIR}/commands/SampleData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/KruskalCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/EquivalenceDlg.h ${CMAKE_CURRENT_LIST_DIR}/forms/EquivalenceDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/EquivalenceDlg.ui
  ${CMAKE_CURRENT_LIST_DIR}/commands/EquivalenceCommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/AnalysisCommands.h
  ${CMAKE_CURRENT_LIST_DIR}/commands/AnalysisCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commands/FalseDiscoveryRateCommand.cpp)
target_include_directories(quill_app PUBLIC ${CMAKE_CURRENT_LIST_DIR}/forms ${CMAKE_CURRENT_LIST_DIR}/commands)
target_link_libraries(quill_app PUBLIC quill_trend_reports)
