// Workbook exchange end to end: worksheets of .xlsx and .xls files written
// by LibreOffice Calc (tests/reference/workbook) read into the grid through
// File > Open and the worksheet chooser.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>

#include "CellPropGrid.h"
#include "MemorySettingsStore.h"
#include "MyExcel.h"
#include "QuilloraneMain.h"
#include "StartUp.h"
#include "TestModalUI.h"
#include "Tolerance.h"
#include "Workbook.h"

namespace fs = std::filesystem;

namespace {
std::vector<std::string> Row(const TCellGridModel& grid, int row) {
  std::vector<std::string> cells;
  for (int c = 0; c < grid.ColCount(); ++c) cells.push_back(grid.Cells(c, row));
  return cells;
}

// Answers the worksheet chooser: records the names offered and picks one
// (an empty name cancels).
struct TChooserAnswer {
  std::string Pick;
  std::vector<std::string> Offered;
  int operator()(TModalForm& form) {
    auto& chooser = dynamic_cast<TMyExcel&>(form);
    Offered.clear();
    for (int i = 0; i < chooser.ListBox1->count(); ++i)
      Offered.push_back(chooser.ListBox1->item(i)->text().toStdString());
    if (Pick.empty()) return mrCancel;
    for (int i = 0; i < chooser.ListBox1->count(); ++i)
      if (Offered[static_cast<size_t>(i)] == Pick) chooser.ListBox1->setCurrentRow(i);
    return mrOk;
  }
};

class Workbooks : public ::testing::Test {
protected:
  void SetUp() override {
    ResetSharedSettings();
    Folder = fs::temp_directory_path() / ("quill_workbook_" + std::to_string(::getpid()));
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    for (const char* name : {"one.xlsx", "one.xls", "three.xlsx", "three.xls"})
      fs::copy_file(TestDataPath(std::string("workbook/") + name), Folder / name);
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

  TScopedMemorySettings settings;
  TTestModalUI ui;
  TApplicationForms forms;
  fs::path Folder;
};
}  // namespace

TEST(CellName, ColumnLettersThenRow) {
  const std::vector<std::tuple<int, int, std::string>> cases = {
      {1, 1, "A1"}, {7, 26, "Z7"}, {1, 27, "AA1"}, {2, 28, "AB2"}, {3, 52, "AZ3"},
      {4, 53, "BA4"}, {101, 30, "AD101"}, {1, 702, "ZZ1"}, {1, 703, "AAA1"}, {1048576, 16384, "XFD1048576"}};
  for (const auto& [row, col, name] : cases) EXPECT_EQ(CellName(row, col), name) << row << "," << col;
}

TEST_F(Workbooks, OpenOffersWorkbooks) {
  EXPECT_TRUE(Main->ExcelAvailable);
  ui.AnswerOpen("");
  Main->OpenItem->trigger();
  ASSERT_FALSE(ui.FileRequests.empty());
  EXPECT_EQ(ui.FileRequests.back().Filter.rfind("Delimited text or Excel file", 0), 0u);
}

// One worksheet: read without the chooser; texts, numbers in general
// format, dates in the short date format with a time only when not
// midnight, booleans, and error cells empty. The BIFF reader gives no value
// for formula cells with a boolean result.
TEST_F(Workbooks, OneWorksheetIsReadWithoutTheChooser) {
  for (const char* name : {"one.xlsx", "one.xls"}) {
    SCOPED_TRACE(name);
    Open(name);
    EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages[0].Text);
    const TCellGridModel& grid = *Main->DataGrid;
    const bool xls = std::string(name) == "one.xls";
    const std::vector<std::vector<std::string>> expected = {
        {"Record", "Site", "Date", "Value", "Note", "Flag"},
        {"1", "Waipa", "12/03/01", "3", "<0.5", xls ? "" : "TRUE"},
        {"2", "Nantes", "14/05/02 14:30:05", "0.1", "", xls ? "" : "FALSE"},
        {"3", "Canal", "1/01/03", "1E-5", "", ""},
        {"4", "Kaituna", "", "1E20", "text", ""},
    };
    ASSERT_EQ(grid.RowCount(), 5);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(Row(grid, r), expected[static_cast<size_t>(r)]) << "row " << r;
    EXPECT_EQ(Main->DataFileName, File(name));
    EXPECT_EQ(Main->WorksheetName, "Data");
    ui.Messages.clear();
  }
}

TEST_F(Workbooks, SeveralWorksheetsAreChosenInTheChooser) {
  for (const char* name : {"three.xlsx", "three.xls"}) {
    SCOPED_TRACE(name);
    TChooserAnswer answer{"Second", {}};
    ui.AnswerModal(std::ref(answer));
    Open(name);
    EXPECT_EQ(answer.Offered, (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(Main->WorksheetName, "Second");
    // The used range ends at AD101: a header row and 100 rows of 30 columns.
    const TCellGridModel& grid = *Main->DataGrid;
    ASSERT_EQ(grid.RowCount(), 101);
    ASSERT_EQ(grid.ColCount(), 31);
    EXPECT_EQ(grid.Cells(1, 0), "C1");
    EXPECT_EQ(grid.Cells(30, 0), "C30");
    EXPECT_EQ(grid.Cells(30, 100), "10030");
    EXPECT_EQ(grid.Cells(1, 1), "101");

    // Cancelling the chooser leaves an empty grid and no file.
    ui.AnswerModal(mrCancel);
    Open(name);
    EXPECT_EQ(Main->DataFileName, NoFileName);
    EXPECT_TRUE(ui.Messages.empty());
  }
}

TEST_F(Workbooks, AOneCellWorksheetFillsTheFirstCell) {
  TMyExcel chooser;
  TCellGridModel& grid = *Main->DataGrid;
  std::string sheet;
  TChooserAnswer answer{"Third", {}};
  ui.AnswerModal(std::ref(answer));
  ASSERT_TRUE(chooser.ReadWorkbook(grid, 1, 0, File("three.xlsx"), sheet));
  EXPECT_EQ(sheet, "Third");
  EXPECT_EQ(grid.RowCount(), 1);
  EXPECT_EQ(grid.ColCount(), 2);
  EXPECT_EQ(grid.Cells(1, 0), "42");
}

TEST_F(Workbooks, AFileThatIsNoWorkbookSaysSo) {
  fs::copy_file(TestDataPath("dataset/river.csv"), File("river.xlsx"));
  Open("river.xlsx");
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text.rfind("Cannot read workbook ", 0), 0u);
  EXPECT_EQ(Main->DataFileName, NoFileName);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
