#include "QuilloraneMain.h"

#include "Graph.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QImage>
#include <QLabel>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QWindow>
#include <clocale>

#include "AboutBox.h"
#include "AppHelpSystem.h"
#include "CellPropGrid.h"
#include "CovariateAdjustment.h"
#include "DeroroLog.h"
#include "FileAccessJob.h"
#include "FileNames.h"
#include "FormAutoSize.h"
#include "FormRegistry.h"
#include "GamSmooth.h"
#include "HelpFuncs.h"
#include "QuantileRegression.h"
#include "ReOpenMenu.h"
#include "Streams.h"
#include "StartUp.h"
#include "Markup.h"
#include "ModelList.h"
#include "QtCanvas.h"
#include "StringList.h"
#include "TempPictures.h"
#include "WindowDestroyWatch.h"
#include "TextTable.h"
#include "Workbook.h"
#include "XlsxPackage.h"

QUILL_REGISTER_FORM(TMain, new TMain());

TMain* Main = nullptr;

std::map<int, QCursor>& ScreenCursors() {
  static std::map<int, QCursor> cursors;
  return cursors;
}

TRect MainWindowGeometry(int screenWidth, int screenHeight) {
  const int height = screenHeight * 450 / DesignScreenHeight;
  const int width = screenWidth * 600 / DesignScreenWidth;
  const int top = screenHeight / 15;
  const int left = (screenWidth - width) / 2;
  return Rect(left, top, left + width, top + height);
}

namespace {
// The toolbar images, in image-list order: open, import, save, print, cut,
// copy, paste, axes, show text, undo, exit, zoom, unzoom.
std::vector<QImage> LoadToolbarImages(QStyle* style) {
  const QStyle::StandardPixmap kImages[13] = {
      QStyle::SP_DialogOpenButton, QStyle::SP_ArrowDown,        QStyle::SP_DialogSaveButton,
      QStyle::SP_FileIcon,         QStyle::SP_DialogDiscardButton, QStyle::SP_FileDialogContentsView,
      QStyle::SP_FileDialogStart,  QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogInfoView,
      QStyle::SP_ArrowBack,        QStyle::SP_DialogCloseButton, QStyle::SP_ArrowUp,
      QStyle::SP_ArrowDown,
  };
  std::vector<QImage> images;
  for (auto id : kImages) images.push_back(style->standardIcon(id).pixmap(16, 16).toImage());
  return images;
}

// The Cut button's picture, a pair of scissors in dark ink: the style's
// grey "discard" picture it had looked greyed while the button worked.
QImage CutButtonImage() {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(30, 30, 30), 1.6));
  p.drawLine(QPointF(4.5, 1), QPointF(10.5, 10));  // the blades, crossed
  p.drawLine(QPointF(11.5, 1), QPointF(5.5, 10));
  p.setPen(QPen(QColor(160, 20, 20), 1.6));
  p.drawEllipse(QPointF(4.5, 12.5), 2.5, 2.5);  // the handles
  p.drawEllipse(QPointF(11.5, 12.5), 2.5, 2.5);
  return image;
}

// Numbers are written and read with the decimal separator "." whatever the
// user's locale: the application object takes the locale's conventions from
// the environment, and printf-style formatting would follow them.
void SetNumberSeparators() { std::setlocale(LC_NUMERIC, "C"); }
}  // namespace

TMain::TMain(QWidget* parent) : QMainWindow(parent) {
  setupUi(this);
  Main = this;
  setAttribute(Qt::WA_DeleteOnClose, false);

  // A save's checks of the name it writes to (is a file there, may it be
  // replaced, did it change since it was read) run away from the window,
  // as a load's calls do: a share that stopped answering cannot hold it,
  // and Cancel leaves the data unsaved and still marked modified.
  SetFileLookRunner([](const std::string& path, const std::function<void()>& look) {
    return RunAwayFromWindow("Checking " + path, "Looking at " + path, [path, look] {
      BeforeFileAccess(path);
      look();
    }, std::chrono::milliseconds(500));  // a look that answers at once shows no window
  });

  // Edit's clipboard commands answer the platform's keys: the menu shows
  // Ctrl+C, Ctrl+X and Ctrl+V, and Ctrl+Insert, Shift+Delete and
  // Shift+Insert work beside them. The grid takes the same keys itself
  // while a command is greyed (CellPropGrid.cpp).
  Copy1->setShortcuts(QKeySequence::Copy);
  Cut1->setShortcuts(QKeySequence::Cut);
  Paste1->setShortcuts(QKeySequence::Paste);

  // Every page but "Data" starts with its tab hidden.
  for (int i = 1; i < MainPage->count(); ++i) MainPage->setTabVisible(i, false);

  // Status bar with two panels of width 350, plain text: a file name such
  // as x<i>&y.csv is shown as it is, not as markup.
  FilePanel0 = new QLabel(Filepanel);
  FilePanel0->setObjectName("FilePanel0");
  FilePanel0->setFixedWidth(350);
  FilePanel0->setTextFormat(Qt::PlainText);
  FilePanel1 = new QLabel(Filepanel);
  FilePanel1->setObjectName("FilePanel1");
  FilePanel1->setFixedWidth(350);
  FilePanel1->setTextFormat(Qt::PlainText);
  Filepanel->addWidget(FilePanel0);
  Filepanel->addWidget(FilePanel1);

  // The pop-up menu of the Results and graph pages.
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  for (QAction* a : {Copy2, Print2, SavePopUp, Copydata1, AddgraphtoResultspage1, Displayoptions1, Clear2})
    PopupMenu1->addAction(a);
  for (QWidget* page : {ResultSheet, GAMSheet, ScatterSheet, ContourSheet}) {
    page->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens below the pointer, centred on it.
    connect(page, &QWidget::customContextMenuRequested, this, [this, page](const QPoint& pos) {
      // Adding a graph and the graph options act on graphs: the Results
      // page does not offer them.
      const bool graphPage = page != ResultSheet;
      AddgraphtoResultspage1->setVisible(graphPage);
      Displayoptions1->setVisible(graphPage);
      const QPoint at = page->mapToGlobal(pos);
      PopupMenu1->popup(QPoint(at.x() - PopupMenu1->sizeHint().width() / 2, at.y()));
    });
  }
  // A menu opened by a click and closed by Escape gives the keyboard back
  // to the control that had it, as a click beside it does; opened from the
  // keyboard, Escape goes back to the menu bar's titles.
  MainMenu->installEventFilter(this);
  for (QAction* title : MainMenu->actions())
    if (QMenu* menu = title->menu()) menu->installEventFilter(this);
  // The zoom button keeps its hint but shows none, as its toolbar shows
  // none of its own.
  if (QWidget* zoom = ToolBar2->widgetForAction(ZoomBtn)) {
    zoom->setProperty("ShowHint", false);
    zoom->installEventFilter(this);
  }

  DeroroLog1 = std::make_unique<TDeroroLog>();
  DeroroLog1->OnAttachedFilesRequest = [this](TObject* sender, const void* record, TStringList& files) {
    DeroroLog1AttachedFilesRequest(sender, record, files);
  };

  CreateResultViewer();
  // Inactive, as on every form that carries one: the window keeps its size.
  new TFormAutoSize(this);

  // The data grid with the options of the Data page.
  DataGrid = new TCellPropGrid(DataSheet);
  DataGrid->setObjectName("DataGrid");
  DataSheetLayout->addWidget(DataGrid);
  // Not editable until a second click on a cell switches editing on, so the
  // always-shown editor stays hidden meanwhile.
  DataGrid->SetEditable(false);
  DataGrid->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goRowSizing |
                       goColSizing | goEditing | goTabs | goAlwaysShowEditor);
  // A value typed or pasted widens its column rather than show cut.
  DataGrid->WidenColsToText = true;
  DataGrid->OnKeyDown = [this](TObject* s, int& key, unsigned shift) { GridKeyDown(s, key, shift); };
  DataGrid->OnKeyUp = [this](TObject* s, int& key, unsigned shift) { GridKeyUp(s, key, shift); };
  DataGrid->OnSelectCell = [this](TObject* s, int col, int row, bool& can) { GridSelectCell(s, col, row, can); };
  DataGrid->OnMouseUp = [this](TObject* s, TMouseButton, unsigned, int, int) { GridMouseUp(s); };
  DataGrid->OnSetEditText = [this](TObject* s, int col, int row, const std::string& v) {
    DataGridSetEditText(s, col, row, v);
  };
  DataGrid->OnExit = [this](TObject* s) { DataGridExit(s); };
  DataGrid->OnAfterEdit = [this](TObject* s, int col, int row) { GridEditEnded(s, col, row); };
  DataGrid->OnCancelEdit = [this](TObject* s, int col, int row) { GridEditEnded(s, col, row); };
  DataGrid->OnFixedColClick = [this](TObject* s, int col, int row) { GridFixedColClick(s, col, row); };
  // Enter moves to the cell below, as in a spreadsheet. A value typed in
  // the last row gets a new row below when Enter or Down commits it; Tab
  // past the last cell always starts the next record (a blank last field
  // is a field too) and never wraps to the first cell.
  DataGrid->SetAutoEditNextCell(true);
  DataGrid->SetNextCellEdit(nc_downright);
  DataGrid->SetAfterLastCellTab(lc_newcolrow);
  DataGrid->OnRowAdded = [this](TObject* s, int col, int row) { GridRowAdded(s, col, row); };
  // Shift+Insert into the empty grid makes a data set, as Edit > Paste does.
  DataGrid->OnPaste = [this](TObject* s) { return GridPasteRequested(s); };
  // The keys go to the grid from the start, not to the page tabs that come
  // first in the window's tab order: typing goes to its current cell.
  DataGrid->setFocus(Qt::OtherFocusReason);

  // The recently used files: ten, kept under their own key.
  ReOpenMenu1 = new TReOpenMenu(this);
  ReOpenMenu1->setObjectName("ReOpenMenu1");
  ReOpenMenu1->SetMaxItems(10);
  ReOpenMenu1->SetRegistryPath("\\Software\\Quillorane\\Files");
  ReOpenMenu1->SetParentMenuItem(RecentlyUsed);
  ReOpenMenu1->OnClick = [this](QObject* sender, const std::string& name) { ReOpenMenu1Click(sender, name); };
  // Saves killed midway (a crash, a power cut) leave their temporary files
  // beside the files last used; they go now, in the background: a recent
  // file on a network share that no longer answers must not hold the start.
  RemoveLeftoverTempFilesInBackground(ReOpenMenu1->Items());
  // So do the workbooks such saves were building in the temporary folder.
  RemoveLeftoverTempFilesInBackground({std::string()}, std::chrono::seconds(2),
                                      [](const std::string&) { return RemoveLeftoverWorkbookFiles() >= 0; });

  // Closing with edited cells offers to save them first.
  SaveModifiedDataPrompt = [this] { return SaveModifiedDataBeforeLeaving(); };
  // Destroyed by another program, the window left a process without one.
  connect(new TWindowDestroyWatch(this), &TWindowDestroyWatch::Destroyed, this, &TMain::WindowDestroyedOutside);

  SaveDialog.Title = "Save to file";
  SaveDialog.DefaultExt = "txt";
  SaveDialog.OverwritePrompt = true;
  SaveDialog.FileMustExist = true;

  // Commands stay disabled until their handlers exist.
  for (QAction* a : findChildren<QAction*>()) {
    // The recently used files' entries work from the start.
    if (a->isSeparator() || a->menu() || qobject_cast<TMRUMenuItem*>(a)) continue;
    UnbuiltCommands.insert(a);
  }
  for (QMenu* m : {Statistics1, EquivalenceTest1, RecentlyUsed}) UnbuiltCommands.insert(m->menuAction());
  for (QAction* a : {ExitItem, ExitBtn, About1, OpenItem, OpenBtn, Paste1, PasteBtn, Cut1, CutBtn, Filter1,
                     Findnonnumericvalue1, SetGroupSort, DateFormat, SetDecimals, Setdetectionlevels1,
                     RecentlyUsed->menuAction()})
    MarkCommandBuilt(a);
  // Each commands file marks its own (the list in StartUp.cpp).
  MarkBuiltCommands(*this);
  // Every page graph opens the zoom window on a double-click.
  TGraph::DefaultOpenZoom = [this](TGraph& graph) { OpenZoomWindow(graph); };
  for (QAction* a : UnbuiltCommands) a->setEnabled(false);

  FormCreate();
}

TMain::~TMain() {
  TGraph::DefaultOpenZoom = nullptr;
  if (!Closed) FormClose();
  GridCells.reset();
  if (Main == this) Main = nullptr;
}

bool TMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == MainMenu) {
    if (event->type() == QEvent::MouseButtonPress) MenuOpenedByMouse = true;
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::Shortcut) MenuOpenedByMouse = false;
  } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
             MenuOpenedByMouse && qobject_cast<QMenu*>(watched)) {
    // The menu closes itself and puts the menu bar in its keyboard mode,
    // which a second Escape leaves.
    MenuOpenedByMouse = false;
    const QPointer<QWidget> back = focusWidget() != MainMenu ? focusWidget() : nullptr;
    const bool handled = watched->event(event);
    // A cell editor that had the keys closes as the menu bar takes them:
    // its grid has them back.
    QWidget* target = back;
    while (target && !target->isVisible() && target != this) target = target->parentWidget();
    if (target && target != this && focusWidget() == MainMenu) {
      QKeyEvent leave(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(MainMenu, &leave);
      target->setFocus(Qt::PopupFocusReason);
    }
    return handled;
  }
  if (event->type() == QEvent::ToolTip && watched->property("ShowHint") == QVariant(false)) return true;
  return QMainWindow::eventFilter(watched, event);
}

void TMain::MarkCommandBuilt(QAction* command) { UnbuiltCommands.remove(command); }

void TMain::BindCommand(QAction* command, void (TMain::*handler)()) {
  connect(command, &QAction::triggered, this, handler);
  MarkCommandBuilt(command);
}

bool TMain::CommandBuilt(QAction* command) const { return !UnbuiltCommands.contains(command); }

void TMain::SetCommandEnabled(QAction* command, bool enabled) {
  command->setEnabled(enabled && CommandBuilt(command));
}

void TMain::SetCommandEnabled(QMenu* menu, bool enabled) { SetCommandEnabled(menu->menuAction(), enabled); }

void TMain::FormCreate() {
  HelpSystem = new TAppHelpSystem(HelpFolderPath(), 0, "");
  UpperLimitFactor = 1.1;
  LowerLimitFactor = 0.9;
  ExcelAvailable = IsExcelAvailable();
  if (ExcelAvailable) OpenFilter = ExcelOpenFilter;
  DataFileName = NoFileName;
  ReadSettings();
  UpdateAnalysisMenus();
  TFont textFont;
  textFont.Name = TextFontName;
  textFont.Size = TextSize;
  textFont.Style = StyleFromIndex(ResultTextStyle);
  TextMetrics = std::make_unique<TQtFontMetrics>();
  BigText = std::make_unique<TTextTable>(TextMetrics.get());
  BigText->Caption = "Quillorane";
  BigText->SetFilename("");
  BigText->SetFont(textFont);
  ColumnList = new TStringList(false);
  ModelList = new TModelList();
  FilterLines.clear();
  ScreenCursors()[1] = QCursor(Qt::PointingHandCursor);  // the hand cursor
  ImageList1 = LoadToolbarImages(style());
  QAction* const order[] = {OpenBtn, saveBtn, PrintBtn, CopyButton, PasteBtn, CutBtn, AxesBtn, ZoomBtn, UnZoomBtn, ExitBtn};
  const int imageIndex[] = {0, 2, 3, 5, 6, 4, 7, 11, 12, 10};
  for (size_t i = 0; i < std::size(order); ++i)
    order[i]->setIcon(QIcon(QPixmap::fromImage(ImageList1[imageIndex[i]])));
  CutBtn->setIcon(QIcon(QPixmap::fromImage(CutButtonImage())));

  // Centred on the screen first, then placed by the screen's size.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    const TRect g = MainWindowGeometry(s.width(), s.height());
    setGeometry(g.Left, g.Top, g.Width(), g.Height());
  }
  SetNumberSeparators();
  HintWindow = new QWidget(this, Qt::ToolTip);
  HintWindow->setObjectName("HintWindow");
  ResultLog = new TResultLog;
  // The graphs' quantile lines are fitted by the quantile regression.
  InstallQuantileLineFit();
  // The trend engines write their notices into the result log.
  SetResultLogWriter([this](const TReportLine& line, TResultLineKind kind) {
    if (ResultLog) ResultLog->Add(line, kind);
  });
  // Flow adjustment by GAM in the trend tests fits through the models' smoother.
  SetGamSmoothService(GamSmoothWithTests);
  // Saved and copied HTML reports show their graphs as PNG pictures.
  SetPngPictureDrawer(MetafileFilePngBytes);
  SeriesLineColors = DefaultSeriesColors;
  SeriesFillColors = DefaultSeriesColors;
  UpdateCommandStates();
}

void TMain::UpdateAnalysisMenus() {
  const bool loaded = DataFileName != NoFileName;
  SetCommandEnabled(Findnonnumericvalue1, loaded && MainPage->currentWidget() == DataSheet);
  for (QAction* a : {Filter1, Scatterplot1, Statistics1->menuAction(), Boxplot1, OverallStatistics1, CuSum1,
                     Linearregression1, GAMs1, Loess1, SeasonalKendallTest1, MannKendalltrendtest1,
                     Falsediscoveryrate1, Autocorrealation1, KruskalWallis, EquivalenceTest1->menuAction(),
                     Quantileregression1, Leastabsolutedeviationregression1, Eventanalysis1, Seasonalplot1,
                     Seasonalplot2, Seasonalitytest1})
    SetCommandEnabled(a, loaded);
  FilePanel0->setText(QString::fromStdString("File : " + FileNamePart(DataFileName)));
}

void TMain::FreeColumnList(TStringList*& list) {
  if (list) {
    for (int i = list->Count() - 1; i >= 0; --i) {
      delete list->Objects(i);
      list->SetObject(i, nullptr);
    }
    delete list;
  }
  list = nullptr;
}

// Runs in the crash path: it names the file without looking at it. The
// reporter looks at every file it is given within a bound (a share that
// does not answer would hold the report for ever), drops one that is not
// there, and lets the user see and untick what goes.
void TMain::DeroroLog1AttachedFilesRequest(TObject*, const void*, TStringList& attachedFiles) {
  if (!OpenFileDialog.FileName.empty()) attachedFiles.Add(OpenFileDialog.FileName);
}

void TMain::ExitItemClick() { close(); }

void TMain::About1Click() {
  auto* box = new TAboutBox(this);
  AboutBox = box;
  try {
    ModalUI().ShowModal(*box);
  } catch (...) {
    AboutBox = nullptr;
    delete box;
    throw;
  }
  AboutBox = nullptr;
  delete box;
}

bool TMain::FormCloseQuery() {
  // Edited cells are offered for saving first; Cancel, or a save that did
  // not happen, keeps the window open with the edits.
  return !DataIsModified() || !SaveModifiedDataPrompt || SaveModifiedDataPrompt();
}

void TMain::WindowDestroyedOutside() {
  if (Closed || !isVisible()) return;
  // The window system's window is gone while the widgets still stand: the
  // window is made anew, so that the question and the data can be seen.
  if (QWindow* window = windowHandle()) {
    hide();
    window->destroy();
  }
  show();
  raise();
  activateWindow();
  close();
}

void TMain::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  if (!Closed) FormClose();
  event->accept();
}

void TMain::FormClose() {
  Closed = true;
  // Freeing the help system closes its windows; any other help window goes too.
  delete HelpSystem;
  HelpSystem = nullptr;
  HHCloseAll();
  SetResultLogWriter(nullptr);
  WriteSettings();
  delete HintWindow;
  HintWindow = nullptr;
  // The pictures of this run's graph copies and added graphs.
  DeleteTempPictures();
  delete ResultLog;
  ResultLog = nullptr;
  delete ModelList;
  ModelList = nullptr;
  FilterLines.clear();
  FreeColumnList(ColumnList);
  FilteredRows.Clear();
  NumericColumns.Clear();
  DateColumns.Clear();
  TextColumns.Clear();
  NumericMax.Clear();
  NumericMin.Clear();
  DateMin.Clear();
  DateMax.Clear();
  TransformData.reset();
}
