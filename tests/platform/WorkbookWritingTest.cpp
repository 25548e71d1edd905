// The temporary files that building a new workbook leaves: none once a
// stop ends the build, and those of a killed process swept at the next
// start, by the rule of the temporary files of saves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>
#include <thread>

#include "Streams.h"
#include "Workbook.h"
#include "XlsxBuilder.h"
#include "XlsxPackage.h"

namespace fs = std::filesystem;

namespace {
// The workbooks this process is building in the temporary folder.
int OwnWorkbookFiles() {
  const std::string prefix = WorkbookTempName(::getpid());
  int count = 0;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
  return count;
}

// A process that has ended: its id names no running process (until the
// system gives it again, long after).
long EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

struct TStopped {};

// Rows of numbers; the user stops the job when the packing starts.
class TStoppedWhilePacking : public TSheetRowSource {
public:
  int RowCount() const override { return 20000; }
  int ColCount() const override { return 8; }
  void Row(int r, TSheetRow& row) override {
    for (int c = 0; c < 8; ++c) {
      TSheetValue v;
      v.Kind = TSheetValue::TKind::Number;
      v.Number = (r * 8 + c) / 3.0;  // most need 17 digits: the sheet is patched after the packing
      row.push_back(v);
    }
  }
  void Packing() override { Packed = true; }
  void Waiting() override {
    ++Waits;
    if (Stop) throw TStopped();
  }
  bool Stop = true, Packed = false;
  int Waits = 0;
};
}  // namespace

// Cancel clicked while a new .xlsx was "Packing the workbook..." was not
// heard: the file was written. The packing hears its source now; a stop
// ends the build at once, and the workbook in the temporary folder goes
// when the packing, left to end on its own, is over.
TEST(NewWorkbook, AStopWhilePackingKeepsNothing) {
  TStoppedWhilePacking rows;
  std::string package = "old", error;
  EXPECT_THROW(NewXlsxPackage(rows, package, error), TStopped);
  EXPECT_TRUE(rows.Packed);
  EXPECT_EQ(rows.Waits, 1);
  EXPECT_TRUE(package.empty() || package == "old");
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (OwnWorkbookFiles() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(OwnWorkbookFiles(), 0);

  // Not stopped, the packing is waited for and the package is whole.
  rows.Stop = false;
  rows.Waits = 0;
  ASSERT_TRUE(NewXlsxPackage(rows, package, error)) << error;
  EXPECT_GE(rows.Waits, 1);
  const std::string written =
      (fs::temp_directory_path() / ("quill_packed_" + std::to_string(::getpid()) + ".xlsx")).string();
  WriteFileBytes(written, package);
  TWorkbook book;
  TSheetValues values;
  ASSERT_TRUE(book.Open(written) && book.ReadSheet(0, values)) << book.Error;
  fs::remove(written);
  ASSERT_EQ(values.Cells.size(), 20000u * 8);
  EXPECT_EQ(values.Cells[9].Number, 9 / 3.0);  // every digit, as patched
  EXPECT_EQ(OwnWorkbookFiles(), 0);
}

// kill -9 during a save of a new .xlsx left its workbook (tens of MB) in
// the temporary folder for good. What a process of this machine that has
// ended left goes; so does anything untouched for a day of another
// machine. The files of running processes, fresh ones of other machines,
// folders and other names stay. The sweep also took the user's own files
// a day old whose names only began like ours (quill_workbook_report.xlsx):
// only a whole name of ours holding what a workbook being built holds
// goes, and untagged names of earlier versions, which a user may have
// chosen, stay.
TEST(NewWorkbook, LeftoverWorkbooksAreSweptByTheRuleOfSaves) {
  const fs::path folder = fs::temp_directory_path() / ("quill_sweep_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto dayOld = fs::file_time_type::clock::now() - std::chrono::hours(25);
  const struct {
    std::string Name;
    bool Old, Removed;
    std::string Holds = "PK\x03\x04\x14";
  } cases[] = {
      {WorkbookTempName(EndedProcess()) + "a1B2c3", false, true},
      {WorkbookTempName(EndedProcess()) + "e7F8g9", false, true, ""},  // killed before its first byte
      {WorkbookTempName(::getpid()) + "a1B2c3", false, false},
      {WorkbookTempName(::getpid()) + "d4E5f6", true, false},  // this process's, however old
      {WorkbookTempName(1) + "a1B2c3", false, false},          // a process that runs
      {"quill_workbook_a1B2c3", false, false},
      {"quill_workbook_d4E5f6", true, false},  // untagged: whose, nobody knows
      {"quill_workbook_report.xlsx", true, false},
      {"quill_workbook_otherhost~0123456789ab.4242-a1B2c3", false, false},
      {"quill_workbook_otherhost~0123456789ab.4243-a1B2c3", true, true},
      {"quill_workbook_otherhost~0123456789ab.4244-a1B2c3", true, false, "Site,Value\n"},  // no workbook
      {"quill_workbook_otherhost~0123456789ab.4245-a1B2c3.xlsx", true, false},
      {"quill_workbook_old~2024.4246-a1B2c3", true, false},
      {"notes.txt", true, false},
  };
  for (const auto& c : cases) {
    WriteFileBytes((folder / c.Name).string(), c.Holds);
    if (c.Old) fs::last_write_time(folder / c.Name, dayOld);
  }
  fs::create_directories(folder / "quill_workbook_folder");  // no file
  fs::last_write_time(folder / "quill_workbook_folder", dayOld);

  int removed = 0;
  for (const auto& c : cases) removed += c.Removed;
  EXPECT_EQ(RemoveLeftoverWorkbookFiles(folder.string()), removed);
  for (const auto& c : cases) EXPECT_EQ(fs::exists(folder / c.Name), !c.Removed) << c.Name;
  EXPECT_TRUE(fs::is_directory(folder / "quill_workbook_folder"));
  fs::remove_all(folder);
}

// A package that names its worksheet part twice (which a zip file allows)
// was written without end: the entry written was found again by its name,
// which is the first of the two, so the second led back to the first.
// Then the write put the edit into the first copy and the first's content
// over the last, the copy other programs read. The last copy is read, and
// the write is refused at once, naming the part.
TEST(WritingIntoAWorkbook, APartNamedTwiceIsReadFromItsLastCopyAndNotWritten) {
  const std::string path = (fs::temp_directory_path() / ("quill_twice_" + std::to_string(::getpid()) + ".xlsx")).string();
  TXlsxParts parts;
  parts.Sheet = WorksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
  parts.Extra.emplace_back("xl/worksheets/sheet1.xml", WorksheetXml("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"));
  ASSERT_TRUE(WriteXlsx(path, parts));
  TWorkbook book;
  ASSERT_TRUE(book.Open(path)) << book.Error;
  TSheetValues values;
  ASSERT_TRUE(book.ReadSheet(0, values)) << book.Error;
  ASSERT_EQ(values.Cells.size(), 1u);
  EXPECT_EQ(values.Cells[0].Number, 2);
  int calls = 0;
  book.Checkpoint = [&calls] {
    if (++calls > 100000) throw std::runtime_error("the write does not end");
  };
  TSheetValue value;
  value.Text = "x";
  std::string package;
  TSheetLosses lost;
  bool written = true;
  EXPECT_NO_THROW(written = book.WriteCells(0, {value}, package, lost));
  EXPECT_FALSE(written);
  EXPECT_TRUE(package.empty());
  EXPECT_NE(book.Error.find("holds two parts named xl/worksheets/sheet1.xml"), std::string::npos) << book.Error;
  EXPECT_EQ(book.PackageRefusal(), book.Error);
  fs::remove(path);
}

// Cells past a full worksheet's last row or column were written where no
// spreadsheet reads them; nothing is written now, and the reason is given.
TEST(WritingIntoAWorkbook, CellsBeyondTheLimitsAreRefused) {
  const std::string path = (fs::temp_directory_path() / ("quill_beyond_" + std::to_string(::getpid()) + ".xlsx")).string();
  TXlsxParts parts;
  parts.Sheet = WorksheetXml("<row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row>");
  ASSERT_TRUE(WriteXlsx(path, parts));
  for (const auto& [row, col] : {std::pair{1048577, 1}, std::pair{1, 16385}}) {
    TWorkbook book;
    ASSERT_TRUE(book.Open(path)) << book.Error;
    TSheetValue value;
    value.Row = row;
    value.Col = col;
    value.Text = "added";
    std::string package;
    TSheetLosses lost;
    EXPECT_FALSE(book.WriteCells(0, {value}, package, lost));
    EXPECT_NE(book.Error.find("beyond the worksheet limit"), std::string::npos) << book.Error;
    EXPECT_TRUE(package.empty());
  }
  fs::remove(path);
}

// Formulas are the workbook's own text: cut short, nested without end or
// naming what is not there, they are read (for what a write reaches, and
// written out cell by cell from a shared formula's first) without reading
// past them, and the write goes through, those it cannot tell counted as
// reached.
TEST(WritingIntoAWorkbook, FormulasOfAnyShapeAreReadSafely) {
  const std::string path = (fs::temp_directory_path() / ("quill_shapes_" + std::to_string(::getpid()) + ".xlsx")).string();
  std::string nested = "A2";
  for (int i = 0; i < 40; ++i) nested = "OFFSET(" + nested + ",1,0)";
  const std::vector<std::string> texts = {
      "OFFSET(", "INDIRECT(\"", "INDIRECT(\"B\"&amp;ROW(", "T[", "[", "'", "\"", "T[[#This Row],[", "[@", "T[]",
      "OFFSET(A1,99999999999,0)", "OFFSET(A1,-2147483648,0,2147483647,1)", "INDIRECT(\"A1:\"&amp;COLUMN())", nested,
      "$", "A$", "$1:", ":B", "XFD1048576+A1", "SUM(A:XFD)", "{1,2", "#REF!A1", "'a''b'!A2", "1E+"};
  std::string rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
  for (int r = 2; r <= 4; ++r) {
    const std::string n = std::to_string(r);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>1</v></c>";
    for (size_t k = 0; k < texts.size(); ++k) {
      const std::string col = CellName(1, static_cast<int>(k) + 2);
      const std::string name = col.substr(0, col.size() - 1);
      rows += "<c r=\"" + name + n + "\"><f t=\"shared\" si=\"" + std::to_string(k) + "\"" +
              (r == 2 ? " ref=\"" + name + "2:" + name + "4\">" + texts[k] + "</f>" : "/>") + "<v>1</v></c>";
    }
    rows += "</row>";
  }
  TXlsxParts parts;
  parts.Sheet = WorksheetXml(rows);
  ASSERT_TRUE(WriteXlsx(path, parts));
  TWorkbook book;
  ASSERT_TRUE(book.Open(path)) << book.Error;
  std::vector<TSheetValue> cells;
  for (size_t k = 0; k <= texts.size(); ++k) {
    TSheetValue value;
    value.Row = 2;
    value.Col = static_cast<int>(k) + 1;
    value.Kind = TSheetValue::TKind::Number;
    value.Number = 7;
    cells.push_back(value);
  }
  std::string package;
  TSheetLosses lost;
  ASSERT_TRUE(book.WriteCells(0, cells, package, lost)) << book.Error;
  EXPECT_FALSE(package.empty());
  std::vector<std::pair<int, int>> reached;
  ASSERT_TRUE(book.ReachedCells(0, cells, reached)) << book.Error;
  fs::remove(path);
}
