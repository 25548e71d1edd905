#include "MyExcel.h"

#include <cmath>
#include <cstdio>

#include "CellGridModel.h"
#include "DateTime.h"
#include "ProgressHook.h"
#include "Workbook.h"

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
