#pragma once
// The main window: its pages, menus, toolbar and status bar, and the data
// model that the commands and dialogs of the whole program read and write
// through the form variable Main.
//
// The command handlers of the analysis and model subsystems are members of
// this class, defined in the .cpp files of their own folders.
#include <QMainWindow>
#include <QList>
#include <QSet>
#include <QCursor>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "AnalysisData.h"
#include "Canvas.h"
#include "DataSet.h"
#include "FileStamp.h"
#include "ModalUI.h"
#include "ResultLog.h"
#include "SheetPlacement.h"
#include "RowSelection.h"
#include "SomData.h"
#include "ui_Main.h"

class QAction;
class QLabel;
class QMenu;
class QCloseEvent;
class QResizeEvent;
class QImage;
class TDeroroLog;
class TModelList;
class TModel;
class TGam;
class TGamData;
class TTextTable;
class TQtFontMetrics;
class TStringList;
class TCellGridModel;
class TCellPropGrid;
class TReOpenMenu;
struct TRegressionFit;
class THtmlPane;
class TGraph;
struct TPageGeometry;

class TMain : public QMainWindow, public Ui::TMain {
  Q_OBJECT
public:
  explicit TMain(QWidget* parent = nullptr);
  ~TMain() override;

  // --- Components that the stored form cannot describe -------------------
  QMenu* PopupMenu1 = nullptr;
  QLabel* FilePanel0 = nullptr;  // status panel 0: "File : " + file name
  QLabel* FilePanel1 = nullptr;
  std::vector<QImage> ImageList1;  // the 13 toolbar images, indices 0 to 12
  QWidget* HintWindow = nullptr;
  std::unique_ptr<TDeroroLog> DeroroLog1;
  // The dialog components: the requests that the modal interface shows.
  TFileDialogRequest SaveDialog;
  TFileDialogRequest OpenFileDialog;
  TPrintDialogRequest PrintDlg;
  TFontDialogRequest FontDialog1;
  // The data grid on the Data page: row 0 the headers, column 0 "Record".
  TCellPropGrid* DataGrid = nullptr;
  // The recently used files under File > Recently used files.
  TReOpenMenu* ReOpenMenu1 = nullptr;
  // The viewer of the Results page, filling the page.
  THtmlPane* HtmlPane1 = nullptr;

  // --- Data model -----------------------------------------------------------
  // One description-line list per applied filter step.
  std::vector<std::unique_ptr<TStringList>> FilterLines;
  // The dialog's choices of each step of FilterLines, in order: a review
  // applies them again to the data as they then are.
  std::vector<TFilterSettings> FilterSteps;
  bool ReviewPending = false;
  bool GamMessageShown = false;
  std::string TextFontName = "Arial";
  int TextSize = 8;
  TColor TextColor = clBlack;
  int TextStyle = 0;
  TColor TableHeadingColor = clWhite;
  TColor TableHeadingBackground = clTeal;
  TColor TableBodyColor = clBlack;
  TColor TableBodyBackground = clWhite;
  std::string TableFontName = "Arial";
  int TableFontSize = 10;
  std::unique_ptr<TTransformdata> TransformData;
  TDynamicIntegerArray FilteredRows;  // grid rows (1-based) passing the filter
  int ResultScrollPos = 0;
  std::string CellTextBeforeEdit;
  // The grid's change marks: the data as last saved or loaded, and as last
  // reviewed (a menu opened after a later change reviews them again).
  static constexpr int SavedMark = 0;
  static constexpr int ReviewedMark = 1;
  bool FilterActive = false;
  // Whether the data differ from those last saved or loaded, as
  // DataIsModified last found.
  bool DataModified = false;
  bool ExcelAvailable = false;
  std::string DataFileName = NoFileName;
  // The data file as it was when it was read or last saved: a save over it
  // after another program changed it asks first.
  TFileStamp DataFileStamp;
  // The data set was pasted into the empty grid and has no file yet: it is
  // named TempFileName, counts as modified, and its save asks for a name.
  bool DataFromPaste = false;
  std::string WorksheetName;
  // Where the grid's cells sit in that worksheet (empty for text files).
  TSheetPlacement SheetPlacement;
  // A date order chosen under File > Preferences while data were open: it
  // waits for the next data set (ShortDateFormat stays the order the data
  // in the grid were read with). Empty when none waits.
  std::string NextDateFormat;
  // The loaded data's name as the results show it.
  std::string ResultsDataName;
  // The name the report was last saved under by the Results page's Save as
  // (empty before its first save), which that command proposes again.
  std::string ReportFileName;
  TDynamicBooleanArray NumericColumns, DateColumns, TextColumns;
  TDynamicDoubleArray NumericMax, NumericMin;
  TDynamicDoubleArray DateMin, DateMax;
  // Header text of every visible grid column with a TInteger holding the
  // grid column; entry 0 is "Record". The entries' objects belong to this
  // list and are freed only by its rebuild and FreeColumnList.
  TStringList* ColumnList = nullptr;
  TDynamicIntegerArray SelectedColumns;
  TDynamicIntegerArray ModelColumns;
  QWidget* CurrentGraph = nullptr;
  TModelList* ModelList = nullptr;
  // The result document: the result log turned into HTML, RTF and text. Its
  // file name is the data file's (with ": Worksheet: " and the worksheet
  // for a workbook).
  std::unique_ptr<TTextTable> BigText;
  // The result log: one line per entry with its kind. Lines go in as
  // TReportLine, so text from the data is escaped (ReportLine.h).
  TResultLog* ResultLog = nullptr;

  // The filter in force: the filter dialog's choices when it last closed
  // with OK (evaluating the filter reads no control).
  TFilterSettings Filter;

  // Runs when the window is about to close with edited cells that were
  // never saved: the "Save modified data?" prompt. False keeps the window
  // open. Unset, closing asks nothing.
  std::function<bool()> SaveModifiedDataPrompt;

  // --- Operations -----------------------------------------------------------
  void UpdateAnalysisMenus();
  // Frees the object of every entry from the last to the first, then the
  // list; leaves list null in every case.
  static void FreeColumnList(TStringList*& list);
  void ReadSettings();
  void WriteSettings();
  // Enables or disables a command; a command whose handler is not built
  // stays disabled whatever is asked.
  void SetCommandEnabled(QAction* command, bool enabled);
  void SetCommandEnabled(QMenu* menu, bool enabled);
  // Marks the command as built, so SetCommandEnabled may enable it.
  void MarkCommandBuilt(QAction* command);
  bool CommandBuilt(QAction* command) const;
  // Runs handler when command is triggered, and marks the command built.
  // Each commands file binds its own menu items and toolbar buttons so in
  // the function that StartUp.cpp's MarkBuiltCommands calls; the handler
  // may ask sender() which of its commands it runs for.
  void BindCommand(QAction* command, void (TMain::*handler)());

  // --- Command handlers of the subsystems -----------------------------------
  // Each commands folder declares the handlers its files define.
#include "TrendCommandHandlers.inc"
#include "ModelCommandHandlers.inc"

  // --- The data set ------------------------------------------------------------
  // Loads a data file by its extension, normalises and reviews it; a file
  // that cannot be read leaves an empty grid and "No File". Edits not yet
  // saved are offered for saving before the file is touched; the file's
  // calls run away from the window (a share that does not answer), and a
  // Cancel there leaves the data set as it was. fromRecentList: a file
  // that is not there leaves the recently used files.
  void LoadDataFile(const std::string& fileName, bool fromRecentList = false);
  // Names the loaded data in the results: the head while the log is empty,
  // else a "File: " heading written with the next results.
  void NameResultsData(const std::string& name);
  // How results name the data read from or saved to fileName: with the
  // worksheet of a workbook.
  std::string DataSetName(const std::string& fileName) const;
  // Normalises the freshly filled grid and makes fileName the data set;
  // `placement` (when given) loses the rows and columns the grid loses.
  void SetDataGrid(const std::string& fileName, TSheetPlacement* placement = nullptr);
  void RemoveBlankRows(TCellGridModel& grid, TSheetPlacement* placement = nullptr);
  // The clipboard's text pasted into the empty grid (no data set loaded),
  // its first line the headers, made the data set TempFileName without a
  // file (DataFromPaste). A text without a printable character makes none.
  void PasteNewDataSet();
  // The grid's OnPaste: a paste while no data set is loaded makes one.
  bool GridPasteRequested(TObject* sender);
  void ReOpenMenu1Click(QObject* sender, const std::string& fileName);
  // The grid's cells for the Qt-free data set routines.
  const TDataCells& Cells() const;
  // The column kinds and ranges (sharing the main window's arrays).
  TColumnKinds Kinds() const;

  // Column review: classifies the columns, rebuilds the column list and
  // applies the filter in force again to the data as they now are (a
  // renamed column keeps its conditions; a filter whose column is gone or
  // holds another kind of value now, or that no row passes any more, is
  // removed with "The data filter was removed"). The dialogs' DataChanged
  // are raised by SetEditCommands.
  void ReviewData();
  void ResetFilter();
  // The filter's state dropped, its dialog left as it is.
  void ClearFilter();
  // The description lines of one filter step, with the columns' names as
  // the column list has them.
  std::unique_ptr<TStringList> FilterStepLines(const TFilterSettings& step) const;
  void SetEditCommands(bool canCopyCut, bool canPaste);

  // Filtering and row selection (rows are grid rows, 1-based).
  bool RowPassesFilter(int row) const;
  void ApplyFilter();
  void SelectCompleteRows(const TDynamicIntegerArray& columns, bool dropMissing, int& missingCount,
                          TDynamicIntegerArray& rows);
  void SelectRowsWithValue(const TDynamicIntegerArray& rows, int column, TDynamicIntegerArray& selected);
  int DistinctColumnValues(TDynamicStringArray& values, int column, bool sorted, const TDynamicIntegerArray& rows);
  void DistinctGroupValues(TStringList& list, const TDynamicIntegerArray& rows, int column);
  static bool ListsAreDisjoint(const TStringList& list, const TStringList& items);
  // The one path from the data set to an analysis (AnalysisData.h): the
  // filtered rows complete in columns, their matrix and the groups of
  // groupColumn (-1 for none), sorted when Set group sort is ticked.
  // Commands pass their own columns; nothing goes through SelectedColumns.
  TAnalysisData AnalysisData(const TDynamicIntegerArray& columns, int groupColumn, int transformCode = 0);
  TAnalysisData AnalysisData(TAnalysisRequest request);
  // Appends the description of the filter in force to the result log.
  void AddFilterLines();

  // Observation matrices of the chosen columns over the given rows; a
  // transform code other than 0 transforms them and fills TransformData
  // (the columns must then be SelectedColumns).
  void BuildObservationMatrix(int transformCode, const TDynamicIntegerArray& columns,
                              std::unique_ptr<TSomData>& data, std::unique_ptr<TTransformdata>& transform,
                              const TDynamicIntegerArray& rows);
  void BuildObservationMatrixWithBlanks(int transformCode, const TDynamicIntegerArray& columns,
                                        std::unique_ptr<TSomData>& data,
                                        std::unique_ptr<TTransformdata>& transform,
                                        const TDynamicIntegerArray& rows);

  // Editing the grid. Saves the data (Save as on the Data page, and the
  // question before they are left) through the save dialog.
  void SaveModifiedData();
  // True when the data differ from those loaded or saved: typed edits,
  // cut, paste, clearing, renaming a column, all count; a cell typed back
  // to its text, an edit cancelled with Escape and a blank row added for
  // typing do not. A save that was cancelled or failed leaves it true.
  // Sets DataModified.
  bool DataIsModified();
  // False only when the selection is exactly the cell (col, row).
  static bool SelectionIsRange(const TCellGridModel& grid, int col, int row);
  void GridKeyDown(TObject* sender, int& key, unsigned shift);
  void GridSelectCell(TObject* sender, int col, int row, bool& canSelect);
  void GridMouseUp(TObject* sender);
  void GridKeyUp(TObject* sender, int& key, unsigned shift);
  void DataGridSetEditText(TObject* sender, int col, int row, const std::string& value);
  void DataGridExit(TObject* sender);
  // An edit ended in the cell that stays current (Enter, Escape): the cell
  // goes back to being selected, so the editor and its caret leave it.
  void GridEditEnded(TObject* sender, int col, int row);
  void GridRowAdded(TObject* sender, int col, int row);
  void GridFixedColClick(TObject* sender, int col, int row);
  // A cell the search for non-numeric values found: current and selected,
  // not open for editing.
  void ShowFoundCell(int col, int row);

  // The Results page's viewer (src/htmlview/ResultViewerCommands.cpp):
  // creates it with the main window's settings; a pointer move or a key
  // release over it remembers the place where added results come into view.
  void CreateResultViewer();
  void HtmlPane1MouseMove(TObject* sender, unsigned shift, int x, int y);
  void HtmlPane1KeyUp(TObject* sender, int& key, unsigned shift);

  // --- Results page (ResultPages.cpp) -------------------------------------------
  // Command states for the control that has the focus: nullptr for none,
  // HtmlPane1 for the result document, DataGrid for the grid, or an edit.
  // Does nothing while no data set is loaded.
  void UpdateCommandStates(QWidget* control = nullptr);
  void ResultSheetShow() {}
  void editorKeyUp(QWidget* sender) { UpdateCommandStates(sender); }
  void editorMouseUp(QWidget* sender) { UpdateCommandStates(sender); }

  // --- Graph pages (GraphPages.cpp) ---------------------------------------------
  // Shows a page as a user's click would (its tab too) and runs the page
  // change handler.
  void ActivateSheet(QWidget* sheet);
  // Tiles the graphs of the visible graph page (GraphTiling.h).
  void FormResize();
  // The last graph of the Scatter Plot page while that page is active.
  bool FindScatterGraph(TGraph*& graph);
  // Component indices (PageComponents) of the active page's graphs; left
  // unchanged when the page has none.
  void GetGraphIndices(TDynamicIntegerArray& indices);
  // One enhanced metafile of every graph of the active page, saved under
  // fileName or, with an empty name, put on the clipboard with an HTML
  // fragment that names a temporary copy.
  bool ExportGraphsAsMetafile(const std::string& fileName);
  // The lines as clipboard text, each followed by a line feed.
  void CopyLinesToClipboard(const TStringList& lines);
  // The smoothed curves of the active page's graphs to a file or the clipboard.
  void Savekernelcoordinates1Click();
  void Copykernelcoordinates1Click();

  // The crash reporter's request for files to attach: the file last chosen
  // in the open dialog, named without a look at it (the reporter looks).
  void DeroroLog1AttachedFilesRequest(TObject* sender, const void* exceptionRecord,
                                      TStringList& attachedFiles);

public slots:
  void ExitItemClick();
  void About1Click();
  void Contents1Click();
  void Open1Click();
  void PasteBtnClick();
  void CutBtnClick();
  // Empties the grid's selected cells (Delete).
  void ClearGridSelection();
  void FileMenuClick();
  void Filter1Click();
  void Findnonnumericvalue1Click();
  void SetDecimalsClick();
  void DateFormatClick();
  void Setdetectionlevels1Click();
  // The Results page and the graph pages (ResultPages.cpp, GraphPages.cpp).
  void MainPageChange();
  void SaveBtnClick();
  void CopyButtonClick();
  void Copydata1Click();
  void Print1Click();
  void Printpreview1Click();
  void Printersetup1Click();
  void Clear1Click();
  void Settextfont1Click();
  void AddgraphtoResultspage1Click();
  void Zoom1Click();
  void UnZoom1Click();
  // Graph options of the active graph page (GraphPages.cpp); a double
  // click on the window's own surface runs it too.
  void AxesBtnClick();
  void FormDblClick() { AxesBtnClick(); }

public:
  // The zoom window of a graph of the active page (GraphPages.cpp): every
  // page graph's double-click opens its own; the copy shown in a zoom
  // window opens none.
  void OpenZoomWindow(TGraph& graph);
  // Graph options of the Contour plot page: the contour options dialog on
  // the page's contour graph.
  void ContourPageOptions();
  // Draws graphs, at their places, into one enhanced metafile with the
  // description, saved to fileName or, for an empty name, put on the
  // clipboard with its HTML fragment (the page's and the zoom window's
  // pictures). A file that cannot be written is told; false then.
  bool SaveGraphPicture(const QList<TGraph*>& graphs, const std::string& fileName, const std::string& description);
  // Asks for the printer and prints the graphs on one page, scaled by
  // scaleFor(page, extent of the graphs) from 5 % margins; false when the
  // user cancelled.
  bool PrintGraphs(const QList<TGraph*>& graphs, const std::string& title, QWidget* window,
                   const std::function<double(const TPageGeometry&, TSize)>& scaleFor);

public slots:

public:
  // The window system destroyed the main window at another program's
  // request: the window is shown anew and closes as a close request would,
  // so edits are offered for saving and Cancel keeps the program open.
  void WindowDestroyedOutside();

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool FormCloseQuery();
  void FormClose();

private:
  void FormCreate();
  std::unique_ptr<TQtFontMetrics> TextMetrics;  // measures the result document's fonts
  void SetEditing(bool on);
  // Ends any edit in the grid (its text kept) and closes the editor, as
  // before the grid takes other data.
  void CloseCellEditor();
  // After a review: the filter's steps applied again, or removed with the
  // reason told (see ReviewData). before: the column kinds the filter was
  // applied with; used: its columns with their names then; chosen: the
  // filter dialog's chosen columns.
  void KeepFilter(const std::vector<TFilterSettings>& steps, const TColumnKinds& before,
                  const std::vector<std::pair<int, std::string>>& used, std::pair<int, int> chosen);
  // Save as on the Data page: on while the data are modified.
  void UpdateDataSaveCommands();
  // Save as on the Data page: saves the data and reviews them.
  void SaveDataAs();
  // Before the data are left (closing, opening another file): asks "Save
  // modified data?" with Cancel, and saves on Yes. False, to stay with the
  // edits, on Cancel and when a save was cancelled or failed.
  bool SaveModifiedDataBeforeLeaving();
  // The grid's data as it stands counts as saved.
  void MarkDataUnmodified();
  std::unique_ptr<TDataCells> GridCells;
  QSet<QAction*> UnbuiltCommands;
  // A menu of the menu bar opened by a click, not by the keyboard.
  bool MenuOpenedByMouse = false;
  bool PageChangeRunning = false;  // hiding a tab may move the page while the handler runs
  // The graph branches of the shared command handlers.
  void SaveGraphPage();
  void PrintGraphPage();
  // With no printer installed printing writes a PDF file: asks which, and
  // before replacing one that exists. True to print (at once when a printer
  // is installed); false when the user cancelled. A title, when given,
  // names the document and its default file.
  bool ChoosePrintFile(const std::string& title);
  void ClearGraphPage(QWidget* page);
  void CopyGraphData();
  bool IsGraphPage(const QWidget* page) const;
  // Counts the Results page's printed pages (ResultPageCount) and raises
  // the print scale when the document is wider than the paper.
  void ScaleResultsToPaper();
  int ResultPageCount = 0;
  // The grid's part of the shared commands (GridEditing.cpp).
  bool GridHasSelection() const;
  QWidget* GridControl() const;  // DataGrid as the focused control
  void CopyGridSelection();
  bool Closed = false;
};

// Main window geometry for a screen, in integer arithmetic: three quarters
// of the screen at the design size, top at a fifteenth of the height,
// centred horizontally.
TRect MainWindowGeometry(int screenWidth, int screenHeight);

extern TMain* Main;

// The name of the data set made from data pasted into an empty grid, until
// it is saved under a name the user gives (no file of this name is written).
inline constexpr const char* TempFileName = "temp.txt";

// Cursors registered by number (1: the hand cursor of links and graphs).
std::map<int, QCursor>& ScreenCursors();
