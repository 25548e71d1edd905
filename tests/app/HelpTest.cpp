// The help: the start-up facts and the debug log "HHDebug.txt", the help
// system's requests through the recording help library, the help window,
// and the pages and map the build puts beside the program.
#include <gtest/gtest.h>

#include <QScreen>

#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>

#include "AppHelpSystem.h"
#include "Application.h"
#include "AllDefs.h"
#include "CellPropGrid.h"
#include "DateTime.h"
#include "EquivalenceDlg.h"
#include "EventDlg.h"
#include "FDRDlg.h"
#include "FilterDlg.h"
#include "GamOptionsDlg.h"
#include "GamsDlg.h"
#include "HelpFuncs.h"
#include "HelpMap.h"
#include "HelpWindow.h"
#include "HtmlPane.h"
#include "KruskalDlg.h"
#include "LADDlg.h"
#include "LSQDlg.h"
#include "LoessDlg.h"
#include "ui_LoessDlg.h"
#include "MemorySettingsStore.h"
#include "NumEdits.h"
#include "PearsonDlg.h"
#include "PlotDialogs.h"
#include "QuilloraneMain.h"
#include "RecordingHelpLibrary.h"
#include "SeasonalDialogs.h"
#include "SelModelDialog.h"
#include "StartUp.h"
#include "StatisticsDlg.h"
#include "TempPath.h"
#include "TestModalUI.h"
#include "TrendDialogs.h"

namespace fs = std::filesystem;

namespace {
const std::string BuiltHelp = QUILL_HELP_DIR;

std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A program folder of its own in the temporary folder, optionally with a
// help folder (its map only).
class ProgramFolder {
public:
  explicit ProgramFolder(const std::string& name, bool withHelp = true) : Dir(TempTestPath(name)) {
    fs::remove_all(Dir);
    fs::create_directories(Dir);
    if (withHelp) {
      fs::create_directories(Dir / "help");
      std::ofstream(Dir / "help" / "contexts.txt") << "173\tcontents.html\tContents\n";
    }
  }
  ~ProgramFolder() {
    DoneHelpFuncs();
    std::error_code ec;
    fs::permissions(Dir, fs::perms::owner_all, ec);
    fs::remove_all(Dir, ec);
  }
  void Start(const std::vector<std::string>& args, const std::string& temp = TempTestPath("").parent_path()) {
    std::vector<std::string> argv{Program()};
    argv.insert(argv.end(), args.begin(), args.end());
    InitHelpFuncsFor(Program(), argv, temp);
  }
  std::string Program() const { return (Dir / "quillorane").string(); }
  fs::path Log() const { return Dir / "HHDebug.txt"; }
  fs::path Dir;
};

// A trace line: the clock "hh:mm", three blanks, the text.
::testing::AssertionResult HasTrace(const std::vector<std::string>& lines, const std::string& text) {
  const std::regex stamp("^[0-2][0-9]:[0-5][0-9]   ");
  for (const std::string& l : lines)
    if (l.size() == 8 + text.size() && std::regex_search(l, stamp) && l.substr(8) == text)
      return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no trace line \"" << text << "\"";
}
}  // namespace

TEST(HelpDebugLog, DebugSwitchInAnyCaseOrBesideTheProgram) {
  struct Case {
    std::vector<std::string> Args;
    bool DebugFile;
    bool Debug;
  } cases[] = {
      {{"-DEBUG"}, false, true}, {{"-debug"}, false, true},  {{"/Debug"}, false, true},
      {{"data.txt", "/DEBUG"}, false, true}, {{}, true, true},       {{}, false, false},
      {{"--debug"}, false, false},           {{"debug"}, false, false},
  };
  for (const Case& c : cases) {
    ProgramFolder folder("help_switch");
    if (c.DebugFile) std::ofstream(folder.Dir / "debug.debug") << "";
    // A log of an earlier run goes at start, with or without the switch.
    std::ofstream(folder.Log()) << "old\n";
    folder.Start(c.Args);
    EXPECT_EQ(HelpFacts().Debug, c.Debug) << (c.Args.empty() ? "debug.debug" : c.Args.back());
    EXPECT_EQ(fs::exists(folder.Log()), c.Debug);
    DebugOut("a trace");
    EXPECT_EQ(fs::exists(folder.Log()), c.Debug);
  }
}

TEST(HelpDebugLog, HeaderAndTraceOfAHelpRequest) {
  TTestModalUI ui;
  help::TRecordingHelpLibrary library;
  ProgramFolder folder("help_trace");
  folder.Start({"-DEBUG", "data file.txt"});
  const std::string help = (folder.Dir / "help").string();
  EXPECT_EQ(HelpFacts().ModuleDir, folder.Dir.string());
  EXPECT_EQ(HelpFacts().ModuleName, "quillorane");
  EXPECT_EQ(HelpFacts().RunDir, folder.Dir.string());
  EXPECT_EQ(HelpFacts().LogDir, folder.Dir.string());
  {
    TAppHelpSystem system(help, 0, "");
    EXPECT_EQ(system.HelpContext(181), 0);
    bool callHelp = false;
    system.HelpHook(help::HELP_KEY, 0, callHelp);
    EXPECT_TRUE(callHelp);
  }
  const std::vector<std::string> lines = ReadLines(folder.Log());
  ASSERT_GE(lines.size(), 27u);
  // The header: "=" and "-" lines of 80, "!" lines without time and with
  // their padding, each value after a TAB.
  EXPECT_EQ(lines[0], std::string(80, '='));
  EXPECT_EQ(lines[1], "Log File:             \t" + folder.Log().string());
  EXPECT_EQ(lines[2].rfind("Date:                 \t", 0), 0u);
  EXPECT_EQ(lines[3].rfind("Operating System:      \tLinux ", 0), 0u);
  EXPECT_EQ(lines[8], std::string(80, '-'));
  for (const std::string& expected : {
           "EXE Path =          \t" + folder.Program(), std::string("EXE Version =       \t3.31"),
           std::string("Cmdline Param(s) =  \t-DEBUG | data file.txt"),
           "Actual CmdLine =  \t" + folder.Program() + " -DEBUG data file.txt",
           "_RunDir =           \t" + folder.Dir.string(), std::string("_ModuleName =       \tquillorane"),
           "_ModuleDir =        \t" + folder.Dir.string(), "_ModulePath =        \t" + folder.Program(),
           std::string("Module Version =       \t3.31"), std::string("_hhInstalled =      \tYES"),
           std::string("_hhVerStr =         \t3.31"), std::string("_hhFriendlyVerStr = \t"),
           std::string("_ieInstalled =      \tNO"), std::string("_ieVerStr =         \t"),
           std::string("_ieFriendlyVerStr = \t")})
    EXPECT_TRUE(HasLine(lines, expected)) << expected;
  EXPECT_EQ(lines[26], std::string(80, '='));
  // The trace, time-stamped, with its quotes.
  EXPECT_TRUE(HasTrace(lines, "TAppHelpSystem.Create(\"" + help + "\",\"\", 0)"));
  EXPECT_TRUE(HasTrace(lines, "HHHelpContext(\"" + help + "\", 181, \"\", 0)"));
  EXPECT_TRUE(HasTrace(lines, "ShowContext(\"" + help + "\", 0)"));
  EXPECT_TRUE(HasTrace(lines, "  returned - 0"));
  EXPECT_TRUE(HasTrace(lines, "HHShowError(0), \"\""));
  EXPECT_TRUE(HasTrace(lines, "TAppHelpSystem.HelpHook(257 (HELP_KEY), 0)"));
  EXPECT_TRUE(HasTrace(lines, "TAppHelpSystem.Destroy"));
  EXPECT_EQ(library.Log, (std::vector<std::string>{"ShowContext " + help + " 181", "BringToFront 1", "CloseAll"}));
}

TEST(HelpDebugLog, LineRules) {
  ProgramFolder folder("help_lines");
  folder.Start({"-debug"});
  fs::remove(folder.Log());
  for (const char* line : {"-", "=", "!bang", "-dash", "=equals", "", "text \"quoted\""}) DebugOut(line);
  const std::vector<std::string> lines = ReadLines(folder.Log());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], std::string(80, '-'));
  EXPECT_EQ(lines[1], std::string(80, '='));
  EXPECT_EQ(lines[2], "bang");
  EXPECT_EQ(lines[3], "dash");
  EXPECT_EQ(lines[4], "equals");
  EXPECT_TRUE(HasTrace({lines[5]}, ""));
  EXPECT_TRUE(HasTrace({lines[6]}, "text \"quoted\""));
}

TEST(HelpDebugLog, CommandNames) {
  const std::pair<int, const char*> cases[] = {
      {1, "1 (HELP_CONTEXT)"},
      {2, "2 (HELP_QUIT)"},
      {3, "3 (HELP_INDEX or HELP_CONTENTS)"},
      {4, "4 (HELP_HELPONHELP)"},
      {5, "5 (HELP_SETINDEX or HELP_SETCONTENTS)"},
      {8, "8 (HELP_CONTEXTPOPUP)"},
      {9, "9 (HELP_FORCEFILE)"},
      {10, "10 (HELP_CONTEXTMENU)"},
      {11, "11 (HELP_FINDER)"},
      {12, "12 (HELP_WM_HELP)"},
      {13, "13 (HELP_SETPOPUP_POS)"},
      {257, "257 (HELP_KEY)"},
      {258, "258 (HELP_COMMAND)"},
      {261, "261 (HELP_PARTIALKEY)"},
      {513, "513 (HELP_MULTIKEY)"},
      {515, "515 (HELP_SETWINPOS)"},
      {0, "0 (?\?)"},
      {6, "6 (?\?)"},
      {514, "514 (?\?)"},
      {-1, "-1 (?\?)"},
  };
  for (const auto& [command, text] : cases) EXPECT_EQ(HelpCommandText(command), text);
}

TEST(HelpDebugLog, UnwritableProgramFolderLogsToTheTemporaryFolder) {
  const fs::path temp = TempTestPath("help_tempdir");
  fs::remove_all(temp);
  fs::create_directories(temp);
  {
    // A program "folder" that is a file: nothing can be made in it, also
    // for the superuser.
    ProgramFolder folder("help_notafolder", false);
    std::ofstream(folder.Dir / "bin") << "";
    InitHelpFuncsFor((folder.Dir / "bin" / "quillorane").string(), {"quillorane", "-debug"}, temp.string());
    EXPECT_EQ(HelpFacts().LogDir, temp.string());
    EXPECT_EQ(HelpFacts().RunDir, "");
    EXPECT_FALSE(HelpFacts().hhInstalled);
    ASSERT_NE(DLog(), nullptr);
    EXPECT_EQ(DLog()->FileName(), (temp / "HHDebug.txt").string());
    EXPECT_TRUE(fs::exists(temp / "HHDebug.txt"));
  }
  if (::geteuid() != 0) {
    ProgramFolder folder("help_readonly");
    fs::permissions(folder.Dir, fs::perms::owner_read | fs::perms::owner_exec);
    folder.Start({"-debug"}, temp.string());
    EXPECT_EQ(HelpFacts().LogDir, temp.string());
    EXPECT_FALSE(fs::exists(folder.Log()));
  }
  fs::remove_all(temp);
}

TEST(HelpContextCall, PathFromTheFileNameAndMissingHelp) {
  TTestModalUI ui;
  help::TRecordingHelpLibrary library;
  ProgramFolder folder("help_path");
  folder.Start({});
  EXPECT_EQ(HHHelpContext("  /opt/my%20program/help ", 5, "", 0), 0);
  EXPECT_EQ(library.Log.front(), "ShowContext /opt/my program/help 5");
  library.Log.clear();
  // A library that shows nothing: nothing comes to the front, no message.
  library.ShowNothing = true;
  EXPECT_EQ(HHHelpContext("/x/help", 5, "", 0), 0);
  EXPECT_EQ(library.Log, std::vector<std::string>{"ShowContext /x/help 5"});
  EXPECT_TRUE(ui.Messages.empty());
}

// --- Through the main window ---------------------------------------------------

namespace {
class HelpInProgram : public ::testing::Test {
protected:
  void StartProgram(const std::string& programFolder) {
    ResetSharedSettings();
    Application::SetTitle("Quillorane");
    InitHelpFuncsFor(programFolder + "/quillorane", {programFolder + "/quillorane"}, TempTestPath("").parent_path());
    CreateStartupForms(forms);
  }
  void TearDown() override {
    forms.FreeAll();
    DoneHelpFuncs();
  }
  TScopedMemorySettings settings;
  TTestModalUI ui;
  TApplicationForms forms;
};

void ClickHelp(QWidget* form, const char* name = "HelpBtn") {
  ASSERT_NE(form, nullptr);
  auto* button = form->findChild<QAbstractButton*>(name);
  ASSERT_NE(button, nullptr) << form->objectName().toStdString();
  EXPECT_TRUE(button->isEnabled()) << form->objectName().toStdString();
  button->click();
}
}  // namespace

TEST_F(HelpInProgram, EveryRequestOpensItsContextAndReusesTheWindow) {
  help::TRecordingHelpLibrary library;
  StartProgram(fs::path(BuiltHelp).parent_path().string());
  ASSERT_TRUE(HelpFacts().hhInstalled);
  ASSERT_NE(HelpSystem, nullptr);
  EXPECT_TRUE(Main->Contents1->isEnabled());
  struct Case {
    const char* Where;
    std::function<void()> Ask;
    int Context;
  } cases[] = {
      {"Help > Contents", [] { Main->Contents1->trigger(); }, 173},
      {"F1 in the grid", [] { QTest::keyClick(Main->DataGrid, Qt::Key_F1); }, 173},
      {"F1 in the Results viewer", [] { QTest::keyClick(Main->HtmlPane1, Qt::Key_F1); }, 173},
      {"F1 in TLoessDlg", [] { QTest::keyClick(LoessDlg->Form()->VarList, Qt::Key_F1); }, 171},
      {"F1 in tFDRDlg", [] { QTest::keyClick(FDRDlg, Qt::Key_F1); }, 180},
      {"TMannKendallDlg", [] { ClickHelp(MannKendallDlg); }, 181},
      {"TAutoCorrelationDlg", [] { ClickHelp(AutoCorrelationDlg); }, 181},
      {"TKendallDlg", [] { ClickHelp(KendallDlg); }, 167},
      {"TLSQDlg", [] { ClickHelp(LSQDlg); }, 155},
      {"TLADDlg", [] { ClickHelp(LADDlg); }, 155},
      {"TPearsonDlg", [] { ClickHelp(PearsonDlg); }, 155},
      {"TLoessDlg", [] { ClickHelp(LoessDlg); }, 171},
      {"TSelModelDialog", [] { ClickHelp(SelModelDialog); }, 175},
      {"TGamsDlg", [] { ClickHelp(GamsDlg); }, 177},
      {"tFDRDlg", [] { ClickHelp(FDRDlg, "BitBtn1"); }, 180},
      {"TStatisticsDlg", [] { ClickHelp(StatisticsDlg); }, 176},
      {"TBoxPlotDlg", [] { ClickHelp(BoxPlotDlg); }, 176},
      {"TEventDlg", [] { ClickHelp(EventDlg); }, 172},
      {"TFilterDlg", [] { ClickHelp(FilterDlg); }, 178},
      {"F1 in TFilterDlg", [] { QTest::keyClick(FilterDlg->Text1, Qt::Key_F1); }, 178},
      {"TKruskalDlg", [] { ClickHelp(KruskalDlg); }, 185},
      {"TEquivalenceDlg", [] { ClickHelp(EquivalenceDlg); }, 186},
      {"TSeasonTrendDlg", [] { ClickHelp(SeasonTrendDlg); }, 184},
      {"TSeasonallyAdjustedEquivalenceDlg", [] { ClickHelp(SeasonallyAdjustedEquivalenceDlg); }, 186},
      {"TScatterplotDlg", [] { ClickHelp(ScatterplotDlg); }, 170},
      {"TCuSumPlotDlg", [] { ClickHelp(CuSumPlotDlg); }, 174},
      {"TGamOptionsDlg", [] { ClickHelp(GamOptionsDlg); }, 150},
      {"TSeasonPlotDlg with seasons", [] { ClickHelp(SeasonPlotDlg); }, 169},
      {"TSeasonPlotDlg without seasons",
       [] {
         SeasonPlotDlg->NumberofSeasons->setEnabled(false);
         ClickHelp(SeasonPlotDlg);
         SeasonPlotDlg->NumberofSeasons->setEnabled(true);
       },
       184},
  };
  for (const Case& c : cases) {
    library.Log.clear();
    c.Ask();
    EXPECT_EQ(library.Log, (std::vector<std::string>{"ShowContext " + BuiltHelp + " " + std::to_string(c.Context),
                                                     "BringToFront 1"}))
        << c.Where;
  }
  // One window for every request, until the main window closes.
  EXPECT_EQ(library.WindowsOpened, 1);
  EXPECT_TRUE(ui.Messages.empty());
  library.Log.clear();
  Main->close();
  EXPECT_EQ(HelpSystem, nullptr);
  EXPECT_EQ(library.Log, (std::vector<std::string>{"CloseAll", "CloseAll"}));
}

TEST_F(HelpInProgram, WithoutTheHelpFolderAWarningAndNothingOpens) {
  help::TRecordingHelpLibrary library;
  ProgramFolder empty("help_missing", false);
  StartProgram(empty.Dir.string());
  EXPECT_FALSE(HelpFacts().hhInstalled);
  Main->Contents1->trigger();
  ClickHelp(MannKendallDlg);
  EXPECT_TRUE(library.Log.empty());
  ASSERT_EQ(ui.Messages.size(), 2u);
  for (const auto& m : ui.Messages) {
    EXPECT_EQ(m.Text, "The help files are not installed on this PC.");
    EXPECT_EQ(m.Kind, TMsgDlgType::mtWarning);
    EXPECT_EQ(m.Caption, "Quillorane");
  }
  // A help folder without its map counts as missing too.
  ui.Messages.clear();
  fs::create_directories(empty.Dir / "help");
  StartProgram(empty.Dir.string());
  EXPECT_FALSE(HelpFacts().hhInstalled);
}

// F1 showed nothing anywhere (the grid asked for a keyword the help has no
// index of). In every dialog with a Help button it opens the page that
// button opens; in a window without one, the contents.
TEST_F(HelpInProgram, F1InEveryDialogOpensThePageOfItsHelpButton) {
  help::TRecordingHelpLibrary library;
  StartProgram(fs::path(BuiltHelp).parent_path().string());
  int dialogs = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!qobject_cast<QDialog*>(window)) continue;
    QAbstractButton* help = nullptr;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
      if (b->text().remove('&') == "Help" && b->isEnabled()) help = b;
    if (!help) continue;
    SCOPED_TRACE(window->objectName().toStdString());
    ++dialogs;
    library.Contexts.clear();
    help->click();
    ASSERT_EQ(library.Contexts.size(), 1u);
    const int page = library.Contexts[0];
    library.Contexts.clear();
    // The key goes to a control of the dialog, as a user's does.
    const QList<QWidget*> controls = window->findChildren<QWidget*>();
    QWidget* control = controls.isEmpty() ? window : controls.back();
    QTest::keyClick(control, Qt::Key_F1);
    EXPECT_EQ(library.Contexts, std::vector<int>{page});
  }
  EXPECT_GE(dialogs, 20);
  // A window without a Help button: the contents.
  QDialog plain;
  QLineEdit edit(&plain);
  library.Contexts.clear();
  QTest::keyClick(&edit, Qt::Key_F1);
  EXPECT_EQ(library.Contexts, std::vector<int>{173});
  EXPECT_TRUE(ui.Messages.empty());
  // Context requests through the application take the help system's path.
  library.Contexts.clear();
  EXPECT_TRUE(help::ApplicationHelpCommand(help::HELP_CONTEXT, 172));
  EXPECT_EQ(library.Contexts, std::vector<int>{172});
}

// --- The help window and the help folder ---------------------------------------

TEST(HelpWindow, ShowsTheContextPageAndComesToTheFront) {
  TTestModalUI ui;
  TQtHelpLibrary library;
  const help::THelpWindow first = library.ShowContext(BuiltHelp, 181);
  ASSERT_NE(first, 0u);
  THelpWindow* window = library.Window();
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->CurrentPage(), "mann_kendall.html");
  EXPECT_EQ(window->Pane->DocumentTitle, "Mann-Kendall trend test and autocorrelation");
  // Context 0 and unknown numbers open the contents page, in the same window.
  for (int context : {0, 999}) {
    EXPECT_EQ(library.ShowContext(BuiltHelp, context), first);
    EXPECT_EQ(window->CurrentPage(), "contents.html");
  }
  library.BringToFront(first);
  EXPECT_EQ(window->PageHistory(), (std::vector<std::string>{"mann_kendall.html", "contents.html"}));
  // Links between pages, Back and Forward.
  bool handled = false;
  window->Pane->OnHotSpotClick(*window->Pane, "loess.html", handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(window->CurrentPage(), "loess.html");
  window->BackBtn->click();
  EXPECT_EQ(window->CurrentPage(), "contents.html");
  EXPECT_TRUE(window->ForwardBtn->isEnabled());
  window->BackBtn->click();
  EXPECT_EQ(window->CurrentPage(), "mann_kendall.html");
  EXPECT_FALSE(window->BackBtn->isEnabled());
  window->ForwardBtn->click();
  EXPECT_EQ(window->CurrentPage(), "contents.html");
  // The topic list reaches every page without links.
  window->TopicList->item(window->TopicList->count() - 1)->setSelected(true);
  emit window->TopicList->itemClicked(window->TopicList->item(window->TopicList->count() - 1));
  EXPECT_EQ(window->CurrentPage(), "graph_options.html");
  // Other links are the viewer's business.
  handled = false;
  window->Pane->OnHotSpotClick(*window->Pane, "http://example.org/", handled);
  EXPECT_FALSE(handled);
  EXPECT_TRUE(ui.Messages.empty());
  library.CloseAll();
  EXPECT_EQ(library.Window(), nullptr);
}

TEST(HelpWindow, OpensInsideTheScreensWorkArea) {
  // On a 1400 x 900 screen the window opened with its bottom edge, status
  // line and all, below the screen.
  TTestModalUI ui;
  TQtHelpLibrary library;
  library.ShowContext(BuiltHelp, 0);
  THelpWindow* window = library.Window();
  ASSERT_NE(window, nullptr);
  const QRect screen = window->screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(window->geometry().adjusted(-4, -30, 4, 4)));
  struct TCase {
    QRect Area;  // the screen less the desktop's panels
    QRect Expected;
  };
  const QMargins frame(1, 22, 1, 4);
  const QSize standard(860, 640);  // the window's own size
  for (const TCase& c : {
           TCase{QRect(0, 0, 1400, 900), QRect(270, 139, 860, 640)},
           TCase{QRect(0, 24, 1400, 876), QRect(270, 151, 860, 640)},  // a panel along the top
           TCase{QRect(0, 0, 1024, 600), QRect(82, 22, 860, 574)},     // too low: made lower
           TCase{QRect(1920, 0, 1280, 1024), QRect(2130, 201, 860, 640)},  // the second screen
       }) {
    window->resize(standard);
    window->PlaceIn(c.Area, frame);
    EXPECT_EQ(window->geometry(), c.Expected) << c.Area.width() << "x" << c.Area.height();
    EXPECT_TRUE(c.Area.contains(window->geometry().marginsAdded(frame)));
  }
  library.CloseAll();
}

TEST(HelpWindow, StaysUsableBesideTheModalDialogThatAskedForIt) {
  TTestModalUI ui;
  TQtHelpLibrary library;
  QDialog dialog;
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  library.ShowContext(BuiltHelp, 181);
  THelpWindow* window = library.Window();
  // The window belongs to the dialog while it is open, so the dialog's
  // modality does not block it ...
  EXPECT_EQ(window->parentWidget(), &dialog);
  EXPECT_TRUE(window->isWindow());
  EXPECT_TRUE(window->isVisible());
  // ... and stands on its own, still open, once the dialog has closed.
  dialog.hide();
  EXPECT_EQ(window->parentWidget(), nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->CurrentPage(), "mann_kendall.html");
}

// F1 in a dialog, the help window's close box, then OK or Cancel: the help
// window opened again when the dialog closed. Closed stays closed, whether
// the dialog is hidden or closed.
TEST(HelpWindow, ClosedBesideADialogItStaysClosedWhenTheDialogCloses) {
  TTestModalUI ui;
  TQtHelpLibrary library;
  for (const bool closeDialog : {false, true}) {
    SCOPED_TRACE(closeDialog ? "dialog closed" : "dialog hidden");
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    library.ShowContext(BuiltHelp, 181);
    THelpWindow* window = library.Window();
    ASSERT_TRUE(window->isVisible());
    window->close();  // the close box
    QApplication::processEvents();
    ASSERT_FALSE(window->isVisible());
    if (closeDialog)
      dialog.close();
    else
      dialog.hide();
    QApplication::processEvents();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->parentWidget(), nullptr);
    // F1 later opens it again.
    library.ShowContext(BuiltHelp, 181);
    EXPECT_TRUE(window->isVisible());
    window->close();
  }
}

namespace {
// A page of the built help with every run of white space made one blank.
std::string PageText(const std::string& page) {
  std::ifstream file(BuiltHelp + "/" + page);
  std::stringstream content;
  content << file.rdbuf();
  return std::regex_replace(content.str(), std::regex("\\s+"), " ");
}

// The texts a page shows in bold between two of its texts.
std::vector<std::string> BoldNames(const std::string& text, const std::string& from, const std::string& to) {
  const size_t begin = text.find(from), end = text.find(to, begin);
  std::vector<std::string> names;
  if (begin == std::string::npos || end == std::string::npos) return names;
  const std::string part = text.substr(begin, end - begin);
  const std::regex bold("<b>([^<]*)</b>");
  for (std::sregex_iterator m(part.begin(), part.end(), bold), stop; m != stop; ++m) names.push_back((*m)[1]);
  return names;
}
}  // namespace

// The help said two-digit years 20 to 99 were 1920 to 1999, while the
// program reads them in the hundred years up to the present one (26 as
// 2026). The help's example is the program's rule.
TEST(HelpFolder, TheHelpSaysHowTwoDigitYearsAreRead) {
  const std::string text = PageText("contents.html");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m,
                                std::regex("in (\\d{4}), (\\d\\d) to 99 are read as (\\d{4}) to 1999 and 00 to "
                                           "(\\d\\d) as 2000 to (\\d{4}); 00 to 19 are always 2000 to 2019")));
  const int present = std::stoi(m[1]);
  const int start = TwoDigitYearWindowStartIn(present);
  EXPECT_EQ(std::stoi(m[2]), start % 100);
  EXPECT_EQ(std::stoi(m[3]), start);
  EXPECT_EQ(std::stoi(m[4]), present % 100);
  EXPECT_EQ(std::stoi(m[5]), present);
  for (int year = 2000; year <= 2150; ++year) EXPECT_GE(TwoDigitYearWindowStartIn(year), 1920) << year;
  // The window the program reads with is the one of this year.
  int y = 0, mo = 0, d = 0;
  DecodeDate(Today(), y, mo, d);
  EXPECT_EQ(TwoDigitYearWindowStart(), TwoDigitYearWindowStartIn(y));
  EXPECT_EQ(YearOfTwoDigits(y % 100), y);
}

// The equivalence help named the first set of a date split "Data less than
// the date split", while the dialog offers "Data on or before the date
// split" (the split date is in the first set): the page names the
// reference sets as the dialog's list does, split or not.
TEST(HelpFolder, TheEquivalencePageNamesTheReferenceSetsAsTheDialogDoes) {
  const std::vector<std::string> named = BoldNames(PageText("equivalence.html"), "Reference site", "</table>");
  QComboBox list;
  for (const bool dateSplit : {false, true}) {
    OfferReferenceSets(&list, dateSplit);
    ASSERT_EQ(list.count(), 2);
    for (int i = 0; i < list.count(); ++i)
      EXPECT_NE(std::find(named.begin(), named.end(), list.itemText(i).toStdString()), named.end())
          << list.itemText(i).toStdString();
  }
}

// The Kruskal-Wallis help promised a "Significance level (alpha)" field
// that the dialog does not show. Every choice the page names is a control
// the dialog shows, and the page gives the level the command hands to the
// false discovery rate (the dialog's hidden level, which changes none of
// the adjusted probabilities).
TEST(HelpFolder, TheKruskalWallisPageNamesOnlyWhatTheDialogShows) {
  TTestModalUI ui;
  TKruskalDlg dialog;
  const std::string text = PageText("kruskal_wallis.html");
  const std::vector<std::string> named = BoldNames(text, "<h2>Choices</h2>", "</table>");
  EXPECT_GE(named.size(), 5u);
  for (const std::string& name : named) {
    bool shown = false;
    for (QWidget* w : dialog.findChildren<QWidget*>()) {
      if (!w->isVisibleTo(&dialog)) continue;
      QString caption = w->toolTip();
      if (auto* label = qobject_cast<QLabel*>(w)) caption = label->text();
      if (auto* button = qobject_cast<QAbstractButton*>(w)) caption = button->text();
      if (auto* box = qobject_cast<QGroupBox*>(w)) caption = box->title();
      caption = caption.remove('&').trimmed();
      if (caption.endsWith(':')) caption = caption.chopped(1).trimmed();
      shown = shown || caption.toStdString() == name || w->toolTip().toStdString() == name;
    }
    EXPECT_TRUE(shown) << "the page names \"" << name << "\", which the dialog does not show";
  }
  std::ostringstream level;
  level << dialog.edtAlpha->Value();
  EXPECT_EQ(level.str(), "0.05");
  EXPECT_NE(text.find("the program runs the adjustment at a fixed level of " + level.str() +
                      ", which changes none of the figures in the report"),
            std::string::npos);
}

// The event page did not say what a blank value does to a run of samples
// that meet the condition (the command leaves the sample out: the run goes
// on, AnalysisCommands.EventAnalysisRunsOnOverABlankValue).
TEST(HelpFolder, TheEventPageSaysABlankDoesNotEndAnEvent) {
  EXPECT_NE(PageText("event_analysis.html")
                .find("a blank value inside a run of samples that meet the condition does not end the event"),
            std::string::npos);
}

// Edit > Filter had no Help button and no page, and the help nowhere said
// how to remove a filter. The page says it with the dialog's own words.
TEST(HelpFolder, TheFilterPageSaysHowToRemoveAFilter) {
  TTestModalUI ui;
  TFilterDlg dialog;
  const std::string text = PageText("filter.html");
  const std::string remove = dialog.RemoveFilterChk->text().toStdString();
  EXPECT_EQ(remove, "Remove Filter");
  EXPECT_NE(text.find("<h2>Removing a filter</h2> <p>Choose Edit &gt; Filter again, tick <b>" + remove +
                      "</b> and press OK"),
            std::string::npos);
  EXPECT_NE(text.find("\"The data filter was removed\""), std::string::npos);
}

TEST(HelpFolder, EveryContextHasAPageThatLoadsAndTheContentsLinkThemAll) {
  TTestModalUI ui;
  THelpMap map;
  ASSERT_TRUE(map.Read(BuiltHelp + "/contexts.txt"));
  EXPECT_EQ(map.Topics.front().Page, "contents.html");
  std::set<std::string> pages;
  THtmlPane pane;
  for (int context : {173, 150, 155, 167, 169, 170, 171, 172, 174, 175, 176, 177, 178, 180, 181, 184, 185, 186}) {
    const std::string page = map.PageFor(context);
    EXPECT_TRUE(context == 173 || page != map.PageFor(0)) << context << " has no page of its own";
    ASSERT_TRUE(fs::is_regular_file(BuiltHelp + "/" + page)) << page;
    pane.LoadFileAs(BuiltHelp + "/" + page, 0);
    EXPECT_EQ(pane.DocumentTitle, context == 173 ? "Quillorane Help: Contents" : map.TitleOf(page)) << page;
    EXPECT_GT(pane.DocumentHeight, 200) << page;
    pages.insert(page);
  }
  EXPECT_EQ(map.PageFor(0), "contents.html");
  EXPECT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
  // The contents page links every other page; every link of every page
  // names a page that exists.
  std::set<std::string> linked;
  const std::regex href("href=\"([^\"#]*)");
  for (const std::string& page : pages) {
    std::ifstream in(BuiltHelp + "/" + page);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    for (std::sregex_iterator m(text.begin(), text.end(), href), end; m != end; ++m) {
      EXPECT_TRUE(fs::is_regular_file(BuiltHelp + "/" + (*m)[1].str())) << page << " links " << (*m)[1];
      if (page == "contents.html") linked.insert((*m)[1]);
    }
  }
  pages.erase("contents.html");
  EXPECT_EQ(linked, pages);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
