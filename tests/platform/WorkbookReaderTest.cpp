// The workbook readers against hostile files: crafted and cut .xls files,
// cell references past a worksheet's limits, zip bombs built here. Each is
// refused with a message that says what is wrong, in bounded memory; none
// is read past its end (this program runs under AddressSanitizer too).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "CompoundFile.h"
#include "CompoundFileBuilder.h"
#include "SheetLimits.h"
#include "Streams.h"
#include "Tolerance.h"
#include "Workbook.h"
#include "XlsxBuilder.h"

namespace fs = std::filesystem;

namespace {
std::string Temp(const std::string& name) {
  return (fs::temp_directory_path() / ("quill_wbreader_" + std::to_string(::getpid()) + "_" + name)).string();
}

// Opens the file and reads its first worksheet; the error when either fails.
bool ReadFirstSheet(const std::string& path, TSheetValues& values, std::string& error) {
  TWorkbook book;
  if (!book.Open(path) || book.SheetCount() == 0 || !book.ReadSheet(0, values)) {
    error = book.Error;
    return false;
  }
  return true;
}

std::string Refusal(const std::string& path) {
  TSheetValues values;
  std::string error;
  EXPECT_FALSE(ReadFirstSheet(path, values, error)) << path;
  EXPECT_TRUE(values.Cells.empty()) << path;
  return error;
}

long PeakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}
}  // namespace

TEST(WorkbookReader, CellReferencesStopAtTheWorksheetLimits) {
  struct TCase {
    const char* Ref;
    TCellRefKind Kind;
    int Row, Col;
  } cases[] = {
      {"A1", TCellRefKind::Cell, 1, 1},
      {"XFD1048576", TCellRefKind::Cell, 1048576, 16384},
      {"AA10", TCellRefKind::Cell, 10, 27},
      {"XFE1", TCellRefKind::BeyondCols, 0, 0},
      {"A1048577", TCellRefKind::BeyondRows, 0, 0},
      {"B99999999999", TCellRefKind::BeyondRows, 0, 0},
      {"B99999999999999999999999999", TCellRefKind::BeyondRows, 0, 0},
      {"ZZZZZZZZZZZZZZZZZZZZ2", TCellRefKind::BeyondCols, 0, 0},
      {"A0", TCellRefKind::NotARef, 0, 0},
      {"1A", TCellRefKind::NotARef, 0, 0},
      {"a1", TCellRefKind::NotARef, 0, 0},
      {"A1 ", TCellRefKind::NotARef, 0, 0},
      {"", TCellRefKind::NotARef, 0, 0},
  };
  for (const TCase& c : cases) {
    int row = 0, col = 0;
    EXPECT_EQ(ParseCellRef(c.Ref, row, col), c.Kind) << c.Ref;
    EXPECT_EQ(row, c.Row) << c.Ref;
    EXPECT_EQ(col, c.Col) << c.Ref;
  }
}

// The files users opened, each refused with a message that names its
// fault, and the whole lot in well under the memory one of them took.
TEST(WorkbookReader, HostileFilesAreRefusedWithTheirReason) {
  const char* const kLoops = "The file is damaged: a chain of sectors in its container loops back on itself";
  const struct {
    const char* File;
    const char* Message;
  } cases[] = {
      {"xls_crash_on_open.xls", "The file is truncated"},
      {"xls_overread_on_open.xls", "The file is damaged"},
      {"trunc_half.xls", "The file is truncated"},
      {"xlsx_hugerow.xlsx", "Row 2000000000 is beyond the worksheet limit of 1,048,576 rows"},
      {"xlsx_hugecol.xlsx", "Cell ZZZZZZ2 is beyond the worksheet limit of 16,384 columns (XFD)"},
      {"xlsx_refoverflow.xlsx", "Cell B99999999999 is beyond the worksheet limit of 1,048,576 rows"},
      {"xlsx_negrow.xlsx", "The worksheet is damaged: a row is numbered \"-3\""},
      // Allocation tables that name one sector again and again, with a
      // directory chain that loops (1 -> 1, 1 -> 0 -> 0) or a DIFAT chain
      // that does: 12 and 16 KB that once claimed 450 MB and tens of GB.
      // They were called broken; a loop is named as the stream's is.
      {"xls_chainloop.xls", kLoops},
      {"xls_dirloop.xls", kLoops},
      {"xls_fatrepeat.xls", kLoops},
      // A stream's chain that turns back to its first sector: the stream's
      // length was made up of the same two sectors over and over.
      {"xls_streamloop.xls", kLoops},
  };
  for (const auto& c : cases) {
    const std::string error = Refusal(TestDataPath(std::string("hostile/") + c.File));
    EXPECT_NE(error.find(c.Message), std::string::npos) << c.File << ": " << error;
  }
  EXPECT_LT(PeakResidentMB(), 300);
}

// A date cell (t="d") whose text names no real day was rolled over into
// one: "2020-13-45T99:99:99" read as 18 February 2021, 04:40:39. Such a
// cell is an error cell, as a number that is no number is.
TEST(WorkbookReader, IsoDateCellsOfDaysThatDoNotExistAreErrors) {
  const struct {
    const char* Text;
    bool Date;
  } cases[] = {{"2020-02-29T12:00:00", true}, {"2021-12-31", true},        {"2020-13-45T99:99:99", false},
               {"2021-02-29", false},         {"2020-04-31", false},       {"2020-00-10", false},
               {"2020-01-01T24:00:00", false}, {"2020-01-01T23:60:00", false}, {"2020-01-01T23:59:59.5", true}};
  for (const auto& c : cases) {
    TXlsxParts parts;
    parts.Sheet = WorksheetXml(std::string("<row r=\"1\"><c r=\"A1\" t=\"d\"><v>") + c.Text + "</v></c></row>");
    const std::string path = Temp("isodate.xlsx");
    fs::remove(path);
    ASSERT_TRUE(WriteXlsx(path, parts));
    TSheetValues values;
    std::string error;
    ASSERT_TRUE(ReadFirstSheet(path, values, error)) << error;
    ASSERT_EQ(values.Cells.size(), 1u) << c.Text;
    EXPECT_EQ(values.Cells[0].Kind, c.Date ? TSheetValue::TKind::Date : TSheetValue::TKind::Error) << c.Text;
    fs::remove(path);
  }
}

// Which number formats show dates, which a time of day alone: a time cell
// ("8:30") showed as "31/12/1899 8:30:00". Colours and locales in brackets
// are no codes; "[h]" is elapsed time.
TEST(WorkbookReader, NumberFormatsTellDatesFromTimesOfDay) {
  using S = TNumberShown;
  const struct {
    int Id;
    const char* Code;
    S Shown;
  } cases[] = {{0, "", S::Number},          {14, "", S::Date},           {22, "", S::Date},
               {18, "", S::Time},          {21, "", S::Time},           {46, "", S::Time},
               {164, "hh:mm", S::Time},     {164, "HH:MM:SS", S::Time},  {164, "h:mm AM/PM", S::Time},
               {164, "mm:ss", S::Time},     {164, "[h]:mm:ss", S::Time}, {164, "[$-409]h:mm:ss AM/PM", S::Time},
               {164, "dd/mm/yyyy hh:mm", S::Date}, {164, "yyyy-mm-dd", S::Date}, {164, "mmm", S::Date},
               {164, "mm", S::Date},        {164, "d-mmm-yy", S::Date},  {164, "mmm h:mm", S::Date},
               {164, "[Red]0.00", S::Number}, {164, "[Magenta]#,##0", S::Number}, {164, "0.00\"h\"", S::Number},
               {164, "General", S::Number}, {164, "0.00;[Red]-h", S::Number}};
  for (const auto& c : cases) {
    EXPECT_EQ(NumberFormatShows(c.Id, c.Code), c.Shown) << c.Id << " " << c.Code;
    EXPECT_EQ(IsDateFormat(c.Id, c.Code), c.Shown != S::Number) << c.Id << " " << c.Code;
  }
  // A time format gives a time within a day, and a date (its days) beyond.
  TSheetValue v;
  SetDatedValue(v, 0.25, S::Time, false);
  EXPECT_EQ(v.Kind, TSheetValue::TKind::Time);
  EXPECT_EQ(v.Number, 0.25);
  SetDatedValue(v, 1.5, S::Time, false);
  EXPECT_EQ(v.Kind, TSheetValue::TKind::Date);
  SetDatedValue(v, 0.25, S::Date, false);
  EXPECT_EQ(v.Kind, TSheetValue::TKind::Date);
  EXPECT_EQ(v.Number, 1.25);
}

// A damaged package: a shared-text index beyond the list, or no shared
// texts at all (the part gone, or named but missing), read the cells as
// empty without a word, and the header row vanished. The cells are there,
// marked unread, and counted for the message.
TEST(WorkbookReader, CellsOfSharedTextsThatAreMissingAreTold) {
  const std::string sheet = WorksheetXml(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>5</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>1</v></c></row>");
  const std::string strings =
      "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>Site</t></si>"
      "<si><t>Waipa</t></si></sst>";
  const std::string ns = "http://schemas.openxmlformats.org/";
  const std::string namedButMissing =
      "<Relationships xmlns=\"" + ns + "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + ns +
      "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
      "Type=\"" + ns + "officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
  const struct {
    const char* Name;
    std::string Strings, Rels;
    int Unread;
    const char* First;
    bool NoList;
  } cases[] = {{"index beyond the list", strings, "", 1, "B1", false},
               {"no shared texts", "", "", 3, "A1", true},
               {"named but missing", "", namedButMissing, 3, "A1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TXlsxParts parts;
    parts.Sheet = sheet;
    parts.SharedStrings = c.Strings;
    parts.WorkbookRels = c.Rels;
    const std::string path = Temp("unread.xlsx");
    fs::remove(path);
    ASSERT_TRUE(WriteXlsx(path, parts));
    TSheetValues values;
    std::string error;
    ASSERT_TRUE(ReadFirstSheet(path, values, error)) << error;
    ASSERT_EQ(values.Cells.size(), 4u);
    EXPECT_EQ(values.UnreadTexts, c.Unread);
    EXPECT_EQ(values.FirstUnreadText, c.First);
    EXPECT_EQ(values.NoSharedTexts, c.NoList);
    int unread = 0;
    for (const TSheetValue& v : values.Cells) unread += v.Unread && v.Kind == TSheetValue::TKind::Error;
    EXPECT_EQ(unread, c.Unread);
    fs::remove(path);
  }
}

// A number cell beyond a double's range held something but was read as an
// empty cell: too large, it shows its text as written; too small, it is
// the nearest double (0 or a subnormal), as spreadsheets read it.
TEST(WorkbookReader, NumbersBeyondADoublesRangeAreNotEmpty) {
  using K = TSheetValue::TKind;
  const struct {
    const char* Written;
    K Kind;
    double Number;
    const char* Text;
  } cases[] = {{"1.797693134862316e+308", K::Text, 0, "1.797693134862316e+308"},
               {"-1E999", K::Text, 0, "-1E999"},
               {"1.7976931348623157e308", K::Number, 1.7976931348623157e308, ""},
               {"1e-400", K::Number, 0, ""},
               {"4e-320", K::Number, 4e-320, ""},
               {"-2.5e-324", K::Number, -4.9406564584124654e-324, ""},
               {"12abc", K::Error, 0, ""}};
  std::string rows;
  int row = 0;
  for (const auto& c : cases) {
    const std::string r = std::to_string(++row);
    rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + c.Written + "</v></c></row>";
  }
  TXlsxParts parts;
  parts.Sheet = WorksheetXml(rows);
  const std::string path = Temp("range.xlsx");
  fs::remove(path);
  ASSERT_TRUE(WriteXlsx(path, parts));
  TSheetValues values;
  std::string error;
  ASSERT_TRUE(ReadFirstSheet(path, values, error)) << error;
  ASSERT_EQ(values.Cells.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Written);
    EXPECT_EQ(values.Cells[i].Kind, cases[i].Kind);
    if (cases[i].Kind != K::Error) {
      EXPECT_EQ(values.Cells[i].Number, cases[i].Number);
    }
    EXPECT_EQ(values.Cells[i].Text, cases[i].Text);
  }
  fs::remove(path);
}

TEST(WorkbookReader, CellsAtTheLimitsAreReadAndBeyondThemRefused) {
  const struct {
    const char* Row;
    const char* Message;  // empty: read
  } cases[] = {
      {"<row r=\"1048576\"><c r=\"A1048576\"><v>1</v></c></row>", ""},
      {"<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row>", ""},
      {"<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", "Cell XFE1 is beyond the worksheet limit of 16,384 columns"},
      {"<row r=\"1048577\"><c><v>1</v></c></row>", "Row 1048577 is beyond the worksheet limit of 1,048,576 rows"},
      // Cells without references count on from the one before.
      {"<row r=\"1\"><c r=\"XFD1\"><v>1</v></c><c><v>2</v></c></row>",
       "Cell XFE1 is beyond the worksheet limit of 16,384 columns"},
      {"<row r=\"1048576\"/><row><c><v>1</v></c></row>", "Row 1048577 is beyond"},
      {"<row r=\"x\"><c><v>1</v></c></row>", "The worksheet is damaged: a row is numbered \"x\""},
      // Within the limits, but a used range the data set would walk for
      // minutes.
      {"<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>",
       "The worksheet is too large: its used range A1:XFD1048576 holds more than 100,000,000 cells"},
  };
  for (const auto& c : cases) {
    TXlsxParts parts;
    parts.Sheet = WorksheetXml(c.Row);
    const std::string path = Temp("limits.xlsx");
    fs::remove(path);
    ASSERT_TRUE(WriteXlsx(path, parts));
    TSheetValues values;
    std::string error;
    const bool read = ReadFirstSheet(path, values, error);
    EXPECT_EQ(read, !*c.Message) << c.Row << ": " << error;
    if (*c.Message) EXPECT_NE(error.find(c.Message), std::string::npos) << c.Row << ": " << error;
    else EXPECT_EQ(values.Cells.size(), 1u) << c.Row;
    fs::remove(path);
  }
}

// Each part of a package inflating to about 1,000 times its size: refused once it
// passes 100 times, long before it is whole.
// Millions of one-character shared texts took 1.1 GB and more than a
// minute before their characters alone reached the limit: each text's slot
// counts too, so a budget fills with empty texts as well as with long ones.
TEST(WorkbookReader, SharedTextsCountWhatHoldingThemCosts) {
  const size_t limit = 64 << 10;
  TSharedTextBudget empties(limit);
  size_t accepted = 0;
  while (empties.AddText() && accepted < limit) ++accepted;
  EXPECT_EQ(accepted, limit / sizeof(std::string));
  TSharedTextBudget one(limit);
  EXPECT_TRUE(one.AddText());
  EXPECT_TRUE(one.AddChars(limit - sizeof(std::string)));
  EXPECT_FALSE(one.AddChars(1));
}

TEST(WorkbookReader, ZipBombsAreStoppedInEveryPart) {
  const std::string filler(size_t(16) << 20, ' ');
  const std::string text(size_t(16) << 20, 'a');
  const std::string sheet = WorksheetXml("<row r=\"1\"><c t=\"s\"><v>0</v></c></row>");
  auto parts = [&](std::string workbook, std::string sheetXml, std::string shared, std::string styles) {
    TXlsxParts p;
    if (!workbook.empty()) p.Workbook = std::move(workbook);
    p.Sheet = std::move(sheetXml);
    p.SharedStrings = std::move(shared);
    p.Styles = std::move(styles);
    return p;
  };
  const struct {
    const char* Part;
    TXlsxParts Parts;
  } cases[] = {
      {"xl/sharedStrings.xml", parts("", sheet, "<sst><si><t>" + text + "</t></si></sst>", "")},
      {"xl/styles.xml", parts("", sheet, "<sst><si><t>x</t></si></sst>", "<styleSheet>" + filler + "</styleSheet>")},
      {"xl/workbook.xml", parts(TXlsxParts().Workbook.insert(10, filler), sheet, "", "")},
      {"xl/worksheets/sheet1.xml", parts("", WorksheetXml(filler), "", "")},
  };
  for (const auto& c : cases) {
    const std::string path = Temp("bomb.xlsx");
    fs::remove(path);
    ASSERT_TRUE(WriteXlsx(path, c.Parts, 9));
    ASSERT_LT(fs::file_size(path), size_t(1) << 20) << c.Part;
    const std::string error = Refusal(path);
    EXPECT_EQ(error, "The workbook's part " + std::string(c.Part) +
                         " is too large: it inflates to more than 100 times its compressed size")
        << c.Part;
    fs::remove(path);
  }
}

TEST(WorkbookReader, FilesThatAreNoWorkbookSayWhatTheyAre) {
  const struct {
    std::string Bytes;
    const char* Message;
  } cases[] = {
      {"", "The file is empty"},
      {"Site,Value\nA,1\n", "It is not a workbook (.xlsx or .xls)"},
      {std::string("PK\x03\x04", 4) + std::string(100, 'x'), "The file is truncated or damaged: its zip directory"},
      // A compound file header whose sectors are all past the end.
      {std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0'), "damaged"},
  };
  for (const auto& c : cases) {
    const std::string path = Temp("notabook.xls");
    std::ofstream(path, std::ios::binary) << c.Bytes;
    const std::string error = Refusal(path);
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
    fs::remove(path);
  }
  // A folder or a pipe with a workbook's name: opening the pipe used to
  // wait for a writer for good.
  const std::string folder = Temp("folder.xlsx"), pipe = Temp("pipe.xls");
  fs::create_directories(folder);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& path : {folder, pipe}) EXPECT_EQ(Refusal(path), "It is not a file") << path;
  fs::remove(folder);
  fs::remove(pipe);
}

// The .xls and .xlsx copies that LibreOffice saved of one workbook read
// as the same cells; every cut of the .xls and random damage to it is
// refused or read, never read out of bounds.
TEST(WorkbookReader, XlsReadsAsItsXlsxTwinAndSurvivesDamage) {
  for (const char* name : {"one", "three"}) {
    TWorkbook xls, xlsx;
    ASSERT_TRUE(xls.Open(TestDataPath(std::string("workbook/") + name + ".xls"))) << xls.Error;
    ASSERT_TRUE(xlsx.Open(TestDataPath(std::string("workbook/") + name + ".xlsx"))) << xlsx.Error;
    ASSERT_EQ(xls.SheetCount(), xlsx.SheetCount());
    for (int s = 0; s < xls.SheetCount(); ++s) {
      EXPECT_EQ(xls.SheetName(s), xlsx.SheetName(s));
      TSheetValues a, b;
      ASSERT_TRUE(xls.ReadSheet(s, a)) << xls.Error;
      ASSERT_TRUE(xlsx.ReadSheet(s, b)) << xlsx.Error;
      EXPECT_EQ(a.LastRow, b.LastRow);
      EXPECT_EQ(a.LastCol, b.LastCol);
      ASSERT_EQ(a.Cells.size(), b.Cells.size()) << name << " sheet " << s;
      for (size_t i = 0; i < a.Cells.size(); ++i) {
        const TSheetValue &x = a.Cells[i], &y = b.Cells[i];
        const std::string at = std::string(name) + " " + CellName(y.Row, y.Col);
        EXPECT_EQ(x.Row, y.Row) << at;
        EXPECT_EQ(x.Col, y.Col) << at;
        EXPECT_EQ(x.Kind, y.Kind) << at;
        EXPECT_EQ(x.Text, y.Text) << at;
        EXPECT_NEAR_REL(x.Number, y.Number, 1e-15) << at;
      }
    }
  }

  std::mt19937 gen(30);
  for (const char* name : {"one.xls", "three.xls", "formulas.xls"}) {
    const std::string whole = ReadFileBytes(TestDataPath(std::string("workbook/") + name));
    const std::string path = Temp("damaged.xls");
    auto tryRead = [&](const std::string& bytes) {
      std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      TWorkbook book;
      if (!book.Open(path)) {
        EXPECT_FALSE(book.Error.empty());
        return;
      }
      for (int s = 0; s < book.SheetCount(); ++s) {
        TSheetValues values;
        if (!book.ReadSheet(s, values)) {
          EXPECT_FALSE(book.Error.empty());
        }
      }
    };
    for (size_t cut = 0; cut < whole.size(); cut += 509) tryRead(whole.substr(0, cut));
    for (int round = 0; round < 300; ++round) {
      std::string damaged = whole;
      for (int k = 0; k < 1 + round % 16; ++k) damaged[gen() % damaged.size()] = static_cast<char>(gen());
      tryRead(damaged);
    }
    fs::remove(path);
  }
}

namespace {
std::string U16(uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string U32(uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }
std::string F64(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}
std::string Bof(uint32_t version, uint32_t kind) {
  return BiffRecord(0x0809, U16(version) + U16(kind) + std::string(version == 0x0600 ? 12 : 4, '\0'));
}
std::string Cell(uint32_t row, uint32_t col, uint32_t xf) { return U16(row) + U16(col) + U16(xf); }

// A workbook stream of one worksheet "Data": the globals' own records,
// then the sheet's cell records.
std::string WorkbookStream(uint32_t version, const std::string& globals, const std::string& cells) {
  const bool biff8 = version == 0x0600;
  const std::string name = biff8 ? std::string("\x04\x00", 2) + "Data" : std::string("\x04") + "Data";
  const size_t sheetAt = Bof(version, 5).size() + globals.size() + 4 + 6 + name.size() + 4;
  return Bof(version, 5) + globals + BiffRecord(0x0085, U32(static_cast<uint32_t>(sheetAt)) + U16(0) + name) +
         BiffRecord(0x000A, "") + Bof(version, 0x10) + cells + BiffRecord(0x000A, "");
}

bool ReadBiff(const std::string& stream, TSheetValues& values, std::string& error, const std::u16string& name = u"Workbook") {
  const std::string path = Temp("built.xls");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << CompoundFileWith(stream, name);
  const bool read = ReadFirstSheet(path, values, error);
  fs::remove(path);
  return read;
}
}  // namespace

// Records built here: numbers of every RK form, a date by its cell
// format, shared texts whose characters change width across a CONTINUE
// record, BIFF5 texts in code page 1252.
TEST(WorkbookReader, BiffRecordsAreReadAsTheirCells) {
  // XF 0 general, XF 1 the custom date format 164, XF 2 the time of day.
  const std::string formats = BiffRecord(0x041E, U16(164) + U16(10) + std::string(1, '\0') + "yyyy-mm-dd") +
                              BiffRecord(0x00E0, U16(0) + U16(0) + std::string(16, '\0')) +
                              BiffRecord(0x00E0, U16(0) + U16(164) + std::string(16, '\0')) +
                              BiffRecord(0x00E0, U16(0) + U16(21) + std::string(16, '\0'));
  // Two shared texts: "Zn" (8-bit), then "Ab\u00e9\u0100" that starts
  // 8-bit and goes on in UTF-16 in the next record.
  const std::string sst = BiffRecord(0x00FC, U32(2) + U32(2) + U16(2) + std::string(1, '\0') + "Zn" + U16(4) +
                                                 std::string(1, '\0') + "Ab") +
                          BiffRecord(0x003C, std::string(1, '\1') + U16(0xE9) + U16(0x100));
  const std::string cells =
      BiffRecord(0x027E, Cell(0, 0, 0) + U32((12345u << 2) | 2)) +              // integer RK
      BiffRecord(0x027E, Cell(0, 1, 0) + U32((12345u << 2) | 3)) +              // integer / 100
      BiffRecord(0x0203, Cell(0, 2, 1) + F64(36526)) +                          // 1 January 2000 as a date
      BiffRecord(0x00FD, Cell(1, 0, 0) + U32(0)) + BiffRecord(0x00FD, Cell(1, 1, 0) + U32(1)) +
      BiffRecord(0x00FD, Cell(1, 2, 0) + U32(7)) +                              // no such text
      BiffRecord(0x00BD, U16(2) + U16(3) + U16(0) + U32((uint32_t(-7) << 2) | 2) + U16(0) +
                             U32(0x3FF00000u) + U16(4)) +                       // -7 and 1.0
      BiffRecord(0x0205, Cell(3, 0, 0) + std::string("\x01\x00", 2)) +         // TRUE
      BiffRecord(0x0205, Cell(3, 1, 0) + std::string("\x07\x01", 2)) +        // #DIV/0!
      BiffRecord(0x0203, Cell(4, 0, 2) + F64(0.5));                            // noon, a time alone
  TSheetValues values;
  std::string error;
  ASSERT_TRUE(ReadBiff(WorkbookStream(0x0600, formats + sst, cells), values, error)) << error;
  using K = TSheetValue::TKind;
  const struct {
    int Row, Col;
    K Kind;
    double Number;
    const char* Text;
  } expected[] = {
      {1, 1, K::Number, 12345, ""},      {1, 2, K::Number, 123.45, ""},  {1, 3, K::Date, 36526, ""},
      {2, 1, K::Text, 0, "Zn"},          {2, 2, K::Text, 0, "Ab\xC3\xA9\xC4\x80"},
      {2, 3, K::Error, 0, ""},           {3, 4, K::Number, -7, ""},      {3, 5, K::Number, 1, ""},
      {4, 1, K::Boolean, 1, ""},         {4, 2, K::Error, 0, ""},        {5, 1, K::Time, 0.5, ""},
  };
  ASSERT_EQ(values.Cells.size(), std::size(expected));
  for (size_t i = 0; i < values.Cells.size(); ++i) {
    const TSheetValue& v = values.Cells[i];
    EXPECT_EQ(v.Row, expected[i].Row) << i;
    EXPECT_EQ(v.Col, expected[i].Col) << i;
    EXPECT_EQ(v.Kind, expected[i].Kind) << i;
    EXPECT_NEAR_REL(v.Number, expected[i].Number, 1e-15) << i;
    EXPECT_EQ(v.Text, expected[i].Text) << i;
  }
  // The cell of a text the workbook lacks is told, not only left empty.
  EXPECT_TRUE(values.Cells[5].Unread);
  EXPECT_FALSE(values.Cells[9].Unread);  // a real error value
  EXPECT_EQ(values.UnreadTexts, 1);
  EXPECT_EQ(values.FirstUnreadText, "C2");
  EXPECT_FALSE(values.NoSharedTexts);

  // BIFF5: a Book stream, 8-bit texts in code page 1252.
  ASSERT_TRUE(ReadBiff(WorkbookStream(0x0500, "", BiffRecord(0x0204, Cell(0, 0, 0) + U16(4) + "Caf\xE9")), values,
                       error, u"Book"))
      << error;
  ASSERT_EQ(values.Cells.size(), 1u);
  EXPECT_EQ(values.Cells[0].Text, "Caf\xC3\xA9");
}

TEST(WorkbookReader, BiffWorkbooksThatCannotBeReadSayWhy) {
  const struct {
    std::string Stream;
    const char* Message;
  } cases[] = {
      {WorkbookStream(0x0600, BiffRecord(0x002F, std::string(54, '\0')), ""), "The workbook is encrypted"},
      {BiffRecord(0x0009, U16(2) + U16(0x10)), "an older kind (BIFF2 to BIFF4)"},
      {BiffRecord(0x0809, U16(0x0700) + U16(5)), "an unknown kind"},
      {Bof(0x0600, 5) + BiffRecord(0x0085, U32(10)), "a worksheet entry is cut short"},
      {Bof(0x0600, 5) + BiffRecord(0x00FC, U32(1) + U32(1) + U16(5) + std::string(1, '\0') + "ab"),
       "shared text 1 is cut short"},
      {WorkbookStream(0x0600, "", BiffRecord(0x0203, Cell(0, 0, 0))), "a cell record of worksheet \"Data\" is cut short"},
      {WorkbookStream(0x0600, "", BiffRecord(0x0203, Cell(0, 0, 0) + F64(1))).substr(0, 70), "truncated"},
      {Bof(0x0600, 5), "truncated"},
  };
  for (const auto& c : cases) {
    TSheetValues values;
    std::string error;
    EXPECT_FALSE(ReadBiff(c.Stream, values, error)) << c.Message;
    EXPECT_NE(error.find(c.Message), std::string::npos) << error;
  }
}

// The compound document that a new .xls file is written in: its one stream
// comes back whole through the reader, short ones padded to the mini
// stream cutoff (so they live in ordinary sectors, where every reader takes
// them), and one long enough to need more allocation table sectors than
// the header lists (about 7 MB) is found through the DIFAT sectors.
TEST(WorkbookReader, CompoundFilesWrittenAreReadBack) {
  std::mt19937 random(7);
  for (const size_t size : {size_t(0), size_t(100), size_t(4096), size_t(4097), size_t(513 * 512),
                            size_t(8) << 20, (size_t(8) << 20) + 12345}) {
    SCOPED_TRACE(size);
    std::string stream(size, '\0');
    for (char& c : stream) c = static_cast<char>(random());
    const std::string file = CompoundFileOf(u"Book", stream);
    ASSERT_EQ(file.size() % 512, 0u);
    TBytes read;
    ASSERT_EQ(TCompoundFile(file).Stream(u"Book", read), TCompoundFile::TResult::Ok);
    std::string padded = stream;
    padded.resize(std::max<size_t>(size, 4096), '\0');
    EXPECT_TRUE(std::string(read.begin(), read.end()) == padded);
    EXPECT_EQ(TCompoundFile(file).Stream(u"Workbook", read), TCompoundFile::TResult::NotFound);
  }
}

// A compound document's Book stream is taken for the program's own .xls
// (written anew on a save) only when it holds nothing but values: a
// formula among them makes it another program's workbook.
TEST(WorkbookReader, OnlyTheProgramsOwnXlsIsWrittenAnew) {
  const std::string bof5 = BiffRecord(0x0809, std::string("\x00\x05\x05\x00\x00\x00\x00\x00", 8));
  const std::string sheetBof = BiffRecord(0x0809, std::string("\x00\x05\x10\x00\x00\x00\x00\x00", 8));
  const std::string eof = BiffRecord(0x000A, "");
  const std::string number = BiffRecord(0x0203, std::string("\x01\x00\x00\x00\x0F\x00", 6) + std::string(8, '\0'));
  const std::string formula = BiffRecord(0x0006, std::string(22, '\0'));
  for (const bool withFormula : {false, true}) {
    // BOUNDSHEET: the offset of the sheet's BOF, visible worksheet, "Sheet1".
    const size_t sheetAt = bof5.size() + 4 + 13 + eof.size();
    std::string boundSheet(4, '\0');
    compound_builder::Put32(boundSheet, 0, static_cast<uint32_t>(sheetAt));
    boundSheet += std::string("\x00\x00\x06", 3) + "Sheet1";
    const std::string stream = bof5 + BiffRecord(0x0085, boundSheet) + eof + sheetBof + number +
                               (withFormula ? formula : "") + eof;
    const std::string path = Temp("own.xls");
    WriteFileBytes(path, CompoundFileOf(u"Book", stream));
    TWorkbook book;
    ASSERT_TRUE(book.Open(path)) << book.Error;
    EXPECT_EQ(book.IsWorksheetStream(), !withFormula);
    TSheetValues values;
    ASSERT_TRUE(book.ReadSheet(0, values)) << book.Error;
    ASSERT_FALSE(values.Cells.empty());
    EXPECT_EQ(values.Cells[0].Row, 2);
    fs::remove(path);
  }
}
