// Workbook exchange end to end: worksheets of .xlsx and .xls files written
// by LibreOffice Calc (tests/reference/workbook) read into the grid through
// File > Open and the worksheet chooser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressBar>
#include <QTimer>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "AllDefs.h"
#include "CellPropGrid.h"
#include "CompoundFile.h"
#include "DataSet.h"
#include "DateTime.h"
#include "JobControl.h"
#include "MemorySettingsStore.h"
#include "MyExcel.h"
#include "ProgressDlg.h"
#include "RenameDlg.h"
#include "QuilloraneMain.h"
#include "SetDecimalPlaces.h"
#include "SheetLimits.h"
#include "ScopedSwap.h"
#include "StartUp.h"
#include "Streams.h"
#include "TestModalUI.h"
#include "Tolerance.h"
#include "Workbook.h"
#include "XlsxBuilder.h"
#include "XlsxPackage.h"

namespace fs = std::filesystem;

namespace {
// What saving over a file that exists asks first.
std::vector<std::string> ReplaceQuestion(const std::string& name) {
  return {name + " already exists.\rDo you want to replace it?"};
}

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
    // tests/reference/workbook/check_with_libreoffice.sh opens what was written.
    if (const char* keep = std::getenv("QUILL_KEEP_WORKBOOKS"))
      fs::copy(Folder, fs::path(keep) / ::testing::UnitTest::GetInstance()->current_test_info()->name(),
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::remove_all(Folder);
  }
  std::string File(const std::string& name) const { return (Folder / name).string(); }
  void Open(const std::string& name) {
    ui.AnswerOpen(File(name));
    Main->OpenItem->trigger();
  }
  // Writes `original` as `name`, opens it, makes the edit and saves over it:
  // the replace question, Yes, then `question` (No its default) answered
  // with `reply`. No keeps the file byte for byte and saves the data as
  // elsewhere.xlsx; Yes writes over it.
  void SaveOverAnswering(int reply, const std::string& name, const std::string& original,
                         const std::function<void()>& edit, const std::string& question) {
    WriteFileBytes(File(name), original);
    Open(name);
    edit();
    ui.Messages.clear();
    ui.AnswerSave(File(name));
    ui.AnswerMessage(mrYes);
    ui.AnswerMessage(reply);
    if (reply == mrNo) ui.AnswerSave(File("elsewhere.xlsx"));
    Main->SaveModifiedData();
    ASSERT_EQ(ui.Messages.size(), 2u);
    EXPECT_EQ(ui.Messages[1].Text, question);
    EXPECT_EQ(ui.Messages[1].DefaultButton, mbNo);
    if (reply == mrNo) {
      EXPECT_EQ(ReadFileBytes(File(name)), original);
      EXPECT_EQ(Main->DataFileName, File("elsewhere.xlsx"));
    }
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
// midnight, booleans (formula cells in the .xls), and error cells empty.
TEST_F(Workbooks, OneWorksheetIsReadWithoutTheChooser) {
  for (const char* name : {"one.xlsx", "one.xls"}) {
    SCOPED_TRACE(name);
    Open(name);
    EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages[0].Text);
    const TCellGridModel& grid = *Main->DataGrid;
    const std::vector<std::vector<std::string>> expected = {
        {"Record", "Site", "Date", "Value", "Note", "Flag"},
        {"1", "Waipa", "12/03/2001", "3", "<0.5", "TRUE"},
        {"2", "Nantes", "14/05/2002 14:30:05", "0.1", "", "FALSE"},
        {"3", "Canal", "1/01/2003", "1E-5", "", ""},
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

    // Cancelling the chooser leaves the data set as it was.
    ui.AnswerModal(mrCancel);
    Open(name);
    EXPECT_EQ(Main->DataFileName, File(name));
    EXPECT_EQ(grid.Cells(30, 100), "10030");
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

// A file that cannot be read says what is wrong with it: an empty zip and
// an .xls whose sector chain turns back on itself were called truncated,
// and a UTF-32 text file was said to hold no data.
TEST_F(Workbooks, AFileThatIsNoWorkbookSaysSo) {
  fs::copy_file(TestDataPath("dataset/river.csv"), File("river.xlsx"));
  fs::copy_file(TestDataPath("hostile/xls_streamloop.xls"), File("loop.xls"));
  WriteFileBytes(File("empty.xlsx"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  // "Site,Conc" and a record, UTF-32 little-endian and big-endian, each with its mark.
  std::string little("\xFF\xFE\0\0", 4), big("\0\0\xFE\xFF", 4);
  for (char c : std::string("Site,Conc\nA,1.5\n")) {
    little += std::string{c, '\0', '\0', '\0'};
    big += std::string{'\0', '\0', '\0', c};
  }
  WriteFileBytes(File("utf32le.csv"), little);
  WriteFileBytes(File("utf32be.csv"), big);
  const std::string utf32 = "It is a UTF-32 text file, an encoding the program does not read: save it as UTF-8 or "
                            "UTF-16 and open it again";
  const struct {
    const char* Name;
    std::string Says;
  } cases[] = {
      {"river.xlsx", "It is not a workbook (.xlsx or .xls) of a kind the program can read"},
      {"empty.xlsx", "It is an empty zip file: it holds no workbook, nor any other file"},
      {"loop.xls", "The file is damaged: a chain of sectors in its container loops back on itself"},
      {"utf32le.csv", utf32},
      {"utf32be.csv", utf32},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ui.Messages.clear();
    Open(c.Name);
    ASSERT_EQ(ui.Messages.size(), 1u);
    const std::string& text = ui.Messages[0].Text;
    EXPECT_EQ(text.rfind(std::string(LowerExtension(c.Name) == ".csv" ? "Cannot read data file " : "Cannot read workbook ") +
                             File(c.Name) + "\r", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.find('\r') + 1), c.Says);
    EXPECT_EQ(Main->DataFileName, NoFileName);
  }
}

namespace {
std::string Word(unsigned v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8)}; }
// Records of the worksheet part, in cell format 15 (General), 16 (date) or
// 17 (date and time).
std::string Label(unsigned row, unsigned col, const std::string& text) {
  return Word(0x0204) + Word(8 + static_cast<unsigned>(text.size())) + Word(row) + Word(col) + Word(15) +
         Word(static_cast<unsigned>(text.size())) + text;
}
std::string Number(unsigned row, unsigned col, double value, unsigned format = 15) {
  std::string bytes = Word(0x0203) + Word(14) + Word(row) + Word(col) + Word(format);
  unsigned char raw[8];
  std::memcpy(raw, &value, 8);  // the test machines are little-endian
  return bytes + std::string(reinterpret_cast<const char*>(raw), 8);
}
std::string Boolean(unsigned row, unsigned col, bool value) {
  return Word(0x0205) + Word(8) + Word(row) + Word(col) + Word(15) + std::string{static_cast<char>(value), '\0'};
}
const std::string kSheetBof("\x09\x08\x08\x00\x00\x05\x10\x00\x00\x00\x00\x00", 12);
const std::string kGlobalsBof("\x09\x08\x08\x00\x00\x05\x05\x00\x00\x00\x00\x00", 12);
const std::string kEof("\x0a\x00\x00\x00", 4);

// The worksheet part of a new .xls file: what follows the workbook part.
std::string SheetPart(const std::string& file) {
  const size_t at = file.find(kSheetBof);
  return file.rfind(kGlobalsBof, 0) == 0 && at != std::string::npos ? file.substr(at) : "no workbook part";
}

using TCells = std::map<std::pair<int, int>, TSheetValue>;
TSheetValue At(const TCells& cells, int row, int col) {
  const auto found = cells.find({row, col});
  return found == cells.end() ? TSheetValue{} : found->second;
}

// The sheet's texts as the reader gives them, by (row, column).
std::map<std::pair<int, int>, TSheetValue> SheetCells(const std::string& file, const std::string& sheet) {
  TWorkbook book;
  std::map<std::pair<int, int>, TSheetValue> cells;
  EXPECT_TRUE(book.Open(file)) << book.Error;
  for (int i = 0; i < book.SheetCount(); ++i) {
    if (book.SheetName(i) != sheet) continue;
    TSheetValues values;
    EXPECT_TRUE(book.ReadSheet(i, values)) << book.Error;
    for (const TSheetValue& v : values.Cells) cells[{v.Row, v.Col}] = v;
  }
  return cells;
}
}  // namespace

// A new .xls file held every cell as a text: a column of numbers summed to
// 0 in LibreOffice; it was a bare record stream, which R and Python refused. After a workbook part with the cell formats, the
// worksheet holds a record per cell that is not empty, column by column
// (header row as sheet row 0, grid column 1 as sheet column 0): numbers and
// dates as numbers (dates in a date format), TRUE and FALSE as booleans,
// the rest as texts. LibreOffice read such a file (tests/reference/
// workbook/libreoffice_reads_xls.sh): numbers unquoted, dates as dates.
TEST_F(Workbooks, ANewXlsFileTypesItsCells) {
  TCellGridModel& grid = *Main->DataGrid;
  grid.SetColCount(6);
  grid.SetRowCount(4);
  const char* texts[4][6] = {{"Record", "Site", "Value", "Date", "Flag", "Code"},
                             {"1", "Waipa", "3", "12/03/2001", "TRUE", "007"},
                             {"2", "", "9.75", "14/05/2002 14:30:05", "FALSE", "<0.5"},
                             {"3", "Canal", "-0.001", "1/01/1899", "", "x1"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 6; ++c) grid.SetCells(c, r, texts[r][c]);
  const double march12 = EncodeDate(2001, 3, 12), may14 = EncodeDate(2002, 5, 14) + (14 * 3600 + 30 * 60 + 5) / 86400.0;
  const std::string expected = kSheetBof + Label(0, 0, "Site") + Label(1, 0, "Waipa") + Label(3, 0, "Canal") +
                               Label(0, 1, "Value") + Number(1, 1, 3) + Number(2, 1, 9.75) + Number(3, 1, -0.001) +
                               Label(0, 2, "Date") + Number(1, 2, march12, 16) + Number(2, 2, may14, 17) +
                               Label(3, 2, "1/01/1899") +  // no day number before 1 March 1900
                               Label(0, 3, "Flag") + Boolean(1, 3, true) + Boolean(2, 3, false) +
                               Label(0, 4, "Code") + Label(1, 4, "007") + Label(2, 4, "<0.5") + Label(3, 4, "x1") +
                               kEof;
  EXPECT_EQ(SheetPart(BiffWorksheet(grid, 0, 1)), expected);

  TMyExcel chooser;
  ASSERT_TRUE(chooser.WriteBiffFile(grid, 0, 1, File("new.xls")));
  // The very file LibreOffice read below.
  EXPECT_EQ(ReadFileBytes(File("new.xls")), ReadFileBytes(TestDataPath("workbook/program_new.xls")));
  // The program reads its cells back as they were typed.
  using K = TSheetValue::TKind;
  const auto cells = SheetCells(File("new.xls"), "Sheet1");
  const std::vector<std::tuple<int, int, K, double, std::string>> typed = {
      {2, 2, K::Number, 3, ""},          {4, 2, K::Number, -0.001, ""}, {2, 3, K::Date, march12, ""},
      {3, 3, K::Date, may14, ""},        {4, 3, K::Text, 0, "1/01/1899"}, {2, 4, K::Boolean, 1, ""},
      {3, 4, K::Boolean, 0, ""},         {2, 5, K::Text, 0, "007"}};
  for (const auto& [row, col, kind, number, text] : typed) {
    SCOPED_TRACE(CellName(row, col));
    EXPECT_EQ(At(cells, row, col).Kind, kind);
    EXPECT_EQ(At(cells, row, col).Number, number);
    EXPECT_EQ(At(cells, row, col).Text, text);
  }
  Open("new.xls");
  for (int r = 0; r < 4; ++r) EXPECT_EQ(Row(*Main->DataGrid, r), (std::vector<std::string>(texts[r], texts[r] + 6)));
  // A cell beyond a worksheet's columns (found by fuzzing) is no such file.
  WriteFileBytes(File("wide.xls"), kSheetBof + Number(0, 20000, 1) + kEof);
  ui.AnswerMessage(mrOk);
  Open("wide.xls");
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Cannot read workbook " + File("wide.xls") +
                                                        "\rIt is not a workbook (.xlsx or .xls) of a kind the "
                                                        "program can read"});
  ui.Messages.clear();
  EXPECT_EQ(ReadFileBytes(TestDataPath("workbook/new_xls_by_libreoffice.csv")),
            "\"Site\",\"Value\",\"Date\",\"Flag\",\"Code\"\n"
            "\"Waipa\",3,2001-03-12,1,\"007\"\n"
            ",9.75,2002-05-14 14:30:05,0,\"<0.5\"\n"
            "\"Canal\",-0.001,\"1/01/1899\",,\"x1\"\n"
            "\"Sum\",12.749,,,\n");
  // Python's xlrd and R's readxl read it too (other_readers_read_xls.sh):
  // it is a compound document, as they expect; before, both refused it.
  const std::string others = ReadFileBytes(TestDataPath("workbook/new_xls_by_xlrd_and_readxl.txt"));
  for (const char* line : {"[(1, 'Waipa'), (2, 3.0), (3, 36962.0), (4, 1), (1, '007')]",
                           "[(1, 'Canal'), (2, -0.001), (1, '1/01/1899'), (0, ''), (1, 'x1')]",
                           "\"character\"   \"numeric\" \"character\"   \"logical\" \"character\"",
                           "2  <NA>  9.750 37390.604224537034 FALSE <0.5",
                           // xlrd with formatting_info refused every file while its STYLE record held
                           // two bytes of four ("unpack requires a buffer of 4 bytes").
                           "== xlrd with formatting_info",
                           "['General', 'General', 'm/d/yy h:mm', 'General', 'General']"})
    EXPECT_NE(others.find(line), std::string::npos) << line;
}

// Every record of a new .xls file at the full length of its kind, as
// strict readers check them: a STYLE record of two bytes where four belong
// made xlrd with formatting_info refuse every file.
TEST_F(Workbooks, ANewXlsFileWritesEveryRecordWhole) {
  TCellGridModel& grid = *Main->DataGrid;
  grid.SetColCount(3);
  grid.SetRowCount(3);
  const char* texts[3][3] = {{"Record", "When", "Site"}, {"1", "12/03/2001", "Waipa"}, {"2", "8:30:00", "TRUE"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid.SetCells(c, r, texts[r][c]);
  const std::string stream = BiffWorksheet(grid, 0, 1);
  // Record type -> its length (or the least, for records that end in a name
  // or a text).
  const std::map<unsigned, std::pair<size_t, bool>> lengths = {
      {0x0809, {8, true}},  {0x0042, {2, true}},   {0x0031, {15, false}}, {0x00E0, {16, true}},
      {0x0293, {4, true}},  {0x0085, {7, false}},  {0x000A, {0, true}},   {0x0203, {14, true}},
      {0x0205, {8, true}},  {0x0204, {8, false}}};
  std::map<unsigned, int> seen;
  for (size_t at = 0; at + 4 <= stream.size();) {
    const unsigned type = static_cast<unsigned char>(stream[at]) | static_cast<unsigned char>(stream[at + 1]) << 8;
    const size_t length = static_cast<unsigned char>(stream[at + 2]) | static_cast<unsigned char>(stream[at + 3]) << 8;
    ASSERT_LE(at + 4 + length, stream.size());
    const auto expected = lengths.find(type);
    ASSERT_NE(expected, lengths.end()) << std::hex << type;
    if (expected->second.second) EXPECT_EQ(length, expected->second.first) << std::hex << type;
    else EXPECT_GE(length, expected->second.first) << std::hex << type;
    ++seen[type];
    at += 4 + length;
  }
  EXPECT_EQ(seen[0x0293], 1);
  EXPECT_EQ(seen[0x000A], 2);
}

// A new .xls file saved by the program could not be opened again ("Not a
// workbook"), nor saved back into: it is the bare worksheet stream, not a
// compound document. It now opens as a one-worksheet workbook and is
// written anew on a save; a damaged one still fails cleanly.
TEST_F(Workbooks, TheProgramsOwnXlsFileOpensAndSavesAgain) {
  TCellGridModel& grid = *Main->DataGrid;
  grid.SetColCount(3);
  grid.SetRowCount(3);
  const char* texts[3][3] = {{"Record", "Site", "Zn"}, {"1", "Rivi\xC3\xA8re", "<0.5"}, {"2", "Waipa", "3.25"}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) grid.SetCells(c, r, texts[r][c]);
  TMyExcel chooser;
  ASSERT_TRUE(chooser.WriteBiffFile(grid, 0, 1, File("own.xls")));
  const std::string written = ReadFileBytes(File("own.xls"));

  Open("own.xls");
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages[0].Text);
  EXPECT_EQ(Main->WorksheetName, "Sheet1");
  ASSERT_EQ(Main->DataGrid->RowCount(), 3);
  for (int r = 0; r < 3; ++r) EXPECT_EQ(Row(*Main->DataGrid, r), (std::vector<std::string>(texts[r], texts[r] + 3)));

  Main->DataGrid->FocusCell(2, 2);
  Main->DataGrid->SetEditText(2, 2, "3.5");
  ui.AnswerSave(File("own.xls"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("own.xls"));
  EXPECT_EQ(ReadFileBytes(File("own.xls")), CompoundFileOf(u"Book", BiffWorksheet(*Main->DataGrid, 0, 1)));
  EXPECT_NE(ReadFileBytes(File("own.xls")), written);

  // Cut short inside a record: no workbook, and the one loaded stays.
  std::ofstream(File("short.xls"), std::ios::binary) << written.substr(0, written.size() - 9);
  ui.Messages.clear();
  ui.AnswerMessage(mrOk);
  Open("short.xls");
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text.rfind("Cannot read workbook ", 0), 0u);
  EXPECT_EQ(Main->DataFileName, File("own.xls"));
}

// The BIFF worksheet stores 8-bit texts: "Ōtaki" was silently saved as
// "?taki". Its texts are now in code page 1252 (the euro sign and the
// accented letters fit), and a save that would lose characters asks first;
// No writes nothing, so the edits stay unsaved. Enter answered Yes and lost
// the text: No is the default.
TEST_F(Workbooks, ABiffWorksheetThatWouldLoseCharactersAsksFirst) {
  TCellGridModel& grid = *Main->DataGrid;
  grid.SetColCount(2);
  grid.SetRowCount(3);
  grid.SetCells(1, 0, "Site");
  grid.SetCells(1, 1, "cr\xC3\xA8me \xE2\x82\xAC" "5");  // "crème €5"
  int changed = -1;
  EXPECT_EQ(SheetPart(BiffWorksheet(grid, 0, 1, &changed)),
            kSheetBof + Label(0, 0, "Site") + Label(1, 0, "cr\xE8me \x80" "5") + kEof);
  EXPECT_EQ(changed, 0);
  grid.SetCells(1, 2, "\xC5\x8Ctaki");  // "Ōtaki"
  BiffWorksheet(grid, 0, 1, &changed);
  EXPECT_EQ(changed, 1);

  // Through the save of edited data.
  Main->DataFileName = File("one.xlsx");
  Main->DataModified = true;
  for (const int answer : {mrNo, mrYes}) {
    ui.Messages.clear();
    ui.AnswerSave(File("new.xls"));
    ui.AnswerMessage(answer);
    Main->SaveModifiedData();
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text.substr(0, 69),
              "1 cell holds characters that an .xls worksheet file cannot store; the");
    EXPECT_EQ(ui.Messages[0].DefaultButton, mbNo);
    EXPECT_EQ(fs::exists(File("new.xls")), answer == mrYes);
    EXPECT_EQ(Main->DataFileName, File(answer == mrYes ? "new.xls" : "one.xlsx"));
  }
  EXPECT_NE(ReadFileBytes(File("new.xls")).find(Label(2, 0, "?taki")), std::string::npos);
}

// Open, edit, save back: the edits land in the worksheet they came from,
// numbers as numbers, and the other worksheets stay as they were.
TEST_F(Workbooks, EditedDataGoBackIntoTheirWorksheet) {
  TChooserAnswer answer{"Second", {}};
  ui.AnswerModal(std::ref(answer));
  Open("three.xlsx");
  ASSERT_EQ(Main->WorksheetName, "Second");
  const std::string firstBefore = ReadFileBytes(File("three.xlsx"));
  Main->DataGrid->SetCells(1, 1, "edited text");
  Main->DataGrid->SetCells(2, 5, "7.5");
  Main->DataGrid->SetCells(3, 6, "");
  ui.AnswerSave(File("three.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("three.xlsx"));
  EXPECT_EQ(Main->DataFileName, File("three.xlsx"));

  auto second = SheetCells(File("three.xlsx"), "Second");
  EXPECT_EQ(At(second, 2, 1).Text, "edited text");
  EXPECT_EQ(At(second, 6, 2).Kind, TSheetValue::TKind::Number);
  EXPECT_EQ(At(second, 6, 2).Number, 7.5);
  EXPECT_EQ(second.count(std::make_pair(7, 3)), 0u);
  EXPECT_EQ(At(second, 101, 30).Number, 10030);
  // The "Record" column is not written: the first column keeps its header.
  EXPECT_EQ(At(second, 1, 1).Text, "C1");
  auto first = SheetCells(File("three.xlsx"), "First");
  EXPECT_EQ(At(first, 1, 1).Text, "only");
  EXPECT_EQ(At(first, 1, 2).Text, "first");
  EXPECT_EQ(At(SheetCells(File("three.xlsx"), "Third"), 1, 1).Number, 42);
}

// A failed save says why (for an .xls workbook it said only "Excel sheet
// not saved") and what the user can do instead.
TEST_F(Workbooks, WritingFailuresLeaveTheWorkbookUntouched) {
  const std::string kXlsNotSaved =
      "Excel sheet not saved\rIt is an .xls workbook, which the program reads but does not write into: written "
      "anew, it would lose its other worksheets, formulas and formats.\r" +
      File("one.xls") + " is left as it was: save the data under a new name, or as an .xlsx workbook.";
  TMyExcel chooser;
  TCellGridModel& grid = *Main->DataGrid;
  grid.SetColCount(2);
  grid.SetRowCount(2);
  grid.SetCells(1, 0, "Zn");
  grid.SetCells(1, 1, "3");
  struct Case {
    const char* File;
    const char* Sheet;
    bool Written;
    std::string Message;
  } cases[] = {
      // Which worksheet, and which file.
      {"three.xlsx", "Renamed", false,
       "Worksheet not found\rThe data came from worksheet \"Renamed\", which " + File("three.xlsx") +
           " does not hold: it has 3 worksheets, none of that name.\r" + File("three.xlsx") +
           " is left as it was: save the data under a new name."},
      {"one.xlsx", "Renamed", true, ""},  // its only worksheet, whatever its name
      {"one.xls", "Data", false, kXlsNotSaved},
      // A workbook without write permission is not renamed over.
      {"locked.xlsx", "Data", false,
       "Excel sheet not saved\rCannot replace file \"" + File("locked.xlsx") + "\". It is read-only"},
  };
  fs::copy_file(Folder / "one.xlsx", Folder / "locked.xlsx");
  fs::permissions(Folder / "locked.xlsx", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    ui.Messages.clear();
    const std::string before = ReadFileBytes(File(c.File));
    // Filling another worksheet from A1 erases its other values and its
    // formulas (booleans and =1/0 in LibreOffice's file, none where the data
    // go: they were counted as "replaced by the data"): the user is asked
    // first, and told (the values went unsaid).
    const bool asked = c.File == std::string("one.xlsx") || c.File == std::string("locked.xlsx");
    if (asked) ui.AnswerMessage(mrYes);
    EXPECT_EQ(chooser.WriteWorkbook(grid, 0, 1, c.Sheet, File(c.File)), c.Written);
    ASSERT_EQ(ui.Messages.size(), (asked ? 1u : 0u) + (c.Written ? 0u : 1u));
    if (asked) {
      EXPECT_EQ(ui.Messages[0].Text, "Saving the data into worksheet \"Data\" of " + File(c.File) +
                                         " would lose what the program cannot keep of it:\r- every other value of "
                                         "the worksheet (19 cells), erased: the data fill it from A1\rReplace it "
                                         "anyway? No keeps the file as it is, and the data can be saved under a new "
                                         "name.");
      EXPECT_EQ(ui.Messages[0].DefaultButton, mbNo);
    }
    if (c.Written) {
      EXPECT_EQ((At(SheetCells(File(c.File), "Data"), 2, 1).Number), 3);
      // The grid replaces the whole used range: nothing of it stays twice.
      EXPECT_EQ(SheetCells(File(c.File), "Data").count(std::make_pair(3, 3)), 0u);
      EXPECT_EQ(SheetCells(File(c.File), "Data").size(), 2u);
    } else {
      EXPECT_EQ(ui.Messages.back().Text, c.Message);
      EXPECT_EQ(ReadFileBytes(File(c.File)), before);
    }
  }
  // Data beyond a worksheet's limits: an .xlsx workbook was told to save
  // them "as an .xlsx workbook".
  {
    TCellGridModel wide;
    wide.SetColCount(16386);
    wide.SetRowCount(2);
    wide.SetCells(1, 0, "a");
    ui.Messages.clear();
    const std::string before = ReadFileBytes(File("three.xlsx"));
    EXPECT_FALSE(chooser.WriteWorkbook(wide, 0, 1, "First", File("three.xlsx")));
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>{"Excel sheet not saved\rA worksheet holds at most 1,048,576 rows and 16,384 "
                                       "columns; the data have 2 rows (the header row included) and 16,385 columns. "
                                       "A text file (.csv or .txt) keeps them all.\r" +
                                       File("three.xlsx") + " is left as it was."});
    EXPECT_EQ(ReadFileBytes(File("three.xlsx")), before);
  }
  // Through the save command, a failed save keeps the old file name.
  Open("one.xls");
  Main->DataGrid->SetCells(1, 1, "changed");
  ui.Messages.clear();
  ui.AnswerSave(File("one.xls"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  ASSERT_EQ(ui.Messages.size(), 2u);
  EXPECT_EQ(ui.Messages[1].Text, kXlsNotSaved);
  EXPECT_EQ(Main->DataFileName, File("one.xls"));
  EXPECT_EQ(ReadFileBytes(File("one.xls")), ReadFileBytes(TestDataPath("workbook/one.xls")));
}

namespace {
// A part of a package as it stands.
std::string PartOf(const std::string& file, const std::string& part) {
  TXlsxPackage package;
  std::string content;
  EXPECT_TRUE(package.Open(file));
  EXPECT_EQ(package.Read(part, content), TPartRead::Ok) << part;
  return content;
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
}  // namespace

// Saving over a workbook rewrote its sheet as the grid shows it: formulas
// became values, the #DIV/0! cell became empty, text numbers ('10) became
// numbers, and the empty row went, so the rows below moved up under a
// merged range that stayed. Now the cells the user changed go back into
// their own cells, new records below the sheet's last row, and everything
// else stays (LibreOffice's workbook: tests/reference/workbook/
// make_kept_fixtures.py).
TEST_F(Workbooks, ASaveOverAWorkbookChangesOnlyTheCellsTheUserChanged) {
  fs::copy_file(TestDataPath("workbook/kept.xlsx"), File("kept.xlsx"));
  TChooserAnswer answer{"Data", {}};
  ui.AnswerModal(std::ref(answer));
  Open("kept.xlsx");
  EXPECT_TRUE(ui.Messages.empty());
  TCellGridModel& grid = *Main->DataGrid;
  const std::vector<std::vector<std::string>> shown = {
      {"Record", "Site", "Date", "Code", "Value", "Double", "Ratio", "Flag"},
      {"1", "Waipa", "12/03/2001", "10", "3", "6", "3", "TRUE"},
      {"2", "Canal", "14/05/2002", "11", "0", "0", "", "TRUE"},
      {"3", "Nantes", "1/01/2003", "12", "4.5", "9", "4.5", "TRUE"},
      {"4", "Total of the values", "", "", "7.5", "", "", ""}};
  ASSERT_EQ(grid.RowCount(), 5);
  for (int r = 0; r < 5; ++r) EXPECT_EQ(Row(grid, r), shown[static_cast<size_t>(r)]) << "row " << r;
  const auto before = SheetCells(File("kept.xlsx"), "Data");
  const std::string sheetPart = "xl/worksheets/sheet2.xml";
  const std::string notesBefore = PartOf(File("kept.xlsx"), "xl/worksheets/sheet1.xml");
  const std::string otherBefore = PartOf(File("kept.xlsx"), "xl/worksheets/sheet3.xml");

  grid.SetCells(4, 2, "2");   // Canal's value
  grid.SetCells(3, 2, "15");  // and code, a text that stays a text
  grid.SetRowCount(6);        // and a new record
  grid.SetCells(1, 5, "Zeal");
  grid.SetCells(4, 5, "8");
  ui.AnswerSave(File("kept.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("kept.xlsx"));

  // Every cell as it was but the one changed, the new record on row 7.
  auto after = SheetCells(File("kept.xlsx"), "Data");
  EXPECT_EQ(At(after, 3, 4).Number, 2);
  EXPECT_EQ(At(after, 3, 3).Kind, TSheetValue::TKind::Text);
  EXPECT_EQ(At(after, 3, 3).Text, "15");
  EXPECT_EQ(At(after, 7, 1).Text, "Zeal");
  EXPECT_EQ(At(after, 7, 4).Number, 8);
  for (const auto& place : {std::make_pair(3, 4), std::make_pair(3, 3), std::make_pair(7, 1), std::make_pair(7, 4)})
    after.erase(place);
  // The formulas over Canal's value (=D3*2, =1/D3, =SUM(D2:D5)) hold no
  // result until they are computed again.
  const std::set<std::pair<int, int>> reached = {{3, 5}, {3, 6}, {6, 4}};
  for (const auto& place : reached) EXPECT_EQ(after.count(place), 0u) << CellName(place.first, place.second);
  ASSERT_EQ(after.size(), before.size() - 2 - reached.size());
  for (const auto& [place, was] : before) {
    if (place == std::make_pair(3, 4) || place == std::make_pair(3, 3) || reached.count(place)) continue;
    SCOPED_TRACE(CellName(place.first, place.second));
    const TSheetValue now = At(after, place.first, place.second);
    EXPECT_EQ(now.Kind, was.Kind);
    EXPECT_EQ(now.Number, was.Number);
    EXPECT_EQ(now.Text, was.Text);
  }
  EXPECT_EQ(At(after, 2, 3).Kind, TSheetValue::TKind::Text);   // '10 is still a text
  EXPECT_EQ(At(after, 2, 6).Kind, TSheetValue::TKind::Number);  // =D2/1 is not reached
  const std::string xml = PartOf(File("kept.xlsx"), sheetPart);
  for (const char* formula : {">D2*2<", ">D2/1<", ">1/D3<", ">TRUE()<", ">SUM(D2:D5)<"})
    EXPECT_NE(xml.find(formula), std::string::npos) << formula;
  EXPECT_EQ(Occurrences(xml, "<f"), 10u);
  EXPECT_NE(xml.find("<mergeCell ref=\"A6:C6\"/>"), std::string::npos);
  EXPECT_EQ(xml.find("<row r=\"4\""), std::string::npos);  // the empty row stays empty
  // Spreadsheets recalculate on opening, so =D3*2 shows 4; the other
  // worksheets are as they were.
  EXPECT_NE(PartOf(File("kept.xlsx"), "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
  EXPECT_EQ(PartOf(File("kept.xlsx"), "xl/worksheets/sheet1.xml"), notesBefore);
  EXPECT_EQ(PartOf(File("kept.xlsx"), "xl/worksheets/sheet3.xml"), otherBefore);

  // A second save after another change goes by what the grid shows now.
  grid.SetCells(4, 5, "9");
  ui.Messages.clear();
  ui.AnswerSave(File("kept.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("kept.xlsx"));
  after = SheetCells(File("kept.xlsx"), "Data");
  EXPECT_EQ(At(after, 7, 4).Number, 9);
  EXPECT_EQ(At(after, 8, 1).Text, "");
}

// A table whose header is at C3 was read with the empty first row as its
// header ("" and "(2)") and the real header as record 1. It is read from
// its header, and a title above it is named when the data are shown; a
// save writes back into the cells the table came from.
TEST_F(Workbooks, ATableAwayFromA1IsReadFromItsHeaderAndStaysThere) {
  fs::copy_file(TestDataPath("workbook/offset.xlsx"), File("offset.xlsx"));
  TChooserAnswer answer{"Data", {}};
  ui.AnswerModal(std::ref(answer));
  Open("offset.xlsx");
  EXPECT_TRUE(ui.Messages.empty());
  TCellGridModel& grid = *Main->DataGrid;
  ASSERT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(Row(grid, 0), (std::vector<std::string>{"Record", "Site", "Value"}));
  EXPECT_EQ(Row(grid, 2), (std::vector<std::string>{"2", "Canal", "2.5"}));
  grid.SetCells(2, 2, "3.5");
  ui.AnswerSave(File("offset.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("offset.xlsx"));
  auto cells = SheetCells(File("offset.xlsx"), "Data");
  EXPECT_EQ(cells.size(), 6u);
  EXPECT_EQ(At(cells, 3, 3).Text, "Site");
  EXPECT_EQ(At(cells, 4, 4).Number, 1.5);
  EXPECT_EQ(At(cells, 5, 4).Number, 3.5);

  answer.Pick = "Titled";
  ui.AnswerModal(std::ref(answer));
  ui.Messages.clear();
  Open("offset.xlsx");
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{"Worksheet \"Titled\" of " + File("offset.xlsx") +
                                     " holds a text above its table, which the data leave out:\rA1: \"River survey "
                                     "2020\"\rThe columns are named by row 3. A save keeps it as it is."});
  ASSERT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(Row(grid, 0), (std::vector<std::string>{"Record", "Site", "Value"}));
  EXPECT_EQ(Row(grid, 1), (std::vector<std::string>{"1", "Waipa", "7"}));
  grid.SetCells(2, 1, "8");
  ui.Messages.clear();
  ui.AnswerSave(File("offset.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  cells = SheetCells(File("offset.xlsx"), "Titled");
  EXPECT_EQ(At(cells, 1, 1).Text, "River survey 2020");
  EXPECT_EQ(At(cells, 3, 1).Text, "Site");
  EXPECT_EQ(At(cells, 4, 2).Number, 8);
  EXPECT_EQ(cells.size(), 5u);
}

// An array formula cannot keep part of its cells: one of whose cells is
// changed is named first, No as its default; No keeps the file and offers
// another name, Yes turns it into its values. A shared formula whose first
// cell is changed keeps a formula in each other cell.
TEST_F(Workbooks, FormulasOverSeveralCellsAreNamedBeforeTheyGo) {
  TXlsxParts parts;
  parts.Sheet = WorksheetXml(
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Value</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Double</t>"
      "</is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Tens</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><f t=\"shared\" ref=\"B2:B4\" si=\"0\">A2*2</f><v>2</v></c>"
      "<c r=\"C2\"><f t=\"array\" ref=\"C2:C3\">A2:A3*10</f><v>10</v></c></row>"
      "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>4</v></c><c r=\"C3\"><v>20</v>"
      "</c></row>"
      "<row r=\"4\"><c r=\"A4\"><v>3</v></c><c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>");
  ASSERT_TRUE(WriteXlsx(File("spans.xlsx"), parts));
  const std::string original = ReadFileBytes(File("spans.xlsx"));
  const std::string question = "Saving the data into worksheet \"Data\" of " + File("spans.xlsx") +
                               " would lose what the program cannot keep of it:\r- the array formula of C2:C3, "
                               "which becomes its values\r"
                               "Replace it anyway? No keeps the file as it is, and the data can be saved under a "
                               "new name.";
  // A value that formulas use changes alone: they stay.
  Open("spans.xlsx");
  Main->DataGrid->SetCells(1, 2, "5");
  ui.AnswerSave(File("spans.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("spans.xlsx"));
  EXPECT_EQ(Occurrences(PartOf(File("spans.xlsx"), "xl/worksheets/sheet1.xml"), "<f "), 4u);
  EXPECT_EQ(At(SheetCells(File("spans.xlsx"), "Data"), 3, 1).Number, 5);

  for (const int reply : {mrNo, mrYes}) {
    SCOPED_TRACE(reply == mrNo ? "No" : "Yes");
    SaveOverAnswering(reply, "spans.xlsx", original, [&] {
      Main->DataGrid->SetCells(2, 1, "7");  // B2, the shared formula's first cell
      Main->DataGrid->SetCells(3, 2, "1");  // C3, in the array
    }, question);
    if (reply == mrNo) {
      EXPECT_EQ(At(SheetCells(File("elsewhere.xlsx"), "Sheet1"), 2, 2).Number, 7);
    } else {
      const auto cells = SheetCells(File("spans.xlsx"), "Data");
      const std::vector<std::tuple<int, int, double>> values = {{2, 2, 7}, {3, 2, 4}, {4, 2, 6}, {2, 3, 10}, {3, 3, 1}};
      for (const auto& [row, col, number] : values) EXPECT_EQ(At(cells, row, col).Number, number) << CellName(row, col);
      const std::string xml = PartOf(File("spans.xlsx"), "xl/worksheets/sheet1.xml");
      EXPECT_EQ(Occurrences(xml, "<f"), 2u);
      EXPECT_NE(xml.find("<f>A3*2</f>"), std::string::npos);
      EXPECT_NE(xml.find("<f>A4*2</f>"), std::string::npos);
    }
  }
}

// A value typed into a cell under a merged range (B4 of A4:C4) was saved
// hidden there: spreadsheets show only the range's first cell. The save
// names the range first, No as its default; Yes unmerges it so the value
// shows. The first cell of a range is written without a word.
TEST_F(Workbooks, AValueUnderAMergedRangeIsNotHidden) {
  TXlsxParts parts;
  parts.Sheet =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Site</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Value"
      "</t></is></c><c r=\"C1\" t=\"inlineStr\"><is><t>Depth</t></is></c><c r=\"D1\" t=\"inlineStr\"><is><t>Note"
      "</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>A</t></is></c><c r=\"B2\"><v>1</v></c><c r=\"C2\"><v>2</v>"
      "</c><c r=\"D2\" t=\"inlineStr\"><is><t>both</t></is></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>B</t></is></c><c r=\"B3\"><v>3</v></c><c r=\"C3\"><v>4</v>"
      "</c><c r=\"D3\"/></row>"
      "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>merged note</t></is></c><c r=\"B4\"/><c r=\"C4\"/></row>"
      "</sheetData><mergeCells count=\"2\"><mergeCell ref=\"D2:D3\"/><mergeCell ref=\"A4:C4\"/></mergeCells>"
      "</worksheet>";
  ASSERT_TRUE(WriteXlsx(File("merged.xlsx"), parts));
  const std::string original = ReadFileBytes(File("merged.xlsx"));
  const std::string sheetPart = "xl/worksheets/sheet1.xml";
  // The first cell of a range changes alone: the ranges stay.
  Open("merged.xlsx");
  Main->DataGrid->SetCells(1, 3, "merged and edited");
  ui.AnswerSave(File("merged.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("merged.xlsx"));
  EXPECT_EQ(Occurrences(PartOf(File("merged.xlsx"), sheetPart), "<mergeCell "), 2u);

  const std::string question = "Saving the data into worksheet \"Data\" of " + File("merged.xlsx") +
                               " would lose what the program cannot keep of it:\r- the merged range A4:C4, unmerged "
                               "so that B4 shows its value\rReplace it anyway? No keeps the file as it is, and the "
                               "data can be saved under a new name.";
  for (const int reply : {mrNo, mrYes}) {
    SCOPED_TRACE(reply == mrNo ? "No" : "Yes");
    SaveOverAnswering(reply, "merged.xlsx", original, [&] { Main->DataGrid->SetCells(2, 3, "7"); },  // B4, under A4:C4
                      question);
    if (reply == mrYes) {
      const TSheetValue b4 = At(SheetCells(File("merged.xlsx"), "Data"), 4, 2);
      EXPECT_EQ(b4.Kind, TSheetValue::TKind::Number);
      EXPECT_EQ(b4.Number, 7);
      const std::string xml = PartOf(File("merged.xlsx"), sheetPart);
      EXPECT_NE(xml.find("<mergeCells count=\"1\"><mergeCell ref=\"D2:D3\"/></mergeCells>"), std::string::npos);
    }
  }
  // The last range undone leaves no empty list, which spreadsheets refuse.
  Main->DataGrid->SetCells(4, 2, "under D2:D3");
  ui.Messages.clear();
  ui.AnswerSave(File("merged.xlsx"));
  ui.AnswerMessage(mrYes);
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  ASSERT_EQ(ui.Messages.size(), 2u);
  EXPECT_EQ(PartOf(File("merged.xlsx"), sheetPart).find("mergeCell"), std::string::npos);
  EXPECT_EQ(At(SheetCells(File("merged.xlsx"), "Data"), 3, 4).Text, "under D2:D3");
}

// A table (list object) names its columns after its header cells, and a
// spreadsheet repairs a file where they differ: a header changed in the
// grid renames the table's column, never empty (as spreadsheets name them).
TEST_F(Workbooks, AHeaderChangedInATableRenamesItsColumn) {
  TXlsxParts parts;
  parts.Sheet =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheetData>"
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Site</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Value</t>"
      "</is></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>Waipa</t></is></c><c r=\"B2\"><v>1</v></c></row>"
      "</sheetData><tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts></worksheet>";
  parts.Extra = {
      {"xl/worksheets/_rels/sheet1.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
       "Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/table\" "
       "Target=\"../tables/table1.xml\"/></Relationships>"},
      {"xl/tables/table1.xml",
       "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"1\" name=\"Table1\" "
       "displayName=\"Table1\" ref=\"A1:B2\"><tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Site\"/>"
       "<tableColumn id=\"2\" name=\"Value\"/></tableColumns></table>"}};
  ASSERT_TRUE(WriteXlsx(File("table.xlsx"), parts));
  Open("table.xlsx");
  Main->DataGrid->SetCells(1, 0, "");
  Main->DataGrid->SetCells(2, 0, "Zn");
  ui.AnswerSave(File("table.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("table.xlsx"));
  const std::string table = PartOf(File("table.xlsx"), "xl/tables/table1.xml");
  EXPECT_NE(table.find("<tableColumn id=\"1\" name=\"Column1\"/><tableColumn id=\"2\" name=\"Zn\"/>"),
            std::string::npos) << table;
  const auto cells = SheetCells(File("table.xlsx"), "Data");
  EXPECT_EQ(At(cells, 1, 1).Text, "Column1");
  EXPECT_EQ(At(cells, 1, 2).Text, "Zn");
}

// Renaming a table's column in the grid renamed its header and its column,
// but formulas on another worksheet still named the old column and
// LibreOffice showed #NAME? (was 7.5). Every structured reference to the
// column follows, in formulas and defined names; a text that only looks
// like one stays (tests/reference/workbook/make_table_rename.py, made by
// openpyxl and by LibreOffice).
TEST_F(Workbooks, RenamingATableColumnRenamesItInTheFormulasThatNameIt) {
  for (const char* name : {"table_rename.xlsx", "table_rename_lo.xlsx"}) {
    SCOPED_TRACE(name);
    fs::copy_file(TestDataPath(std::string("workbook/") + name), File(name), fs::copy_options::overwrite_existing);
    TChooserAnswer answer{"Data", {}};
    ui.AnswerModal(std::ref(answer));
    Open(name);
    ASSERT_EQ(Main->DataGrid->Cells(2, 0), "Conc");
    Main->DataGrid->SetCells(2, 0, "ConcX");
    ui.Messages.clear();
    ui.AnswerSave(File(name));
    ui.AnswerMessage(mrYes);
    Main->SaveModifiedData();
    EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion(name));
    EXPECT_NE(PartOf(File(name), "xl/tables/table1.xml").find("name=\"ConcX\""), std::string::npos);
    const std::string sums = PartOf(File(name), "xl/worksheets/sheet2.xml");
    for (const char* formula : {">SUM(T[ConcX])<", ">SUM(T[[ConcX]:[Flag]])<", ">SUM(ConcAll)<",
                                ">COUNTIF(T[Site],\"[Conc]\")<", ">T[[#Headers],[ConcX]]<"})
      EXPECT_NE(sums.find(formula), std::string::npos) << formula << "\n" << sums;
    // LibreOffice writes the last one as it reads it, in its own case.
    EXPECT_TRUE(sums.find(">SUM(t[ConcX])<") != std::string::npos || sums.find(">SUM(T[ConcX])<") != std::string::npos);
    EXPECT_EQ(Occurrences(sums, "[Conc]"), 1u) << sums;  // the text in quotes
    const std::string book = PartOf(File(name), "xl/workbook.xml");
    EXPECT_NE(book.find(">T[ConcX]</"), std::string::npos) << book;
  }
}

// Table T (Site, Conc, Flag): Conc renamed "fLAG" was taken, the table
// then had two columns of one name and LibreOffice summed the wrong one for
// T[Flag]. Rename Column refuses it as it refuses "Flag"; a header that
// reaches the writer so anyway is numbered apart, as spreadsheets do.
TEST_F(Workbooks, ATableColumnTakesNoOtherColumnsNameInOtherLetterCase) {
  fs::copy_file(TestDataPath("workbook/table_rename.xlsx"), File("case.xlsx"));
  TChooserAnswer answer{"Data", {}};
  ui.AnswerModal(std::ref(answer));
  Open("case.xlsx");
  ASSERT_EQ(Main->DataGrid->Cells(2, 0), "Conc");
  ui.Messages.clear();
  ui.AnswerModal([](TModalForm&) {
    RenameDlg->Edit1->setText("fLAG");
    return mrOk;
  });
  ui.AnswerModal(mrCancel);
  Main->GridFixedColClick(nullptr, 2, 0);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Column 3 is already named Flag\rEnter another name"});
  EXPECT_EQ(Main->DataGrid->Cells(2, 0), "Conc");

  Main->DataGrid->SetCells(2, 0, "fLAG");
  ui.Messages.clear();
  ui.AnswerSave(File("case.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("case.xlsx"));
  const std::string table = PartOf(File("case.xlsx"), "xl/tables/table1.xml");
  EXPECT_NE(table.find("name=\"fLAG2\""), std::string::npos) << table;
  EXPECT_NE(table.find("name=\"Flag\""), std::string::npos) << table;
  EXPECT_EQ(At(SheetCells(File("case.xlsx"), "Data"), 1, 2).Text, "fLAG2");
  EXPECT_NE(PartOf(File("case.xlsx"), "xl/worksheets/sheet2.xml").find(">SUM(T[fLAG2])<"), std::string::npos);
  // LibreOffice sums the renamed column, 7.5, and the span, 8.5
  // (tests/reference/workbook/libreoffice_reads_case_renamed_table.sh).
  const std::string others = ReadFileBytes(TestDataPath("workbook/case_renamed_table_read_by_others.txt"));
  for (const char* read : {"== LibreOffice case-Sums.csv\n7.5\n8.5\n7.5\n", "T columns: ['Site', 'fLAG2', 'Flag']"})
    EXPECT_NE(others.find(read), std::string::npos) << read;
}

// Saved into another workbook whose worksheet holds table T (Site, Conc,
// Flag over A1:C4, its last row the totals row) and =A9*2 below it: the
// question counted =A9*2, which nothing replaces, among "2 formulas,
// replaced by the data", said nothing of the table, and the table kept
// Site, Conc, Flag over the header cells Station, Zn, Cu, its totals row
// gone under data. The question counts the formula among the erased cells
// and names the table, which goes (tests/reference/workbook/
// make_fraction_fixtures.py; LibreOffice and openpyxl read the file in
// tests/reference/workbook/readers_read_fractions.sh).
TEST_F(Workbooks, ASaveIntoAnotherWorkbookCountsWhatItErasesAndLeavesNoStaleTable) {
  fs::copy_file(TestDataPath("workbook/table_target.xlsx"), File("target.xlsx"));
  TCellGridModel grid;
  grid.SetColCount(4);
  grid.SetRowCount(4);
  const std::vector<std::vector<std::string>> rows = {
      {"Station", "Zn", "Cu"}, {"W1", "1.5", "2"}, {"W2", "2.5", "3"}, {"W3", "3.5", "4"}};
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < 3; ++c) grid.SetCells(static_cast<int>(c) + 1, static_cast<int>(r), rows[r][c]);
  const std::string before = ReadFileBytes(File("target.xlsx"));
  const std::string question = "Saving the data into worksheet \"Data\" of " + File("target.xlsx") +
                               " would lose what the program cannot keep of it:\r- every other value of the "
                               "worksheet (2 cells), erased: the data fill it from A1\r- 1 formula, replaced by "
                               "the data\r- the table \"T\" (A1:C4), removed: the data fill its header and rows, "
                               "and its columns would not match them; formulas that name it no longer find it\r"
                               "Replace it anyway? No keeps the file as it is, and the data can be saved under a "
                               "new name.";
  for (int reply : {mrNo, mrYes}) {
    SCOPED_TRACE(reply);
    ui.Messages.clear();
    ui.AnswerMessage(reply);
    EXPECT_EQ(TMyExcel().WriteWorkbook(grid, 0, 1, "Data", File("target.xlsx")), reply == mrYes);
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{question});
  }
  EXPECT_NE(ReadFileBytes(File("target.xlsx")), before);
  for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/_rels/sheet1.xml.rels", "[Content_Types].xml"})
    EXPECT_EQ(PartOf(File("target.xlsx"), part).find("table"), std::string::npos) << part;
  TXlsxPackage package;
  ASSERT_TRUE(package.Open(File("target.xlsx")));
  std::string xml;
  EXPECT_NE(package.Read("xl/tables/table1.xml", xml), TPartRead::Ok);
  const TCells cells = SheetCells(File("target.xlsx"), "Data");
  EXPECT_EQ(At(cells, 1, 1).Text, "Station");
  EXPECT_EQ(At(cells, 4, 2).Number, 3.5);
  EXPECT_EQ(cells.size(), 12u);
}

// A zip may hold one name twice. The program showed the first copy of a
// worksheet where LibreOffice and openpyxl show the last, and a save put
// the edit into the first copy and the first's old content over the last.
// The last copy is read, and the save is refused, the file byte for byte
// (tests/reference/workbook/make_twice_named.py).
TEST_F(Workbooks, APackageThatNamesAPartTwiceIsReadAsOthersReadItAndNotWrittenInto) {
  fs::copy_file(TestDataPath("workbook/twice_named.xlsx"), File("twice.xlsx"));
  Open("twice.xlsx");
  EXPECT_EQ(Row(*Main->DataGrid, 1), (std::vector<std::string>{"1", "S1", "2.5"}));
  const std::string before = ReadFileBytes(File("twice.xlsx"));
  const std::string refusal =
      "Excel sheet not saved\rThe workbook's package holds two parts named xl/worksheets/sheet1.xml: other programs "
      "read the last one, as this one does, and a save into such a package could change what they show, so the "
      "program does not write into it\r" +
      File("twice.xlsx") + " is left as it was: save the data under a new name.";
  Main->DataGrid->SetCells(2, 1, "7.77");
  ui.Messages.clear();
  ui.AnswerSave(File("twice.xlsx"));
  ui.AnswerMessage(mrYes);
  ui.AnswerSave("");  // the save dialog offered again: Cancel
  Main->SaveModifiedData();
  ASSERT_EQ(ui.Messages.size(), 2u);
  EXPECT_EQ(ui.Messages[1].Text, refusal);
  EXPECT_EQ(ReadFileBytes(File("twice.xlsx")), before);
  EXPECT_TRUE(Main->DataIsModified());
  // Once more, straight into it: refused alike.
  ui.Messages.clear();
  EXPECT_FALSE(TMyExcel().WriteWorkbook(*Main->DataGrid, 0, 1, Main->WorksheetName, File("twice.xlsx"),
                                        &Main->SheetPlacement));
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{refusal});
  EXPECT_EQ(ReadFileBytes(File("twice.xlsx")), before);
}

// The worksheet file numbers rows in 16 bits: the 65,537th row was written
// as row 1, over the headings, and read back so by every program. Its kind
// (BIFF5) holds 16,384 rows: xlrd, and so pandas, refused a file of more
// from row 16,385 on, though the program wrote up to 65,536 without a word
// (tests/reference/workbook/xlrd_reads_row_limits.sh). A grid beyond an
// .xls worksheet's rows or columns is refused with its reason, and an
// .xlsx name takes it whole. Data beyond an .xlsx worksheet too were told
// to go to an .xlsx, which refused them in turn: they are sent to a text
// file.
TEST_F(Workbooks, AnXlsFileRefusesMoreRowsOrColumnsThanItHolds) {
  TMyExcel chooser;
  TCellGridModel& grid = *Main->DataGrid;
  const struct {
    int Rows, Cols;
    bool Written;
  } cases[] = {{16384, 2, true}, {16385, 2, false}, {65536, 2, false},  {2, 257, true},
               {2, 258, false},  {1048601, 2, false}, {2, 16386, false}};
  const std::string toXlsx = "Save them as an .xlsx workbook (or a text file), which keeps them all.";
  const std::string toText = "Save them as a text file (.csv or .txt), which keeps them all; an .xlsx workbook holds "
                             "at most 1,048,576 rows and 16,384 columns.";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Rows) + " x " + std::to_string(c.Cols));
    grid.ClearCells();
    grid.SetColCount(c.Cols);
    grid.SetRowCount(c.Rows);
    grid.SetCells(1, 0, "Zn");
    grid.SetCells(c.Cols - 1, c.Rows - 1, "last");
    ui.Messages.clear();
    const std::string name = File("limits_" + std::to_string(c.Rows) + "x" + std::to_string(c.Cols - 1) + ".xls");
    WriteFileBytes(name, "kept");
    EXPECT_EQ(chooser.WriteBiffFile(grid, 0, 1, name), c.Written);
    if (c.Written) {
      TSheetValues values;
      TWorkbook book;
      ASSERT_TRUE(book.Open(name) && book.ReadSheet(0, values)) << book.Error;
      EXPECT_EQ(values.LastRow, c.Rows);
      EXPECT_EQ(values.LastCol, c.Cols - 1);
      EXPECT_EQ(values.Cells.front().Text, "Zn");
    } else {
      ASSERT_EQ(ui.Messages.size(), 1u);
      const bool beyondXlsx = c.Rows > 1048576 || c.Cols > 16385;
      const std::string rows = c.Rows == 2          ? "2"
                               : c.Rows == 16385    ? "16,385"
                               : c.Rows == 1048601 ? "1,048,601"
                                                    : "65,536";
      EXPECT_EQ(ui.Messages[0].Text, "Cannot write " + name +
                                         "\rAn .xls worksheet file holds at most 16,384 rows (the header row "
                                         "included) and 256 columns; the data have " + rows + " rows and " +
                                         (c.Cols == 16386 ? "16,385" : std::to_string(c.Cols - 1)) + " columns. " +
                                         (beyondXlsx ? toText : toXlsx));
      EXPECT_EQ(ReadFileBytes(name), "kept");
      // What the message offers takes the data.
      EXPECT_EQ(chooser.WriteBiffFile(grid, 0, 1, File("limits.xlsx")), !beyondXlsx);
    }
  }
}

// Without a workbook to write into, an .xlsx name gets a minimal .xlsx
// workbook, numbers as numbers and texts as texts.
TEST_F(Workbooks, ANewXlsxNameGetsAnXlsxWorkbook) {
  Open("one.xlsx");
  Main->DataGrid->SetCells(3, 1, "4.25");
  Main->DataGrid->SetCells(4, 2, "007");
  ui.AnswerSave(File("new.xlsx"));
  Main->SaveModifiedData();
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_EQ(Main->DataFileName, File("new.xlsx"));
  auto cells = SheetCells(File("new.xlsx"), "Sheet1");
  EXPECT_EQ(At(cells, 1, 1).Text, "Site");
  EXPECT_EQ(At(cells, 2, 3).Kind, TSheetValue::TKind::Number);
  EXPECT_EQ(At(cells, 2, 3).Number, 4.25);
  EXPECT_EQ(At(cells, 2, 4).Text, "<0.5");
  EXPECT_EQ(At(cells, 2, 2).Kind, TSheetValue::TKind::Date);
  EXPECT_EQ(At(cells, 2, 2).Number, EncodeDate(2001, 3, 12));
  EXPECT_EQ(At(cells, 3, 2).Number, EncodeDate(2002, 5, 14) + (14 * 3600 + 30 * 60 + 5) / 86400.0);
  EXPECT_EQ(At(cells, 2, 5).Kind, TSheetValue::TKind::Boolean);
  EXPECT_EQ(At(cells, 3, 4).Text, "007");
}

// Numbers lost their last digits: a new .xlsx held 16 of them
// (0.12345678901234567 came back as another double) and the grid showed
// 15. Written and shown with the fewest digits that read back as the same
// double (tests/reference/workbook/shortest_numbers.py). A typed text
// with more digits than its double holds (0.12345678901234567 reads as
// 0.12345678901234566) is written as typed, a text.
TEST_F(Workbooks, NumbersKeepEveryDigit) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0.12345678901234566", "0.12345678901234566"},
      {"12345678901234567168", "1.2345678901234567E19"},
      {"0.30000000000000004", "0.30000000000000004"},
      {"1e20", "1E20"},
      {"1e-5", "1E-5"},
      {"3", "3"},
      {"100", "100"},
      {"1e14", "100000000000000"},
      {"1234567890123456", "1.234567890123456E15"},
      {"-0.000123", "-0.000123"},
      {"2.5e-300", "2.5E-300"},
      {"0.1", "0.1"},
      {"-0.0", "-0"},
  };
  TCellGridModel& grid = *Main->DataGrid;
  grid.SetColCount(2);
  grid.SetRowCount(static_cast<int>(cases.size()) + 1);
  grid.SetCells(1, 0, "Value");
  for (size_t i = 0; i < cases.size(); ++i) {
    TSheetValue v;
    v.Kind = TSheetValue::TKind::Number;
    v.Number = std::strtod(cases[i].first.c_str(), nullptr);
    EXPECT_EQ(SheetValueText(v), cases[i].second) << cases[i].first;
    grid.SetCells(1, static_cast<int>(i) + 1, cases[i].first);
  }
  ASSERT_TRUE(TMyExcel().WriteBiffFile(grid, 0, 1, File("digits.xlsx")));
  const auto cells = SheetCells(File("digits.xlsx"), "Sheet1");
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(At(cells, static_cast<int>(i) + 2, 1).Number, std::strtod(cases[i].first.c_str(), nullptr))
        << cases[i].first;
  Open("digits.xlsx");
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(Main->DataGrid->Cells(1, static_cast<int>(i) + 1), cases[i].second) << cases[i].first;
  for (const char* typed : {"0.12345678901234567", "12345678901234567890"}) {
    grid.SetCells(1, 1, typed);
    ASSERT_TRUE(TMyExcel().WriteBiffFile(grid, 0, 1, File("typed.xlsx")));
    EXPECT_EQ(At(SheetCells(File("typed.xlsx"), "Sheet1"), 2, 1).Text, typed);
  }
}

namespace {
void WriteValues(const std::string& file, const std::vector<TSheetRow>& rows) {
  TWorkbook book;
  std::string package;
  ASSERT_TRUE(book.Open(file)) << book.Error;
  ASSERT_TRUE(book.WriteSheet(0, rows, package)) << book.Error;
  WriteFileBytes(file, package);
}

TSheetValue Typed(TSheetValue::TKind kind, double number, const std::string& text = "") {
  TSheetValue v;
  v.Kind = kind;
  v.Number = number;
  v.Text = text;
  return v;
}
}  // namespace

// A date column saved and opened again holds the same dates as date cells:
// dates typed in the reader's form become dates, a number typed over a date
// is a number, TRUE and FALSE are booleans, and cells left as they were
// read keep their exact values (every digit of a number, the century of a
// date that the short date shows with two digits).
TEST_F(Workbooks, DatesGoBackAsDatesAndUntouchedCellsKeepTheirValues) {
  using K = TSheetValue::TKind;
  const double third = 0.1 + 0.2;  // shown with every digit
  const double old = EncodeDate(1915, 6, 1) + 0.25;
  WriteValues(File("one.xlsx"), {{Typed(K::Text, 0, "Value"), Typed(K::Text, 0, "When")},
                                 {Typed(K::Number, third), Typed(K::Date, old)},
                                 {Typed(K::Number, 2), Typed(K::Date, EncodeDate(2001, 3, 12))}});
  Open("one.xlsx");
  TCellGridModel& grid = *Main->DataGrid;
  EXPECT_EQ(Row(grid, 1), (std::vector<std::string>{"1", "0.30000000000000004", "1/06/1915 6:00:00"}));
  grid.SetCells(1, 2, "TRUE");              // a boolean over a number
  grid.SetCells(2, 2, "7.5");               // a number over a date
  grid.SetColCount(5);
  grid.SetCells(3, 1, "5/06/07");           // a new date
  grid.SetCells(4, 1, "28/02/19 13:05:09");  // a new date with its time
  grid.SetCells(3, 2, "1-2-3");             // stays a text
  grid.SetCells(4, 2, "31/04/01");          // no such day: a text
  ui.AnswerSave(File("one.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  ASSERT_EQ(ui.MessageTexts(), ReplaceQuestion("one.xlsx"));

  auto cells = SheetCells(File("one.xlsx"), "Data");
  const std::vector<std::tuple<int, int, K, double, std::string>> expected = {
      {2, 1, K::Number, third, ""},
      {2, 2, K::Date, old, ""},
      {2, 3, K::Date, EncodeDate(2007, 6, 5), ""},
      {2, 4, K::Date, EncodeDate(2019, 2, 28) + (13 * 3600 + 5 * 60 + 9) / 86400.0, ""},
      {3, 1, K::Boolean, 1, ""},
      {3, 2, K::Number, 7.5, ""},
      {3, 3, K::Text, 0, "1-2-3"},
      {3, 4, K::Text, 0, "31/04/01"},
  };
  for (const auto& [row, col, kind, number, text] : expected) {
    SCOPED_TRACE(CellName(row, col));
    const TSheetValue v = At(cells, row, col);
    EXPECT_EQ(v.Kind, kind);
    EXPECT_EQ(v.Number, number);
    EXPECT_EQ(v.Text, text);
  }
  // Opened again, the grid shows what was saved, dates with their whole year.
  Open("one.xlsx");
  EXPECT_EQ(Row(*Main->DataGrid, 1),
            (std::vector<std::string>{"1", "0.30000000000000004", "1/06/1915 6:00:00", "5/06/2007",
                                      "28/02/2019 13:05:09"}));
  // Read by the data set, the dates are those of the worksheet (its short
  // date's "15" was read as 2015).
  EXPECT_EQ(Main->DateMin[2], old);

  // LibreOffice Calc read that file (tests/reference/workbook/
  // libreoffice_reads_dates.sh) and saved it again: it holds the same date
  // cells, so LibreOffice took them for dates, and its CSV shows them as
  // dates (texts quoted, values not). LibreOffice writes values with 15
  // significant digits.
  fs::copy_file(TestDataPath("workbook/dates_by_libreoffice.xlsx"), File("by_libreoffice.xlsx"));
  const auto resaved = SheetCells(File("by_libreoffice.xlsx"), "Data");
  for (const auto& [row, col, kind, number, text] : expected) {
    SCOPED_TRACE("LibreOffice " + CellName(row, col));
    EXPECT_EQ(At(resaved, row, col).Kind, kind);
    EXPECT_NEAR(At(resaved, row, col).Number, number, 1e-14 * std::fabs(number));
  }
  EXPECT_EQ(ReadFileBytes(TestDataPath("workbook/dates_by_libreoffice.csv")),
            "\"Value\",\"When\",,\n0.3,1915-06-01,6/5/2007,2/28/2019 13:05\nTRUE,7.5,\"1-2-3\",\"31/04/01\"\n");
}

// Every date typed in the grid's date order with numbers alone goes into a
// workbook as a date, with or without leading zeros, so a column of dates
// stays one kind of cell; texts the reader takes for no date, or for a date
// only by stretching a code ("1-2-3"), stay texts.
TEST_F(Workbooks, DatesWithAndWithoutLeadingZerosAreWrittenAsDates) {
  using K = TSheetValue::TKind;
  const double jan6 = EncodeDate(2008, 1, 6), feb10 = EncodeDate(2008, 2, 10);
  struct Case {
    const char* text;
    K kind;
    double number;
  };
  const std::vector<Case> dayFirst = {
      {"06/01/2008", K::Date, jan6},
      {"10/02/2008", K::Date, feb10},
      {"6/1/2008", K::Date, jan6},
      {"6/01/2008", K::Date, jan6},
      {"06/1/2008", K::Date, jan6},
      {"06/01/08", K::Date, jan6},
      {"06-01-2008", K::Date, jan6},
      {"10-2-2008", K::Date, feb10},
      {"06/01/2008 09:05:00", K::Date, jan6 + (9 * 3600 + 5 * 60) / 86400.0},
      {"06/01/2008 14:30", K::Date, jan6 + (14 * 3600 + 30 * 60) / 86400.0},
      {"1-2-3", K::Text, 0},
      {"1/2/3", K::Text, 0},
      {"006/01/2008", K::Text, 0},  // a field of three digits
      {"06/01/208", K::Text, 0},
      {"01/13/2008", K::Text, 0},   // month first: no such month
      {"2008/01/06", K::Text, 0},
      {"06/01-2008", K::Text, 0},   // two separators
      {"06/01/2008 5", K::Text, 0},  // a number after a date
  };
  const std::vector<Case> monthFirst = {
      {"01/06/2008", K::Date, jan6},
      {"1/6/2008", K::Date, jan6},
      {"02/10/2008", K::Date, feb10},
      {"13/01/2008", K::Text, 0},
  };
  for (const auto& [format, cases] : {std::pair{"d/mm/yy", dayFirst}, std::pair{"mm/d/yy", monthFirst}}) {
    SCOPED_TRACE(format);
    ShortDateFormat = format;
    Open("one.xlsx");
    TCellGridModel& grid = *Main->DataGrid;
    const int col = grid.ColCount();
    grid.SetColCount(col + 1);
    grid.SetRowCount(std::max(grid.RowCount(), static_cast<int>(cases.size()) + 1));
    grid.SetCells(col, 0, "Typed");
    for (size_t i = 0; i < cases.size(); ++i) grid.SetCells(col, static_cast<int>(i) + 1, cases[i].text);
    ui.AnswerSave(File(std::string("typed_") + (format[0] == 'd' ? "dmy" : "mdy") + ".xlsx"));
    Main->SaveModifiedData();
    EXPECT_TRUE(ui.Messages.empty());
    const auto cells = SheetCells(Main->DataFileName, "Sheet1");
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].text);
      const TSheetValue v = At(cells, static_cast<int>(i) + 2, col);
      EXPECT_EQ(v.Kind, cases[i].kind);
      if (cases[i].kind == K::Date) {
        EXPECT_NEAR(v.Number, cases[i].number, 1e-9);
      } else {
        EXPECT_EQ(v.Text, cases[i].text);
      }
    }
  }

  // LibreOffice Calc read the day-first file (tests/reference/workbook/
  // libreoffice_reads_dates.sh) and wrote what it shows as CSV: one kind
  // of date down the column, codes and impossible dates as quoted texts.
  std::vector<std::string> shown;
  std::istringstream csv(ReadFileBytes(TestDataPath("workbook/typed_dates_by_libreoffice.csv")));
  for (std::string line; std::getline(csv, line);) shown.push_back(line.substr(line.rfind(',') + 1));
  EXPECT_EQ(shown, (std::vector<std::string>{"\"Typed\"", "1/6/2008", "2/10/2008", "1/6/2008", "1/6/2008", "1/6/2008",
                                             "1/6/2008", "1/6/2008", "2/10/2008", "1/6/2008 9:05", "1/6/2008 14:30",
                                             "\"1-2-3\"", "\"1/2/3\"", "\"006/01/2008\"", "\"06/01/208\"",
                                             "\"01/13/2008\"", "\"2008/01/06\"", "\"06/01-2008\"",
                                             "\"06/01/2008 5\""}));
}

// Cells that other readers misread in a new workbook: R's NA went in as
// the text "NA", so readxl read a column of numbers as texts; a date typed
// with its month's name ("5-Feb-2020"), which the program reads as a date,
// went in as a text among dates; a time of day alone was no time. Now NA is
// an empty cell, such a date a date and "8:30:00" a time, in .xlsx and .xls
// alike; texts that only look alike stay texts. R's readxl and LibreOffice
// read the new .xlsx (tests/reference/workbook/readers_read_new_kinds.sh).
TEST_F(Workbooks, MissingValuesDatesAndTimesKeepTheirKindsInNewWorkbooks) {
  using K = TSheetValue::TKind;
  const char* texts[6][6] = {{"Record", "Site", "Value", "Sampled", "Time", "Codes"},
                             {"1", "Waipa", "3", "12/03/2001", "8:30:00", "5-Feb"},
                             {"2", "NA", "NA", "5-Feb-2020", "23:59:59", "1:10"},
                             {"3", "Canal", "1.5", "5 February 2020", "0:00:00", "Feb-2020"},
                             {"4", "Kaituna", "2", "05-Feb-20", "14:05:00", "24:00:00"},
                             {"5", "Orere", "NA", "5-Feb-2020 14:30", "9:05:00", "NA"}};
  TCellGridModel& grid = *Main->DataGrid;
  grid.SetColCount(6);
  grid.SetRowCount(6);
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 6; ++c) grid.SetCells(c, r, texts[r][c]);
  const double feb5 = EncodeDate(2020, 2, 5);
  auto time = [](int h, int m, int s) { return (h * 3600 + m * 60 + s) / 86400.0; };
  // Sheet row, column, kind, number or text; a cell not listed is empty.
  const std::vector<std::tuple<int, int, K, double, std::string>> expected = {
      {2, 1, K::Text, 0, "Waipa"},  {4, 1, K::Text, 0, "Canal"},          {5, 1, K::Text, 0, "Kaituna"},
      {6, 1, K::Text, 0, "Orere"},
      {2, 2, K::Number, 3, ""},     {4, 2, K::Number, 1.5, ""},           {5, 2, K::Number, 2, ""},
      {2, 3, K::Date, EncodeDate(2001, 3, 12), ""},                       {3, 3, K::Date, feb5, ""},
      {4, 3, K::Date, feb5, ""},    {5, 3, K::Date, feb5, ""},            {6, 3, K::Date, feb5 + time(14, 30, 0), ""},
      {2, 4, K::Time, time(8, 30, 0), ""},  {3, 4, K::Time, time(23, 59, 59), ""}, {4, 4, K::Time, 0, ""},
      {5, 4, K::Time, time(14, 5, 0), ""},  {6, 4, K::Time, time(9, 5, 0), ""},
      {2, 5, K::Text, 0, "5-Feb"},  {3, 5, K::Text, 0, "1:10"},  {4, 5, K::Text, 0, "Feb-2020"},
      {5, 5, K::Text, 0, "24:00:00"}};
  TMyExcel chooser;
  for (const char* name : {"kinds.xlsx", "kinds.xls"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(chooser.WriteBiffFile(grid, 0, 1, File(name)));
    const TCells cells = SheetCells(File(name), "Sheet1");
    std::set<std::pair<int, int>> listed;
    for (const auto& [row, col, kind, number, text] : expected) {
      SCOPED_TRACE(CellName(row, col));
      listed.insert({row, col});
      EXPECT_EQ(At(cells, row, col).Kind, kind);
      EXPECT_NEAR(At(cells, row, col).Number, number, 1e-9);
      EXPECT_EQ(At(cells, row, col).Text, text);
    }
    for (const auto& [place, value] : cells) {
      if (place.first > 1) {
        EXPECT_TRUE(listed.count(place)) << CellName(place.first, place.second) << " " << value.Text;
      }
    }
    // Read back, the grid shows each as the program writes it.
    Open(name);
    EXPECT_EQ(Row(*Main->DataGrid, 2), (std::vector<std::string>{"2", "", "", "5/02/2020", "23:59:59", "1:10"}));
  }
  // The .xlsx that R's readxl and LibreOffice read: the same cells.
  const TCells written = SheetCells(File("kinds.xlsx"), "Sheet1"),
               read = SheetCells(TestDataPath("workbook/new_kinds.xlsx"), "Sheet1");
  ASSERT_EQ(written.size(), read.size());
  for (const auto& [place, value] : written) {
    EXPECT_EQ(At(read, place.first, place.second).Kind, value.Kind) << CellName(place.first, place.second);
    EXPECT_EQ(At(read, place.first, place.second).Number, value.Number) << CellName(place.first, place.second);
    EXPECT_EQ(At(read, place.first, place.second).Text, value.Text) << CellName(place.first, place.second);
  }
  const std::string others = ReadFileBytes(TestDataPath("workbook/new_kinds_by_readxl_and_libreoffice.txt"));
  // Before, readxl read Value and Sampled as "character".
  for (const char* line : {"\"character\"   \"numeric\"   \"POSIXct\"   \"POSIXct\" \"character\"",
                           "2    <NA>    NA 2020-02-05 00:00:00 1899-12-31 23:59:59     1:10",
                           "\"Waipa\",3,3/12/2001,8:30:00,\"5-Feb\"", ",,2/5/2020,23:59:59,\"1:10\"",
                           "\"Orere\",,2/5/2020 14:30,9:05:00,\n"})
    EXPECT_NE(others.find(line), std::string::npos) << line;
}

// Cells holding a time of day alone (LibreOffice's "HH:MM:SS" and "HH:MM",
// tests/reference/workbook/make_time_fixtures.py) showed as
// "31/12/1899 8:30:00", and a new .csv got that text. They show as times,
// go into a .csv as shown and into a new workbook as times; a duration of
// more than a day keeps its days.
TEST_F(Workbooks, TimesOfDayAreShownAndWrittenAsTimes) {
  for (const char* name : {"times.xlsx", "times.xls"}) {
    SCOPED_TRACE(name);
    fs::copy_file(TestDataPath(std::string("workbook/") + name), File(name), fs::copy_options::overwrite_existing);
    Open(name);
    EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages[0].Text);
    const TCellGridModel& grid = *Main->DataGrid;
    const std::vector<std::vector<std::string>> shown = {
        {"Record", "Site", "Sampled", "Time", "Duration"},
        {"1", "Waipa", "12/03/2001", "8:30:00", "1/01/1900 12:00:00"},
        {"2", "Nantes", "14/05/2002 14:30:05", "23:59:59", "6:00:00"},
        {"3", "Canal", "1/01/2003", "0:00:00", ""}};
    ASSERT_EQ(grid.RowCount(), 4);
    for (int r = 0; r < 4; ++r) EXPECT_EQ(Row(grid, r), shown[static_cast<size_t>(r)]) << r;

    Main->DataGrid->SetCells(1, 3, "Canal B");  // an edit, so there is something to save
    ui.AnswerSave(File("times.csv"));
    if (fs::exists(File("times.csv"))) ui.AnswerMessage(mrYes);
    Main->SaveModifiedData();
    const std::string csv = ReadFileBytes(File("times.csv"));
    EXPECT_NE(csv.find("Waipa,12/03/2001,8:30:00,"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("1899"), std::string::npos) << csv;
  }
  TMyExcel chooser;
  Open("times.xlsx");
  for (const char* name : {"times_new.xlsx", "times_new.xls"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(chooser.WriteBiffFile(*Main->DataGrid, 0, 1, File(name)));
    const TCells cells = SheetCells(File(name), "Sheet1");
    EXPECT_EQ(At(cells, 2, 3).Kind, TSheetValue::TKind::Time);
    EXPECT_NEAR(At(cells, 2, 3).Number, 8.5 / 24, 1e-12);
    EXPECT_EQ(At(cells, 4, 3).Kind, TSheetValue::TKind::Time);
    EXPECT_EQ(At(cells, 4, 3).Number, 0);
    EXPECT_EQ(At(cells, 2, 4).Kind, TSheetValue::TKind::Date);
  }
  // Written into the workbook it came from, a changed time goes in as a
  // time in the cell's own time format.
  Main->DataGrid->SetCells(3, 1, "9:15:00");
  ui.Messages.clear();
  ui.AnswerSave(File("times.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("times.xlsx"));
  const TCells cells = SheetCells(File("times.xlsx"), "Samples");
  EXPECT_EQ(At(cells, 2, 3).Kind, TSheetValue::TKind::Time);
  EXPECT_NEAR(At(cells, 2, 3).Number, 9.25 / 24, 1e-12);
  EXPECT_NEAR(At(cells, 3, 3).Number, (86400 - 1) / 86400.0, 1e-9);
}

// A damaged package read its cells of lost texts as empty without a word,
// and without its shared texts its header row vanished, so the first
// record became the header. The user is told which cells were not read,
// and every row stays in its place.
TEST_F(Workbooks, ADamagedPackageSaysWhatWasNotRead) {
  TXlsxParts parts;
  parts.Sheet = WorksheetXml(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\"><v>3</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>9</v></c><c r=\"B3\"><v>4</v></c></row>");
  const std::string strings =
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>Site</t></si>"
      "<si><t>Value</t></si><si><t>Waipa</t></si></sst>";
  for (const bool withTexts : {true, false}) {
    SCOPED_TRACE(withTexts ? "an index beyond the list" : "no shared texts");
    parts.SharedStrings = withTexts ? strings : "";
    const std::string name = withTexts ? "damaged.xlsx" : "no_texts.xlsx";
    ASSERT_TRUE(WriteXlsx(File(name), parts));
    ui.Messages.clear();
    ui.AnswerMessage(mrOk);
    Open(name);
    const std::string what = withTexts ? "a cell (A3) whose text could not be read: the workbook's list of texts "
                                         "is damaged (shorter than its cells say). It is"
                                       : "4 cells (A1 and others) whose text could not be read: the workbook lacks "
                                         "the list of texts its cells refer to. They are";
    EXPECT_EQ(ui.MessageTexts(),
              std::vector<std::string>{"Worksheet \"Data\" of " + File(name) + " holds " + what +
                                       " read as empty cells, in their places; the rest of the worksheet is read "
                                       "as it is."});
    EXPECT_EQ(Main->DataFileName, File(name));
    // The header stays the header; the records stay records.
    const TCellGridModel& grid = *Main->DataGrid;
    ASSERT_EQ(grid.RowCount(), 3);
    EXPECT_EQ(grid.Cells(grid.ColCount() - 1, 0), withTexts ? "Value" : "");
    EXPECT_EQ(grid.Cells(grid.ColCount() - 1, 1), "3");
    EXPECT_EQ(grid.Cells(grid.ColCount() - 1, 2), "4");
    if (withTexts) {
      EXPECT_EQ(Row(grid, 1), (std::vector<std::string>{"1", "Waipa", "3"}));
    }
  }
}

// Hand-written packages (tests/reference/workbook/make_edge_cases.py, which
// also shows LibreOffice reading the same cells): prefixed elements, cells
// and rows without references, the 1904 date system, rich and inline
// strings. Each is read, one cell is edited, it is saved into the same
// package and read again: the edit is there and every other cell is as
// before.
TEST_F(Workbooks, HandWrittenPackagesAreReadAndWrittenBack) {
  struct Case {
    const char* File;
    std::vector<std::vector<std::string>> Rows;  // the grid from column 1
    int EditRow, EditCol;
    const char* Edit;
  } cases[] = {
      {"edge_prefixed.xlsx", {{"Value", "When"}, {"2.5", "1/03/2001"}}, 1, 2, "2/03/2001"},
      {"edge_no_refs.xlsx",
       {{"a", "b", "", "3"}, {"1", "", "2", "4"}, {"", "", "", ""}, {"", "", "", ""}, {"5", "", "", ""},
        {"six", "", "", ""}},
       3, 2, "new"},
      {"edge_1904.xlsx", {{"1/01/1904", "1/03/2001 18:00:00", "35489"}}, 0, 3, "2/03/2001"},
      {"edge_strings.xlsx", {{"Zinc (mg/L)", "\u6771\u4eac", " padded ", "bold and plain", "formula"}}, 0, 4,
       "edited"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    fs::copy_file(TestDataPath(std::string("workbook/") + c.File), File(c.File));
    TMyExcel chooser;
    TCellGridModel grid;
    std::string sheet;
    TSheetPlacement placement;
    ASSERT_TRUE(chooser.ReadWorkbook(grid, 1, 0, File(c.File), sheet, &placement));
    ASSERT_EQ(grid.RowCount(), static_cast<int>(c.Rows.size()));
    for (size_t r = 0; r < c.Rows.size(); ++r) {
      std::vector<std::string> row = Row(grid, static_cast<int>(r));
      row.erase(row.begin());
      EXPECT_EQ(row, c.Rows[r]) << "row " << r + 1;
    }
    std::vector<std::vector<std::string>> edited = c.Rows;
    edited[static_cast<size_t>(c.EditRow)][static_cast<size_t>(c.EditCol - 1)] = c.Edit;
    grid.SetCells(c.EditCol, c.EditRow, c.Edit);
    ASSERT_TRUE(chooser.WriteWorkbook(grid, 0, 1, sheet, File(c.File), &placement));
    EXPECT_TRUE(ui.Messages.empty());
    TCellGridModel again;
    ASSERT_TRUE(chooser.ReadWorkbook(again, 1, 0, File(c.File), sheet));
    ASSERT_EQ(again.RowCount(), static_cast<int>(edited.size()));
    for (size_t r = 0; r < edited.size(); ++r) {
      std::vector<std::string> row = Row(again, static_cast<int>(r));
      row.erase(row.begin());
      EXPECT_EQ(row, edited[r]) << "saved row " << r + 1;
    }
  }
  // The 1904 workbook got a serial of its own system.
  EXPECT_EQ(At(SheetCells(File("edge_1904.xlsx"), "Data"), 1, 3).Number, EncodeDate(2001, 3, 2));
}

// The edges of a worksheet's values: date serials before 1 March 1900,
// where serials run a day behind the day count (serial 0 is 31 December
// 1899), were written as texts into a new workbook; a number too large for
// a double showed as an empty cell. Each comes back as it was read.
TEST_F(Workbooks, EdgeValuesAreShownAndWrittenAsRead) {
  TXlsxParts parts;
  parts.Styles =
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs count=\"2\">"
      "<xf numFmtId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";
  std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>When</t></is></c><c r=\"B1\" "
                     "t=\"inlineStr\"><is><t>Big</t></is></c></row>";
  // Serial, what the grid shows, the day count (day 0 on 30 December 1899).
  const std::vector<std::tuple<const char*, const char*, double>> dates = {
      {"0", "31/12/1899", 1}, {"1", "1/01/1900", 2}, {"59", "28/02/1900", 60}, {"61", "1/03/1900", 61},
      {"0.5", "31/12/1899 12:00:00", 1.5}};
  for (size_t i = 0; i < dates.size(); ++i) {
    const std::string r = std::to_string(i + 2);
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\" s=\"1\"><v>" + std::get<0>(dates[i]) + "</v></c>" +
            (i == 0 ? "<c r=\"B2\"><v>1.797693134862316e+308</v></c>" : "") + "</row>";
  }
  parts.Sheet = WorksheetXml(rows);
  ASSERT_TRUE(WriteXlsx(File("edges.xlsx"), parts));
  TMyExcel chooser;
  TCellGridModel grid;
  std::string sheet;
  TSheetPlacement placement;
  ASSERT_TRUE(chooser.ReadWorkbook(grid, 1, 0, File("edges.xlsx"), sheet, &placement));
  ASSERT_EQ(grid.RowCount(), 6);
  for (size_t i = 0; i < dates.size(); ++i) EXPECT_EQ(grid.Cells(1, static_cast<int>(i) + 1), std::get<1>(dates[i]));
  EXPECT_EQ(grid.Cells(2, 1), "1.797693134862316e+308");
  for (const char* name : {"edges_new.xlsx", "edges_new.xls"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(chooser.WriteBiffFile(grid, 0, 1, File(name), &placement));
    const TCells cells = SheetCells(File(name), "Sheet1");
    for (size_t i = 0; i < dates.size(); ++i) {
      const TSheetValue v = At(cells, static_cast<int>(i) + 2, 1);
      EXPECT_EQ(v.Kind, TSheetValue::TKind::Date) << std::get<1>(dates[i]);
      EXPECT_EQ(v.Number, std::get<2>(dates[i])) << std::get<1>(dates[i]);
    }
    EXPECT_EQ(At(cells, 2, 2).Text, "1.797693134862316e+308");
  }
  EXPECT_TRUE(ui.Messages.empty());
}

// Formula cells of an .xls file (LibreOffice's, with cached results) give
// their results: booleans, texts (one long enough to continue past its
// record), a number, an empty text; an error gives an empty cell.
TEST_F(Workbooks, FormulaResultsOfAnXlsFileAreRead) {
  fs::copy_file(TestDataPath("workbook/formulas.xls"), File("formulas.xls"));
  TMyExcel chooser;
  TCellGridModel grid;
  std::string sheet;
  ASSERT_TRUE(chooser.ReadWorkbook(grid, 1, 0, File("formulas.xls"), sheet));
  const std::vector<std::string> expected = {"TRUE", "FALSE", "Zn total", std::string(5000 * 2, ' '), "", "5", ""};
  ASSERT_EQ(grid.RowCount(), 7);
  for (int r = 0; r < 7; ++r) {
    std::string want = expected[static_cast<size_t>(r)];
    if (r == 3)
      for (size_t i = 0; i < want.size(); ++i) want[i] = i % 2 ? 'b' : 'a';
    EXPECT_EQ(grid.Cells(1, r), want) << "row " << r + 1;
  }
}

// Workbooks that cannot be read, opened over an edited data set: each is
// refused with a message saying why, after "Save modified data?" is
// answered No, and the grid keeps its data and the unsaved edit.
TEST_F(Workbooks, ARefusedWorkbookLeavesTheEditedDataSet) {
  Open("one.xlsx");
  Main->DataGrid->FocusCell(4, 1);
  Main->DataGrid->SetEditText(4, 1, "edited");
  ASSERT_TRUE(Main->DataModified);
  const std::vector<std::string> before = Row(*Main->DataGrid, 1);
  const struct {
    const char* File;
    const char* Reason;
  } cases[] = {
      {"xls_crash_on_open.xls", "The file is truncated"},
      {"xls_overread_on_open.xls", "The file is damaged"},
      {"xlsx_hugerow.xlsx", "beyond the worksheet limit of 1,048,576 rows"},
  };
  for (const auto& c : cases) {
    fs::copy_file(TestDataPath(std::string("hostile/") + c.File), File(c.File));
    ui.Messages.clear();
    ui.AnswerMessage(mrNo);
    ui.AnswerMessage(mrOk);
    Open(c.File);
    ASSERT_EQ(ui.Messages.size(), 2u) << c.File;
    EXPECT_EQ(ui.Messages[0].Text, "Save modified data?");
    EXPECT_EQ(ui.Messages[1].Text.rfind("Cannot read workbook " + File(c.File) + "\r", 0), 0u) << ui.Messages[1].Text;
    EXPECT_NE(ui.Messages[1].Text.find(c.Reason), std::string::npos) << ui.Messages[1].Text;
    EXPECT_EQ(Row(*Main->DataGrid, 1), before) << c.File;
    EXPECT_TRUE(Main->DataModified) << c.File;
    EXPECT_EQ(Main->DataFileName, File("one.xlsx"));
  }
}

// A large worksheet or text file is loaded in the window's own thread: the
// progress window processes events as its bar moves. A zero-interval timer
// runs at every such pass and notes the bar; a load that went quiet for its
// whole read (a worksheet read with the bar at 0 until the grid was filled)
// would show no positions before the grid changes.
TEST_F(Workbooks, EventsKeepFlowingWhileALargeFileLoads) {
  const int rows = 40000;
  std::vector<TSheetRow> sheet(1, TSheetRow(5));
  for (int c = 0; c < 5; ++c) sheet[0][static_cast<size_t>(c)].Text = "V" + std::to_string(c);
  std::string csv = "V0,V1,V2,V3,V4\n";
  for (int r = 1; r <= rows; ++r) {
    TSheetRow row(5);
    for (int c = 0; c < 5; ++c) {
      row[static_cast<size_t>(c)].Kind = TSheetValue::TKind::Number;
      row[static_cast<size_t>(c)].Number = r * 5 + c + 0.25;
      row[static_cast<size_t>(c)].Text = std::to_string(r * 5 + c) + ".25";
      csv += row[static_cast<size_t>(c)].Text + (c < 4 ? "," : "\n");
    }
    sheet.push_back(std::move(row));
  }
  std::string package, error;
  ASSERT_TRUE(NewXlsxPackage(sheet, package, error)) << error;
  std::ofstream(File("large.xlsx"), std::ios::binary) << package;
  std::ofstream(File("large.csv"), std::ios::binary) << csv;

  const TScopedSwap<TProgressFactory> windows(
      SetProgressFactory, [] { return std::unique_ptr<TProgressWindow>(std::make_unique<TProgress>()); });
  for (const char* name : {"large.xlsx", "large.csv", "large.xls"}) {
    // The program's own .xls worksheet, of the text file's grid, as it was
    // written before such a file was limited to 16,384 rows.
    if (std::string(name) == "large.xls") {
      WriteFileBytes(File(name), CompoundFileOf(u"Book", BiffWorksheet(*Main->DataGrid, 0, 1)));
    }
    Open("one.xlsx");
    const int rowsBefore = Main->DataGrid->RowCount();
    std::set<int> beforeFill, all;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      auto* window = dynamic_cast<TProgress*>(Progress);
      if (!window) return;
      const int position = window->findChild<QProgressBar*>()->value();
      all.insert(position);
      if (Main->DataGrid->RowCount() == rowsBefore) beforeFill.insert(position);
    });
    tick.start();
    Open(name);
    tick.stop();
    ASSERT_EQ(Main->DataGrid->RowCount(), rows + 1) << name;
    EXPECT_EQ(Main->DataGrid->Cells(5, rows), std::to_string(rows * 5 + 4) + ".25") << name;
    EXPECT_GE(all.size(), 20u) << name;
    if (std::string(name) != "large.csv") {
      EXPECT_GE(beforeFill.size(), 20u) << name << ": the read itself";
    }
  }
}

// LibreOffice's .xls whose Code column holds texts that read as numbers,
// dates and booleans: saved under a new name, "10" became the number 10
// and "1e3" the number 1000. A text read from a workbook stays a text in
// every workbook the program writes, new or saved over, until the user
// types over it.
TEST_F(Workbooks, TextsReadFromAWorkbookStayTexts) {
  fs::copy_file(TestDataPath("workbook/texts.xls"), File("texts.xls"));
  Open("texts.xls");
  TCellGridModel& grid = *Main->DataGrid;
  ASSERT_EQ(grid.RowCount(), 6);
  const std::vector<std::string> codes = {"Code", "10", "007", "1e3", "1/02/2021", "TRUE"};
  for (int r = 0; r < 6; ++r) EXPECT_EQ(grid.Cells(2, r), codes[static_cast<size_t>(r)]);
  auto expectTexts = [&](const std::string& name, const std::string& sheet, int typedOver) {
    SCOPED_TRACE(name);
    const TCells cells = SheetCells(File(name), sheet);
    for (int r = 2; r <= 6; ++r) {
      const TSheetValue v = At(cells, r, 2);
      if (r == typedOver) {
        EXPECT_EQ(v.Kind, TSheetValue::TKind::Number);
        EXPECT_EQ(v.Number, 12);
      } else {
        EXPECT_EQ(v.Kind, TSheetValue::TKind::Text) << "row " << r;
        EXPECT_EQ(v.Text, codes[static_cast<size_t>(r - 1)]);
      }
    }
    EXPECT_EQ(At(cells, 2, 3).Kind, TSheetValue::TKind::Number);
  };
  for (const auto& [name, value] : {std::pair("new.xlsx", "1.25"), std::pair("new.xls", "1.5")}) {
    grid.SetCells(3, 1, value);  // an edit elsewhere
    ui.AnswerSave(File(name));
    Main->SaveModifiedData();
    expectTexts(name, "Sheet1", 0);
  }
  EXPECT_TRUE(ui.Messages.empty());
  // Typed over, "1e3" is what was typed; the other texts stay texts in a
  // new file, in another workbook written from A1 and in a save in place.
  grid.SetCells(2, 3, "12");
  ui.AnswerSave(File("typed.xlsx"));
  Main->SaveModifiedData();
  expectTexts("typed.xlsx", "Sheet1", 4);
  grid.SetCells(3, 1, "2.5");
  ui.AnswerSave(File("one.xlsx"));
  ui.AnswerMessage(mrYes);
  ui.AnswerMessage(mrYes);  // its formulas go
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts().size(), 2u);
  const TCells one = SheetCells(File("one.xlsx"), "Data");
  for (int r = 2; r <= 6; ++r)
    EXPECT_EQ(At(one, r, 2).Kind, r == 4 ? TSheetValue::TKind::Number : TSheetValue::TKind::Text) << "row " << r;
  grid.SetCells(1, 1, "Waipa River");
  ui.Messages.clear();
  ui.AnswerSave(File("one.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("one.xlsx"));
  EXPECT_EQ(At(SheetCells(File("one.xlsx"), "Data"), 2, 1).Text, "Waipa River");
  EXPECT_EQ(At(SheetCells(File("one.xlsx"), "Data"), 3, 2).Kind, TSheetValue::TKind::Text);
}

// A column of IDs read from a text file and saved as a new workbook held
// 123456789012345678 as 123456789012345680 and 9007199254740993 as
// 9007199254740992: a double has no room for their last digits. A cell is
// written as a number only when the number gives its text back: IDs too
// long for a double, blanks at either end, and "1e3", "+1" and TRUE typed
// among codes are texts, while numbers in a column of numbers and
// detection limits keep their values whatever their form. Among codes
// that look like a number or a missing value (0012, na), 1e3 went in as
// 1000 and TRUE as a boolean, where R's read.csv keeps them all as texts
// (tests/reference/workbook/readers_read_codes.sh). A column of TRUE and
// FALSE alone, or of times of day alone, keeps its kind.
TEST_F(Workbooks, NumbersThatWouldChangeAreWrittenAsTexts) {
  using K = TSheetValue::TKind;
  struct TCase {
    int Col;
    const char* Typed;
    K Kind;
    double Number;
  };
  // Columns: 1 ID, 2 Code (texts), 3 Value (numbers and a detection limit), 4 Flag, 5 Lab (codes), 6 Time,
  // 7 Ratio (numbers and infinities, which R's read.csv and pandas read as numbers).
  const double half8 = (8 * 3600 + 30 * 60) / 86400.0, quarter18 = (17 * 3600 + 45 * 60) / 86400.0;
  const std::vector<TCase> cases = {
      {1, "123456789012345678", K::Text, 0},      {1, "9007199254740993", K::Text, 0},
      {1, "9007199254740992", K::Number, 9007199254740992.0}, {1, "123456789012345680", K::Number, 123456789012345680.0},
      {1, "42", K::Number, 42},                   {1, " 12", K::Text, 0},
      {2, "x1", K::Text, 0},                      {2, "1e3", K::Text, 0},
      {2, "+1", K::Text, 0},                      {2, "TRUE", K::Text, 0},
      {2, "12", K::Number, 12},                   {2, "0.25", K::Number, 0.25},
      {3, "1.50", K::Number, 1.5},                {3, "<0.5", K::Text, 0},
      {3, "1e3", K::Number, 1000},                {3, "+1", K::Number, 1},
      {3, "0.10000000000000001", K::Number, 0.1}, {3, "3.14159265358979323846", K::Text, 0},
      {3, "7 ", K::Text, 0},                      {4, "TRUE", K::Boolean, 1},
      {4, "FALSE", K::Boolean, 0},                {4, "NA", K::Text, 0},
      {5, "0012", K::Text, 0},                    {5, "na", K::Text, 0},
      {5, "1e3", K::Text, 0},                     {5, "TRUE", K::Text, 0},
      {6, "8:30:00", K::Time, half8},             {6, "17:45:00", K::Time, quarter18},
      // Infinities made a column of texts, and 1e-300 went in as a text.
      {7, "1e-300", K::Number, 1e-300},           {7, "Inf", K::Text, 0},
      {7, "-Inf", K::Text, 0},                    {7, "NaN", K::Text, 0},
      {7, "2.5", K::Number, 2.5},
  };
  TCellGridModel& grid = *Main->DataGrid;
  const std::vector<std::string> headers = {"Record", "ID", "Code", "Value", "Flag", "Lab", "Time", "Ratio"};
  std::map<int, int> rowsOf;
  for (const TCase& c : cases) ++rowsOf[c.Col];
  int rows = 0;
  for (const auto& [col, n] : rowsOf) rows = std::max(rows, n);
  grid.SetColCount(8);
  grid.SetRowCount(rows + 1);
  for (int c = 0; c < 8; ++c) grid.SetCells(c, 0, headers[static_cast<size_t>(c)]);
  std::map<int, int> next;
  std::vector<std::pair<int, int>> places;  // sheet (row, col) of each case
  for (const TCase& c : cases) {
    const int r = ++next[c.Col];
    grid.SetCells(c.Col, r, c.Typed);
    places.emplace_back(r + 1, c.Col);
  }
  for (const char* name : {"ids.xlsx", "ids.xls"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(TMyExcel().WriteBiffFile(grid, 0, 1, File(name)));
    const TCells cells = SheetCells(File(name), "Sheet1");
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(cases[i].Typed);
      const TSheetValue v = At(cells, places[i].first, places[i].second);
      EXPECT_EQ(v.Kind, cases[i].Kind);
      // NA is an empty cell, which At gives as an empty text.
      if (cases[i].Kind == K::Text) {
        EXPECT_EQ(v.Text, std::string(cases[i].Typed) == "NA" ? "" : cases[i].Typed);
      } else {
        EXPECT_EQ(v.Number, cases[i].Number);
      }
    }
  }
  EXPECT_TRUE(ui.Messages.empty());
}

// featlo.xlsx (LibreOffice's, tests/reference/workbook/make_formula_fixture.py):
// Conc of record 2 changed from 1.37 to 9.99 and saved over, the Summary
// sheet still held 4.33 for =MAX(Obs!C2:C11) and 2.665 for
// =AVERAGE(ConcRange), and the workbook was not marked for recalculation:
// LibreOffice, readxl and this program showed the old results. Every
// formula the change reaches, on any worksheet, through a defined name or
// another formula, loses its result; the others keep theirs; the workbook
// asks to be recalculated; and the program, reading a formula without a
// result, says so.
TEST_F(Workbooks, FormulasReachedByASaveLoseTheirOldResults) {
  fs::copy_file(TestDataPath("workbook/featlo.xlsx"), File("featlo.xlsx"));
  TChooserAnswer answer{"Obs", {}};
  ui.AnswerModal(std::ref(answer));
  Open("featlo.xlsx");
  ASSERT_TRUE(ui.Messages.empty());
  ASSERT_EQ(Main->DataGrid->Cells(3, 2), "1.37");
  Main->DataGrid->SetCells(3, 2, "9.99");
  ui.AnswerSave(File("featlo.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("featlo.xlsx"));

  const TCells obs = SheetCells(File("featlo.xlsx"), "Obs");
  EXPECT_EQ(At(obs, 3, 3).Number, 9.99);
  // Cells of the reader: a formula without a result gives none.
  EXPECT_EQ(obs.count({3, 4}), 0u);         // =C3*3
  EXPECT_EQ(At(obs, 4, 4).Number, 6.15);    // =C4*3 keeps its result
  const TCells summary = SheetCells(File("featlo.xlsx"), "Summary");
  EXPECT_EQ(summary.count({1, 2}), 0u);     // =MAX(Obs!C2:C11)
  EXPECT_EQ(summary.count({2, 2}), 0u);     // =AVERAGE(ConcRange)
  EXPECT_EQ(summary.count({3, 2}), 0u);     // =B1*2
  EXPECT_EQ(At(summary, 4, 2).Number, 10);  // =COUNTA(Obs!A2:A11)
  const std::string xml = PartOf(File("featlo.xlsx"), "xl/worksheets/sheet2.xml");
  for (const char* formula : {">MAX(Obs!C2:C11)<", ">AVERAGE(ConcRange)<", ">B1*2<", ">COUNTA(Obs!A2:A11)<"})
    EXPECT_NE(xml.find(formula), std::string::npos) << formula;
  EXPECT_NE(PartOf(File("featlo.xlsx"), "xl/workbook.xml").find("fullCalcOnLoad=\"1\""), std::string::npos);
  // LibreOffice with its default settings computes the new results, and
  // readxl gives NA where it gave the old ones
  // (tests/reference/workbook/libreoffice_recalculates_saved_formulas.sh).
  const std::string others = ReadFileBytes(TestDataPath("workbook/featlo_saved_read_by_others.txt"));
  for (const char* line : {"L2,02/11/2021,9.99,29.97\n", "Max,9.99\nMean,3.527\nTwice the max,19.98\nSites,10\n",
                           "1           Max NA\n2          Mean NA\n3 Twice the max NA\n4         Sites 10\n"})
    EXPECT_NE(others.find(line), std::string::npos) << line;

  // Reopened, the sheet says that its empty cells are formulas.
  answer.Pick = "Summary";
  ui.AnswerModal(std::ref(answer));
  ui.Messages.clear();
  ui.AnswerMessage(mrOk);
  Open("featlo.xlsx");
  EXPECT_EQ(ui.MessageTexts(),
            std::vector<std::string>{"Worksheet \"Summary\" of " + File("featlo.xlsx") +
                                     " holds 3 formulas (B1 and others) without a computed result, read as empty "
                                     "cells. A spreadsheet program computes them when it opens the workbook; saved "
                                     "there, the results are read."});
  EXPECT_EQ(Row(*Main->DataGrid, 0), (std::vector<std::string>{"Record", "Max", ""}));
  EXPECT_EQ(Main->DataGrid->Cells(2, 3), "10");
}

// What a formula refers to decides whether a write reaches it: a cell,
// a range, whole columns and rows, another worksheet (quoted or not), a
// defined name of the worksheet or the workbook, INDIRECT of a text and
// OFFSET by numbers; INDIRECT of a cell and a table that is not there
// cannot be told and count as reached. Numbers and texts that look like
// references are none.
TEST_F(Workbooks, AWriteReachesTheFormulasThatReferToItsCell) {
  TXlsxParts parts;
  const std::vector<std::pair<std::string, bool>> formulas = {
      {"A2+1", true},           {"SUM(A1:A9)", true},      {"SUM($A:$A)", true},   {"SUM(2:2)", true},
      {"'Data'!A2*2", true},    {"Data!$A$2", true},       {"Level*2", true},      {"INDIRECT(\"A\"&2)", true},
      {"SUM(T[Value])", true},  {"A3+1", false},           {"SUM(B:B)", false},    {"SUM(3:4)", false},
      {"\"A2\"&1E+2", false},   {"Other*2", false},        {"LEN(\"x\")", false},  {"TRUE", false},
      {"INDIRECT(\"Z1\")", false}, {"INDIRECT(A3)", true},  {"OFFSET(A1,1,0)", true}, {"OFFSET(A1,2,0,1,1)", false},
  };
  std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Value</t></is></c></row>"
                     "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"3\"><c r=\"A3\"><v>2</v></c></row>";
  for (size_t i = 0; i < formulas.size(); ++i) {
    std::string text = formulas[i].first;
    if (const size_t amp = text.find('&'); amp != std::string::npos) text.replace(amp, 1, "&amp;");
    rows += "<row r=\"" + std::to_string(i + 20) + "\"><c r=\"C" + std::to_string(i + 20) + "\"><f>" + text +
            "</f><v>7</v></c></row>";
  }
  parts.Sheet = WorksheetXml(rows);
  parts.Workbook =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets><sheet name=\"Data\" "
      "sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames><definedName name=\"Level\" localSheetId=\"0\">"
      "Data!$A$1:$A$5</definedName><definedName name=\"Other\">Data!$B$7</definedName></definedNames></workbook>";
  ASSERT_TRUE(WriteXlsx(File("refs.xlsx"), parts));
  Open("refs.xlsx");
  ASSERT_EQ(Main->DataGrid->Cells(1, 1), "1");
  Main->DataGrid->SetCells(1, 1, "5");  // A2
  ui.AnswerSave(File("refs.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  const TCells cells = SheetCells(File("refs.xlsx"), "Data");
  for (size_t i = 0; i < formulas.size(); ++i)
    EXPECT_EQ(cells.count({static_cast<int>(i) + 20, 3}), formulas[i].second ? 0u : 1u) << formulas[i].first;
}

// Blanks at the ends of a workbook's text cell (xml:space="preserve", as
// R's "  x  " comes) were cut at the load, so any save under a new name or
// kind wrote "x". The grid keeps the texts as the workbook holds them,
// openpyxl's inline texts, LibreOffice's shared ones and an .xls's alike
// (tests/reference/workbook/make_blank_ends.py), and a new .xlsx or .xls
// writes them so.
TEST_F(Workbooks, TextsKeepTheBlanksAtTheirEnds) {
  const std::vector<std::string> texts = {"  x  ", " lead", "trail  ", "plain", "   "};
  for (const char* name : {"blank_ends.xlsx", "blank_ends_lo.xlsx", "blank_ends.xls"}) {
    SCOPED_TRACE(name);
    fs::copy_file(TestDataPath(std::string("workbook/") + name), File(name));
    Open(name);
    ASSERT_TRUE(ui.Messages.empty());
    TCellGridModel& grid = *Main->DataGrid;
    ASSERT_EQ(grid.RowCount(), 6);
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(grid.Cells(1, r), texts[static_cast<size_t>(r - 1)]);
    EXPECT_EQ(grid.Cells(2, 1), "1.5");
    for (const char* written : {"new.xlsx", "new.xls"}) {
      SCOPED_TRACE(written);
      ASSERT_TRUE(TMyExcel().WriteBiffFile(grid, 0, 1, File(written)));
      const TCells cells = SheetCells(File(written), "Sheet1");
      for (int r = 2; r <= 6; ++r) {
        EXPECT_EQ(At(cells, r, 1).Kind, TSheetValue::TKind::Text);
        EXPECT_EQ(At(cells, r, 1).Text, texts[static_cast<size_t>(r - 2)]);
      }
    }
  }
}

// Cancel clicked while a new .xlsx was "Packing the workbook..." was
// ignored: the file was written and the data named after it. Now the
// packing hears it: nothing is written, the data stay unsaved, and the
// workbook being built goes from the temporary folder.
namespace {
// The files of the temporary folder that this process holds open though
// they are deleted.
int DeletedTempFilesHeld() {
  int held = 0;
  const std::string temp = fs::temp_directory_path().string();
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(entry.path(), ec).string();
    held += !ec && target.rfind(temp, 0) == 0 && target.size() > 10 && target.ends_with(" (deleted)");
  }
  return held;
}
}  // namespace

// With the temporary folder full, a new workbook's save said "too many rows
// or columns, or a text too long", and held a deleted file of that folder
// open for as long as the program ran. It says what the folder answered,
// holds nothing, writes nothing. The folder's limit here is a file size
// limit, which refuses a write as a full disk does.
TEST_F(Workbooks, ANewXlsxTheTemporaryFolderCannotHoldSaysWhy) {
  TCellGridModel& grid = *Main->DataGrid;
  constexpr int kRows = 20000;
  grid.SetColCount(4);
  grid.SetRowCount(kRows + 1);
  for (int c = 1; c < 4; ++c) grid.SetCells(c, 0, "C" + std::to_string(c));
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c < 4; ++c) grid.SetCells(c, r, std::to_string(r * 7 + c) + ".125");
  const int heldBefore = DeletedTempFilesHeld();
  // A save of `g` with every file limited to `bytes`.
  const auto saveWithin = [this](const TCellGridModel& g, rlim_t bytes) {
    rlimit old{};
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    fs::remove(File("big.xlsx"));
    const bool written = TMyExcel().WriteBiffFile(g, 0, 1, File("big.xlsx"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    return written;
  };
  const bool written = saveWithin(grid, 64 * 1024);
  EXPECT_FALSE(written);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{"Cannot write " + File("big.xlsx") +
                                                        "\rThe workbook cannot be built in the temporary folder " +
                                                        fs::temp_directory_path().string() +
                                                        ": File too large. Nothing was written; free some room "
                                                        "there, or save the data as a text file (.csv or .txt)."});
  EXPECT_FALSE(fs::exists(File("big.xlsx")));
  EXPECT_EQ(DeletedTempFilesHeld(), heldBefore);
  // libxlsxwriter copies the rows into the worksheet part without looking
  // at its writes: a folder that took the rows but not that copy gave a
  // worksheet cut short amid a row, and the save said it succeeded. The
  // least room in which a save succeeds gives every row.
  {
    TCellGridModel small;
    constexpr int kSmallRows = 2000;
    small.SetColCount(4);
    small.SetRowCount(kSmallRows + 1);
    for (int c = 1; c < 4; ++c) small.SetCells(c, 0, "C" + std::to_string(c));
    for (int r = 1; r <= kSmallRows; ++r)
      for (int c = 1; c < 4; ++c) small.SetCells(c, r, std::to_string(r * 7 + c) + ".125");
    rlim_t refused = 4 * 1024, taken = 16 * 1024 * 1024;
    ASSERT_TRUE(saveWithin(small, taken));
    while (taken - refused > 1) {
      const rlim_t mid = refused + (taken - refused) / 2;
      (saveWithin(small, mid) ? taken : refused) = mid;
    }
    ui.Messages.clear();
    ASSERT_TRUE(saveWithin(small, taken));
    EXPECT_EQ(SheetCells(File("big.xlsx"), "Sheet1").size(), static_cast<size_t>(3 * (kSmallRows + 1)));
    EXPECT_FALSE(saveWithin(small, refused));
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text.rfind("Cannot write " + File("big.xlsx") +
                                            "\rThe workbook cannot be built in the temporary folder ",
                                        0),
              0u)
        << ui.Messages[0].Text;
    EXPECT_FALSE(fs::exists(File("big.xlsx")));
    EXPECT_EQ(DeletedTempFilesHeld(), heldBefore);
  }
  // Cancel amid the rows: the workbook is dropped unpacked (packing the
  // rows written took 10 s for a million), and nothing of it is held.
  ui.Messages.clear();
  int checkpoints = 0;
  SetJobCheckpointHook([&checkpoints] {
    if (++checkpoints == kRows / 2) RequestJobCancel();
  });
  EXPECT_FALSE(TMyExcel().WriteBiffFile(grid, 0, 1, File("big.xlsx")));
  SetJobCheckpointHook(nullptr);
  EXPECT_GE(checkpoints, kRows / 2);
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_FALSE(fs::exists(File("big.xlsx")));
  EXPECT_EQ(DeletedTempFilesHeld(), heldBefore);
}

TEST_F(Workbooks, CancelWhilePackingANewXlsxWritesNothing) {
  struct TCancelAtPacking : TProgressWindow {
    int* Packings = nullptr;
    void SetCaption(const std::string&) override {}
    void SetDescription(const std::string& text) override {
      if (text != "Packing the workbook...") return;
      ++*Packings;
      RequestJobCancel();  // the click, as the packing starts
    }
    void SetRange(int, int) override {}
    void SetPosition(int) override {}
    void Show() override {}
  };
  int packings = 0;
  const TScopedSwap<TProgressFactory> windows(SetProgressFactory, [&packings] {
    auto window = std::make_unique<TCancelAtPacking>();
    window->Packings = &packings;
    return std::unique_ptr<TProgressWindow>(std::move(window));
  });
  WriteFileBytes(File("river.csv"), "Site,Conc\r\nA,1.5\r\nB,2.5\r\n");
  Open("river.csv");
  Main->DataGrid->SetCells(2, 1, "1.75");
  ui.Messages.clear();
  ui.AnswerSave(File("river.xlsx"));
  Main->SaveModifiedData();
  EXPECT_EQ(packings, 1);
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_FALSE(fs::exists(File("river.xlsx")));
  EXPECT_TRUE(Main->DataIsModified());
  EXPECT_EQ(Main->DataFileName, File("river.csv"));
  const std::string building = WorkbookTempName(::getpid());
  auto left = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
      count += entry.path().filename().string().rfind(building, 0) == 0;
    for (const auto& entry : fs::directory_iterator(Folder))
      count += entry.path().filename().string().find("river.xlsx") != std::string::npos;
    return count;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (left() > 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(left(), 0);
}

// Cancel was not offered while the data were written into an existing
// workbook: a save of a million rows ran for minutes under a full bar. Now
// a Cancel clicked at any point of it (reading the worksheet, writing the
// cells, packing the workbook, or as the package is done) stops it: the
// file stays byte for byte, no message comes, the data stay unsaved and
// nothing is left in the temporary folder. Both ways of writing: back into
// the cells the data came from (a workbook of three worksheets, whose other
// worksheets are read for their formulas), and over a worksheet from A1.
TEST_F(Workbooks, CancelWhileWritingIntoAWorkbookLeavesItAsItWas) {
  std::string csv = "Site,Conc\n";
  for (int r = 0; r < 3000; ++r) csv += "S" + std::to_string(r % 7) + "," + std::to_string(r) + ".25\n";
  WriteFileBytes(File("river.csv"), csv);
  std::string plain, error;
  ASSERT_TRUE(NewXlsxPackage(std::vector<TSheetRow>(3, TSheetRow(2, TSheetValue{1, 1, TSheetValue::TKind::Text, false, 0, "x"})),
                             plain, error));
  WriteFileBytes(File("plain.xlsx"), plain);
  struct TCase {
    const char* Opened;  // the data's file
    const char* Saved;   // the workbook written into
    const char* Sheet;   // the worksheet of the data's file opened, if any
  };
  for (const TCase& c : {TCase{"three.xlsx", "three.xlsx", "Second"}, TCase{"river.csv", "plain.xlsx", ""}}) {
    SCOPED_TRACE(c.Saved);
    const std::string original = ReadFileBytes(File(c.Saved));
    // Opens the data and saves them into the workbook; the hook sees each
    // checkpoint where a stop is heard, and may click Cancel there.
    auto save = [&](const std::function<void()>& atStop) {
      WriteFileBytes(File(c.Saved), original);
      // The unsaved data of a stopped save are dropped.
      if (Main->DataIsModified()) ui.AnswerMessage(mrNo);
      TChooserAnswer answer{c.Sheet, {}};
      if (*c.Sheet) ui.AnswerModal(std::ref(answer));
      Open(c.Opened);
      Main->DataGrid->SetCells(2, 5, "7.5");
      ui.Messages.clear();
      ui.AnswerSave(File(c.Saved));
      ui.AnswerMessage(mrYes);
      SetJobCheckpointHook([&] {
        if (RunningJobStop() == TJobStop::Anywhere) atStop();
      });
      Main->SaveModifiedData();
      SetJobCheckpointHook(nullptr);
    };
    int stops = 0;
    save([&] { ++stops; });
    ASSERT_TRUE(ReadFileBytes(File(c.Saved)) != original) << ::testing::PrintToString(ui.MessageTexts());
    ASSERT_GT(stops, 20) << "no Cancel while writing into the workbook";
    for (const int at : {1, stops / 4, stops / 2, stops * 3 / 4, stops - 1, stops}) {
      SCOPED_TRACE(at);
      int seen = 0;
      save([&] {
        if (++seen == at) RequestJobCancel();
      });
      EXPECT_TRUE(ReadFileBytes(File(c.Saved)) == original);
      EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion(c.Saved));
      EXPECT_TRUE(Main->DataIsModified());
      EXPECT_EQ(Main->DataFileName, File(c.Opened));
      int left = 0;
      for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        left += entry.path().filename().string().rfind(WorkbookTempName(::getpid()), 0) == 0;
      for (const auto& entry : fs::directory_iterator(Folder))
        left += entry.path().filename().string().find(std::string(c.Saved) + ".") != std::string::npos;
      EXPECT_EQ(left, 0);
    }
  }
}

// A sanitizer's heap keeps what is freed its own way: memory figures taken
// under it say nothing of the program's.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerHeap = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitizerHeap = true;
#else
constexpr bool kSanitizerHeap = false;
#endif
#else
constexpr bool kSanitizerHeap = false;
#endif

// A save into an existing workbook held, once done, what it had freed:
// 618 MB after 200,000 rows by 10, gigabytes after a million. The memory
// goes back to the system when the save ends.
TEST_F(Workbooks, ASaveIntoAWorkbookGivesItsMemoryBack) {
  if (kSanitizerHeap) {
    GTEST_SKIP() << "the heap is the sanitizer's";
  }
  auto residentMB = [] {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE) / (1 << 20);
  };
  std::vector<TSheetRow> sheet(60001, TSheetRow(5));
  for (size_t r = 0; r < sheet.size(); ++r)
    for (size_t c = 0; c < 5; ++c) {
      TSheetValue& v = sheet[r][c];
      if (r == 0) {
        v.Text = "V" + std::to_string(c);
      } else {
        v.Kind = TSheetValue::TKind::Number;
        v.Number = static_cast<double>(r * 5 + c) + 0.25;
      }
    }
  std::string package, error;
  ASSERT_TRUE(NewXlsxPackage(sheet, package, error)) << error;
  WriteFileBytes(File("large.xlsx"), package);
  sheet = {};
  package = {};
  Open("large.xlsx");
  ASSERT_EQ(Main->DataGrid->RowCount(), 60001);
  Main->DataGrid->SetCells(1, 1, "7");
  // What the load left free goes first.
  malloc_trim(0);
  const long before = residentMB();
  ASSERT_TRUE(TMyExcel().WriteWorkbook(*Main->DataGrid, 0, 1, "Sheet1", File("large.xlsx"), &Main->SheetPlacement));
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_LT(residentMB() - before, 25);
  EXPECT_EQ(At(SheetCells(File("large.xlsx"), "Sheet1"), 2, 1).Number, 7);
}

// A save into an existing workbook held the worksheet whole, as read and
// as a document, and wrote it out as one text: 1.15 GB for 200,000 rows by
// 10, 6.3 GB for a million. 57 MB of texts, one cell changed: the peak
// above what the loaded data hold was 389 MB (6.8 times the texts), 336 MB
// once the cells read went first. The worksheet now streams through a row
// at a time, back into its cells (42 MB) or filling it from A1.
TEST_F(Workbooks, ASaveIntoAWorkbookStreamsTheWorksheetThrough) {
  if (kSanitizerHeap) {
    GTEST_SKIP() << "the heap is the sanitizer's";
  }
  auto statusMB = [](const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field))) / 1024;
    return 0L;
  };
  constexpr size_t kRows = 30000, kCols = 4, kChars = 500;
  std::mt19937 random(7);
  std::vector<TSheetRow> sheet(kRows + 1, TSheetRow(kCols));
  for (size_t r = 0; r <= kRows; ++r)
    for (size_t c = 0; c < kCols; ++c) {
      std::string& text = sheet[r][c].Text;
      if (r == 0) {
        text = "T" + std::to_string(c);
        continue;
      }
      text.resize(kChars);
      for (char& ch : text) ch = static_cast<char>('a' + random() % 26);
    }
  std::string package, error;
  ASSERT_TRUE(NewXlsxPackage(sheet, package, error)) << error;
  WriteFileBytes(File("texts.xlsx"), package);
  WriteFileBytes(File("other.xlsx"), package);
  sheet = {};
  package = {};
  Open("texts.xlsx");
  ASSERT_EQ(Main->DataGrid->RowCount(), static_cast<int>(kRows) + 1);
  Main->DataGrid->SetCells(2, 1, "changed");
  const long texts = static_cast<long>(kRows * kCols * kChars >> 20);
  // Back into its own cells, then into another workbook's from A1.
  for (const char* into : {"texts.xlsx", "other.xlsx"}) {
    SCOPED_TRACE(into);
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const long before = statusMB("VmHWM:");
    ASSERT_LE(before, statusMB("VmRSS:") + 1) << "the peak could not be reset";
    TSheetPlacement placement = Main->SheetPlacement;
    ASSERT_TRUE(TMyExcel().WriteWorkbook(*Main->DataGrid, 0, 1, "Sheet1", File(into), &placement));
    EXPECT_LT(static_cast<double>(statusMB("VmHWM:") - before), 1.5 * static_cast<double>(texts));
    const auto cells = SheetCells(File(into), "Sheet1");
    EXPECT_EQ(At(cells, 2, 2).Text, "changed");
    EXPECT_EQ(At(cells, kRows + 1, kCols).Text.size(), kChars);
  }
}

// The worksheet is written a row at a time: what lies between rows (a
// comment, blanks, an instruction) stays, texts in CDATA sections that hold
// markup ("</row>", "<c") are texts, back into their cells and from A1. A
// worksheet whose rows go back is not written into: the user is told, and
// the file stays as it was.
TEST_F(Workbooks, TheWorksheetIsWrittenARowAtATime) {
  using K = TSheetValue::TKind;
  for (const bool fromA1 : {false, true}) {
    SCOPED_TRACE(fromA1 ? "from A1" : "in place");
    fs::copy_file(TestDataPath("workbook/edge_markup.xlsx"), File("markup.xlsx"), fs::copy_options::overwrite_existing);
    TMyExcel chooser;
    TCellGridModel grid;
    std::string sheet;
    TSheetPlacement placement;
    ASSERT_TRUE(chooser.ReadWorkbook(grid, 1, 0, File("markup.xlsx"), sheet, &placement));
    ASSERT_EQ(Row(grid, 0), (std::vector<std::string>{"", "Site", "Note </row> <c r=\"Z9\">"}));
    grid.SetCells(1, 1, "S2");
    ASSERT_TRUE(chooser.WriteWorkbook(grid, 0, 1, sheet, File("markup.xlsx"), fromA1 ? nullptr : &placement));
    EXPECT_TRUE(ui.Messages.empty());
    const auto cells = SheetCells(File("markup.xlsx"), "Data");
    EXPECT_EQ(At(cells, 1, 2).Text, "Note </row> <c r=\"Z9\">");
    EXPECT_EQ(At(cells, 2, 1).Text, "S2");
    EXPECT_EQ(At(cells, 2, 2).Text, "a > b");
    EXPECT_EQ(cells.size(), 4u);
    TXlsxPackage written;
    std::string xml;
    ASSERT_TRUE(written.Open(File("markup.xlsx")));
    ASSERT_EQ(written.Read("xl/worksheets/sheet1.xml", xml), TPartRead::Ok);
    EXPECT_NE(xml.find("<!-- rows follow -->"), std::string::npos);
    EXPECT_NE(xml.find("<?keep this?>"), std::string::npos);
  }

  fs::copy_file(TestDataPath("workbook/edge_rows_back.xlsx"), File("back.xlsx"));
  const std::string original = ReadFileBytes(File("back.xlsx"));
  TMyExcel chooser;
  TCellGridModel grid;
  std::string sheet;
  TSheetPlacement placement;
  ASSERT_TRUE(chooser.ReadWorkbook(grid, 1, 0, File("back.xlsx"), sheet, &placement));
  ASSERT_EQ(grid.Cells(1, 2), "3");
  grid.SetCells(1, 2, "4");
  EXPECT_FALSE(chooser.WriteWorkbook(grid, 0, 1, sheet, File("back.xlsx"), &placement));
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_NE(ui.Messages[0].Text.find("rows are out of order: row 2 comes after row 3"), std::string::npos)
      << ui.Messages[0].Text;
  EXPECT_TRUE(ReadFileBytes(File("back.xlsx")) == original);
  EXPECT_EQ(At(SheetCells(File("back.xlsx"), "Data"), 3, 1).Kind, K::Number);
}

// Saved from A1 over a worksheet, a cell whose text the grid still shows
// as the worksheet's value reads keeps that value exactly: the seconds'
// fraction of a time, a boolean among codes (which the grid's text would
// make a text). Only such values are kept while the worksheet is read.
TEST_F(Workbooks, ASaveFromA1KeepsTheValuesTheGridShowsUnchanged) {
  using K = TSheetValue::TKind;
  const double when = EncodeDate(2001, 3, 12) + (12 * 3600 + 0.25) / 86400.0;
  fs::copy_file(File("one.xlsx"), File("exact.xlsx"));
  WriteValues(File("exact.xlsx"), {{Typed(K::Text, 0, "When"), Typed(K::Text, 0, "Code")},
                                   {Typed(K::Date, when), Typed(K::Text, 0, "0012")},
                                   {Typed(K::Date, EncodeDate(2001, 3, 13)), Typed(K::Boolean, 1)}});
  fs::copy_file(File("exact.xlsx"), File("copy.xlsx"));
  Open("exact.xlsx");
  TCellGridModel& grid = *Main->DataGrid;
  ASSERT_EQ(grid.Cells(2, 2), "TRUE");
  grid.SetCells(2, 1, "0013");
  ASSERT_TRUE(TMyExcel().WriteWorkbook(grid, 0, 1, "Data", File("copy.xlsx"), &Main->SheetPlacement));
  const auto cells = SheetCells(File("copy.xlsx"), "Data");
  EXPECT_EQ(At(cells, 2, 1).Kind, K::Date);
  EXPECT_EQ(At(cells, 2, 1).Number, when);
  EXPECT_EQ(At(cells, 3, 1).Number, EncodeDate(2001, 3, 13));
  EXPECT_EQ(At(cells, 2, 2).Text, "0013");
  EXPECT_EQ(At(cells, 3, 2).Kind, K::Boolean);
  EXPECT_EQ(At(cells, 3, 2).Number, 1);
}

namespace {
// The cell of a worksheet part whose reference is `ref`, as it stands.
std::string CellXml(const std::string& sheetXml, const std::string& ref) {
  const size_t at = sheetXml.find("<c r=\"" + ref + "\"");
  if (at == std::string::npos) return {};
  const size_t selfClosed = sheetXml.find("/>", at), open = sheetXml.find('>', at);
  if (selfClosed != std::string::npos && selfClosed + 1 == open) return sheetXml.substr(at, open + 1 - at);
  const size_t end = sheetXml.find("</c>", at);
  return end == std::string::npos ? std::string() : sheetXml.substr(at, end + 4 - at);
}
}  // namespace

// LibreOffice's workbook with Conc and Triple =B2*3: a first save kept the
// formula without its result, but the grid still showed 4.5, and the
// second save took that old result for a value the user typed and wrote
// it over the formula; the array formula {=B2:B4*2}, whose results the
// first save had dropped, was asked about as "becoming its values", and
// written with its old ones. Now the grid's copies of the dropped results
// are emptied as the workbook now reads, and every later save (and an
// export) finds nothing to write there (tests/reference/workbook/
// make_resave_fixtures.py).
TEST_F(Workbooks, LaterSavesKeepTheFormulasTheUserNeverTouched) {
  fs::copy_file(TestDataPath("workbook/resave.xlsx"), File("resave.xlsx"));
  TChooserAnswer answer{"Data", {}};
  ui.AnswerModal(std::ref(answer));
  Open("resave.xlsx");
  ASSERT_TRUE(ui.Messages.empty());
  TCellGridModel& grid = *Main->DataGrid;
  ASSERT_EQ(Row(grid, 1), (std::vector<std::string>{"1", "S1", "1.5", "4.5", "1/03/2019", "3"}));
  const std::string sheetPart = "xl/worksheets/sheet1.xml";
  auto save = [&] {
    ui.Messages.clear();
    ui.AnswerSave(File("resave.xlsx"));
    ui.AnswerMessage(mrYes);
    Main->SaveModifiedData();
    EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("resave.xlsx"));
    EXPECT_FALSE(Main->DataIsModified());
  };
  // Which formulas stand in the sheet, and which hold a result.
  auto expectFormulas = [&](const std::vector<std::pair<std::string, bool>>& cells) {
    const std::string xml = PartOf(File("resave.xlsx"), sheetPart);
    for (const auto& [ref, withResult] : cells) {
      SCOPED_TRACE(ref);
      const std::string cell = CellXml(xml, ref);
      EXPECT_NE(cell.find("<f"), std::string::npos) << cell;
      EXPECT_EQ(cell.find("<v>") != std::string::npos, withResult) << cell;
    }
  };

  grid.SetCells(2, 1, "2");  // Conc of S1
  save();
  expectFormulas({{"C2", false}, {"C3", true}, {"C4", true}, {"E2", false}});
  // The grid shows what the workbook now holds: no result where it has none.
  EXPECT_EQ(Row(grid, 1), (std::vector<std::string>{"1", "S1", "2", "", "1/03/2019", ""}));
  EXPECT_EQ(Row(grid, 3), (std::vector<std::string>{"3", "S3", "3.5", "10.5", "25/03/2019", ""}));

  grid.SetCells(1, 3, "S3b");  // Site of S3: reaches no formula
  save();
  expectFormulas({{"C2", false}, {"C3", true}, {"C4", true}, {"E2", false}});
  EXPECT_NE(PartOf(File("resave.xlsx"), sheetPart).find("t=\"array\" ref=\"E2:E4\">B2:B4*2</f>"), std::string::npos);

  grid.SetCells(2, 2, "3");  // Conc of S2
  save();
  expectFormulas({{"C2", false}, {"C3", false}, {"C4", true}, {"E2", false}});
  const TCells cells = SheetCells(File("resave.xlsx"), "Data");
  EXPECT_EQ(At(cells, 2, 2).Number, 2);
  EXPECT_EQ(At(cells, 3, 2).Number, 3);
  EXPECT_EQ(At(cells, 4, 1).Text, "S3b");
  EXPECT_EQ(At(cells, 4, 3).Number, 10.5);
  EXPECT_EQ(cells.count({2, 3}) + cells.count({3, 3}) + cells.count({2, 5}) + cells.count({3, 5}), 0u);
  // LibreOffice computes the new results, and openpyxl finds every formula
  // (tests/reference/workbook/libreoffice_reads_resaved.sh).
  const std::string others = ReadFileBytes(TestDataPath("workbook/resave_read_by_others.txt"));
  for (const char* line : {"S1,2,6,03/01/2019,4\nS2,3,9,03/05/2019,6\nS3b,3.5,10.5,03/25/2019,7\n", "Total\n25.5\n",
                           "Data C2 =B2*3\nData E2 =B2:B4*2\nData C3 =B3*3\nData C4 =B4*3\nSum A2 =SUM(Data!C2:C4)\n"})
    EXPECT_NE(others.find(line), std::string::npos) << line;

  // Exported, the formulas without a result are empty fields, not old numbers.
  grid.SetCells(1, 2, "S2b");
  ui.AnswerSave(File("resave.csv"));
  Main->SaveModifiedData();
  EXPECT_EQ(ReadFileBytes(File("resave.csv")),
            "Site,Conc,Triple,When,Twice\r\nS1,2,,1/03/2019,\r\nS2b,3,,5/03/2019,\r\nS3b,3.5,10.5,25/03/2019,\r\n");
}

// Conc retyped, then the data saved under a new name, not into their
// workbook: the new file held Triple's old result 4.5 as a number beside
// Conc 2. The results that the edit makes old are left out, in a text file
// as in a new workbook, and the grid shows them empty.
TEST_F(Workbooks, ASaveUnderANewNameLeavesOutTheResultsAnEditMadeOld) {
  fs::copy_file(TestDataPath("workbook/resave.xlsx"), File("resave.xlsx"));
  for (const char* name : {"new.csv", "new.xlsx"}) {
    SCOPED_TRACE(name);
    TChooserAnswer answer{"Data", {}};
    ui.AnswerModal(std::ref(answer));
    Open("resave.xlsx");
    TCellGridModel& grid = *Main->DataGrid;
    grid.SetCells(2, 1, "2");
    ui.Messages.clear();
    ui.AnswerSave(File(name));
    Main->SaveModifiedData();
    EXPECT_TRUE(ui.Messages.empty());
    EXPECT_EQ(Row(grid, 1), (std::vector<std::string>{"1", "S1", "2", "", "1/03/2019", ""}));
    EXPECT_EQ(Row(grid, 2), (std::vector<std::string>{"2", "S2", "2.5", "7.5", "5/03/2019", ""}));
    if (std::string(name) == "new.csv") {
      EXPECT_EQ(ReadFileBytes(File(name)),
                "Site,Conc,Triple,When,Twice\r\nS1,2,,1/03/2019,\r\nS2,2.5,7.5,5/03/2019,\r\nS3,3.5,10.5,25/03/2019,\r\n");
    } else {
      const TCells cells = SheetCells(File(name), "Sheet1");
      EXPECT_EQ(At(cells, 2, 2).Number, 2);
      EXPECT_EQ(cells.count({2, 3}) + cells.count({2, 5}) + cells.count({3, 5}), 0u);
      EXPECT_EQ(At(cells, 3, 3).Number, 7.5);
    }
    // The workbook the data came from is as it was.
    EXPECT_EQ(ReadFileBytes(File("resave.xlsx")), ReadFileBytes(TestDataPath("workbook/resave.xlsx")));
  }
}

// The date order chosen under File > Preferences applies to files opened
// later, and the grid still showed "1/03/2019"; but one edit and a save into
// the workbook read every date in the new order: 1 March 2019 became 3
// January, and in the other order 25/03/2019 no date at all (a text). The
// dates keep the order the file was read with, for the cells the user left
// and the dates typed alike, in the workbook and in a new one.
TEST_F(Workbooks, ADateOrderChosenWhileAWorkbookIsOpenChangesNoDate) {
  struct TCase {
    bool readMonthFirst;
    std::vector<std::string> shown;  // the dates as the grid shows them
    std::string typed;               // 6 March 2019, typed in that order
  };
  const std::vector<TCase> cases = {
      {false, {"1/03/2019", "5/03/2019", "25/03/2019"}, "6/03/2019"},
      {true, {"03/1/2019", "03/5/2019", "03/25/2019"}, "03/6/2019"},
  };
  using K = TSheetValue::TKind;
  const std::vector<double> dates = {EncodeDate(2019, 3, 1), EncodeDate(2019, 3, 6), EncodeDate(2019, 3, 25)};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.readMonthFirst ? "read month first" : "read day first");
    fs::remove(File("dates.xlsx"));
    fs::copy_file(TestDataPath("workbook/resave.xlsx"), File("dates.xlsx"));
    ShortDateFormat = c.readMonthFirst ? "mm/d/yy" : "d/mm/yy";
    TChooserAnswer answer{"Data", {}};
    ui.AnswerModal(std::ref(answer));
    Open("dates.xlsx");
    TCellGridModel& grid = *Main->DataGrid;
    for (int r = 1; r <= 3; ++r) ASSERT_EQ(grid.Cells(4, r), c.shown[static_cast<size_t>(r - 1)]);
    // The other order, chosen as the user does.
    ui.AnswerModal([&](TModalForm&) {
      (c.readMonthFirst ? SetDecimalPlaces->DayFirstBtn : SetDecimalPlaces->MonthFirstBtn)->setChecked(true);
      return mrOk;
    });
    ui.AnswerMessage(mrOk);
    Main->DateFormatClick();
    // It waits for the next file; the data keep the order they were read with.
    ASSERT_EQ(Main->NextDateFormat, c.readMonthFirst ? "d/mm/yy" : "mm/d/yy");
    ASSERT_EQ(ShortDateFormat, c.readMonthFirst ? "mm/d/yy" : "d/mm/yy");
    grid.SetCells(1, 1, "S1b");
    grid.SetCells(4, 2, c.typed);
    ui.Messages.clear();
    ui.AnswerSave(File("dates.xlsx"));
    ui.AnswerMessage(mrYes);
    Main->SaveModifiedData();
    EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("dates.xlsx"));
    EXPECT_TRUE(TMyExcel().WriteBiffFile(grid, 0, 1, File("new.xlsx"), &Main->SheetPlacement));
    for (const char* name : {"dates.xlsx", "new.xlsx"}) {
      SCOPED_TRACE(name);
      const TCells cells = SheetCells(File(name), std::string(name) == "new.xlsx" ? "Sheet1" : "Data");
      for (int r = 2; r <= 4; ++r) {
        EXPECT_EQ(At(cells, r, 4).Kind, K::Date) << r;
        EXPECT_EQ(At(cells, r, 4).Number, dates[static_cast<size_t>(r - 2)]) << r;
      }
    }
    // The grid still shows them as read; the preference holds for the next file.
    EXPECT_EQ(grid.Cells(4, 3), c.shown[2]);
    EXPECT_EQ(Main->NextDateFormat, c.readMonthFirst ? "d/mm/yy" : "mm/d/yy");
    Main->NextDateFormat.clear();
  }
}

// openpyxl writes texts inline: " " and "  " became empty cells in every
// row a save into the workbook passed through (the program's own new .xlsx
// alike), and "line1\r\nline2" came back without its carriage return.
// Untouched texts are written as read, in the edited row and beside it.
TEST_F(Workbooks, UntouchedInlineTextsKeepTheirBlanksAndCarriageReturns) {
  fs::copy_file(TestDataPath("workbook/inline_kept.xlsx"), File("inline.xlsx"));
  Open("inline.xlsx");
  ASSERT_TRUE(ui.Messages.empty());
  TCellGridModel& grid = *Main->DataGrid;
  const std::vector<std::string> notes = {" ", "  ", "line1\r\nline2"};
  for (int r = 1; r <= 3; ++r) ASSERT_EQ(grid.Cells(3, r), notes[static_cast<size_t>(r - 1)]) << r;
  grid.SetCells(1, 1, "S1b");
  ui.AnswerSave(File("inline.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  ASSERT_EQ(ui.MessageTexts(), ReplaceQuestion("inline.xlsx"));
  TCells cells = SheetCells(File("inline.xlsx"), "Data");
  EXPECT_EQ(At(cells, 2, 1).Text, "S1b");
  for (int r = 2; r <= 4; ++r) {
    EXPECT_EQ(At(cells, r, 3).Kind, TSheetValue::TKind::Text) << r;
    EXPECT_EQ(At(cells, r, 3).Text, notes[static_cast<size_t>(r - 2)]) << r;
  }
  EXPECT_NE(PartOf(File("inline.xlsx"), "xl/worksheets/sheet1.xml").find("line1&#13;\nline2"), std::string::npos);
  // openpyxl reads them so (tests/reference/workbook/libreoffice_reads_resaved.sh).
  EXPECT_NE(ReadFileBytes(TestDataPath("workbook/resave_read_by_others.txt"))
                .find("inline.xlsx [[\"'S1b'\", 'datetime.time(8, 30, 15, 500000)', \"' '\"], [\"'S2'\", "
                      "'datetime.time(17, 5, 0, 250000)', \"'  '\"], [\"'S3'\", 'datetime.time(9, 0)', "
                      "\"'line1\\\\r\\\\nline2'\"]]"),
            std::string::npos);

  // The program's own new workbook, then a save into it: its texts of
  // blanks stay.
  ASSERT_TRUE(TMyExcel().WriteBiffFile(grid, 0, 1, File("own.xlsx")));
  Open("own.xlsx");
  Main->DataGrid->SetCells(1, 2, "S2b");
  ui.Messages.clear();
  ui.AnswerSave(File("own.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  ASSERT_EQ(ui.MessageTexts(), ReplaceQuestion("own.xlsx"));
  cells = SheetCells(File("own.xlsx"), "Sheet1");
  EXPECT_EQ(At(cells, 3, 1).Text, "S2b");
  for (int r = 2; r <= 3; ++r) EXPECT_EQ(At(cells, r, 3).Text, notes[static_cast<size_t>(r - 2)]) << r;
}

// Saved into another workbook (a copy, filled from A1), 8:30:15.5 (as openpyxl
// stores it, a hair less), shown as "8:30:15", was written as 8:30:15. A time whose text the grid still
// shows keeps its value there, as it does in a save into its own workbook.
TEST_F(Workbooks, TimesOfDayKeepTheirFractionsOfASecond) {
  using K = TSheetValue::TKind;
  fs::copy_file(TestDataPath("workbook/inline_kept.xlsx"), File("times.xlsx"));
  fs::copy_file(File("times.xlsx"), File("copy.xlsx"));
  const TCells read = SheetCells(File("times.xlsx"), "Data");
  ASSERT_EQ(At(read, 2, 2).Kind, K::Time);
  Open("times.xlsx");
  TCellGridModel& grid = *Main->DataGrid;
  ASSERT_EQ(grid.Cells(2, 1), "8:30:15.5");  // 0.3543460648148148 of a day
  grid.SetCells(1, 1, "S1b");
  grid.SetCells(2, 3, "9:15:00");  // typed: the time shown
  // Another workbook (a copy), filled from A1; then the workbook the data
  // came from.
  ASSERT_TRUE(TMyExcel().WriteWorkbook(grid, 0, 1, "Data", File("copy.xlsx"), nullptr));
  ui.AnswerSave(File("times.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  ASSERT_EQ(ui.MessageTexts(), ReplaceQuestion("times.xlsx"));
  for (const char* name : {"copy.xlsx", "times.xlsx"}) {
    SCOPED_TRACE(name);
    const TCells cells = SheetCells(File(name), "Data");
    EXPECT_EQ(At(cells, 2, 1).Text, "S1b");
    EXPECT_EQ(At(cells, 2, 2).Kind, K::Time);
    EXPECT_EQ(At(cells, 2, 2).Number, At(read, 2, 2).Number);
    EXPECT_EQ(At(cells, 3, 2).Number, At(read, 3, 2).Number);
    EXPECT_EQ(At(cells, 4, 2).Kind, K::Time);
    EXPECT_EQ(At(cells, 4, 2).Number, (9 * 3600 + 15 * 60) / 86400.0);
    // openpyxl reads the fractions (tests/reference/workbook/libreoffice_reads_resaved.sh).
    EXPECT_NE(ReadFileBytes(TestDataPath("workbook/resave_read_by_others.txt"))
                  .find(std::string(name) + " [[\"'S1b'\", 'datetime.time(8, 30, 15, 500000)', \"' '\"], [\"'S2'\", "
                                            "'datetime.time(17, 5, 0, 250000)', \"'  '\"], [\"'S3'\", "
                                            "'datetime.time(9, 15)'"),
              std::string::npos);
  }
}

// Times 8:30:15.5, 8:30:16.5 and date-times 10:20:30.25, untouched, were
// written to the second (8:30:16, 10:20:30) into another workbook, a new
// .xlsx, an .xls and a .csv, and into a copy whose rows had moved: the grid
// showed them rounded, and a save keeps exact values only at the places
// they were read from. The grid shows the milliseconds, every save writes
// them (tests/reference/workbook/make_fraction_fixtures.py; openpyxl and R
// read them back in tests/reference/workbook/readers_read_fractions.sh).
TEST_F(Workbooks, TimesKeepTheirFractionsOfASecondInEverySave) {
  using K = TSheetValue::TKind;
  fs::copy_file(TestDataPath("workbook/fractions.xlsx"), File("fractions.xlsx"));
  fs::copy_file(TestDataPath("workbook/fractions.xlsx"), File("other.xlsx"));
  Open("fractions.xlsx");
  ASSERT_TRUE(ui.Messages.empty());
  TCellGridModel& grid = *Main->DataGrid;
  EXPECT_EQ(grid.Cells(2, 1), "8:30:15.5");
  EXPECT_EQ(grid.Cells(2, 2), "8:30:16.5");
  EXPECT_EQ(grid.Cells(2, 3), "9:00:00");
  EXPECT_EQ(grid.Cells(3, 1), "1/03/2019 10:20:30.25");
  EXPECT_EQ(grid.Cells(3, 3), "25/03/2019 11:00:00");
  // S1 moves below S3: no sheet row holds what it held.
  grid.MoveRow(1, 3);
  ASSERT_EQ(grid.Cells(1, 3), "S1");
  const double kMs = 86400000.0;
  const std::vector<long long> times = {30616500, 32400000, 30615500};   // S2, S3, S1
  const std::vector<long long> clocks = {37230750, 39600000, 37230250};  // their date-times' times
  const std::vector<double> days = {43529, 43549, 43525};
  struct TSave {
    const char* name;
    std::function<bool()> save;
  };
  const std::vector<TSave> saves = {
      {"other.xlsx", [&] { return TMyExcel().WriteWorkbook(grid, 0, 1, "Data", File("other.xlsx"), nullptr); }},
      {"new.xlsx", [&] { return TMyExcel().WriteBiffFile(grid, 0, 1, File("new.xlsx")); }},
      {"new.xls", [&] { return TMyExcel().WriteBiffFile(grid, 0, 1, File("new.xls")); }},
  };
  for (const TSave& save : saves) {
    SCOPED_TRACE(save.name);
    ASSERT_TRUE(save.save());
    TWorkbook book;
    ASSERT_TRUE(book.Open(File(save.name))) << book.Error;
    TSheetValues values;
    ASSERT_TRUE(book.ReadSheet(0, values)) << book.Error;
    TCells cells;
    for (const TSheetValue& v : values.Cells) cells[{v.Row, v.Col}] = v;
    for (int r = 2; r <= 4; ++r) {
      const size_t i = static_cast<size_t>(r - 2);
      EXPECT_EQ(At(cells, r, 2).Kind, K::Time) << r;
      EXPECT_EQ(std::llround(At(cells, r, 2).Number * kMs), times[i]) << r;
      EXPECT_EQ(At(cells, r, 3).Kind, K::Date) << r;
      EXPECT_EQ(std::floor(At(cells, r, 3).Number), days[i]) << r;
      EXPECT_EQ(std::llround((At(cells, r, 3).Number - days[i]) * kMs), clocks[i]) << r;
    }
  }
  // A text file holds what the cells hold.
  ui.AnswerSave(File("times.csv"));
  Main->SaveModifiedData();
  EXPECT_EQ(ReadFileBytes(File("times.csv")),
            "Site,At,When,Conc\r\nS2,8:30:16.5,5/03/2019 10:20:30.75,2.5\r\nS3,9:00:00,25/03/2019 11:00:00,3.5\r\n"
            "S1,8:30:15.5,1/03/2019 10:20:30.25,1.5\r\n");
  // Read back, the text file's times are the same values.
  Open("times.csv");
  ASSERT_TRUE(TMyExcel().WriteBiffFile(*Main->DataGrid, 0, 1, File("again.xlsx")));
  const TCells again = SheetCells(File("again.xlsx"), "Sheet1");
  EXPECT_EQ(std::llround(At(again, 4, 2).Number * kMs), times[2]);
  EXPECT_EQ(std::llround((At(again, 4, 3).Number - days[2]) * kMs), clocks[2]);
  // Other programs read the fractions in every file (readers_read_fractions.sh).
  const std::string others = ReadFileBytes(TestDataPath("workbook/fractions_read_by_others.txt"));
  for (const char* read : {"'datetime.time(8, 30, 15, 500000)', 'datetime.datetime(2019, 3, 1, 10, 20, 30, 250000)'",
                           "S1 30615.5 37230.25", "[1] \"08:30:16.500\" \"09:00:00.000\" \"08:30:15.500\""})
    EXPECT_NE(others.find(read), std::string::npos) << read;
}

// A shared formula's cells each refer to what its first refers to, moved
// by their distance from it: one edit dropped the results of every cell of
// every shared range it reached (30 in a user's sheet). Only the cells that
// refer to the edited one lose theirs; "$" ends do not move.
TEST_F(Workbooks, AnEditReachesOnlyTheCellsOfASharedFormulaThatReferToIt) {
  // B: =A2*2 down; C: =$A$2+A2 down; D: =SUM(A$2:A2), a running sum; E:
  // =A$2*2, every cell over A2 alone.
  std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Value</t></is></c>";
  for (const char* name : {"B", "C", "D", "E"})
    rows += std::string("<c r=\"") + name + "1\" t=\"inlineStr\"><is><t>" + name + "</t></is></c>";
  rows += "</row>";
  for (int r = 2; r <= 6; ++r) {
    const std::string n = std::to_string(r);
    auto shared = [&](const char* col, int si, const char* text) {
      return std::string("<c r=\"") + col + n + "\"><f t=\"shared\" si=\"" + std::to_string(si) + "\"" +
             (r == 2 ? std::string(" ref=\"") + col + "2:" + col + "6\">" + text + "</f>" : "/>") + "<v>1</v></c>";
    };
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>" + shared("B", 0, "A2*2") +
            shared("C", 1, "$A$2+A2") + shared("D", 2, "SUM(A$2:A2)") + shared("E", 3, "A$2*2") + "</row>";
  }
  struct TCase {
    int row;                           // the sheet row whose A cell is edited
    std::set<std::string> reached;     // the cells left without a result
  };
  const std::vector<TCase> cases = {
      {4, {"B4", "C4", "D4", "D5", "D6"}},
      {2, {"B2", "C2", "C3", "C4", "C5", "C6", "D2", "D3", "D4", "D5", "D6", "E2", "E3", "E4", "E5", "E6"}},
      {6, {"B6", "C6", "D6"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.row);
    TXlsxParts parts;
    parts.Sheet = WorksheetXml(rows);
    fs::remove(File("shared.xlsx"));
    ASSERT_TRUE(WriteXlsx(File("shared.xlsx"), parts));
    Open("shared.xlsx");
    ASSERT_EQ(Main->DataGrid->Cells(1, c.row - 1), std::to_string(c.row));
    Main->DataGrid->SetCells(1, c.row - 1, "10");
    ui.AnswerSave(File("shared.xlsx"));
    ui.AnswerMessage(mrYes);
    Main->SaveModifiedData();
    const TCells cells = SheetCells(File("shared.xlsx"), "Data");
    std::set<std::string> without;
    for (int r = 2; r <= 6; ++r)
      for (int col = 2; col <= 5; ++col)
        if (!cells.count({r, col})) without.insert(CellName(r, col));
    EXPECT_EQ(without, c.reached);
    // The grid shows no old result where the workbook holds none.
    for (const std::string& ref : c.reached) {
      int r = 0, col = 0;
      ASSERT_EQ(ParseCellRef(ref, r, col), TCellRefKind::Cell);
      EXPECT_EQ(Main->DataGrid->Cells(col, r - 1), "") << ref;
    }
  }
}

namespace {
// The question before a save over a file that another program saved since
// the data were read.
std::string ChangedOnDiskQuestion(const std::string& name) {
  return name + " has changed on disk since it was read: another program (or another copy of this one) saved it.\r"
                "Replace it with the data here? What was saved to it since would be lost.\r"
                "No keeps it as it is, and the data can be saved under another name.";
}

// Each cell's formula as the worksheet part holds it, without its result:
// "f" for none, "=B3*3" for its own, "=shared" for a cell of a shared one.
std::string FormulaIn(const std::string& sheetXml, const std::string& ref) {
  const std::string cell = CellXml(sheetXml, ref);
  const size_t f = cell.find("<f");
  if (f == std::string::npos) return "none";
  const size_t open = cell.find('>', f);
  if (cell[open - 1] == '/') return "=shared";
  return "=" + cell.substr(open + 1, cell.find("</f>", open) - open - 1);
}
}  // namespace

// openpyxl's workbook with Triple =B2*3 shared over C2:C9, Next =C2+1, the
// array formula {=B2:B5*10} over E2:E5, F2 =Calc!A1 and F3 =TotalConc (a
// defined name): B3 edited and saved (the formulas it reaches kept without
// their results, which the grid empties), then LibreOffice opened and saved
// the workbook, computing them. The next save, of A6 alone, took the
// emptied cells for cells the user had cleared: C3, D3, F2 and F3 lost
// their formulas and E2:E5 became empty values. What the program emptied
// is no edit, and a formula's cell is written only when the grid shows
// another text than it did (tests/reference/workbook/
// make_untouched_formulas.py; LibreOffice's save:
// libreoffice_resaves_untouched.sh). Five saves in all, as a user makes
// them.
TEST_F(Workbooks, AfterAnotherProgramSavedTheWorkbookANewSaveKeepsItsFormulas) {
  fs::copy_file(TestDataPath("workbook/untouched_formulas.xlsx"), File("untouched.xlsx"));
  TChooserAnswer answer{"Data", {}};
  ui.AnswerModal(std::ref(answer));
  Open("untouched.xlsx");
  ASSERT_TRUE(ui.Messages.empty());
  TCellGridModel& grid = *Main->DataGrid;
  // Into the workbook, Yes to each of `questions`.
  auto save = [&](int questions) {
    ui.Messages.clear();
    ui.AnswerSave(File("untouched.xlsx"));
    for (int i = 0; i < questions; ++i) ui.AnswerMessage(mrYes);
    Main->SaveModifiedData();
  };
  ASSERT_EQ(Row(grid, 2), (std::vector<std::string>{"2", "S2", "2.5", "7.5", "8.5", "25", "40"}));
  grid.SetCells(2, 2, "3");  // B3
  save(1);
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("untouched.xlsx"));
  EXPECT_EQ(Row(grid, 1), (std::vector<std::string>{"1", "S1", "1.5", "4.5", "5.5", "", ""}));
  EXPECT_EQ(Row(grid, 2), (std::vector<std::string>{"2", "S2", "3", "", "", "", ""}));
  // tests/reference/workbook/libreoffice_resaves_untouched.sh has
  // LibreOffice open and save this one.
  fs::copy_file(File("untouched.xlsx"), File("first.xlsx"));
  fs::copy_file(TestDataPath("workbook/untouched_formulas_lo.xlsx"), File("untouched.xlsx"),
                fs::copy_options::overwrite_existing);

  grid.SetCells(1, 5, "S5b");  // A6
  save(1);
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{ChangedOnDiskQuestion("untouched.xlsx")});
  EXPECT_FALSE(Main->DataIsModified());
  const std::string xml = PartOf(File("untouched.xlsx"), "xl/worksheets/sheet1.xml");
  for (const auto& [ref, formula] : std::vector<std::pair<std::string, std::string>>{
           {"C2", "=B2*3"}, {"C3", "=B3*3"}, {"C9", "=B9*3"}, {"D3", "=C3+1"}, {"F2", "=Calc!A1"}, {"F3", "=TotalConc"}})
    EXPECT_EQ(FormulaIn(xml, ref), formula) << ref;
  EXPECT_NE(xml.find("ref=\"E2:E5\""), std::string::npos);
  // Their results are LibreOffice's, of B3 = 3; A6 reaches none of them.
  const TCells cells = SheetCells(File("untouched.xlsx"), "Data");
  EXPECT_EQ(At(cells, 6, 1).Text, "S5b");
  const std::vector<std::tuple<int, int, double>> results = {
      {3, 3, 9}, {3, 4, 10}, {2, 5, 15}, {3, 5, 30}, {5, 5, 45}, {2, 6, 6}, {3, 6, 40.5}};
  for (const auto& [row, col, number] : results) EXPECT_EQ(At(cells, row, col).Number, number) << CellName(row, col);

  // A third save, of C4 typed over: that cell alone loses its formula.
  grid.SetCells(3, 3, "99");
  save(1);
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("untouched.xlsx"));
  const std::string third = PartOf(File("untouched.xlsx"), "xl/worksheets/sheet1.xml");
  EXPECT_EQ(FormulaIn(third, "C4"), "none");
  EXPECT_EQ(At(SheetCells(File("untouched.xlsx"), "Data"), 4, 3).Number, 99);
  for (const char* ref : {"C3", "C5", "D3", "D4", "F2", "F3"}) EXPECT_NE(FormulaIn(third, ref), "none") << ref;

  // E4 typed over: the array formula becomes LibreOffice's results, which
  // the grid never showed; a later save keeps them.
  grid.SetCells(5, 3, "77");
  save(2);
  EXPECT_EQ(ui.Messages.size(), 2u);
  grid.SetCells(2, 5, "6");  // B6
  save(1);
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("untouched.xlsx"));
  const TCells fifth = SheetCells(File("untouched.xlsx"), "Data");
  const std::vector<std::pair<int, double>> tens = {{2, 15}, {3, 30}, {4, 77}, {5, 45}};
  for (const auto& [row, number] : tens) EXPECT_EQ(At(fifth, row, 5).Number, number) << row;
  EXPECT_EQ(At(fifth, 6, 2).Number, 6);
  EXPECT_EQ(FormulaIn(PartOf(File("untouched.xlsx"), "xl/worksheets/sheet1.xml"), "C6"), "=B6*3");
  // LibreOffice computes every formula of what the saves leave, and
  // openpyxl reads them (tests/reference/workbook/libreoffice_resaves_untouched.sh).
  const std::string others = ReadFileBytes(TestDataPath("workbook/untouched_read_by_others.txt"));
  for (const char* line : {"S1,1.5,4.5,5.5,15,6\nS2,3,9,10,30,41\nS3,3.5,99,100,77,\nS4,4.5,13.5,14.5,45,\n"
                           "S5b,6,18,19,,\n",
                           "Data F2 =Calc!A1\nData C3 =B3*3\nData D3 =C3+1\nData F3 =TotalConc\nData D4 =C4+1\n"
                           "Data C5 =B5*3\n"})
    EXPECT_NE(others.find(line), std::string::npos) << line;
}

// Triple =B2*3 shared over C2:C9: C2 typed over (with B3 edited) turned
// the whole shared formula into its values, C3 the old 7.5 beside B3 = 3.
// Each other cell keeps the formula as it reads it, so none needs a value.
// An array formula one of whose cells is typed over becomes its values
// only where each is known to be current: not when a cell it uses changes
// too, nor when an earlier save left it without results; the save is then
// refused, saying which cells and what to do.
TEST_F(Workbooks, FormulasOverSeveralCellsNeverBecomeValuesTheyWouldNotGive) {
  TCellGridModel* grid = nullptr;
  auto open = [&] {
    fs::remove(File("spans.xlsx"));
    fs::copy_file(TestDataPath("workbook/untouched_formulas.xlsx"), File("spans.xlsx"));
    TChooserAnswer answer{"Data", {}};
    ui.AnswerModal(std::ref(answer));
    Open("spans.xlsx");
    grid = Main->DataGrid;
    ui.Messages.clear();
  };
  // Yes to the replace question, and to the question of what goes when
  // there is one.
  auto save = [&](bool lossAsked) {
    ui.Messages.clear();
    ui.AnswerSave(File("spans.xlsx"));
    ui.AnswerMessage(mrYes);
    if (lossAsked) ui.AnswerMessage(mrYes);
    Main->SaveModifiedData();
  };
  const std::string sheetPart = "xl/worksheets/sheet1.xml";

  open();
  grid->SetCells(2, 2, "3");  // B3
  grid->SetCells(3, 1, "5");  // C2, the shared formula's first cell
  save(false);
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("spans.xlsx"));
  std::string xml = PartOf(File("spans.xlsx"), sheetPart);
  EXPECT_EQ(FormulaIn(xml, "C2"), "none");
  for (int r = 3; r <= 9; ++r)
    EXPECT_EQ(FormulaIn(xml, "C" + std::to_string(r)), "=B" + std::to_string(r) + "*3") << r;
  TCells cells = SheetCells(File("spans.xlsx"), "Data");
  EXPECT_EQ(At(cells, 2, 3).Number, 5);
  EXPECT_EQ(cells.count({3, 3}), 0u);  // C3 is computed anew
  EXPECT_EQ(At(cells, 4, 3).Number, 10.5);
  EXPECT_EQ(cells.count({2, 4}) + cells.count({3, 4}), 0u);  // D2 and D3 too

  const std::string original = ReadFileBytes(TestDataPath("workbook/untouched_formulas.xlsx"));
  auto refused = [&](const std::string& why) {
    EXPECT_EQ(ui.MessageTexts(),
              (std::vector<std::string>{ReplaceQuestion("spans.xlsx")[0],
                                        "Excel sheet not saved\r" + why + "\r" + File("spans.xlsx") +
                                            " is left as it was: save the data under a new name."}));
  };
  open();
  grid->SetCells(2, 2, "3");   // B3, which the array formula uses
  grid->SetCells(5, 3, "77");  // E4
  save(false);
  refused("The array formula of E2:E5 would become its values, as E4 is written, but the values of E2, E3 and E5 "
          "would not be current: cells it uses are changed too. Leave E4 as it was to keep the array formula, or "
          "open the workbook in a spreadsheet program, let it compute the formulas and save it there, then save the "
          "data again.");
  EXPECT_EQ(ReadFileBytes(File("spans.xlsx")), original);

  // B3 saved first: the array formula stays, without its results.
  grid->SetCells(5, 3, "35");
  save(false);
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("spans.xlsx"));
  grid->SetCells(5, 3, "77");
  save(false);
  refused("The array formula of E2:E5 would become its values, as E4 is written, but the values of E2, E3 and E5 "
          "would not be current: they have no result (an earlier save left the formula to be computed). Leave E4 as "
          "it was to keep the array formula, or open the workbook in a spreadsheet program, let it compute the "
          "formulas and save it there, then save the data again.");
  xml = PartOf(File("spans.xlsx"), sheetPart);
  EXPECT_NE(xml.find("ref=\"E2:E5\""), std::string::npos);

  // Its results current, the array formula becomes them after the question.
  grid->SetCells(5, 3, "");  // E4 as the save left it: nothing to save
  open();
  grid->SetCells(5, 3, "77");
  save(true);
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{ReplaceQuestion("spans.xlsx")[0],
                                      "Saving the data into worksheet \"Data\" of " + File("spans.xlsx") +
                                          " would lose what the program cannot keep of it:\r- the array formula of "
                                          "E2:E5, which becomes its values\rReplace it anyway? No keeps the file as it "
                                          "is, and the data can be saved under a new name."}));
  cells = SheetCells(File("spans.xlsx"), "Data");
  const std::vector<std::pair<int, double>> tens = {{2, 15}, {3, 25}, {4, 77}, {5, 45}};
  for (const auto& [row, number] : tens) EXPECT_EQ(At(cells, row, 5).Number, number) << row;
  EXPECT_EQ(PartOf(File("spans.xlsx"), sheetPart).find("t=\"array\""), std::string::npos);
}

// Table T with Triple =T[[#This Row],[Conc]]*3 and Label
// =T[[#This Row],[Site]]&"!", SUM(T[Conc]) and COUNTA(T[Site]) beside it,
// and in each row INDIRECT("B"&ROW())*2 and OFFSET(A2,0,2): one Conc
// edited dropped every result of the sheet. Only those the edit reaches
// go: its row's Triple, INDIRECT and OFFSET, and the sum of Conc
// (tests/reference/workbook/make_untouched_formulas.py).
TEST_F(Workbooks, AnEditOfATableDropsOnlyTheResultsItReaches) {
  fs::copy_file(TestDataPath("workbook/reach_known.xlsx"), File("reach.xlsx"));
  Open("reach.xlsx");
  ASSERT_TRUE(ui.Messages.empty());
  TCellGridModel& grid = *Main->DataGrid;
  ASSERT_EQ(grid.Cells(2, 3), "6");  // B4
  grid.SetCells(2, 3, "7");
  ui.AnswerSave(File("reach.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("reach.xlsx"));
  const TCells cells = SheetCells(File("reach.xlsx"), "Data");
  std::set<std::string> without;
  for (int r = 2; r <= 6; ++r)
    for (int col : {3, 4, 6, 7, 8})
      if (!cells.count({r, col}) && (col != 6 || r <= 3)) without.insert(CellName(r, col));
  EXPECT_EQ(without, (std::set<std::string>{"C4", "F2", "G4", "H4"}));
  EXPECT_EQ(At(cells, 3, 3).Number, 12);
  EXPECT_EQ(At(cells, 3, 6).Number, 5);
  // LibreOffice computes them all (libreoffice_resaves_untouched.sh).
  EXPECT_NE(ReadFileBytes(TestDataPath("workbook/untouched_read_by_others.txt"))
                .find("S1,2,6,S1!,,31,4,6\nS2,4,12,S2!,,5,8,12\nS3,7,21,S3!,,,14,21\n"),
            std::string::npos);
}

// A formula in every row whose reference only a calculation tells
// (INDIRECT("A"&B2)) counts as reached, and so do the formulas over it;
// but past a few thousand rows the search checked every other formula
// against each of them, passed its budget and dropped every result of the
// sheet. Column D, over A alone, keeps its results but the edited row's.
TEST_F(Workbooks, AFormulaInEveryRowThatCannotBeToldDropsOnlyWhatUsesIt) {
  constexpr int kRows = 8000;
  std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Value</t></is></c></row>";
  for (int r = 2; r <= kRows; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\"><v>" + n +
            "</v></c><c r=\"C" + n + "\"><f>INDIRECT(\"A\"&amp;B" + n + ")</f><v>" + n + "</v></c><c r=\"D" + n +
            "\"><f>A" + n + "*2</f><v>1</v></c><c r=\"E" + n + "\"><f>C" + n + "+1</f><v>1</v></c></row>";
  }
  TXlsxParts parts;
  parts.Sheet = WorksheetXml(rows);
  ASSERT_TRUE(WriteXlsx(File("rows.xlsx"), parts));
  Open("rows.xlsx");
  Main->DataGrid->SetCells(1, 1, "5");  // A2
  ui.AnswerSave(File("rows.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  const TCells cells = SheetCells(File("rows.xlsx"), "Data");
  int c = 0, d = 0, e = 0;
  for (int r = 2; r <= kRows; ++r) {
    c += static_cast<int>(cells.count({r, 3}));
    d += static_cast<int>(cells.count({r, 4}));
    e += static_cast<int>(cells.count({r, 5}));
  }
  EXPECT_EQ(c, 0);
  EXPECT_EQ(e, 0);
  EXPECT_EQ(d, kRows - 2);
  EXPECT_EQ(cells.count({2, 4}), 0u);
}

// A shared formula whose first cell is written stays in each other cell,
// its text as that cell reads it: relative ends move, "$" ends, texts,
// function names and table columns do not.
TEST_F(Workbooks, ASharedFormulaWrittenOutKeepsWhatEachCellReferredTo) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"$A$2+A2", "$A$2+A4"},         {"SUM(A$2:A2)", "SUM(A$2:A4)"}, {"SUM(A:A)+SUM(2:2)", "SUM(A:A)+SUM(4:4)"},
      {"\"A2\"&A2", "\"A2\"&A4"},     {"LOG10(A2)", "LOG10(A4)"},     {"'My Data'!A2*Data!$A2", "'My Data'!A4*Data!$A4"},
      {"SUM(T[Value])+A1", "SUM(T[Value])+A3"}, {"1E+2*A2", "1E+2*A4"},
  };
  std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Value</t></is></c>";
  for (size_t k = 0; k < cases.size(); ++k)
    rows += "<c r=\"" + CellName(1, static_cast<int>(k) + 2) + "\" t=\"inlineStr\"><is><t>F" + std::to_string(k) +
            "</t></is></c>";
  rows += "</row>";
  for (int r = 2; r <= 4; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>" + std::to_string(r) + "</v></c>";
    for (size_t k = 0; k < cases.size(); ++k) {
      std::string text = cases[k].first;
      for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) text.insert(at + 1, "amp;");
      const std::string col = CellName(1, static_cast<int>(k) + 2).substr(0, 1);
      rows += "<c r=\"" + col + std::to_string(r) + "\"><f t=\"shared\" si=\"" + std::to_string(k) + "\"" +
              (r == 2 ? " ref=\"" + col + "2:" + col + "4\">" + text + "</f>" : "/>") + "<v>1</v></c>";
    }
    rows += "</row>";
  }
  TXlsxParts parts;
  parts.Sheet = WorksheetXml(rows);
  ASSERT_TRUE(WriteXlsx(File("moved.xlsx"), parts));
  Open("moved.xlsx");
  for (size_t k = 0; k < cases.size(); ++k) Main->DataGrid->SetCells(static_cast<int>(k) + 2, 1, "0");
  ui.AnswerSave(File("moved.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), ReplaceQuestion("moved.xlsx"));
  const std::string xml = PartOf(File("moved.xlsx"), "xl/worksheets/sheet1.xml");
  for (size_t k = 0; k < cases.size(); ++k) {
    const std::string col = CellName(1, static_cast<int>(k) + 2).substr(0, 1);
    EXPECT_EQ(FormulaIn(xml, col + "2"), "none");
    std::string expected = "=" + cases[k].second;
    for (size_t at = expected.find('&'); at != std::string::npos; at = expected.find('&', at + 1))
      expected.insert(at + 1, "amp;");
    EXPECT_EQ(FormulaIn(xml, col + "4"), expected) << cases[k].first;
  }
}

// openpyxl writes formulas without results, which the load reads as empty
// cells; another program then computed them, changed A4 and saved the
// workbook. The next save took the formula's cell for one the user had
// cleared and wrote it empty, its formula gone, and wrote A4 back as the
// grid showed it. Only the cell the user edited is written.
TEST_F(Workbooks, ASaveAfterAnotherProgramsWritesOnlyTheCellsTheUserEdited) {
  auto sheet = [](const std::string& result, const std::string& a4) {
    TXlsxParts parts;
    parts.Sheet = WorksheetXml(
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Value</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>Triple"
        "</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><f>A2*3</f>" + result + "</c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>2</v></c></row><row r=\"4\"><c r=\"A4\"><v>" + a4 + "</v></c></row>");
    return parts;
  };
  ASSERT_TRUE(WriteXlsx(File("computed.xlsx"), sheet("", "4")));
  Open("computed.xlsx");
  ASSERT_EQ(Main->DataGrid->Cells(2, 1), "");
  ASSERT_TRUE(WriteXlsx(File("computed.xlsx"), sheet("<v>3</v>", "40")));
  Main->DataGrid->SetCells(1, 2, "5");  // A3
  ui.Messages.clear();
  ui.AnswerSave(File("computed.xlsx"));
  ui.AnswerMessage(mrYes);
  Main->SaveModifiedData();
  EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{ChangedOnDiskQuestion("computed.xlsx")});
  EXPECT_EQ(FormulaIn(PartOf(File("computed.xlsx"), "xl/worksheets/sheet1.xml"), "B2"), "=A2*3");
  const TCells cells = SheetCells(File("computed.xlsx"), "Data");
  EXPECT_EQ(At(cells, 2, 2).Number, 3);
  EXPECT_EQ(At(cells, 3, 1).Number, 5);
  EXPECT_EQ(At(cells, 4, 1).Number, 40);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
