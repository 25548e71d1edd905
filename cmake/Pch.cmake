# Shared precompiled headers. Much of the time of a build goes into parsing
# the same system headers again and again: Qt's in every form and widget,
# GoogleTest's in every test. A precompiled header made once per target
# would cost more than it saves (making one takes as long as several
# compiles), so each kind is made once, by a small object library below,
# and reused by every target of the same compile flags
# (PRECOMPILE_HEADERS_REUSE_FROM):
#   quill_pch_qt       Qt libraries and programs
#   quill_pch_test     tests without Qt
#   quill_pch_qt_test  tests with Qt
# Only system headers go in, never the program's own, so a precompiled
# header never hides a change of ours, and every file still includes what it
# uses (a build with QUILL_PCH=OFF shows a missing include). GCC rejects a
# precompiled header made with other flags; -Winvalid-pch, which CMake adds,
# makes that a warning, an error with QUILL_WERROR.
# Where they are shared by default (QUILL_PCH=AUTO):
# - the Qt header not with GCC before 13 in optimised builds: it drops the
#   "#pragma GCC diagnostic" of the headers it precompiles, among them
#   libstdc++'s own that silence GCC 12's false out-of-bounds reports on
#   inlined std::string code, so our files would get those reports (and
#   fail with -Werror). The test headers are shared there too: tests are
#   compiled without optimisation (tests/CMakeLists.txt), where those
#   reports are never made;
# - not in the ODR check's build (link-time optimisation): there every
#   object carries what it uses of the header, and the compiles took
#   longer with it than without.
# QUILL_PCH=ON or OFF overrides that choice for all three.
set(QUILL_PCH AUTO CACHE STRING "Share precompiled system headers among the targets: AUTO, ON or OFF")
set(_quill_pch ${QUILL_PCH})
set(_quill_pch_tests ${QUILL_PCH})
if(QUILL_PCH STREQUAL "AUTO")
  set(_quill_pch ON)
  set(_quill_pch_tests ON)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    set(_quill_pch OFF)
  endif()
  if(QUILL_ODR_CHECK)
    set(_quill_pch OFF)
    set(_quill_pch_tests OFF)
  endif()
endif()

set(QUILL_PCH_STD <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional>
  <map> <memory> <set> <sstream> <string> <utility> <vector>)
set(QUILL_PCH_QT <QAction> <QApplication> <QCheckBox> <QComboBox> <QCursor> <QDialog> <QEvent> <QFontMetrics>
  <QGroupBox> <QGuiApplication> <QHeaderView> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QList> <QListWidget>
  <QLocale> <QMenu> <QMouseEvent> <QObject> <QPainter> <QPixmap> <QPlainTextEdit> <QPointer> <QPushButton>
  <QRadioButton> <QRect> <QScreen> <QScrollBar> <QSignalBlocker> <QSpinBox> <QStringList> <QTabWidget>
  <QTextEdit> <QTimer> <QToolButton> <QVBoxLayout> <QWidget>)
set(QUILL_PCH_GTEST <gtest/gtest.h>)

# How much of Qt <target> links, directly or through the libraries it
# links: 0 none, 1 some module but not the widgets, 2 the widgets. Only 0
# and 2 can share a header: Qt's targets compile position-independent and
# with a define per module, which a precompiled header must match.
function(_quill_qt_level target out)
  get_property(known GLOBAL PROPERTY _QUILL_QT_LEVEL_${target} SET)
  if(known)
    get_property(level GLOBAL PROPERTY _QUILL_QT_LEVEL_${target})
    set(${out} ${level} PARENT_SCOPE)
    return()
  endif()
  # Marked first, so that a cycle of static libraries ends.
  set_property(GLOBAL PROPERTY _QUILL_QT_LEVEL_${target} 0)
  set(level 0)
  get_target_property(type ${target} TYPE)
  set(libs)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND libs ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND libs ${interface})
  endif()
  foreach(lib IN LISTS libs)
    if(lib STREQUAL "Qt6::Widgets")
      set(level 2)
      break()
    endif()
    if(lib MATCHES "^Qt6::")
      set(level 1)
    endif()
    if(TARGET ${lib})
      _quill_qt_level(${lib} linked)
      if(linked GREATER level)
        set(level ${linked})
      endif()
      if(level EQUAL 2)
        break()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _QUILL_QT_LEVEL_${target} ${level})
  set(${out} ${level} PARENT_SCOPE)
endfunction()

function(_quill_pch_holder name)
  cmake_parse_arguments(H "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  set(source ${PROJECT_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Makes the shared precompiled header; nothing else.\n")
  endif()
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${name} PRIVATE ${H_LIBS})
  target_compile_options(${name} PRIVATE ${H_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${H_HEADERS})
endfunction()

function(_quill_all_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _quill_all_targets(${subdir} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# quill_share_precompiled_headers(): called once, after every target is
# declared. The program's libraries and programs that link Qt reuse
# quill_pch_qt, the tests (quill_add_test) reuse the test headers; targets
# with compile options of their own (fuzz targets, fixtures) and those that
# link Qt without its widgets keep parsing.
function(quill_share_precompiled_headers)
  if(NOT _quill_pch AND NOT _quill_pch_tests)
    return()
  endif()
  get_property(tests GLOBAL PROPERTY QUILL_TEST_TARGETS)
  _quill_all_targets(${PROJECT_SOURCE_DIR} targets)
  get_property(common_options DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
  # What quill_add_test adds to every test.
  get_property(test_options GLOBAL PROPERTY QUILL_TEST_COMPILE_OPTIONS)
  set(common_test_options ${common_options} ${test_options})
  set(qt_users)
  set(test_users)
  set(qt_test_users)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    # The holders' compile options are this folder's; a target that adds
    # its own keeps its own parsing.
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(target IN_LIST tests)
      if(NOT _quill_pch_tests OR NOT "${options}" STREQUAL "${common_test_options}")
        continue()
      endif()
    elseif(NOT _quill_pch OR NOT "${options}" STREQUAL "${common_options}")
      continue()
    endif()
    _quill_qt_level(${target} qt)
    if(target IN_LIST tests)
      if(qt EQUAL 0)
        list(APPEND test_users ${target})
      elseif(qt EQUAL 2)
        list(APPEND qt_test_users ${target})
      endif()
    elseif(qt EQUAL 2 AND target MATCHES "^quill")
      list(APPEND qt_users ${target})
    endif()
  endforeach()
  if(qt_users)
    _quill_pch_holder(quill_pch_qt HEADERS ${QUILL_PCH_STD} ${QUILL_PCH_QT} LIBS Qt6::Widgets)
    set_target_properties(${qt_users} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM quill_pch_qt)
  endif()
  if(test_users)
    _quill_pch_holder(quill_pch_test HEADERS ${QUILL_PCH_STD} ${QUILL_PCH_GTEST} LIBS quill_testsupport
      OPTIONS ${test_options})
    set_target_properties(${test_users} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM quill_pch_test)
  endif()
  if(qt_test_users)
    _quill_pch_holder(quill_pch_qt_test HEADERS ${QUILL_PCH_STD} ${QUILL_PCH_GTEST} ${QUILL_PCH_QT}
      LIBS quill_testsupport Qt6::Widgets OPTIONS ${test_options})
    set_target_properties(${qt_test_users} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM quill_pch_qt_test)
  endif()
endfunction()
