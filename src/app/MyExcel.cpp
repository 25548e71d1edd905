#include "MyExcel.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AllDefs.h"
#include "CellGridModel.h"
#include "CellValues.h"
#include "CompoundFile.h"
#include "DataSet.h"
#include "DateTime.h"
#include "FileAccessJob.h"
#include "FileNames.h"
#include "FormRegistry.h"
#include "SheetLimits.h"
#include "ProgressHook.h"
#include "Streams.h"
#include "TextEncoding.h"
#include "Workbook.h"

QUILL_REGISTER_FORM(TMyExcel, new TMyExcel());

TMyExcel::TMyExcel(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  setObjectName("MyExcel");
  setWindowFlags(windowFlags() & ~Qt::WindowSystemMenuHint & ~Qt::WindowCloseButtonHint);
}

void TMyExcel::ListBox1DblClick() { OkClick(); }

namespace {
TSheetValue ValueOfText(const std::string& text);

// General number format: the fewest significant digits that read back as
// the same double (at most 17), no trailing zeros, "." as the decimal
// separator, "E" and the bare exponent for very large and very small
// values (1E20, 1E-5), as with 15 digits before.
std::string GeneralNumber(double value) {
  if (!std::isfinite(value)) return {};
  char buffer[40];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return {};
  // "-d.ddde+xx": the sign, the digits and the power of ten of the first.
  const std::string_view text(buffer, static_cast<size_t>(end - buffer));
  const size_t e = text.find('e');
  std::string sign, digits;
  for (char c : text.substr(0, e))
    if (c == '-') sign = "-";
    else if (c != '.') digits += c;
  int exponent = 0;
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);
  constexpr int kLeastFixed = -4, kMostFixed = 14;  // beyond these, "E" notation
  if (exponent < kLeastFixed || exponent > kMostFixed)
    return sign + digits.substr(0, 1) + (digits.size() > 1 ? "." + digits.substr(1) : "") + "E" +
           std::to_string(exponent);
  if (exponent < 0) return sign + "0." + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
  const size_t whole = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
  return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

// "8:30:15", and "8:30:15.5" for a time with a fraction of a second (to the
// millisecond, as the date reader takes it): the grid holds what a save
// writes, and shown to the second, 8:30:15.5 went into every other file as
// 8:30:16.
std::string TimeOfDay(double dayFraction) {
  constexpr long long kDay = 86400000;
  long long ms = std::llround(dayFraction * static_cast<double>(kDay));
  if (ms >= kDay) ms = kDay - 1;
  const long long seconds = ms / 1000;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  std::string text = buffer;
  if (ms % 1000 != 0) {
    std::snprintf(buffer, sizeof buffer, ".%03lld", ms % 1000);
    text += buffer;
    while (text.back() == '0') text.pop_back();
  }
  return text;
}

// A worksheet date as a text: in the short date format, or in it with a
// four-digit year (fullYear), and with the time of day when it is not
// midnight.
std::string DateText(double value, bool fullYear) {
  if (!std::isfinite(value) || value < -693593 || value >= 2958466) return {};
  const double day = std::floor(value);
  std::string format = ShortDateFormat;
  if (fullYear) {
    // The year field, however short, widened to four digits.
    const size_t y = format.find_first_of("yY");
    if (y != std::string::npos) format.replace(y, format.find_first_not_of("yY", y) - y, "yyyy");
  }
  std::string text = FormatDate(day, format);
  // To the millisecond, as the reader takes it; a time that rounds to
  // midnight is no time.
  if (std::llround((value - day) * 86400000.0) % 86400000 != 0) text += " " + TimeOfDay(value - day);
  return text;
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
    case TSheetValue::TKind::Date:
      // With the whole year: the data set reads a two-digit year as one of
      // the last hundred, so 1915 shown as "15" became 2015 in every
      // analysis and in a saved text file.
      return DateText(value.Number, true);
    case TSheetValue::TKind::Time:
      // A time of day alone, not the first day of the date system with it.
      return std::isfinite(value.Number) && value.Number >= 0 && value.Number < 1 ? TimeOfDay(value.Number)
                                                                                    : std::string();
    case TSheetValue::TKind::Error:
      break;
  }
  return {};
}

void TSheetGridTexts::Add(TSheetValue&& value) {
  const std::string text = SheetValueText(value);
  // A cell whose text the workbook lost shows nothing but still holds its
  // place: a header row of such cells stays the header, so the columns keep
  // their meaning (and the user is told what was not read).
  if (!text.empty() || value.Unread) {
    const size_t row = static_cast<size_t>(value.Row);
    if (RowCells.size() <= row) {
      RowCells.resize(row + 1, 0);
      RowFirstCol.resize(row + 1, 0);
    }
    ++RowCells[row];
    if (RowFirstCol[row] == 0 || value.Col < RowFirstCol[row]) RowFirstCol[row] = value.Col;
  }
  if (!text.empty()) {
    // Only a text that starts like a number, a date or a boolean can read
    // as one, so most texts cost nothing more.
    const unsigned char first = static_cast<unsigned char>(text.front());
    // (A date may start with its month's name: "Feb 5 2020".)
    if (value.Kind == TSheetValue::TKind::Text &&
        (std::isdigit(first) || std::strchr("+-.TF ", first) ||
         (std::isalpha(first) && std::isdigit(static_cast<unsigned char>(text.back()))))) {
      // The grid shows it as the workbook holds it, blanks at its ends
      // included (such a text is written as a text anyway).
      if (ValueOfText(text).Kind != TSheetValue::TKind::Text)
        TextCells.emplace(SheetCellKey(value.Row, value.Col), text);
    }
  }
  Texts.Set(FirstCol + value.Col - 1, FirstRow + value.Row - 1, text);
}

void TSheetGridTexts::Locate() {
  HeaderRow = TableCol = 1;
  AboveTable.clear();
  const int rows = static_cast<int>(RowCells.size());
  int first = 1;
  while (first < rows && RowCells[first] == 0) ++first;
  if (first >= rows) return;
  HeaderRow = first;
  // A title and maybe a line or two under it, each alone in its row, an
  // empty row, then the header: the table starts at the header.
  constexpr int kMostTitleTexts = 5;
  int texts = 0, r = first;
  for (; r < rows && RowCells[r] <= 1; ++r) texts += RowCells[r];
  if (r < rows && RowCells[r - 1] == 0 && texts <= kMostTitleTexts) {
    HeaderRow = r;
    for (int t = first; t < r; ++t)
      if (RowCells[t] > 0)
        AboveTable.emplace_back(CellName(t, RowFirstCol[t]),
                                std::string(Texts.Get(FirstCol + RowFirstCol[t] - 1, FirstRow + t - 1)));
  }
  TableCol = 0;
  for (int t = HeaderRow; t < rows; ++t)
    if (RowFirstCol[t] > 0 && (TableCol == 0 || RowFirstCol[t] < TableCol)) TableCol = RowFirstCol[t];
  TableCol = std::max(TableCol, 1);
}

void TSheetGridTexts::Progress(double done) {
  // The bar moves (and the windows repaint) only when its percent changes.
  const int position = static_cast<int>(std::lround(done * 100.0));
  if (::Progress && position != Shown) ::Progress->SetPosition(Shown = position);
}

bool TMyExcel::ReadWorkbook(TCellGridModel& grid, int firstCol, int firstRow, const std::string& fileName,
                            std::string& sheetName, TSheetPlacement* placement) {
  TSheetGridTexts sheet(firstCol, firstRow);
  if (!ReadSheet(fileName, sheet, sheetName)) return false;
  FillGrid(grid, sheet, placement);
  if (placement) {
    placement->FileName = fileName;
    placement->SheetName = sheetName;
  }
  return true;
}

bool TMyExcel::ReadSheet(const std::string& fileName, TSheetGridTexts& sheet, std::string& sheetName) {
  TWorkbook book;
  if (!IsExcelAvailable()) return false;
  // A workbook that cannot be read says why; the load is then not done.
  auto fail = [&](const std::string& why) {
    sheet.Texts = TGridText();
    MessageDlg("Cannot read workbook " + fileName + "\r" + why, TMsgDlgType::mtError, mbOK);
    return false;
  };
  if (!book.Open(fileName)) return fail(book.Error);
  if (book.SheetCount() == 0) return fail("It has no worksheet");
  int sheetIndex = 0;
  if (book.SheetCount() > 1) {
    ListBox1->clear();
    for (int i = 0; i < book.SheetCount(); ++i) ListBox1->addItem(QString::fromStdString(book.SheetName(i)));
    if (ModalUI().ShowModal(*this) != mrOk) return false;
    sheetIndex = std::max(0, ListBox1->currentRow());
  }
  sheetName = book.SheetName(sheetIndex);
  bool read = false;
  {
    TProgressJob job("Reading xls file ");
    sheet.Progress(0);
    read = book.ReadSheet(sheetIndex, sheet);
    if (read) sheet.Texts.ShrinkToFit();
  }
  // The message comes once the progress window has gone.
  if (!read) return fail(book.Error);
  // A workbook saved without its formulas computed (as a save of this
  // program leaves those that an edit reaches) gives them no value: the
  // user learns that the empty cells are formulas, not missing data.
  if (const int n = sheet.FormulasWithoutResult; n > 0)
    MessageDlg("Worksheet \"" + sheetName + "\" of " + fileName + " holds " +
                   (n == 1 ? "a formula" : std::to_string(n) + " formulas") + " (" + sheet.FirstFormulaWithoutResult +
                   (n == 1 ? "" : " and others") +
                   ") without a computed result, read as empty cells. A spreadsheet program computes " +
                   (n == 1 ? "it" : "them") + " when it opens the workbook; saved there, the results are read.",
               TMsgDlgType::mtWarning, mbOK);
  // A damaged package: cells that name a shared text it does not hold.
  if (const int n = sheet.UnreadTexts; n > 0)
    MessageDlg("Worksheet \"" + sheetName + "\" of " + fileName + " holds " +
                   (n == 1 ? "a cell" : std::to_string(n) + " cells") + " (" + sheet.FirstUnreadText +
                   (n == 1 ? "" : " and others") + ") whose text could not be read: " +
                   (sheet.NoSharedTexts ? "the workbook lacks the list of texts its cells refer to"
                                        : "the workbook's list of texts is damaged (shorter than its cells say)") +
                   ". " + (n == 1 ? "It is" : "They are") +
                   " read as empty cells, in their places; the rest of the worksheet is read as it is.",
               TMsgDlgType::mtWarning, mbOK);
  return true;
}

void TMyExcel::FillGrid(TCellGridModel& grid, TSheetGridTexts& sheet, TSheetPlacement* placement) {
  // A table below empty rows or a title, or right of empty columns, took
  // an empty row or the title for its header: the rows above the table go
  // and its columns move left.
  sheet.Locate();
  const int skipRows = std::min(sheet.HeaderRow, sheet.LastRow) - 1;
  const int skipCols = std::min(sheet.TableCol, sheet.LastCol) - 1;
  if (skipRows > 0) {
    std::vector<char> above(static_cast<size_t>(sheet.FirstRow + skipRows), 0);
    std::fill(above.begin() + sheet.FirstRow, above.end(), 1);
    sheet.Texts.RemoveRows(above);
  }
  // The columns on the left are empty: swapping each column of the table
  // with the one skipCols to its left moves the table without moving texts.
  for (int c = 0; skipCols > 0 && c + skipCols < sheet.LastCol; ++c)
    sheet.Texts.ExchangeColumns(sheet.FirstCol + c, sheet.FirstCol + skipCols + c);
  const int rows = sheet.LastRow - skipRows, cols = sheet.LastCol - skipCols;
  // What each formula cell of the table shows (the table moved up and left);
  // an array formula over most of a sheet by as many cells as a column
  // holds, as the writer tells them.
  if (placement) {
    placement->FormulaShown.clear();
    for (const auto& [row1, col1, row2, col2] : sheet.FormulaRanges) {
      int64_t cells = 0;
      for (int r = std::max(row1, skipRows + 1); r <= std::min(row2, sheet.LastRow) && cells < kMaxSheetRows; ++r)
        for (int c = std::max(col1, skipCols + 1); c <= std::min(col2, sheet.LastCol) && cells < kMaxSheetRows; ++c, ++cells)
          placement->FormulaShown[SheetCellKey(r, c)] =
              ShownPrint(sheet.Texts.Get(sheet.FirstCol + c - 1 - skipCols, sheet.FirstRow + r - 1 - skipRows));
    }
  }
  sheet.FormulaRanges.clear();
  grid.SetRowCount(sheet.FirstRow + rows);
  grid.SetColCount(sheet.FirstCol + cols);
  if (placement) {
    placement->Rows.assign(static_cast<size_t>(sheet.FirstRow + rows), 0);
    placement->Cols.assign(static_cast<size_t>(sheet.FirstCol + cols), 0);
    for (int r = 0; r < rows; ++r) placement->Rows[static_cast<size_t>(sheet.FirstRow + r)] = skipRows + 1 + r;
    for (int c = 0; c < cols; ++c) placement->Cols[static_cast<size_t>(sheet.FirstCol + c)] = skipCols + 1 + c;
    placement->Headers.assign(placement->Cols.size(), {});
    for (int c = 0; c < cols; ++c)
      placement->Headers[static_cast<size_t>(sheet.FirstCol + c)] = sheet.Texts.Get(sheet.FirstCol + c, sheet.FirstRow);
    placement->Texts = std::move(sheet.TextCells);
    placement->DateFormat = ShortDateFormat;
    placement->Formulas = sheet.FormulaCells > 0;
  }
  sheet.TextCells.clear();
  grid.TakeTexts(std::move(sheet.Texts));
  sheet.LastRow = sheet.LastCol = 1;
}

namespace {
// Whether `value`, the double that a number's text reads as, holds every
// digit of the text: printed with as many significant digits as the text
// has, it gives the text's digits back. "123456789012345678" reads as
// 123456789012345680 and "9007199254740993" as 9007199254740992, so
// stored as numbers they would change; "1.50" (1.5) and
// "0.10000000000000001" (0.1 printed to 17 digits) keep their values.
bool NumberHoldsItsText(std::string_view text, double value) {
  // The text's mantissa and exponent; its significant digits, without
  // trailing zeros, and the power of ten of the first.
  const size_t at = text.find_first_of("eE");
  const std::string_view mantissa = text.substr(0, at);
  const size_t dot = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
  std::string digits;
  long long power = 0;
  if (const size_t first = whole.find_first_of("123456789"); first != std::string_view::npos) {
    power = static_cast<long long>(whole.size() - first) - 1;
    digits.append(whole.substr(first)).append(fraction);
  } else if (const size_t first = fraction.find_first_of("123456789"); first != std::string_view::npos) {
    power = -static_cast<long long>(first) - 1;
    digits.append(fraction.substr(first));
  } else {
    return true;  // a zero is held whatever its form
  }
  if (at != std::string_view::npos) {
    long long exponent = 0;
    const char* from = text.data() + at + 1;
    const char* const last = text.data() + text.size();
    if (from < last && *from == '+') ++from;
    const auto [end, ec] = std::from_chars(from, last, exponent);
    if (ec != std::errc() || end != last) return false;
    power += exponent;
  }
  while (digits.back() == '0') digits.pop_back();
  // More digits than any double's exact value has: the text says more.
  if (digits.size() > 800) return false;
  // The double printed (exactly rounded) with that many significant digits.
  std::string printed(digits.size() + 32, '\0');
  const auto [end, ec] = std::to_chars(printed.data(), printed.data() + printed.size(), std::fabs(value),
                                       std::chars_format::scientific, static_cast<int>(digits.size()) - 1);
  if (ec != std::errc()) return false;
  const std::string_view shown(printed.data(), static_cast<size_t>(end - printed.data()));
  const size_t e = shown.find('e');
  std::string shownDigits;
  for (char c : shown.substr(0, e))
    if (c != '.') shownDigits += c;
  while (shownDigits.size() > 1 && shownDigits.back() == '0') shownDigits.pop_back();
  long long shownPower = 0;
  const char* from = shown.data() + e + 1;
  if (*from == '+') ++from;
  std::from_chars(from, shown.data() + shown.size(), shownPower);
  return shownDigits == digits && shownPower == power;
}

// A text that a worksheet stores as a number: a plain decimal number, as
// the grid's numeric cells hold them, whose digits the number keeps.
bool IsNumberText(const std::string& text, double& value) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  // Leading zeros ("007", a code) would be lost in a number.
  const size_t digits = text[0] == '-' ? 1 : 0;
  if (text.size() > digits + 1 && text[digits] == '0' && std::isdigit(static_cast<unsigned char>(text[digits + 1])))
    return false;
  for (char c : text)
    if (!std::strchr("0123456789.-+eE", c)) return false;  // no "inf", "nan" or hex
  const char* end = text.c_str() + text.size();
  const auto [last, ec] = std::from_chars(text.c_str() + (text[0] == '+' ? 1 : 0), end, value);
  return ec == std::errc() && last == end && std::isfinite(value) && NumberHoldsItsText(text, value);
}

// A date written with numbers alone: a day and a month of one or two
// digits and a year of two or four, joined by one separator ("/", "-" or
// "."), and maybe a time of day after a blank. Codes such as "1-2-3" and
// dates without a year, which the reader completes with the present one,
// have other forms.
bool IsNumericDateForm(const std::string& text) {
  const size_t blank = text.find(' ');
  const std::string_view date = std::string_view(text).substr(0, blank);
  size_t pos = 0;
  auto digits = [&](size_t least, size_t most) {
    const size_t start = pos;
    while (pos < date.size() && std::isdigit(static_cast<unsigned char>(date[pos]))) ++pos;
    return pos - start >= least && pos - start <= most;
  };
  if (!digits(1, 2) || pos >= date.size()) return false;
  const char separator = date[pos];
  if (separator != '/' && separator != '-' && separator != '.') return false;
  ++pos;
  if (!digits(1, 2) || pos >= date.size() || date[pos] != separator) return false;
  ++pos;
  const size_t yearStart = pos;
  if (!digits(2, 4) || pos != date.size() || pos - yearStart == 3) return false;
  return blank == std::string::npos || text.find(':', blank) != std::string::npos;
}

// A date written with its month's name, as the reader takes it ("5-Feb-2020",
// "5 February 2020", "Feb 5 2020" with the month first, maybe with a time
// of day after a blank): the name, and two numbers, a day of one or two
// digits and a year of two or four, before any time. Without a year the
// reader would complete it with the present one; such a text is no date
// here.
bool IsMonthNameDateForm(const std::string& text) {
  int names = 0, numbers = 0;
  bool day = false, year = false;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t end = i;
    if (std::isalpha(c)) {
      while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
      if (end - i < 3) return false;
      ++names;
    } else if (std::isdigit(c)) {
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      // The time of day follows: its hours are no part of the date.
      if (end < text.size() && text[end] == ':') break;
      const size_t digits = end - i;
      if (digits <= 2 && !day) day = true;
      else if ((digits == 2 || digits == 4) && !year) year = true;
      else return false;
      ++numbers;
    } else if (c == '-' || c == '/' || c == ' ' || c == ',' || c == '.') {
      end = i + 1;
    } else {
      return false;
    }
    i = end;
  }
  return names == 1 && numbers == 2 && day && year;
}

// A text the reader takes as a whole date in the grid's date order: the
// day count. That is the form the reader gives dates (the short date
// format, with the time when it is not midnight), and any date written
// with numbers alone, with or without leading zeros, so a column of dates
// typed by hand is one kind of cell.
bool IsDateText(const std::string& text, double& days) {
  if (text.size() < 6 || text.size() > 40 || !std::isdigit(static_cast<unsigned char>(text.back()))) return false;
  // Parsing a date sets the date separator; a save changes no setting.
  const char separator = DateSeparator;
  days = ParseDateCell(text);
  DateSeparator = separator;
  if (days == 0) return false;
  // Typed with the short date's two-digit year, or with the whole year,
  // or with the month's name.
  return DateText(days, true) == text || DateText(days, false) == text || IsNumericDateForm(text) ||
         IsMonthNameDateForm(text);
}

// A time of day alone as the reader gives it: hours (0 to 23, one or two
// digits), minutes and seconds ("8:30:00"), maybe with a fraction of a
// second to the millisecond ("8:30:15.5"); the day's fraction, as the date
// reader computes it. "1:10" without seconds may be a ratio, so it stays a
// text.
bool IsTimeText(const std::string& text, double& fraction) {
  const size_t first = text.find(':');
  if (first != 1 && first != 2) return false;
  const size_t point = first + 6;  // of a fraction of a second
  const bool part = text.size() > point + 1 && text.size() <= point + 4 && text[point] == '.';
  if ((text.size() != point && !part) || text[first + 3] != ':') return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (i != first && i != first + 3 && i != point && !std::isdigit(static_cast<unsigned char>(text[i])))
      return false;
  const int hours = std::stoi(text.substr(0, first)), minutes = std::stoi(text.substr(first + 1, 2)),
            seconds = std::stoi(text.substr(first + 4, 2));
  if (hours > 23 || minutes > 59 || seconds > 59) return false;
  int ms = part ? std::stoi(text.substr(point + 1)) : 0;
  for (size_t digits = part ? text.size() - point - 1 : 3; digits < 3; ++digits) ms *= 10;
  fraction = part ? (((hours * 60.0 + minutes) * 60.0 + seconds) * 1000.0 + ms) / 86400000.0
                  : (hours * 3600 + minutes * 60 + seconds) / 86400.0;
  return true;
}

// The value a grid text is written as: a number, TRUE or FALSE as a
// boolean, a date in the reader's form as a date, a time of day alone as a
// time, otherwise the text. A text with blanks (or other control
// characters) at either end keeps them as a text.
TSheetValue ValueOfText(const std::string& text) {
  TSheetValue value;
  value.Text = text;
  if (text.empty() || TrimCell(text).size() != text.size()) return value;
  if (IsNumberText(text, value.Number)) value.Kind = TSheetValue::TKind::Number;
  else if (text == "TRUE" || text == "FALSE") {
    value.Kind = TSheetValue::TKind::Boolean;
    value.Number = text == "TRUE";
  } else if (IsDateText(text, value.Number)) {
    value.Kind = TSheetValue::TKind::Date;
  } else if (IsTimeText(text, value.Number)) {
    value.Kind = TSheetValue::TKind::Time;
  }
  return value;
}

// R's text for a missing value.
constexpr std::string_view kMissingMark = "NA";

// A number written with leading zeros ("0012", "-007"): a code, which the
// program reads as a number but a worksheet keeps as a text.
bool IsZeroLedCode(std::string_view text) {
  const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
  return text.size() > digits + 1 && text[digits] == '0' && std::isdigit(static_cast<unsigned char>(text[digits + 1]));
}

// "Inf", "-Inf", "NaN" in any case: numbers that a worksheet cannot hold
// (they stay texts), which R's read.csv and pandas read as numbers, so
// they make no column one of texts.
bool IsNonFiniteNumberText(std::string_view text) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "inf" || lower == "infinity" || lower == "nan";
}

// How the grid's cells from (firstCol, firstRow) are written into a
// workbook: each as ValueOfText gives it, "NA" in a data row as an empty
// cell, except that a text the worksheet the grid came from held as a
// text stays a text while the grid shows it unchanged, and that in a
// column of texts a number stays a number only when it is written as the
// grid will show it again: "1e3", "+1" and TRUE typed among codes are
// texts there, as typed. A column of texts is one whose data hold a text
// other than a detection-limit value, an infinity or a number written
// beyond a double's digits: codes with leading zeros ("0012") and texts such as
// "na" (the program's missing value, R's text) count, as R's read.csv and
// pandas read such a column as texts.
class TGridTyping {
public:
  TGridTyping(const TCellGridModel& grid, int firstRow, int firstCol, const TSheetPlacement* placement)
      : Grid(grid), FirstRow(firstRow), Placement(placement), TextColumn(static_cast<size_t>(std::max(grid.ColCount(), 0)), 0) {
    for (int c = firstCol; c < grid.ColCount(); ++c)
      for (int r = firstRow + 1; r < grid.DataRowCount() && !TextColumn[static_cast<size_t>(c)]; ++r) {
        const std::string_view text = grid.CellView(c, r);
        // Blanks, R's NA, which is written as an empty cell, and infinities.
        if (TrimCell(text).empty() || text == kMissingMark || IsNonFiniteNumberText(text)) continue;
        const std::string cell(text);
        TextColumn[static_cast<size_t>(c)] = Typed(c, r).Kind == TSheetValue::TKind::Text &&
                                             (!IsCensoredNumber(cell) || IsZeroLedCode(cell));
      }
  }

  TSheetValue Value(int c, int r) const {
    TSheetValue value = Typed(c, r);
    // R's mark of a missing value, which the analyses read as missing, is
    // an empty cell in a workbook: readers then keep the column's kind
    // (with the text, readxl read a column of numbers as texts).
    if (r > FirstRow && value.Kind == TSheetValue::TKind::Text && value.Text == kMissingMark) {
      value.Text.clear();
      return value;
    }
    const bool amongTexts = r > FirstRow && c >= 0 && static_cast<size_t>(c) < TextColumn.size() &&
                            TextColumn[static_cast<size_t>(c)];
    if (amongTexts && (value.Kind == TSheetValue::TKind::Boolean ||
                       (value.Kind == TSheetValue::TKind::Number && GeneralNumber(value.Number) != value.Text))) {
      value.Kind = TSheetValue::TKind::Text;
      value.Number = 0;
    }
    return value;
  }

private:
  TSheetValue Typed(int c, int r) const {
    // A header's name as the text file read had it (names the load's
    // review numbered apart are written as read).
    TSheetValue value = ValueOfText(std::string(r == FirstRow ? Grid.FileHeaderName(c) : Grid.CellView(c, r)));
    if (value.Kind != TSheetValue::TKind::Text && Placement)
      if (const std::string* kept = Placement->KeptText(r, c); kept && *kept == value.Text) {
        value.Kind = TSheetValue::TKind::Text;
        value.Number = 0;
      }
    return value;
  }

  const TCellGridModel& Grid;
  const int FirstRow;
  const TSheetPlacement* Placement;
  std::vector<char> TextColumn;  // by grid column
};

// The bar of a save into a workbook: the worksheet read (its first half),
// then written (the second).
class TSaveBar {
public:
  void Reading(double done) { Show(done); }
  void Writing(double done) { Show(1 + done); }

private:
  void Show(double halves) {
    const int position = static_cast<int>(std::lround(50.0 * std::clamp(halves, 0.0, 2.0)));
    if (::Progress && position != Shown) ::Progress->SetPosition(Shown = position);
  }
  int Shown = -1;
};

// The numbers, dates, times and booleans of a worksheet as it is read, kept
// small (no texts): what TGridRows needs to keep their exact values. Those
// that the grid's text gives back exactly as it is written need not be
// kept (most of them), and are not when Regained says so.
class TKeptValues : public TSheetSink {
public:
  struct TKept {
    uint64_t Key;  // SheetCellKey
    TSheetValue::TKind Kind;
    double Number;
  };
  std::function<bool(const TSheetValue&)> Regained;
  void Add(TSheetValue&& v) override {
    // A time of day too: the grid shows it to the second, and 8:30:15.5
    // typed again from "8:30:16" was another value.
    if (v.Kind != TSheetValue::TKind::Number && v.Kind != TSheetValue::TKind::Date &&
        v.Kind != TSheetValue::TKind::Boolean && v.Kind != TSheetValue::TKind::Time)
      return;
    if (Regained && Regained(v)) return;
    const uint64_t key = SheetCellKey(v.Row, v.Col);
    Sorted = Sorted && (Values.empty() || Values.back().Key < key);
    Values.push_back({key, v.Kind, v.Number});
  }
  // A job's Cancel is heard while the worksheet is read.
  void Progress(double done) override {
    JobCheckpoint();
    Bar.Reading(done);
  }
  // The value kept for a cell, or null.
  const TKept* Find(int row, int col) {
    if (!Sorted) {
      std::stable_sort(Values.begin(), Values.end(), [](const TKept& a, const TKept& b) { return a.Key < b.Key; });
      Sorted = true;
    }
    const uint64_t key = SheetCellKey(row, col);
    const auto at = std::lower_bound(Values.begin(), Values.end(), key,
                                     [](const TKept& k, uint64_t wanted) { return k.Key < wanted; });
    return at != Values.end() && at->Key == key ? &*at : nullptr;
  }
  bool Empty() const { return Values.empty(); }
  TSaveBar Bar;

private:
  std::vector<TKept> Values;
  bool Sorted = true;
};

// The grid's values from (firstCol, firstRow) to its last cell, row by row,
// as a new worksheet's rows: sheet row r + 1 is grid row firstRow + r. A
// cell whose text is still what the worksheet's own value at that place
// reads as keeps that value exactly: all the digits of a number, the
// century and seconds of a date, a boolean. Texts the placement keeps stay
// texts. In a job, the bar follows the rows and a stop is looked for at
// every row.
class TGridRows : public TSheetRowSource {
public:
  TGridRows(const TCellGridModel& grid, int firstRow, int firstCol, const TSheetPlacement* placement,
            TKeptValues* sheet = nullptr)
      : Grid(grid), FirstRow(firstRow), FirstCol(firstCol), Typing(grid, firstRow, firstCol, placement),
        Old(sheet) {}
  int RowCount() const override { return std::max(Grid.DataRowCount() - FirstRow, 0); }
  int ColCount() const override { return std::max(Grid.ColCount() - FirstCol, 0); }
  // Whether the worksheet's value `v` goes back as it is without being
  // kept: its cell is not written, the grid shows it otherwise now, or the
  // grid's text is written as that very value.
  bool Regained(const TSheetValue& v) const {
    const int gridRow = FirstRow + v.Row - 1, gridCol = FirstCol + v.Col - 1;
    if (gridRow < FirstRow || gridRow >= Grid.DataRowCount() || gridCol < FirstCol || gridCol >= Grid.ColCount())
      return true;
    if (SheetValueText(v) != Grid.CellView(gridCol, gridRow)) return true;
    const TSheetValue typed = Typing.Value(gridCol, gridRow);
    return typed.Kind == v.Kind && std::bit_cast<uint64_t>(typed.Number) == std::bit_cast<uint64_t>(v.Number);
  }
  void Row(int r, TSheetRow& row) override {
    JobCheckpoint();
    if (Progress && ShowsRows) {
      const int percent = static_cast<int>(100.0 * r / std::max(RowCount(), 1));
      if (percent != Shown) Progress->SetPosition(Shown = percent);
    }
    const int gridRow = FirstRow + r;
    for (int c = FirstCol; c < Grid.ColCount(); ++c) {
      const TKeptValues::TKept* old = Old && !Old->Empty() ? Old->Find(r + 1, c - FirstCol + 1) : nullptr;
      TSheetValue kept;
      if (old) {
        kept.Kind = old->Kind;
        kept.Number = old->Number;
      }
      if (old && SheetValueText(kept) == Grid.CellView(c, gridRow)) {
        kept.Text = std::string(Grid.CellView(c, gridRow));
        row.push_back(std::move(kept));
      } else {
        row.push_back(Typing.Value(c, gridRow));
      }
    }
  }
  void Packing() override {
    if (!Progress) return;
    Progress->SetDescription("Packing the workbook...");
    Progress->SetPosition(Shown = 100);
  }
  // The window serves its Cancel while the workbook is packed.
  void Waiting() override { JobCheckpoint(); }
  // The bar follows the rows asked for (a new workbook's save).
  bool ShowsRows = true;

private:
  const TCellGridModel& Grid;
  const int FirstRow, FirstCol;
  const TGridTyping Typing;
  TKeptValues* Old;
  int Shown = -1;
};

// Where the grid sits in a worksheet it was written into from A1, with
// the texts kept as texts moved along.
TSheetPlacement PlacedFromA1(const TCellGridModel& grid, int firstRow, int firstCol, const TSheetPlacement* before) {
  TSheetPlacement placed;
  if (before) placed.DateFormat = before->DateFormat;
  placed.Rows.assign(static_cast<size_t>(grid.DataRowCount()), 0);
  placed.Cols.assign(static_cast<size_t>(grid.ColCount()), 0);
  for (int r = firstRow; r < grid.DataRowCount(); ++r) placed.Rows[static_cast<size_t>(r)] = r - firstRow + 1;
  for (int c = firstCol; c < grid.ColCount(); ++c) placed.Cols[static_cast<size_t>(c)] = c - firstCol + 1;
  if (before && !before->Texts.empty())
    for (int r = firstRow; r < grid.DataRowCount(); ++r)
      for (int c = firstCol; c < grid.ColCount(); ++c)
        if (const std::string* kept = before->KeptText(r, c); kept && *kept == grid.CellView(c, r))
          placed.Texts.emplace(SheetCellKey(r - firstRow + 1, c - firstCol + 1), *kept);
  return placed;
}

// After a save into worksheet `sheetName` of `fileName`: the next save
// compares with what the grid shows now.
void SettlePlacement(TSheetPlacement& placed, const TCellGridModel& grid, int firstRow, int firstCol,
                     const std::string& fileName, const std::string& sheetName) {
  placed.FileName = fileName;
  placed.SheetName = sheetName;
  // The grid's dates are in the order in force for the save (TReadDateOrder).
  placed.DateFormat = ShortDateFormat;
  placed.Headers.assign(static_cast<size_t>(grid.ColCount()), {});
  for (int c = firstCol; c < grid.ColCount(); ++c) placed.Headers[static_cast<size_t>(c)] = grid.Cells(c, firstRow);
}

// The grid cells (col, row) from (firstCol, firstRow) that sit at the
// worksheet cells (row, col) of `cells` by `placed`.
std::vector<std::pair<int, int>> GridCellsAt(const std::vector<std::pair<int, int>>& cells,
                                             const TSheetPlacement& placed, const TCellGridModel& grid, int firstRow,
                                             int firstCol) {
  std::vector<std::pair<int, int>> at;
  if (cells.empty()) return at;
  std::unordered_map<int, std::vector<int>> rows, cols;
  for (int r = firstRow; r < grid.DataRowCount() && static_cast<size_t>(r) < placed.Rows.size(); ++r)
    if (placed.Rows[static_cast<size_t>(r)] > 0) rows[placed.Rows[static_cast<size_t>(r)]].push_back(r);
  for (int c = firstCol; c < grid.ColCount() && static_cast<size_t>(c) < placed.Cols.size(); ++c)
    if (placed.Cols[static_cast<size_t>(c)] > 0) cols[placed.Cols[static_cast<size_t>(c)]].push_back(c);
  for (const auto& [sheetRow, sheetCol] : cells) {
    const auto r = rows.find(sheetRow);
    const auto c = cols.find(sheetCol);
    if (r == rows.end() || c == cols.end()) continue;
    for (int gridRow : r->second)
      for (int gridCol : c->second) at.emplace_back(gridCol, gridRow);
  }
  return at;
}

void PutWord(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}

}  // namespace

namespace {
void PutRecord(std::string& out, unsigned type, const std::string& data) {
  PutWord(out, type);
  PutWord(out, static_cast<unsigned>(data.size()));
  out += data;
}

std::string Words(std::initializer_list<unsigned> words) {
  std::string out;
  for (unsigned w : words) PutWord(out, w);
  return out;
}

// The cell formats of the worksheet file: spreadsheets expect 15 style
// formats first; then General, the short date, the short date with the
// time and the time of day (built-in number formats 0, 14, 22 and 21).
constexpr unsigned kBiffGeneralXf = 15, kBiffDateXf = 16, kBiffDateTimeXf = 17, kBiffTimeXf = 18;
// The records are those of BIFF5 (texts of 8-bit characters in the code
// page), whose workbook stream is named "Book".
constexpr unsigned kBiff5 = 0x0500;

// The workbook part that comes before the worksheet: code page, fonts,
// cell formats, the Normal style and the worksheet's name with the offset
// of its BOF, which follows at once. Without it spreadsheets give every
// cell the General format, so dates would show as day numbers.
std::string BiffGlobals() {
  std::string out;
  PutRecord(out, 0x0809, Words({kBiff5, 0x0005, 0, 0}));  // BOF of the workbook part
  PutRecord(out, 0x0042, Words({1252}));           // CODEPAGE
  // Five fonts: readers skip font index 4, so the list must reach past it.
  for (int i = 0; i < 5; ++i) PutRecord(out, 0x0031, Words({200, 0, 0x7FFF, 400, 0, 0, 0}) + '\x05' + "Arial");
  // XF: font, number format, a style (0xFFF5) or a cell of style 0 whose
  // own number format counts (0x0400), alignment and colours.
  for (unsigned xf = 0; xf <= kBiffTimeXf; ++xf) {
    const bool cell = xf >= kBiffGeneralXf;
    const unsigned format = xf == kBiffDateXf ? 14 : xf == kBiffDateTimeXf ? 22 : xf == kBiffTimeXf ? 21 : 0;
    PutRecord(out, 0x00E0, Words({0, format, cell ? 0x0001u : 0xFFF5u, cell ? 0x0420u : 0x0020u, 0x20C0, 0, 0, 0}));
  }
  // STYLE: the Normal style, built in: its cell format, then the built-in
  // style's number and outline level (two bytes; a literal with a NUL in it
  // needs its length, or the record is cut short).
  PutRecord(out, 0x0293, Words({0x8000}) + std::string("\x00\xFF", 2));
  const std::string name = "Sheet1";
  const size_t sheetAt = out.size() + 4 + 7 + name.size() + 4;  // past BOUNDSHEET and EOF
  std::string sheet = Words({static_cast<unsigned>(sheetAt & 0xffff), static_cast<unsigned>(sheetAt >> 16)});
  sheet += std::string("\x00\x00", 2) + static_cast<char>(name.size()) + name;
  PutRecord(out, 0x0085, sheet);  // BOUNDSHEET
  PutRecord(out, 0x000A, "");
  return out;
}
}  // namespace

std::string BiffWorksheet(const TCellGridModel& grid, int firstRow, int firstCol, int* changedCells,
                          const TSheetPlacement* placement) {
  std::string out = BiffGlobals();
  const TGridTyping typing(grid, firstRow, firstCol, placement);
  int changed = 0;
  PutRecord(out, 0x0809, Words({kBiff5, 0x0010, 0, 0}));  // BOF of the worksheet
  for (int c = firstCol; c < grid.ColCount(); ++c) {
    for (int r = firstRow; r < grid.DataRowCount(); ++r) {
      const std::string_view cellText = r == firstRow ? grid.FileHeaderName(c) : grid.CellView(c, r);
      if (cellText.empty()) continue;  // an empty cell is no text
      const std::string place = Words({static_cast<unsigned>(r - firstRow), static_cast<unsigned>(c - firstCol)});
      const TSheetValue value = typing.Value(c, r);
      if (value.Kind == TSheetValue::TKind::Text && value.Text.empty()) continue;  // a missing value
      double serial = value.Number;
      switch (value.Kind) {
        case TSheetValue::TKind::Number:
        case TSheetValue::TKind::Date:
        case TSheetValue::TKind::Time:
          // A date before 31 December 1899 has no day number: it stays a text.
          if (value.Kind != TSheetValue::TKind::Date || DaysToSerial(value.Number, false, serial)) {
            std::string number = place;
            number += Words({value.Kind == TSheetValue::TKind::Number ? kBiffGeneralXf
                             : value.Kind == TSheetValue::TKind::Time ? kBiffTimeXf
                             : serial == std::floor(serial)           ? kBiffDateXf
                                                                      : kBiffDateTimeXf});
            const uint64_t bits = std::bit_cast<uint64_t>(serial);  // IEEE double, little-endian
            for (int i = 0; i < 8; ++i) number += static_cast<char>(bits >> (8 * i) & 0xff);
            PutRecord(out, 0x0203, number);  // NUMBER
            continue;
          }
          break;
        case TSheetValue::TKind::Boolean:
          PutRecord(out, 0x0205, place + Words({kBiffGeneralXf}) + static_cast<char>(value.Number != 0) + '\0');
          continue;
        default:
          break;
      }
      int unmapped = 0;
      std::string text = Utf8ToWindows1252(cellText, &unmapped);
      // The record length holds the text and 8 bytes more in 16 bits.
      if (text.size() > 0xffff - 8) {
        text.resize(0xffff - 8);
        ++unmapped;
      }
      changed += unmapped > 0;
      PutRecord(out, 0x0204, place + Words({kBiffGeneralXf, static_cast<unsigned>(text.size())}) + text);  // LABEL
    }
  }
  PutRecord(out, 0x000A, "");
  if (changedCells) *changedCells = changed;
  return out;
}

namespace {

// The grid's cells from (firstCol, firstRow) whose text is not what the
// sheet's cell showed when it was loaded, each with its place in the
// sheet; rows and columns added since go after the sheet's last ones, and
// `placement` grows by them. A text number stays a text. The worksheet's
// cells are compared with the grid as they are read, and none is kept:
// only the places of the cells found changed are.
class TChangedCells : public TSheetSink {
public:
  // `mark` (when not negative): the grid's change mark set when the
  // placement was: only the cells changed since it can be edits.
  TChangedCells(const TCellGridModel& grid, int firstRow, int firstCol, const TSheetPlacement& placement, int mark)
      : Grid(grid), FirstRow(firstRow), FirstCol(firstCol), Columns(static_cast<size_t>(std::max(grid.ColCount(), 0))),
        Visited(static_cast<size_t>(std::max(grid.DataRowCount(), 0)) * Columns, false), HeaderKinds(Columns, kNone),
        Shown(placement.FormulaShown) {
    Index(placement.Rows, RowStarts, GridRows);
    Index(placement.Cols, ColStarts, GridCols);
    std::vector<std::pair<int, int>> cells;
    if (mark >= 0 && grid.CellsChangedSinceMark(mark, cells, MarkRows)) {
      Typed.emplace();
      for (const auto& [col, row] : cells) Typed->insert(SheetCellKey(row, col));
    }
  }

  void Add(TSheetValue&& v) override {
    if (v.Row <= 0 || v.Col <= 0 || static_cast<size_t>(v.Row) + 1 >= RowStarts.size() ||
        static_cast<size_t>(v.Col) + 1 >= ColStarts.size())
      return;
    const bool wasText = v.Kind == TSheetValue::TKind::Text;
    std::string shown;
    bool shownMade = false;
    for (int i = RowStarts[static_cast<size_t>(v.Row)]; i < RowStarts[static_cast<size_t>(v.Row) + 1]; ++i)
      for (int k = ColStarts[static_cast<size_t>(v.Col)]; k < ColStarts[static_cast<size_t>(v.Col) + 1]; ++k) {
        const int r = GridRows[static_cast<size_t>(i)], c = GridCols[static_cast<size_t>(k)];
        if (r < FirstRow || c < FirstCol || r >= Grid.DataRowCount() || c >= Grid.ColCount()) continue;
        // The header row is compared with the names the load gave it.
        if (r == FirstRow) {
          HeaderKinds[static_cast<size_t>(c)] = wasText ? kText : kOther;
          continue;
        }
        Visited[static_cast<size_t>(r) * Columns + static_cast<size_t>(c)] = true;
        // What another program saved into a cell the user left is kept.
        if (!MayBeEdited(r, c)) continue;
        // A formula's cell is edited when the grid shows another text than
        // it did: its result in the workbook may be another program's.
        if (const auto was = Shown.empty() ? Shown.end() : Shown.find(SheetCellKey(v.Row, v.Col)); was != Shown.end()) {
          if (ShownPrint(Grid.CellView(c, r)) != was->second) Changed.push_back({r, c, wasText});
          continue;
        }
        if (!shownMade) {
          shown = SheetValueText(v);
          shownMade = true;
        }
        if (Grid.CellView(c, r) != shown) Changed.push_back({r, c, wasText});
      }
  }
  // A job's Cancel is heard while the worksheet is read.
  void Progress(double done) override {
    JobCheckpoint();
    Bar.Reading(done);
  }
  TSaveBar Bar;

  // Once the worksheet is read: the cells changed, by grid row and column.
  std::vector<TSheetValue> Finish(TSheetPlacement& placement) {
    const size_t loadedRows = placement.Rows.size(), loadedCols = placement.Cols.size();
    int lastRow = LastRow, lastCol = LastCol;
    for (int r : placement.Rows) lastRow = std::max(lastRow, r);
    for (int c : placement.Cols) lastCol = std::max(lastCol, c);
    for (int r = static_cast<int>(loadedRows); r < Grid.DataRowCount(); ++r) placement.Rows.push_back(++lastRow);
    for (int c = static_cast<int>(loadedCols); c < Grid.ColCount(); ++c) placement.Cols.push_back(++lastCol);
    // The cells without a value in the worksheet (or added since) showed
    // nothing; the header's showed the names the load gave them.
    for (int r = FirstRow; r < Grid.DataRowCount(); ++r) {
      JobCheckpoint();
      for (int c = FirstCol; c < Grid.ColCount(); ++c) {
        const std::string_view text = Grid.CellView(c, r);
        const size_t col = static_cast<size_t>(c);
        if (!MayBeEdited(r, c)) continue;
        if (r == FirstRow) {
          const bool loaded = static_cast<size_t>(r) < loadedRows && col < loadedCols && col < placement.Headers.size();
          if (text != (loaded ? std::string_view(placement.Headers[col]) : std::string_view()))
            Changed.push_back({r, c, HeaderKinds[col] == kText});
        } else if (!Visited[static_cast<size_t>(r) * Columns + col]) {
          const auto was = Shown.empty() || static_cast<size_t>(r) >= loadedRows || col >= loadedCols
                               ? Shown.end()
                               : Shown.find(SheetCellKey(placement.Rows[static_cast<size_t>(r)], placement.Cols[col]));
          if (was != Shown.end() ? ShownPrint(text) != was->second : !text.empty()) Changed.push_back({r, c, false});
        }
      }
    }
    Visited = {};
    std::sort(Changed.begin(), Changed.end(),
              [](const TChange& a, const TChange& b) { return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col; });
    const TGridTyping typing(Grid, FirstRow, FirstCol, &placement);
    std::vector<TSheetValue> changed;
    for (const TChange& at : Changed) {
      const int sheetRow = placement.Rows[static_cast<size_t>(at.Row)];
      const int sheetCol = placement.Cols[static_cast<size_t>(at.Col)];
      if (sheetRow <= 0 || sheetCol <= 0) continue;
      TSheetValue value = typing.Value(at.Col, at.Row);
      if (at.WasText && value.Kind == TSheetValue::TKind::Number) {
        value.Kind = TSheetValue::TKind::Text;
        placement.Texts[SheetCellKey(sheetRow, sheetCol)] = value.Text;
      }
      value.Row = sheetRow;
      value.Col = sheetCol;
      changed.push_back(std::move(value));
    }
    return changed;
  }

private:
  struct TChange {
    int Row, Col;  // in the grid
    bool WasText;  // the worksheet held a text there
  };
  enum : char { kNone, kText, kOther };

  // For each sheet row (column) n, the grid rows at [starts[n], starts[n + 1])
  // of `grid`: the placement the other way round.
  static void Index(const std::vector<int>& placed, std::vector<int>& starts, std::vector<int>& grid) {
    int most = 0;
    for (int n : placed) most = std::max(most, n);
    starts.assign(static_cast<size_t>(most) + 2, 0);
    for (int n : placed)
      if (n > 0) ++starts[static_cast<size_t>(n) + 1];
    for (size_t i = 1; i < starts.size(); ++i) starts[i] += starts[i - 1];
    grid.assign(static_cast<size_t>(starts.back()), 0);
    std::vector<int> next(starts.begin(), starts.end() - 1);
    for (size_t i = 0; i < placed.size(); ++i)
      if (placed[i] > 0) grid[static_cast<size_t>(next[static_cast<size_t>(placed[i])]++)] = static_cast<int>(i);
  }

  const TCellGridModel& Grid;
  const int FirstRow, FirstCol;
  const size_t Columns;
  std::vector<int> RowStarts, GridRows, ColStarts, GridCols;
  std::vector<bool> Visited;  // grid cells the worksheet has a value for
  std::vector<char> HeaderKinds;
  const std::unordered_map<uint64_t, uint64_t>& Shown;  // TSheetPlacement::FormulaShown
  // The grid cells typed since the mark (by SheetCellKey(row, col)), and
  // its data rows; unknown after a change that moved or replaced cells.
  std::optional<std::unordered_set<uint64_t>> Typed;
  int MarkRows = 0;
  bool MayBeEdited(int r, int c) const { return !Typed || r >= MarkRows || Typed->count(SheetCellKey(r, c)) > 0; }
  std::vector<TChange> Changed;
};

// For a save, the date order that the grid's dates were shown in: the
// order the workbook was read with. The preference applies to files opened
// later; with it, a save read every untouched "1/03/2019" as 3 January and
// typed dates in an order the user never saw.
class TReadDateOrder {
public:
  explicit TReadDateOrder(const TSheetPlacement* placement) : Saved(ShortDateFormat) {
    if (placement && !placement->DateFormat.empty()) ShortDateFormat = placement->DateFormat;
  }
  ~TReadDateOrder() { ShortDateFormat = Saved; }
  TReadDateOrder(const TReadDateOrder&) = delete;
  TReadDateOrder& operator=(const TReadDateOrder&) = delete;

private:
  const std::string Saved;
};

// The question before a save that would lose part of the worksheet.
std::string LossQuestion(const std::string& fileName, const std::string& sheetName, const TSheetLosses& lost) {
  std::string text = "Saving the data into worksheet \"" + sheetName + "\" of " + fileName +
                     " would lose what the program cannot keep of it:";
  auto count = [](int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
  if (lost.Erased > 0)
    text += "\r- every other value of the worksheet (" + count(lost.Erased, "cell", "cells") +
            "), erased: the data fill it from A1";
  if (lost.Formulas > 0) text += "\r- " + count(lost.Formulas, "formula", "formulas") + ", replaced by the data";
  if (lost.Errors > 0) text += "\r- " + count(lost.Errors, "error value", "error values") + ", replaced by the data";
  if (lost.MergedRanges > 0)
    text += "\r- the layout: " + count(lost.MergedRanges, "merged range stays", "merged ranges stay") +
            " where the data move";
  for (const std::string& formula : lost.SpanningFormulas) text += "\r- " + formula + ", which becomes its values";
  for (const std::string& range : lost.UnmergedRanges) text += "\r- " + range;
  for (const std::string& table : lost.Tables)
    text += "\r- " + table +
            ", removed: the data fill its header and rows, and its columns would not match them; formulas that name it "
            "no longer find it";
  return text + "\rReplace it anyway? No keeps the file as it is, and the data can be saved under a new name.";
}

// On leaving its scope, hands the memory that the heap keeps free back to
// the system.
struct TReturnFreedMemory {
  TReturnFreedMemory() = default;
  TReturnFreedMemory(const TReturnFreedMemory&) = delete;
  TReturnFreedMemory& operator=(const TReturnFreedMemory&) = delete;
  ~TReturnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
  }
};

// 1048576 -> "1,048,576".
std::string Grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

// The characters of a UTF-8 text.
size_t CharacterCount(std::string_view text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}
}  // namespace

bool TMyExcel::WriteWorkbook(const TCellGridModel& grid, int firstRow, int firstCol, const std::string& sheetName,
                             const std::string& fileName, TSheetPlacement* placement) {
  // Writing into a worksheet holds its cells and parts in many small
  // pieces; freed, they stayed with the program (618 MB after a save of
  // 200,000 rows by 10, gigabytes after a million), and go back to the
  // system once everything below is gone.
  const TReturnFreedMemory giveBack;
  const TReadDateOrder dateOrder(placement);
  SaveElsewhere = false;
  StaleCells.clear();
  if (!IsExcelAvailable()) return false;
  TWorkbook book;
  // The user's workbook stays untouched whenever it is not saved, and the
  // user learns why and what else to do.
  // An .xlsx workbook is offered no .xlsx workbook instead.
  const std::string instead = LowerExtension(fileName) == ".xlsx"
                                  ? "save the data under a new name."
                                  : "save the data under a new name, or as an .xlsx workbook.";
  auto notSaved = [&](const std::string& why) {
    MessageDlg("Excel sheet not saved\r" + why + "\r" + fileName + " is left as it was: " + instead,
               TMsgDlgType::mtError, mbOK);
    return false;
  };
  // No workbook holds data beyond a worksheet's limits, whatever its name:
  // the refusal names the kind of file that keeps them.
  if (const std::string refusal = WorksheetLimitRefusal(grid, firstRow, firstCol); !refusal.empty()) {
    MessageDlg("Excel sheet not saved\r" + refusal + "\r" + fileName + " is left as it was.", TMsgDlgType::mtError,
               mbOK);
    return false;
  }
  // Reading the workbook and writing the grid into it run as a job; the
  // questions come after it.
  auto job = std::make_unique<TProgressJob>("Saving data", "Writing into " + FileNamePart(fileName) + "...");
  if (!book.Open(fileName)) {
    job.reset();
    return notSaved(book.Error);
  }
  // A worksheet file this program wrote holds nothing but the grid's cells:
  // it is written anew.
  if (book.IsWorksheetStream()) {
    job.reset();
    return WriteBiffFile(grid, firstRow, firstCol, fileName, placement);
  }
  job.reset();
  if (!book.IsPackage())
    return notSaved("It is an .xls workbook, which the program reads but does not write into: written anew, it "
                    "would lose its other worksheets, formulas and formats.");
  if (const std::string refusal = book.PackageRefusal(); !refusal.empty()) return notSaved(refusal);
  int sheet = book.SheetCount() == 1 ? 0 : -1;
  for (int i = 0; sheet < 0 && i < book.SheetCount(); ++i)
    if (book.SheetName(i) == sheetName) sheet = i;
  if (sheet < 0) {
    const std::string count = std::to_string(book.SheetCount());
    MessageDlg("Worksheet not found\r" +
                   (sheetName.empty()
                        ? "The data came from no worksheet, and " + fileName + " has " + count +
                              " worksheets: which of them to write into is not known."
                        : "The data came from worksheet \"" + sheetName + "\", which " + fileName +
                              " does not hold: it has " + count + " worksheets, none of that name.") +
                   "\r" + fileName + " is left as it was: " + instead,
               TMsgDlgType::mtError, mbOK);
    return false;
  }
  // What the worksheet holds now: cells left as they were read keep their
  // exact values.
  std::string package;
  TSheetLosses lost;
  // The grid goes back into the cells it was read from when it came from
  // this worksheet; otherwise it fills the worksheet from A1.
  const bool inPlace = placement && !placement->Empty() && placement->SheetName == book.SheetName(sheet) &&
                       SameFile(placement->FileName, fileName);
  TSheetPlacement placed;
  std::vector<TSheetValue> changed;  // the cells written, when in place
  // The user may stop it until the package is made: the file is then left
  // as it was, nothing of the package stays (in memory or in the temporary
  // folder) and the data stay unsaved. The worksheet is read once to
  // compare it with the grid, keeping only what the write needs, then
  // streams through as it is written.
  try {
    job = std::make_unique<TProgressJob>("Saving data", "Writing into " + FileNamePart(fileName) + "...",
                                         TJobStop::Anywhere);
    book.Checkpoint = [] { JobCheckpoint(); };
    if (inPlace) {
      placed = *placement;
      {
        TChangedCells compared(grid, firstRow, firstCol, placed, EditMark);
        if (!book.ReadSheet(sheet, compared)) {
          job.reset();
          return notSaved(book.Error);
        }
        changed = compared.Finish(placed);
        book.Progress = [bar = compared.Bar](double done) mutable { bar.Writing(done); };
      }
      if (!book.WriteCells(sheet, changed, package, lost)) {
        job.reset();
        return notSaved(book.Error);
      }
    } else {
      TKeptValues old;
      TGridRows rows(grid, firstRow, firstCol, placement, &old);
      rows.ShowsRows = false;
      old.Regained = [&rows](const TSheetValue& v) { return rows.Regained(v); };
      if (!book.ReadSheet(sheet, old)) {
        job.reset();
        return notSaved(book.Error);
      }
      book.Progress = [&old](double done) { old.Bar.Writing(done); };
      if (!book.WriteSheet(sheet, rows, package, &lost)) {
        job.reset();
        return notSaved(book.Error);
      }
      placed = PlacedFromA1(grid, firstRow, firstCol, placement);
    }
    // A Cancel clicked as the package was finished still stops the save.
    FinalJobCheckpoint();
    job.reset();
  } catch (const EJobCancelled&) {
    return false;
  }
  if (lost.Any() && ModalUI().MessageDlgDefault(LossQuestion(fileName, book.SheetName(sheet), lost),
                                                TMsgDlgType::mtWarning, mbYesNo, mbNo) != mrYes) {
    SaveElsewhere = true;
    return false;
  }
  try {
    // Away from the window, whose Cancel leaves the file as it was.
    if (!WriteAwayFromWindow("Saving data", fileName, std::move(package))) return false;
  } catch (const std::exception& e) {
    // Which file, and why (a read-only file, a full disk).
    MessageDlg(std::string("Excel sheet not saved\r") + e.what(), TMsgDlgType::mtError, mbOK);
    return false;
  }
  if (inPlace) {
    StaleCells = GridCellsAt(book.DroppedResults, placed, grid, firstRow, firstCol);
    // The next save's baseline: what the grid shows, once the old results
    // are emptied, of each cell that holds a formula now or did (the cells
    // of an array formula that became its values show what they did); a
    // cell written shows what the workbook holds.
    for (const TSheetValue& value : changed) placed.FormulaShown.erase(SheetCellKey(value.Row, value.Col));
    std::unordered_set<uint64_t> fresh;
    for (const auto& [row, col] : book.FormulaCells)
      if (placed.FormulaShown.try_emplace(SheetCellKey(row, col), 0).second) fresh.insert(SheetCellKey(row, col));
    for (const auto& [row, col] : book.DroppedResults) {
      placed.FormulaShown[SheetCellKey(row, col)] = ShownPrint({});
      fresh.erase(SheetCellKey(row, col));
    }
    for (int r = firstRow; !fresh.empty() && r < grid.DataRowCount() && static_cast<size_t>(r) < placed.Rows.size(); ++r)
      for (int c = firstCol; c < grid.ColCount() && static_cast<size_t>(c) < placed.Cols.size(); ++c) {
        const uint64_t key = SheetCellKey(placed.Rows[static_cast<size_t>(r)], placed.Cols[static_cast<size_t>(c)]);
        if (fresh.count(key)) placed.FormulaShown[key] = ShownPrint(grid.CellView(c, r));
      }
  }
  if (placement) {
    SettlePlacement(placed, grid, firstRow, firstCol, fileName, book.SheetName(sheet));
    // A header whose formula lost its result shows nothing from now on.
    for (const auto& [col, row] : StaleCells)
      if (row == firstRow && static_cast<size_t>(col) < placed.Headers.size()) placed.Headers[static_cast<size_t>(col)].clear();
    *placement = std::move(placed);
  }
  return true;
}

void TMyExcel::EmptyStaleCells(TCellGridModel& grid, TSheetPlacement& placement) const {
  for (const auto& [col, row] : StaleCells) {
    grid.SetCells(col, row, "");
    if (static_cast<size_t>(row) < placement.Rows.size() && static_cast<size_t>(col) < placement.Cols.size() &&
        placement.Rows[static_cast<size_t>(row)] > 0 && placement.Cols[static_cast<size_t>(col)] > 0)
      placement.FormulaShown[SheetCellKey(placement.Rows[static_cast<size_t>(row)],
                                          placement.Cols[static_cast<size_t>(col)])] = ShownPrint({});
  }
}

bool TMyExcel::FindStaleCells(const TCellGridModel& grid, int firstRow, int firstCol,
                              const TSheetPlacement& placement) {
  StaleCells.clear();
  if (placement.Empty() || placement.FileName.empty() || !placement.Formulas) return true;
  const TReadDateOrder dateOrder(&placement);
  TWorkbook book;
  try {
    const TProgressJob job("Saving data", "Reading " + FileNamePart(placement.FileName) + "...");
    if (!book.Open(placement.FileName) || !book.IsPackage()) return false;
    int sheet = -1;
    for (int i = 0; i < book.SheetCount() && sheet < 0; ++i)
      if (book.SheetName(i) == placement.SheetName) sheet = i;
    if (sheet < 0) return false;
    TSheetPlacement placed = placement;
    std::vector<TSheetValue> changed;
    {
      TChangedCells compared(grid, firstRow, firstCol, placed, EditMark);
      if (!book.ReadSheet(sheet, compared)) return false;
      changed = compared.Finish(placed);
    }
    // Only the cells of the worksheet: rows and columns added since have
    // no formula over them.
    std::vector<std::pair<int, int>> reached;
    if (changed.empty()) return true;
    if (!book.ReachedCells(sheet, changed, reached)) return false;
    StaleCells = GridCellsAt(reached, placement, grid, firstRow, firstCol);
    return true;
  } catch (const EJobCancelled&) {
    return false;
  }
}

std::string WorksheetLimitRefusal(const TCellGridModel& grid, int firstRow, int firstCol) {
  const int64_t rows = std::max(grid.DataRowCount() - firstRow, 0), cols = std::max(grid.ColCount() - firstCol, 0);
  if (rows > kMaxSheetRows || cols > kMaxSheetCols)
    return "A worksheet holds at most " + Grouped(kMaxSheetRows) + " rows and " + Grouped(kMaxSheetCols) +
           " columns; the data have " + Grouped(rows) + " rows (the header row included) and " + Grouped(cols) +
           " columns. A text file (.csv or .txt) keeps them all.";
  for (int r = firstRow; r < grid.DataRowCount(); ++r)
    for (int c = firstCol; c < grid.ColCount(); ++c) {
      const std::string_view text = grid.CellView(c, r);
      // Bytes are never fewer than characters: most cells are passed at once.
      if (text.size() <= kMaxCellChars) continue;
      if (const size_t chars = CharacterCount(text); chars > kMaxCellChars)
        return "Cell " + CellName(r - firstRow + 1, c - firstCol + 1) + " holds a text of " +
               Grouped(static_cast<int64_t>(chars)) + " characters; a worksheet cell holds at most " +
               Grouped(kMaxCellChars) + ". A text file (.csv or .txt) keeps it whole.";
    }
  return {};
}

bool TMyExcel::WriteBiffFile(const TCellGridModel& grid, int firstRow, int firstCol, const std::string& fileName,
                             TSheetPlacement* placement) {
  const TReadDateOrder dateOrder(placement);
  std::string content, error;
  // An .xlsx name gets a workbook that spreadsheets read as .xlsx; BIFF
  // bytes under that name would not open.
  const bool xlsx = LowerExtension(fileName) == ".xlsx";
  if (xlsx) {
    // Refused before anything is made: a sheet over the limits used to be
    // refused only once the whole of it had been built, after 38 s and
    // 3.7 GB, by a message that did not name the limit.
    if (const std::string refusal = WorksheetLimitRefusal(grid, firstRow, firstCol); !refusal.empty()) {
      MessageDlg("Cannot write " + fileName + "\r" + refusal, TMsgDlgType::mtError, mbOK);
      return false;
    }
    std::string outOfMemory;
    try {
      // The user may stop it until the file is written: nothing is then kept.
      TProgressJob job("Saving data", "Writing " + FileNamePart(fileName) + "...", TJobStop::Anywhere);
      TGridRows rows(grid, firstRow, firstCol, placement);
      if (!NewXlsxPackage(rows, content, error)) {
        MessageDlg("Cannot write " + fileName + "\r" + error, TMsgDlgType::mtError, mbOK);
        return false;
      }
      // A Cancel clicked as the packing ended still stops the save: heard
      // now, not lost with this window (the write's own window followed,
      // and the file was saved without a word).
      FinalJobCheckpoint();
    } catch (const EJobCancelled&) {
      return false;
    } catch (const std::bad_alloc&) {
      outOfMemory = "Not enough memory to write the workbook: nothing was written. A text file (.csv or .txt) "
                    "needs less.";
    }
    // Told once the job's window is gone and its memory free again.
    if (!outOfMemory.empty()) {
      MessageDlg("Cannot write " + fileName + "\r" + outOfMemory, TMsgDlgType::mtError, mbOK);
      return false;
    }
  } else {
    // The file's kind holds 16,384 rows: readers that keep to it (xlrd,
    // and so pandas) refused every row beyond, and spreadsheets read 256
    // columns of it.
    const int rows = grid.DataRowCount() - firstRow, cols = grid.ColCount() - firstCol;
    if (rows > kMaxBiffRows || cols > kMaxBiffCols) {
      // Data beyond an .xlsx worksheet too are offered only what holds them.
      const bool xlsxHolds = rows <= kMaxSheetRows && cols <= kMaxSheetCols;
      MessageDlg("Cannot write " + fileName + "\rAn .xls worksheet file holds at most " + Grouped(kMaxBiffRows) +
                     " rows (the header row included) and " + Grouped(kMaxBiffCols) + " columns; the data have " +
                     Grouped(rows) + " rows and " + Grouped(cols) + " columns. " +
                     (xlsxHolds ? "Save them as an .xlsx workbook (or a text file), which keeps them all."
                                : "Save them as a text file (.csv or .txt), which keeps them all; an .xlsx "
                                  "workbook holds at most " +
                                      Grouped(kMaxSheetRows) + " rows and " + Grouped(kMaxSheetCols) + " columns."),
                 TMsgDlgType::mtError, mbOK);
      return false;
    }
    int changed = 0;
    {
      TProgressJob job("Saving data", "Writing " + FileNamePart(fileName) + "...");
      // The stream goes inside a compound document, the container that
      // every .xls reader looks for.
      content = CompoundFileOf(u"Book", BiffWorksheet(grid, firstRow, firstCol, &changed, placement));
    }
    if (content.empty()) {
      MessageDlg("Cannot write " + fileName + "\rThe data are too large for an .xls file (2 GB); an .xlsx or text "
                 "file keeps them.", TMsgDlgType::mtError, mbOK);
      return false;
    }
    // Written without a word, such cells used to come back with "?" in
    // place of their characters. Yes loses the text: Enter answers No.
    if (changed > 0 &&
        ModalUI().MessageDlgDefault(std::to_string(changed) +
                                        (changed == 1 ? " cell holds" : " cells hold") +
                                        " characters that an .xls worksheet file cannot store; they would be saved "
                                        "as \"?\" (a long text would be cut). An .xlsx or text file keeps them.\r"
                                        "Save as .xls anyway?",
                                    TMsgDlgType::mtWarning, mbYesNo, mbNo) != mrYes)
      return false;
  }
  try {
    // Away from the window, whose Cancel leaves the file as it was.
    if (!WriteAwayFromWindow("Saving data", fileName, std::move(content))) return false;
  } catch (const std::exception& e) {
    MessageDlg("Cannot write " + fileName + "\r" + e.what(), TMsgDlgType::mtError, mbOK);
    return false;
  }
  if (placement) {
    // The new file is where the data now come from: its texts stay texts
    // at the next save, and a save over the .xlsx writes only what changed.
    TSheetPlacement placed = PlacedFromA1(grid, firstRow, firstCol, placement);
    SettlePlacement(placed, grid, firstRow, firstCol, fileName, "Sheet1");
    *placement = std::move(placed);
  }
  return true;
}
