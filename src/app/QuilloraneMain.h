#pragma once
// The main window: its pages, menus, toolbar and status bar, and the data
// model that the commands and dialogs of the whole program read and write
// through the form variable Main.
//
// The command handlers of the analysis and model subsystems are members of
// this class, defined in the .cpp files of their own folders.
#include <QMainWindow>
#include <QSet>
#include <QCursor>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "Canvas.h"
#include "ModalUI.h"
#include "ui_Main.h"

class QAction;
class QLabel;
class QMenu;
class QCloseEvent;
class QImage;
class TDeroroLog;
class TModelList;
class TStringList;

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

  // --- Data model -----------------------------------------------------------
  // One description-line list per applied filter step.
  std::vector<std::unique_ptr<TStringList>> FilterLines;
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
  bool FilterActive = false;
  bool DataModified = false;
  bool ExcelAvailable = false;
  std::string DataFileName = NoFileName;
  std::string WorksheetName;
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
  // The result log: one line per entry, each with a TInteger line kind
  // (owned by the log).
  TStringList* ResultLog = nullptr;

  // Runs when the window is about to close with edited cells that were
  // never saved: the "Save modified data?" prompt. Unset, closing asks
  // nothing.
  std::function<void()> SaveModifiedDataPrompt;

  // --- Operations -----------------------------------------------------------
  void UpdateAnalysisMenus();
  void UpdateCommandStates();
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
  // The file name without its folder, as the status bar shows it.
  static std::string FileNamePart(const std::string& fileName);

  // The crash reporter's request for files to attach: the file last chosen
  // in the open dialog, when it exists.
  void DeroroLog1AttachedFilesRequest(TObject* sender, const void* exceptionRecord,
                                      TStringList& attachedFiles);

public slots:
  void ExitItemClick();
  void About1Click();

protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool FormCloseQuery();
  void FormClose();

private:
  void FormCreate();
  QSet<QAction*> UnbuiltCommands;
  bool Closed = false;
};

// Main window geometry for a screen, in integer arithmetic: three quarters
// of the screen at the design size, top at a fifteenth of the height,
// centred horizontally.
TRect MainWindowGeometry(int screenWidth, int screenHeight);

extern TMain* Main;

// Cursors registered by number (1: the hand cursor of links and graphs).
std::map<int, QCursor>& ScreenCursors();
