#include "MyExcel.h"

#include <cmath>
#include <cstdio>

#include "CellGridModel.h"
#include "DataSet.h"
#include "DateTime.h"
#include "FormRegistry.h"
#include "ProgressHook.h"
#include "Workbook.h"

QUILL_REGISTER_FORM(TMyExcel, new TMyExcel());

TMyExcel::TMyExcel(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("MyExcel");
  setWindowFlags(windowFlags() & ~Qt::WindowSystemMenuHint & ~Qt::WindowCloseButtonHint);
}

void TMyExcel::ListBox1DblClick() { OkClick(); }

namespace {
// General number format: up to 15 significant digits, no trailing zeros,
// "." as the decimal separator, "E" and the bare exponent for very large
// and very small values (1E20, 1E-5).
std::string GeneralNumber(double value) {
  if (!std::isfinite(value)) return {};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  std::string text(buffer);
  for (char& c : text)
    if (c == ',') c = '.';  // whatever the C locale says
  const size_t e = text.find('e');
  if (e == std::string::npos) return text;
  std::string mantissa = text.substr(0, e);
  const int exponent = std::atoi(text.c_str() + e + 1);
  return mantissa + "E" + std::to_string(exponent);
}

std::string TimeOfDay(double dayFraction) {
  long seconds = std::lround(dayFraction * 86400.0);
  if (seconds >= 86400) seconds = 86399;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buffer;
}
}  // namespace

std::string SheetValueText(const TSheetValue& value) {
  switch (value.Kind) {
    case TSheetValue::TKind::Text:
      return value.Text;
    case TSheetValue::TKind::Number:
      return GeneralNumber(value.Number);
    case TSheetValue::TKind::Boolean:
      return value.Number != 0 ? "TRUE" : "FALSE";
    case TSheetValue::TKind::Date: {
      if (!std::isfinite(value.Number) || value.Number < -693593 || value.Number >= 2958466) return {};
      const double day = std::floor(value.Number);
      std::string text = DateToStr(day);
      // Seconds are what a worksheet shows; a time that rounds to midnight
      // is no time.
      if (std::lround((value.Number - day) * 86400.0) % 86400 != 0) text += " " + TimeOfDay(value.Number - day);
      return text;
    }
    case TSheetValue::TKind::Error:
      break;
  }
  return {};
}

bool TMyExcel::ReadWorkbook(TCellGridModel& grid, int firstCol, int firstRow, const std::string& fileName,
                            std::string& sheetName) {
  TWorkbook book;
  if (!IsExcelAvailable()) return false;
  // A workbook that cannot be read says why; the load is then not done.
  auto fail = [&](const std::string& why) {
    MessageDlg("Cannot read workbook " + fileName + "\r" + why, TMsgDlgType::mtError, mbOK);
    return false;
  };
  if (!book.Open(fileName)) return fail(book.Error);
  if (book.SheetCount() == 0) return fail("It has no worksheet");
  int sheet = 0;
  if (book.SheetCount() > 1) {
    ListBox1->clear();
    for (int i = 0; i < book.SheetCount(); ++i) ListBox1->addItem(QString::fromStdString(book.SheetName(i)));
    if (ModalUI().ShowModal(*this) != mrOk) return false;
    sheet = std::max(0, ListBox1->currentRow());
  }
  TProgressJob job("Reading xls file ");
  if (Progress) Progress->SetPosition(0);
  sheetName = book.SheetName(sheet);
  TSheetValues values;
  if (!book.ReadSheet(sheet, values)) return fail(book.Error);

  const int lastRow = values.LastRow, lastCol = values.LastCol;
  grid.SetRowCount(firstRow + lastRow);
  grid.SetColCount(firstCol + lastCol);
  // Cells come row by row, so the bar moves as each sheet row is done.
  int shown = -1;
  for (const TSheetValue& v : values.Cells) {
    grid.SetCells(firstCol + v.Col - 1, firstRow + v.Row - 1, SheetValueText(v));
    const int position = static_cast<int>(std::lround((v.Row + 1) * 100.0 / lastRow));
    if (Progress && position != shown) Progress->SetPosition(shown = position);
  }
  return true;
}

namespace {
// The grid's texts from (firstCol, firstRow) to its last cell, row by row.
std::vector<std::vector<std::string>> GridTexts(const TCellGridModel& grid, int firstRow, int firstCol) {
  std::vector<std::vector<std::string>> rows;
  for (int r = firstRow; r < grid.RowCount(); ++r) {
    auto& row = rows.emplace_back();
    for (int c = firstCol; c < grid.ColCount(); ++c) row.emplace_back(grid.CellView(c, r));
  }
  return rows;
}

void PutWord(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

// A UTF-8 text as the 8-bit characters of a LABEL record: Latin-1 where
// the character has one, "?" otherwise.
std::string EightBit(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
    if (length == 2 && i + 1 < text.size() && lead <= 0xc3)
      out += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3f));
    else out += length == 1 && lead < 0x80 ? static_cast<char>(lead) : '?';
    i += length;
  }
  return out;
}
}  // namespace

std::string BiffWorksheet(const TCellGridModel& grid, int firstRow, int firstCol) {
  std::string out;
  for (unsigned word : {0x0809u, 8u, 0u, 0x0010u, 0u, 0u}) PutWord(out, word);
  for (int c = firstCol; c < grid.ColCount(); ++c) {
    for (int r = firstRow; r < grid.RowCount(); ++r) {
      std::string text = EightBit(grid.CellView(c, r));
      // The record length holds the text and 8 bytes more in 16 bits.
      if (text.size() > 0xffff - 8) text.resize(0xffff - 8);
      for (unsigned word : {0x0204u, static_cast<unsigned>(8 + text.size()), static_cast<unsigned>(r - firstRow),
                            static_cast<unsigned>(c - firstCol), 0u, static_cast<unsigned>(text.size())})
        PutWord(out, word);
      out += text;
    }
  }
  PutWord(out, 0x000A);
  PutWord(out, 0);
  return out;
}

bool TMyExcel::WriteWorkbook(const TCellGridModel& grid, int firstRow, int firstCol, const std::string& sheetName,
                             const std::string& fileName) {
  const auto rows = GridTexts(grid, firstRow, firstCol);
  if (!IsExcelAvailable()) return false;
  TWorkbook book;
  // The user's workbook stays untouched whenever it is not saved.
  auto notSaved = [&](const std::string&) {
    MessageDlg("Excel sheet not saved", TMsgDlgType::mtError, mbOK);
    return false;
  };
  if (!book.Open(fileName)) return notSaved(book.Error);
  int sheet = book.SheetCount() == 1 ? 0 : -1;
  for (int i = 0; sheet < 0 && i < book.SheetCount(); ++i)
    if (book.SheetName(i) == sheetName) sheet = i;
  if (sheet < 0) {
    MessageDlg("Worksheet not found", TMsgDlgType::mtError, mbOK);
    return false;
  }
  std::string package;
  if (!book.WriteSheet(sheet, rows, package)) return notSaved(book.Error);
  try {
    ReplaceFileContent(fileName, package);
  } catch (const std::exception& e) {
    return notSaved(e.what());
  }
  return true;
}

bool TMyExcel::WriteBiffFile(const TCellGridModel& grid, int firstRow, int firstCol, const std::string& fileName) {
  std::string content, error;
  // An .xlsx name gets a workbook that spreadsheets read as .xlsx; BIFF
  // bytes under that name would not open.
  if (LowerExtension(fileName) == ".xlsx") {
    if (!NewXlsxPackage(GridTexts(grid, firstRow, firstCol), content, error)) {
      MessageDlg("Cannot write " + fileName + "\r" + error, TMsgDlgType::mtError, mbOK);
      return false;
    }
  } else {
    content = BiffWorksheet(grid, firstRow, firstCol);
  }
  try {
    ReplaceFileContent(fileName, content);
  } catch (const std::exception& e) {
    MessageDlg("Cannot write " + fileName + "\r" + e.what(), TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}
