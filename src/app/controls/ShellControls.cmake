# The shell's own controls: the validated numeric edits and the recently-used
# files menu. Included from src/app/CMakeLists.txt; paths are relative to
# this folder. The rules are Qt-free; the widgets are the *_qt targets.
set(QUILL_SHELL_CONTROLS ${CMAKE_CURRENT_LIST_DIR})
add_library(quill_numedits STATIC ${QUILL_SHELL_CONTROLS}/NumericText.cpp)
target_include_directories(quill_numedits PUBLIC ${QUILL_SHELL_CONTROLS})
target_link_libraries(quill_numedits PUBLIC quill_common)

add_library(quill_numedits_qt STATIC ${QUILL_SHELL_CONTROLS}/NumEdits.h ${QUILL_SHELL_CONTROLS}/NumEdits.cpp)
set_target_properties(quill_numedits_qt PROPERTIES AUTOMOC ON)
target_link_libraries(quill_numedits_qt PUBLIC quill_numedits quill_ui quill_gdi quill_clipboard Qt6::Widgets)

add_library(quill_recentfiles STATIC ${QUILL_SHELL_CONTROLS}/RecentFiles.cpp)
target_include_directories(quill_recentfiles PUBLIC ${QUILL_SHELL_CONTROLS})
target_link_libraries(quill_recentfiles PUBLIC quill_settings quill_rtl)

add_library(quill_reopenmenu_qt STATIC ${QUILL_SHELL_CONTROLS}/ReOpenMenu.h ${QUILL_SHELL_CONTROLS}/ReOpenMenu.cpp)
set_target_properties(quill_reopenmenu_qt PROPERTIES AUTOMOC ON)
target_link_libraries(quill_reopenmenu_qt PUBLIC quill_recentfiles Qt6::Widgets)

# The variable lists of the analysis dialogs: entries, moves and button rules.
add_library(quill_variable_lists_qt STATIC ${QUILL_SHELL_CONTROLS}/VariableLists.h ${QUILL_SHELL_CONTROLS}/VariableLists.cpp)
target_include_directories(quill_variable_lists_qt PUBLIC ${QUILL_SHELL_CONTROLS})
target_link_libraries(quill_variable_lists_qt PUBLIC quill_ui quill_rtl quill_common Qt6::Widgets)

# The date box that takes a date typed whole as typed (the filter's and the
# date split of the sample dialogs).
add_library(quill_dateedit_qt STATIC ${QUILL_SHELL_CONTROLS}/TypedDateEdit.h ${QUILL_SHELL_CONTROLS}/TypedDateEdit.cpp)
set_target_properties(quill_dateedit_qt PROPERTIES AUTOMOC ON)
target_include_directories(quill_dateedit_qt PUBLIC ${QUILL_SHELL_CONTROLS})
target_link_libraries(quill_dateedit_qt PUBLIC quill_common quill_ui Qt6::Widgets)
