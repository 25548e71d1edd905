// The data set commands end to end through the main window: loading and
// normalising fixture files, the filter dialog, row selection and
// observation matrices, editing, searching, renaming, the preferences and
// the save prompt, all answered through the scripted modal interface.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>

#include <algorithm>

#include <QAction>
#include <QDate>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QTabBar>
#include <QTimer>
#include <QWindow>
#include <QAbstractEventDispatcher>
#include <xcb/xcb.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <fstream>
#include <sstream>
#include <thread>
#include <tuple>

#include "Clipboard.h"
#include "CsvFixture.h"
#include "CellPropGrid.h"
#include "CharWidthMetrics.h"
#include "QtCanvas.h"
#include "QtModalUI.h"
#include "DataChanged.h"
#include "DelimitedText.h"
#include "DetectDlg.h"
#include "EquivalenceDlg.h"
#include "FilterDatePicker.h"
#include "FilterDlg.h"
#include "KruskalDlg.h"
#include "MemorySettingsStore.h"
#include "QuilloraneMain.h"
#include "ReOpenMenu.h"
#include "RenameDlg.h"
#include "ReportLine.h"
#include "ReportText.h"
#include "SeasonalDialogs.h"
#include "SelectColDlg.h"
#include "SetDecimalPlaces.h"
#include "StartUp.h"
#include "StatisticsDlg.h"
#include "Streams.h"
#include "StringList.h"
#include "TestClipboard.h"
#include "TestModalUI.h"
#include "ScopedSwap.h"
#include "TextTable.h"
#include "Tolerance.h"
#include "Workbook.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> Row(const TCellGridModel& grid, int row) {
  std::vector<std::string> cells;
  for (int c = 0; c < grid.ColCount(); ++c) cells.push_back(grid.Cells(c, row));
  return cells;
}

std::vector<int> Vec(const TDynamicIntegerArray& a) { return std::vector<int>(a.begin(), a.end()); }

// Chooses an item as a user would, so the dialog's handler runs.
void Choose(QComboBox* list, const std::string& text) {
  const int index = list->findText(QString::fromStdString(text));
  list->setCurrentIndex(index);
  emit list->activated(index);
}

// A started program with the fixture files copied into a folder of its own.
class DataSetCommands : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSharedSettings();
    Folder = fs::temp_directory_path() / ("quill_dataset_" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    for (const char* name : {"river.csv", "search.txt"})
      fs::copy_file(TestDataPath(std::string("dataset/") + name), Folder / name);
    CreateStartupForms(forms);
  }
  void TearDown() override {
    forms.FreeAll();
    fs::remove_all(Folder);
  }
  std::string File(const std::string& name) const { return (Folder / name).string(); }
  void Open(const std::string& name) {
    ui.AnswerOpen(File(name));
    Main->OpenItem->trigger();
  }
  // Range selection, as after clicking a cell once more (the editor off).
  static void RangeSelect() {
    TCellGridModel& g = *Main->DataGrid;
    g.SetOptions((g.Options() & ~(goEditing | goAlwaysShowEditor)) | goRangeSelect);
    g.SetEditorMode(false);
  }
  // Saves the data through Save as on the Data page, the save dialog
  // answered with the file.
  void SaveEditsAs(const std::string& name) {
    ui.AnswerSave(File(name));
    Main->SaveBtnClick();
  }
  int Column(const std::string& header) const {
    for (int c = 0; c < Main->DataGrid->ColCount(); ++c)
      if (Main->DataGrid->Cells(c, 0) == header) return c;
    ADD_FAILURE() << "no column " << header;
    return -1;
  }

  TScopedMemorySettings settings;
  TTestModalUI ui;
  TApplicationForms forms;
  fs::path Folder;
};
}  // namespace

TEST_F(DataSetCommands, OpenNormalisesTheGridAndReviewsItsColumns) {
  Open("river.csv");
  ASSERT_TRUE(ui.Messages.empty()) << ui.Messages[0].Text;
  const TCellGridModel& grid = *Main->DataGrid;
  // Blank rows gone, record numbers without gaps, NA kept as read (the
  // analyses read it as missing; it used to be emptied, so a save lost it),
  // the empty column dropped, names kept as read (a unit in brackets too)
  // and equal ones numbered.
  const std::vector<std::vector<std::string>> expected = {
      {"Record", "Site", "Zn(2)", "Zn", "Nitrate", "", "(2)", "Cl", "Cl(2)", "Cl(3)", "Date", "pH (25C)", "ab)"},
      {"1", "Waipa", "3", "na", "<0.5", "x", "", "1", "2", "3", "12/03/2001", "7.1", "a"},
      {"2", "Nantes", "NA", "4", "2", "y", "z", "1", "2", "3", "14/05/2002", "Canal", "b"},
      {"3", "WAIKATO", "NaN", "5", "1.5", "", "", "1", "2", "3", "1/01/2003", "6.9", "c"},
  };
  ASSERT_EQ(grid.RowCount(), 4);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(Row(grid, r), expected[r]) << "row " << r;

  EXPECT_EQ(Main->DataFileName, File("river.csv"));
  EXPECT_EQ(Main->FilePanel0->text().toStdString(), "File : river.csv");
  EXPECT_EQ(DataPath, Folder.string() + "/");
  EXPECT_EQ(Main->ReOpenMenu1->Items().front(), File("river.csv"));
  EXPECT_TRUE(Main->Filter1->isEnabled());
  EXPECT_TRUE(Main->Findnonnumericvalue1->isEnabled());

  // Column kinds and ranges.
  const int nitrate = Column("Nitrate"), date = Column("Date"), site = Column("Site"), ph = Column("pH (25C)");
  EXPECT_TRUE(Main->NumericColumns[nitrate]);
  EXPECT_DOUBLE_EQ(Main->NumericMin[nitrate], 0.45);
  EXPECT_EQ(Main->NumericMax[nitrate], 2);
  EXPECT_TRUE(Main->DateColumns[date]);
  EXPECT_EQ(Main->DateMin[date], 36962);  // 12 March 2001
  EXPECT_EQ(Main->DateMax[date], 37622);  // 1 January 2003
  EXPECT_TRUE(Main->TextColumns[site]);
  EXPECT_TRUE(Main->TextColumns[ph]);
  EXPECT_TRUE(Main->DateColumns[0]);
  ASSERT_EQ(Main->ColumnList->Count(), grid.ColCount());
  EXPECT_EQ((*Main->ColumnList)[nitrate], "Nitrate");
  EXPECT_EQ(dynamic_cast<TInteger*>(Main->ColumnList->Objects(nitrate))->Value, nitrate);
}

TEST_F(DataSetCommands, LoadsThatFailKeepTheDataSet) {
  fs::copy_file(File("river.csv"), File("UPPER.CSV"));
  std::ofstream(File("notes.doc")) << "x";
  std::ofstream(File("book.xlsx")) << "x";
  fs::create_directories(File("folder.csv"));
  struct Case {
    const char* Name;
    bool Loads;
    std::string Message;
  } cases[] = {
      {"UPPER.CSV", true, ""},
      // Nothing to read, or a workbook or text file that cannot be read:
      // the data set loaded before stays, grid and all.
      {"notes.doc", true, "File extension not recognised "},
      {"book.xlsx", true, "Cannot read workbook " + File("book.xlsx")},
      {"folder.csv", true, "Cannot read data file " + File("folder.csv")},
      {"missing.txt", true, "Cannot read data file " + File("missing.txt")},
  };
  for (const auto& c : cases) {
    Open("river.csv");
    ui.Messages.clear();
    Open(c.Name);
    // Files are read before the grid is touched.
    const bool kept = std::string(c.Name) != "UPPER.CSV";
    EXPECT_EQ(Main->DataFileName, kept ? File("river.csv") : c.Loads ? File(c.Name) : std::string(NoFileName))
        << c.Name;
    if (kept) {
      EXPECT_EQ(Main->DataGrid->Cells(1, 0), "Site");
    }
    if (c.Message.empty()) {
      EXPECT_TRUE(ui.Messages.empty()) << c.Name;
    } else {
      ASSERT_EQ(ui.Messages.size(), 1u) << c.Name;
      EXPECT_EQ(ui.Messages[0].Text.substr(0, c.Message.size()), c.Message);
      EXPECT_EQ(ui.Messages[0].Kind, TMsgDlgType::mtError);
    }
  }
  // Cancelling the open dialog changes nothing.
  Open("river.csv");
  EXPECT_EQ(Main->BigText->Filename(), File("river.csv"));  // results name their data
  ui.AnswerOpen("");
  Main->OpenItem->trigger();
  EXPECT_EQ(Main->DataFileName, File("river.csv"));
}

TEST_F(DataSetCommands, ResultsKeepTheNameOfTheirDataAcrossLoads) {
  // Results already logged keep the head's file name; another file's
  // results follow a heading naming it, written with them (a load alone
  // leaves the log as it was), and clearing the log names the loaded data
  // in the head again.
  const auto lastLines = [](int n) {
    std::vector<std::string> lines;
    for (int i = Main->ResultLog->Count() - n; i < Main->ResultLog->Count(); ++i) lines.push_back((*Main->ResultLog)[i]);
    return lines;
  };
  Open("river.csv");
  Main->ResultLog->Add(TReportLine("result of river"), rlText);
  Open("search.txt");
  EXPECT_EQ(Main->BigText->Filename(), File("river.csv"));
  EXPECT_EQ(Main->ResultLog->Count(), 1);
  Main->ResultLog->Add(TReportLine("result of search"), rlText);
  EXPECT_EQ(lastLines(2), (std::vector<std::string>{"File: " + File("search.txt") + HeadingSuffix, "result of search"}));
  const int lines = Main->ResultLog->Count();
  Open("search.txt");  // the same data again: no second heading
  Main->ResultLog->Add(TReportLine("again"), rlText);
  EXPECT_EQ(Main->ResultLog->Count(), lines + 1);
  Open("river.csv");
  Open("search.txt");  // back to the data the last results stand under
  Main->ResultLog->Add(TReportLine("more"), rlText);
  EXPECT_EQ(Main->ResultLog->Count(), lines + 2);
  Open("river.csv");
  Main->ResultLog->Add(TReportLine("river again"), rlText);
  EXPECT_EQ(lastLines(2), (std::vector<std::string>{"File: " + File("river.csv") + HeadingSuffix, "river again"}));
  Main->MainPage->setCurrentWidget(Main->ResultSheet);
  ui.AnswerMessage(mrYes);
  Main->Clear1Click();
  EXPECT_EQ(Main->ResultLog->Count(), 0);
  EXPECT_EQ(Main->BigText->Filename(), File("river.csv"));
  Open("search.txt");  // an empty log: the head follows the load
  EXPECT_EQ(Main->BigText->Filename(), File("search.txt"));
  Main->ResultLog->Add(TReportLine("result"), rlText);
  EXPECT_EQ(Main->ResultLog->Count(), 1);
}

TEST_F(DataSetCommands, RecentlyUsedFilesFollowLoadsAndReopen) {
  Open("river.csv");
  Open("search.txt");
  EXPECT_EQ(Main->ReOpenMenu1->Items(), (std::vector<std::string>{File("search.txt"), File("river.csv")}));
  Main->ReOpenMenu1Click(nullptr, File("river.csv"));
  EXPECT_EQ(Main->DataFileName, File("river.csv"));
  EXPECT_EQ(Main->ReOpenMenu1->Items().front(), File("river.csv"));
}

// The stored list as the menu shows it from the start: each entry works at
// once (they used to stay greyed until a file was opened through File >
// Open). A click opens the file and moves it to the top; the click used to
// hand the load a reference into the list that the load then edited, so
// the wrong name moved and garbage was stored. An entry whose file is gone
// says so and leaves the list.
TEST_F(DataSetCommands, RecentlyUsedEntriesOpenTheirFilesFromTheMenu) {
  const std::string key = "\\Software\\Quillorane\\Files";
  for (const char* name : {"a.csv", "b.csv", "c.csv"}) fs::copy_file(Folder / "river.csv", Folder / name);
  forms.FreeAll();
  int position = 0;
  for (const char* name : {"a.csv", "gone.csv", "b.csv", "search.txt", "c.csv"})
    settings.Store.WriteString(key, "MRU" + std::to_string(++position), File(name));
  // A save killed midway left its temporary file beside a listed file: the
  // start removes it, and nothing else.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const std::string leftOver = TempFileNameOf(File("b.csv"), ended, 3);
  const std::string notListed = TempFileNameOf(File("river.csv"), ended, 3);
  for (const std::string& name : {leftOver, notListed}) std::ofstream(Folder / name) << "partial";
  CreateStartupForms(forms);
  // The start sweeps on a thread of its own, so that a share that does not
  // answer cannot hold it: the leftover goes soon, not at once.
  for (int i = 0; i < 1000 && fs::exists(Folder / leftOver); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::exists(Folder / leftOver));
  EXPECT_TRUE(fs::exists(Folder / notListed));
  auto entries = [] {
    std::vector<QAction*> found;
    for (QAction* a : Main->RecentlyUsed->actions())
      if (qobject_cast<TMRUMenuItem*>(a)) found.push_back(a);
    return found;
  };
  ASSERT_EQ(entries().size(), 5u);
  for (QAction* a : entries()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  EXPECT_TRUE(Main->RecentlyUsed->menuAction()->isEnabled());

  auto names = [&](std::initializer_list<const char*> list) {
    std::vector<std::string> full;
    for (const char* name : list) full.push_back(File(name));
    return full;
  };
  const struct {
    const char* Where;
    size_t Index;
    const char* Opened;  // nullptr: the file is gone
    std::vector<std::string> After;
  } clicks[] = {
      {"bottom", 4, "c.csv", names({"c.csv", "a.csv", "gone.csv", "b.csv", "search.txt"})},
      {"middle", 3, "b.csv", names({"b.csv", "c.csv", "a.csv", "gone.csv", "search.txt"})},
      {"top", 0, "b.csv", names({"b.csv", "c.csv", "a.csv", "gone.csv", "search.txt"})},
      {"gone", 3, nullptr, names({"b.csv", "c.csv", "a.csv", "search.txt"})},
      {"bottom again", 3, "search.txt", names({"search.txt", "b.csv", "c.csv", "a.csv"})},
  };
  for (const auto& click : clicks) {
    SCOPED_TRACE(click.Where);
    ui.Messages.clear();
    if (!click.Opened) ui.AnswerMessage(mrOk);
    ASSERT_LT(click.Index, entries().size());
    entries()[click.Index]->trigger();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (click.Opened) {
      EXPECT_TRUE(ui.Messages.empty()) << ui.Messages[0].Text;
      EXPECT_EQ(Main->DataFileName, File(click.Opened));
    } else {
      EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Cannot find file " + File("gone.csv") +
                                                             "\rIt is removed from the recently used files."});
    }
    EXPECT_EQ(Main->ReOpenMenu1->Items(), click.After);
    EXPECT_EQ(entries().size(), click.After.size());
  }
  // The settings read back after closing hold the list as shown.
  forms.FreeAll();
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(settings.Store.ReadString(key, "MRU" + std::to_string(i + 1)), clicks[4].After[i]) << i;
  EXPECT_FALSE(settings.Store.ValueExists(key, "MRU5"));
}

TEST_F(DataSetCommands, FilterSelectsRowsAndReportsTheCount) {
  Open("river.csv");
  ui.AnswerModal([&](TModalForm&) {
    Choose(FilterDlg->Variable1, "Site");
    Choose(FilterDlg->Condition1, " =");
    FilterDlg->Text1->setText("wai*");
    return mrOk;
  });
  ui.AnswerMessage(mrOk);
  Main->Filter1->trigger();
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{"2 data values in use\r1 data items (including missing values) excluded"});
  EXPECT_TRUE(Main->FilterActive);
  EXPECT_EQ(Vec(Main->FilteredRows), (std::vector<int>{1, 3}));
  EXPECT_EQ(FilterDlg->Condition1->count(), 6);  // the six comparisons after a choice

  Main->AddFilterLines();
  ASSERT_EQ(Main->ResultLog->Count(), 2);
  EXPECT_EQ((*Main->ResultLog)[0], "Data filter applied");
  EXPECT_EQ((*Main->ResultLog)[1], "Site  = wai*");

  // Retaining the filter and adding a second condition narrows it.
  ui.Messages.clear();
  ui.AnswerModal([&](TModalForm&) {
    FilterDlg->REtainPreviousFilter->click();
    Choose(FilterDlg->Variable2, "Nitrate");
    Choose(FilterDlg->Condition2, " >");
    FilterDlg->Text2->setText("1");
    return mrOk;
  });
  ui.AnswerMessage(mrOk);
  Main->Filter1->trigger();
  EXPECT_EQ(Vec(Main->FilteredRows), (std::vector<int>{3}));
  EXPECT_EQ(Main->FilterLines.size(), 2u);

  // A filter no row passes is not applied.
  ui.Messages.clear();
  ui.AnswerModal([&](TModalForm&) {
    Choose(FilterDlg->Variable1, "Site");
    Choose(FilterDlg->Condition1, " =");
    FilterDlg->Text1->setText("Nowhere");
    return mrOk;
  });
  ui.AnswerMessage(mrOk);
  Main->FilterActive = false;  // a fresh filter
  Main->Filter1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"No data items within filter range\rFilter has not been applied"});
  EXPECT_FALSE(Main->FilterActive);
  EXPECT_EQ(Main->FilteredRows.Length(), 3);
}

// The record column was a date column to the filter: it showed a date box
// and no condition on it passed a row. Its record numbers compare as numbers.
TEST_F(DataSetCommands, TheFilterComparesRecordNumbers) {
  fs::copy_file(TestDataPath("dataset/airquality_dates.csv"), File("airquality_dates.csv"));
  Open("airquality_dates.csv");
  ui.AnswerModal([](TModalForm&) {
    Choose(FilterDlg->Variable1, "Record");
    EXPECT_TRUE(FilterDlg->Text1->isVisibleTo(FilterDlg));
    EXPECT_FALSE(FilterDlg->Date1->isVisibleTo(FilterDlg));
    Choose(FilterDlg->Condition1, " <=");
    FilterDlg->Text1->setText("31");
    return mrOk;
  });
  ui.AnswerMessage(mrOk);
  Main->Filter1->trigger();
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{"31 data values in use\r122 data items (including missing values) excluded"});
  EXPECT_EQ(Main->FilteredRows.Length(), 31);
}

// After another file was loaded, or after "No data items within filter
// range", the filter dialog came back with a blank variable beside the old
// comparison and date, the keys on OK, and OK then filtered nothing without
// a word; a filter no row passed also took the filter in force with it,
// though the message said it was not applied. The dialog comes back
// cleared after a load and whole after a filter that was not applied, OK
// without a variable is refused, the filter in force stays, and removing a
// filter says so.
TEST_F(DataSetCommands, TheFilterDialogComesBackWholeOrClearedAndSaysWhatOKDid) {
  fs::copy_file(TestDataPath("dataset/airquality_dates.csv"), File("airquality_dates.csv"));
  Open("airquality_dates.csv");
  const auto filter = [&](const std::function<int()>& answer) {
    ui.Messages.clear();
    ui.AnswerModal([answer](TModalForm&) { return answer(); });
    Main->Filter1->trigger();
  };
  filter([] {
    Choose(FilterDlg->Variable1, "Date");
    Choose(FilterDlg->Condition1, " <=");
    FilterDlg->Date1->setDate(QDate(1973, 5, 31));
    return mrOk;
  });
  ASSERT_TRUE(Main->FilterActive);
  const std::vector<int> mayRows = Vec(Main->FilteredRows);

  // A filter no row passes leaves the one in force.
  filter([] {
    Choose(FilterDlg->Variable1, "Ozone");
    Choose(FilterDlg->Condition1, " >");
    FilterDlg->Text1->setText("1000");
    return mrOk;
  });
  // The message gives the count of the filter in force, and the dialog
  // comes back showing that filter, not the condition refused.
  const int may = static_cast<int>(mayRows.size());
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"No data items within filter range\rFilter has not been applied\r" +
                                                       std::to_string(may) + " data values in use\r" +
                                                       std::to_string(153 - may) +
                                                       " data items (including missing values) excluded"});
  EXPECT_TRUE(Main->FilterActive);
  EXPECT_EQ(Vec(Main->FilteredRows), mayRows);
  ASSERT_EQ(Main->FilterLines.size(), 1u);
  EXPECT_EQ((*Main->FilterLines[0])[1], "Date  <= 31/05/73");

  // Removed: said. Shown again, the dialog holds the last filter whole.
  filter([] {
    EXPECT_EQ(FilterDlg->Variable1->currentText().toStdString(), "Date");
    EXPECT_EQ(FilterDlg->Condition1->currentText().toStdString(), " <=");
    EXPECT_TRUE(FilterDlg->Date1->isVisibleTo(FilterDlg));
    EXPECT_EQ(FilterDlg->Date1->date(), QDate(1973, 5, 31));
    FilterDlg->RemoveFilterChk->setChecked(true);
    return mrOk;
  });
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"The data filter was removed\r153 data values in use"});
  EXPECT_FALSE(Main->FilterActive);
  filter([] {
    EXPECT_EQ(FilterDlg->Variable1->currentText().toStdString(), "Date");
    EXPECT_EQ(FilterDlg->focusWidget(), FilterDlg->Variable1);
    Choose(FilterDlg->Variable1, "Ozone");
    Choose(FilterDlg->Condition1, " >");
    FilterDlg->Text1->setText("100");
    return mrOk;
  });
  EXPECT_TRUE(Main->FilterActive);
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{"7 data values in use\r146 data items (including missing values) excluded"});

  // Another file: the dialog starts cleared, and OK needs a variable.
  FilterDlg->OKBtn->setFocus();
  Open("river.csv");
  ASSERT_FALSE(Main->FilterActive);
  ui.Messages.clear();
  ui.AnswerModal([](TModalForm&) {
    EXPECT_EQ(FilterDlg->Variable1->currentIndex(), -1);
    EXPECT_EQ(FilterDlg->Condition1->currentText().toStdString(), " =");
    EXPECT_TRUE(FilterDlg->Text1->text().isEmpty());
    EXPECT_FALSE(FilterDlg->Date1->isVisibleTo(FilterDlg));
    EXPECT_TRUE(FilterDlg->Text1->isVisibleTo(FilterDlg));
    EXPECT_EQ(FilterDlg->Date1->date(), QDate(2000, 1, 1));
    EXPECT_EQ(FilterDlg->focusWidget(), FilterDlg->Variable1);
    return mrOk;
  });
  ui.AnswerModal(mrCancel);
  Main->Filter1->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Select a variable to filter on"});
  EXPECT_FALSE(Main->FilterActive);
}

// The data review after an edit applies every step of the filter again,
// the second one to the rows the first passes, and the report keeps both;
// a filter that no row passes after an edit is removed with a word.
TEST_F(DataSetCommands, AReviewAppliesEveryFilterStepAgain) {
  Open("river.csv");
  const int nitrate = Column("Nitrate");
  ui.AnswerModal([&](TModalForm&) {
    Choose(FilterDlg->Variable1, "Site");
    Choose(FilterDlg->Condition1, " =");
    FilterDlg->Text1->setText("wai*");
    return mrOk;
  });
  ui.AnswerModal([&](TModalForm&) {
    FilterDlg->REtainPreviousFilter->click();
    Choose(FilterDlg->Variable2, "Nitrate");
    Choose(FilterDlg->Condition2, " >");
    FilterDlg->Text2->setText("1");
    return mrOk;
  });
  ui.AnswerMessage(mrOk);
  ui.AnswerMessage(mrOk);
  Main->Filter1->trigger();
  Main->Filter1->trigger();
  ASSERT_EQ(Vec(Main->FilteredRows), (std::vector<int>{3}));
  const auto editThenMenu = [&](std::vector<std::pair<int, std::string>> edits) {
    for (const auto& [row, text] : edits) {
      Main->DataGrid->FocusCell(nitrate, row);
      Main->DataGrid->SetEditText(nitrate, row, text);
    }
    ui.Messages.clear();
    emit Main->Edit1->aboutToShow();
  };
  editThenMenu({{1, "5"}});  // row 1 now passes the second step too
  EXPECT_TRUE(ui.MessageTexts().empty());
  EXPECT_EQ(Vec(Main->FilteredRows), (std::vector<int>{1, 3}));
  Main->ResultLog->Clear();
  Main->AddFilterLines();
  std::vector<std::string> report;
  for (int i = 0; i < Main->ResultLog->Count(); ++i) report.push_back((*Main->ResultLog)[i]);
  EXPECT_EQ(report, (std::vector<std::string>{"Data filter applied", TDataText("Site  = wai*").Escaped(), " and",
                                               TDataText("Nitrate  > 1").Escaped()}));
  editThenMenu({{1, "0.5"}, {3, "0.5"}});
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"The data filter was removed\rNo data items within filter range"});
  EXPECT_FALSE(Main->FilterActive);
  Main->ResultLog->Clear();
  Main->AddFilterLines();
  EXPECT_EQ(Main->ResultLog->Count(), 0);
}

TEST_F(DataSetCommands, FilterDialogChecksItsConditions) {
  Open("river.csv");
  struct Case {
    const char* Name;
    std::function<void()> Set;
    std::string Message;
  } cases[] = {
      {"numeric value that is not a number",
       [] {
         Choose(FilterDlg->Variable1, "Nitrate");
         FilterDlg->Text1->setText("five");
       },
       "Enter a number to compare Nitrate with"},
      {"joiner without second variable",
       [] {
         FilterDlg->Variable1->setCurrentIndex(FilterDlg->Variable1->findText("Nitrate"));
         FilterDlg->Text1->setText("5");
         Choose(FilterDlg->Condition3, " and");
         FilterDlg->Variable2->setCurrentIndex(-1);
       },
       "Select secondary variable"},
      {"second variable without joiner",
       [] {
         Choose(FilterDlg->Condition3, " and");
         FilterDlg->Variable2->setCurrentIndex(1);
         FilterDlg->Condition3->setCurrentIndex(0);
       },
       "Select secondary conditional comparison"},
  };
  for (const auto& c : cases) {
    ui.Messages.clear();
    ui.AnswerModal([&](TModalForm&) {
      c.Set();
      return mrOk;
    });
    ui.AnswerModal(mrCancel);  // then the user gives up
    Main->FilterActive = false;
    Main->Filter1->trigger();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{c.Message}) << c.Name;
    EXPECT_FALSE(Main->FilterActive) << c.Name;
  }

  // A pattern is only valid with "=".
  ui.Messages.clear();
  Choose(FilterDlg->Variable1, "Site");
  FilterDlg->Condition1->setCurrentIndex(FilterDlg->Condition1->findText(" >"));
  FilterDlg->Text1->setText("W*");
  emit FilterDlg->Text1->editingFinished();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Wildcard only valid for =, not  >"});
  EXPECT_EQ(FilterDlg->Condition1->currentText().toStdString(), " =");

  // A date variable shows the date picker in place of the value field.
  Choose(FilterDlg->Variable1, "Date");
  EXPECT_TRUE(FilterDlg->Date1->isVisibleTo(FilterDlg));
  EXPECT_FALSE(FilterDlg->Text1->isVisibleTo(FilterDlg));
  // It shows a year two digits would give back as another century's whole
  // (the format alone, whatever the column's dates).
  FilterDlg->Date1->setDateRange(QDate(1800, 1, 1), QDate(2100, 1, 1));
  FilterDlg->Date1->setDate(QDate(1875, 7, 1));
  EXPECT_EQ(FilterDlg->Date1->text().toStdString(), "1/07/1875");
  FilterDlg->Date1->setDate(QDate(2001, 3, 15));
  EXPECT_EQ(FilterDlg->Date1->text().toStdString(), "15/03/01");
}

TEST_F(DataSetCommands, RowSelectionAndObservationMatrices) {
  Open("river.csv");
  const int zn = Column("Zn"), nitrate = Column("Nitrate"), date = Column("Date");
  Main->SelectedColumns = {nitrate, zn, date};
  int missing = -1;
  TDynamicIntegerArray rows;
  Main->SelectCompleteRows(Main->SelectedColumns, true, missing, rows);
  EXPECT_EQ(Vec(rows), (std::vector<int>{2, 3}));  // Zn is empty in row 1
  EXPECT_EQ(missing, 1);

  std::unique_ptr<TSomData> data;
  Main->BuildObservationMatrix(6, Main->SelectedColumns, data, Main->TransformData, rows);
  ASSERT_EQ(data->NObs, 2);
  EXPECT_EQ(data->Data[0][0], 1);  // nitrate 2 and 1.5 onto 0..1
  EXPECT_EQ(data->Data[1][0], 0);
  EXPECT_EQ(data->Data[1][2], 37622);  // the date is not transformed
  ASSERT_TRUE(Main->TransformData);
  EXPECT_EQ(Main->TransformData->Maximum[0], 2);

  Main->BuildObservationMatrixWithBlanks(0, Main->SelectedColumns, data, Main->TransformData, {1, 2});
  EXPECT_EQ(data->Data[0][1], MissingValue);
  EXPECT_DOUBLE_EQ(data->Data[0][0], 0.45);
  EXPECT_FALSE(Main->TransformData);

  TStringList groups;
  Main->DistinctGroupValues(groups, {1, 2, 3}, Column("Site"));
  EXPECT_EQ(groups.Count(), 3);
}

TEST_F(DataSetCommands, EditFilterBuildAndSaveThroughThePrompt) {
  Open("river.csv");
  const int nitrate = Column("Nitrate");
  // Filter, then pick the complete rows and build their matrix.
  ui.AnswerModal([&](TModalForm&) {
    Choose(FilterDlg->Variable1, "Nitrate");
    Choose(FilterDlg->Condition1, " <");
    FilterDlg->Text1->setText("2");
    return mrOk;
  });
  ui.AnswerMessage(mrOk);
  Main->Filter1->trigger();
  int missing = 0;
  TDynamicIntegerArray rows;
  Main->SelectCompleteRows({nitrate}, true, missing, rows);
  EXPECT_EQ(Vec(rows), (std::vector<int>{1, 3}));
  std::unique_ptr<TSomData> data;
  Main->BuildObservationMatrix(0, {nitrate}, data, Main->TransformData, rows);
  EXPECT_DOUBLE_EQ(data->Data[0][0], 0.45);
  EXPECT_EQ(data->Data[1][0], 1.5);

  // Edit a cell: select it, then the editor changes its text.
  Main->DataGrid->FocusCell(nitrate, 2);
  Main->DataGrid->SetEditText(nitrate, 2, "0.25");
  EXPECT_TRUE(Main->DataModified);

  // Save as writes the grid TAB-separated, asking nothing more.
  ui.Messages.clear();
  ui.AnswerSave(File("edited.txt"));
  Main->Save1->trigger();
  EXPECT_TRUE(ui.MessageTexts().empty());
  EXPECT_EQ(ui.FileRequests.back().Title, "Save to file");
  EXPECT_EQ(ui.FileRequests.back().FileName, File("river.csv"));
  EXPECT_EQ(ReadFileBytes(File("edited.txt")), ReadFileBytes(TestDataPath("dataset/river_edited.txt")));
  EXPECT_EQ(Main->DataFileName, File("edited.txt"));
  EXPECT_FALSE(Main->DataModified);
  // The review ran: the new value counts, in the filter too.
  EXPECT_TRUE(Main->FilterActive);
  EXPECT_EQ(Vec(Main->FilteredRows), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(Main->NumericMin[nitrate], 0.25);

  // No edit since: opening a menu asks nothing.
  ui.Messages.clear();
  emit Main->View1->aboutToShow();
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(DataSetCommands, EditsAreRecordedOnlyWhenTheTextReallyChanges) {
  Open("river.csv");
  const int site = Column("Site");
  Main->DataGrid->FocusCell(site, 1);
  // Another text, be it in letter case only, is a change the save writes;
  // a text typed back to what it was leaves nothing to save.
  Main->DataGrid->SetEditText(site, 1, "WAIPA");
  EXPECT_TRUE(Main->DataModified);
  Main->DataGrid->SetEditText(site, 1, "Waipa");
  EXPECT_FALSE(Main->DataModified);
  Main->DataGrid->SetEditText(site, 1, "Waipb");
  EXPECT_TRUE(Main->DataModified);

  // A menu reviews the data, asking nothing; the dialogs refill their lists.
  TDataChangedFlag dialog;
  dialog = false;
  emit Main->Help1->aboutToShow();
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(Main->DataGrid->Cells(site, 1), "Waipb");
  EXPECT_TRUE(dialog);
  EXPECT_TRUE(Main->DataModified);  // still unsaved
  EXPECT_EQ(Main->DataFileName, File("river.csv"));
}

// "Save modified data?" came on just opening a menu (and the menu then
// dropped open by itself once it was answered, so the next keys went into
// it), and again at File > Open. Menus ask nothing; the question comes
// once, at the command that would lose the edits, and Cancel keeps them.
TEST_F(DataSetCommands, MenusAskNothingLeavingTheDataAsksOnce) {
  struct Case {
    const char* Name;
    std::function<bool()> Leave;  // true when the data were left
  } cases[] = {
      {"File > Exit",
       [] {
         Main->ExitItem->trigger();
         return !Main->isVisible();
       }},
      {"the Exit button",
       [] {
         Main->ExitBtn->trigger();
         return !Main->isVisible();
       }},
      {"File > Open",
       [this] {
         Open("search.txt");
         return Main->DataFileName == File("search.txt");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Main->show();
    Open("river.csv");
    Main->DataGrid->FocusCell(1, 1);
    Main->DataGrid->SetEditText(1, 1, "edited");
    ui.Messages.clear();
    for (QMenu* menu : {Main->FileMenu, Main->Edit1, Main->View1, Main->Multivariateanalysis1, Main->Help1})
      emit menu->aboutToShow();
    EXPECT_TRUE(ui.Messages.empty());
    ui.AnswerMessage(mrCancel);
    EXPECT_FALSE(c.Leave());
    ASSERT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save modified data?"});
    EXPECT_EQ(ui.Messages[0].Buttons, unsigned(mbYesNoCancel));
    EXPECT_EQ(Main->DataGrid->Cells(1, 1), "edited");
    EXPECT_TRUE(Main->DataIsModified());
    ui.Messages.clear();
    ui.AnswerMessage(mrNo);
    EXPECT_TRUE(c.Leave());
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save modified data?"});
  }
}

// After the question Copy, Cut and Paste stayed disabled until a cell was
// clicked again; they follow the grid's selection and the clipboard.
TEST_F(DataSetCommands, EditCommandsFollowTheGridAfterTheSaveQuestion) {
  Open("river.csv");
  Clipboard().SetContent({{TClipboardFormat::Text, "9.5"}});
  Main->DataGrid->FocusCell(2, 2);
  Main->DataGrid->SetEditText(2, 2, "1.5");
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "Save as" : "a menu");
    Main->DataGrid->SetEditText(2, 2, save ? "1.75" : "1.5");
    if (save) {
      ui.AnswerSave(File("saved.txt"));
      Main->Save1->trigger();
    } else {
      emit Main->Edit1->aboutToShow();
    }
    for (QAction* a : {Main->Copy1, Main->Cut1, Main->Paste1, Main->CopyButton, Main->CutBtn, Main->PasteBtn})
      EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  }
}

TEST_F(DataSetCommands, SavingThatFailsKeepsTheFileAndSays) {
  Open("river.csv");
  Main->DataGrid->FocusCell(1, 1);
  Main->DataGrid->SetEditText(1, 1, "changed");
  ui.AnswerSave(File("missing/taken.txt"));  // a folder that is not there
  ui.AnswerMessage(mrOk);
  Main->Save1->trigger();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text.substr(0, 21), "Cannot save the data\r");
  EXPECT_EQ(Main->DataFileName, File("river.csv"));
  EXPECT_EQ(ReadFileBytes(File("river.csv")), ReadFileBytes(TestDataPath("dataset/river.csv")));
  // The edit is still unsaved: closing asks again. (It used to count as
  // saved after the failed attempt and was lost at exit.)
  ui.Messages.clear();
  ui.AnswerMessage(mrNo);
  Main->close();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save modified data?"});
}

// After a save that was cancelled Save as stayed greyed although the data
// were unsaved. On the Data page it follows whether they are: on after an
// edit, still on after a save cancelled at its dialog (from Save as, or
// from the question before another file), off once they are saved.
TEST_F(DataSetCommands, SaveAsFollowsWhetherTheDataAreSaved) {
  Open("river.csv");
  const auto saveOn = [] {
    EXPECT_EQ(Main->Save1->isEnabled(), Main->saveBtn->isEnabled());
    return Main->Save1->isEnabled();
  };
  EXPECT_FALSE(saveOn());
  Main->DataGrid->FocusCell(1, 1);
  Main->DataGrid->SetEditText(1, 1, "changed");
  EXPECT_TRUE(saveOn());
  ui.AnswerSave("");
  Main->Save1->trigger();
  EXPECT_TRUE(saveOn());
  ui.AnswerMessage(mrYes);
  ui.AnswerSave("");
  Open("search.txt");
  EXPECT_EQ(Main->DataFileName, File("river.csv"));
  EXPECT_TRUE(Main->DataIsModified());
  EXPECT_TRUE(saveOn());
  ui.AnswerSave(File("saved.txt"));
  Main->Save1->trigger();
  EXPECT_EQ(Main->DataFileName, File("saved.txt"));
  EXPECT_FALSE(saveOn());
  EXPECT_TRUE(ui.Unscripted.empty());
}

// Results logged after the data were saved under another name used to name
// the file they had been opened from.
TEST_F(DataSetCommands, ResultsAfterASaveNameTheFileTheDataSitIn) {
  const auto saveAs = [&](const std::string& name) {
    Main->DataGrid->FocusCell(1, 1);
    Main->DataGrid->SetEditText(1, 1, "changed " + name);
    ui.AnswerSave(File(name));
    Main->SaveModifiedData();
    EXPECT_EQ(Main->DataFileName, File(name));
  };
  Open("river.csv");
  saveAs("saved.csv");
  EXPECT_EQ(Main->BigText->Filename(), File("saved.csv"));  // an empty log: the head
  Main->ResultLog->Add(TReportLine("result of saved"), rlText);
  saveAs("again.csv");
  Main->ResultLog->Add(TReportLine("result of again"), rlText);
  EXPECT_EQ((*Main->ResultLog)[Main->ResultLog->Count() - 2], "File: " + File("again.csv") + HeadingSuffix);
  EXPECT_EQ(Main->BigText->Filename(), File("saved.csv"));
  EXPECT_TRUE(ui.Messages.empty());
}

// Saving over a file without write permission in the user's own folder
// used to rename the new file over it after the usual "replace?"; later it
// was refused, but only after that question, whose Yes could not be
// carried out. The name is refused first, with its reason, and the dialog
// comes back for another; the edits stay unsaved. A file that may be
// written is asked about, and No keeps it too.
TEST_F(DataSetCommands, SavingOverAReadOnlyFileIsRefused) {
  Open("river.csv");
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(File("river.csv"), readOnly);
  Main->DataGrid->FocusCell(1, 1);
  Main->DataGrid->SetEditText(1, 1, "changed");
  ui.AnswerSave(File("river.csv"));
  ui.AnswerMessage(mrOk);
  ui.AnswerSave("");
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Cannot replace file \"" + File("river.csv") +
                                                         "\". It is read-only"});
  EXPECT_EQ(std::count(ui.Log.begin(), ui.Log.end(), "Save Save to file"), 2);
  EXPECT_EQ(ReadFileBytes(File("river.csv")), ReadFileBytes(TestDataPath("dataset/river.csv")));
  EXPECT_EQ(fs::status(File("river.csv")).permissions() & fs::perms::all, readOnly);
  EXPECT_TRUE(Main->DataModified);
  EXPECT_EQ(Main->DataGrid->Cells(1, 1), "changed");

  fs::permissions(File("river.csv"), fs::perms::owner_write, fs::perm_options::add);
  ui.Messages.clear();
  ui.AnswerSave(File("river.csv"));
  ui.AnswerMessage(mrNo);
  ui.AnswerSave("");
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"river.csv already exists.\rDo you want to replace it?"});
  EXPECT_EQ(ReadFileBytes(File("river.csv")), ReadFileBytes(TestDataPath("dataset/river.csv")));
  EXPECT_TRUE(Main->DataModified);
  EXPECT_TRUE(ui.Unscripted.empty()) << ui.Unscripted.front();
}

// A save killed midway left its temporary file for good when the file had
// first been opened in the session that was killed: the recently used files
// were stored only at a normal end, and the next start looks for leftovers
// beside the stored ones. They are stored at every open and save (a save's
// name before anything is written; a failed save to a free name takes it
// out again).
TEST_F(DataSetCommands, AKilledSessionsFilesAreCleanedUpAtTheNextStart) {
  const std::string key = "\\Software\\Quillorane\\Files";
  Open("river.csv");
  EXPECT_EQ(settings.Store.ReadString(key, "MRU1"), File("river.csv"));
  const int flushes = settings.Store.Flushes;
  EXPECT_GT(flushes, 0);
  Main->DataGrid->FocusCell(1, 1);
  Main->DataGrid->SetEditText(1, 1, "changed");
  ui.AnswerSave(File("missing/saved.txt"));
  ui.AnswerMessage(mrOk);
  Main->SaveModifiedData();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text.substr(0, 21), "Cannot save the data\r");
  EXPECT_EQ(Main->ReOpenMenu1->Items(), std::vector<std::string>{File("river.csv")});
  ui.AnswerSave(File("saved.txt"));
  Main->SaveModifiedData();
  EXPECT_EQ(settings.Store.ReadString(key, "MRU1"), File("saved.txt"));
  EXPECT_EQ(settings.Store.ReadString(key, "MRU2"), File("river.csv"));
  EXPECT_GT(settings.Store.Flushes, flushes);
  // Killed here: the next start reads what was stored by now.
  const TMemorySettingsStore stored = settings.Store;
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ::waitpid(ended, nullptr, 0);
  const std::vector<std::string> leftOvers = {TempFileNameOf(File("river.csv"), ended, 0),
                                              TempFileNameOf(File("saved.txt"), ended, 1)};
  for (const std::string& name : leftOvers) std::ofstream(Folder / name) << "partial";
  forms.FreeAll();
  settings.Store = stored;
  CreateStartupForms(forms);
  // The sweep runs beside the start (a folder that does not answer must
  // not hold it): it is given a few seconds.
  const auto anyLeft = [&] {
    return std::any_of(leftOvers.begin(), leftOvers.end(),
                       [&](const std::string& name) { return fs::exists(Folder / name); });
  };
  for (int wait = 0; wait < 400 && anyLeft(); ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  for (const std::string& name : leftOvers) EXPECT_FALSE(fs::exists(Folder / name)) << name;
}

// A settings file that cannot be written at exit lost the recently used
// files and the preferences without a word.
TEST_F(DataSetCommands, SettingsThatCannotBeWrittenAtExitAreTold) {
  settings.Store.FlushFails = true;
  ui.AnswerMessage(mrOk);
  Main->close();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text.rfind("The preferences and the recently used files could not be saved", 0), 0u)
      << ui.Messages[0].Text;
}

TEST_F(DataSetCommands, OpeningFromTheToolbarAsksToSaveEdits) {
  Open("river.csv");
  Main->DataGrid->FocusCell(1, 1);
  Main->DataGrid->SetEditText(1, 1, "changed");
  ui.Messages.clear();
  ui.AnswerOpen(File("river.csv"));
  ui.AnswerMessage(mrNo);
  Main->OpenBtn->trigger();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save modified data?"});
}

TEST_F(DataSetCommands, ClosingWithEditedCellsAsksToSave) {
  Open("river.csv");
  Main->DataGrid->FocusCell(1, 1);
  Main->DataGrid->SetEditText(1, 1, "changed");
  ui.AnswerMessage(mrNo);
  Main->close();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save modified data?"});
}

// Destroyed by another program (a tool's destroy request to the window
// system), the main window left the program running without a window and
// its edits out of reach. The window comes back and closes as a close
// request would: the edits are offered for saving, Cancel stays.
TEST_F(DataSetCommands, AWindowDestroyedFromOutsideClosesAsAskedTo) {
  Open("river.csv");
  Main->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Main));
  // The window system's report, as it reaches the program.
  const auto destroyFromOutside = [] {
    xcb_destroy_notify_event_t event{};
    event.response_type = XCB_DESTROY_NOTIFY;
    event.event = event.window = static_cast<xcb_window_t>(Main->winId());
    qintptr result = 0;
    QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result);
    QApplication::processEvents();
  };
  Main->DataGrid->FocusCell(1, 1);
  Main->DataGrid->SetEditText(1, 1, "changed");
  ui.AnswerMessage(mrCancel);
  destroyFromOutside();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save modified data?"});
  EXPECT_TRUE(Main->isVisible());  // shown again, the edits still there
  EXPECT_EQ(Main->DataGrid->Cells(1, 1), "changed");
  // Another window's report is not the main window's.
  ui.Messages.clear();
  xcb_destroy_notify_event_t other{};
  other.response_type = XCB_DESTROY_NOTIFY;
  other.window = static_cast<xcb_window_t>(Main->winId()) + 1;
  qintptr result = 0;
  QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &other, &result);
  QApplication::processEvents();
  EXPECT_TRUE(ui.Messages.empty());
  // Yes saves, then the window closes.
  ui.AnswerMessage(mrYes);
  ui.AnswerSave(File("kept.csv"));
  destroyFromOutside();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save modified data?"});
  EXPECT_FALSE(Main->isVisible());
  EXPECT_NE(ReadFileBytes(File("kept.csv")).find("changed"), std::string::npos);
}

// Closing the program or opening another file with edited cells asked
// "Save modified data?" with Yes and No only: Escape (which answered No),
// or Yes followed by a cancelled or failed save, went on and lost the edits.
// Cancel now stays with the edits, and so does a save that did not happen.
TEST_F(DataSetCommands, LeavingEditedDataCanBeCancelled) {
  const struct {
    const char* Name;
    int Answer;
    const char* SaveAs;  // the save dialog's answer after Yes; "" cancels
    bool Leaves;
  } cases[] = {
      {"cancel", mrCancel, nullptr, false},
      {"yes, save dialog cancelled", mrYes, "", false},
      {"yes, save failed", mrYes, "missing/taken.txt", false},  // a folder that is not there
      {"yes, saved", mrYes, "saved.txt", true},
      {"no", mrNo, nullptr, true},
  };
  for (const bool closing : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (closing ? ", closing" : ", opening another file"));
      Open("river.csv");
      Main->DataGrid->FocusCell(1, 1);
      Main->DataGrid->SetEditText(1, 1, "edited");
      ui.Messages.clear();
      ui.AnswerMessage(c.Answer);
      if (c.SaveAs) ui.AnswerSave(*c.SaveAs ? File(c.SaveAs) : std::string());
      if (c.SaveAs && *c.SaveAs == 'm') ui.AnswerMessage(mrOk);  // "Cannot save the data"
      fs::remove(File("saved.txt"));
      bool left;
      if (closing) {
        left = Main->close();
        if (left) Main->show();
      } else {
        Open("search.txt");
        left = Main->DataFileName == File("search.txt");
      }
      ASSERT_FALSE(ui.Messages.empty());
      EXPECT_EQ(ui.Messages[0].Text, "Save modified data?");
      EXPECT_EQ(ui.Messages[0].Buttons, unsigned(mbYesNoCancel));
      EXPECT_EQ(left, c.Leaves);
      if (!c.Leaves) {
        EXPECT_EQ(Main->DataGrid->Cells(1, 1), "edited");
      }
      if (std::string(c.Name) == "yes, saved") {
        EXPECT_EQ(ReadFileBytes(File("saved.txt")).substr(0, 14), "Site\tZn(2)\tZn\t");
      }
    }
  }
}

// Cut, paste and renaming a column changed the data without counting as
// a change, so the edits were lost at exit without a question. Every
// change to the grid's data now asks; opening a menu asks as closing does.
TEST_F(DataSetCommands, EveryChangeToTheDataCountsAsUnsaved) {
  struct Case {
    const char* Name;
    std::function<void()> Change;
    bool Asks;
  } cases[] = {
      {"nothing", [] {}, false},
      {"typed edit",
       [] {
         Main->DataGrid->FocusCell(1, 1);
         Main->DataGrid->SetEditText(1, 1, "Waikato");
       },
       true},
      {"letter case only", [] { Main->DataGrid->SetEditText(1, 1, "WAIPA"); }, true},
      {"cut",
       [] {
         RangeSelect();
         Main->DataGrid->SetSelection(TGridRect{2, 1, 3, 2});
         Main->CutBtnClick();
       },
       true},
      {"paste",
       [] {
         Clipboard().SetContent({{TClipboardFormat::Text, "9.5"}});
         Main->DataGrid->FocusCell(2, 2);
         Main->PasteBtnClick();
       },
       true},
      {"rename",
       [this] {
         ui.AnswerModal([&](TModalForm&) {
           RenameDlg->Edit1->setText("Station");
           return mrOk;
         });
         Main->GridFixedColClick(nullptr, 1, 0);
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Open("river.csv");
    ui.Messages.clear();
    c.Change();
    // Save as offers to save it; the next file asks (answered No).
    EXPECT_EQ(Main->Save1->isEnabled(), c.Asks);
    EXPECT_EQ(Main->DataIsModified(), c.Asks);
    if (c.Asks) ui.AnswerMessage(mrNo);
  }
  // Closing asks for a cut too.
  Open("river.csv");
  RangeSelect();
  Main->DataGrid->SetSelection(TGridRect{2, 1, 3, 2});
  Main->CutBtnClick();
  ui.Messages.clear();
  ui.AnswerMessage(mrNo);
  Main->close();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Save modified data?"});
}

// Saving wrote the grid's "Record" column of row numbers, so every open and
// save added one more column to the user's file. Saved and opened again,
// a file now comes back unchanged.
TEST_F(DataSetCommands, SaveAndReopenGivesTheSameFile) {
  Open("river.csv");
  Main->DataGrid->FocusCell(4, 2);
  Main->DataGrid->SetEditText(4, 2, "0.25");
  SaveEditsAs("round.txt");
  const std::string first = ReadFileBytes(File("round.txt"));
  EXPECT_EQ(first.substr(0, 5), "Site\t");
  Open("round.txt");
  EXPECT_EQ(Main->DataGrid->Cells(1, 0), "Site");
  // Changed and saved, then changed back and saved once more.
  Main->DataGrid->FocusCell(4, 2);
  Main->DataGrid->SetEditText(4, 2, "0.5");
  SaveEditsAs("round2.txt");
  Main->DataGrid->SetEditText(4, 2, "0.25");
  SaveEditsAs("round3.txt");
  EXPECT_EQ(ReadFileBytes(File("round3.txt")), first);
}

// An empty file, one of blanks only and a binary file (its text ended at
// its first NUL byte) loaded without a word as an empty or garbled data
// set; a pipe froze the window for good, a folder asked for 2^63 bytes and
// a sparse 5 GB file was read whole before the grid refused it. Each is
// refused with its reason, and the data set stays.
TEST_F(DataSetCommands, FilesWithoutTextDataAreRefusedAndTheDataSetStays) {
  WriteFileBytes(File("empty.csv"), "");
  WriteFileBytes(File("blank.txt"), " \t\r\n\r\n");
  fs::copy_file(TestDataPath("dataset/nul.csv"), File("nul.csv"));
  fs::create_directories(File("folder.csv"));
  ASSERT_EQ(::mkfifo(File("pipe.txt").c_str(), 0600), 0);
  { std::ofstream(File("huge.dat"), std::ios::binary) << "Value\n1\n"; }
  fs::resize_file(File("huge.dat"), uintmax_t(5) << 30);
  const std::string notAFile = "\". It is not a file";
  const struct {
    const char* Name;
    std::string Reason;
  } cases[] = {{"empty.csv", "It holds no data"},
               {"blank.txt", "It holds no data"},
               {"nul.csv", "It is not a text file: byte 43 is a NUL byte"},
               {"folder.csv", "Cannot open file \"" + File("folder.csv") + notAFile},
               {"pipe.txt", "Cannot open file \"" + File("pipe.txt") + notAFile},
               {"huge.dat", "The data are too large for the grid"}};
  for (const auto& c : cases) {
    Open("river.csv");
    Main->DataGrid->FocusCell(4, 2);
    Main->DataGrid->SetEditText(4, 2, "0.25");
    ui.Messages.clear();
    ui.AnswerMessage(mrNo);  // "Save modified data?"
    Open(c.Name);
    ASSERT_EQ(ui.MessageTexts().size(), 2u) << c.Name;
    EXPECT_EQ(ui.MessageTexts()[1], "Cannot read data file " + File(c.Name) + "\r" + c.Reason);
    EXPECT_EQ(Main->DataFileName, File("river.csv"));
    EXPECT_EQ(Main->DataGrid->Cells(4, 2), "0.25");
    EXPECT_TRUE(Main->DataModified);
  }
}

// A .csv was saved TAB-separated under its name, so other programs saw one
// column, and a quoted "Smith, J." was split with every later value of its
// row under the wrong heading. Read and saved comma-separated with quotes,
// it comes back byte for byte (a line not edited as it was read, the line
// end inside a quoted field too); a TAB-separated .txt stays TAB-separated.
TEST_F(DataSetCommands, CommaSeparatedFilesKeepTheirQuotedFields) {
  fs::copy_file(TestDataPath("dataset/stations.csv"), File("stations.csv"));
  Open("stations.csv");
  EXPECT_EQ(Row(*Main->DataGrid, 1), (std::vector<std::string>{"1", "Waipa, upper", "Smith, J.", "41", "67", "plain"}));
  EXPECT_EQ(Row(*Main->DataGrid, 2), (std::vector<std::string>{"2", "Nantes", "O\"Brien", "36", "72", "said \"high\""}));
  EXPECT_EQ(Row(*Main->DataGrid, 3), (std::vector<std::string>{"3", "Lake\nTaupo", "Lee", "12", "62", "two, commas, here"}));
  EXPECT_EQ(Main->DataGrid->RowCount(), 5);
  Main->DataGrid->FocusCell(3, 4);
  Main->DataGrid->SetEditText(3, 4, "19");
  SaveEditsAs("saved.csv");
  // R's read.csv and LibreOffice read this file's cells as the grid holds
  // them (tests/reference/dataset/csv_readers.sh).
  const std::string saved = ReadFileBytes(File("saved.csv"));
  EXPECT_EQ(saved, ReadFileBytes(TestDataPath("dataset/stations_saved.csv")));
  Open("saved.csv");
  Main->DataGrid->FocusCell(3, 4);
  Main->DataGrid->SetEditText(3, 4, "20");
  SaveEditsAs("changed.csv");
  Main->DataGrid->SetEditText(3, 4, "19");
  SaveEditsAs("again.csv");
  EXPECT_EQ(ReadFileBytes(File("again.csv")), saved);
  // The same data under .txt: TAB-separated, as before.
  Main->DataGrid->SetEditText(3, 4, "18");
  SaveEditsAs("saved.txt");
  EXPECT_EQ(ReadFileBytes(File("saved.txt")).substr(0, 34), "Station\tObserver\tOzone\tTemp\tNote\r\n");
}

// A semicolon-separated file with decimal commas is read as one column,
// its header being a single field; the user is told so when it is opened,
// before the first edit and its save question, and the data set is loaded
// as read.
TEST_F(DataSetCommands, AFileReadOtherThanWrittenIsToldWhenOpened) {
  fs::copy_file(TestDataPath("dataset/semicolons.csv"), File("semicolons.csv"));
  Open("semicolons.csv");
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Kind, TMsgDlgType::mtWarning);
  EXPECT_EQ(ui.Messages[0].Buttons, unsigned(mbOK));
  EXPECT_EQ(ui.Messages[0].Text,
            File("semicolons.csv") +
                " may not be read as it was written:\r"
                "its header holds semicolons, but a semicolon separates no fields.\r"
                "The header (line 1) is read as 1 field: Station;Date;Flow;Nitrate;Note\r"
                "Line 2 is read as 1 field: Alder Creek;06/01/2008;16,73;0,52;\r"
                "Its header is a single field, so this file is read as one column, a line to a field.\r"
                "A save writes every line whose cell you do not change back as it was read.\r"
                "Check the data before saving over the file.");
  EXPECT_EQ(Main->DataFileName, File("semicolons.csv"));
  EXPECT_EQ(Row(*Main->DataGrid, 0), (std::vector<std::string>{"Record", "Station;Date;Flow;Nitrate;Note"}));
  EXPECT_EQ(Row(*Main->DataGrid, 1), (std::vector<std::string>{"1", "Alder Creek;06/01/2008;16,73;0,52;"}));
  // A file read as written says nothing.
  Open("river.csv");
  EXPECT_EQ(ui.Messages.size(), 1u);
}

// A code page 1252 file took one typed character outside the code page
// (Kőszeg) as reason to rewrite the whole file as UTF-8 without a word or a
// byte-order mark: every accented text nobody touched changed its bytes, and
// R reading it as code page 1252 got "ZÃ¼rich". The save asks first, naming
// the cell: Yes writes UTF-8 with a byte-order mark, No keeps the code page
// and the cell's text as the file held it (in the grid too), Cancel saves
// nothing.
TEST_F(DataSetCommands, ASaveAsksBeforeItChangesTheFilesEncoding) {
  const std::string cp1252 = "City,Unit,Price\nMontr\xE9" "al,\xB5g/L,\x80 5\nZ\xFCrich,mg/L,4\n";
  const std::string koszeg = "K\xC5\x91szeg";
  for (const int answer : {mrYes, mrNo, mrCancel}) {
    SCOPED_TRACE(answer);
    WriteFileBytes(File("cp.csv"), cp1252);
    ui.Messages.clear();
    Open("cp.csv");
    ASSERT_TRUE(ui.Messages.empty());
    EXPECT_EQ(Main->DataGrid->Cells(1, 2), "Z\xC3\xBCrich");
    Main->DataGrid->FocusCell(1, 1);
    Main->DataGrid->SetEditText(1, 1, koszeg);
    ui.AnswerMessage(mrYes);  // "... already exists. Do you want to replace it?"
    ui.AnswerMessage(answer);
    ui.AnswerSave(File("cp.csv"));
    Main->Save1->trigger();
    ASSERT_EQ(ui.MessageTexts().size(), 2u);
    EXPECT_EQ(ui.MessageTexts()[1].substr(0, ui.MessageTexts()[1].find('\r')),
              File("cp.csv") + " is written in code page 1252 (Windows Western), which cannot hold the text of record "
                               "1 of column \"City\": \"" + koszeg + "\".");
    const std::string saved = ReadFileBytes(File("cp.csv"));
    if (answer == mrYes) {
      EXPECT_EQ(saved, "\xEF\xBB\xBF" "City,Unit,Price\r\n" + koszeg + ",\xC2\xB5g/L,\xE2\x82\xAC 5\r\nZ\xC3\xBCrich,mg/L,4\r\n");
      EXPECT_EQ(Main->DataGrid->Cells(1, 1), koszeg);
    } else if (answer == mrNo) {
      EXPECT_EQ(saved, "City,Unit,Price\r\nMontr\xE9" "al,\xB5g/L,\x80 5\r\nZ\xFCrich,mg/L,4\r\n");
      EXPECT_EQ(Main->DataGrid->Cells(1, 1), "Montr\xC3\xA9" "al");
    } else {
      EXPECT_EQ(saved, cp1252);
      EXPECT_TRUE(Main->DataIsModified());
    }
    if (answer != mrCancel) {
      // Saved, the data are no longer modified: a second save asks nothing.
      EXPECT_FALSE(Main->DataIsModified());
      Open("cp.csv");
      EXPECT_EQ(Main->DataGrid->Cells(1, 1), answer == mrYes ? koszeg : "Montr\xC3\xA9" "al");
    } else {
      ui.AnswerMessage(mrNo);  // "Save modified data?" before the next load
    }
  }
}

// CSV files whose rows end with a comma, leave their empty last fields out
// or are a header alone were read as one column of whole lines, and an edit
// then saved every line as one quoted field; "NA", even a quoted site code,
// was saved empty. Each is opened by its fields, edited and saved with
// them (every line with the fields and quotes it was read with), and reads
// back as it was saved.
TEST_F(DataSetCommands, EverydayCsvShapesKeepTheirFieldsWhenSaved) {
  struct Case {
    const char* name;
    std::string text;
    size_t warnings;
    std::string saved;
  } cases[] = {
      {"comma_ends.csv", "Site,Value\nA,1,\nB,2,\n", 1, "Site,Value\r\nA,9,\r\nB,2,\r\n"},
      {"both_end.csv", "Site,Value,\nZ,1,\n", 0, "Site,Value,\r\nZ,9,\r\n"},
      {"short_rows.csv", "Site,Value,Note\nA,1\nB,2\n", 1, "Site,Value,Note\r\nA,9\r\nB,2\r\n"},
      {"numbered.csv", "C000,C001,C002\n1,2\n3,4\n", 1, "C000,C001,C002\r\n1,9\r\n3,4\r\n"},
      {"template.csv", "Site,Value\n", 0, "Site,Value\r\n,9\r\n"},
      {"na.csv", "Site,Value\n\"NA\",1\nA,NA\n", 0, "Site,Value\r\n\"NA\",9\r\nA,NA\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(File(c.name), c.text);
    ui.Messages.clear();
    Open(c.name);
    EXPECT_EQ(ui.Messages.size(), c.warnings);
    EXPECT_EQ(Main->DataGrid->Cells(1, 0), c.name[0] == 'n' && c.name[1] == 'u' ? "C000" : "Site");
    EXPECT_EQ(Main->DataGrid->Cells(2, 0), c.name[0] == 'n' && c.name[1] == 'u' ? "C001" : "Value");
    Main->DataGrid->FocusCell(2, 1);
    Main->DataGrid->SetEditText(2, 1, "9");
    const std::string savedName = std::string("saved_") + c.name;
    SaveEditsAs(savedName);
    EXPECT_EQ(ReadFileBytes(File(savedName)), c.saved);
    Open(savedName);
    EXPECT_EQ(Main->DataGrid->Cells(2, 1), "9");
  }
  // NA is read as missing: the column of numbers and NA stays numeric. A
  // header is a name ("Na", sodium), never a missing value.
  WriteFileBytes(File("values.csv"), "Site,Na\nA,NA\nB,2\n");
  Open("values.csv");
  EXPECT_EQ(Main->DataGrid->Cells(2, 1), "NA");
  EXPECT_TRUE(Main->NumericColumns[2]);
  EXPECT_EQ(Main->NumericMin[2], 2);
  ASSERT_EQ(Main->ColumnList->Count(), 3);  // "Record" first
  EXPECT_EQ((*Main->ColumnList)[2], "Na");
}

// The "Record" column was sized before the record numbers were written,
// so 1,048,575 showed as "104857"; and a text column's centring stayed on
// the column of the next file.
TEST_F(DataSetCommands, RecordWidthAndAlignmentFollowTheLoadedFile) {
  std::string text = "Value\n";
  for (int r = 1; r <= 1048575; ++r) text += "1\n";
  WriteFileBytes(File("long.csv"), text);
  WriteFileBytes(File("texts.csv"), "Site,Value\nx,1\ny,2\n");
  WriteFileBytes(File("numbers.csv"), "Value,Other\n1,2\n3,4\n");
  Open("long.csv");
  TCellGridModel& grid = *Main->DataGrid;
  ASSERT_EQ(grid.Cells(0, 1048575), "1048575");
  EXPECT_GE(grid.ColWidths(0), grid.CellTextExtent(0, 1048575).cx);
  Open("texts.csv");
  emit Main->FileMenu->aboutToShow();  // the column review
  EXPECT_EQ(grid.CellAlignment(1, 1), alCenter);
  Open("numbers.csv");
  emit Main->FileMenu->aboutToShow();
  EXPECT_EQ(grid.CellAlignment(1, 1), alLeft);
}

// Saving wrote every file as UTF-8, so a file written in the 8-bit code
// page (accented site names) came back in another encoding, which the
// program that wrote it then showed garbled. A file is now saved in the
// encoding it was read in, as long as that encoding holds every character.
TEST_F(DataSetCommands, SavingKeepsTheFilesEncoding) {
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Typed;
    std::string Saved;
  } cases[] = {
      {"code page 1252", "Site\tNitrate\r\nRivi\xE8re Sa\xF4ne\t<0.5\r\n", "0.7",
       "Site\tNitrate\r\nRivi\xE8re Sa\xF4ne\t0.7\r\n"},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBFSite\tNitrate\n\xC5\x8Ctaki\t<0.5\n", "0.7",
       "\xEF\xBB\xBFSite\tNitrate\r\n\xC5\x8Ctaki\t0.7\r\n"},
      {"UTF-8", "Site\tNitrate\n\xC5\x8Ctaki\t<0.5\n", "0.7", "Site\tNitrate\r\n\xC5\x8Ctaki\t0.7\r\n"},
      // A character the code page lacks: UTF-8 when the user says so
      // (ASaveAsksBeforeItChangesTheFilesEncoding), marked as such.
      {"code page 1252, a character added", "Site\tNitrate\r\nRivi\xE8re\t<0.5\r\n", "5 \xCE\xA9",
       "\xEF\xBB\xBFSite\tNitrate\r\nRivi\xC3\xA8re\t5 \xCE\xA9\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::ofstream(File("coded.txt"), std::ios::binary) << c.Bytes;
    fs::remove(File("coded_saved.txt"));
    Open("coded.txt");
    Main->DataGrid->FocusCell(2, 1);
    Main->DataGrid->SetEditText(2, 1, c.Typed);
    if (c.Saved.starts_with("\xEF\xBB\xBF") && !c.Bytes.starts_with("\xEF\xBB\xBF"))
      ui.AnswerMessage(mrYes);  // UTF-8, which the save asks about
    ui.AnswerSave(File("coded_saved.txt"));
    Main->SaveBtnClick();
    EXPECT_EQ(ReadFileBytes(File("coded_saved.txt")), c.Saved);
  }
}

// After a wide file was scrolled right, a narrower one kept the horizontal
// position and hid its first columns.
TEST_F(DataSetCommands, ALoadStartsAtTheTopLeft) {
  Open("river.csv");
  Main->DataGrid->SetLeftCol(8);
  Main->DataGrid->SetTopRow(2);
  Open("search.txt");
  EXPECT_EQ(Main->DataGrid->LeftCol(), Main->DataGrid->FixedCols());
  EXPECT_EQ(Main->DataGrid->TopRow(), Main->DataGrid->FixedRows());
}

// Columns were sized a pixel or two narrower than their text, so "1000000"
// showed as "100000" and "10:00" as "10:0". Every cell's text, measured as
// the grid's painter measures it, now fits its column.
TEST_F(DataSetCommands, ColumnsAreWideEnoughForTheirText) {
  {
    std::ofstream f(File("wide.csv"));
    f << "Record no,Time,Site name,Value\n";
    for (const char* row : {"1000000,10:00,Waipa at Otorohanga,0.0001", "999999,23:59,WWW,1.0E-10",
                            "1111111,11:11,il lI 1l,-123456.75"})
      f << row << "\n";
  }
  Open("wide.csv");
  const TCellGridModel& grid = *Main->DataGrid;
  TQtFontMetrics painter;  // as the viewport's painter measures
  painter.PixelsPerInch = Main->DataGrid->viewport()->logicalDpiY();
  for (int c = 1; c < grid.ColCount(); ++c)
    for (int r = 0; r < grid.RowCount(); ++r) {
      const std::string text = grid.Cells(c, r);
      if (text.empty()) continue;
      EXPECT_LE(painter.TextWidth(grid.CellFont(c, r).ToFont(), text), grid.ColWidths(c) - 4) << text;
    }
}

// A cell of 20,000 characters sized its column some 49,000 pixels wide,
// and the column's edge could never be reached to size it by hand.
TEST_F(DataSetCommands, AHugeCellSizesItsColumnNoWiderThanTheView) {
  {
    std::ofstream f(File("huge.csv"));
    f << "Site,Value,Note\nA,1," << std::string(20000, 'x') << "\nB,2,ok\n";
  }
  Main->show();
  QApplication::processEvents();
  Open("huge.csv");
  const TCellPropGrid& grid = *Main->DataGrid;
  ASSERT_GT(grid.ClientWidth(), 0);
  const int note = Column("Note");
  EXPECT_EQ(grid.ColWidths(note), grid.AutoSizeLimit(note));
  EXPECT_LT(grid.ColWidths(note), grid.ClientWidth());
  EXPECT_LT(grid.ColWidths(Column("Site")), 100);
}

// The quick per-character widths used to size large data sets never fall
// short of the real width of a text.
TEST_F(DataSetCommands, QuickColumnWidthsNeverFallShort) {
  TQtFontMetrics real;
  TCharWidthMetrics quick(real);
  std::mt19937 random(7);
  const std::string alphabet = "0123456789.:-/ EeWwMmIil1<>()abcXYZ%";
  for (const TFont& font : {TFont{"Arial", 10}, TFont{"Times New Roman", 12, clBlack, fsBold},
                            TFont{"Courier New", 9}}) {
    for (int i = 0; i < 500; ++i) {
      std::string text(1 + random() % 20, ' ');
      for (char& ch : text) ch = alphabet[random() % alphabet.size()];
      EXPECT_GE(quick.TextExtent(font, text).cx, real.TextExtent(font, text).cx) << font.Name << " " << text;
    }
  }
}

TEST_F(DataSetCommands, RenamingAColumnRenamesTheHeaderAndTheListEntry) {
  Open("river.csv");
  const int site = Column("Site");
  ui.AnswerModal([&](TModalForm&) {
    RenameDlg->Edit1->setText("   ");
    return mrOk;  // refused: a blank name
  });
  ui.AnswerModal([&](TModalForm&) {
    RenameDlg->Edit1->setText("Station");
    return mrOk;
  });
  Main->GridFixedColClick(nullptr, site, 0);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"A name must be entered"});
  EXPECT_EQ(Main->DataGrid->Cells(site, 0), "Station");
  EXPECT_EQ((*Main->ColumnList)[site], "Station");

  ui.AnswerModal(mrOk);  // OK without a change: nothing
  Main->GridFixedColClick(nullptr, site, 0);
  EXPECT_EQ(Main->DataGrid->Cells(site, 0), "Station");

  // A pasted name with a TAB or a line end shifted every header after it
  // in the saved file; they become blanks.
  ui.AnswerModal([&](TModalForm&) {
    RenameDlg->Edit1->setText("NO3\tN\r\n(mg/L)");
    return mrOk;
  });
  Main->GridFixedColClick(nullptr, site, 0);
  EXPECT_EQ(Main->DataGrid->Cells(site, 0), "NO3 N  (mg/L)");
  EXPECT_EQ((*Main->ColumnList)[site], "NO3 N  (mg/L)");
}

// Rename Column took a name another column had, and the analysis lists then
// showed two columns of one name. It is refused with a message that names
// the other column, blanks around the name and letter case aside (the lists
// find a column so, and a workbook's table takes "NITRATE" for "Nitrate").
TEST_F(DataSetCommands, RenamingToAnotherColumnsNameIsRefused) {
  Open("river.csv");
  const int site = Column("Site"), nitrate = Column("Nitrate"), cl2 = Column("Cl(2)");
  for (const char* taken : {"Nitrate", " Cl(2) ", "Nitrate\t", "nITRATE", " cl(2)"})
    ui.AnswerModal([taken](TModalForm&) {
      RenameDlg->Edit1->setText(taken);
      return mrOk;
    });
  ui.AnswerModal([&](TModalForm&) {
    RenameDlg->Edit1->setText("Station");
    return mrOk;
  });
  Main->GridFixedColClick(nullptr, site, 0);
  const std::string other = "\rEnter another name";
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{"Column " + std::to_string(nitrate) + " is already named Nitrate" + other,
                                      "Column " + std::to_string(cl2) + " is already named Cl(2)" + other,
                                      "Column " + std::to_string(nitrate) + " is already named Nitrate" + other,
                                      "Column " + std::to_string(nitrate) + " is already named Nitrate" + other,
                                      "Column " + std::to_string(cl2) + " is already named Cl(2)" + other}));
  EXPECT_EQ(Main->DataGrid->Cells(site, 0), "Station");
  EXPECT_EQ((*Main->ColumnList)[site], "Station");
  // The record column's name neither.
  ui.Messages.clear();
  ui.AnswerModal([](TModalForm&) {
    RenameDlg->Edit1->setText("Record");
    return mrOk;
  });
  ui.AnswerModal(mrCancel);
  Main->GridFixedColClick(nullptr, site, 0);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Record is the record column's name" + other});
  EXPECT_EQ(Main->DataGrid->Cells(site, 0), "Station");
  // Its own name, OK without a change, is no clash.
  ui.Messages.clear();
  ui.AnswerModal(mrOk);
  Main->GridFixedColClick(nullptr, site, 0);
  EXPECT_TRUE(ui.Messages.empty());
}

// Once its name box was empty, Rename Column could not be left: Cancel,
// Escape and the close box all answered "A name must be entered". They
// close it at once and the column keeps its name; only OK is refused.
TEST_F(DataSetCommands, RenamingCanBeCancelledWithTheNameBoxEmpty) {
  Open("river.csv");
  const int site = Column("Site");
  const struct {
    const char* Way;
    std::function<void()> Leave;
  } ways[] = {
      {"Cancel", [] { QTest::mouseClick(RenameDlg->CancelBtn, Qt::LeftButton); }},
      {"Escape", [] { QTest::keyClick(RenameDlg->Edit1, Qt::Key_Escape); }},
      {"close box", [] { RenameDlg->close(); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.Way);
    ui.Messages.clear();
    int shown = -1;
    ui.AnswerModal([&](TModalForm&) {
      // The real dialog, its keys and clicks; the scripted loop stands in
      // for the modal one.
      RenameDlg->show();
      RenameDlg->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(RenameDlg));
      RenameDlg->Edit1->setFocus();
      QTest::keyClick(RenameDlg->Edit1, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(RenameDlg->Edit1, Qt::Key_Delete);
      EXPECT_TRUE(RenameDlg->Edit1->text().isEmpty());
      w.Leave();
      QApplication::processEvents();
      shown = RenameDlg->isVisible();
      shown = shown || RenameDlg->result() != mrCancel;
      return RenameDlg->result();
    });
    Main->GridFixedColClick(nullptr, site, 0);
    EXPECT_EQ(shown, 0);
    EXPECT_TRUE(ui.MessageTexts().empty());
    EXPECT_EQ(Main->DataGrid->Cells(site, 0), "Site");
  }
  // OK with the box empty is still refused.
  ui.AnswerModal([&](TModalForm&) {
    RenameDlg->Edit1->clear();
    return mrOk;
  });
  ui.AnswerModal(mrCancel);
  Main->GridFixedColClick(nullptr, site, 0);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"A name must be entered"});
  EXPECT_EQ(Main->DataGrid->Cells(site, 0), "Site");
}

TEST(SelectColumnDialog, TitleBarHasNoButtons) {
  // Without customized hints the window manager added minimize, maximize and
  // close, and the caption showed as "Select Column... d starting row".
  TSelectColDlg chooser;
  const Qt::WindowFlags flags = chooser.windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint));
  for (Qt::WindowType button : {Qt::WindowSystemMenuHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint})
    EXPECT_FALSE(flags.testFlag(button)) << button;

  // Shown, the dialog is wide enough for its caption in a bold title font.
  int shownWidth = 0;
  QTimer::singleShot(0, [&] {
    shownWidth = chooser.width();
    chooser.CancelBtn->click();
  });
  TQtModalUI().ShowModal(chooser);
  QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
  titleFont.setBold(true);
  EXPECT_GE(shownWidth, QFontMetrics(titleFont).horizontalAdvance(chooser.windowTitle()) + 100);
}

TEST_F(DataSetCommands, SearchFindsNonNumericCells) {
  Open("search.txt");
  const int nitrate = Column("Nitrate");
  // From row 0 the header is not searched; the first find is row 2, and
  // Next goes on to row 4.
  ui.AnswerModal([&](TModalForm& form) {
    auto& chooser = dynamic_cast<TSelectColDlg&>(form);
    chooser.ColList->setCurrentIndex(nitrate);
    chooser.Rowedt->setValue(0);
    return mrOk;
  });
  std::vector<int> selected;
  ui.AnswerModal([&](TModalForm& form) {
    selected.push_back(Main->DataGrid->Row());
    QMetaObject::invokeMethod(dynamic_cast<QObject*>(&form), "OKBtnClick");
    selected.push_back(Main->DataGrid->Row());
    QMetaObject::invokeMethod(dynamic_cast<QObject*>(&form), "OKBtnClick");
    selected.push_back(Main->DataGrid->Row());
    QMetaObject::invokeMethod(dynamic_cast<QObject*>(&form), "Button1Click");
    selected.push_back(Main->DataGrid->Row());
    return mrCancel;
  });
  Main->MainPage->tabBar()->setFocus();  // as the menu left it
  Main->Findnonnumericvalue1->trigger();
  EXPECT_EQ(selected, (std::vector<int>{2, 4, 7, 4}));
  EXPECT_TRUE(ui.Messages.empty());
  // The keys typed next go to the grid, at the cell found: they did
  // nothing until a Tab or a click.
  EXPECT_EQ(Main->focusWidget(), static_cast<QWidget*>(Main->DataGrid));

  // Nothing from a row on: the command's own message.
  ui.AnswerModal([&](TModalForm& form) {
    auto& chooser = dynamic_cast<TSelectColDlg&>(form);
    chooser.ColList->setCurrentIndex(1);  // the record numbers the file brought
    chooser.Rowedt->setValue(3);
    return mrOk;
  });
  Main->Findnonnumericvalue1->trigger();
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{"No-non-numeric values found in column 1 between row 3 and end of data"});
}

TEST_F(DataSetCommands, SearchSaysWhereNothingIsLeft) {
  Open("search.txt");
  const int nitrate = Column("Nitrate");
  Main->DataGrid->SetCells(nitrate, 7, "8");  // non-numbers left in rows 2 and 4
  auto search = [&](int fromRow, const char* button) {
    ui.AnswerModal([&, fromRow](TModalForm& form) {
      auto& chooser = dynamic_cast<TSelectColDlg&>(form);
      chooser.ColList->setCurrentIndex(nitrate);
      chooser.Rowedt->setValue(fromRow);
      return mrOk;
    });
    ui.AnswerModal([button](TModalForm& form) {
      QMetaObject::invokeMethod(dynamic_cast<QObject*>(&form), button);
      return mrCancel;
    });
    ui.Messages.clear();
    Main->Findnonnumericvalue1->trigger();
  };
  // Found at row 4; Next looks at rows 5 to 7.
  search(3, "OKBtnClick");
  EXPECT_EQ(Main->DataGrid->Row(), 4);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"No non-numeric values between rows 5 and 7"});
  // Found at row 2; Previous looks at row 1 only.
  search(1, "Button1Click");
  EXPECT_EQ(Main->DataGrid->Row(), 2);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"No non-numeric values between rows 1 and 1"});
}

TEST_F(DataSetCommands, PreferencesCommands) {
  ui.AnswerModal([&](TModalForm&) {
    EXPECT_EQ(SetDecimalPlaces->SpinEdit1->value(), 2);
    EXPECT_TRUE(SetDecimalPlaces->DateGrp->isHidden());
    SetDecimalPlaces->SpinEdit1->setValue(20);  // the spin edit stops at 14
    return mrOk;
  });
  Main->SetDecimals->trigger();
  EXPECT_EQ(Decimals, 14);

  ui.AnswerModal([&](TModalForm&) {
    EXPECT_FALSE(SetDecimalPlaces->DateGrp->isHidden());
    EXPECT_TRUE(SetDecimalPlaces->DayFirstBtn->isChecked());
    SetDecimalPlaces->MonthFirstBtn->setChecked(true);
    return mrOk;
  });
  Main->DateFormat->trigger();
  EXPECT_EQ(ShortDateFormat, "mm/d/yy");
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"This date format will only apply to new files that are opened"});
  EXPECT_TRUE(SetDecimalPlaces->DateGrp->isHidden());

  struct Case {
    int Upper, Lower;
    double UpperFactor, LowerFactor;
  } cases[] = {{20, 25, 1.2, 0.75}, {10, 150, 1.1, 0.01}, {0, 0, 1.0, 1.0}};
  for (const auto& c : cases) {
    ui.AnswerModal([&](TModalForm&) {
      DetectDlg->Upper->setValue(c.Upper);
      DetectDlg->Lower->setValue(c.Lower);  // kept within 0..99
      return mrOk;
    });
    Main->Setdetectionlevels1->trigger();
    EXPECT_NEAR_REL(UpperLimitFactor, c.UpperFactor, 1e-12);
    EXPECT_NEAR_REL(LowerLimitFactor, c.LowerFactor, 1e-12);
  }
  ui.AnswerModal([&](TModalForm&) {
    EXPECT_EQ(DetectDlg->Upper->value(), 0);
    EXPECT_EQ(DetectDlg->Lower->value(), 0);
    return mrCancel;
  });
  Main->Setdetectionlevels1->trigger();
}

TEST_F(DataSetCommands, MenusReviewOnlyAfterEdits) {
  Open("river.csv");
  TDataChangedFlag dialog;  // a dialog that refilled its lists
  dialog = false;
  Main->FilterActive = true;  // a review would drop it
  emit Main->View1->aboutToShow();
  emit Main->View1->aboutToShow();
  EXPECT_FALSE(dialog);
  EXPECT_TRUE(Main->FilterActive);

  // Pasting into a loaded data set changes cells only.
  Clipboard().SetContent({{TClipboardFormat::Text, "9"}});
  Main->DataGrid->FocusCell(Column("Nitrate"), 1);
  Main->PasteBtnClick();
  EXPECT_EQ(Main->DataGrid->Cells(Column("Nitrate"), 1), "9");
  EXPECT_EQ(Main->DataFileName, File("river.csv"));
  EXPECT_DOUBLE_EQ(Main->NumericMin[Column("Nitrate")], 0.45);  // not reviewed
}

TEST_F(DataSetCommands, ControlInsertCopiesAndShiftInsertPastes) {
  // Ctrl+Insert is the grid's copy key: as the menu's paste shortcut it
  // overwrote the selection that the user meant to copy.
  Open("river.csv");
  TTestClipboard clipboard;
  TCellPropGrid& grid = *Main->DataGrid;
  RangeSelect();
  Main->show();
  Main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
  grid.setFocus();
  grid.SetSelection(TGridRect{1, 1, 2, 1});
  clipboard.SetContent({{TClipboardFormat::Text, "X\tY\r\n"}});
  Main->UpdateCommandStates(&grid);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert, Qt::ControlModifier);
  EXPECT_EQ(grid.Cells(1, 1), "Waipa");
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text), "Waipa\t3\r\n");
  clipboard.SetContent({{TClipboardFormat::Text, "X\tY\r\n"}});
  Main->UpdateCommandStates(&grid);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(grid.Cells(1, 1), "X");
  EXPECT_EQ(grid.Cells(2, 1), "Y");
}

TEST_F(DataSetCommands, TheGridCopiesThroughTheClipboardLayer) {
  Open("river.csv");
  TTestClipboard clipboard;
  TCellPropGrid& grid = *Main->DataGrid;
  RangeSelect();
  grid.SetSelection(TGridRect{1, 1, 2, 1});
  clipboard.Log.clear();
  Main->CopyButtonClick();
  ASSERT_FALSE(clipboard.Log.empty());
  EXPECT_EQ(clipboard.Log.front(), "Set Text");
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text), "Waipa\t3\r\n");
  // A selection and text on the clipboard: copy, cut and paste are on.
  EXPECT_TRUE(Main->Copy1->isEnabled());
  EXPECT_TRUE(Main->Paste1->isEnabled());
}

// Right after a file opened, Edit > Copy, Cut and Paste stayed greyed until
// the first click on a cell, though the current cell is selected from the
// start: the menu's Copy did nothing and the user could not tell why.
TEST_F(DataSetCommands, CopyAndPasteAreOnAsSoonAsAFileIsOpen) {
  TTestClipboard clipboard;
  clipboard.SetContent({{TClipboardFormat::Text, "X\r\n"}});
  // Opened from another page too: the load shows the data.
  Main->ResultLog->Add(TReportLine("earlier results"), rlText);
  for (const bool fromResults : {false, true}) {
    if (fromResults) Main->MainPage->setCurrentWidget(Main->ResultSheet);
    Open("river.csv");
    ASSERT_EQ(Main->MainPage->currentWidget(), Main->DataSheet);
    for (QAction* a : {Main->Copy1, Main->CopyButton, Main->Cut1, Main->CutBtn, Main->Paste1, Main->PasteBtn})
      EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString() << " from results " << fromResults;
    Main->Copy1->trigger();
    EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text), Main->DataGrid->Cells(1, 1) + "\r\n");
    clipboard.SetContent({{TClipboardFormat::Text, "X\r\n"}});
  }
}

TEST_F(DataSetCommands, EnterOrEscapeEndsAnEditAndLeavesACellSelected) {
  // A cell edited and ended with Enter kept its editor, and the text
  // cursor in it, until another cell was clicked. Enter now selects the
  // cell below, Escape the cell itself.
  Open("river.csv");
  Main->show();
  Main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
  TCellPropGrid& grid = *Main->DataGrid;
  const int col = Column("Site");
  const std::string before = grid.Cells(col, 1);
  const TRect cell = grid.CellRect(col, 1);
  const QPoint centre((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2);
  const auto click = [&] {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre);
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // two clicks, not a double click
  };
  struct TCase {
    Qt::Key Ending;
    std::string Kept;
    int Row;  // selected afterwards
  };
  for (const TCase& c : {TCase{Qt::Key_Return, "x9", 2}, TCase{Qt::Key_Escape, "x9", 1}}) {
    SCOPED_TRACE(c.Ending);
    grid.FocusCell(col, 2);
    click();  // selects the cell
    click();  // edits it
    ASSERT_NE(grid.InplaceEdit(), nullptr);
    ASSERT_TRUE(grid.InplaceEdit()->isVisible());
    QTest::keyClick(grid.InplaceEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(grid.InplaceEdit(), c.Ending == Qt::Key_Return ? "x9" : "dropped");
    QTest::keyClick(grid.InplaceEdit(), c.Ending);
    QApplication::processEvents();
    EXPECT_FALSE(grid.InplaceEdit()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), &grid);
    EXPECT_EQ(grid.Cells(col, 1), c.Kept);
    EXPECT_EQ(grid.Col(), col);
    EXPECT_EQ(grid.Row(), c.Row);
    // Typing on the selected cell edits it anew.
    const std::string selected = grid.Cells(col, c.Row);
    QTest::keyClick(&grid, Qt::Key_7);
    EXPECT_TRUE(grid.InplaceEdit()->isVisible());
    EXPECT_EQ(grid.InplaceEdit()->text(), "7");
    QTest::keyClick(grid.InplaceEdit(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(grid.InplaceEdit()->isVisible());
    EXPECT_EQ(grid.Cells(col, c.Row), selected);
    EXPECT_EQ(grid.Cells(col, 1), c.Kept);
  }
  EXPECT_NE(before, "x9");
}

namespace {
// A key as a keyboard sends it: its code, its text and the modifiers held.
struct TTypedKey {
  Qt::Key Key;
  QString Text;
  Qt::KeyboardModifiers Modifiers = Qt::NoModifier;
};

// The keys of a text of digits, letters and the signs of a value.
std::vector<TTypedKey> KeysOf(const std::string& text) {
  std::vector<TTypedKey> keys;
  for (const char c : text) {
    const QString s(QChar::fromLatin1(c));
    if (c >= '0' && c <= '9') keys.push_back({Qt::Key(Qt::Key_0 + (c - '0')), s});
    else if (c >= 'a' && c <= 'z') keys.push_back({Qt::Key(Qt::Key_A + (c - 'a')), s});
    else if (c >= 'A' && c <= 'Z') keys.push_back({Qt::Key(Qt::Key_A + (c - 'A')), s, Qt::ShiftModifier});
    else if (c == '.') keys.push_back({Qt::Key_Period, s});
    else if (c == '-') keys.push_back({Qt::Key_Minus, s});
    else if (c == ' ') keys.push_back({Qt::Key_Space, s});
    else if (c == '<') keys.push_back({Qt::Key_Less, s});
    else if (c == '/') keys.push_back({Qt::Key_Slash, s});
    else ADD_FAILURE() << "no key for " << c;
  }
  return keys;
}

// The main window shown over a file of ten values in one column, typed
// into with the keyboard and the mouse as a user does.
class GridTyping : public DataSetCommands {
protected:
  void SetUp() override {
    DataSetCommands::SetUp();
    std::string text = "Site\tValue\r\n";
    for (int i = 1; i <= 10; ++i) text += "S" + std::to_string(i) + "\t" + std::to_string(i) + "\r\n";
    WriteFileBytes(File("typed.txt"), text);
    Open("typed.txt");
    Main->show();
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    Grid().setFocus();
    QApplication::processEvents();
  }
  static TCellPropGrid& Grid() { return *Main->DataGrid; }
  static void Click(int col, int row) {
    const TRect cell = Grid().CellRect(col, row);
    QTest::mouseClick(Grid().viewport(), Qt::LeftButton, {}, QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
    QApplication::processEvents();
  }
  // The middle of a cell in the main window.
  static QPoint CellCentre(int col, int row) {
    const TRect cell = Grid().CellRect(col, row);
    return Grid().viewport()->mapTo(Main, QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
  }
  // A click that goes where the window system sends it: to the editor when
  // one is open over the cell.
  static void ClickThroughTheWindow(int col, int row) {
    QTest::mouseClick(Main->windowHandle(), Qt::LeftButton, {}, CellCentre(col, row));
    QApplication::processEvents();
  }
  // Each key goes where the keyboard's keys go: to the focused widget.
  static void Type(const std::vector<TTypedKey>& keys) {
    for (const TTypedKey& k : keys) {
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      QTest::sendKeyEvent(QTest::Click, focus, k.Key, k.Text, k.Modifiers);
      QApplication::processEvents();
    }
  }
  static void Type(const std::string& text) { Type(KeysOf(text)); }
  // A file of one record (Site, Date, Value, Note), opened with the keys in
  // the grid, for typing the records after it.
  void OpenOneRecordToTypeAfter() {
    WriteFileBytes(File("records.txt"), "Site\tDate\tValue\tNote\r\nA\t1/02/2020\t0.4\tfirst\r\n");
    Open("records.txt");
    QApplication::processEvents();
    Grid().setFocus();
  }
  // A click on the digits of a date box's part (0 first, 1 second, 2 third:
  // day, month and year, or month, day and year) as the box shows them
  // before the click.
  static void ClickDatePart(QLineEdit* text, int part) {
    const QString shown = text->text();
    const int at = part == 0 ? 0 : part == 1 ? shown.indexOf('/') + 1 : shown.lastIndexOf('/') + 1;
    const QFontMetrics metrics(text->font());
    const int x = text->contentsRect().left() + 2 + metrics.horizontalAdvance(shown.left(at)) +
                  metrics.horizontalAdvance(shown.at(at)) / 2;
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, text->height() / 2));
    QApplication::processEvents();
  }
  // Sets the box to held with the focus elsewhere (the click comes from
  // outside the box), then types into the part clicked (0 day, 1 month,
  // 2 year) or, for kWholeDateBox, over the whole box selected with Ctrl+A.
  static constexpr int kWholeDateBox = 3;
  static void TypeIntoDateBox(QDateEdit* box, QWidget* elsewhere, const QDate& held, int part,
                              const std::string& typed) {
    box->setDate(held);
    elsewhere->setFocus();
    QApplication::processEvents();
    if (part == kWholeDateBox) {
      box->setFocus(Qt::MouseFocusReason);
      QApplication::processEvents();
      Press(Qt::Key_A, Qt::ControlModifier);
    } else {
      ClickDatePart(box->findChild<QLineEdit*>(), part);
    }
    Type(typed);
  }
  // airquality from June on, its dates written month first (06/01/1973 ...
  // 09/30/1973), opened after the month/day/year order was chosen under
  // File > Preferences with another file open.
  void OpenMonthFirstAirquality() {
    std::ifstream in(TestDataPath("dataset/airquality_dates.csv"));
    std::string line, text;
    std::getline(in, line);
    text = line + "\r\n";
    while (std::getline(in, line)) {
      const int day = std::stoi(line), month = std::stoi(line.substr(line.find('/') + 1));
      if (month < 6) continue;
      const auto twoDigits = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
      text += twoDigits(month) + "/" + twoDigits(day) + "/1973" + line.substr(line.find(',')) + "\r\n";
    }
    WriteFileBytes(File("airquality_us.csv"), text);
    ui.AnswerModal([](TModalForm&) {
      SetDecimalPlaces->MonthFirstBtn->setChecked(true);
      return static_cast<int>(mrOk);
    });
    ui.AnswerMessage(mrOk);
    Main->DateFormat->trigger();
    Open("airquality_us.csv");
    QApplication::processEvents();
    ui.Messages.clear();
  }
  // Edit > Filter on airquality's Date, shown and active, its date boxes
  // taking the keys; false when the dialog did not become active.
  bool ShowFilterOnDate() {
    fs::copy_file(TestDataPath("dataset/airquality_dates.csv"), File("airquality_dates.csv"));
    Open("airquality_dates.csv");
    QApplication::processEvents();
    Main->FilterActive = false;
    FilterDlg->FillVariables(*Main->ColumnList);
    Choose(FilterDlg->Variable1, "Date");
    FilterDlg->show();
    FilterDlg->activateWindow();
    return QTest::qWaitForWindowActive(FilterDlg);
  }
  // The keys go to the grid or to its editor.
  static void ExpectKeysInTheGrid() {
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus == &Grid() || (focus && focus == Grid().InplaceEdit()))
        << (focus ? focus->metaObject()->className() : "no control");
  }
  // Notes whether a question comes up next (menus ask none), answered No.
  static void AnswerNoToTheNextBox(bool& asked) {
    asked = false;
    QTimer::singleShot(0, [&asked] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      asked = true;
      box->button(QMessageBox::No)->click();
    });
  }
  static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { Type({{key, QString(), modifiers}}); }
  // Text committed by an input method, after its composition.
  static void Compose(const QString& preedit, const QString& commit) {
    QObject* focus = QGuiApplication::focusObject();
    ASSERT_NE(focus, nullptr);
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(focus, &query);
    EXPECT_TRUE(query.value(Qt::ImEnabled).toBool()) << "no input method for " << focus->metaObject()->className();
    QInputMethodEvent composing(preedit, {});
    QCoreApplication::sendEvent(focus, &composing);
    QInputMethodEvent committed;
    committed.setCommitString(commit);
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &committed);
    QApplication::processEvents();
  }
  // Saves through the File menu's question and reads the records back.
  std::vector<std::string> SavedLines() {
    SaveEditsAs("saved.txt");
    std::vector<std::string> records;
    std::istringstream lines(ReadFileBytes(File("saved.txt")));
    std::string line;
    std::getline(lines, line);  // the headers
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      records.push_back(line);
    }
    return records;
  }
  // The value column of the saved records.
  std::vector<std::string> SavedValues() {
    std::vector<std::string> values;
    for (const std::string& line : SavedLines()) values.push_back(line.substr(line.find('\t') + 1));
    return values;
  }
};
}  // namespace

// A cell clicked once and typed into lost its first key when that was not
// a letter or a digit: ".5" was saved as 5, "<0.5" as 0.5, "-2" as 2, so a
// censored value became a measured one and a decimal ten times too large.
// Every character that opens the editor reaches the cell as typed,
// composed by an input method too.
TEST_F(GridTyping, TheFirstKeyOnASelectedCellIsKept) {
  const std::vector<std::vector<TTypedKey>> typed = {
      KeysOf(".5"),
      KeysOf("<0.5"),  // the key left of Z on ISO keyboards
      [] {
        auto keys = KeysOf("0.5");
        keys.insert(keys.begin(), TTypedKey{Qt::Key_Comma, "<", Qt::ShiftModifier});
        return keys;
      }(),
      KeysOf("-2"),
      KeysOf(" 7"),
      {{Qt::Key_Eacute, QString::fromUtf8("é")}, {Qt::Key_J, "J", Qt::ShiftModifier}},
      {{Qt::Key_unknown, QString::fromUtf8("ü")}, {Qt::Key_1, "1"}},
      {{Qt::Key_ParenLeft, "(", Qt::ShiftModifier}, {Qt::Key_1, "1"}, {Qt::Key_ParenRight, ")", Qt::ShiftModifier}},
  };
  const int value = Column("Value");
  for (size_t i = 0; i < typed.size(); ++i) {
    Click(value, int(i) + 1);
    ASSERT_EQ(Grid().Row(), int(i) + 1);
    Type(typed[i]);
  }
  // A character from an input method, then a key.
  Click(value, 9);
  Compose("shui", QString::fromUtf8("水"));
  Type("K");
  Click(value, 10);
  // A blank at a value's start is kept in quotes, which reading would
  // otherwise trim.
  const std::vector<std::string> expected = {".5", "<0.5", "<0.5", "-2", "\" 7\"", "éJ", "ü1", "(1)", "水K", "10"};
  EXPECT_EQ(SavedValues(), expected);
}

// "Save modified data?" took the focus from an editor with part of its text
// selected, and that selection came back on whatever cell was typed into
// next, for the rest of the run: "4.125" retyped as 5 was saved as 4.15,
// then "12.345" retyped as 9 as 12.95. A click selects as every click does.
TEST_F(GridTyping, APartSelectionLeftInAnEditorNeverComesBackOnALaterCell) {
  const int value = Column("Value");
  Grid().SetCells(value, 3, "4.125");
  Grid().SetCells(value, 5, "12.345");
  Click(value, 1);
  Type("9");  // an edit, so that the menus ask
  {
    TQtModalUI boxes;
    TScopedSwap<IModalUI*> real(SetModalUI, &boxes);
    // The File menu asks and is answered No; the menu closes, and a click
    // on the cell comes before the window has the focus back (as X gives
    // it without a window manager).
    const auto askThenClick = [&](int row) {
      bool asked = false;
      AnswerNoToTheNextBox(asked);
      Main->FileMenu->popup(Main->mapToGlobal(QPoint(0, 0)));
      QApplication::processEvents();
      EXPECT_FALSE(asked);
      Main->FileMenu->close();
      Click(value, row);
      Main->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
      QApplication::processEvents();
    };
    Click(value, 3);
    Click(value, 3);  // the editor opens, its text all selected
    ASSERT_TRUE(Grid().InplaceEdit()->isVisible());
    Press(Qt::Key_End);
    Press(Qt::Key_Left, Qt::ShiftModifier);
    Press(Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_EQ(Grid().InplaceEdit()->selectedText(), "25");
    askThenClick(3);
    Type("5");
    // Another cell, selected by one click, then the same question.
    Click(value, 5);
    askThenClick(5);
    Type("9");
  }
  const std::vector<std::string> saved = SavedValues();
  ASSERT_EQ(saved.size(), 10u);
  // The menu left the editor open: the click placed the caret in it.
  EXPECT_EQ(saved[2], "4.1525");
  EXPECT_EQ(saved[4], "9");
}

// Keys that ended an edit could leave the next value on the one just
// typed: Enter committed but stayed, so "1.1" Enter "2.2" kept only 2.2;
// Down on the last row did not move, so "5.5" Down "6.6" saved 5.56.6; Tab
// in the last cell wrapped to record 1, whose Site the next key replaced.
// Enter moves down; past the last row a typed value gets a new row, which
// goes again when it is left empty; an untouched last cell stays.
TEST_F(GridTyping, KeysThatCommitAValueMoveOnToANewOne) {
  const int site = Column("Site"), value = Column("Value");
  Click(value, 1);
  for (int i = 1; i <= 10; ++i) {
    Type(std::to_string(i) + "." + std::to_string(i % 10));
    Press(Qt::Key_Return);
  }
  EXPECT_EQ(Grid().Row(), 11);  // a row for the next value
  Type("11.5");
  Press(Qt::Key_Down);
  Type("12.5");
  Press(Qt::Key_Tab);  // from the last cell to the first of a new row
  EXPECT_EQ(Grid().Col(), site);
  EXPECT_EQ(Grid().Row(), 13);
  Type("S13");
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid().RowCount(), 15);
  Press(Qt::Key_Up);  // leaves the new row empty: it goes
  EXPECT_EQ(Grid().RowCount(), 14);
  // An untouched last cell: Down and Enter stay, and the next key
  // replaces its text (Tab starts the next record, below).
  Click(value, 13);
  for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Return}) {
    Press(key);
    EXPECT_EQ(Grid().Col(), value) << key;
    EXPECT_EQ(Grid().Row(), 13) << key;
  }
  Type("13.5");
  Press(Qt::Key_Return);
  Press(Qt::Key_Return);  // nothing typed in the new row: no other row
  EXPECT_EQ(Grid().RowCount(), 15);
  Click(value, 1);
  EXPECT_EQ(Grid().RowCount(), 14);
  for (int r = 11; r <= 13; ++r) EXPECT_EQ(Grid().Cells(0, r), std::to_string(r));
  // Up from the first row stays: the next key starts a new value.
  Click(value, 1);
  Type("0.5");
  Press(Qt::Key_Up);
  EXPECT_EQ(Grid().Row(), 1);
  Type("0.7");
  // Saved, and analysed, while the cell of a new row is still empty: that
  // row is no record.
  Click(value, 13);
  Type("13.6");
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid().RowCount(), 15);
  EXPECT_EQ(Main->Cells().RowCount(), 14);
  const std::vector<std::string> expected = {
      "S1\t0.7", "S2\t2.2", "S3\t3.3", "S4\t4.4", "S5\t5.5", "S6\t6.6", "S7\t7.7",
      "S8\t8.8", "S9\t9.9", "S10\t10.0", "\t11.5",  "\t12.5",  "S13\t13.6"};
  EXPECT_EQ(SavedLines(), expected);
  EXPECT_EQ(Grid().Row(), 14);  // where the next value goes
}

// Typing records with Tab, a record whose last field was left blank could
// not be ended: on its untouched last cell Tab stayed put, so the next
// record's first value went into that field and every later value one
// column off. Tab past the last cell starts the next record, typed in or
// not; Tab through a new record left blank comes back to its first cell
// and adds no further row.
TEST_F(GridTyping, TabPastABlankLastFieldStartsTheNextRecord) {
  OpenOneRecordToTypeAfter();
  const int site = Column("Site"), note = Column("Note");
  Click(note, 1);
  Press(Qt::Key_Tab);  // past the last cell of the file's last record
  EXPECT_EQ(Grid().Col(), site);
  EXPECT_EQ(Grid().Row(), 2);
  for (const char* record : {"B|2/02/2020|<0.5|", "C|3/02/2020|0.7|dry", "D|4/02/2020||"}) {
    std::string field;
    std::istringstream fields(record);
    for (int k = 0; k < 4; ++k) {
      std::getline(fields, field, '|');
      if (!field.empty()) Type(field);
      Press(Qt::Key_Tab);
    }
  }
  EXPECT_EQ(Grid().Col(), site);
  EXPECT_EQ(Grid().Row(), 5);
  // A new record tabbed through without a value: Tab comes back to its
  // first cell, and the blank row is no record.
  for (int k = 0; k < 4; ++k) Press(Qt::Key_Tab);
  EXPECT_EQ(Grid().Col(), site);
  EXPECT_EQ(Grid().Row(), 5);
  EXPECT_EQ(Grid().RowCount(), 6);
  const std::vector<std::string> expected = {"A\t1/02/2020\t0.4\tfirst", "B\t2/02/2020\t<0.5\t",
                                             "C\t3/02/2020\t0.7\tdry", "D\t4/02/2020\t\t"};
  EXPECT_EQ(SavedLines(), expected);
}

// Typing records with Tab, Enter on the last field (left blank, or typed)
// stayed on that field or went down its column, so the next record's first
// value went into the last field. Enter ends a record typed with Tab: the
// next one starts in the column it began in, as in spreadsheets; after a
// click a value typed and entered still goes down its own column.
TEST_F(GridTyping, EnterEndsARecordTypedWithTab) {
  OpenOneRecordToTypeAfter();
  const int site = Column("Site"), value = Column("Value"), note = Column("Note");
  Click(note, 1);
  Press(Qt::Key_Tab);
  // Blank last field, typed last field, a record ended early.
  for (const char* record : {"B|2/02/2020|<0.5|", "C|3/02/2020|0.7|dry", "D|4/02/2020"}) {
    SCOPED_TRACE(record);
    std::string field;
    std::istringstream fields(record);
    bool first = true;
    while (std::getline(fields, field, '|')) {
      if (!first) Press(Qt::Key_Tab);
      first = false;
      if (!field.empty()) Type(field);
    }
    Press(Qt::Key_Return);
    EXPECT_EQ(Grid().Col(), site);
  }
  EXPECT_EQ(Grid().Row(), 5);
  // Enter on the new record left blank adds no other row.
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid().Row(), 5);
  EXPECT_EQ(Grid().RowCount(), 6);
  // A click forgets the run: a value entered goes down its column.
  Click(value, 2);
  Type("0.6");
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid().Col(), value);
  EXPECT_EQ(Grid().Row(), 3);
  const std::vector<std::string> expected = {"A\t1/02/2020\t0.4\tfirst", "B\t2/02/2020\t0.6\t",
                                             "C\t3/02/2020\t0.7\tdry", "D\t4/02/2020\t\t"};
  EXPECT_EQ(SavedLines(), expected);
}

// With a window manager the keys reach a blank cell that Tab moved to
// through the grid itself, before its editor shows (the editor opens at the
// first character typed): Enter there stayed put, and the next record's
// first value went into the blank last field.
TEST_F(GridTyping, EnterOnABlankLastFieldWithoutItsEditorEndsTheRecord) {
  OpenOneRecordToTypeAfter();
  const int site = Column("Site"), note = Column("Note");
  Click(note, 1);
  Press(Qt::Key_Tab);
  for (const char* field : {"B", "2/02/2020", "<0.5"}) {
    Type(field);
    Press(Qt::Key_Tab);
  }
  ASSERT_EQ(Grid().Col(), note);
  Grid().HideEditor();
  Grid().setFocus();
  QApplication::processEvents();
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid().Col(), site);
  EXPECT_EQ(Grid().Row(), 3);
  Type("C");
  Press(Qt::Key_Return);
  const std::vector<std::string> expected = {"A\t1/02/2020\t0.4\tfirst", "B\t2/02/2020\t<0.5\t", "C\t\t\t"};
  EXPECT_EQ(SavedLines(), expected);
}

// After "Save modified data?" the keyboard went to the page tabs, not back
// to the grid: the question ended the edit and hid the editor, which the
// window still took for its focused control, so when the window was active
// again the first control in its tab order had the keys. Typed digits were
// lost and Left or Right changed the page. The keys go on into the grid.
TEST_F(GridTyping, KeysTypedAfterTheSaveQuestionGoToTheGrid) {
  const int value = Column("Value");
  TQtModalUI boxes;
  std::optional<TScopedSwap<IModalUI*>> real(std::in_place, SetModalUI, &boxes);
  // The File menu asks and is answered No, then closes; the window is
  // active again, as the window manager makes it, with nothing clicked.
  const auto askNo = [&] {
    bool asked = false;
    AnswerNoToTheNextBox(asked);
    Main->FileMenu->popup(Main->mapToGlobal(QPoint(0, 0)));
    QApplication::processEvents();
    EXPECT_FALSE(asked);
    Main->FileMenu->close();
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    // What the grid does on the focus coming back, before a key comes.
    QApplication::processEvents();
    QApplication::processEvents();
  };
  // Asked while a value is typed into a cell selected by a click: the
  // question ends that edit, the cell stays selected, and the next key
  // starts its new value.
  Click(value, 2);
  Type("2.");
  askNo();
  ExpectKeysInTheGrid();
  Type("5");
  Press(Qt::Key_Right);
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->DataSheet);
  // Asked while the editor opened by a second click is open on the cell.
  Click(value, 4);
  Click(value, 4);
  ASSERT_TRUE(Grid().InplaceEdit()->isVisible());
  Type("4.");
  askNo();
  ExpectKeysInTheGrid();
  Type("5");
  Press(Qt::Key_Return);
  // Asked on the cell that Enter moved to, after the next edit.
  Click(value, 6);
  Type("6");
  Press(Qt::Key_Return);
  askNo();
  ExpectKeysInTheGrid();
  EXPECT_EQ(Grid().Row(), 7);
  Type("7.5");
  Press(Qt::Key_Return);
  real.reset();
  const std::vector<std::string> saved = SavedValues();
  ASSERT_EQ(saved.size(), 10u);
  // The menu asks nothing, so the edit goes on where it was.
  EXPECT_EQ(saved[1], "2.5");
  EXPECT_EQ(saved[3], "4.5");
  EXPECT_EQ(saved[5], "6");
  EXPECT_EQ(saved[6], "7.5");
}

// A menu opened by a click and closed by Escape left the keyboard on the
// menu bar's titles, after "Save modified data?" too: the keys typed next
// were lost until the grid was clicked. They go back to the grid, while a
// menu opened from the keyboard goes back to the menu bar.
TEST_F(GridTyping, AMenuClickedOpenAndClosedByEscapeGivesTheKeysBack) {
  const int value = Column("Value");
  TQtModalUI boxes;
  std::optional<TScopedSwap<IModalUI*>> real(std::in_place, SetModalUI, &boxes);
  // The File menu, clicked, asks nothing, and Escape closes it.
  const auto clickFileThenEscape = [&] {
    bool asked = false;
    AnswerNoToTheNextBox(asked);
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    QTest::mouseClick(Main->MainMenu, Qt::LeftButton, {},
                      Main->MainMenu->actionGeometry(Main->FileMenu->menuAction()).center());
    EXPECT_TRUE(QTest::qWaitFor([] { return Main->FileMenu->isVisible(); }, 1000));
    EXPECT_FALSE(asked);
    ASSERT_TRUE(Main->FileMenu->isVisible());
    QTest::keyClick(Main->FileMenu, Qt::Key_Escape);
    EXPECT_FALSE(Main->FileMenu->isVisible());
    // The window is active again, as the window manager makes it once the
    // menu is gone (the offscreen platform leaves it inactive).
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    QApplication::processEvents();
    QApplication::processEvents();
    ExpectKeysInTheGrid();
  };
  Click(value, 2);
  Type("2.");
  clickFileThenEscape();
  Type("5");
  Press(Qt::Key_Return);
  Click(value, 4);
  clickFileThenEscape();
  Type("4.5");
  Press(Qt::Key_Return);
  real.reset();
  const std::vector<std::string> saved = SavedValues();
  ASSERT_EQ(saved.size(), 10u);
  EXPECT_EQ(saved[1], "5");
  EXPECT_EQ(saved[3], "4.5");
}

// A started program gave the keyboard to the page tabs, and so did opening a
// data file, until the grid was clicked: the grid showed its current cell,
// but typed digits were lost and Left or Right changed the page. The grid
// has the keys from the start and after every file opened, once any message
// about the file has been answered; while it is up, the message has them.
TEST_F(GridTyping, TheGridHasTheKeysAtTheStartAndAfterAFileIsOpened) {
  // Started afresh and shown, with nothing clicked.
  forms.FreeAll();
  CreateStartupForms(forms);
  Main->show();
  Main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
  QApplication::processEvents();
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->DataSheet);
  ExpectKeysInTheGrid();
  // Results from earlier work, so that the page tabs have a page to go to.
  Main->ResultLog->Add(TReportLine("earlier results"), rlText);

  // File > Open, then the keys, as typed right away.
  Open("typed.txt");
  ASSERT_EQ(Main->DataFileName, File("typed.txt"));
  ASSERT_TRUE(Main->MainPage->isTabVisible(Main->MainPage->indexOf(Main->ResultSheet)));
  QApplication::processEvents();
  ExpectKeysInTheGrid();
  Type("42");
  Press(Qt::Key_Right);
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->DataSheet);
  Type("7");
  Press(Qt::Key_Return);
  std::vector<std::string> saved = SavedLines();
  ASSERT_EQ(saved.size(), 10u);
  EXPECT_EQ(saved[0], "42\t7");

  // A recently used file whose rows hold fewer fields than its header,
  // opened while the page tabs have the keys (Tab from the Results page
  // gives them the keys, to move between pages): the warning about it is
  // shown and keeps the keys while it is up, and once it is answered the
  // grid has them, at its current cell.
  WriteFileBytes(File("uneven.txt"), "Site\tValue\tNote\r\nS1\t1\r\nS2\t2\tdry\r\nS3\t3\r\n");
  Main->ReOpenMenu1->Add(File("uneven.txt"));
  Main->MainPage->setCurrentWidget(Main->ResultSheet);
  QApplication::processEvents();
  ASSERT_TRUE(Main->ResultSheet->isAncestorOf(QApplication::focusWidget()));
  Press(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(Main->MainPage->tabBar()));
  QAction* entry = nullptr;
  for (QAction* a : Main->RecentlyUsed->actions())
    if (qobject_cast<TMRUMenuItem*>(a) && a->text().contains("uneven.txt")) entry = a;
  ASSERT_NE(entry, nullptr);
  TQtModalUI boxes;
  std::optional<TScopedSwap<IModalUI*>> real(std::in_place, SetModalUI, &boxes);
  bool warned = false;
  QTimer::singleShot(0, [&warned] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    warned = box->icon() == QMessageBox::Warning;
    // Active, as the window manager makes a new window (the offscreen
    // platform leaves it inactive).
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    QApplication::processEvents();
    QWidget* focus = QApplication::focusWidget();
    EXPECT_TRUE(focus && (focus == box || box->isAncestorOf(focus)))
        << (focus ? focus->metaObject()->className() : "no control");
    box->button(QMessageBox::Ok)->click();
  });
  entry->trigger();
  real.reset();
  EXPECT_TRUE(warned);
  ASSERT_EQ(Main->DataFileName, File("uneven.txt"));
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->DataSheet);
  // The window is active again, as the window manager makes it once the
  // message is gone.
  Main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
  QApplication::processEvents();
  ExpectKeysInTheGrid();
  const int col = Grid().Col(), row = Grid().Row();
  ASSERT_LT(col + 1, Grid().ColCount());
  Type("9");
  Press(Qt::Key_Right);
  EXPECT_EQ(Main->MainPage->currentWidget(), Main->DataSheet);
  Type("8");
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid().Cells(col, row), "9");
  EXPECT_EQ(Grid().Cells(col + 1, row), "8");
}

// An editor left open on the Data page stayed open behind the page chosen
// next and came back with it looking like any cell, so the next click put
// the caret where it landed: "4.125" with 9 typed was saved as 4.1925. The
// edit ends when its page is hidden, its text committed as it stands, and a
// click on the cell afterwards selects its whole text as any first click.
TEST_F(GridTyping, AnEditorLeftOnAPageSwitchEndsWithItsText) {
  const int value = Column("Value");
  Grid().SetCells(value, 3, "4.125");
  Main->ResultLog->Add(TReportLine("earlier results"), rlText);
  Main->MainPageChange();
  QTabBar* tabs = Main->MainPage->tabBar();
  const auto clickTab = [tabs](QWidget* page) {
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(Main->MainPage->indexOf(page)).center());
    QApplication::processEvents();
    ASSERT_EQ(Main->MainPage->currentWidget(), page);
  };
  // Part of the text selected in the open editor.
  Click(value, 3);
  Click(value, 3);
  ASSERT_TRUE(Grid().InplaceEdit()->isVisible());
  Press(Qt::Key_Home);
  Press(Qt::Key_Right, Qt::ShiftModifier);
  clickTab(Main->ResultSheet);
  clickTab(Main->DataSheet);
  EXPECT_FALSE(Grid().InplaceEdit()->isVisible());
  ExpectKeysInTheGrid();
  Click(value, 3);
  Type("9");
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid().Cells(value, 3), "9");
  // A value half typed when the page is left stays as typed.
  Click(value, 5);
  Type("4.");
  clickTab(Main->ResultSheet);
  clickTab(Main->DataSheet);
  EXPECT_EQ(Grid().Cells(value, 5), "4.");
  Click(value, 5);
  Type("4.7");
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid().Cells(value, 5), "4.7");
}

// A value retyped as it was counted as nothing typed, so at the last row
// Enter stayed and the next value replaced that record: a column of 0s
// retyped 4, 0, 0, 5 was saved 4, 0, 5. Enter, Down and Tab after any
// typed value move on, adding the row at the end.
TEST_F(GridTyping, AValueRetypedAsItWasMovesOnAsAnyValue) {
  WriteFileBytes(File("zeros.txt"), "Site\tValue\r\nA\t0\r\nB\t0\r\nC\t0\r\n");
  Open("zeros.txt");
  QApplication::processEvents();
  const int value = Column("Value");
  Click(value, 1);
  for (const char* typed : {"4", "0", "0", "5"}) {
    Type(typed);
    Press(Qt::Key_Return);
  }
  EXPECT_EQ(SavedValues(), (std::vector<std::string>{"4", "0", "0", "5"}));
  // The value of the last record retyped, then each key that commits it.
  const int site = Column("Site");
  const struct {
    Qt::Key Key;
    int Col;  // where the next value goes: the first cell of a new row for Tab
  } keys[] = {{Qt::Key_Return, value}, {Qt::Key_Down, value}, {Qt::Key_Tab, site}};
  for (const auto& k : keys) {
    const int last = Main->Cells().RowCount() - 1;
    const std::string old = Grid().Cells(value, last);
    Click(value, last);
    Type(old);
    Press(k.Key);
    EXPECT_EQ(Grid().Row(), last + 1) << k.Key;
    EXPECT_EQ(Grid().Col(), k.Col) << k.Key;
    Type("9");
    Press(Qt::Key_Return);
    EXPECT_EQ(Grid().Cells(value, last), old) << k.Key;
    EXPECT_EQ(Grid().Cells(k.Col, last + 1), "9") << k.Key;
  }
}

// Down from record 1 on a long data set scrolled record 1 out of sight, with
// row 2 at the top: the grid moved the current cell and the scroll area
// scrolled by a row on top of it. The current cell stays in view, and the
// view moves only as far as that needs.
TEST_F(GridTyping, TheKeysMoveTheViewNoMoreThanNeeded) {
  std::string text = "Site\tValue\r\n";
  for (int i = 1; i <= 200; ++i) text += "S" + std::to_string(i) + "\t" + std::to_string(i) + "\r\n";
  WriteFileBytes(File("long.txt"), text);
  Open("long.txt");
  QApplication::processEvents();
  const int value = Column("Value");
  Click(value, 1);  // selected
  Press(Qt::Key_Down);
  EXPECT_EQ(Grid().Row(), 2);
  EXPECT_EQ(Grid().TopRow(), 1);
  Click(value, 2);  // editing
  Press(Qt::Key_Down);
  EXPECT_EQ(Grid().TopRow(), 1);
  // To the last row in view, then one further: the view moves by one row.
  const int shown = Grid().VisibleRowCount();
  Click(value, shown);
  Press(Qt::Key_Down);
  EXPECT_EQ(Grid().Row(), shown + 1);
  EXPECT_EQ(Grid().TopRow(), 2);
  Press(Qt::Key_Up);
  EXPECT_EQ(Grid().TopRow(), 2);
  Click(value, 2);
  Press(Qt::Key_Up);
  EXPECT_EQ(Grid().TopRow(), 1);
  // Page and end keys: the current cell is in view after each.
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
  } jumps[] = {{Qt::Key_PageDown, Qt::NoModifier},
               {Qt::Key_End, Qt::ControlModifier},
               {Qt::Key_PageUp, Qt::NoModifier},
               {Qt::Key_Home, Qt::ControlModifier}};
  for (const auto& j : jumps) {
    Press(j.Key, j.Modifiers);
    EXPECT_GE(Grid().Row(), Grid().TopRow()) << j.Key;
    EXPECT_LT(Grid().Row(), Grid().TopRow() + Grid().VisibleRowCount()) << j.Key;
  }
  EXPECT_EQ(Grid().Row(), 1);
  EXPECT_EQ(Grid().TopRow(), 1);
}

// An edit cancelled with Escape counted as a change: the data were offered
// for saving and Exit asked. After a save, leaving the blank row added for
// typing asked again with nothing to save. Only a different text stored in
// a cell, or a record more or less, is a change: Save as is on for it.
TEST_F(GridTyping, OnlyADifferentTextStoredIsAChange) {
  const int value = Column("Value");
  const auto menuAsks = [this] {
    ui.Messages.clear();
    emit Main->View1->aboutToShow();
    EXPECT_TRUE(ui.Messages.empty());
    return Main->Save1->isEnabled();
  };
  // Typed over and cancelled, or retyped as it was: nothing to save.
  Click(value, 2);
  Type("x");
  Press(Qt::Key_Escape);
  EXPECT_EQ(Grid().Cells(value, 2), "2");
  EXPECT_FALSE(menuAsks());
  EXPECT_FALSE(Main->DataIsModified());  // Exit asks nothing either
  Click(value, 3);
  Type("3");
  Press(Qt::Key_Return);
  EXPECT_FALSE(menuAsks());
  // A value typed in the last row gets a blank row for the next one; saved,
  // and that row left (taken back), there is nothing more to save.
  Click(value, 10);
  Type("11");
  Press(Qt::Key_Return);
  ASSERT_EQ(Grid().RowCount(), 12);
  SaveEditsAs("saved.txt");
  ASSERT_FALSE(Main->DataIsModified());
  Click(value, 1);
  ASSERT_EQ(Grid().RowCount(), 11);
  EXPECT_FALSE(menuAsks());
  // After an edit, a cancelled one leaves the data unsaved: Exit asks.
  Type("5");
  Press(Qt::Key_Return);
  EXPECT_TRUE(menuAsks());
  Click(value, 4);
  Type("x");
  Press(Qt::Key_Escape);
  EXPECT_TRUE(menuAsks());
  EXPECT_TRUE(Main->DataIsModified());
}

// Alt on the grid opened the selected cell's editor, so after a cancelled
// edit Alt+A left a cell open for the next letter. Alt chords go to the
// menu bar, never into a cell.
TEST_F(GridTyping, AltChordsGoToTheMenuBar) {
  const int value = Column("Value");
  Click(value, 2);
  Type("x");
  Press(Qt::Key_Escape);
  Click(value, 3);
  ExpectKeysInTheGrid();
  // Alt alone first, as the keyboard sends it, then Alt with a letter that
  // names no menu, then Alt+A.
  Press(Qt::Key_Alt, Qt::AltModifier);
  Type({{Qt::Key_Q, "q", Qt::AltModifier}});
  EXPECT_FALSE(Grid().InplaceEdit() && Grid().InplaceEdit()->isVisible());
  QMenu* opened = nullptr;
  QTimer::singleShot(0, [&opened] {
    opened = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (opened) opened->close();
  });
  Type({{Qt::Key_A, "a", Qt::AltModifier}});
  QTest::qWait(20);
  EXPECT_EQ(opened, Main->View1);
  EXPECT_FALSE(Grid().InplaceEdit() && Grid().InplaceEdit()->isVisible());
  EXPECT_EQ(Grid().Cells(value, 3), "3");
  EXPECT_FALSE(Main->DataIsModified());
}

// A cell editor open in one file stayed open over the next file, showing
// the old file's text over a cell of the new one. Opening a file closes
// any open editor first.
TEST_F(GridTyping, OpeningAFileClosesTheOpenEditor) {
  const int value = Column("Value");
  WriteFileBytes(File("next.txt"), "Site\tValue\r\nA\tB\r\nC\tD\r\n");
  Click(value, 2);
  Click(value, 2);
  Type("2/20");
  ASSERT_TRUE(Grid().InplaceEdit()->isVisible());
  ui.AnswerMessage(mrNo);  // "Save modified data?"
  Open("next.txt");
  ASSERT_EQ(Main->DataFileName, File("next.txt"));
  QApplication::processEvents();
  EXPECT_FALSE(Grid().InplaceEdit()->isVisible());
  EXPECT_EQ(Grid().Cells(value, 2), "D");
  Click(value, 1);
  Type("7");
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid().Cells(value, 1), "7");
  EXPECT_EQ(Grid().Cells(value, 2), "D");
}

// Any edit dropped the filter without a word: the save question runs the
// data review, which emptied the filter, so Descriptive statistics then ran
// on every row with no filter in its report; renaming a column and saving
// dropped it too. The filter is applied again to the edited data, a
// renamed column keeps its conditions, and a filter that cannot be kept is
// removed with a message.
TEST_F(GridTyping, TheFilterOutlivesTheEditsAndTheReportShowsIt) {
  std::string text = "Ozone,Temp,Month\r\n";
  for (const char* row : {"41,67,5", "36,72,5", ",62,5", "18,56,5", ",65,5", "28,66,5", ",59,5", "97,85,6",
                          "71,82,6", "39,87,6", ",90,6", "135,84,7", "49,85,7", "32,81,7", "64,86,7"})
    text += std::string(row) + "\r\n";
  WriteFileBytes(File("air.csv"), text);
  Open("air.csv");
  QApplication::processEvents();
  const int ozone = Column("Ozone"), temp = Column("Temp");
  ui.AnswerModal([&](TModalForm&) {
    Choose(FilterDlg->Variable1, "Ozone");
    Choose(FilterDlg->Condition1, " >");
    FilterDlg->Text1->setText("50");
    return mrOk;
  });
  ui.AnswerMessage(mrOk);
  Main->Filter1->trigger();
  ASSERT_EQ(Vec(Main->FilteredRows), (std::vector<int>{8, 9, 12, 15}));
  // Temp's descriptive statistics: the filter lines and the sample size.
  const auto statistics = [this] {
    Main->ResultLog->Clear();
    ui.AnswerModal([](TModalForm& form) {
      auto& d = static_cast<TStatisticsDlg&>(form);
      for (int i = 0; i < d.VarList->count(); ++i) d.VarList->item(i)->setSelected(d.VarList->item(i)->text() == "Temp");
      d.YbtnClick();
      return static_cast<int>(mrOk);
    });
    Main->OverallStatistics1->trigger();
    // The lines between the heading and the table, then the sample size.
    std::vector<std::string> report;
    bool heading = false;
    for (int i = 0; i < Main->ResultLog->Count(); ++i) {
      const std::string& line = (*Main->ResultLog)[i];
      if (line.rfind("Sample statistics for", 0) == 0) {
        heading = true;
      } else if (line.rfind("BeginTable", 0) == 0) {
        heading = false;
      } else if (heading || line.rfind("Sample size", 0) == 0) {
        report.push_back(line);
      }
    }
    return report;
  };
  const auto menuOpened = [this] {
    ui.Messages.clear();
    emit Main->View1->aboutToShow();
  };
  // A cancelled edit, then a real one in a row the filter left out.
  Click(temp, 9);
  Type("x");
  Press(Qt::Key_Escape);
  Click(ozone, 2);
  Type("60");
  Press(Qt::Key_Return);
  menuOpened();
  EXPECT_TRUE(ui.MessageTexts().empty());
  // The condition's line is data text, escaped for the report markup.
  const auto condition = [](const char* line) { return TDataText(line).Escaped(); };
  EXPECT_EQ(statistics(), (std::vector<std::string>{"Data filter applied", condition("Ozone  > 50"), "Sample size~5"}));
  // Renamed: the conditions stay, under the new name.
  ui.AnswerModal([](TModalForm&) {
    RenameDlg->Edit1->setText("Ozone ppb");
    return static_cast<int>(mrOk);
  });
  Click(ozone, 0);
  ASSERT_EQ(Grid().Cells(ozone, 0), "Ozone ppb");
  menuOpened();
  EXPECT_EQ(statistics(),
            (std::vector<std::string>{"Data filter applied", condition("Ozone ppb  > 50"), "Sample size~5"}));
  // Edit > Filter shows the filter in force.
  EXPECT_EQ(FilterDlg->Variable1->currentText().toStdString(), "Ozone ppb");
  EXPECT_EQ(FilterDlg->Text1->text().toStdString(), "50");
  // A text in the column makes it a text column: its condition no longer
  // holds what it said, and the filter goes with a word.
  Click(ozone, 1);
  Type("NA");
  Press(Qt::Key_Return);
  menuOpened();
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{"The data filter was removed\rOzone ppb is no longer a column of numbers"});
  EXPECT_FALSE(Main->FilterActive);
  EXPECT_EQ(statistics(), std::vector<std::string>{"Sample size~15"});
}

// A two-digit year typed into the filter's date boxes took the century of
// the date the box held: "1/07/73" typed over "1/01/00" became 2073 and
// every row passed "Date < 1/07/73". It is read as a cell's "73" is, in
// either box and whatever the box showed. A date typed over the selected
// box lost its day ("15/08/73" gave 1/08/73) and a "/" after a full day
// skipped the month: it is taken as typed. The counts are R's
// (tests/reference/dataset/airquality_dates.R).
TEST_F(GridTyping, ATwoDigitYearTypedIntoAFilterDateIsTheCellsYear) {
  fs::copy_file(TestDataPath("dataset/airquality_dates.csv"), File("airquality_dates.csv"));
  Open("airquality_dates.csv");
  QApplication::processEvents();
  // Clicked into, all of it selected, typed over.
  const auto typeInto = [](TFilterDatePicker* box, const std::string& text) {
    box->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), box);
    Press(Qt::Key_A, Qt::ControlModifier);
    Type(text);
  };
  const struct {
    const char* Name;
    QDate Shown;  // what the box held before the typing
    const char* Before;
    const char* After;  // in the second box, joined by " or"; none when null
    std::string Shows;
    int Rows;
  } cases[] = {
      {"over 1/01/00", QDate(2000, 1, 1), "1/07/73", nullptr, "1/07/73", 61},
      {"over a four-digit year", QDate(2073, 7, 1), "1/07/73", nullptr, "1/07/73", 61},
      {"the whole year", QDate(2000, 1, 1), "1/07/1973", nullptr, "1/07/73", 61},
      {"both boxes", QDate(1875, 1, 1), "1/07/73", "15/08/73", "1/07/73", 107},
  };
  // The dialog stays on the screen, as the scripted answers stand in for
  // its modal loop.
  FilterDlg->show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string shown;
    ui.Messages.clear();
    ui.AnswerModal([&](TModalForm&) {
      FilterDlg->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(FilterDlg));
      Choose(FilterDlg->Variable1, "Date");
      Choose(FilterDlg->Condition1, " <");
      FilterDlg->Date1->setDate(c.Shown);
      typeInto(FilterDlg->Date1, c.Before);
      if (c.After) {
        Choose(FilterDlg->Condition3, " or");
        Choose(FilterDlg->Variable2, "Date");
        Choose(FilterDlg->Condition2, " >");
        FilterDlg->Date2->setDate(c.Shown);
        typeInto(FilterDlg->Date2, c.After);
      }
      FilterDlg->OKBtn->setFocus();  // as the click on OK takes it
      QApplication::processEvents();
      shown = FilterDlg->Date1->text().toStdString();
      return static_cast<int>(mrOk);
    });
    ui.AnswerMessage(mrOk);
    Main->FilterActive = false;  // a fresh filter each time
    Main->Filter1->trigger();
    EXPECT_EQ(shown, c.Shows);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{std::to_string(c.Rows) + " data values in use\r" +
                                                         std::to_string(153 - c.Rows) +
                                                         " data items (including missing values) excluded"});
    // The report's lines say what was applied.
    std::vector<std::string> lines{"Data filter applied", "Date  < 1/07/73"};
    if (c.After) lines.insert(lines.end(), {" or", "Date  > " + std::string(c.After)});
    ASSERT_EQ(Main->FilterLines.size(), 1u);
    const TStringList& applied = *Main->FilterLines.back();
    std::vector<std::string> written;
    for (int i = 0; i < applied.Count(); ++i) written.push_back(applied[i]);
    EXPECT_EQ(written, lines);
  }
  FilterDlg->hide();
}

// Data pasted into the empty grid at start-up with the grid's Shift+Insert
// filled the cells but made no data set: every analysis stayed greyed, and
// Yes to "Save modified data?" saved nothing and said nothing, at the File
// menu and at Exit, which then stayed open; Edit > Paste wrote the grid
// over any "temp.txt" in the current folder. The pasted block is a data
// set: named temp.txt but without a file, unsaved until the user names one,
// which the save asks for; nothing is written before.
TEST_F(GridTyping, DataPastedIntoTheEmptyGridAreADataSetThatSavesUnderAName) {
  const fs::path before = fs::current_path();
  fs::current_path(Folder);
  WriteFileBytes(File("temp.txt"), "the user's own notes\n");
  const std::string pasted = "Site\tValue\r\nA\t1.5\r\nB\t2.5\r\n";
  enum class TLeave { SaveAs, ExitYes, ExitNo };
  for (const TLeave leave : {TLeave::SaveAs, TLeave::ExitYes, TLeave::ExitNo}) {
    SCOPED_TRACE(static_cast<int>(leave));
    // Started afresh, the first cell clicked, then Shift+Insert.
    forms.FreeAll();
    CreateStartupForms(forms);
    Main->show();
    Main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main));
    QApplication::processEvents();
    ASSERT_EQ(Main->DataFileName, NoFileName);
    Clipboard().SetContent({{TClipboardFormat::Text, pasted}});
    Click(1, 1);
    Press(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Main->DataFileName, "temp.txt");
    EXPECT_EQ(Main->FilePanel0->text().toStdString(), "File : temp.txt");
    ASSERT_EQ(Grid().RowCount(), 3);
    EXPECT_EQ(Row(Grid(), 0), (std::vector<std::string>{"Record", "Site", "Value"}));
    EXPECT_EQ(Row(Grid(), 2), (std::vector<std::string>{"2", "B", "2.5"}));
    for (QAction* a : {Main->Filter1, Main->MannKendalltrendtest1, Main->OverallStatistics1})
      EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    EXPECT_TRUE(Main->DataIsModified());
    const std::string name = File("pasted" + std::to_string(static_cast<int>(leave)) + ".csv");
    ui.Messages.clear();
    ui.FileRequests.clear();
    if (leave == TLeave::SaveAs) {
      ui.AnswerSave(name);
      Main->Save1->trigger();
      EXPECT_EQ(Main->DataFileName, name);
      EXPECT_FALSE(Main->DataIsModified());
      EXPECT_EQ(Main->FilePanel0->text().toStdString(), "File : " + fs::path(name).filename().string());
    } else {
      ui.AnswerMessage(leave == TLeave::ExitYes ? mrYes : mrNo);
      if (leave == TLeave::ExitYes) ui.AnswerSave(name);
      EXPECT_TRUE(Main->close());
    }
    EXPECT_EQ(ui.MessageTexts(),
              leave == TLeave::SaveAs ? std::vector<std::string>{} : std::vector<std::string>{"Save modified data?"});
    if (leave == TLeave::ExitNo) {
      EXPECT_TRUE(ui.FileRequests.empty());
      EXPECT_FALSE(fs::exists(name));
    } else {
      // The save dialog proposes no name of its own.
      ASSERT_EQ(ui.FileRequests.size(), 1u);
      EXPECT_EQ(ui.FileRequests[0].FileName, "");
      EXPECT_EQ(ReadFileBytes(name), "Site,Value\r\nA,1.5\r\nB,2.5\r\n");
    }
  }
  EXPECT_EQ(ReadFileBytes(File("temp.txt")), "the user's own notes\n");
  fs::current_path(before);
}

// Rows that a paste added below the last record had no record number.
TEST_F(GridTyping, RowsAddedByAPasteGetRecordNumbers) {
  Clipboard().SetContent({{TClipboardFormat::Text, "S11\t11\r\nS12\t12\r\nS13\t13\r\n"}});
  Click(Column("Site"), 10);
  Press(Qt::Key_Insert, Qt::ShiftModifier);
  ASSERT_EQ(Grid().RowCount(), 13);
  for (int r = 10; r <= 12; ++r) {
    EXPECT_EQ(Grid().Cells(0, r), std::to_string(r));
    EXPECT_EQ(Grid().Cells(Column("Value"), r), std::to_string(r + 1));
  }
}

// An editor that no click opened looks like a selected cell, and a click on
// it put the caret where it landed in the old value: after Ctrl+C "2" with
// 3 typed was saved as 23, after Ctrl+Z "8" with 1 typed held 81, after the
// search for non-numeric values "n/a" with 4 typed gave "n/4a". Whatever
// opened the editor, a first click on the cell selects its whole text.
TEST_F(GridTyping, AFirstClickOnACellSelectsItsWholeTextWhateverOpenedItsEditor) {
  const int site = Column("Site"), value = Column("Value");
  const struct {
    const char* Way;
    const char* Old;
    std::function<void()> Open;  // leaves record 3's value open (or selected)
  } ways[] = {
      // Ctrl itself comes first, as the keyboard sends it.
      {"Ctrl+C", "2", [&] { Click(value, 3); Press(Qt::Key_Control, Qt::ControlModifier); Press(Qt::Key_C, Qt::ControlModifier); }},
      {"Ctrl+Z", "8", [&] { Click(value, 3); Press(Qt::Key_Control, Qt::ControlModifier); Press(Qt::Key_Z, Qt::ControlModifier); }},
      {"Shift alone", "2.5", [&] { Click(value, 3); Press(Qt::Key_Shift, Qt::ShiftModifier); }},
      {"Down", "2.5", [&] { Click(value, 2); Press(Qt::Key_Down); }},
      {"Enter after a value", "2.5", [&] { Click(value, 2); Type("2"); Press(Qt::Key_Return); }},
      {"Tab", "2.5", [&] { Click(site, 3); Press(Qt::Key_Tab); }},
      {"the search", "n/a",
       [&] {
         ui.AnswerModal([&](TModalForm& form) {
           auto& chooser = dynamic_cast<TSelectColDlg&>(form);
           chooser.ColList->setCurrentIndex(value);
           chooser.Rowedt->setValue(1);
           return mrOk;
         });
         ui.AnswerModal(mrCancel);
         Main->Findnonnumericvalue1->trigger();
         QApplication::processEvents();
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.Way);
    Grid().SetCells(value, 3, w.Old);
    Click(site, 1);
    w.Open();
    ASSERT_EQ(Grid().Col(), value);
    ASSERT_EQ(Grid().Row(), 3);
    ClickThroughTheWindow(value, 3);
    Type("7");
    Press(Qt::Key_Return);
    EXPECT_EQ(Grid().Cells(value, 3), "7");
  }
}

// A double-click on a cell other than the current one opened its editor
// with the text selected, so that a click at its left and 9 replaced 0.07
// by 9; on the current cell it selected the word clicked, and a value
// typed went beside the rest. One rule: a double-click opens the editor
// with the caret where it was clicked, and later clicks place the caret.
TEST_F(GridTyping, ADoubleClickOpensTheEditorWithTheCaretWhereClicked) {
  const int site = Column("Site"), value = Column("Value");
  const auto pause = [] { QTest::qWait(QApplication::doubleClickInterval() + 50); };
  // The left end of a cell's text, in the main window.
  const auto leftEnd = [](int col, int row) {
    const TRect cell = Grid().CellRect(col, row);
    return Grid().viewport()->mapTo(Main, QPoint(cell.Left + 2, (cell.Top + cell.Bottom) / 2));
  };
  for (const bool current : {false, true}) {
    for (const bool clickAfter : {false, true}) {
      SCOPED_TRACE(std::string(current ? "the current cell" : "another cell") +
                   (clickAfter ? ", then a click at its left" : ", at its left"));
      Grid().SetCells(value, 4, "0.07");
      Main->ShowFoundCell(current ? value : site, current ? 4 : 1);
      QApplication::processEvents();
      pause();
      QTest::mouseDClick(Main->windowHandle(), Qt::LeftButton, {}, clickAfter ? CellCentre(value, 4) : leftEnd(value, 4));
      QApplication::processEvents();
      ASSERT_TRUE(Grid().InplaceEdit() && Grid().InplaceEdit()->isVisible());
      EXPECT_FALSE(Grid().InplaceEdit()->hasSelectedText());
      if (clickAfter) {
        pause();
        QTest::mouseClick(Main->windowHandle(), Qt::LeftButton, {}, leftEnd(value, 4));
        QApplication::processEvents();
      }
      Type("9");
      Press(Qt::Key_Return);
      EXPECT_EQ(Grid().Cells(value, 4), "90.07");
    }
  }
}

// The first Ctrl+X after a click on a cell other than the current one cut
// nothing (its Ctrl, heard as a key, switched the cell to editing with no
// editor shown, where a cut takes nothing), and the next paste wrote the
// old clipboard over a good value. Every clipboard key acts on its first
// press, whatever came before it, on one cell or a range.
TEST_F(GridTyping, EveryClipboardKeyActsOnItsFirstPress) {
  TTestClipboard clipboard;
  const int site = Column("Site"), value = Column("Value");
  const auto pause = [] { QTest::qWait(QApplication::doubleClickInterval() + 50); };
  const struct {
    const char* Way;
    std::function<void()> Select;  // leaves record 5's value, or records 5 and 6, selected
    bool Range;
  } ways[] = {
      {"a click on another cell", [&] { Click(value, 5); }, false},
      {"a second click on the cell", [&] { Click(value, 5); pause(); Click(value, 5); }, false},
      {"typing and Enter", [&] { Click(value, 4); Type("4"); Press(Qt::Key_Return); }, false},
      {"F2", [&] { Click(value, 5); Press(Qt::Key_F2); }, false},
      {"Escape", [&] { Click(value, 5); Type("7"); Press(Qt::Key_Escape); }, false},
      {"an arrow key", [&] { Click(value, 4); Press(Qt::Key_Down); }, false},
      {"a range", [&] { Click(value, 5); Press(Qt::Key_Down, Qt::ShiftModifier); }, true},
  };
  // Each chord as the keyboard sends it, once: the modifier goes down
  // first and comes up last (QTest sends it so).
  const struct {
    const char* Name;
    Qt::KeyboardModifiers Held;
    Qt::Key Key;
    char Action;  // copy, cut (x) or paste
  } keys[] = {
      {"Ctrl+C", Qt::ControlModifier, Qt::Key_C, 'c'},
      {"Ctrl+Insert", Qt::ControlModifier, Qt::Key_Insert, 'c'},
      {"Ctrl+X", Qt::ControlModifier, Qt::Key_X, 'x'},
      {"Shift+Delete", Qt::ShiftModifier, Qt::Key_Delete, 'x'},
      {"Ctrl+V", Qt::ControlModifier, Qt::Key_V, 'v'},
      {"Shift+Insert", Qt::ShiftModifier, Qt::Key_Insert, 'v'},
  };
  for (const auto& w : ways) {
    for (const auto& k : keys) {
      SCOPED_TRACE(std::string(k.Name) + " after " + w.Way);
      for (int r = 1; r <= 10; ++r) Grid().SetCells(value, r, std::to_string(r));
      Main->ShowFoundCell(site, 1);
      QApplication::processEvents();
      pause();
      clipboard.SetContent({{TClipboardFormat::Text, "9.99"}});
      w.Select();
      Press(k.Key, k.Held);
      std::string clip = clipboard.GetFormat(TClipboardFormat::Text);
      while (!clip.empty() && (clip.back() == '\n' || clip.back() == '\r')) clip.pop_back();
      const std::string cells = Grid().Cells(value, 5) + (w.Range ? "|" + Grid().Cells(value, 6) : "");
      switch (k.Action) {
        case 'c':
          EXPECT_EQ(clip, w.Range ? "5\r\n6" : "5");
          EXPECT_EQ(cells, w.Range ? "5|6" : "5");
          break;
        case 'x':
          EXPECT_EQ(clip, w.Range ? "5\r\n6" : "5");
          EXPECT_EQ(cells, w.Range ? "|" : "");
          break;
        default:
          EXPECT_EQ(cells, w.Range ? "9.99|9.99" : "9.99");
          break;
      }
      EXPECT_EQ(Grid().Cells(value, 4), "4");
      EXPECT_EQ(Grid().Cells(value, 7), "7");
      EXPECT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
      ui.Messages.clear();
    }
  }
}

// Delete did nothing on a cell or a selected range, and Edit > Clear stayed
// greyed. Delete empties the selected cells as a cut does, without the
// clipboard, and the data are then modified; Clear does the same once
// asked (its Ctrl+Y is Redo elsewhere); Backspace empties the current cell
// only, as in its editor.
TEST_F(GridTyping, DeleteEmptiesTheSelectedCells) {
  TTestClipboard clipboard;
  clipboard.SetContent({{TClipboardFormat::Text, "before"}});
  const int site = Column("Site"), value = Column("Value");
  ASSERT_FALSE(Main->DataIsModified());
  Click(value, 3);
  Press(Qt::Key_Delete);
  EXPECT_EQ(Grid().Cells(value, 3), "");
  EXPECT_TRUE(Main->DataIsModified());
  // A range of two records.
  Click(site, 5);
  Press(Qt::Key_Shift, Qt::ShiftModifier);
  Press(Qt::Key_Down, Qt::ShiftModifier);
  Press(Qt::Key_Right, Qt::ShiftModifier);
  Press(Qt::Key_Delete);
  EXPECT_EQ(Row(Grid(), 5), (std::vector<std::string>{"5", "", ""}));
  EXPECT_EQ(Row(Grid(), 6), (std::vector<std::string>{"6", "", ""}));
  // Backspace on a range: the current cell only.
  Click(value, 8);
  Press(Qt::Key_Shift, Qt::ShiftModifier);
  Press(Qt::Key_Down, Qt::ShiftModifier);
  Type({{Qt::Key_Backspace, QString(QChar(8))}});
  Press(Qt::Key_Return);
  // Edit > Clear, with the cell's editor open: No keeps the value.
  Click(site, 10);
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  Click(value, 10);
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  Click(value, 10);
  ASSERT_TRUE(Main->Clear1->isEnabled());
  for (const int answer : {mrNo, mrYes}) {
    ui.AnswerMessage(answer);
    Main->Clear1->trigger();
    QApplication::processEvents();
  }
  ASSERT_EQ(ui.Messages.size(), 2u);
  EXPECT_EQ(ui.Messages[0].Text, "Clear the selected cells?");
  EXPECT_EQ(ui.Messages[0].DefaultButton, unsigned(mbNo));
  Press(Qt::Key_Escape);
  EXPECT_EQ(Grid().Cells(value, 10), "");
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text), "before");
  EXPECT_EQ(SavedValues(), (std::vector<std::string>{"1", "2", "", "4", "", "", "7", "8", "", ""}));
}

// A second click on the current cell put the caret where it landed when
// the first click had opened the editor there: after opening a file, a
// click on record 1's first cell, a second click and 3 typed gave "S13".
// One rule: a click on an editor showing its whole text selected keeps it
// selected, however the editor opened; the caret follows a click only
// once the user started editing (a caret moved, F2, a double-click).
TEST_F(GridTyping, ASecondClickOnTheCurrentCellKeepsItsWholeTextSelected) {
  const int site = Column("Site");
  const auto pause = [] { QTest::qWait(QApplication::doubleClickInterval() + 50); };
  const struct {
    const char* Way;
    std::function<void()> Between;  // after the first click on the open editor
    bool Replaced;                  // else the click placed the caret in "S1"
  } ways[] = {
      {"two clicks", [] {}, true},
      {"Ctrl+C between", [] { Press(Qt::Key_Control, Qt::ControlModifier); Press(Qt::Key_C, Qt::ControlModifier); }, true},
      {"Left moved the caret", [] { Press(Qt::Key_Left); }, false},
      {"F2", [] { Press(Qt::Key_F2); }, false},
      {"a double-click",
       [site] {
         QTest::mouseDClick(Main->windowHandle(), Qt::LeftButton, {}, CellCentre(site, 1));
         QApplication::processEvents();
       },
       false},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.Way);
    // Record 1's first cell current and not open, as after opening a file
    // (the first case starts so).
    Grid().SetCells(site, 1, "S1");
    Main->ShowFoundCell(site, 1);
    QApplication::processEvents();
    ASSERT_FALSE(Grid().InplaceEdit() && Grid().InplaceEdit()->isVisible());
    ASSERT_EQ(Grid().Col(), site);
    ASSERT_EQ(Grid().Row(), 1);
    Click(site, 1);  // opens the editor, its text selected
    ASSERT_TRUE(Grid().InplaceEdit() && Grid().InplaceEdit()->isVisible());
    pause();
    ClickThroughTheWindow(site, 1);
    EXPECT_EQ(Grid().InplaceEdit()->selectedText(), "S1");
    w.Between();
    pause();
    ClickThroughTheWindow(site, 1);
    Type("X");
    Press(Qt::Key_Return);
    const std::string saved = Grid().Cells(site, 1);
    if (w.Replaced)
      EXPECT_EQ(saved, "X");
    else
      EXPECT_TRUE(saved == "XS1" || saved == "SX1" || saved == "S1X") << saved;
  }
  // Moved to by the first click: the same.
  Grid().SetCells(site, 3, "S3");
  Click(site, 3);
  pause();
  ClickThroughTheWindow(site, 3);
  pause();
  ClickThroughTheWindow(site, 3);
  Type("Y");
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid().Cells(site, 3), "Y");
}

// Find non-numeric value searched the column chosen but showed the current
// cell's column at the found row, open for editing with its text selected,
// so a correction typed there replaced a good number. The found cell of
// the searched column becomes current, selected and not open.
TEST_F(GridTyping, TheSearchShowsTheFoundCellOfTheSearchedColumn) {
  WriteFileBytes(File("air.txt"), "Ozone\tDate\r\n41\t1/05/73\r\n36\t2/05/73\r\n12\t3/05/73\r\n");
  Open("air.txt");
  QApplication::processEvents();
  const int ozone = Column("Ozone"), date = Column("Date");
  Click(ozone, 1);
  std::vector<std::tuple<int, int, bool>> shown;  // column, row, editor open
  const auto note = [&shown] {
    shown.emplace_back(Grid().Col(), Grid().Row(), Grid().InplaceEdit() && Grid().InplaceEdit()->isVisible());
  };
  ui.AnswerModal([&](TModalForm& form) {
    auto& chooser = dynamic_cast<TSelectColDlg&>(form);
    chooser.ColList->setCurrentIndex(date);
    chooser.Rowedt->setValue(1);
    return mrOk;
  });
  ui.AnswerModal([&](TModalForm& form) {
    note();
    QMetaObject::invokeMethod(dynamic_cast<QObject*>(&form), "OKBtnClick");
    note();
    return mrCancel;
  });
  Main->Findnonnumericvalue1->trigger();
  QApplication::processEvents();
  EXPECT_EQ(shown, (std::vector<std::tuple<int, int, bool>>{{date, 1, false}, {date, 2, false}}));
  // The correction goes into the found cell.
  Type("4/05/73");
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid().Cells(date, 2), "4/05/73");
  EXPECT_EQ(Grid().Cells(ozone, 2), "36");
  EXPECT_EQ(Grid().Cells(ozone, 1), "41");
}

// Choosing the variable put the condition back to "=" without a word: ">"
// chosen first, then Ozone, then 50, filtered "Ozone = 50" and kept one
// row. The chosen condition stays; "=" is what shows until one is chosen.
TEST_F(DataSetCommands, ChoosingTheVariableKeepsTheChosenCondition) {
  std::string text = "Ozone,Temp\r\n";
  for (const char* row : {"41,67", "50,72", "18,56", "97,85", "71,82", "135,84", "64,86"})
    text += std::string(row) + "\r\n";
  WriteFileBytes(File("air.csv"), text);
  Open("air.csv");
  const struct {
    const char* Condition;  // chosen before the variable; none when null
    const char* Line;
    std::vector<int> Rows;
  } cases[] = {
      {" >", "Ozone  > 50", {4, 5, 6, 7}},
      {" <=", "Ozone  <= 50", {1, 2, 3}},
      {nullptr, "Ozone  = 50", {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    Main->FilterActive = false;  // a fresh dialog
    FilterDlg->Reset();
    ui.AnswerModal([&](TModalForm&) {
      EXPECT_EQ(FilterDlg->Condition1->currentText().toStdString(), " =");
      if (c.Condition) Choose(FilterDlg->Condition1, c.Condition);
      Choose(FilterDlg->Variable1, "Ozone");
      FilterDlg->Text1->setText("50");
      return mrOk;
    });
    ui.AnswerMessage(mrOk);
    Main->Filter1->trigger();
    EXPECT_EQ(Vec(Main->FilteredRows), c.Rows);
    ASSERT_EQ(Main->FilterLines.size(), 1u);
    EXPECT_EQ((*Main->FilterLines.back())[1], c.Line);
    // "=" again for the next case.
    FilterDlg->Condition1->setCurrentIndex(0);
  }
}

// Escape did nothing on "Save modified data?". It answers Cancel, at
// Exit, which stays with the data unsaved.
TEST_F(GridTyping, EscapeAnswersTheSaveQuestion) {
  const int value = Column("Value");
  Click(value, 1);
  Type("5");
  Press(Qt::Key_Return);
  TQtModalUI boxes;
  std::optional<TScopedSwap<IModalUI*>> real(std::in_place, SetModalUI, &boxes);
  // Escape on the next box; which buttons it had, and whether it stayed.
  struct TAsked {
    bool Cancel = false;
    bool Stayed = false;
  };
  const auto escapeNextBox = [](TAsked& asked) {
    asked = {};
    QTimer::singleShot(0, [&asked] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      asked.Cancel = box->button(QMessageBox::Cancel) != nullptr;
      QTest::keyClick(box, Qt::Key_Escape);
      QTimer::singleShot(50, [&asked] {
        if (auto* still = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          asked.Stayed = true;
          still->button(QMessageBox::No)->click();
        }
      });
    });
  };
  TAsked leaving;
  escapeNextBox(leaving);
  EXPECT_FALSE(Main->close());
  EXPECT_TRUE(leaving.Cancel);
  EXPECT_FALSE(leaving.Stayed);
  EXPECT_TRUE(Main->isVisible());
  EXPECT_EQ(Grid().Cells(value, 1), "5");
  EXPECT_TRUE(Main->DataIsModified());
}

// A value typed while several cells were selected was ignored without a
// sign. It goes into the current cell, replacing its text, and the
// selection collapses to that cell.
TEST_F(GridTyping, TypingIntoSeveralSelectedCellsTypesIntoTheCurrentOne) {
  const int site = Column("Site"), value = Column("Value");
  const struct {
    const char* Way;
    std::function<void()> Select;  // records 2 to 4 of Value, record 4 current
  } ways[] = {
      {"Shift+Down", [&] { Click(value, 2); Press(Qt::Key_Down, Qt::ShiftModifier); Press(Qt::Key_Down, Qt::ShiftModifier); }},
      {"Shift+click", [&] {
         Click(value, 2);
         const TRect cell = Grid().CellRect(value, 4);
         QTest::mouseClick(Grid().viewport(), Qt::LeftButton, Qt::ShiftModifier,
                           QPoint((cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2));
         QApplication::processEvents();
       }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.Way);
    Grid().SetCells(value, 4, "4");
    Click(site, 1);
    w.Select();
    ASSERT_EQ(Grid().Selection(), (TGridRect{value, 2, value, 4}));
    Type("4.5");
    EXPECT_EQ(Grid().Selection(), (TGridRect{value, 4, value, 4}));
    Press(Qt::Key_Return);
    EXPECT_EQ(Grid().Cells(value, 2), "2");
    EXPECT_EQ(Grid().Cells(value, 3), "3");
    EXPECT_EQ(Grid().Cells(value, 4), "4.5");
  }
}

// Ctrl+C, Ctrl+X and Ctrl+V did nothing to the cells: a range copied with
// Ctrl+C left the clipboard as it was, so Edit > Paste then put whatever it
// held before into the data; on a single cell Ctrl+C opened the editor.
// The platform's keys run the grid's commands, and Edit shows them.
TEST_F(GridTyping, TheClipboardKeysCopyCutAndPasteCells) {
  TTestClipboard clipboard;
  clipboard.SetContent({{TClipboardFormat::Text, "before"}});
  const int site = Column("Site"), value = Column("Value");
  const auto selectRange = [&](int row) {
    Click(site, row);
    Press(Qt::Key_Down, Qt::ShiftModifier);
    Press(Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(Grid().Selection(), (TGridRect{site, row, value, row + 1}));
  };
  // Ctrl comes first, as the keyboard sends it.
  const auto chord = [](Qt::Key key) {
    Press(Qt::Key_Control, Qt::ControlModifier);
    Press(key, Qt::ControlModifier);
  };
  selectRange(1);
  chord(Qt::Key_C);
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text), "S1\t1\r\nS2\t2\r\n");
  // Edit > Paste puts what Ctrl+C copied.
  Click(site, 5);
  Main->Paste1->trigger();
  EXPECT_EQ(Row(Grid(), 5), (std::vector<std::string>{"5", "S1", "1"}));
  EXPECT_EQ(Row(Grid(), 6), (std::vector<std::string>{"6", "S2", "2"}));
  // On one cell Ctrl+C copies the cell; nothing is typed into it.
  Click(value, 3);
  chord(Qt::Key_C);
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text).substr(0, 1), "3");
  EXPECT_EQ(Grid().Cells(value, 3), "3");
  // Ctrl+V into one cell.
  clipboard.SetContent({{TClipboardFormat::Text, "<0.5"}});
  Click(value, 8);
  chord(Qt::Key_V);
  Press(Qt::Key_Return);
  EXPECT_EQ(Grid().Cells(value, 8), "<0.5");
  // Ctrl+X takes a range out.
  selectRange(9);
  chord(Qt::Key_X);
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Text), "S9\t9\r\nS10\t10\r\n");
  EXPECT_EQ(Row(Grid(), 9), (std::vector<std::string>{"9", "", ""}));
  EXPECT_EQ(Row(Grid(), 10), (std::vector<std::string>{"10", "", ""}));
  // The Edit menu names the keys.
  EXPECT_EQ(Main->Copy1->shortcut(), QKeySequence("Ctrl+C"));
  EXPECT_EQ(Main->Cut1->shortcut(), QKeySequence("Ctrl+X"));
  EXPECT_EQ(Main->Paste1->shortcut(), QKeySequence("Ctrl+V"));
}

// The filter's date box: a date typed over the whole selected box lost its
// day once the box had been typed into ("15/08/73" typed over "1/07/73"
// gave 1/08/73), and a click into the box left the cursor before the day,
// so "1/07/73" gave 11/07/73. A date typed over the selected box is taken
// as typed, and a click selects the part clicked, whose digits the next
// keys replace.
TEST_F(GridTyping, TheFilterDateBoxTakesADateTypedOverItOrIntoThePartClicked) {
  ASSERT_TRUE(ShowFilterOnDate());
  TFilterDatePicker* box = FilterDlg->Date1;
  ASSERT_TRUE(box->isVisible());
  box->setDate(QDate(2000, 1, 1));
  // As OK reads it.
  const auto taken = [box] {
    box->TakeTypedDate();
    return box->date().toString(Qt::ISODate).toStdString();
  };
  box->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  std::string last;
  for (const auto& [typed, date] : {std::pair{"1/07/73", "1973-07-01"}, std::pair{"15/08/73", "1973-08-15"},
                                    std::pair{"5/09/73", "1973-09-05"}, std::pair{"25/09/1973", "1973-09-25"}}) {
    // Ctrl+A as the keyboard sends it: Ctrl down, A, Ctrl up.
    QTest::sendKeyEvent(QTest::Press, box, Qt::Key_Control, QString(), Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Click, box, Qt::Key_A, QString("a"), Qt::ControlModifier);
    QTest::sendKeyEvent(QTest::Release, box, Qt::Key_Control, QString(), Qt::NoModifier);
    QApplication::processEvents();
    Type(typed);
    // Only the box's text: OK's reading would settle a short year before
    // the next date is typed, as nothing does while the user types on.
    EXPECT_EQ(box->text().toStdString(), typed) << typed;
    last = date;
  }
  EXPECT_EQ(taken(), last);
  // Clicked into, away from the box first: the part under the pointer.
  FilterDlg->OKBtn->setFocus();
  QApplication::processEvents();
  QLineEdit* text = box->findChild<QLineEdit*>();
  ASSERT_NE(text, nullptr);
  const auto clickAt = [text](int characterIndex) {
    const QString shown = text->text();
    const int x = text->contentsRect().left() + 2 +
                  QFontMetrics(text->font()).horizontalAdvance(shown.left(characterIndex)) +
                  QFontMetrics(text->font()).horizontalAdvance(shown.at(characterIndex)) / 2;
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(x, text->height() / 2));
    QApplication::processEvents();
  };
  box->setDate(QDate(1973, 12, 25));
  clickAt(0);  // on the day
  Type("1/07/73");
  EXPECT_EQ(box->text().toStdString(), "1/07/73");
  // Clicked on the day again while the short year is still as typed.
  clickAt(0);
  Type("15/08/73");
  EXPECT_EQ(box->text().toStdString(), "15/08/73");
  EXPECT_EQ(taken(), "1973-08-15");
  FilterDlg->OKBtn->setFocus();
  QApplication::processEvents();
  clickAt(box->text().indexOf('/') + 1);  // on the month
  Type("07");
  EXPECT_EQ(taken(), "1973-07-15");
  FilterDlg->hide();
}

// Files of other programs through File > Open and a save over them or
// under a new name, read back as R reads them: a unit in a name is no
// longer cut and saved cut, a .tsv opens, R's notes keep their line breaks
// after an edit elsewhere, and a TAB file saved as a new .csv is
// comma-separated. The fixtures come from
// tests/reference/dataset/r_notes_units_greek.R.
TEST_F(DataSetCommands, OtherProgramsFilesAreSavedAsTheyWereRead) {
  for (const char* name : {"r_units.csv", "r_notes.csv", "r_rivers_tab.txt"})
    fs::copy_file(TestDataPath(std::string("dataset/") + name), Folder / name);
  fs::copy_file(TestDataPath("dataset/r_rivers_tab.txt"), Folder / "rivers.tsv");
  // Save as: the file, and "already exists ... replace it?".
  auto saveOver = [&](const std::string& name) {
    ui.AnswerSave(File(name));
    ui.AnswerMessage(mrYes);
    Main->SaveBtnClick();
    ui.Messages.clear();
  };

  Open("r_units.csv");
  ASSERT_TRUE(ui.Messages.empty()) << ui.Messages[0].Text;
  EXPECT_EQ(Row(*Main->DataGrid, 0), (std::vector<std::string>{"Record", "Temp (C)", "Flow (m3)", "Site"}));
  Main->DataGrid->FocusCell(1, 1);
  Main->DataGrid->SetEditText(1, 1, "12.6");
  saveOver("r_units.csv");
  EXPECT_EQ(ReadFileBytes(File("r_units.csv")), "\"Temp (C)\",\"Flow (m3)\",\"Site\"\r\n12.6,3.2,\"S1\"\r\n13,4,\"S2\"\r\n");

  Open("r_notes.csv");
  ASSERT_TRUE(ui.Messages.empty()) << ui.Messages[0].Text;
  EXPECT_EQ(Main->DataGrid->Cells(2, 3), "three\nline\nnote");
  Main->DataGrid->FocusCell(3, 3);
  Main->DataGrid->SetEditText(3, 3, "3.8");
  saveOver("r_notes.csv");
  EXPECT_EQ(ReadFileBytes(File("r_notes.csv")),
            "\"Site\",\"Note\",\"Conc\"\r\n\"A\",\"plain\",1.25\r\n\"B\",\"two\nlines\",2.5\r\n"
            "\"C\",\"three\nline\nnote\",3.8\r\n");

  Open("rivers.tsv");
  ASSERT_TRUE(ui.Messages.empty()) << ui.Messages[0].Text;
  EXPECT_EQ(Row(*Main->DataGrid, 1), (std::vector<std::string>{"1", "Rhine, Basel", "1050"}));

  Open("r_rivers_tab.txt");
  Main->DataGrid->FocusCell(2, 2);
  Main->DataGrid->SetEditText(2, 2, "341");
  SaveEditsAs("rivers.csv");
  EXPECT_EQ(ReadFileBytes(File("rivers.csv")), "River,Flow\r\n\"Rhine, Basel\",1050\r\nRhone,341\r\nAare,560\r\n");
  EXPECT_EQ(Main->DataFileName, File("rivers.csv"));
  // Saved over again, the new .csv stays comma-separated.
  Main->DataGrid->FocusCell(2, 3);
  Main->DataGrid->SetEditText(2, 3, "561");
  saveOver("rivers.csv");
  EXPECT_EQ(ReadFileBytes(File("rivers.csv")), "River,Flow\r\n\"Rhine, Basel\",1050\r\nRhone,341\r\nAare,561\r\n");
}

// A line of more fields than a data set has columns is read up to the
// limit, and the load says so.
TEST_F(DataSetCommands, ALineOfTooManyFieldsIsCutAndTold) {
  std::string text = "a,b\n1";
  for (int i = 2; i <= 17000; ++i) text += "," + std::to_string(i);
  WriteFileBytes(File("wide.csv"), text + "\n3,4\n");
  ui.AnswerMessage(mrOk);
  ui.AnswerMessage(mrOk);
  Open("wide.csv");
  ASSERT_EQ(ui.Messages.size(), 2u);
  EXPECT_EQ(ui.Messages[1].Text, ColumnsCutWarning(File("wide.csv"), 1, TCellGridModel::kMaxDataColumns));
  EXPECT_EQ(Main->DataGrid->CutColumns(), TCellGridModel::kMaxDataColumns);
  EXPECT_EQ(Main->DataGrid->ColCount(), 1 + TCellGridModel::kMaxDataColumns);
}

// A whole date typed into the clicked month or year of the filter's date
// box became another date: "15/08/73" typed into the year of 5/05/73 gave
// 5/05/1873 (and OK filtered on it), into its month 5/01/73. A date typed
// into any part is taken as typed; digits alone change only the part.
TEST_F(GridTyping, ADateTypedIntoTheClickedMonthOrYearIsTakenAsTyped) {
  ASSERT_TRUE(ShowFilterOnDate());
  TFilterDatePicker* box = FilterDlg->Date1;
  QLineEdit* text = box->findChild<QLineEdit*>();
  ASSERT_NE(text, nullptr);
  enum TPart { Day, Month, Year };
  const struct {
    QDate Held;
    TPart Part;
    const char* Typed;
    const char* Taken;
  } cases[] = {
      {QDate(1973, 5, 5), Year, "15/08/73", "1973-08-15"},
      {QDate(1973, 5, 5), Month, "15/08/73", "1973-08-15"},
      {QDate(1973, 5, 5), Month, "08/09/73", "1973-09-08"},
      {QDate(1973, 5, 5), Year, "25/09/1973", "1973-09-25"},
      {QDate(2000, 1, 1), Year, "15/08/73", "1973-08-15"},  // the box as the dialog first shows it
      {QDate(1973, 5, 5), Day, "15/08/73", "1973-08-15"},
      // Digits alone: the part.
      {QDate(1973, 5, 5), Month, "7", "1973-07-05"},
      {QDate(1973, 5, 5), Day, "9", "1973-05-09"},
      {QDate(1973, 9, 5), Year, "73", "1973-09-05"},
      {QDate(1973, 9, 5), Year, "1973", "1973-09-05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Typed) + " into part " + std::to_string(c.Part));
    box->setDate(c.Held);
    FilterDlg->OKBtn->setFocus();  // the click comes from outside the box
    QApplication::processEvents();
    ClickDatePart(text, c.Part);
    Type(c.Typed);
    Press(Qt::Key_Tab);  // leaves the box, as the user goes on to OK
    EXPECT_EQ(box->date().toString(Qt::ISODate).toStdString(), c.Taken);
  }
  FilterDlg->hide();
}

// The filter's date box cut a day typed before its month to the month it
// held: "31/05/73" typed into the clicked month of 1/04/00 gave 30/05/73,
// and so did typing it into the year of 30/06/73; "31/12/99" typed into
// the day of 20/06/73 gave 30/12/99. A date typed whole is taken whole,
// whatever the box held; one that does not exist is refused with a message
// and the box keeps the date it held, never another day.
TEST_F(GridTyping, AWholeDateTypedIntoTheFilterBoxKeepsItsDayOrIsRefused) {
  ASSERT_TRUE(ShowFilterOnDate());
  TFilterDatePicker* box = FilterDlg->Date1;
  QLineEdit* text = box->findChild<QLineEdit*>();
  ASSERT_NE(text, nullptr);
  enum TWay { Day, Month, Year, Whole = kWholeDateBox };
  const struct {
    QDate Held;
    TWay Way;  // the part clicked, or Ctrl+A over the box
    const char* Typed;
    QDate Taken;
    const char* Refused;  // the message; the box keeps the date held
  } cases[] = {
      {QDate(2000, 4, 1), Month, "31/05/73", QDate(1973, 5, 31), nullptr},
      {QDate(1973, 6, 30), Year, "31/05/73", QDate(1973, 5, 31), nullptr},
      {QDate(1973, 6, 20), Day, "31/08/73", QDate(1973, 8, 31), nullptr},
      {QDate(2000, 4, 1), Whole, "31/05/73", QDate(1973, 5, 31), nullptr},
      {QDate(1973, 6, 10), Whole, "29/02/72", QDate(1973, 6, 10), "'29/02/72' is not between 1/05/1973 and 30/09/1973"},
      {QDate(1973, 4, 30), Day, "31/05/1973", QDate(1973, 5, 31), nullptr},  // taken at its fourth year digit
      {QDate(1973, 5, 5), Day, "31/04/73", QDate(1973, 5, 5), "'31/04/73' is not a valid date"},
      {QDate(1973, 5, 5), Month, "31/06/73", QDate(1973, 5, 5), "'31/06/73' is not a valid date"},
      {QDate(1973, 5, 5), Whole, "29/02/1973", QDate(1973, 5, 5), "'29/02/1973' is not a valid date"},
      {QDate(1973, 5, 5), Whole, "0/05/73", QDate(1973, 5, 5), "'0/05/73' is not a valid date"},
      // The day alone: the rest as held.
      {QDate(1973, 6, 20), Day, "5", QDate(1973, 6, 5), nullptr},
      {QDate(1973, 6, 20), Day, "31", QDate(1973, 6, 20), "'31/06/1973' is not a valid date"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Typed) + " over " + c.Held.toString(Qt::ISODate).toStdString() + " way " +
                 std::to_string(c.Way));
    ui.Messages.clear();
    TypeIntoDateBox(box, FilterDlg->OKBtn, c.Held, c.Way, c.Typed);
    // Shown as typed while its short year may still grow.
    if (!c.Refused && std::string(c.Typed).size() == 8) {
      EXPECT_EQ(text->text().toStdString(), c.Typed);
    }
    Press(Qt::Key_Tab);  // leaves the box, as the user goes on to OK
    QApplication::processEvents();
    EXPECT_EQ(box->date(), c.Taken);
    EXPECT_EQ(ui.MessageTexts(), c.Refused ? std::vector<std::string>{c.Refused} : std::vector<std::string>{});
  }
  FilterDlg->hide();
}

// Every date box of the program reads a date as the filter's does. The
// split boxes of the Kruskal-Wallis and equivalence dialogs took
// "31/05/73" typed into the clicked month of 16/07/1973 as 16/07/0000 and
// then ran on 16/07/1973; into the day as 16/05/1973; into the year not at
// all. The filter's box took 15/06/80 for a column of 1973. A date typed
// whole into any part is taken as typed; one that does not exist, or lies
// outside the column's dates, is refused with a message and the box keeps
// its date. Under the month/day/year preference the split boxes went on
// showing, taking and refusing dates day first: 07/08/1973 became 7
// August and 08/15/1973 was "not a valid date"; every box reads them in
// the order of the data's dates.
TEST_F(GridTyping, EveryDateBoxTakesADateTypedIntoAnyPartOrRefusesIt) {
  const auto pick = [](QListWidget* list, const char* name) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text() == name) list->item(i)->setSelected(true);
  };
  // Each dialog with its date box enabled on the Date column.
  const auto sampleLists = [pick](TModalForm& form) -> QDateEdit* {
    auto& d = dynamic_cast<TSampleListsDlg&>(form);
    if (d.Controls().Ylist->count() == 0) {  // the paired samples' dialog is the independent's, kept
      pick(d.Controls().VarList, "Ozone");
      d.IncludeXBtnClick();
      pick(d.Controls().VarList, "Date");
      d.YbtnClick();
    }
    return d.Controls().DatePick;
  };
  const auto seasonallyAdjusted = [pick](TModalForm& form) -> QDateEdit* {
    auto& d = dynamic_cast<TSeasonallyAdjustedEquivalenceDlg&>(form);
    pick(d.VarList, "Ozone");
    d.IncludeXBtnClick();
    pick(d.VarList, "Date");
    d.YBtnClick();
    return d.DatePick;
  };
  const auto filter = [](TModalForm&) -> QDateEdit* {
    Choose(FilterDlg->Variable1, "Date");
    return FilterDlg->Date1;
  };
  const struct {
    const char* Name;
    QAction* Command;
    std::function<QDateEdit*(TModalForm&)> Box;
  } dialogs[] = {
      {"Kruskal-Wallis", Main->KruskalWallis, sampleLists},
      {"independent equivalence", Main->Independentsamples1, sampleLists},
      {"filter", Main->Filter1, filter},
      {"paired equivalence", Main->Pairedsamples1, sampleLists},
      {"seasonally adjusted equivalence", Main->Seasonallyadjustedindependent1, seasonallyAdjusted},
  };
  enum TWay { First, Second, Third, Whole = kWholeDateBox };  // the part clicked, or Ctrl+A over the box
  struct TCase {
    TWay Way;
    const char* Typed;
    QDate Taken;
    std::string Refused;  // the message; the box keeps the date held
  };
  const QDate held(1973, 7, 16);
  const std::string dayFirstRange = " is not between 1/05/1973 and 30/09/1973";
  const std::string monthFirstRange = " is not between 06/1/1973 and 09/30/1973";
  const struct {
    bool MonthFirst;
    const char* Shown;  // the start of the box's format
    std::vector<TCase> Cases;
  } orders[] = {
      {false,
       "d/MM/",
       {
           {First, "31/05/73", QDate(1973, 5, 31), ""},
           {Second, "31/05/73", QDate(1973, 5, 31), ""},
           {Third, "31/05/73", QDate(1973, 5, 31), ""},
           {Whole, "31/05/73", QDate(1973, 5, 31), ""},
           {Second, "31/05/1973", QDate(1973, 5, 31), ""},
           {Second, "31/06/73", held, "'31/06/73' is not a valid date"},
           {Whole, "15/06/80", held, "'15/06/80'" + dayFirstRange},
           {Third, "15/06/80", held, "'15/06/80'" + dayFirstRange},
           {First, "30/04/73", held, "'30/04/73'" + dayFirstRange},
           // Digits alone change the part; one outside the dates is refused.
           {First, "9", QDate(1973, 7, 9), ""},
           {Second, "6", QDate(1973, 6, 16), ""},
           {Third, "80", held, "'16/07/80'" + dayFirstRange},
       }},
      {true,
       "MM/d/",
       {
           {Whole, "07/08/1973", QDate(1973, 7, 8), ""},
           {First, "07/08/73", QDate(1973, 7, 8), ""},
           {Second, "07/08/73", QDate(1973, 7, 8), ""},
           {Third, "08/15/1973", QDate(1973, 8, 15), ""},
           {Whole, "08/15/1973", QDate(1973, 8, 15), ""},
           {Whole, "02/30/1973", held, "'02/30/1973' is not a valid date"},
           {Second, "06/31/73", held, "'06/31/73' is not a valid date"},
           {Whole, "05/30/73", held, "'05/30/73'" + monthFirstRange},
           {First, "6", QDate(1973, 6, 16), ""},
           {Second, "9", QDate(1973, 7, 9), ""},
       }},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.MonthFirst ? "month first" : "day first");
    if (order.MonthFirst) {
      OpenMonthFirstAirquality();
    } else {
      fs::copy_file(TestDataPath("dataset/airquality_dates.csv"), File("airquality_dates.csv"));
      Open("airquality_dates.csv");
      QApplication::processEvents();
    }
    for (const auto& dialog : dialogs) {
      SCOPED_TRACE(dialog.Name);
      ui.Messages.clear();
      ui.AnswerModal([&](TModalForm& form) {
        QDateEdit* box = dialog.Box(form);
        // The scripted answer stands in for the modal loop: the dialog is shown.
        QWidget& window = *box->window();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(box->isVisible() && box->isEnabled());
        EXPECT_TRUE(box->displayFormat().startsWith(order.Shown)) << box->displayFormat().toStdString();
        QWidget* elsewhere = window.findChildren<QListWidget*>().isEmpty()
                                 ? static_cast<QWidget*>(window.findChildren<QComboBox*>().front())
                                 : window.findChildren<QListWidget*>().front();
        for (const TCase& c : order.Cases) {
          SCOPED_TRACE(std::string(c.Typed) + " way " + std::to_string(c.Way));
          ui.Messages.clear();
          TypeIntoDateBox(box, elsewhere, held, c.Way, c.Typed);
          Press(Qt::Key_Tab);  // leaves the box, as the user goes on to OK
          QApplication::processEvents();
          EXPECT_EQ(box->date(), c.Taken);
          EXPECT_EQ(ui.MessageTexts(),
                    c.Refused.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Refused});
        }
        window.hide();
        return static_cast<int>(mrCancel);
      });
      dialog.Command->trigger();
    }
  }
}

// Kruskal-Wallis and the equivalence of independent samples at a split
// date typed into the clicked month and year, 31/05/73: the samples and H
// are R's (tests/reference/trend/split_date_typed.R); before, they ran at
// the date the box held. Under the month/day/year preference, 07/08/73
// typed split at 7 August ("<= 08/7/73", Ozone 42 | 48) where R at 8 July
// gives 16 | 74: the report now writes the split date as the grid writes
// dates, 07/8/73.
TEST_F(GridTyping, TheAnalysesRunAtTheSplitDateTyped) {
  const struct {
    bool MonthFirst;
    const char* Typed;
    const char* Reported;
    const char* Fixture;
  } orders[] = {
      {false, "31/05/73", "31/05/73", "trend/split_date_typed_r.csv"},
      {true, "07/08/73", "07/8/73", "trend/split_date_8_july_r.csv"},
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(order.Typed);
    if (order.MonthFirst) {
      OpenMonthFirstAirquality();
    } else {
      fs::copy_file(TestDataPath("dataset/airquality_dates.csv"), File("airquality_dates.csv"));
      Open("airquality_dates.csv");
      QApplication::processEvents();
    }
    const TCsvTable r = ReadCsvFixture(order.Fixture);
    const auto choose = [this, &order](TSampleListsDlg& d, std::vector<const char*> variables, int part) {
      const auto pick = [&d](const char* name) {
        QListWidget* list = d.Controls().VarList;
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
          if (list->item(i)->text() == name) list->item(i)->setSelected(true);
      };
      for (const char* v : variables) {
        pick(v);
        d.IncludeXBtnClick();
      }
      pick("Date");
      d.YbtnClick();
      QDateEdit* box = d.Controls().DatePick;
      box->setDate(QDate(1973, 7, 16));
      d.show();
      d.activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
      ClickDatePart(box->findChild<QLineEdit*>(), part);
      Type(order.Typed);
      d.hide();  // OK follows: the date is taken as the dialog closes
    };
    ui.AnswerModal([&](TModalForm& form) {
      choose(dynamic_cast<TSampleListsDlg&>(form), {"Ozone", "Temp"}, 1);
      return static_cast<int>(mrOk);
    });
    Main->ResultLog->Clear();
    Main->KruskalWallis->trigger();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
    std::vector<std::string> log;
    for (int i = 0; i < Main->ResultLog->Count(); ++i) log.push_back(UnescapeReportText((*Main->ResultLog)[i]));
    const auto fields = [](const std::string& line) {
      std::vector<std::string> f;
      std::stringstream in(line);
      for (std::string x; std::getline(in, x, '~');) f.push_back(x);
      return f;
    };
    // The rows of each variable: its two samples, then its statistic.
    std::vector<std::vector<std::string>> samples, statistics;
    for (const std::string& line : log) {
      const std::vector<std::string> f = fields(line);
      if (f.size() == 6 && f[0] != "Variable") samples.push_back(f);
      if (f.size() == 4 && f[0] != "Variable") statistics.push_back(f);
    }
    ASSERT_EQ(samples.size(), 4u);
    ASSERT_EQ(statistics.size(), 2u);
    for (int v = 0; v < 2; ++v) {
      SCOPED_TRACE(v);
      EXPECT_EQ(samples[2 * v][1], std::string("<= ") + order.Reported);
      EXPECT_EQ(std::stoi(samples[2 * v][2]), static_cast<int>(r.Rows[v][r.Column("n_before")]));
      EXPECT_EQ(std::stoi(samples[2 * v + 1][2]), static_cast<int>(r.Rows[v][r.Column("n_after")]));
      // The report shows H with two decimals.
      EXPECT_NEAR(std::stod(statistics[v][1]), r.Rows[v][r.Column("H")], 0.005);
    }
    // The equivalence report's sets, typed into the year.
    ui.AnswerModal([&](TModalForm& form) {
      choose(dynamic_cast<TSampleListsDlg&>(form), {"Ozone"}, 2);
      return static_cast<int>(mrOk);
    });
    Main->ResultLog->Clear();
    Main->Independentsamples1->trigger();
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{});
    std::string sets;
    for (int i = 0; i < Main->ResultLog->Count(); ++i) {
      const std::string line = UnescapeReportText((*Main->ResultLog)[i]);
      if (line.find(order.Reported) != std::string::npos || line.find("N~") != std::string::npos) sets += line + "\n";
    }
    EXPECT_NE(sets.find(std::to_string(static_cast<int>(r.Rows[0][r.Column("n_before")])) + "~" +
                        std::to_string(static_cast<int>(r.Rows[0][r.Column("n_after")]))),
              std::string::npos)
        << sets;
  }
}

// Edit > Filter as the user met it, Date <= and the month clicked: 04 and
// Tab, then "31/05/73" typed into the month again; OK kept 30 rows where R
// keeps 31 (tests/reference/dataset/filter_typed_dates.R). A date refused
// at OK keeps the dialog open.
TEST_F(GridTyping, AFilterDateTypedIntoTheMonthCountsAsRDoes) {
  fs::copy_file(TestDataPath("dataset/airquality_dates.csv"), File("airquality_dates.csv"));
  Open("airquality_dates.csv");
  QApplication::processEvents();
  const TCsvTable r = ReadCsvFixture("dataset/filter_typed_dates_r.csv");
  const int kept = static_cast<int>(r.Rows[0][r.Column("on_or_before_31may73")]);
  const int rows = static_cast<int>(r.Rows[0][r.Column("rows")]);
  TFilterDatePicker* box = FilterDlg->Date1;
  QLineEdit* text = box->findChild<QLineEdit*>();
  ASSERT_NE(text, nullptr);
  const auto clickMonth = [text] { ClickDatePart(text, 1); };
  FilterDlg->show();  // the scripted answers stand in for its modal loop
  std::string shown;
  ui.AnswerModal([&](TModalForm&) {
    FilterDlg->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(FilterDlg));
    Choose(FilterDlg->Variable1, "Date");
    Choose(FilterDlg->Condition1, " <=");
    // The invalid date first: refused at OK.
    clickMonth();
    Type("31/04/73");
    return static_cast<int>(mrOk);
  });
  ui.AnswerModal([&](TModalForm&) {
    // The box holds the column's last date, as its dates bound it.
    EXPECT_EQ(box->date(), QDate(1973, 9, 30));
    FilterDlg->OKBtn->setFocus();
    QApplication::processEvents();
    clickMonth();
    Type("07");
    Press(Qt::Key_Tab);
    EXPECT_EQ(box->date(), QDate(1973, 7, 30));
    clickMonth();
    Type("31/05/73");
    shown = text->text().toStdString();
    FilterDlg->OKBtn->setFocus();  // as the click on OK takes it
    QApplication::processEvents();
    return static_cast<int>(mrOk);
  });
  Main->Filter1->trigger();
  EXPECT_EQ(shown, "31/05/73");
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{"'31/04/73' is not a valid date",
                                      std::to_string(kept) + " data values in use\r" + std::to_string(rows - kept) +
                                          " data items (including missing values) excluded"}));
  ASSERT_EQ(Main->FilterLines.size(), 1u);
  EXPECT_EQ((*Main->FilterLines.back())[1], "Date  <= 31/05/73");
  FilterDlg->hide();
}

// A save over a file after one edit wrote its header with the names as the
// review numbered them (Cl, Cl(2), Cl(3)) and dropped its rows without a
// value: the file changes only in the field the user changed.
TEST_F(DataSetCommands, ASaveOverTheFileChangesOnlyTheFieldChanged) {
  Open("river.csv");
  const int nitrate = Column("Nitrate");
  Main->DataGrid->FocusCell(nitrate, 2);
  Main->DataGrid->SetEditText(nitrate, 2, "0.25");
  ui.AnswerSave(File("river.csv"));
  ui.AnswerMessage(mrYes);  // "already exists ... replace it?"
  Main->SaveBtnClick();
  std::string expected = ReadFileBytes(TestDataPath("dataset/river.csv"));
  expected.replace(expected.find("Nantes,NA,4,2,"), 14, "Nantes,NA,4,0.25,");
  EXPECT_EQ(ReadFileBytes(File("river.csv")), expected);
}

// Other programs' text files through File > Open and a save: a column
// added past a logger's trailing empty field was written in an unnamed
// field; pandas' records of missing values at the end were dropped; R's
// quoted "  x  " was loaded as x; and the names the review numbered apart
// (Cl, Cl(2), Cl(3)) were written numbered under another kind. The
// fixtures come from tests/reference/dataset (r_new_columns_and_blanks.R,
// pandas_empty_records.py).
TEST_F(DataSetCommands, TextFilesKeepTheirFieldsRecordsBlanksAndNames) {
  for (const char* name : {"r_blank_ends.csv", "r_repeated_names.csv", "pandas_empty_records.csv"})
    fs::copy_file(TestDataPath(std::string("dataset/") + name), Folder / name);
  auto saveOver = [&](const std::string& name) {
    ui.AnswerSave(File(name));
    ui.AnswerMessage(mrYes);  // "already exists ... replace it?"
    Main->SaveBtnClick();
  };
  TCellGridModel& grid = *Main->DataGrid;

  WriteFileBytes(File("logger.csv"), "Date,Level,Temp\n2020-01-01,1.2,5.5,\n2020-01-02,1.3,5.6,\n");
  ui.AnswerMessage(mrOk);  // the rows' field more than the header
  Open("logger.csv");
  ASSERT_EQ(grid.ColCount(), 4);
  grid.SetColCount(5);
  grid.FocusCell(4, 0);
  grid.SetEditText(4, 0, "Cond");
  grid.FocusCell(4, 1);
  grid.SetEditText(4, 1, "101");
  saveOver("logger.csv");
  EXPECT_EQ(ReadFileBytes(File("logger.csv")), "Date,Level,Temp,Cond\r\n2020-01-01,1.2,5.5,101\r\n2020-01-02,1.3,5.6,\r\n");
  ui.Messages.clear();
  Open("logger.csv");
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(grid.Cells(Column("Cond"), 1), "101");

  Open("pandas_empty_records.csv");
  grid.FocusCell(2, 1);
  grid.SetEditText(2, 1, "1.75");
  saveOver("pandas_empty_records.csv");
  EXPECT_EQ(ReadFileBytes(File("pandas_empty_records.csv")),
            "Site,Value,Note\r\nA,1.75,x\r\nB,2.0,\r\n,,\r\nC,3.25,y\r\nD,4.0,\r\n,,\r\n,,\r\n");

  Open("r_blank_ends.csv");
  EXPECT_EQ(grid.Cells(1, 1), "  x  ");
  EXPECT_EQ(grid.Cells(1, 3), " z");
  grid.FocusCell(2, 2);
  grid.SetEditText(2, 2, "9");
  SaveEditsAs("blank_ends.txt");
  EXPECT_EQ(ReadFileBytes(File("blank_ends.txt")), "Site\tValue\r\n\"  x  \"\t1\r\ny\t9\r\n\" z\"\t3\r\n");

  Open("r_repeated_names.csv");
  EXPECT_EQ(Row(grid, 0), (std::vector<std::string>{"Record", "Cl", "Cl(2)", "Cl(3)"}));
  grid.FocusCell(3, 0);
  grid.SetEditText(3, 0, "Cl(2)x");
  SaveEditsAs("repeated.txt");
  EXPECT_EQ(ReadFileBytes(File("repeated.txt")), "Cl\tCl\tCl(2)x\r\n1\t3\t5\r\n2\t4\t6\r\n");
  // In a workbook too.
  for (const char* book : {"repeated.xlsx", "repeated.xls"}) {
    SCOPED_TRACE(book);
    grid.FocusCell(1, 1);
    grid.SetEditText(1, 1, grid.Cells(1, 1) == "7" ? "8" : "7");
    SaveEditsAs(book);
    TWorkbook written;
    TSheetValues values;
    ASSERT_TRUE(written.Open(File(book)) && written.ReadSheet(0, values)) << written.Error;
    std::vector<std::string> names;
    for (const TSheetValue& v : values.Cells)
      if (v.Row == 1) names.push_back(v.Text);
    EXPECT_EQ(names, (std::vector<std::string>{"Cl", "Cl", "Cl(2)x"}));
  }
}
