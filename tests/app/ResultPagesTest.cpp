// The Results page and the graph pages end to end through the main window:
// the result log shown in the viewer, the scroll rule, Clear, Save as,
// Copy, the graph tiling, picture export, printing, adding graphs to the
// results, zoom and the graphs' data, with the scripted modal interface,
// the test clipboard and the recording printer.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>

#include "ColorPickers.h"
#include "CommandOutput.h"
#include "DateTime.h"
#include "FileNames.h"
#include "FileSizeLimit.h"
#include "FontCombo.h"
#include "FontTableDialog.h"
#include "Graph.h"
#include "GraphPages.h"
#include "GraphTiling.h"
#include "HtmlPane.h"
#include "LayoutSupport.h"
#include "MemorySettingsStore.h"
#include "Metafile.h"
#include "MetafilePlayer.h"
#include "PrintForms.h"
#include "Printer.h"
#include "QtModalUI.h"
#include "QtPrinter.h"
#include "QuilloraneMain.h"
#include "RtfToText.h"
#include "StartUp.h"
#include "StringList.h"
#include "Streams.h"
#include "TempPictures.h"
#include "TestCanvas.h"
#include "TestClipboard.h"
#include "TestModalUI.h"
#include "TextTable.h"

namespace fs = std::filesystem;

namespace {
std::string ViewerHtml(TTextTable& document) {
  std::unique_ptr<TMemoryStream> html = document.HTMLStream();
  return html->DataString();
}

// A started program with a data set loaded and an empty result log.
class ResultPages : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSharedSettings();
    Folder = fs::temp_directory_path() / ("quill_resultpages_" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    CreateStartupForms(forms);
    Main->resize(900, 700);
    Main->DataFileName = (Folder / "river.csv").string();
    Main->UpdateAnalysisMenus();
  }
  void TearDown() override {
    forms.FreeAll();
    fs::remove_all(Folder);
  }
  std::string File(const std::string& name) const { return (Folder / name).string(); }
  // Fills the Text appearance dialog's two font lists from these faces.
  static void LoadFaces(std::vector<TFontFace> faces) {
    TFontComboBox::SetFaceSource([faces] { return faces; });
    FontTableDialog->FontComboBox1->Loaded();
    FontTableDialog->cbTableFont->Loaded();
    TFontComboBox::SetFaceSource(nullptr);
  }
  static void AddResults(int count, const std::string& prefix = "Result ") {
    for (int i = 0; i < count; ++i)
      Main->ResultLog->Add(TReportLine(TDataText(prefix)) << std::to_string(i), rlText);
  }
  static bool Enabled(QAction* a) { return a->isEnabled(); }
  // One X-Y graph with a short series on a graph page.
  static TGraph* AddGraph(QWidget* page, TGraphKind kind = gkXY, const std::string& name = "Zinc") {
    auto* graph = new TGraph(page);
    TAxes& a = *graph->Axes;
    a.GraphKind = kind;
    a.SetXTitle("Flow");
    a.SetYTitle(name);
    a.XValues = TDynamicDoubleArray(4);
    a.YSeries = TDynamicDoubleDoublearray(1);
    a.YSeries[0] = TDynamicDoubleArray(4);
    for (int i = 0; i < 4; ++i) {
      a.XValues[i] = i + 1;
      a.YSeries[0][i] = 2.5 * (i + 1);
    }
    a.AddSeries(name, a.SeriesLineColor(0), a.SeriesFillColor(0), 0);
    a.AutoScale();
    graph->setGeometry(0, 0, 280, 200);
    graph->show();
    return graph;
  }

  TScopedMemorySettings settings;
  TTestModalUI ui;
  TTestClipboard clipboard;
  TRecordingPrinter printer;
  TPrinter* previousPrinter = SetPrinter(&printer);
  TApplicationForms forms;
  fs::path Folder;

public:
  ~ResultPages() override { SetPrinter(previousPrinter); }
};

// No printer installed: printing writes a PDF file through the Qt printer
// while this is in scope, and the printer before it comes back after.
class TPdfFilePrinter {
public:
  TPdfFilePrinter() {
    Device.setOutputFormat(QPrinter::PdfFormat);
    Qt = std::make_unique<TQtPrinter>(Device);
    Qt->PrinterInstalled = false;
    Previous = SetPrinter(Qt.get());
  }
  ~TPdfFilePrinter() { SetPrinter(Previous); }
  TPdfFilePrinter(const TPdfFilePrinter&) = delete;
  TPdfFilePrinter& operator=(const TPdfFilePrinter&) = delete;
  TQtPrinter& Printer() { return *Qt; }

private:
  QPrinter Device{QPrinter::HighResolution};
  std::unique_ptr<TQtPrinter> Qt;
  TPrinter* Previous = nullptr;
};

// The viewer lays each line of the document out as a section 100 pixels
// high, so the document's height follows the results.
void UseLineSections(THtmlPane& pane) {
  pane.Parser = [](THtmlPane&, TSectionList& root, const std::string& source, bool) {
    const int lines = static_cast<int>(std::count(source.begin(), source.end(), '\n'));
    for (int i = 0; i < lines; ++i) root.Add(std::make_unique<TFixedSection>(&root, 100, u"line", i), 0);
    return TParseResult{};
  };
}
}  // namespace

TEST(GraphTiling, ColumnsAndGeometryFromOneToNineGraphs) {
  // Graph count, client width and height, then the column count and each
  // graph's left, top, width and height.
  struct TCase {
    int Count, Width, Height, Columns;
    std::vector<std::array<int, 4>> Graphs;
  };
  const std::vector<TCase> cases = {
      {1, 700, 500, 1, {{0, 0, 700, 500}}},
      {2, 800, 300, 2, {{0, 0, 399, 285}, {399, 0, 399, 285}}},
      {3, 700, 500, 2, {{0, 0, 350, 250}, {350, 0, 350, 250}, {0, 250, 350, 250}}},
      {4, 700, 500, 2, {{0, 0, 350, 250}, {350, 0, 350, 250}, {0, 250, 350, 250}, {350, 250, 350, 250}}},
      {5, 700, 500, 2,
       {{0, 0, 232, 166}, {232, 0, 232, 166}, {0, 166, 232, 166}, {232, 166, 232, 166}, {0, 332, 232, 166}}},
      {6, 700, 500, 2,
       {{0, 0, 232, 166}, {232, 0, 232, 166}, {0, 166, 232, 166}, {232, 166, 232, 166}, {0, 332, 232, 166},
        {232, 332, 232, 166}}},
      {7, 700, 500, 3,
       {{0, 0, 232, 166}, {232, 0, 232, 166}, {464, 0, 232, 166}, {0, 166, 232, 166}, {232, 166, 232, 166},
        {464, 166, 232, 166}, {0, 332, 232, 166}}},
      {8, 1000, 400, 4,
       {{0, 0, 249, 178}, {249, 0, 249, 178}, {498, 0, 249, 178}, {747, 0, 249, 178}, {0, 178, 249, 178},
        {249, 178, 249, 178}, {498, 178, 249, 178}, {747, 178, 249, 178}}},
      {9, 700, 500, 3,
       {{0, 0, 232, 166}, {232, 0, 232, 166}, {464, 0, 232, 166}, {0, 166, 232, 166}, {232, 166, 232, 166},
        {464, 166, 232, 166}, {0, 332, 232, 166}, {232, 332, 232, 166}, {464, 332, 232, 166}}},
      // Too small for any graph: height 0 with one column.
      {3, 0, 0, 1, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Count) + " graphs on " + std::to_string(c.Width) + " x " + std::to_string(c.Height));
    const TTiling t = TileGraphs(c.Count, c.Width, c.Height);
    EXPECT_EQ(t.Columns, c.Columns);
    ASSERT_EQ(t.Graphs.size(), c.Graphs.size());
    for (size_t k = 0; k < c.Graphs.size(); ++k) {
      const TRect& r = t.Graphs[k];
      EXPECT_EQ((std::array<int, 4>{r.Left, r.Top, r.Width(), r.Height()}), c.Graphs[k]) << "graph " << k;
    }
  }
  EXPECT_EQ(TileRow(4, 3), 2);
  EXPECT_EQ(TileColumn(4, 3), 2);
}

TEST_F(ResultPages, TheResultsPageShowsTheReplayedLogAndFollowsItsCommands) {
  AddResults(3);
  Main->ActivateSheet(Main->ResultSheet);
  EXPECT_TRUE(Main->MainPage->isTabVisible(Main->MainPage->indexOf(Main->ResultSheet)));
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->ResultSheet);
  // The viewer holds the document rebuilt from the log.
  EXPECT_EQ(Main->HtmlPane1->DocumentSource, ViewerHtml(*Main->BigText));
  EXPECT_NE(Main->HtmlPane1->DocumentSource.find("Result 2"), std::string::npos);
  for (QAction* a : {Main->saveBtn, Main->Save1, Main->Clear1, Main->CopyButton, Main->Copy1, Main->PrintBtn, Main->Print1})
    EXPECT_TRUE(Enabled(a)) << a->objectName().toStdString();
  for (QAction* a : {Main->ZoomBtn, Main->Zoom1, Main->UnZoom1, Main->Copydatatoclipboard1, Main->PasteBtn, Main->CutBtn})
    EXPECT_FALSE(Enabled(a)) << a->objectName().toStdString();

  // The Data page keeps only its own commands.
  Main->ActivateSheet(Main->DataSheet);
  EXPECT_FALSE(Enabled(Main->Save1));
  EXPECT_FALSE(Enabled(Main->Clear1));
  EXPECT_TRUE(Enabled(Main->Findnonnumericvalue1));

  // Without a data set every command goes off and the pages stay as they are.
  Main->DataFileName = NoFileName;
  Main->ActivateSheet(Main->ResultSheet);
  EXPECT_FALSE(Enabled(Main->Save1));
  EXPECT_FALSE(Enabled(Main->Findnonnumericvalue1));
}

TEST_F(ResultPages, AddedResultsOpenBelowTheFormerEndAndClearStartsAtTheTop) {
  THtmlPane& pane = *Main->HtmlPane1;
  UseLineSections(pane);
  AddResults(40);
  Main->ActivateSheet(Main->ResultSheet);
  ASSERT_GT(pane.GetVerticalMaximum(), 0);
  const int formerHeight = pane.DocumentHeight;
  Main->HtmlPane1MouseMove(nullptr, 0, 1, 1);
  EXPECT_EQ(Main->ResultScrollPos, formerHeight - 32);

  // New results: the former end stands 32 pixels below the view's top.
  AddResults(20, "Later ");
  Main->ActivateSheet(Main->DataSheet);
  Main->ActivateSheet(Main->ResultSheet);
  EXPECT_GT(pane.DocumentHeight, formerHeight);
  EXPECT_EQ(pane.GetVerticalPosition(), formerHeight - 32);

  // Without new results the view opens at the end of the document.
  Main->HtmlPane1MouseMove(nullptr, 0, 1, 1);
  Main->ActivateSheet(Main->DataSheet);
  Main->ActivateSheet(Main->ResultSheet);
  EXPECT_EQ(pane.GetVerticalPosition(), pane.GetVerticalMaximum());

  // Clear empties the log, hides the page and its tab, and starts at the top.
  ui.AnswerMessage(mrYes);
  Main->Clear1->trigger();
  EXPECT_EQ(Main->ResultLog->Count(), 0);
  EXPECT_EQ(Main->ResultScrollPos, 0);
  EXPECT_FALSE(Main->MainPage->isTabVisible(Main->MainPage->indexOf(Main->ResultSheet)));
  EXPECT_NE(Main->MainPage->currentWidget(), Main->ResultSheet);
  AddResults(40);
  Main->ActivateSheet(Main->ResultSheet);
  EXPECT_EQ(pane.GetVerticalPosition(), 0);
}

// Clear keeps its shortcut Ctrl+Y, but a page that holds anything is
// emptied only when the user answers Yes; No, the default, keeps it all.
// The question says what Yes clears: on a graph page its graphs alone.
TEST_F(ResultPages, ClearAsksBeforeEmptyingAPage) {
  EXPECT_EQ(Main->Clear1->shortcut(), QKeySequence("Ctrl+Y"));
  auto expectQuestion = [&](size_t count, const char* text = "Clear all results?") {
    ASSERT_EQ(ui.Messages.size(), count);
    const TTestModalUI::TMessageRecord& m = ui.Messages.back();
    EXPECT_EQ(m.Text, text);
    EXPECT_EQ(m.Kind, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(m.Buttons, unsigned(mbYesNo));
    EXPECT_EQ(m.DefaultButton, unsigned(mbNo));
  };
  AddResults(3);
  Main->ActivateSheet(Main->ResultSheet);
  ui.AnswerMessage(mrNo);
  Main->Clear1->trigger();
  expectQuestion(1);
  EXPECT_EQ(Main->ResultLog->Count(), 3);
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->ResultSheet);
  // The pop-up menu's Clear asks the same; Yes empties the page.
  ui.AnswerMessage(mrYes);
  Main->Clear2->trigger();
  expectQuestion(2);
  EXPECT_EQ(Main->ResultLog->Count(), 0);
  EXPECT_FALSE(Main->MainPage->isTabVisible(Main->MainPage->indexOf(Main->ResultSheet)));

  QWidget* page = Main->GAMSheet;
  AddGraph(page);
  AddGraph(page, gkXY, "Copper");
  AddResults(2);
  Main->ActivateSheet(page);
  ui.AnswerMessage(mrNo);
  Main->Clear1->trigger();
  expectQuestion(3, "Clear all graphs on this page?");
  EXPECT_EQ(PageGraphs(page).size(), 2);
  EXPECT_EQ(Main->MainPage->currentWidget(), page);
  ui.AnswerMessage(mrYes);
  Main->Clear1->trigger();
  expectQuestion(4, "Clear all graphs on this page?");
  EXPECT_TRUE(PageGraphs(page).isEmpty());
  EXPECT_EQ(Main->ResultLog->Count(), 2);
  // A page without a graph has nothing to lose: no question.
  Main->MainPage->setTabVisible(Main->MainPage->indexOf(page), true);
  Main->MainPage->setCurrentWidget(page);
  Main->Clear1Click();
  EXPECT_EQ(ui.Messages.size(), 4u);
  EXPECT_TRUE(ui.Unscripted.empty());
}

// In the program's own message box, Enter at the Clear question is No.
TEST_F(ResultPages, EnterAtTheClearQuestionKeepsTheResults) {
  TQtModalUI qt;
  IModalUI* const scripted = SetModalUI(&qt);
  AddResults(2);
  Main->ActivateSheet(Main->ResultSheet);
  std::string shown, defaultButton;
  std::function<void()> answer = [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        shown = box->text().toStdString();
        if (box->defaultButton()) defaultButton = box->defaultButton()->text().toStdString();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
        return;
      }
    QTimer::singleShot(10, answer);
  };
  QTimer::singleShot(0, answer);
  Main->Clear1->trigger();
  SetModalUI(scripted);
  EXPECT_EQ(shown, "Clear all results?");
  EXPECT_EQ(defaultButton, "&No");
  EXPECT_EQ(Main->ResultLog->Count(), 2);
}

TEST_F(ResultPages, SaveAsWritesHtmlRtfAndTextAndRemembersTheFolder) {
  Main->ResultLog->Add("BeginTable|1", rlTableStart);
  Main->ResultLog->Add("Site~Median~Slope", rlTableRow);
  Main->ResultLog->Add("Waipa~1.25~-0.03", rlTableRow);
  Main->ResultLog->Add("EndTable", rlTableEnd);
  Main->ResultLog->Add(TReportLine("Trend is not significant"), rlText);
  Main->ActivateSheet(Main->ResultSheet);
  // The three filters, in order, give the three kinds.
  ui.AnswerSave(File("report.htm"), 1);
  ui.AnswerSave(File("report.rtf"), 2);
  ui.AnswerSave(File("report.txt"), 3);
  for (int i = 0; i < 3; ++i) Main->saveBtn->trigger();
  ASSERT_EQ(ui.FileRequests.size(), 3u);
  EXPECT_EQ(ui.FileRequests[0].Title, "Save to file");
  // Every pattern in lower case: the dialog gives a name the chosen type's
  // pattern, and "*.RTF" turned "report.rtf" into "report.RTF", a second
  // file beside the first.
  EXPECT_EQ(ui.FileRequests[0].Filter, "HTML (*.htm)|*.htm|Rich text file(*.rtf)|*.rtf|Text file (*.txt)|*.txt|");
  EXPECT_EQ(ui.FileRequests[0].FilterIndex, 1);
  EXPECT_EQ(SavePath, Folder.string() + "/");
  const std::string html = ReadFileBytes(File("report.htm"));
  const std::string rtf = ReadFileBytes(File("report.rtf"));
  const std::string text = ReadFileBytes(File("report.txt"));
  EXPECT_EQ(html.rfind("<html>", 0) == 0 || html.find("<html") != std::string::npos, true);
  EXPECT_NE(html.find("<td"), std::string::npos);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u);
  for (const char* word : {"Waipa", "Median", "-0.03", "Trend is not significant"}) {
    EXPECT_NE(html.find(word), std::string::npos) << word;
    EXPECT_NE(rtf.find(word), std::string::npos) << word;
    EXPECT_NE(text.find(word), std::string::npos) << word;
  }
  // A later dialog opens in the folder of the last file.
  ui.AnswerSave("");
  Main->Save1->trigger();
  EXPECT_EQ(ui.FileRequests.back().InitialDir, Folder.string() + "/");
}

// The filter decided the kind, so "r5.txt" saved with the HTML filter held
// HTML. The extension typed decides; other names take the filter's kind.
TEST_F(ResultPages, SaveAsWritesTheKindTheExtensionNames) {
  AddResults(1);
  Main->ActivateSheet(Main->ResultSheet);
  const struct {
    const char* Name;
    int Filter;
    const char* Starts;
  } cases[] = {
      {"r5.txt", 1, "Quillorane"}, {"r5.TXT", 2, "Quillorane"}, {"r5.rtf", 1, "{\\rtf1"},
      {"r5.htm", 3, "<html>"},   {"r5.HTML", 2, "<html>"},    {"r5.dat", 2, "{\\rtf1"},
      {"r5", 1, "<html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ui.AnswerSave(File(c.Name), c.Filter);
    Main->saveBtn->trigger();
    // A bare name takes the chosen filter's extension, as the dialog gives it.
    const std::string written = fs::path(c.Name).has_extension() ? c.Name : std::string(c.Name) + ".htm";
    std::string saved = ReadFileBytes(File(written));
    saved.erase(0, saved.find_first_not_of(" \r\n"));
    EXPECT_EQ(saved.substr(0, std::string(c.Starts).size()), c.Starts);
    fs::remove(File(written));
  }
}

// A report or picture that could not be written (here at a file size
// limit, as on a full disk) truncated the user's file in place, reported
// nothing, and let the failure out as a program fault. The message names
// the file and the cause, and the file that was there stays whole.
TEST_F(ResultPages, AFailedSaveIsToldAndLeavesTheFileThatWasThere) {
  AddResults(100);
  AddGraph(Main->ScatterSheet);
  const std::string before = "the user's own report";
  WriteFileBytes(File("report.htm"), before);
  WriteFileBytes(File("graph.wmf"), before);
  {
    const TFileSizeLimit limit(1024);  // below any report or picture
    ASSERT_TRUE(limit.IsActive());
    for (const auto& [page, name] : {std::pair{Main->ResultSheet, "report.htm"}, {Main->ScatterSheet, "graph.wmf"}}) {
      Main->ActivateSheet(page);
      ui.Messages.clear();
      ui.AnswerSave(File(name), 1);
      ui.AnswerMessage(mrYes);  // replace the file that is there
      Main->saveBtn->trigger();
      ASSERT_EQ(ui.Messages.size(), 2u) << name;
      EXPECT_EQ(ui.Messages[1].Text, "Cannot write file \"" + File(name) + "\". File too large") << name;
    }
  }
  EXPECT_EQ(ReadFileBytes(File("report.htm")), before);
  EXPECT_EQ(ReadFileBytes(File("graph.wmf")), before);
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Folder)) ++files;
  EXPECT_EQ(files, 2);
}

// Copying a graph and adding it to the results write a temporary picture.
// When the temporary folder could not take it (full), the failure left the
// command as a program fault for the crash reporter, and Add had put a
// picture line for a file that was never written. Now the cause is told;
// the copy still puts the metafile on the clipboard (without the HTML
// fragment, which would name the missing file) and Add adds nothing.
TEST_F(ResultPages, ATemporaryPictureThatCannotBeWrittenIsToldAndNotUsed) {
  AddGraph(Main->ScatterSheet);
  Main->ActivateSheet(Main->ScatterSheet);
  const int lines = Main->ResultLog->Count();
  clipboard.Log.clear();
  ui.Messages.clear();
  bool escaped = false;
  {
    const TFileSizeLimit limit(1024);  // below any picture
    ASSERT_TRUE(limit.IsActive());
    try {
      Main->CopyButton->trigger();
      Main->AddgraphtoResultspage1->trigger();
    } catch (const std::exception&) {
      escaped = true;
    }
  }
  EXPECT_FALSE(escaped);
  ASSERT_FALSE(clipboard.Log.empty());
  EXPECT_EQ(clipboard.Log.front(), "Set Enhanced Metafile,PNG");
  EXPECT_EQ(std::count(clipboard.Log.begin(), clipboard.Log.end(), "Add HTML Format"), 0);
  ASSERT_EQ(ui.Messages.size(), 2u);
  for (const auto& m : ui.Messages) {
    EXPECT_EQ(m.Text.rfind("Cannot write file \"", 0), 0u) << m.Text;
    EXPECT_NE(m.Text.find("File too large"), std::string::npos) << m.Text;
  }
  EXPECT_EQ(Main->ResultLog->Count(), lines);
}

// The data save and the results and picture saves share one dialog, which
// kept the last name: after the data were saved, saving the graphs proposed
// the data file itself, and a "Yes" to "... already exists. Do you want to
// replace it?" wrote a metafile over the user's data. Such a name is now
// proposed with the pictures' own extension; a name of their kind is kept.
TEST_F(ResultPages, TheGraphSaveDoesNotProposeTheDataFile) {
  AddGraph(Main->ScatterSheet);
  const struct {
    std::string Last;
    std::string Proposed;
  } cases[] = {
      {File("river.csv"), File("river.wmf")},
      {File("graphs.wmf"), File("graphs.wmf")},
      {File("report.htm"), File("report.wmf")},
  };
  Main->ActivateSheet(Main->ScatterSheet);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Last);
    Main->SaveDialog.FileName = c.Last;
    ui.FileRequests.clear();
    ui.AnswerSave("");
    Main->saveBtn->trigger();
    ASSERT_EQ(ui.FileRequests.size(), 1u);
    EXPECT_EQ(ui.FileRequests[0].FileName, c.Proposed);
  }
}

// After data saved as a text file, the Results page's Save as proposed that
// data file (or a text data file saved before the one now open), and
// "... already exists. Do you want to replace it?" had Yes the default: two
// Returns wrote the report over the data. It proposes the report's own name
// (the data's name as a page before the report's first save), and replacing
// the open data file, however its path is written, asks with No the default.
TEST_F(ResultPages, SaveAsProposesTheReportsOwnNameAndGuardsTheDataFile) {
  AddResults(2);
  const std::string data = File("rdata.txt");
  const std::string dataBytes = "Site\tValue\nA\t1.5\n";
  WriteFileBytes(data, dataBytes);
  WriteFileBytes(File("earlier.txt"), dataBytes);
  Main->DataFileName = data;
  Main->ActivateSheet(Main->ResultSheet);
  const auto proposed = [&] {
    ui.FileRequests.clear();
    ui.AnswerSave("");
    Main->saveBtn->trigger();
    return ui.FileRequests.empty() ? std::string("(no dialog)") : ui.FileRequests[0].FileName;
  };
  // The dialog's last name was a data file: the data just saved, or
  // another one saved earlier in the run.
  for (const std::string& last : {data, File("earlier.txt")}) {
    Main->SaveDialog.FileName = last;
    EXPECT_EQ(proposed(), File("rdata.htm")) << last;
  }
  EXPECT_TRUE(ui.Messages.empty());

  // The data file chosen all the same (say with the text filter): No is the
  // default and the dialog comes again; another file asks as before.
  for (const std::string& chosen : {data, File("./rdata.txt"), File("earlier.txt")}) {
    SCOPED_TRACE(chosen);
    ui.Messages.clear();
    ui.AnswerSave(chosen, 3);
    ui.AnswerMessage(mrNo);
    ui.AnswerSave("");
    Main->saveBtn->trigger();
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, FileNamePart(chosen) + " already exists.\rDo you want to replace it?");
    EXPECT_EQ(ui.Messages[0].DefaultButton, chosen == File("earlier.txt") ? 0u : unsigned(mbNo));
  }
  EXPECT_EQ(ReadFileBytes(data), dataBytes);
  EXPECT_EQ(ReadFileBytes(File("earlier.txt")), dataBytes);
  // Yes replaces it, as the user asked.
  ui.Messages.clear();
  ui.AnswerSave(data, 3);
  ui.AnswerMessage(mrYes);
  Main->saveBtn->trigger();
  EXPECT_NE(ReadFileBytes(data), dataBytes);
  WriteFileBytes(data, dataBytes);

  // Once saved, the report's own name comes back, also after the data were
  // saved again or a picture was saved.
  ui.AnswerSave(File("report.rtf"), 2);
  Main->saveBtn->trigger();
  ASSERT_TRUE(fs::exists(File("report.rtf")));
  for (const std::string& last : {data, File("graphs.wmf")}) {
    Main->SaveDialog.FileName = last;
    EXPECT_EQ(proposed(), File("report.rtf")) << last;
  }
  // A report saved over the data file is not proposed again.
  Main->ReportFileName = data;
  EXPECT_EQ(proposed(), File("rdata.htm"));
}

TEST_F(ResultPages, CopyPutsHtmlRichTextAndPlainTextOnTheClipboard) {
  Main->BigText->SetFilename(Main->DataFileName);  // as the load does
  AddResults(2);
  Main->ActivateSheet(Main->ResultSheet);
  clipboard.Log.clear();
  Main->CopyButton->trigger();
  ASSERT_FALSE(clipboard.Log.empty());
  EXPECT_EQ(clipboard.Log.front(), "Set HTML Format,Text,Rich Text Format");
  const std::string html = clipboard.GetFormat(TClipboardFormat::Html);
  EXPECT_EQ(html.substr(0, 89),
            "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:0000000089\r\nEndFragment:" +
                std::string(10 - std::to_string(html.size()).size(), '0') + std::to_string(html.size()) + "\r\n");
  EXPECT_NE(html.find("Result 1"), std::string::npos);
  // Every form opens as the page does, with the program and date and then
  // the data file: the text and the rich text started at the first result.
  const size_t captionAt = html.find("<p><b>") + 6;
  const std::string caption = html.substr(captionAt, html.find("</b></p>", captionAt) - captionAt);
  EXPECT_NE(caption.find(DateToStr(Today())), std::string::npos) << caption;
  const std::string opening = caption + "\r\nFile: " + Main->DataFileName + "\r\n";
  EXPECT_NE(html.find("<p><b>File: " + Main->DataFileName + "</b></p>"), std::string::npos);
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text).substr(0, opening.size() + 10), opening + "Result 0\r\n");
  const std::string rtf = clipboard.GetFormat(TClipboardFormat::Rtf);
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  const std::string rtfText = RtfToPlainText(rtf);
  EXPECT_EQ(rtfText.rfind(caption, 0), 0u) << rtfText;
  EXPECT_LT(rtfText.find("\nFile: " + Main->DataFileName), rtfText.find("\nResult 0")) << rtfText;
  // Copy data (the pop-up's; the Edit menu's is off here) copies the same way.
  EXPECT_FALSE(Enabled(Main->Copydatatoclipboard1));
  clipboard.Log.clear();
  Main->Copydata1->trigger();
  ASSERT_FALSE(clipboard.Log.empty());
  EXPECT_EQ(clipboard.Log.front(), "Set HTML Format,Text,Rich Text Format");
}

TEST_F(ResultPages, GraphPagesTileSaveCopyPrintAndGoIntoTheResults) {
  QWidget* page = Main->ScatterSheet;
  std::vector<TGraph*> graphs = {AddGraph(page), AddGraph(page, gkXY, "Copper"), AddGraph(page, gkXY, "Lead")};
  Main->ActivateSheet(page);
  Main->FormResize();
  const QRect client = page->contentsRect();
  const TTiling tiling = TileGraphs(3, client.width(), client.height());
  for (int k = 0; k < 3; ++k) {
    const TRect& r = tiling.Graphs[k];
    EXPECT_EQ(graphs[k]->geometry(), QRect(r.Left, r.Top, r.Width(), r.Height())) << k;
  }
  for (QAction* a : {Main->saveBtn, Main->Save1, Main->Clear1, Main->PrintBtn, Main->Print1, Main->CopyButton,
                     Main->Copy1, Main->ZoomBtn, Main->Zoom1, Main->UnZoom1, Main->Copydatatoclipboard1,
                     Main->Copydata1, Main->AddgraphtoResultspage1})
    EXPECT_TRUE(Enabled(a)) << a->objectName().toStdString();
  EXPECT_FALSE(Enabled(Main->Printpreview1));
  TDynamicIntegerArray indices;
  Main->GetGraphIndices(indices);
  ASSERT_EQ(indices.Length(), 3);
  EXPECT_EQ(PageComponents(page)[indices[2]], graphs[2]);

  // Save as: one picture of every graph, in the program's own player too.
  ui.AnswerSave(File("graphs.wmf"));
  Main->saveBtn->trigger();
  EXPECT_EQ(ui.FileRequests.back().Filter, "Windows metafile (*.wmf)|*.WMF|");
  TMetafile saved;
  saved.LoadFromFile(File("graphs.wmf"));
  int right = 0, bottom = 0;
  for (TGraph* g : graphs) {
    right = std::max(right, g->geometry().right() + 1);
    bottom = std::max(bottom, g->geometry().bottom() + 1);
  }
  EXPECT_EQ(saved.Width, right);
  EXPECT_EQ(saved.Height, bottom);
  EXPECT_EQ(saved.Header()->Description, "Quillorane graph");
  TTestCanvas played;
  EXPECT_TRUE(PlayMetafile(played, saved, Rect(0, 0, saved.Width, saved.Height)));
  EXPECT_GT(played.Calls.size(), 20u);
  EXPECT_EQ(SavePath, Folder.string() + "/");
  // The extension decides the kind: a metafile's is saved, a bare name
  // becomes one, any other is refused ("r2.htm" used to be a metafile).
  const struct {
    const char* Typed;
    const char* Written;  // nullptr: refused
  } names[] = {{"r2.EMF", "r2.EMF"}, {"r3", "r3.wmf"}, {"r2.htm", nullptr}, {"r2.png", nullptr}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.Typed);
    ui.Messages.clear();
    if (!n.Written) ui.AnswerMessage(mrOk);
    ui.AnswerSave(File(n.Typed));
    Main->saveBtn->trigger();
    if (n.Written) {
      EXPECT_TRUE(ui.Messages.empty());
      EXPECT_EQ(ReadFileBytes(File(n.Written)), ReadFileBytes(File("graphs.wmf")));
    } else {
      EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Cannot save the graphs as " + File(n.Typed) +
                                                             "\rA graph is saved as a Windows metafile: give "
                                                             "the file the extension .wmf or .emf."});
      EXPECT_FALSE(fs::exists(File(n.Typed)));
    }
  }
  // "r2" beside the user's "r2.wmf" was written as "r2.WMF" without a
  // question. It is that file, and replacing it is asked first.
  WriteFileBytes(File("r2.wmf"), "the user's picture");
  ui.Messages.clear();
  ui.AnswerSave(File("r2"));
  ui.AnswerMessage(mrNo);
  ui.AnswerSave("");
  Main->saveBtn->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"r2.wmf already exists.\rDo you want to replace it?"});
  EXPECT_EQ(ReadFileBytes(File("r2.wmf")), "the user's picture");
  ui.AnswerSave(File("r2"));
  ui.AnswerMessage(mrYes);
  Main->saveBtn->trigger();
  EXPECT_EQ(ReadFileBytes(File("r2.wmf")), ReadFileBytes(File("graphs.wmf")));
  EXPECT_FALSE(fs::exists(File("r2.WMF")));

  // Copy: the picture, then the fragment that names its temporary copy.
  clipboard.Log.clear();
  Main->CopyButton->trigger();
  ASSERT_GE(clipboard.Log.size(), 2u);
  // The metafile and, for other programs on Linux, the same picture as a PNG.
  EXPECT_EQ(clipboard.Log[0], "Set Enhanced Metafile,PNG");
  EXPECT_EQ(clipboard.Log[1], "Add HTML Format");
  const std::string pngBytes = clipboard.GetFormat(TClipboardFormat::Png);
  const QImage png = QImage::fromData(reinterpret_cast<const uchar*>(pngBytes.data()), int(pngBytes.size()), "PNG");
  EXPECT_EQ(png.size(), QSize(right, bottom));
  bool drawn = false;  // the graphs, not a blank picture
  for (int y = 0; y < png.height() && !drawn; ++y)
    for (int x = 0; x < png.width() && !drawn; ++x) drawn = png.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_TRUE(drawn);
  const std::string temp = TempPictureFiles().back();
  EXPECT_EQ(fs::path(temp).extension(), ".wmf");
  EXPECT_EQ(ReadFileBytes(temp), std::string(saved.Bytes().begin(), saved.Bytes().end()));
  const std::string fragment = "<html><head><body><img src=\"" + temp + "\" alt=\"Quillorane picture\" width=\"" +
                               std::to_string(right) + "\" height =\"" + std::to_string(bottom) +
                               "\" ></body></head></html>";
  const std::string html = clipboard.GetFormat(TClipboardFormat::Html);
  EXPECT_EQ(html.substr(89), fragment + "\r\n");
  char end[11];
  std::snprintf(end, sizeof end, "%010zu", html.size());
  EXPECT_EQ(html.substr(0, 89), "Version:0.9\r\nStartHTML:-1\r\nEndHTML:-1\r\nStartFragment:0000000089\r\nEndFragment:" +
                                    std::string(end) + "\r\n");
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::EnhMetaFile), ReadFileBytes(temp));

  // Print: all graphs on one sheet, the window enabled again afterwards.
  ui.AnswerPrint([](TPrintDialogRequest&) { return true; });
  Main->PrintBtn->trigger();
  EXPECT_EQ(printer.Documents, 1);
  ASSERT_EQ(printer.Pages.size(), 1u);
  TTestCanvas printed;
  EXPECT_TRUE(PlayMetafile(printed, printer.Pages[0], Rect(0, 0, 1000, 1400)));
  EXPECT_GT(printed.Calls.size(), 20u);
  EXPECT_TRUE(Main->isEnabled());

  // Copy data: the tables of all graphs, one after the other.
  std::string expected;
  for (TGraph* g : graphs) {
    TStringList table;
    g->Axes->GetDataTable(table);
    for (int i = 0; i < table.Count(); ++i) expected += table[i] + "\n";
  }
  Main->Copydatatoclipboard1->trigger();
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text), expected);
  EXPECT_EQ(expected.substr(0, 20), "Flow\tZinc\n1.00\t2.50\n");

  // Add graph to Results page: a picture line, shown at the next activation.
  Main->AddgraphtoResultspage1->trigger();
  const int last = Main->ResultLog->Count() - 1;
  ASSERT_GE(last, 0);
  EXPECT_EQ(Main->ResultLog->Kind(last), rlPicture);
  const std::string picture = TempPictureFiles().back();
  EXPECT_EQ((*Main->ResultLog)[last], PictureLine(picture, " Quillorane graph").Str());
  EXPECT_TRUE(fs::exists(picture));
  Main->ActivateSheet(Main->ResultSheet);
  EXPECT_NE(Main->HtmlPane1->DocumentSource.find(picture), std::string::npos);
  EXPECT_NE(Main->HtmlPane1->DocumentSource.find("Quillorane graph"), std::string::npos);

  // Zoom acts on the last graph; UnZoom scales it from its data again.
  Main->ActivateSheet(page);
  Main->Zoom1->trigger();
  EXPECT_TRUE(graphs[2]->ZoomMode);
  EXPECT_EQ(graphs[2]->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_FALSE(graphs[0]->ZoomMode);
  graphs[2]->Axes->SetXMax(100);
  graphs[2]->Unzoomed = false;
  Main->UnZoom1->trigger();
  EXPECT_FALSE(graphs[2]->ZoomMode);
  EXPECT_TRUE(graphs[2]->Unzoomed);
  EXPECT_EQ(graphs[2]->cursor().shape(), Qt::ArrowCursor);
  EXPECT_LT(graphs[2]->Axes->XMax, 100);

  // Clear frees the graphs and hides the page.
  ui.AnswerMessage(mrYes);
  Main->Clear1->trigger();
  EXPECT_TRUE(PageGraphs(page).isEmpty());
  EXPECT_FALSE(Main->MainPage->isTabVisible(Main->MainPage->indexOf(page)));
}

TEST_F(ResultPages, AScatterPageWithoutGraphsGivesWayToTheResults) {
  AddResults(1);
  Main->ActivateSheet(Main->ScatterSheet);
  Main->FormResize();
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->ResultSheet);
  EXPECT_FALSE(Main->MainPage->isTabVisible(Main->MainPage->indexOf(Main->ScatterSheet)));
}

// The contour page's Copy and Copy data were enabled and copied nothing:
// they give the plot's picture and its surface as a table.
TEST_F(ResultPages, TheContourPageCopiesItsPictureAndSurface) {
  AddGraph(Main->ContourSheet, gkContour);
  Main->ActivateSheet(Main->ContourSheet);
  clipboard.SetText("marker");
  Main->CopyButtonClick();
  EXPECT_TRUE(clipboard.HasFormat(TClipboardFormat::EnhMetaFile));
  EXPECT_FALSE(clipboard.HasFormat(TClipboardFormat::Text));
  Main->SaveBtnClick();
  EXPECT_TRUE(ui.FileRequests.empty());
  EXPECT_EQ(SavePath, "");  // from the dialog's file name, never chosen
  EXPECT_TRUE(Enabled(Main->Copydata1));
  Main->Copydata1Click();
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text).rfind("Flow\tZinc\tPredicted value", 0), 0u)
      << clipboard.GetFormat(TClipboardFormat::Text);
  Main->AddgraphtoResultspage1Click();
  ASSERT_EQ(Main->ResultLog->Count(), 1);
  EXPECT_EQ(Main->ResultLog->Kind(0), rlPicture);
}

TEST_F(ResultPages, TemporaryPicturesGoWhenTheProgramEndsAndSavedCopiesStay) {
  AddGraph(Main->ScatterSheet);
  AddGraph(Main->ScatterSheet);
  Main->ActivateSheet(Main->ScatterSheet);
  Main->CopyButtonClick();
  Main->AddgraphtoResultspage1Click();
  ui.AnswerSave(File("kept.wmf"));
  Main->SaveBtnClick();
  Main->ActivateSheet(Main->ResultSheet);
  ui.AnswerSave(File("report.htm"), 1);
  Main->SaveBtnClick();
  const std::vector<std::string> temps = TempPictureFiles();
  ASSERT_EQ(temps.size(), 4u);  // two pictures, each with the placeholder its name came from
  for (const std::string& f : temps) EXPECT_TRUE(fs::exists(f)) << f;
  const fs::path copied = Folder / "report_files" / (fs::path(temps[3]).stem().string() + "0.wmf");
  EXPECT_TRUE(fs::exists(copied));
  forms.FreeAll();
  for (const std::string& f : temps) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_TRUE(TempPictureFiles().empty());
  EXPECT_TRUE(fs::exists(File("kept.wmf")));
  EXPECT_TRUE(fs::exists(copied));
}

TEST_F(ResultPages, PopUpMenuOpensCentredBelowThePointer) {
  AddResults(3);
  Main->show();
  Main->ActivateSheet(Main->ResultSheet);
  TGraph* graph = AddGraph(Main->ScatterSheet);
  // A right click on the report, then on a graph: the pages' own menu opens
  // at the pointer, whichever child was clicked.
  for (QWidget* target : std::vector<QWidget*>{Main->HtmlPane1, graph}) {
    if (target == graph) Main->ActivateSheet(Main->ScatterSheet);
    const QPoint local(120, 60);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &event);
    ASSERT_TRUE(Main->PopupMenu1->isVisible());
    const QPoint global = target->mapToGlobal(local);
    const QRect menu = Main->PopupMenu1->geometry();
    EXPECT_LE(std::abs(menu.center().x() - global.x()), 1) << menu.x() << " " << global.x();
    EXPECT_EQ(menu.top(), global.y());
    Main->PopupMenu1->hide();
  }
}

TEST_F(ResultPages, ThePopUpMenuOffersTheGraphCommandsOnlyOnGraphPages) {
  AddResults(3);
  Main->show();
  TGraph* graph = AddGraph(Main->ScatterSheet);
  Main->ActivateSheet(Main->ScatterSheet);  // the graph page enables them
  struct TCase {
    QWidget* Page;
    QWidget* Target;
    bool Offered;
  } cases[] = {{Main->ResultSheet, Main->HtmlPane1, false}, {Main->ScatterSheet, graph, true},
               {Main->ResultSheet, Main->HtmlPane1, false}};
  for (const TCase& c : cases) {
    Main->ActivateSheet(c.Page);
    const QPoint local(120, 60);
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, c.Target->mapToGlobal(local));
    QApplication::sendEvent(c.Target, &event);
    ASSERT_TRUE(Main->PopupMenu1->isVisible());
    EXPECT_EQ(Main->AddgraphtoResultspage1->isVisible(), c.Offered);
    EXPECT_EQ(Main->Displayoptions1->isVisible(), c.Offered);
    EXPECT_TRUE(Main->Copy2->isVisible());
    Main->PopupMenu1->hide();
  }
}

TEST_F(ResultPages, TextAppearanceRestylesTheReportAndRefusesPartSizes) {
  LoadFaces({{"Arial", "TA"}, {"Georgia", "TA"}, {"Verdana", "TA"}});
  TFontTableDialog& dlg = *FontTableDialog;
  AddResults(1);
  Main->ActivateSheet(Main->ResultSheet);
  Main->TextSize = 10;
  Main->TextColor = clBlack;
  Main->TextFontName = "Verdana";
  Main->TableFontName = "Georgia";

  // Cancel changes nothing, a face picked before it included: the lists
  // open on the fonts in use again (they stood on the last pick).
  ui.AnswerModal([](TModalForm& f) {
    auto& d = dynamic_cast<TFontTableDialog&>(f);
    EXPECT_EQ(d.FontComboBox1->FontName(), "Verdana");
    EXPECT_EQ(d.cbTableFont->FontName(), "Georgia");
    d.FontComboBox1->SetFontName("Arial");
    d.cbTableFont->SetFontName("Arial");
    return int(mrCancel);
  });
  Main->Settextfont1->trigger();
  EXPECT_EQ(Main->TextSize, 10);
  EXPECT_EQ(Main->TextFontName, "Verdana");
  ui.AnswerModal(mrCancel);
  Main->Settextfont1->trigger();
  EXPECT_EQ(dlg.cbTextSize->currentText(), "10");
  EXPECT_EQ(dlg.FontComboBox1->FontName(), "Verdana");
  EXPECT_EQ(dlg.cbTableFont->FontName(), "Georgia");

  // "1." is a number but not a whole one: refused with a message, the
  // dialog stays until a whole number is given.
  ui.AnswerModal([](TModalForm& f) {
    auto& d = dynamic_cast<TFontTableDialog&>(f);
    d.cbTextSize->setCurrentText("1.");
    d.cbStyle->setCurrentIndex(1);
    d.cbTextColor->SetActiveColor(clBlue);
    d.FontComboBox1->SetFontName("Georgia");
    d.cbTableFont->SetFontName("Verdana");
    d.cbTableSize->setCurrentText("12");
    d.cbTableHeadingBackground->SetActiveColor(clNavy);
    return int(mrOk);
  });
  ui.AnswerModal([](TModalForm& f) {
    dynamic_cast<TFontTableDialog&>(f).cbTextSize->setCurrentText("14");
    return int(mrOk);
  });
  Main->Settextfont1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{FontSizeMessage});
  EXPECT_EQ(Main->TextFontName, "Georgia");
  EXPECT_EQ(Main->TextSize, 14);
  EXPECT_EQ(Main->TextColor, clBlue);
  EXPECT_EQ(Main->TextStyle, 1);
  EXPECT_EQ(Main->TableFontName, "Verdana");
  EXPECT_EQ(Main->TableFontSize, 12);
  EXPECT_EQ(Main->TableHeadingBackground, clNavy);
  // The report's style sheet follows, and the page shows it.
  EXPECT_EQ(Main->BigText->TextFont.Name, "Georgia");
  EXPECT_EQ(Main->BigText->TextFont.Style, static_cast<unsigned>(fsBold));
  EXPECT_EQ(Main->BigText->TableFont.Size, 12);
  EXPECT_EQ(Main->BigText->HTMLHeadingBackGround, clNavy);
  EXPECT_NE(Main->HtmlPane1->DocumentSource.find("Georgia"), std::string::npos);

  // Sizes: whole numbers from 1 to 99; no number at all leaves the size.
  int size = 0;
  EXPECT_EQ(ReadSizeText("12", size), TSizeText::Whole);
  EXPECT_EQ(size, 12);
  for (const char* refused : {"1.", "2.5", "0", "-1", "1e1"}) EXPECT_EQ(ReadSizeText(refused, size), TSizeText::Refused) << refused;
  for (const char* none : {"", "ab", "1x"}) EXPECT_EQ(ReadSizeText(none, size), TSizeText::NotANumber) << none;
}

// A size typed key by key is read whole: "150" stood as 15 without a word.
TEST_F(ResultPages, TextSizeTypedBeyondTheLimitIsRefusedWhole) {
  LoadFaces({{"Arial", "TA"}, {"Verdana", "TA"}});
  Main->TextSize = 10;
  Main->TableFontSize = 9;
  ui.AnswerModal([](TModalForm& f) {
    auto& d = dynamic_cast<TFontTableDialog&>(f);
    for (QComboBox* box : {static_cast<QComboBox*>(d.cbTextSize), static_cast<QComboBox*>(d.cbTableSize)}) {
      box->lineEdit()->selectAll();
      for (const QChar c : QString("150")) {
        QKeyEvent press(QEvent::KeyPress, c.unicode(), Qt::NoModifier, QString(c));
        QApplication::sendEvent(box->lineEdit(), &press);
      }
      EXPECT_EQ(box->currentText(), "150");
    }
    return int(mrOk);
  });
  ui.AnswerModal(mrCancel);
  Main->Settextfont1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{FontSizeMessage});
  EXPECT_EQ(Main->TextSize, 10);
  EXPECT_EQ(Main->TableFontSize, 9);
}

// With the stored face not installed (Arial, the default, on most Linux
// systems) the dialog opened on the list's first face. It shows the face the
// report is really drawn in, and OK without a choice keeps the stored name.
TEST_F(ResultPages, TextAppearanceShowsTheFaceReallyDrawn) {
  const std::string missing = "Quillorane No Such Face";
  const std::string drawn = TFontComboBox::DrawnFace(missing);
  ASSERT_NE(drawn, missing);
  LoadFaces({{"Aardvark", "TA"}, {drawn, "TA"}, {"Zebra", "TA"}});
  AddResults(1);
  Main->ActivateSheet(Main->ResultSheet);
  Main->TextFontName = missing;
  Main->TableFontName = missing;
  std::string shown, tableShown;
  ui.AnswerModal([&](TModalForm& f) {
    auto& d = dynamic_cast<TFontTableDialog&>(f);
    shown = d.FontComboBox1->currentText().toStdString();
    tableShown = d.cbTableFont->currentText().toStdString();
    return int(mrOk);
  });
  Main->Settextfont1->trigger();
  EXPECT_EQ(shown, drawn);
  EXPECT_EQ(tableShown, drawn);
  EXPECT_EQ(Main->TextFontName, missing);
  EXPECT_EQ(Main->TableFontName, missing);
}

// The saved HTML and RTF read by LibreOffice (tests/reference/app/
// libreoffice_report.sh made the readings from the files stored beside
// them) give the words of the program's own text file.
TEST_F(ResultPages, SavedReportsReadByAnotherProgramGiveTheTextFilesWords) {
  Main->BigText->Today = [] { return EncodeDate(2020, 3, 14); };
  Main->BigText->SetFilename("");
  Main->ResultLog->Add(TReportLine("Mann-Kendall trend test") << HeadingSuffix, rlText);
  Main->ResultLog->Add("BeginTable|1", rlTableStart);
  Main->ResultLog->Add("Site~n~Median~Sen slope~p", rlTableRow);
  Main->ResultLog->Add("Waipa~48~1.25~-0.031~0.0412", rlTableRow);
  Main->ResultLog->Add("Waikato~52~0.87~0.004~0.6630", rlTableRow);
  Main->ResultLog->Add("EndTable", rlTableEnd);
  Main->ResultLog->Add(TReportLine("Trend at Waipa is significant at the 5% level"), rlText);
  Main->ResultLog->Add(TReportLine("Values below detection limits were set to half the limit"), rlBullet);
  Main->ActivateSheet(Main->ResultSheet);
  const char* keep = std::getenv("QUILL_WRITE_REPORT_FIXTURES");
  const fs::path out = keep ? fs::path(keep) : Folder;
  ui.AnswerSave((out / "results_report.htm").string(), 1);
  ui.AnswerSave((out / "results_report.rtf").string(), 2);
  ui.AnswerSave((out / "results_report.txt").string(), 3);
  for (int i = 0; i < 3; ++i) Main->SaveBtnClick();
  if (keep) GTEST_SKIP() << "fixtures written to " << keep;

  // Words between white space; LibreOffice writes a byte-order mark and
  // keeps the RTF's cell gaps as six-per-em spaces.
  auto words = [](std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    for (size_t at; (at = text.find("\xE2\x80\x86")) != std::string::npos;) text.replace(at, 3, " ");
    std::vector<std::string> w;
    std::istringstream in(text);
    for (std::string word; in >> word;) w.push_back(word);
    return w;
  };
  const fs::path data = fs::path(QUILL_TEST_DATA_DIR) / "app";
  // The readings belong to these very files.
  EXPECT_EQ(ReadFileBytes(out / "results_report.htm"), ReadFileBytes(data / "results_report.htm"));
  EXPECT_EQ(ReadFileBytes(out / "results_report.rtf"), ReadFileBytes(data / "results_report.rtf"));
  const std::vector<std::string> ours = words(ReadFileBytes(out / "results_report.txt"));
  // Each carries the document's heading, the caption and the date; the
  // text file has it from the RTF.
  EXPECT_EQ(std::vector<std::string>(ours.begin(), ours.begin() + 2), (std::vector<std::string>{"Quillorane", "14/03/20"}));
  EXPECT_EQ(words(ReadFileBytes(data / "results_report_htm.txt")), ours);
  EXPECT_EQ(words(ReadFileBytes(data / "results_report_rtf.txt")), ours);
  EXPECT_NE(std::find(ours.begin(), ours.end(), "-0.031"), ours.end());
}

// A saved report showed its graphs as broken pictures in a browser and
// left them out of the RTF. The page shows a PNG drawn from the metafile,
// which stays beside it; the RTF embeds the metafile.
TEST_F(ResultPages, SavedReportsCarryTheirGraphs) {
  AddGraph(Main->ScatterSheet);
  Main->ActivateSheet(Main->ScatterSheet);
  Main->AddgraphtoResultspage1->trigger();
  Main->ActivateSheet(Main->ResultSheet);
  ui.AnswerSave(File("report.htm"), 1);
  ui.AnswerSave(File("report.rtf"), 2);
  Main->saveBtn->trigger();
  Main->saveBtn->trigger();
  const fs::path copies = Folder / "report_files";
  const std::string stem = fs::path(TempPictureFiles().back()).stem().string() + "0";
  TMetafile graph;
  graph.LoadFromFile((copies / (stem + ".wmf")).string());
  const QImage png(QString::fromStdString((copies / (stem + ".png")).string()), "PNG");
  ASSERT_FALSE(png.isNull());
  EXPECT_EQ(png.size(), QSize(graph.Width, graph.Height));
  int drawn = 0;  // the frame, axes, labels and markers
  for (int y = 0; y < png.height(); ++y)
    for (int x = 0; x < png.width(); ++x) drawn += png.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_GT(drawn, 500);
  const std::string link = "./report_files/" + stem + ".png";
  EXPECT_NE(ReadFileBytes(File("report.htm")).find("<img src=\"" + link + "\""), std::string::npos);
  // Moved with its folder, the page still finds its pictures, in the
  // program's own viewer too.
  const fs::path moved = Folder / "mailed 50%";
  fs::create_directories(moved);
  fs::rename(File("report.htm"), moved / "report.htm");
  fs::rename(copies, moved / "report_files");
  Main->HtmlPane1->LoadFileAs((moved / "report.htm").string(), 0);
  EXPECT_EQ(Main->HtmlPane1->ExpandSourceName(link), (moved / "report_files" / (stem + ".png")).string());
  EXPECT_TRUE(fs::exists(Main->HtmlPane1->ExpandSourceName(link)));
  EXPECT_NE(ReadFileBytes(File("report.rtf")).find("{\\pict\\emfblip"), std::string::npos);
}

TEST_F(ResultPages, SmoothedCurvesGoToATextFileOrTheClipboard) {
  TGraph* a = AddGraph(Main->GAMSheet, gkGamPartial, "Zinc");
  a->Axes->CurveX = TDynamicDoubleArray(2);
  a->Axes->CurveY = TDynamicDoubleArray(2);
  a->Axes->CurveX[0] = 1.004;
  a->Axes->CurveX[1] = 2.5;
  a->Axes->CurveY[0] = -0.125;
  a->Axes->CurveY[1] = 3;
  TGraph* b = AddGraph(Main->GAMSheet, gkGamPartial, "Lead");
  Main->ActivateSheet(Main->GAMSheet);
  ui.AnswerSave(File("curves.CSV"), 2);
  Main->Savekernelcoordinates1Click();
  EXPECT_EQ(ui.FileRequests.back().Filter, "Text file(*.txt)|*.txt|Comma delimited file(*.csv)|*.csv|");
  EXPECT_EQ(ReadFileBytes(File("curves.CSV")), "Flow,Function\r\n1.00,-0.13\r\n2.50,3.00\r\nFlow,Function\r\n");
  (void)b;
  Main->Copykernelcoordinates1Click();
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text),
            "Flow\tFunction\r\n1.00\t-0.13\r\n2.50\t3.00\r\nFlow\tFunction\r\n");
}


TEST_F(ResultPages, PrintGivesTheCountedPagesAndThePreviewShowsThemToo) {
  const std::string pdf = File("results.pdf");
  QPrinter device(QPrinter::HighResolution);
  device.setOutputFormat(QPrinter::PdfFormat);
  device.setOutputFileName(QString::fromStdString(pdf));
  device.setPageSize(QPageSize(QPageSize::A4));
  TQtPrinter qtPrinter(device);
  qtPrinter.PrinterInstalled = true;  // the file above stands for the printer
  SetPrinter(&qtPrinter);
  AddResults(150);
  Main->ActivateSheet(Main->ResultSheet);
  THtmlPane& pane = *Main->HtmlPane1;
  double ratio = 0;
  const int counted = pane.CountPrintPages(ratio);
  ASSERT_GT(counted, 1);
  Main->PrintBtn->trigger();
  EXPECT_EQ(PdfPages(pdf), counted);
  EXPECT_TRUE(ui.Log.empty() || ui.Log.back().find("Print") == std::string::npos);  // no print dialog
  EXPECT_EQ(pane.PrintScale, 1.0);

  int previewed = -1;
  ui.AnswerModal([&](TModalForm& f) {
    previewed = dynamic_cast<TPreviewForm&>(f).PageCount();
    return int(mrOk);
  });
  Main->Printpreview1->trigger();
  EXPECT_EQ(previewed, counted);

  // A line wider than the paper: printing makes the scale larger for
  // every later print and preview.
  Main->ResultLog->Add(TReportLine(TDataText(std::string(100, 'W'))), rlText);
  Main->ActivateSheet(Main->DataSheet);
  Main->ActivateSheet(Main->ResultSheet);
  Main->PrintBtn->trigger();
  const double raised = pane.PrintScale;
  EXPECT_GT(raised, 1.0);
  pane.CountPrintPages(ratio);
  EXPECT_LE(ratio, 1.0) << raised;
  SetPrinter(&printer);
}

// Printing to a PDF file that cannot be created (its folder gone, no
// permission) let "Printer not available" out of the command as a program
// fault for the crash reporter. The user is told which file could not be
// written, for the results and for a graph page alike.
TEST_F(ResultPages, APdfFileThatCannotBeWrittenIsTold) {
  TPdfFilePrinter pdfPrinter;
  TQtPrinter& qtPrinter = pdfPrinter.Printer();
  AddResults(3);
  AddGraph(Main->ScatterSheet);
  const std::string pdf = File("gone/report.pdf");
  for (QWidget* page : {Main->ResultSheet, Main->ScatterSheet}) {
    Main->ActivateSheet(page);
    ui.Messages.clear();
    ui.AnswerSave(pdf);
    bool escaped = false;
    try {
      Main->Print1->trigger();
    } catch (const std::exception&) {
      escaped = true;
    }
    EXPECT_FALSE(escaped);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Cannot write file \"" + pdf + "\""});
    EXPECT_FALSE(qtPrinter.Printing());
  }
  EXPECT_FALSE(fs::exists(Folder / "gone"));
}

// Without a printer File > Print said "Printer not available" (the default
// PDF name held the date's "/") and Printer setup offered neither printer
// nor file. Both offer a PDF file now, and an existing one is replaced only
// after asking.
TEST_F(ResultPages, WithoutAPrinterPrintingAsksForThePdfFile) {
  TPdfFilePrinter pdfPrinter;
  TQtPrinter& qtPrinter = pdfPrinter.Printer();
  AddResults(3);
  Main->ActivateSheet(Main->ResultSheet);
  const std::string pdf = File("report.pdf");

  // The default name is the document's title without the date's "/".
  ui.AnswerSave(pdf);
  Main->Print1->trigger();
  ASSERT_EQ(ui.FileRequests.size(), 1u);
  EXPECT_EQ(ui.FileRequests[0].Title, "Print to PDF file");
  EXPECT_EQ(ui.FileRequests[0].Filter, "PDF file (*.pdf)|*.pdf|");
  const fs::path proposed = ui.FileRequests[0].FileName;
  EXPECT_NE(Main->HtmlPane1->DocumentTitle.find('/'), std::string::npos);  // the date
  EXPECT_EQ(proposed.filename().string(), PdfFileTitle(Main->HtmlPane1->DocumentTitle) + ".pdf");
  EXPECT_TRUE(fs::is_directory(proposed.parent_path())) << proposed;
  EXPECT_EQ(PdfPages(pdf), 1);
  EXPECT_TRUE(ui.Messages.empty());

  // Again: the chosen file is proposed, and replaced only on Yes.
  fs::resize_file(pdf, 10);
  ui.AnswerSave(pdf);
  ui.AnswerMessage(mrNo);
  ui.AnswerSave("");
  Main->Print1->trigger();
  EXPECT_EQ(ui.FileRequests.back().FileName, pdf);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"report.pdf already exists.\rDo you want to replace it?"});
  EXPECT_EQ(fs::file_size(pdf), 10u);
  ui.AnswerSave(pdf);
  ui.AnswerMessage(mrYes);
  Main->Print1->trigger();
  EXPECT_EQ(PdfPages(pdf), 1);

  // A graph page prints to a file chosen the same way, not through the
  // print dialog; Printer setup offers the file before the paper.
  AddGraph(Main->ScatterSheet);
  Main->ActivateSheet(Main->ScatterSheet);
  const std::string graphs = File("graphs.pdf");
  ui.Log.clear();
  ui.AnswerSave(graphs);
  Main->Print1->trigger();
  EXPECT_EQ(ui.Log, std::vector<std::string>{"Save Print to PDF file"});
  EXPECT_EQ(PdfPages(graphs), 1);
  ui.Log.clear();
  ui.AnswerSave(File("setup.pdf"));
  ui.AnswerPrinterSetup(true);
  Main->Printersetup1->trigger();
  EXPECT_EQ(ui.Log, (std::vector<std::string>{"Save Print to PDF file", "PrinterSetup"}));
  EXPECT_EQ(qtPrinter.OutputFile(), File("setup.pdf"));

  // The set-up writes nothing, so choosing a file that exists asks nothing
  // and leaves it alone; the print that follows asks before replacing it.
  const auto graphsSize = fs::file_size(graphs);
  ui.Messages.clear();
  ui.Log.clear();
  ui.AnswerSave(graphs);
  ui.AnswerPrinterSetup(true);
  Main->Printersetup1->trigger();
  EXPECT_EQ(ui.Log, (std::vector<std::string>{"Save Print to PDF file", "PrinterSetup"}));
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(qtPrinter.OutputFile(), graphs);
  EXPECT_EQ(fs::file_size(graphs), graphsSize);
  ui.AnswerSave(graphs);
  ui.AnswerMessage(mrNo);
  ui.AnswerSave("");
  Main->Print1->trigger();
  EXPECT_EQ(ui.FileRequests.back().FileName, graphs);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"graphs.pdf already exists.\rDo you want to replace it?"});
  EXPECT_EQ(fs::file_size(graphs), graphsSize);
  EXPECT_TRUE(ui.Unscripted.empty());
}

// The PDF file was asked for with the dialog alone: a name typed without
// ".pdf" was printed to as typed, and a read-only PDF was asked "replace
// it?" before the print failed. It is asked for as every saved file is: the
// name takes the filter's extension, and a file that cannot be replaced is
// refused, with its reason, before any question.
TEST_F(ResultPages, ThePdfFileTakesItsExtensionAndAReadOnlyOneIsRefusedFirst) {
  TPdfFilePrinter pdfPrinter;
  AddResults(3);
  Main->ActivateSheet(Main->ResultSheet);

  ui.AnswerSave(File("notes"));
  Main->Print1->trigger();
  EXPECT_EQ(PdfPages(File("notes.pdf")), 1);
  EXPECT_FALSE(fs::exists(File("notes")));

  const std::string locked = File("locked.pdf");
  std::ofstream(locked) << "kept";
  fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ui.AnswerSave(locked);
  ui.AnswerMessage(mrOk);
  ui.AnswerSave("");
  Main->Print1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Cannot replace file \"" + locked + "\". It is read-only"});
  EXPECT_EQ(ReadFileBytes(locked), "kept");
  EXPECT_TRUE(ui.Unscripted.empty());
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
