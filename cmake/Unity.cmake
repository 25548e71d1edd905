# Files that a unity build (QUILL_UNITY) compiles alone.
#
# In a unity build the files of a batch see each other's static functions,
# anonymous namespaces, file-scope using-directives and macros. A file is
# kept out of the batches when
# - it defines a local name (a static function or variable, or a name in its
#   anonymous namespace) that another file of its target also defines or
#   calls: at best a compile error, at worst an unqualified call that
#   silently picks the other file's overload (scripts/unity-clashes lists
#   them from a build configured with -DQUILL_UNITY=OFF; of each pair one
#   file is enough);
# - it has a using-directive at file scope, which would change what names
#   mean in the files after it.
# Files with compile definitions or options of their own are kept out by
# CMake itself.
#
# Per target: the target, then its files relative to the source folder.
set(QUILL_UNITY_ALONE
  CommonTest
    tests/common/SmoothingTest.cpp
  CrashCoreTest
    tests/crashreport/DebugInfoTest.cpp
    tests/crashreport/ReportTextTest.cpp
    tests/crashreport/ServicesTest.cpp
    tests/crashreport/UiFactsTest.cpp
  CrashDeliveryTest
    tests/crashreport/ReportDeliveryTest.cpp
    tests/crashreport/TrackerTest.cpp
    tests/crashreport/WebTest.cpp
  DataSetTest
    tests/dataset/DataSetTest.cpp
  GamServicesTest
    tests/models/GamServicesTest.cpp
  GridTest
    tests/dataset/GridStreamTest.cpp
    tests/dataset/ParallelLoadTest.cpp
  HtmlBlocksTest
    tests/htmlview/BlocksTest.cpp
  HtmlImagesTest
    tests/htmlview/ImagesTest.cpp
  HtmlParserTest
    tests/htmlview/DocumentHeadTest.cpp
  HtmlViewTest
    tests/htmlview/DocumentCharsetTest.cpp
    tests/htmlview/HtmlReaderTest.cpp
  PlotTest
    tests/plot/ContoursTest.cpp
    tests/plot/OverlayTest.cpp
  TrendTest
    tests/analyses/trend/KendallTest.cpp
    tests/analyses/trend/SummariesTest.cpp
  quill_app
    src/analyses/trend/commands/EventCommand.cpp
    src/app/DataLoading.cpp
    src/app/GraphPages.cpp
    src/app/HelpFuncs.cpp
  quill_common
    src/common/Sorting.cpp
  quill_crashreport
    src/crashreport/ExceptionLog.cpp
    src/crashreport/ModuleExports.cpp
    src/crashreport/capture/FatalSignals.cpp
    src/crashreport/capture/ThreadContext.cpp
    src/crashreport/delivery/LogConversion.cpp
    src/crashreport/delivery/Zip.cpp
    src/crashreport/report/AssemblerSection.cpp
    src/crashreport/report/CompactDebugInfo.cpp
    src/crashreport/report/DisAsm.cpp
    src/crashreport/report/EmbeddedData.cpp
    src/crashreport/report/OwnDebugData.cpp
    src/crashreport/ui/RichTextPages.cpp
    src/crashreport/report/TD32DebugInfo.cpp
    src/crashreport/ui/ModuleOptions.cpp
  quill_crashreport_dialogs
    src/crashreport/ui/qt/DetailedDialog.cpp
  quill_dataset
    src/dataset/RowSelection.cpp
  quill_gdi
    src/platform/gdi/Metafile.cpp
    src/platform/gdi/MetafileCanvas.cpp
    src/platform/gdi/MetafilePlayer.cpp
  quill_grid
    src/dataset/CellGridImport.cpp
  quill_htmlview
    src/htmlview/ViewerHelpers.cpp
    src/htmlview/images/FormControls.cpp
    src/htmlview/images/GifImage.cpp
    src/htmlview/images/JpegDecoder.cpp
    src/htmlview/images/PanelObj.cpp
    src/htmlview/images/Pictures.cpp
    src/htmlview/layout/TableBlock.cpp
    src/htmlview/parse/Attributes.cpp
    src/htmlview/parse/CodePages.cpp
    src/htmlview/parse/ElementParser.cpp
    src/htmlview/parse/TableParser.cpp
  quill_htmlview_qt
    src/htmlview/images/QtPictureServices.cpp
  quill_plot
    src/plot/AxesDraw.cpp
    src/plot/Contours.cpp
  quill_plot_forms
    src/plot/forms/ColorGrid.cpp
    src/plot/forms/ContourOptionsDlg.cpp
  quill_regression
    src/models/LeastSquares.cpp
  quill_report
    src/report/RtfToText.cpp
  quill_trend
    src/analyses/trend/Kendall.cpp
    src/analyses/trend/PairwiseSlopes.cpp
  quill_workbook
    src/platform/workbook/CompoundFile.cpp
)

# quill_apply_unity_exclusions(): called once every target is declared.
function(quill_apply_unity_exclusions)
  if(NOT QUILL_UNITY)
    return()
  endif()
  set(target "")
  foreach(item IN LISTS QUILL_UNITY_ALONE)
    if(NOT item MATCHES "/")
      set(target ${item})
      continue()
    endif()
    if(NOT TARGET ${target})
      continue()  # not in this configuration (a test, a fuzz-only target)
    endif()
    set(path ${PROJECT_SOURCE_DIR}/${item})
    if(NOT EXISTS ${path})
      message(FATAL_ERROR "cmake/Unity.cmake: ${item} of ${target} does not exist")
    endif()
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()
