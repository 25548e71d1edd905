// The program's start-up, main window and shutdown, driven headless with the
// scripted modal interface and an in-memory settings store.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "AboutBox.h"
#include "report/AttachedFiles.h"
#include "CellPropGrid.h"
#include "Clipboard.h"
#include "CovariateAdjustment.h"
#include "DeroroLog.h"
#include "FormRegistry.h"
#include "GamOptionsDlg.h"
#include "NumEdits.h"
#include "SetDecimalPlaces.h"
#include "LADDlg.h"
#include "MemorySettingsStore.h"
#include "ModelList.h"
#include "NumberFormat.h"
#include "NumericText.h"
#include "PlotDialogs.h"
#include "PrintForms.h"
#include "QtModalUI.h"
#include "QtSettingsStore.h"
#include "ScopedSwap.h"
#include "Tolerance.h"
#include "TrendDialogs.h"
#include "TrendOptionsDlg.h"
#include "DateTime.h"
#include "QuilloraneMain.h"
#include "Splashscreen.h"
#include "StartUp.h"
#include "StringList.h"
#include "TempPath.h"
#include "TestModalUI.h"
#include "TextTable.h"

namespace {
// Fails a test on any warning about a connection, so a handler named in a
// stored form that does not exist cannot slip through.
std::vector<std::string> ConnectWarnings;
void FailOnConnectWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg &&
      (message.contains("connect", Qt::CaseInsensitive) || message.contains("No such slot")))
    ConnectWarnings.push_back(message.toStdString());
}

class StartedProgram : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSharedSettings();
    ConnectWarnings.clear();
    previousHandler = qInstallMessageHandler(FailOnConnectWarnings);
    CreateStartupForms(forms);
  }
  void TearDown() override {
    forms.FreeAll();
    qInstallMessageHandler(previousHandler);
    EXPECT_TRUE(ConnectWarnings.empty()) << ConnectWarnings.front();
  }
  TScopedMemorySettings settings;
  TTestModalUI ui;
  TApplicationForms forms;
  QtMessageHandler previousHandler = nullptr;
};
}  // namespace

TEST(MainWindowGeometry, ScalesFromTheDesignScreen) {
  struct Case {
    int W, H, Left, Top, Width, Height;
  } cases[] = {
      {1024, 768, 128, 51, 768, 576},
      {800, 600, 100, 40, 600, 450},
      {1920, 1080, 240, 72, 1440, 810},
      {1366, 768, 171, 51, 1024, 576},  // 1366*600/800 = 1024.5, truncated
  };
  for (const auto& c : cases) {
    const TRect r = MainWindowGeometry(c.W, c.H);
    EXPECT_EQ(r, Rect(c.Left, c.Top, c.Left + c.Width, c.Top + c.Height)) << c.W << "x" << c.H;
  }
}

TEST(SplashHold, TheSplashStaysOverTheStartUpFormsUntilTheHoldEnds) {
  using namespace std::chrono;
  TScopedMemorySettings settings;
  TTestModalUI ui;
  ResetSharedSettings();
  // A start just before a steady-clock day boundary: the hold runs on across it.
  const auto start = steady_clock::time_point(hours(23 * 24 + 23) + minutes(59) + seconds(58));
  auto now = start;
  TStartOptions options;
  options.ShowMainWindow = false;
  options.Now = [&] {
    const auto t = now;
    now += seconds(1);  // making the forms takes time on the clock
    return t;
  };
  std::vector<steady_clock::time_point> waits;
  bool splashShown = false, formsMade = false;
  options.SleepUntil = [&](steady_clock::time_point until) {
    waits.push_back(until);
    splashShown = Splashscreen != nullptr && Splashscreen->isVisible();
    formsMade = Main != nullptr && LADDlg != nullptr;
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);  // end the message loop at once
  };
  EXPECT_EQ(ProgramMain(*qApp, options), 0);
  // One wait, for the hold counted from the start (the forms' time included),
  // with the splash over the finished forms; it is gone after the hold.
  EXPECT_EQ(waits, std::vector<steady_clock::time_point>{start + milliseconds(4550)});
  EXPECT_TRUE(splashShown);
  EXPECT_TRUE(formsMade);
  EXPECT_EQ(Splashscreen, nullptr);
  EXPECT_EQ(Main, nullptr);
  EXPECT_EQ(LADDlg, nullptr);  // no form variable outlives its form
}

// A settings file damaged or edited by hand, with values of the wrong kind
// and far out of range: each falls back to its default, so dates and
// numbers in a report stay readable.
TEST_F(StartedProgram, StoredSettingsOutsideTheirRangesFallBackToDefaults) {
  const std::string ini = TempTestPath("settings_garbage.ini").string();
  std::filesystem::copy_file(TestDataPath("hostile/settings_garbage.ini"), ini,
                             std::filesystem::copy_options::overwrite_existing);
  {
    TQtSettingsStore store(ini);
    TScopedSwap swap(SetSettingsStore, static_cast<ISettingsStore*>(&store));
    Main->ReadSettings();
  }
  std::filesystem::remove(ini);
  EXPECT_EQ(ShortDateFormat, "d/mm/yy");
  EXPECT_EQ(Decimals, 2);
  EXPECT_EQ(Main->TextFontName, "Arial");
  EXPECT_EQ(Main->TextSize, 8);
  EXPECT_EQ(Main->TextStyle, 0);
  EXPECT_EQ(Main->TableFontSize, 10);
  EXPECT_EQ(ResultTextStyle, 0);
  EXPECT_EQ(DefaultTitleFontSize, 12);
  EXPECT_EQ(DefaultAxesFontSize, 10);
  EXPECT_EQ(DefaultLegendFontSize, 7);
  EXPECT_EQ(Main->TableBodyColor, clBlack);
  EXPECT_EQ(Main->TableBodyBackground, clWhite);
  EXPECT_EQ(Main->TableHeadingBackground, clTeal);
  EXPECT_EQ(Main->TableHeadingColor, clWhite);
  EXPECT_EQ(DateToStr(EncodeDate(2021, 3, 15)), "15/03/21");
}

// The trend dialogs showed each list's caption twice ("Covariate (e.g.,
// flow) :" beside "Covariate", "By Group :" beside "By group"), and the Box
// plot dialog was titled "Descriptive statistics".
TEST_F(StartedProgram, DialogsNameTheirListsOnceAndTheBoxPlotIsTitledAsIs) {
  for (QWidget* form : std::initializer_list<QWidget*>{MannKendallDlg, KendallDlg, AutoCorrelationDlg}) {
    SCOPED_TRACE(form->objectName().toStdString());
    int covariate = 0, group = 0;
    for (const QLabel* label : form->findChildren<QLabel*>()) {
      const QString text = label->text().toLower();
      covariate += text.startsWith("covariate") ? 1 : 0;
      group += text.startsWith("by group") ? 1 : 0;
    }
    EXPECT_EQ(covariate, 1);
    EXPECT_EQ(group, 1);
  }
  EXPECT_EQ(BoxPlotDlg->windowTitle().toStdString(), "Box plot");
}

TEST_F(StartedProgram, CreatesFormsInOrderAndStartsWithoutData) {
  EXPECT_EQ(forms.Names(),
            (std::vector<std::string>{"Main", "ZoomGraph", "GamsDlg", "SetDecimalPlaces", "ScatterplotDlg", "LoessDlg", "FilterDlg", "GamOptionsDlg", "SelModelDialog", "RenameDlg", "SeasonTrendDlg", "DetectDlg", "ContourOptionsDlg",
                                      "ColorEditor", "SeasonallyAdjustedEquivalenceDlg", "BoxPlotDlg", "CuSumPlotDlg", "AboutBox", "GAMCriteria", "AttrbEditDlg", "EventDlg", "FDRDlg", "KendallDlg", "AutoCorrelationDlg", "MannKendallDlg",
                                      "PolyDlg", "PrnStatusForm", "GoPageForm", "FontTableDialog", "SeasonDlg", "SeasonPlotDlg", "KruskalDlg", "LADDlg",
                                      "LSQDlg", "PearsonDlg", "EquivalenceDlg", "StatisticsDlg"}));
  EXPECT_NE(PrnStatusForm, nullptr);
  EXPECT_NE(GoPageForm, nullptr);
  ASSERT_NE(Main, nullptr);
  EXPECT_EQ(Main->windowTitle().toStdString(), "Trend and Equivalence Analysis");
  EXPECT_EQ(Main->FilePanel0->text().toStdString(), "File : No File");
  EXPECT_EQ(Main->DataFileName, "No File");
  EXPECT_EQ(Main->MainPage->count(), 5);
  EXPECT_TRUE(Main->MainPage->isTabVisible(0));
  for (int i = 1; i < 5; ++i) EXPECT_FALSE(Main->MainPage->isTabVisible(i));
  EXPECT_EQ(UpperLimitFactor, 1.1);
  EXPECT_EQ(LowerLimitFactor, 0.9);
  ASSERT_NE(Main->ColumnList, nullptr);
  ASSERT_NE(Main->ModelList, nullptr);
  EXPECT_EQ(Main->ModelList->Count(), 0);
  ASSERT_NE(Main->ResultLog, nullptr);
  EXPECT_EQ(Main->ImageList1.size(), 13u);
  ASSERT_NE(Main->BigText, nullptr);
  EXPECT_EQ(Main->BigText->Caption, "Quillorane");
  EXPECT_EQ(Main->BigText->Filename(), "");
  EXPECT_EQ(Main->BigText->Font().Name, "Arial");
  EXPECT_EQ(Main->BigText->Font().Size, 8);
  EXPECT_EQ(SeriesLineColors, DefaultSeriesColors);
  // The data grid as its page stores it: editing options on, yet not editable.
  EXPECT_EQ(Main->DataGrid->Options(), goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect |
                                           goRowSizing | goColSizing | goEditing | goTabs | goAlwaysShowEditor);
  EXPECT_FALSE(Main->DataGrid->Editable());
  EXPECT_FALSE(Main->DataGrid->EditorMode());

  // Before any load the filter, the search and every analysis command are off.
  for (QAction* a : {Main->Filter1, Main->Findnonnumericvalue1, Main->MannKendalltrendtest1,
                     Main->SeasonalKendallTest1, Main->Statistics1->menuAction(), Main->GAMs1, Main->Loess1,
                     Main->N2Dplot1, Main->Savemodel1, Main->Save1, Main->Print1})
    EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_FALSE(Main->PearsoncCorrelation1->isVisible());
  EXPECT_TRUE(Main->ExitItem->isEnabled());
  EXPECT_TRUE(Main->About1->isEnabled());
  EXPECT_EQ(Main->ExitItem->shortcut(), QKeySequence("Alt+X"));
  EXPECT_EQ(Main->OpenBtn->toolTip().toStdString(), "Open file");
  EXPECT_EQ(Main->ToolBar2->widgetForAction(Main->ZoomBtn)->property("ShowHint"), QVariant(false));
  EXPECT_TRUE(Main->UnZoomBtn->toolTip().isEmpty());
  // The main window's context menu names every entry it offers: the toolbar's
  // too.
  std::unique_ptr<QMenu> bars(Main->createPopupMenu());
  ASSERT_TRUE(bars);
  for (QAction* a : bars->actions()) {
    if (!a->isSeparator()) {
      EXPECT_FALSE(a->text().isEmpty()) << a->objectName().toStdString();
    }
  }
  EXPECT_EQ(Main->ToolBar2->toggleViewAction()->text().toStdString(), "Toolbar");
}

TEST_F(StartedProgram, EveryRegisteredFormBuildsWithoutConnectWarnings) {
  // Forms made only on demand (search, column chooser, splash, progress) are
  // built here too; the fixture fails the test on a connect warning.
  std::vector<std::string> names;
  TMain* const startupMain = Main;
  for (const auto& form : RegisteredForms()) {
    SCOPED_TRACE(form.Name);
    std::unique_ptr<QWidget> built(form.Create());
    ASSERT_NE(built, nullptr);
    // Every number box of a setting takes a number typed beyond its range as
    // the nearest limit: a plain spin box keeps a prefix of it ("150" as a
    // span of 15 %). The print preview's page box belongs to the HTML viewer,
    // which links none of the program's controls; a prefix there only shows
    // another page.
    for (QSpinBox* box : built->findChildren<QSpinBox*>()) {
      if (form.Name != "TGoPageForm") {
        EXPECT_NE(qobject_cast<TSpinEdit*>(box), nullptr) << box->objectName().toStdString();
      }
    }
    built.reset();
    Main = startupMain;  // a second main window takes the global while it lives
    names.push_back(form.Name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "a form registered twice";
  // Forms of every library are registered, and none has gone missing: there
  // were twenty-one stored forms when the registry began.
  for (const char* name :
       {"TMain", "TFindDlg", "TSelectColDlg", "TSplashscreen", "TProgress", "TSeasonDlg", "TLADDlg", "TLoessDlg"})
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), std::string(name))) << name;
  EXPECT_GE(names.size(), 21u);
}

// The preferences dialog opens with the keys on its number each time, as at
// its first opening: shown again it kept them on the button that closed it,
// so digits typed into it went nowhere.
TEST_F(StartedProgram, PreferencesOpenWithTheKeysOnTheirNumber) {
  TSetDecimalPlaces& dlg = *SetDecimalPlaces;
  for (const bool dateFormat : {false, false, true}) {
    SCOPED_TRACE(dateFormat ? "Date format" : "Set decimal digits");
    dlg.DateGrp->setVisible(dateFormat);
    dlg.BeforeShow();
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QWidget* const expected = dateFormat ? static_cast<QWidget*>(dlg.DayFirstBtn) : dlg.SpinEdit1;
    // The control the window gives the keys to whenever it is active.
    EXPECT_EQ(dlg.focusWidget(), expected);
    dlg.OKBtn->setFocus();  // the user tabbed to OK and pressed it
    dlg.hide();
  }
}

// File > "Save as..." and "Printer setup..." both took S, so Alt+F, S only
// moved between them; several File and Edit items had no key at all. In
// every menu each key opens one item, and every File and Edit item has one.
TEST_F(StartedProgram, EachMenuItemHasAnAccessKeyOfItsOwn) {
  const std::function<void(QMenu*, bool)> check = [&check](QMenu* menu, bool everyItem) {
    SCOPED_TRACE(menu->title().toStdString());
    std::map<int, std::string> taken;
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() || !a->isVisible()) continue;
      const QKeySequence key = QKeySequence::mnemonic(a->text());
      if (key.isEmpty()) {
        EXPECT_FALSE(everyItem) << "no access key: " << a->text().toStdString();
      } else {
        const auto [at, added] = taken.emplace(key[0].toCombined(), a->text().toStdString());
        EXPECT_TRUE(added) << a->text().toStdString() << " and " << at->second << " share a key";
      }
      if (a->menu()) check(a->menu(), everyItem);
    }
  };
  for (QAction* a : Main->MainMenu->actions())
    if (a->menu()) check(a->menu(), a->menu() == Main->FileMenu || a->menu() == Main->Edit1);
}

TEST_F(StartedProgram, CommandsWithoutHandlersStayDisabledWhenDataIsLoaded) {
  Main->DataFileName = "/data/river.csv";
  Main->UpdateAnalysisMenus();
  EXPECT_EQ(Main->FilePanel0->text().toStdString(), "File : river.csv");
  // A built analysis command follows the data; a command whose handler is
  // not built stays off whatever is asked.
  EXPECT_TRUE(Main->GAMs1->isEnabled());
  Main->DataFileName = NoFileName;
  Main->UpdateAnalysisMenus();
  EXPECT_FALSE(Main->GAMs1->isEnabled());
  for (QAction* a : Main->findChildren<QAction*>())
    if (!Main->CommandBuilt(a)) {
      Main->SetCommandEnabled(a, true);
      EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
      break;
    }
}

// A file name with markup characters is shown as it is: "x<i>&y.csv" was
// drawn as markup in the status bar (an italic "&y.csv"). So are the axis
// titles (variable names) in the graph options.
TEST_F(StartedProgram, FileAndVariableNamesShowAsText) {
  Main->DataFileName = "/data/x<i>&y.csv";
  Main->UpdateAnalysisMenus();
  EXPECT_EQ(Main->FilePanel0->text().toStdString(), "File : x<i>&y.csv");
  for (const QLabel* label : std::initializer_list<const QLabel*>{Main->FilePanel0, Main->FilePanel1, GamOptionsDlg->XLabel,
                                                                  GamOptionsDlg->YLabel, GamOptionsDlg->Zlabel})
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST_F(StartedProgram, EngineNoticesReachTheResultLog) {
  WriteResultLogLine("GAM flow adjustment not applied", rlText);
  ASSERT_EQ(Main->ResultLog->Count(), 1);
  EXPECT_EQ((*Main->ResultLog)[0], "GAM flow adjustment not applied");
  EXPECT_EQ(Main->ResultLog->Kind(0), rlText);
}

TEST_F(StartedProgram, GamFlowAdjustmentFitsThroughTheInstalledSmoother) {
  const TDynamicDoubleArray values = {3, 5, 4, 8, 9, 12, 11, 15, 14, 18};
  TDynamicDoubleArray flow = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, residuals;
  double explained = 0;
  ASSERT_TRUE(AdjustForCovariate(values, flow, cmGam, 0.3, 1, 3, residuals, explained));
  EXPECT_EQ(residuals.Length(), values.Length());
  EXPECT_GT(explained, 0.9);
  EXPECT_EQ(Main->ResultLog->Count(), 0);  // no "GAM flow adjustment not applied"
}

TEST_F(StartedProgram, AboutBoxIsMadeAnewAndFreed) {
  ui.AnswerModal(mrOk);
  TAboutBox* startupInstance = AboutBox;
  Main->About1->trigger();
  EXPECT_EQ(ui.Log, std::vector<std::string>{"ShowModal TAboutBox"});
  EXPECT_EQ(AboutBox, nullptr);
  AboutBox = startupInstance;  // the start-up instance still belongs to the application
}

// The crash path's handler names the last opened file without looking at
// it (a share that does not answer would hold the report): the reporter's
// bounded look drops a file that is no longer there.
TEST_F(StartedProgram, CrashReportNamesTheLastOpenedFileAndTheReporterDropsAMissingOne) {
  TStringList files;
  Main->DeroroLog1->CollectAttachedFiles(nullptr, files);
  EXPECT_EQ(files.Count(), 0);  // nothing chosen yet

  const auto path = TempTestPath("attached.csv");
  std::ofstream(path) << "Date,Value\n";
  Main->OpenFileDialog.FileName = path.string();
  Main->DeroroLog1->CollectAttachedFiles(nullptr, files);
  ASSERT_EQ(files.Count(), 1);
  EXPECT_EQ(files[0], path.string());
  EXPECT_EQ(crashreport::TickedFileNames(crashreport::LookAtAttachedFiles({path.string()})),
            std::vector<std::string>{path.string()});

  std::filesystem::remove(path);
  files.Clear();
  Main->DeroroLog1->CollectAttachedFiles(nullptr, files);
  ASSERT_EQ(files.Count(), 1);
  const auto looked = crashreport::LookAtAttachedFiles({files[0]});
  ASSERT_EQ(looked.size(), 1u);
  EXPECT_EQ(looked[0].State, crashreport::TAttachmentState::Missing);
  EXPECT_TRUE(crashreport::TickedFileNames(looked).empty());
}

TEST_F(StartedProgram, ClosingWithEditedCellsOffersToSaveThem) {
  int prompts = 0;
  Main->SaveModifiedDataPrompt = [&] { return ++prompts > 0; };
  // Cells of the empty grid are no data set: nothing to save.
  Main->DataGrid->SetCells(1, 1, "x");
  EXPECT_FALSE(Main->DataIsModified());
  Clipboard().SetContent({{TClipboardFormat::Text, "Site\tValue\r\nA\t1\r\n"}});
  Main->PasteBtnClick();  // a data set without a file
  Main->DataGrid->SetCells(1, 1, "edited");
  EXPECT_TRUE(Main->close());
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(Main->ResultLog, nullptr);  // the close handler freed the data structures
}

TEST(QtMessageBoxes, EscapeAnswersCancelWhereThereIsOneElseNo) {
  // Escape did nothing on "Save modified data?" at a menu (Yes and No). It
  // answers Cancel where there is one, else No; a box with neither (Abort,
  // Retry, Ignore) is answered only by its buttons.
  TQtModalUI ui;
  struct TCase {
    unsigned Buttons;
    int Expected;  // after Escape, then a click on Retry if the box is still up
  };
  for (const TCase& c : {TCase{mbYesNo, mrNo}, TCase{mbYesNoCancel, mrCancel},
                         TCase{mbAbort | mbRetry | mbIgnore, mrRetry}}) {
    bool stayedAfterEscape = false;
    QTimer::singleShot(0, [&stayedAfterEscape] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      QTest::keyClick(box, Qt::Key_Escape);
      QTimer::singleShot(20, [&stayedAfterEscape] {
        if (auto* still = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          stayedAfterEscape = true;
          still->button(QMessageBox::Retry) ? still->button(QMessageBox::Retry)->click()
                                            : still->button(QMessageBox::Yes)->click();
        }
      });
    });
    EXPECT_EQ(ui.MessageDlg("Save modified data?", TMsgDlgType::mtInformation, c.Buttons), c.Expected);
    EXPECT_EQ(stayedAfterEscape, c.Expected == mrRetry);
  }
}

TEST(QtDialogForms, EscapePressesTheCancelButton) {
  // Escape only rejected the form, whose close query then checked the
  // choices as for a close by the frame: an option dialog left incomplete
  // answered Escape with "No variables selected for analysis".
  struct TForm : TDialogForm {
    TForm() {
      auto* cancel = new QPushButton("Cancel", this);
      cancel->setObjectName("CancelBtn");
      QObject::connect(cancel, &QPushButton::clicked, this, &TDialogForm::CancelClick);
    }
    bool CloseQuery(int) override { return Cancelled; }  // incomplete unless cancelled
  } form;
  TQtModalUI ui;
  bool stayedAfterEscape = false;
  QTimer::singleShot(0, [&] {
    QWidget* shown = QApplication::activeModalWidget();
    ASSERT_EQ(shown, &form);
    QTest::keyClick(shown, Qt::Key_Escape);
    // Tied to the form, so it cannot outlive the test when Escape closed it.
    QTimer::singleShot(20, &form, [&] {
      if (form.isVisible()) {
        stayedAfterEscape = true;
        form.findChild<QPushButton*>("CancelBtn")->click();
      }
    });
  });
  EXPECT_EQ(ui.ShowModal(form), mrCancel);
  EXPECT_FALSE(stayedAfterEscape);
  EXPECT_TRUE(form.Cancelled);
}

TEST(QtDialogForms, AFormWiderThanTwoThirdsOfTheScreenShowsItsLabelsWhole) {
  // A new window is made no wider than two thirds of the screen; the
  // caption's room, set as the form's minimum width, had replaced the
  // minimum of its layout, so the GAM dialog's label beside "Convergence"
  // was cut to "Convergence threshold and max. numb".
  struct TForm : TDialogForm {
    QLabel* Label;
    explicit TForm(int wanted) {
      setWindowTitle("GAM model");
      auto* grid = new QGridLayout(this);
      auto* button = new QPushButton("Convergence", this);
      grid->addWidget(button, 0, 0);
      QString text = "Convergence threshold and max. number of iterations";
      while (fontMetrics().horizontalAdvance(text) < wanted) text += " and more";
      Label = new QLabel(text, this);
      grid->addWidget(Label, 0, 1);
    }
  };
  const QRect screen = QApplication::primaryScreen()->availableGeometry();
  for (const int wanted : {screen.width() / 4, screen.width() * 3 / 4}) {
    SCOPED_TRACE(wanted);
    TForm form(wanted);
    TQtModalUI ui;
    int shown = 0, needed = 0, formWidth = 0;
    QTimer::singleShot(0, &form, [&] {
      shown = form.Label->width();
      needed = form.Label->minimumSizeHint().width();
      formWidth = form.width();
      form.CancelClick();
    });
    ui.ShowModal(form);
    EXPECT_GT(needed, 0);
    EXPECT_GE(shown, needed);
    EXPECT_LE(formWidth, screen.width());
  }
}

TEST(QtDialogForms, AFormShownAgainKeepsItsSizeAndPlace) {
  // Qt sized a form the program never resized to its size hint at every
  // show and centred it again: a form made at start-up grew and moved on its
  // second use once a page shown meanwhile had widened its hint, and a form
  // the user had moved or sized went back.
  struct TForm : TDialogForm {
    QTabWidget* Pages;
    TForm() {
      auto* layout = new QVBoxLayout(this);
      Pages = new QTabWidget(this);
      Pages->addTab(new QLabel("short", Pages), "One");
      Pages->addTab(new QLabel(QString(150, 'w'), Pages), "Two");
      layout->addWidget(Pages);
    }
  } form;
  TQtModalUI ui;
  QRect placed, shownAgain;
  for (int pass = 0; pass < 2; ++pass) {
    form.Pages->setTabVisible(1, false);
    QTimer::singleShot(0, &form, [&, pass] {
      if (pass == 0) {
        form.Pages->setTabVisible(1, true);
        // Moved and sized by the user, through the window system.
        QWindow* window = form.windowHandle();
        window->setGeometry(QRect(window->position() + QPoint(-40, 30), window->size() + QSize(60, 20)));
        QApplication::processEvents();
        placed = QRect(form.pos(), form.size());
      } else {
        shownAgain = QRect(form.pos(), form.size());
      }
      form.CancelClick();
    });
    ui.ShowModal(form);
  }
  EXPECT_FALSE(placed.isEmpty());
  EXPECT_EQ(shownAgain, placed);
}

TEST(QtMessageBoxes, AShortTextLeavesRoomForTheWholeCaption) {
  // "2 missing values" made a box so narrow that its title bar showed
  // "Infor...tion".
  TQtModalUI ui;
  int boxWidth = 0, captionWidth = 0;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    captionWidth = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle());
    boxWidth = box->width();
    box->button(QMessageBox::Ok)->click();
  });
  ui.MessageDlg("2 missing values", TMsgDlgType::mtInformation, mbOK);
  EXPECT_GT(captionWidth, 0);
  EXPECT_GE(boxWidth, captionWidth + 100);
}

TEST(QtMessageBoxes, ALongTextScrollsWithinTheScreen) {
  // A message of 5,000 characters made a box 1,994 px high that began above
  // the screen with its buttons below it; one of 200,000 was wholly off the
  // screen and only Escape answered it. The text scrolls, the buttons show,
  // and the keys answer the box as before.
  std::string words;
  while (words.size() < 5000) words += "Value below the detection limit in column 12 of the sheet; ";
  words.resize(5000);
  std::string longWords;
  while (longWords.size() < 200000) longWords += words;
  longWords.resize(200000);
  struct TCase {
    std::string Text;
    unsigned Buttons;
    TMsgDlgBtn Default;
    int Key;
    Qt::KeyboardModifiers Modifiers;
    int Expected;
    bool InText;  // the key is pressed in the text
  };
  const TCase cases[] = {
      {words, mbYes | mbNo, mbNo, Qt::Key_Return, Qt::NoModifier, mrNo, true},
      {std::string(5000, 'x'), mbOK, mbOK, Qt::Key_Escape, Qt::NoModifier, mrOk, false},
      {longWords, mbYes | mbNo | mbCancel, mbYes, Qt::Key_N, Qt::AltModifier, mrNo, true},
      {std::string(200000, 'x'), mbYes | mbNo, mbYes, Qt::Key_Return, Qt::NoModifier, mrYes, false},
  };
  TQtModalUI ui;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Text.size() << (c.Text[0] == 'x' ? " without spaces" : " with spaces"));
    bool looked = false, unanswered = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      looked = true;
      // A box the key left up is closed, so that the test goes on.
      QTimer::singleShot(1000, box, [box, &unanswered] {
        unanswered = true;
        box->done(QMessageBox::Abort);
      });
      const QRect area = box->screen()->availableGeometry();
      EXPECT_TRUE(area.contains(box->frameGeometry())) << box->frameGeometry().y() << " " << box->height();
      for (QAbstractButton* button : box->buttons()) {
        EXPECT_TRUE(button->isVisible());
        EXPECT_TRUE(box->rect().contains(QRect(button->mapTo(box, QPoint(0, 0)), button->size())));
      }
      auto* text = box->findChild<QPlainTextEdit*>("Message");
      ASSERT_NE(text, nullptr);
      EXPECT_TRUE(text->isVisible());
      EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
      EXPECT_TRUE(text->toPlainText().startsWith(QString::fromStdString(c.Text.substr(0, 50))));
      if (c.InText) text->setFocus();
      // Through the window system, as a user's key goes.
      QTest::keyClick(box->windowHandle(), Qt::Key(c.Key), c.Modifiers);
    });
    EXPECT_EQ(ui.MessageDlgDefault(c.Text, TMsgDlgType::mtError, c.Buttons, c.Default), c.Expected);
    EXPECT_TRUE(looked);
    EXPECT_FALSE(unanswered);
  }
  // A short text keeps the message box's own label.
  bool labelled = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    labelled = label && label->isVisible() && label->text() == "2 missing values";
    EXPECT_EQ(box->findChild<QPlainTextEdit*>(), nullptr);
    box->button(QMessageBox::Ok)->click();
  });
  EXPECT_EQ(ui.MessageDlg("2 missing values", TMsgDlgType::mtInformation, mbOK), mrOk);
  EXPECT_TRUE(labelled);
}

TEST(QtFileDialogs, FilterNamesShowAsTheProgramWritesThem) {
  // "Files of type" showed "Delimited text file (*.csv, *.txt, *.dat)
  // (*.csv *.txt *.dat)": the patterns a second time after a name that
  // already lists them.
  TQtModalUI ui;
  for (const bool save : {false, true}) {
    QStringList shown;
    int current = -1;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
      ASSERT_NE(types, nullptr);
      for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
      current = types->currentIndex();
      dialog->reject();
    });
    TFileDialogRequest request;
    request.Filter = "Delimited text file (*.csv, *.txt, *.dat)|*.csv;*.txt;*.dat|Rich text file(*.rtf)|*.RTF|"
                     "All files|*.*|";
    request.FilterIndex = 2;
    EXPECT_FALSE(save ? ui.SaveDialog(request) : ui.OpenDialog(request));
    EXPECT_EQ(shown.join(" | ").toStdString(), "Delimited text file (*.csv, *.txt, *.dat) | Rich text file(*.rtf) | All files");
    EXPECT_EQ(current, 1);
  }
}

TEST(QtFileDialogs, TheChosenFileTypeComesBackWithItsExtension) {
  // With the names shown without their patterns, the chosen type was no
  // longer found among the dialog's filters: a results file typed as "rep1"
  // under "HTML (*.htm)" was written as text to "rep1.txt". The extension
  // comes in lower case ("*.RTF" made "rep2.RTF" beside the user's
  // "rep2.rtf", and replaced nothing without a question).
  TQtModalUI ui;
  const std::string folder = TempTestPath("quill_savedialog").string();
  std::filesystem::create_directories(folder);
  struct TCase {
    int Offered;  // the filter the program proposes
    int Picked;   // the one the user picks, 0 for none
    const char* Name;
    int Index;
    const char* File;
  };
  for (const TCase& c : {TCase{1, 0, "rep1", 1, "rep1.htm"}, TCase{1, 2, "rep2", 2, "rep2.rtf"},
                         TCase{2, 3, "rep3", 3, "rep3.txt"}}) {
    SCOPED_TRACE(c.Name);
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      if (c.Picked > 0) {
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        for (int i = c.Offered; i < c.Picked; ++i) QTest::keyClick(types, Qt::Key_Down);
        ASSERT_EQ(types->currentIndex(), c.Picked - 1);
      }
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(c.Name);
      QTest::keyClick(name, Qt::Key_Return);
    });
    TFileDialogRequest request;
    request.Filter = "HTML (*.htm)|*.htm|Rich text file(*.rtf)|*.RTF|Text file (*.txt)|*.txt|";
    request.FilterIndex = c.Offered;
    request.InitialDir = folder;
    ASSERT_TRUE(ui.SaveDialog(request));
    EXPECT_EQ(request.FilterIndex, c.Index);
    EXPECT_EQ(std::filesystem::path(request.FileName).filename().string(), c.File);
  }
  std::filesystem::remove_all(folder);
}

TEST(NumberSeparators, NumbersReadAndWriteWithAPointUnderACommaLocale) {
  // Numeric edits showed "0,05" and then refused their own text under a
  // locale with a decimal comma. scripts/setup makes de_DE.UTF-8 for this.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "no de_DE.UTF-8 locale: run scripts/setup";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  // The report numbers never go through the C locale.
  double read = 0;
  EXPECT_EQ(FormatNumber(3.14159, 2), "3.14");
  EXPECT_EQ(FormatNumber(-1234.5, 3), "-1234.500");
  EXPECT_TRUE(TryTextToFloat("0.05", read));
  EXPECT_EQ(read, 0.05);
  EXPECT_FALSE(TryTextToFloat("0,05", read));

  TScopedMemorySettings settings;
  TTestModalUI ui;
  ResetSharedSettings();
  {
    TMain main;  // the start-up puts the C conventions back for the rest
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", 3.5);
    EXPECT_STREQ(text, "3.50");
    EXPECT_EQ(FormatReal("%g", 0.05L), "0.05");
    EXPECT_EQ(FormatReal("%-9.2f", 3.14159L), "3.14     ");
    long double real = 0;
    EXPECT_TRUE(TryReadReal("0.05", real));
    EXPECT_EQ(static_cast<double>(real), 0.05);
    EXPECT_EQ(FormatNumber(0.05, 3), "0.050");
  }
  std::setlocale(LC_NUMERIC, "C");
}

TEST(Settings, EmptyStoreGivesDefaults) {
  TScopedMemorySettings settings;
  TTestModalUI ui;
  ResetSharedSettings();
  Decimals = 7;
  ShortDateFormat = "mm/d/yy";
  TMain main;
  EXPECT_EQ(Decimals, 2);
  EXPECT_FALSE(main.SetGroupSort->isChecked());
  EXPECT_EQ(main.TextFontName, "Arial");
  EXPECT_EQ(main.TextSize, 8);
  EXPECT_EQ(main.TableFontName, "Arial");
  EXPECT_EQ(main.TableFontSize, 10);
  EXPECT_EQ(main.TableHeadingColor, clWhite);
  EXPECT_EQ(main.TableHeadingBackground, clTeal);
  EXPECT_EQ(main.TableBodyColor, clBlack);
  EXPECT_EQ(main.TableBodyBackground, clWhite);
  EXPECT_EQ(DefaultAxesFontSize, 10);
  EXPECT_EQ(DefaultTitleFontSize, 12);
  EXPECT_EQ(DefaultLegendFontSize, 7);
  EXPECT_EQ(ShortDateFormat, "d/mm/yy");
  std::string here = std::filesystem::current_path().string() + "/";
  EXPECT_EQ(DataPath, here);
  EXPECT_EQ(SavePath, here);
}

TEST(Settings, WrittenAtExitAndReadAtStart) {
  TScopedMemorySettings settings;
  TTestModalUI ui;
  ResetSharedSettings();
  const std::string folder = std::filesystem::temp_directory_path().string();
  {
    TMain main;
    Decimals = 14;
    main.SetGroupSort->setChecked(true);
    main.TextColor = RGBColor(10, 20, 30);
    main.TextSize = 12;
    DataPath = folder + "/";
    SavePath = "/no/such/folder/";
    ShortDateFormat = "mm/d/yy";
    DefaultLegendFontSize = 9;
    main.close();
  }
  const auto& order = settings.Store.WriteOrder;
  ASSERT_EQ(order.size(), 23u);
  EXPECT_EQ(order.front(), "Software\\Quillorane\\File type/Import");
  EXPECT_EQ(order[7], "Software\\Quillorane\\Font/Font size");
  EXPECT_EQ(order.back(), "Software\\Quillorane\\Date/Input format");
  EXPECT_EQ(settings.Store.ReadString("\\Software\\Quillorane\\Font", "Text color"), "$001E140A");

  ResetSharedSettings();
  TMain main;
  EXPECT_EQ(Decimals, 14);
  EXPECT_TRUE(main.SetGroupSort->isChecked());
  EXPECT_EQ(main.TextColor, RGBColor(10, 20, 30));
  EXPECT_EQ(main.TextSize, 12);
  EXPECT_EQ(DataPath, folder + "/");
  EXPECT_EQ(SavePath, std::filesystem::current_path().string() + "/");  // gone folder: current one
  EXPECT_EQ(ShortDateFormat, "mm/d/yy");
  EXPECT_EQ(DefaultLegendFontSize, 9);
  EXPECT_EQ(UpperLimitFactor, 1.1);  // detection factors are never stored
}

TEST(Settings, TextSizeDecidesOverFontSize) {
  TScopedMemorySettings settings;
  TTestModalUI ui;
  settings.Store.WriteInteger("\\Software\\Quillorane\\Font", "Font size", 20);
  settings.Store.WriteString("\\Software\\Quillorane\\Font", "Table body background", "clYellow");
  settings.Store.WriteString("\\Software\\Quillorane\\Font", "Text font", "");
  TMain main;
  EXPECT_EQ(main.TextSize, 8);
  EXPECT_EQ(main.TableBodyBackground, clYellow);
  EXPECT_EQ(main.TextFontName, "Arial");
}

TEST(FreeColumnList, FreesEveryObjectAndLeavesNull) {
  struct TCounted : TObject {
    explicit TCounted(int& freed) : Freed(freed) {}
    ~TCounted() override { ++Freed; }
    int& Freed;
  };
  int freed = 0;
  TStringList* list = new TStringList();  // owns nothing: the column list's way
  list->AddObject("Record", new TCounted(freed));
  list->AddObject("Note", nullptr);
  list->AddObject("Flow", new TCounted(freed));
  TMain::FreeColumnList(list);
  EXPECT_EQ(freed, 2);
  EXPECT_EQ(list, nullptr);
  TMain::FreeColumnList(list);  // none: nothing to do
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(freed, 2);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
