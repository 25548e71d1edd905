#include "Workbook.h"

#include <expat.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <pugixml.hpp>

#include "BiffReader.h"
#include "SheetLimits.h"
#include "TextEncoding.h"
#include "SheetSplitter.h"
#include "StringList.h"
#include "XlsxPackage.h"

bool IsExcelAvailable() { return true; }

std::string CellName(int row, int col) {
  std::string letters;
  for (int c = col; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

bool DaysToSerial(double days, bool date1904, double& serial) {
  if (date1904) {
    serial = days - 1462;
    return std::isfinite(days) && serial >= 0;
  }
  // Serials 0 to 59 (31 December 1899 to 28 February 1900) are a day
  // behind the day count: serial 60 is the 29 February 1900 that the
  // system counts and the calendar lacks.
  serial = days < 61 ? days - 1 : days;
  return std::isfinite(days) && serial >= 0;
}

namespace {
// Day count of a civil date, day 0 on 30 December 1899.
double DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<double>(era) * 146097 + doe - 719468 + 25569;  // 25569: 1 January 1970
}

// "yyyy-mm-dd", "yyyy-mm-ddThh:mm:ss" (or a blank for the T) and
// "hh:mm:ss", as the ISO date cells of packages give them.
bool ParseIsoDateTime(const std::string& s, double& value) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  size_t timeAt = std::string::npos;
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &mo, &d) != 3) return false;
    // A day that does not exist (month 13, 30 February) is no date: it
    // must not roll over into a real one.
    static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 0 || mo < 1 || mo > 12 || d < 1 || d > kMonthDays[mo - 1] || (mo == 2 && d == 29 && !leap)) return false;
    value = DaysFromCivil(y, mo, d);
    if (s.size() > 11) timeAt = 11;
  } else {
    value = 0;
    timeAt = 0;
  }
  if (timeAt != std::string::npos) {
    if (std::sscanf(s.c_str() + timeAt, "%2d:%2d:%lf", &h, &mi, &sec) < 2) return timeAt == 11;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || !(sec >= 0 && sec < 61)) return false;
    value += (h * 3600 + mi * 60 + sec) / 86400.0;
  }
  return std::isfinite(value);
}

// A number's text; false when it is none. One too small for a double is
// its nearest double (0 or a subnormal); one too large (beyond about
// 1.8E308) sets `tooLarge` when given, and is otherwise no number.
bool ParseDouble(std::string_view s, double& v, bool* tooLarge = nullptr) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (tooLarge) *tooLarge = false;
  const char* const last = s.data() + s.size();
  const auto [end, ec] = std::from_chars(s.data(), last, v);
  if (ec == std::errc::result_out_of_range && end == last) {
    // The wider type tells which way the range was left.
    long double wide = 0;
    if (const auto [wideEnd, wideEc] = std::from_chars(s.data(), last, wide); wideEc != std::errc() || wideEnd != last)
      return false;
    if (std::fabs(wide) <= std::numeric_limits<double>::max()) {
      v = static_cast<double>(wide);
      return true;
    }
    if (tooLarge) *tooLarge = true;
    return false;
  }
  return ec == std::errc() && end == last && !s.empty();
}

bool IsCell(const char* ref, int& row, int& col) { return ParseCellRef(ref, row, col) == TCellRefKind::Cell; }

const char* LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

const char* Attribute(const char** attrs, const char* name) {
  for (const char** a = attrs; *a; a += 2)
    if (!std::strcmp(LocalName(a[0]), name)) return a[1];
  return nullptr;
}

// A part streamed through expat into a handler. The handler stops the
// parse by setting Error; so does any XML error.
struct TXmlHandler {
  XML_Parser Parser = nullptr;
  std::string Error;
  virtual ~TXmlHandler() = default;
  virtual void OnStart(const char* name, const char** attrs) = 0;
  virtual void OnEnd(const char* name) = 0;
  virtual void OnChars(const char*, int) {}
  void Fail(std::string why) {
    if (Error.empty()) Error = std::move(why);
    XML_StopParser(Parser, XML_FALSE);
  }
};

// False with `error` set ("The workbook's part ... is damaged: ...").
// `onBytes` (when given) hears of every block of the part before it is parsed.
bool ParsePart(const TXlsxPackage& package, const std::string& part, TXmlHandler& handler, std::string& error,
               const std::function<void(size_t)>& onBytes = {}) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  // Freed also when `onBytes` throws (a job stopped by its user).
  const std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> freeParser(parser, XML_ParserFree);
  handler.Parser = parser;
  XML_SetUserData(parser, &handler);
  XML_SetElementHandler(
      parser,
      [](void* h, const char* name, const char** attrs) { static_cast<TXmlHandler*>(h)->OnStart(LocalName(name), attrs); },
      [](void* h, const char* name) { static_cast<TXmlHandler*>(h)->OnEnd(LocalName(name)); });
  XML_SetCharacterDataHandler(parser, [](void* h, const char* s, int n) { static_cast<TXmlHandler*>(h)->OnChars(s, n); });
  std::string xmlError;
  auto parse = [&](const char* data, size_t size, bool last) {
    if (XML_Parse(parser, data, static_cast<int>(size), last) == XML_STATUS_OK) return true;
    if (handler.Error.empty())
      xmlError = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                 std::to_string(XML_GetCurrentLineNumber(parser));
    return false;
  };
  TPartRead read = package.Stream(part, [&](const char* data, size_t size) {
    if (onBytes) onBytes(size);
    return parse(data, size, false);
  });
  if (read == TPartRead::Ok && !parse("", 0, true)) read = TPartRead::Stopped;
  if (read == TPartRead::Ok) return true;
  if (!handler.Error.empty()) error = handler.Error;
  else if (read == TPartRead::Stopped) error = "The workbook's part " + part + " is damaged: " + xmlError;
  else error = PartFailure(part, read);
  return false;
}

// The workbook part: its worksheets' names and relationship ids, and its
// date system.
struct TWorkbookPartReader : TXmlHandler {
  std::vector<std::string> Names, Ids;
  bool Date1904 = false;
  void OnStart(const char* name, const char** attrs) override {
    if (!std::strcmp(name, "sheet")) {
      const char* n = Attribute(attrs, "name");
      const char* id = Attribute(attrs, "id");
      Names.push_back(n ? n : "");
      Ids.push_back(id ? id : "");
    } else if (!std::strcmp(name, "workbookPr")) {
      const char* d = Attribute(attrs, "date1904");
      Date1904 = d && (!std::strcmp(d, "1") || !std::strcmp(d, "true"));
    }
  }
  void OnEnd(const char*) override {}
};

// The shared texts: each <si>'s own <t> and those of its rich-text runs;
// phonetic guides (<rPh>) are not part of the text.
struct TSharedStringsReader : TXmlHandler {
  std::vector<std::string> Texts;
  TSharedTextBudget Budget;
  int Phonetic = 0;
  bool InItem = false, InText = false;
  void OnStart(const char* name, const char**) override {
    if (!std::strcmp(name, "si")) {
      if (!Budget.AddText()) return Fail(TooLarge);
      InItem = true;
      Texts.emplace_back();
    } else if (!std::strcmp(name, "rPh")) {
      ++Phonetic;
    } else if (InItem && !Phonetic && !std::strcmp(name, "t")) {
      InText = true;
    }
  }
  void OnEnd(const char* name) override {
    if (!std::strcmp(name, "si")) InItem = false;
    else if (!std::strcmp(name, "rPh")) --Phonetic;
    else if (!std::strcmp(name, "t")) InText = false;
  }
  void OnChars(const char* s, int n) override {
    if (!InText) return;
    if (!Budget.AddChars(static_cast<size_t>(n))) return Fail(TooLarge);
    Texts.back().append(s, static_cast<size_t>(n));
  }
  static constexpr const char* TooLarge = "The workbook is too large: its shared texts pass 512 MB";
};

// Which cell formats (cellXfs, by index) of the style sheet show dates.
struct TStylesReader : TXmlHandler {
  std::map<int, std::string> Codes;
  std::vector<int> XfFormats;
  bool InCellXfs = false;
  void OnStart(const char* name, const char** attrs) override {
    const char* id = Attribute(attrs, "numFmtId");
    if (!std::strcmp(name, "numFmt") && id) {
      const char* code = Attribute(attrs, "formatCode");
      Codes[std::atoi(id)] = code ? code : "";
    } else if (!std::strcmp(name, "cellXfs")) {
      InCellXfs = true;
    } else if (InCellXfs && !std::strcmp(name, "xf")) {
      XfFormats.push_back(id ? std::atoi(id) : 0);
    }
  }
  void OnEnd(const char* name) override {
    if (!std::strcmp(name, "cellXfs")) InCellXfs = false;
  }
  std::vector<TNumberShown> DateStyles() const {
    std::vector<TNumberShown> dates;
    for (int id : XfFormats) {
      const auto code = Codes.find(id);
      dates.push_back(NumberFormatShows(id, code == Codes.end() ? std::string_view() : std::string_view(code->second)));
    }
    return dates;
  }
};

struct TRange {
  int Row1 = 0, Col1 = 0, Row2 = 0, Col2 = 0;
  std::string Ref;
  bool Holds(int row, int col) const { return row >= Row1 && row <= Row2 && col >= Col1 && col <= Col2; }
  bool OneCell() const { return Row1 == Row2 && Col1 == Col2; }
};

bool ParseRange(const std::string& ref, TRange& range) {
  const size_t colon = ref.find(':');
  range.Ref = ref;
  if (!IsCell(ref.substr(0, colon).c_str(), range.Row1, range.Col1)) return false;
  range.Row2 = range.Row1;
  range.Col2 = range.Col1;
  return colon == std::string::npos || IsCell(ref.substr(colon + 1).c_str(), range.Row2, range.Col2);
}

// A worksheet part: only the cells and their values are kept.
struct TSheetReader : TXmlHandler {
  const std::vector<std::string>* SharedStrings = nullptr;
  bool NoSharedStrings = false;  // the package has no shared-texts part
  const std::vector<TNumberShown>* DateStyles = nullptr;
  bool Date1904 = false;
  TSheetCollector* Out = nullptr;
  TSheetSink* Sink = nullptr;  // told of formula cells without a result

  int Row = 0, Col = 0;
  std::string Type;
  int Style = 0;
  bool InCell = false, InValue = false, InInline = false, InInlineText = false, InPhonetic = false;
  bool HasValue = false, HasFormula = false;
  std::string Value;

  void OnChars(const char* s, int n) override {
    if (InValue || (InInlineText && !InPhonetic)) {
      if (Value.size() + static_cast<size_t>(n) > kMaxSheetTextBytes)
        return Fail("The worksheet is too large: its texts pass 512 MB");
      Value.append(s, static_cast<size_t>(n));
    }
  }

  void OnStart(const char* name, const char** attrs) override {
    if (!std::strcmp(name, "row")) {
      int r = Row + 1;
      if (const char* number = Attribute(attrs, "r")) {
        long long n = 0;
        const char* end = number + std::strlen(number);
        const auto [stop, ec] = std::from_chars(number, end, n);
        if (ec == std::errc::result_out_of_range || (ec == std::errc() && stop == end && n > kMaxSheetRows))
          return Fail("Row " + std::string(number, std::min<size_t>(end - number, 40)) +
                      " is beyond the worksheet limit of 1,048,576 rows");
        if (ec != std::errc() || stop != end || n < 1)
          return Fail("The worksheet is damaged: a row is numbered \"" + std::string(number, std::min<size_t>(end - number, 40)) + "\"");
        r = static_cast<int>(n);
      }
      if (r > kMaxSheetRows) return Fail("Row " + std::to_string(r) + " is beyond the worksheet limit of 1,048,576 rows");
      Row = r;
      Col = 0;
    } else if (!std::strcmp(name, "c")) {
      InCell = true;
      HasValue = HasFormula = false;
      Value.clear();
      Type.clear();
      Style = 0;
      int r = Row, c = Col + 1;
      for (const char** a = attrs; *a; a += 2) {
        if (!std::strcmp(a[0], "r")) {
          const TCellRefKind kind = ParseCellRef(a[1], r, c);
          if (kind == TCellRefKind::BeyondRows || kind == TCellRefKind::BeyondCols)
            return Fail(BeyondLimitMessage(a[1], kind));
        } else if (!std::strcmp(a[0], "t")) {
          Type = a[1];
        } else if (!std::strcmp(a[0], "s")) {
          Style = std::atoi(a[1]);
        }
      }
      Row = std::max(r, 1);
      Col = c;
    } else if (InCell && !std::strcmp(name, "f")) {
      HasFormula = true;
      const char* kind = Attribute(attrs, "t");
      const char* ref = Attribute(attrs, "ref");
      // An array formula's first cell holds it for its whole range.
      TRange range;
      const bool array = kind && ref && (!std::strcmp(kind, "array") || !std::strcmp(kind, "dataTable")) &&
                         ParseRange(ref, range);
      if (Sink && array) Sink->FormulaAt(range.Row1, range.Col1, range.Row2, range.Col2);
      else if (Sink) Sink->FormulaAt(Row, Col, Row, Col);
    } else if (InCell && !std::strcmp(name, "v")) {
      InValue = HasValue = true;
    } else if (InCell && !std::strcmp(name, "is")) {
      InInline = HasValue = true;
    } else if (InInline && !std::strcmp(name, "rPh")) {
      InPhonetic = true;
    } else if (InInline && !std::strcmp(name, "t")) {
      InInlineText = true;
    }
  }

  void OnEnd(const char* name) override {
    if (!std::strcmp(name, "v")) InValue = false;
    else if (!std::strcmp(name, "t")) InInlineText = false;
    else if (!std::strcmp(name, "rPh")) InPhonetic = false;
    else if (!std::strcmp(name, "is")) InInline = false;
    else if (!std::strcmp(name, "c")) {
      InCell = false;
      if (HasFormula && Sink) ++Sink->FormulaCells;
      if (HasFormula && !HasValue && Type != "e" && Sink && Sink->FormulasWithoutResult++ == 0)
        Sink->FirstFormulaWithoutResult = CellName(Row, Col);
      if ((HasValue || Type == "e") && !Out->Add(MakeValue())) Fail(Out->Error);
    }
  }

  TSheetValue MakeValue() {
    TSheetValue v;
    v.Row = Row;
    v.Col = Col;
    if (Type == "s") {
      size_t index = 0;
      const auto [end, ec] = std::from_chars(Value.data(), Value.data() + Value.size(), index);
      if (ec != std::errc() || index >= SharedStrings->size()) {
        // The cell holds a text, but which one is lost: it is read as an
        // empty cell, and the user is told.
        v.Kind = TSheetValue::TKind::Error;
        v.Unread = true;
        if (Sink && Sink->UnreadTexts++ == 0) {
          Sink->FirstUnreadText = CellName(Row, Col);
          Sink->NoSharedTexts = NoSharedStrings;
        }
      } else {
        v.Text = (*SharedStrings)[index];
      }
    } else if (Type == "inlineStr" || Type == "str") {
      v.Text = std::move(Value);
    } else if (Type == "e") {
      v.Kind = TSheetValue::TKind::Error;
    } else if (Type == "b") {
      v.Kind = TSheetValue::TKind::Boolean;
      v.Number = Value == "1" || Value == "true";
    } else if (Type == "d") {
      v.Kind = ParseIsoDateTime(Value, v.Number) ? TSheetValue::TKind::Date : TSheetValue::TKind::Error;
    } else if (bool tooLarge = false; !ParseDouble(Value, v.Number, &tooLarge) || !std::isfinite(v.Number)) {
      // A number too large for a double still holds something: its text
      // shows, as read, rather than an empty cell.
      v.Kind = tooLarge ? TSheetValue::TKind::Text : TSheetValue::TKind::Error;
      if (tooLarge) v.Text = Value;
    } else if (Style >= 0 && static_cast<size_t>(Style) < DateStyles->size() &&
               (*DateStyles)[Style] != TNumberShown::Number) {
      SetDatedValue(v, v.Number, (*DateStyles)[Style], Date1904);
    } else {
      v.Kind = TSheetValue::TKind::Number;
    }
    return v;
  }
};

// Child elements by local name, whatever namespace prefix the producer used.
template <typename F>
void ForEachChild(const pugi::xml_node& parent, std::string_view name, F f) {
  for (const pugi::xml_node& n : parent.children())
    if (LocalName(n.name()) == name) f(n);
}

pugi::xml_node Child(const pugi::xml_node& parent, std::string_view name) {
  for (const pugi::xml_node& n : parent.children())
    if (LocalName(n.name()) == name) return n;
  return {};
}

// The part that the workbook part relates to by a relationship of this
// type ("styles", "sharedStrings"); empty when there is none.
std::string RelatedPart(const TXlsxPackage& package, const std::string& workbookPart, std::string_view type) {
  for (const auto& [id, rel] : package.Relationships(workbookPart))
    if (std::string_view(rel.Type).substr(rel.Type.rfind('/') + 1) == type) return rel.Target;
  return {};
}

// Whether the workbook counts days from 1904 (day 0 on 1 January 1904)
// rather than from 1900.
bool UsesDate1904(const TXlsxPackage& package) {
  TWorkbookPartReader reader;
  std::string error;
  return ParsePart(package, package.MainPart(), reader, error) && reader.Date1904;
}

// How each cell format of a style sheet (cellXfs, by index) shows numbers.
std::vector<TNumberShown> DateStylesOf(const pugi::xml_node& styleSheet) {
  std::map<int, std::string> codes;
  ForEachChild(Child(styleSheet, "numFmts"), "numFmt", [&](const pugi::xml_node& f) {
    codes[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
  });
  std::vector<TNumberShown> dates;
  ForEachChild(Child(styleSheet, "cellXfs"), "xf", [&](const pugi::xml_node& xf) {
    const int id = xf.attribute("numFmtId").as_int();
    const auto code = codes.find(id);
    dates.push_back(NumberFormatShows(id, code == codes.end() ? std::string() : code->second));
  });
  return dates;
}

// The built-in number formats: General, the short date, the short date
// with the time, and the time of day (h:mm:ss).
constexpr int kGeneralFormat = 0, kDateFormat = 14, kDateTimeFormat = 22, kTimeFormat = 21;

int DateFormatFor(double days) { return days == std::floor(days) ? kDateFormat : kDateTimeFormat; }

// A number as the shortest text that reads back as the same double.
std::string ExactNumber(double value) {
  char buffer[32];
  std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, value);
  // A large whole number comes with every digit of its binary value
  // (12345678901234567168); its shortest digits and an exponent are fewer.
  if (r.ec == std::errc() && r.ptr - buffer > 18 &&
      std::string_view(buffer, static_cast<size_t>(r.ptr - buffer)).find_first_of(".e") == std::string_view::npos)
    r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  return std::string(buffer, r.ec == std::errc() ? r.ptr : buffer);
}
}  // namespace

namespace {
// The worksheet stream that the program writes for a new .xls file: a
// workbook part (BOF of type 0x0005 up to its EOF, of which only the cell
// formats are read), then the worksheet (BOF of type 0x0010, LABEL records
// with 8-bit text, NUMBER and BOOLERR records, EOF). Files written before
// hold it bare; now it is the Book stream of a compound file. False when
// the bytes are not such a stream or a record runs past the end. Empty
// texts are no values; a number whose cell format shows dates is a date.
// `only` takes no record but the program's own: one worksheet named in
// the workbook part, which holds nothing but the code page, fonts, the
// General, short date and time formats and the Normal style, and a worksheet of
// values, so that the stream says all the file holds and writing the file
// anew loses nothing.
bool ReadWorksheetStream(const std::string& bytes, TSheetValues& values, bool only = false) {
  auto word = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  auto isBof = [&](size_t at, unsigned type) {
    return at + 8 <= bytes.size() && word(at) == 0x0809 && word(at + 2) >= 4 && word(at + 6) == type;
  };
  values = TSheetValues();
  std::vector<TNumberShown> dateFormats;  // by cell format index
  size_t at = 0;
  size_t sheets = 0, sheetAt = 0;
  if (isBof(0, 0x0005)) {
    for (bool first = true;; first = false) {
      if (at + 4 > bytes.size()) return false;
      const unsigned type = word(at), length = word(at + 2);
      const size_t data = at + 4;
      if (data + length > bytes.size()) return false;
      at = data + length;
      if (type == 0x000A) break;
      if (type == 0x00E0 && length >= 4) {
        const unsigned format = word(data + 2);
        if (only && format != 0 && format != 14 && format != 22 && format != 21) return false;
        dateFormats.push_back(NumberFormatShows(static_cast<int>(format), {}));
      } else if (type == 0x0085 && length >= 4) {
        ++sheets;
        sheetAt = word(data) | static_cast<size_t>(word(data + 2)) << 16;
      } else if (only && !(first && type == 0x0809) && type != 0x0042 && type != 0x0031 && type != 0x0293) {
        return false;
      }
    }
  } else if (only) {
    return false;
  }
  if (!isBof(at, 0x0010) || (only && (sheets != 1 || sheetAt != at))) return false;
  at += 4 + word(at + 2);  // past the worksheet's BOF
  while (at + 4 <= bytes.size()) {
    const unsigned type = word(at), length = word(at + 2);
    const size_t data = at + 4;
    if (data + length > bytes.size()) return false;
    at = data + length;
    if (type == 0x000A) return true;  // EOF
    if (only && type != 0x0204 && type != 0x0203 && type != 0x0205) return false;
    TSheetValue v;
    if (type == 0x0204) {  // LABEL: row, column, format, length, text
      if (length < 8 || 8 + static_cast<size_t>(word(data + 6)) > length) return false;
      v.Text = Windows1252ToUtf8(std::string_view(bytes).substr(data + 8, word(data + 6)));
      if (v.Text.empty()) continue;
    } else if (type == 0x0203) {  // NUMBER: row, column, format, IEEE double
      if (length < 14) return false;
      uint64_t bits = 0;
      for (size_t i = 8; i-- > 0;) bits = bits << 8 | static_cast<unsigned char>(bytes[data + 6 + i]);
      v.Number = std::bit_cast<double>(bits);
      const unsigned format = word(data + 4);
      const TNumberShown shown = format < dateFormats.size() ? dateFormats[format] : TNumberShown::Number;
      if (!std::isfinite(v.Number)) v.Kind = TSheetValue::TKind::Error;
      else if (shown != TNumberShown::Number) SetDatedValue(v, v.Number, shown, false);
      else v.Kind = TSheetValue::TKind::Number;
    } else if (type == 0x0205) {  // BOOLERR: row, column, format, value, is an error
      if (length < 8) return false;
      v.Kind = bytes[data + 7] ? TSheetValue::TKind::Error : TSheetValue::TKind::Boolean;
      v.Number = bytes[data + 6] != 0;
    } else {
      continue;
    }
    v.Row = static_cast<int>(word(data)) + 1;
    v.Col = static_cast<int>(word(data + 2)) + 1;
    if (v.Col > kMaxSheetCols) return false;  // no worksheet has such a column
    values.LastRow = std::max(values.LastRow, v.Row);
    values.LastCol = std::max(values.LastCol, v.Col);
    values.Cells.push_back(std::move(v));
  }
  return false;  // no EOF
}
}  // namespace

struct TWorkbook::TImpl {
  std::string FileName;
  bool IsWorksheetStream = false;
  TSheetValues StreamValues;
  bool IsBiff = false;
  TBiffWorkbook Biff;
  TXlsxPackage Package;
  std::vector<std::string> Names;
  std::vector<std::string> SheetParts;  // package part names of the sheets

  bool OpenXlsx(std::string& error);
  bool ReadXlsxSheet(int index, TSheetSink& sink, std::string& error);
};

TWorkbook::TWorkbook() : Impl(std::make_unique<TImpl>()) {}
TWorkbook::~TWorkbook() = default;

namespace {
// A workbook file is read whole to tell its kind; none that the program
// could load comes near this.
constexpr uintmax_t kMaxWorkbookFile = uintmax_t(1) << 30;

bool StartsWith(const std::string& bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}
}  // namespace

bool TWorkbook::Open(const std::string& fileName) {
  Impl = std::make_unique<TImpl>();
  Impl->FileName = fileName;
  Error.clear();
  // Only a file is opened: opening a pipe would wait for a writer for good,
  // and a folder has no bytes to tell its kind.
  std::error_code kindError;
  const std::filesystem::file_status status = std::filesystem::status(fileName, kindError);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    Error = "It is not a file";
    return false;
  }
  std::ifstream file(fileName, std::ios::binary | std::ios::ate);
  if (!file) {
    Error = "The file cannot be opened";
    return false;
  }
  const std::streamoff size = file.tellg();
  if (size < 0 || static_cast<uintmax_t>(size) > kMaxWorkbookFile) {
    Error = "The file is too large to be a workbook the program can load (over 1 GB)";
    return false;
  }
  file.seekg(0);
  // Only the head tells the kind; a zip package is read through its
  // directory, part by part.
  std::string bytes(static_cast<size_t>(std::min<std::streamoff>(size, 12)), '\0');
  file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (size == 0) {
    Error = "The file is empty";
    return false;
  }
  if (StartsWith(bytes, "PK\x03\x04") || StartsWith(bytes, "PK\x05\x06")) {
    if (Impl->Package.Open(fileName)) return Impl->OpenXlsx(Error);
    // A zip that starts with its end record, which counts no entries,
    // lists nothing (minizip does not open it).
    const bool empty = (StartsWith(bytes, "PK\x05\x06") && bytes.size() == 12 &&
                        bytes.compare(8, 4, std::string(4, '\0')) == 0) ||
                       (Impl->Package.ZipRead() && Impl->Package.EntryCount() == 0);
    Error = empty                       ? "It is an empty zip file: it holds no workbook, nor any other file"
            : Impl->Package.ZipRead() ? "It is a zip file that holds no workbook (no [Content_Types].xml part)"
                                      : "The file is truncated or damaged: its zip directory cannot be read";
    return false;
  }
  bytes.resize(static_cast<size_t>(size));
  file.seekg(0);
  if (!file.read(bytes.data(), size)) {
    Error = "The file cannot be read";
    return false;
  }
  if (IsCompoundFile(bytes)) {
    // The program's own .xls: its Book stream holds nothing but values, so
    // a save writes it anew.
    TBytes book;
    if (TCompoundFile(bytes).Stream(u"Book", book) == TCompoundFile::TResult::Ok &&
        ReadWorksheetStream(std::string(book.begin(), book.end()), Impl->StreamValues, true)) {
      Impl->IsWorksheetStream = true;
      Impl->Names = {"Sheet1"};
      return true;
    }
    if (!Impl->Biff.Open(bytes, Error)) return false;
    Impl->IsBiff = true;
    Impl->Names = Impl->Biff.SheetNames();
    return true;
  }
  if (ReadWorksheetStream(bytes, Impl->StreamValues)) {
    Impl->IsWorksheetStream = true;
    Impl->Names = {"Sheet1"};
    return true;
  }
  Error = "It is not a workbook (.xlsx or .xls) of a kind the program can read";
  return false;
}

bool TWorkbook::TImpl::OpenXlsx(std::string& error) {
  const std::string workbookPart = Package.MainPart();
  if (workbookPart.empty()) {
    error = "The workbook package names no workbook part";
    return false;
  }
  TWorkbookPartReader workbook;
  if (!ParsePart(Package, workbookPart, workbook, error)) return false;
  const auto rels = Package.Relationships(workbookPart);
  for (size_t i = 0; i < workbook.Names.size(); ++i) {
    const auto rel = rels.find(workbook.Ids[i]);
    Names.push_back(workbook.Names[i]);
    SheetParts.push_back(rel == rels.end() ? std::string() : rel->second.Target);
  }
  return true;
}

int TWorkbook::SheetCount() const { return static_cast<int>(Impl->Names.size()); }
std::string TWorkbook::SheetName(int index) const { return Impl->Names.at(static_cast<size_t>(index)); }

bool TWorkbook::ReadSheet(int index, TSheetValues& values) {
  values = TSheetValues();
  const bool read = ReadSheet(index, static_cast<TSheetSink&>(values));
  // A refused sheet leaves nothing half read.
  if (!read) values = TSheetValues();
  return read;
}

bool TWorkbook::ReadSheet(int index, TSheetSink& sink) {
  if (index < 0 || index >= SheetCount()) {
    Error = "No worksheet " + std::to_string(index + 1);
    return false;
  }
  if (Impl->IsWorksheetStream) {
    const auto& cells = Impl->StreamValues.Cells;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (i % 4096 == 0) sink.Progress(static_cast<double>(i) / static_cast<double>(cells.size()));
      sink.Add(TSheetValue(cells[i]));
    }
    sink.LastRow = Impl->StreamValues.LastRow;
    sink.LastCol = Impl->StreamValues.LastCol;
    return true;
  }
  return Impl->IsBiff ? Impl->Biff.ReadSheet(index, sink, Error) : Impl->ReadXlsxSheet(index, sink, Error);
}

bool TWorkbook::IsWorksheetStream() const { return Impl->IsWorksheetStream; }
bool TWorkbook::IsPackage() const { return !Impl->IsBiff && !Impl->IsWorksheetStream && Impl->Package.IsOpen(); }

std::string TWorkbook::PackageRefusal() const {
  if (!IsPackage() || Impl->Package.TwiceNamedPart().empty()) return {};
  return "The workbook's package holds two parts named " + Impl->Package.TwiceNamedPart() +
         ": other programs read the last one, as this one does, and a save into such a package could change what "
         "they show, so the program does not write into it";
}

bool TWorkbook::TImpl::ReadXlsxSheet(int index, TSheetSink& sink, std::string& error) {
  const std::string workbookPart = Package.MainPart();
  TSharedStringsReader shared;
  TStylesReader styles;
  TWorkbookPartReader workbook;
  // Every part is streamed; the texts are the only thing kept of them.
  // A package that names no shared texts, or names a part it lacks, is read
  // all the same: its cells of shared texts are what the user is told of.
  std::string sharedPart = RelatedPart(Package, workbookPart, "sharedStrings");
  if (const std::vector<std::string> parts = Package.Parts();
      !sharedPart.empty() && std::find(parts.begin(), parts.end(), sharedPart) == parts.end())
    sharedPart.clear();
  if (!sharedPart.empty() && !ParsePart(Package, sharedPart, shared, error)) return false;
  if (const std::string part = RelatedPart(Package, workbookPart, "styles");
      !part.empty() && !ParsePart(Package, part, styles, error))
    return false;
  if (!ParsePart(Package, workbookPart, workbook, error)) return false;
  const std::vector<TNumberShown> dateStyles = styles.DateStyles();

  const std::string& sheetPart = SheetParts[static_cast<size_t>(index)];
  if (sheetPart.empty()) {
    error = "The workbook names no part for worksheet \"" + Names[static_cast<size_t>(index)] + "\"";
    return false;
  }
  TSheetCollector cells(sink);
  TSheetReader reader;
  reader.SharedStrings = &shared.Texts;
  reader.NoSharedStrings = sharedPart.empty();
  reader.DateStyles = &dateStyles;
  reader.Date1904 = workbook.Date1904;
  reader.Out = &cells;
  reader.Sink = &sink;
  // Progress by the share of the part's unpacked bytes read.
  const double size = static_cast<double>(std::max<uint64_t>(1, Package.UnpackedSize(sheetPart)));
  uint64_t read = 0;
  return ParsePart(Package, sheetPart, reader, error, [&](size_t bytes) {
    read += bytes;
    sink.Progress(std::min(1.0, static_cast<double>(read) / size));
  });
}

namespace {
// Takes a cell's value away (its cached value, formula or inline text) and
// keeps its style; true when a formula went with it.
bool ClearCellValue(pugi::xml_node cell) {
  bool droppedFormula = false;
  for (pugi::xml_node child = cell.first_child(); child;) {
    const pugi::xml_node next = child.next_sibling();
    const std::string_view local = LocalName(child.name());
    if (local == "f") droppedFormula = true;
    if (local == "v" || local == "f" || local == "is") cell.remove_child(child);
    child = next;
  }
  cell.remove_attribute("t");
  return droppedFormula;
}

// The cell formats of a package being written: which of them show dates,
// and new ones made from a cell's format with another number format (added
// once each to the style sheet's cellXfs).
class TCellFormats {
public:
  void Load(const TXlsxPackage& package, const std::string& part, unsigned options) {
    std::string xml;
    Part = part;
    if (part.empty() || package.Read(part, xml) != TPartRead::Ok || !Doc.load_string(xml.c_str(), options)) return;
    Xfs = Child(Child(Doc, "styleSheet"), "cellXfs");
    Dates = DateStylesOf(Child(Doc, "styleSheet"));
  }
  // Formats can be added.
  bool Editable() const { return static_cast<bool>(Xfs) && !Dates.empty(); }
  TNumberShown Shows(int style) const {
    return style >= 0 && static_cast<size_t>(style) < Dates.size() ? Dates[static_cast<size_t>(style)]
                                                                    : TNumberShown::Number;
  }
  // The index of a format like `style` (the first one when it has no
  // format) but with the number format numFmtId.
  int WithNumberFormat(int style, int numFmtId) {
    if (style < 0 || static_cast<size_t>(style) >= Dates.size()) style = 0;
    const auto made = Made.find({style, numFmtId});
    if (made != Made.end()) return made->second;
    pugi::xml_node like;
    int i = 0;
    ForEachChild(Xfs, "xf", [&](const pugi::xml_node& xf) {
      if (i++ == style) like = xf;
    });
    pugi::xml_node xf = Xfs.append_copy(like);
    for (const char* name : {"numFmtId", "applyNumberFormat"})
      if (!xf.attribute(name)) xf.append_attribute(name);
    xf.attribute("numFmtId") = numFmtId;
    xf.attribute("applyNumberFormat") = 1;
    const int index = static_cast<int>(Dates.size());
    Dates.push_back(NumberFormatShows(numFmtId, {}));
    if (pugi::xml_attribute count = Xfs.attribute("count")) count = index + 1;
    Changed = true;
    return Made[{style, numFmtId}] = index;
  }

  std::string Part;
  pugi::xml_document Doc;
  bool Changed = false;

private:
  pugi::xml_node Xfs;
  std::vector<TNumberShown> Dates;
  std::map<std::pair<int, int>, int> Made;
};

std::string Prefixed(const pugi::xml_node& like, const char* name) {
  const std::string_view full = like.name();
  const size_t colon = full.find(':');
  return colon == std::string_view::npos ? std::string(name) : std::string(full.substr(0, colon + 1)) + name;
}

// How the values go into the cells: the workbook's date system and its
// cell formats.
struct TCellWriter {
  bool Date1904 = false;
  TCellFormats Formats;
  std::string ValueName, InlineName, TextName;
  // The write's checkpoint (TWorkbook::Checkpoint), heard every 4,096 calls.
  const std::function<void()>* Checkpoint = nullptr;
  unsigned Calls = 0;
  void Now() {
    if (Checkpoint && *Checkpoint && ++Calls % 4096 == 0) (*Checkpoint)();
  }

  void SetStyle(pugi::xml_node cell, int style) {
    if (!cell.attribute("s")) cell.append_attribute("s");
    cell.attribute("s") = style;
  }

  // The value into a cell whose old value has gone.
  void Put(pugi::xml_node cell, const TSheetValue& value) {
    const int style = cell.attribute("s").as_int();
    double serial = 0;
    switch (value.Kind) {
      case TSheetValue::TKind::Number:
        // A date format would show the number as a date.
        if (Formats.Shows(style) != TNumberShown::Number && Formats.Editable())
          SetStyle(cell, Formats.WithNumberFormat(style, kGeneralFormat));
        cell.append_child(ValueName.c_str()).text().set(ExactNumber(value.Number).c_str());
        return;
      case TSheetValue::TKind::Boolean:
        cell.append_attribute("t") = "b";
        cell.append_child(ValueName.c_str()).text().set(value.Number != 0 ? "1" : "0");
        return;
      case TSheetValue::TKind::Date:
        // A format of the time alone would hide the day.
        if (DaysToSerial(value.Number, Date1904, serial) &&
            (Formats.Shows(style) == TNumberShown::Date || Formats.Editable())) {
          if (Formats.Shows(style) != TNumberShown::Date)
            SetStyle(cell, Formats.WithNumberFormat(style, DateFormatFor(value.Number)));
          cell.append_child(ValueName.c_str()).text().set(ExactNumber(serial).c_str());
          return;
        }
        break;  // its text
      case TSheetValue::TKind::Time:
        // The fraction of the day in either date system; a date format
        // would show a day that the value does not name.
        if (Formats.Shows(style) == TNumberShown::Time || Formats.Editable()) {
          if (Formats.Shows(style) != TNumberShown::Time) SetStyle(cell, Formats.WithNumberFormat(style, kTimeFormat));
          cell.append_child(ValueName.c_str()).text().set(ExactNumber(value.Number).c_str());
          return;
        }
        break;
      case TSheetValue::TKind::Text:
        break;
      case TSheetValue::TKind::Error:
        return;
    }
    if (value.Text.empty()) return;
    cell.append_attribute("t") = "inlineStr";
    pugi::xml_node t = cell.append_child(InlineName.c_str()).append_child(TextName.c_str());
    t.append_attribute("xml:space") = "preserve";
    t.text().set(value.Text.c_str());
  }
};

// An empty text is an empty cell.
bool IsEmptyValue(const TSheetValue& value) {
  return value.Kind == TSheetValue::TKind::Error || (value.Kind == TSheetValue::TKind::Text && value.Text.empty());
}

// The cells' elements take sheetData's namespace prefix ("x:").
void NameElements(TCellWriter& writer, const std::string& prefix) {
  writer.ValueName = prefix + "v";
  writer.InlineName = prefix + "is";
  writer.TextName = prefix + "t";
}

// The cell's value goes (and with it any formula), the style stays, and
// the value is put in. True when a formula went.
bool PutValue(pugi::xml_node cell, const TSheetValue& value, TCellWriter& writer) {
  const bool droppedFormula = ClearCellValue(cell);
  writer.Put(cell, value);
  return droppedFormula;
}

// The used range grows to hold cells up to (lastRow, lastCol); it starts
// at A1 (fromA1) or where it started.
void GrowDimension(pugi::xml_node worksheet, int lastRow, int lastCol, bool fromA1) {
  pugi::xml_node dimension = Child(worksheet, "dimension");
  if (!dimension || lastRow < 1 || lastCol < 1) return;
  const std::string ref = dimension.attribute("ref").value();
  const size_t colon = ref.find(':');
  std::string first = fromA1 || colon == std::string::npos ? "A1" : ref.substr(0, colon);
  int er = 0, ec = 0;
  if (IsCell(ref.substr(colon == std::string::npos ? 0 : colon + 1).c_str(), er, ec)) {
    lastRow = std::max(lastRow, er);
    lastCol = std::max(lastCol, ec);
  }
  if (int fr = 0, fc = 0; !IsCell(first.c_str(), fr, fc)) first = "A1";
  dimension.attribute("ref").set_value((first + ":" + CellName(lastRow, lastCol)).c_str());
}

// A range reference ("D2:D9", or one cell), 1-based and inclusive.
struct TStringWriter : pugi::xml_writer {
  std::string Out;
  const std::function<void()>* Checkpoint = nullptr;
  void write(const void* data, size_t size) override {
    if (Checkpoint && *Checkpoint) (*Checkpoint)();
    Out.append(static_cast<const char*>(data), size);
  }
};

// `checkpoint` (when given) hears every block written.
std::string Serialise(const pugi::xml_document& doc, const std::function<void()>* checkpoint = nullptr) {
  TStringWriter writer;
  writer.Checkpoint = checkpoint;
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return writer.Out;
}

// Spreadsheets recalculate every formula when they open the workbook, so
// formulas that depend on a written cell show results of its new value.
std::string WithFullCalcOnLoad(pugi::xml_document& doc) {
  pugi::xml_node workbook = doc.document_element();
  pugi::xml_node calc = Child(workbook, "calcPr");
  if (!calc) {
    // Its place in the workbook part follows these, whichever come last.
    pugi::xml_node after;
    for (const char* name : {"sheets", "functionGroups", "externalReferences", "definedNames"})
      if (pugi::xml_node n = Child(workbook, name)) after = n;
    if (!after) return {};
    calc = workbook.insert_child_after(Prefixed(after, "calcPr").c_str(), after);
  }
  if (!calc.attribute("fullCalcOnLoad")) calc.append_attribute("fullCalcOnLoad");
  calc.attribute("fullCalcOnLoad") = "1";
  return Serialise(doc);
}
}  // namespace

namespace {
// A table column renamed by a write: the formulas that name it follow, as
// they do when a spreadsheet renames it.
struct TColumnRename {
  std::string Table;  // the table's name, as formulas give it
  std::string From, To;
};
using TColumnRenames = std::vector<TColumnRename>;

// In a structured reference a column's [, ], # and ' are led by a '.
std::string UnescapedColumn(std::string_view item) {
  std::string name;
  for (size_t i = 0; i < item.size(); ++i) {
    if (item[i] == '\'' && i + 1 < item.size()) ++i;
    name += item[i];
  }
  return name;
}

std::string EscapedColumn(std::string_view name) {
  std::string item;
  for (char c : name) {
    if (c == '[' || c == ']' || c == '#' || c == '\'') item += '\'';
    item += c;
  }
  return item;
}

// Where the bracket that opens at `open` closes (npos when it does not);
// brackets inside nest, and a ' takes the character after it as it is.
size_t ClosingBracket(std::string_view text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '\'') ++i;
    else if (text[i] == '[') ++depth;
    else if (text[i] == ']' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

// The formula's text with the renamed columns of its structured references
// (T[Conc], T[[#This Row],[Conc]], T[[Conc]:[Flag]], T[@Conc]) given their
// new names; texts in quotes and quoted worksheet names stay as they are.
std::string RenamedInFormula(std::string_view text, const TColumnRenames& renames) {
  std::string out;
  size_t i = 0;
  auto item = [&](std::string_view table, std::string_view body) {
    // One column, or a special item (#Headers, #This Row) that stays.
    const bool row = !body.empty() && body.front() == '@';
    const std::string_view name = row ? body.substr(1) : body;
    if (!name.empty() && name.front() != '#')
      for (const TColumnRename& r : renames)
        if (SameText(std::string(table), r.Table) && SameText(UnescapedColumn(name), r.From))
          return std::string(row ? "@" : "") + EscapedColumn(r.To);
    return std::string(body);
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'') {
      // A text, or a quoted worksheet name; a doubled quote stays inside.
      size_t end = i + 1;
      for (; end < text.size(); ++end)
        if (text[end] == c) {
          if (end + 1 < text.size() && text[end + 1] == c) ++end;
          else break;
        }
      end = std::min(end + 1, text.size());
      out.append(text.substr(i, end - i));
      i = end;
      continue;
    }
    if (c != '[') {
      out += c;
      ++i;
      continue;
    }
    const size_t close = ClosingBracket(text, i);
    if (close == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    // The table's name stands right before the bracket.
    size_t start = i;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '_' ||
                         text[start - 1] == '.' || text[start - 1] == '\\' ||
                         static_cast<unsigned char>(text[start - 1]) >= 0x80))
      --start;
    const std::string_view table = text.substr(start, i - start);
    const std::string_view body = text.substr(i + 1, close - i - 1);
    if (table.empty() || std::isdigit(static_cast<unsigned char>(table.front()))) {
      out.append(text.substr(i, close + 1 - i));
    } else if (body.empty() || body.front() != '[') {
      out += "[" + item(table, body) + "]";
    } else {
      // A list of items, each in brackets, between commas or a colon.
      out += '[';
      for (size_t at = 0; at < body.size();) {
        const size_t end = body[at] == '[' ? ClosingBracket(body, at) : std::string_view::npos;
        if (end == std::string_view::npos) {
          out += body[at++];
          continue;
        }
        out += "[" + item(table, body.substr(at + 1, end - at - 1)) + "]";
        at = end + 1;
      }
      out += ']';
    }
    i = close + 1;
  }
  return out;
}

// A table (list object) names its columns after the cells of its header
// row, and spreadsheets repair a file where the two differ: a header cell
// written renames its column, and both take a text that is unique and
// never empty as spreadsheets make them ("Column2", "Value2"). The columns
// renamed are added to `renames`.
void RenameTableColumns(const TXlsxPackage& package, const std::string& sheetPart, std::vector<TSheetValue>& cells,
                        std::map<std::string, std::string>& replaced, TColumnRenames& renames) {
  const unsigned options = pugi::parse_full & ~pugi::parse_eol;
  for (const auto& [id, rel] : package.Relationships(sheetPart)) {
    if (rel.External || std::string_view(rel.Type).substr(rel.Type.rfind('/') + 1) != "table") continue;
    std::string xml;
    pugi::xml_document doc;
    if (package.Read(rel.Target, xml) != TPartRead::Ok || !doc.load_string(xml.c_str(), options)) continue;
    const pugi::xml_node table = doc.document_element();
    TRange range;
    if (!ParseRange(table.attribute("ref").value(), range) ||
        (table.attribute("headerRowCount") && table.attribute("headerRowCount").as_int() == 0))
      continue;
    std::vector<pugi::xml_node> columns;
    ForEachChild(Child(table, "tableColumns"), "tableColumn", [&](const pugi::xml_node& c) { columns.push_back(c); });
    bool renamed = false;
    for (TSheetValue& value : cells) {
      const size_t index = static_cast<size_t>(value.Col - range.Col1);
      if (value.Row != range.Row1 || !range.Holds(value.Row, value.Col) || index >= columns.size()) continue;
      const std::string text = value.Kind == TSheetValue::TKind::Number ? ExactNumber(value.Number) : value.Text;
      std::string name = text.empty() ? "Column" + std::to_string(index + 1) : text;
      auto taken = [&](const std::string& candidate) {
        for (size_t i = 0; i < columns.size(); ++i)
          if (i != index && SameText(columns[i].attribute("name").value(), candidate)) return true;
        return false;
      };
      for (int n = 2; taken(name); ++n) name = (text.empty() ? "Column" : text) + std::to_string(n);
      if (!columns[index].attribute("name")) columns[index].append_attribute("name");
      const std::string from = columns[index].attribute("name").value();
      columns[index].attribute("name") = name.c_str();
      value.Kind = TSheetValue::TKind::Text;
      value.Text = name;
      renamed = true;
      if (from == name) continue;
      for (const char* tableName : {"displayName", "name"})
        if (table.attribute(tableName)) renames.push_back({table.attribute(tableName).value(), from, name});
    }
    if (!renamed) continue;
    // The table's own formulas (of a calculated column, of its totals row)
    // name its columns too.
    for (const pugi::xml_node& column : columns)
      for (const char* formula : {"calculatedColumnFormula", "totalsRowFormula"})
        if (pugi::xml_node f = Child(column, formula))
          f.text().set(RenamedInFormula(f.text().get(), renames).c_str());
    replaced[rel.Target] = Serialise(doc);
  }
}

// Which formulas of a workbook a write can reach: those that refer to a
// written cell, on any worksheet, directly, through a defined name or
// through another formula that is reached. Their cached results would show
// values of the old data, so they go (the formulas stay, and spreadsheets
// compute them). A formula whose references cannot be told for sure
// (INDIRECT or OFFSET of what only a calculation tells, a table that is
// not there, another workbook, a name that is not defined, a reference
// over several worksheets) counts as reached.
class TFormulaReach {
public:
  // A formula cell (or the cells of an array formula) and its references.
  struct TFormula {
    size_t Sheet = 0;
    int Row = 0, Col = 0;  // the cell that holds it
    TRange Cells;
    std::string Text, Kind, SharedIndex;
    bool Reached = false;
  };

  TFormulaReach(std::vector<std::string> sheetNames, std::map<std::string, std::string> names)
      : SheetNames(std::move(sheetNames)), Names(std::move(names)) {}

  // A table (list object) of a worksheet, for the references to its columns.
  struct TTable {
    size_t Sheet = 0;
    std::string Name;  // in upper case
    TRange Cells;
    int HeaderRows = 1, TotalsRows = 0;
    std::vector<std::string> Columns;  // in upper case
  };
  std::vector<TTable> Tables;

  // The formulas of a sheet, as its cells give them.
  std::vector<TFormula> Formulas;

  // Marks every formula that the written ranges reach; false when the
  // search would take too long, and every formula counts as reached.
  bool Spread(const std::vector<std::pair<size_t, TRange>>& written) {
    // The text of each shared formula, from its first cell, and the range
    // it covers: every cell of it refers to what the first refers to,
    // moved across the range.
    std::map<std::pair<size_t, std::string>, const TFormula*> shared;
    for (const TFormula& f : Formulas)
      if (f.Kind == "shared" && !f.Text.empty()) shared[{f.Sheet, f.SharedIndex}] = &f;
    std::vector<TRefs> refs;
    refs.reserve(Formulas.size());
    for (const TFormula& f : Formulas) {
      TRefs r;
      if (f.Kind == "dataTable") {
        r.Doubt = true;
      } else if (f.Kind == "shared") {
        const auto first = shared.find({f.Sheet, f.SharedIndex});
        if (first == shared.end()) {
          r.Doubt = true;
        } else {
          At = {first->second->Row, first->second->Col};
          Parse(first->second->Text, f.Sheet, r, 0);
          // Each cell of the range refers to what the first cell refers
          // to, its relative references moved by the cell's distance from
          // it; a name's relative ones cover the whole shared range.
          TRange span;
          if (!ParseRange(SharedRef(*first->second), span)) r.Doubt = true;
          const int down = f.Row - first->second->Row, across = f.Col - first->second->Col;
          for (size_t k = 0; k < r.Ranges.size(); ++k) {
            TRange& range = r.Ranges[k].second;
            const unsigned fixed = r.Fixed[k];
            if (fixed & kSpread) {
              range.Row2 = std::min(kMaxSheetRows, range.Row2 + (span.Row2 - span.Row1));
              range.Col2 = std::min(kMaxSheetCols, range.Col2 + (span.Col2 - span.Col1));
              continue;
            }
            const auto move = [](int at, int by, int most) { return std::clamp(at + by, 1, most); };
            if (!(fixed & kRow1)) range.Row1 = move(range.Row1, down, kMaxSheetRows);
            if (!(fixed & kCol1)) range.Col1 = move(range.Col1, across, kMaxSheetCols);
            if (!(fixed & kRow2)) range.Row2 = move(range.Row2, down, kMaxSheetRows);
            if (!(fixed & kCol2)) range.Col2 = move(range.Col2, across, kMaxSheetCols);
            if (range.Row1 > range.Row2) std::swap(range.Row1, range.Row2);
            if (range.Col1 > range.Col2) std::swap(range.Col1, range.Col2);
          }
        }
      } else {
        At = {f.Row, f.Col};
        Parse(f.Text, f.Sheet, r, 0);
      }
      refs.push_back(std::move(r));
    }
    std::vector<std::pair<size_t, TRange>> frontier = written;
    // Each pass looks at the formulas not yet reached against the cells
    // that the pass before reached; a long chain of formulas makes many
    // passes, and past this much work every formula counts as reached.
    constexpr uint64_t kMostChecks = 50'000'000;
    uint64_t checks = 0;
    bool doubts = true;
    while (!frontier.empty() || doubts) {
      std::vector<std::pair<size_t, TRange>> next;
      for (size_t i = 0; i < Formulas.size(); ++i) {
        TFormula& f = Formulas[i];
        if (f.Reached) continue;
        bool hit = refs[i].Doubt && !written.empty();
        for (size_t k = 0; !hit && k < refs[i].Ranges.size(); ++k)
          for (size_t w = 0; !hit && w < frontier.size(); ++w) {
            if (++checks > kMostChecks) {
              for (TFormula& all : Formulas) all.Reached = true;
              return false;
            }
            hit = refs[i].Ranges[k].first == frontier[w].first && Overlap(refs[i].Ranges[k].second, frontier[w].second);
          }
        if (!hit) continue;
        f.Reached = true;
        next.emplace_back(f.Sheet, f.Cells);
      }
      doubts = false;
      frontier = Joined(std::move(next));
    }
    return true;
  }

  // The cells reached in a pass, those of a column one below the other
  // joined into one range: a formula in every row (a calculated column)
  // then costs the next pass one check per formula, not one per row.
  static std::vector<std::pair<size_t, TRange>> Joined(std::vector<std::pair<size_t, TRange>> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) {
      return std::tie(a.first, a.second.Col1, a.second.Col2, a.second.Row1) <
             std::tie(b.first, b.second.Col1, b.second.Col2, b.second.Row1);
    });
    std::vector<std::pair<size_t, TRange>> joined;
    for (auto& range : ranges) {
      if (!joined.empty()) {
        auto& [sheet, last] = joined.back();
        if (sheet == range.first && last.Col1 == range.second.Col1 && last.Col2 == range.second.Col2 &&
            range.second.Row1 <= last.Row2 + 1) {
          last.Row2 = std::max(last.Row2, range.second.Row2);
          continue;
        }
      }
      joined.push_back(std::move(range));
    }
    return joined;
  }

  // `text`, the formula of a shared formula's first cell, as the cell
  // `down` rows and `across` columns from it reads it: its relative
  // references moved (one moved off the worksheet is #REF!, as
  // spreadsheets have it); texts, names, functions and tables' columns stay.
  static std::string Moved(std::string_view text, int down, int across) {
    std::string out;
    // "$B3" moved: the column and the row that have no "$".
    const auto cell = [&](std::string_view t) {
      size_t at = 0;
      const bool colFixed = t[at] == '$';
      if (colFixed) ++at;
      const size_t letters = at;
      while (at < t.size() && std::isalpha(static_cast<unsigned char>(t[at]))) ++at;
      int col = 0, row = 0;
      ColumnToken(t.substr(letters, at - letters), col);
      const bool rowFixed = at < t.size() && t[at] == '$';
      RowToken(t.substr(at), row);
      return std::make_pair(colFixed ? col : col + across, rowFixed ? row : row + down);
    };
    const auto letters = [](int col) {
      std::string name = CellName(1, col);
      return name.substr(0, name.size() - 1);
    };
    // A token of a reference, moved; empty when it leaves the sheet.
    const auto moved = [&](std::string_view t, int kind) -> std::string {
      const std::string sign = !t.empty() && t.front() == '$' ? "$" : "";
      int n = 0;
      if (kind == 0) {  // a cell
        const auto [col, row] = cell(t);
        if (col < 1 || col > kMaxSheetCols || row < 1 || row > kMaxSheetRows) return {};
        const bool rowFixed = t.find('$', 1) != std::string_view::npos;
        return sign + letters(col) + (rowFixed ? "$" : "") + std::to_string(row);
      }
      if (kind == 1) {  // a column
        ColumnToken(t, n);
        if (sign.empty()) n += across;
        return n < 1 || n > kMaxSheetCols ? std::string() : sign + letters(n);
      }
      RowToken(t, n);  // a row
      if (sign.empty()) n += down;
      return n < 1 || n > kMaxSheetRows ? std::string() : sign + std::to_string(n);
    };
    size_t i = 0;
    const auto token = [&](size_t& at) {
      const size_t start = at;
      while (at < text.size() && IsNameChar(text[at])) ++at;
      return text.substr(start, at - start);
    };
    while (i < text.size()) {
      const char c = text[i];
      const size_t start = i;
      if (c == '"' || c == '\'') {
        for (++i; i < text.size(); ++i)
          if (text[i] == c) {
            if (i + 1 < text.size() && text[i + 1] == c) ++i;
            else break;
          }
        out.append(text.substr(start, ++i - start));
      } else if (c == '[' || c == '{') {
        // A table's columns (brackets within brackets), an array constant.
        const char close = c == '[' ? ']' : '}';
        for (int depth = 0; i < text.size(); ++i) {
          if (text[i] == c) ++depth;
          else if (text[i] == close && --depth == 0) break;
        }
        out.append(text.substr(start, ++i - start));
      } else if (IsNameChar(c)) {
        const std::string_view t = token(i);
        int row = 0, col = 0;
        size_t after = i;
        std::string_view second;
        if (after < text.size() && text[after] == ':') {
          ++after;
          second = token(after);
        }
        const bool nextIsName = i < text.size() && (text[i] == '!' || text[i] == '(' || text[i] == '[');
        int kind = -1;
        if (nextIsName) {
        } else if (CellToken(t, row, col)) {
          kind = 0;
        } else if (!second.empty() && ColumnToken(t, col) && ColumnToken(second, col)) {
          kind = 1;
        } else if (!second.empty() && RowToken(t, row) && RowToken(second, row)) {
          kind = 2;
        }
        if (kind < 0) {
          out.append(t);
          continue;
        }
        const bool range = !second.empty() && (kind > 0 || CellToken(second, row, col));
        const std::string first = moved(t, kind), last = range ? moved(second, kind) : "";
        if (first.empty() || (range && last.empty())) out += "#REF!";
        else out += range ? first + ":" + last : first;
        if (range) i = after;
      } else {
        out += c;
        ++i;
      }
    }
    return out;
  }

private:
  // Which ends of a reference are absolute ("$"), so do not move with the
  // cell of a shared formula; kSpread: a name's reference with a relative
  // end, which moves with the cell the name is used in.
  enum : unsigned { kRow1 = 1, kCol1 = 2, kRow2 = 4, kCol2 = 8, kAllFixed = 15, kSpread = 16 };
  struct TRefs {
    bool Doubt = false;
    std::vector<std::pair<size_t, TRange>> Ranges;
    std::vector<unsigned> Fixed;  // by range
  };

  static bool Overlap(const TRange& a, const TRange& b) {
    return a.Row1 <= b.Row2 && b.Row1 <= a.Row2 && a.Col1 <= b.Col2 && b.Col1 <= a.Col2;
  }

  std::string SharedRef(const TFormula& f) const { return f.Cells.Ref; }

  static bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' || c == '\\' || c == '?' ||
           static_cast<unsigned char>(c) >= 0x80;
  }

  // "$A$1" or "b7": a cell; "$C" or "AB": a column (col only); "$12": a row.
  static bool CellToken(std::string_view t, int& row, int& col) {
    std::string plain;
    for (char c : t)
      if (c != '$') plain += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return ParseCellRef(plain, row, col) == TCellRefKind::Cell && std::isalpha(static_cast<unsigned char>(plain[0]));
  }
  static bool ColumnToken(std::string_view t, int& col) {
    std::string letters;
    for (char c : t)
      if (c != '$') letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (letters.empty() || letters.size() > 3) return false;
    col = 0;
    for (char c : letters) {
      if (c < 'A' || c > 'Z') return false;
      col = col * 26 + (c - 'A' + 1);
    }
    return col <= kMaxSheetCols;
  }
  static bool RowToken(std::string_view t, int& row) {
    if (!t.empty() && t.front() == '$') t.remove_prefix(1);
    if (t.empty() || t.size() > 7) return false;
    row = 0;
    for (char c : t) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      row = row * 10 + (c - '0');
    }
    return row >= 1 && row <= kMaxSheetRows;
  }

  int SheetIndex(const std::string& name) const {
    for (size_t i = 0; i < SheetNames.size(); ++i)
      if (SheetNames[i].size() == name.size() &&
          std::equal(name.begin(), name.end(), SheetNames[i].begin(),
                     [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b)); }))
        return static_cast<int>(i);
    return -1;
  }

  // Where the parenthesis that opens at `open` closes, past texts and
  // inner parentheses (npos when it does not).
  static size_t ClosingParenthesis(std::string_view text, size_t open) {
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
      if (text[i] == '"' || text[i] == '\'') {
        const char quote = text[i];
        for (++i; i < text.size() && text[i] != quote; ++i) {
        }
      } else if (text[i] == '(') {
        ++depth;
      } else if (text[i] == ')' && --depth == 0) {
        return i;
      }
    }
    return std::string_view::npos;
  }

  // The arguments of a call, split at the commas outside texts, brackets
  // and inner calls, each without blanks at its ends.
  static std::vector<std::string_view> Arguments(std::string_view args) {
    std::vector<std::string_view> parts;
    int depth = 0;
    size_t from = 0;
    for (size_t i = 0; i <= args.size(); ++i) {
      if (i < args.size() && (args[i] == '"' || args[i] == '\'')) {
        const char quote = args[i];
        for (++i; i < args.size() && args[i] != quote; ++i) {
        }
      } else if (i < args.size() && (args[i] == '(' || args[i] == '[' || args[i] == '{')) {
        ++depth;
      } else if (i < args.size() && (args[i] == ')' || args[i] == ']' || args[i] == '}')) {
        --depth;
      } else if (i == args.size() || (args[i] == ',' && depth == 0)) {
        std::string_view part = args.substr(from, i - from);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        parts.push_back(part);
        from = i + 1;
      }
    }
    return parts;
  }

  // A whole number written as it is ("2", "-1").
  static bool Whole(std::string_view t, int& n) {
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    return !t.empty() && ec == std::errc() && end == t.data() + t.size();
  }

  // The one reference that `text` is (a cell or a range, maybe of another
  // worksheet), with its fixed ends; false for anything else.
  bool OneReference(std::string_view text, size_t self, int depth, std::pair<size_t, TRange>& range,
                    unsigned& fixed) const {
    TRefs refs;
    if (depth > 8) return false;  // calls within calls within calls
    Parse(text, self, refs, depth + 1);
    if (refs.Doubt || refs.Ranges.size() != 1) return false;
    range = refs.Ranges.front();
    fixed = refs.Fixed.front();
    return true;
  }

  // INDIRECT(text): the reference its text makes, where that text joins
  // texts, numbers, ROW() and COLUMN() with "&" ("B"&ROW()). A part made
  // by ROW() (COLUMN()) moves with the cells of a shared formula.
  bool Indirect(std::string_view args, size_t self, TRefs& out, int depth) const {
    const std::vector<std::string_view> parts = Arguments(args);
    if (parts.empty() || parts.size() > 2 || (parts.size() == 2 && parts[1] != "TRUE" && parts[1] != "1")) return false;
    std::string ref;
    bool byRow = false, byCol = false;
    std::string_view rest = parts[0];
    while (!rest.empty()) {
      size_t end = 0;
      if (rest.front() == '"') {
        end = rest.find('"', 1);
        if (end == std::string_view::npos || (end + 1 < rest.size() && rest[end + 1] == '"')) return false;
        ref.append(rest.substr(1, end - 1));
        ++end;
      } else {
        end = std::min(rest.find('&'), rest.size());
        std::string_view term = rest.substr(0, end);
        while (!term.empty() && term.back() == ' ') term.remove_suffix(1);
        int n = 0;
        if (term == "ROW()") {
          ref += std::to_string(At.first);
          byRow = true;
        } else if (term == "COLUMN()") {
          ref += std::to_string(At.second);
          byCol = true;
        } else if (Whole(term, n)) {
          ref += std::to_string(n);
        } else {
          return false;
        }
      }
      rest.remove_prefix(end);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
      if (rest.empty()) break;
      if (rest.front() != '&') return false;
      rest.remove_prefix(1);
      while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    }
    std::pair<size_t, TRange> range;
    unsigned fixed = 0;
    if (ref.find_first_of("([\"") != std::string::npos || !OneReference(ref, self, depth, range, fixed)) return false;
    out.Ranges.push_back(range);
    out.Fixed.push_back(kAllFixed & ~(byRow ? kRow1 | kRow2 : 0u) & ~(byCol ? kCol1 | kCol2 : 0u));
    return true;
  }

  // OFFSET(reference, rows, columns[, height[, width]]) with whole numbers
  // written as they are: the range it gives, whose ends move as the
  // reference's do.
  bool Offset(std::string_view args, size_t self, TRefs& out, int depth) const {
    const std::vector<std::string_view> parts = Arguments(args);
    std::pair<size_t, TRange> range;
    unsigned fixed = 0;
    int down = 0, across = 0;
    if (parts.size() < 3 || parts.size() > 5 || !OneReference(parts[0], self, depth, range, fixed) ||
        !Whole(parts[1], down) || !Whole(parts[2], across))
      return false;
    TRange& r = range.second;
    int height = r.Row2 - r.Row1 + 1, width = r.Col2 - r.Col1 + 1;
    if ((parts.size() > 3 && !parts[3].empty() && !Whole(parts[3], height)) ||
        (parts.size() > 4 && !parts[4].empty() && !Whole(parts[4], width)) || height < 1 || width < 1 ||
        height > kMaxSheetRows || width > kMaxSheetCols || std::abs(down) > kMaxSheetRows ||
        std::abs(across) > kMaxSheetCols)
      return false;
    r.Row1 += down;
    r.Col1 += across;
    r.Row2 = r.Row1 + height - 1;
    r.Col2 = r.Col1 + width - 1;
    if (r.Row1 < 1 || r.Col1 < 1 || r.Row2 > kMaxSheetRows || r.Col2 > kMaxSheetCols) return false;
    out.Ranges.push_back(range);
    out.Fixed.push_back(fixed);
    return true;
  }

  // A structured reference to `table` (null: none known) at text[open]:
  // its columns and rows, added to `out` (or a doubt when they cannot be
  // told); returns where the reference ends. The row of "#This Row" ("@")
  // moves with the cells of a shared formula.
  size_t TableReference(std::string_view text, size_t open, const TTable* table, size_t self, TRefs& out) const {
    const size_t close = ClosingBracket(text, open);
    if (close == std::string_view::npos || !table) {
      out.Doubt = true;
      return text.size();
    }
    const std::string_view inside = text.substr(open + 1, close - open - 1);
    // The items: "[#Data],[Conc]" and "[Conc]:[X]" as lists of items; "Conc",
    // "@Conc", "@[Conc]" and "#All" alone.
    std::vector<std::pair<std::string, bool>> items;  // text, followed by ":"
    if (!inside.empty() && inside.front() == '[') {
      for (size_t at = 0; at < inside.size();) {
        if (inside[at] == ' ' || inside[at] == ',') {
          ++at;
        } else if (inside[at] == ':' && !items.empty()) {
          items.back().second = true;
          ++at;
        } else if (inside[at] == '[') {
          const size_t end = ClosingBracket(inside, at);
          if (end == std::string_view::npos) break;
          items.emplace_back(UnescapedColumn(inside.substr(at + 1, end - at - 1)), false);
          at = end + 1;
        } else {
          out.Doubt = true;
          return close + 1;
        }
      }
    } else if (!inside.empty() && inside.front() == '@') {
      items.emplace_back("#This Row", false);
      std::string_view column = inside.substr(1);
      if (!column.empty() && column.front() == '[' && column.back() == ']')
        column = column.substr(1, column.size() - 2);
      if (!column.empty()) items.emplace_back(UnescapedColumn(column), false);
    } else if (!inside.empty()) {
      items.emplace_back(UnescapedColumn(inside), false);
    }
    const TRange& cells = table->Cells;
    const int dataFirst = cells.Row1 + table->HeaderRows, dataLast = cells.Row2 - table->TotalsRows;
    int rowFirst = 0, rowLast = -1, colFirst = 0, colLast = -1;
    bool thisRow = false, anyRows = false;
    const auto rows = [&](int from, int to) {
      if (from > to) return;
      rowFirst = anyRows ? std::min(rowFirst, from) : from;
      rowLast = anyRows ? std::max(rowLast, to) : to;
      anyRows = true;
    };
    bool joining = false;
    for (const auto& [item, joins] : items) {
      std::string upper;
      for (char ch : item) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      if (upper == "#ALL") rows(cells.Row1, cells.Row2);
      else if (upper == "#DATA") rows(dataFirst, dataLast);
      else if (upper == "#HEADERS") rows(cells.Row1, dataFirst - 1);
      else if (upper == "#TOTALS") rows(dataLast + 1, cells.Row2);
      else if (upper == "#THIS ROW") thisRow = true;
      else {
        const auto at = std::find(table->Columns.begin(), table->Columns.end(), upper);
        if (at == table->Columns.end()) {
          out.Doubt = true;
          return close + 1;
        }
        const int col = cells.Col1 + static_cast<int>(at - table->Columns.begin());
        if (joining) {
          colFirst = std::min(colFirst, col);
          colLast = std::max(colLast, col);
        } else if (colLast < 0) {
          colFirst = colLast = col;
        } else {
          out.Doubt = true;  // columns apart are an intersection of lists
          return close + 1;
        }
      }
      joining = joins;
    }
    if (colLast < 0) {
      colFirst = cells.Col1;
      colLast = cells.Col2;
    }
    if (thisRow) {
      if (self >= SheetNames.size() || At.first < cells.Row1 || At.first > cells.Row2) {
        out.Doubt = true;
        return close + 1;
      }
      out.Ranges.push_back({table->Sheet, TRange{At.first, colFirst, At.first, colLast, {}}});
      out.Fixed.push_back(kCol1 | kCol2);
    } else {
      if (!anyRows) rows(dataFirst, dataLast);
      if (rowFirst > rowLast) return close + 1;  // no rows: nothing it uses
      out.Ranges.push_back({table->Sheet, TRange{rowFirst, colFirst, rowLast, colLast, {}}});
      out.Fixed.push_back(kAllFixed);
    }
    return close + 1;
  }

  // The references of a formula's text on worksheet `self` (or of a name's,
  // which refers to worksheets by name; `self` is then past the sheets).
  void Parse(std::string_view text, size_t self, TRefs& out, int depth) const {
    size_t i = 0;
    int sheet = -1;  // named before "!" for the reference that follows
    auto add = [&](const TRange& range, unsigned fixed) {
      const size_t on = sheet >= 0 ? static_cast<size_t>(sheet) : self;
      if (on >= SheetNames.size()) {
        out.Doubt = true;
      } else {
        out.Ranges.emplace_back(on, range);
        out.Fixed.push_back(fixed);
      }
      sheet = -1;
    };
    // "$A$1": both fixed; "A$1" the row, "$A1" the column.
    auto fixedEnds = [](std::string_view t, unsigned row, unsigned col) {
      return (!t.empty() && t.front() == '$' ? col : 0u) |
             (t.size() > 1 && t.find('$', 1) != std::string_view::npos ? row : 0u);
    };
    // A token and, after ":", the one that closes a range.
    auto token = [&](size_t& at) {
      const size_t start = at;
      while (at < text.size() && IsNameChar(text[at])) ++at;
      return text.substr(start, at - start);
    };
    while (i < text.size() && !out.Doubt) {
      const char c = text[i];
      if (c == '"') {
        for (++i; i < text.size(); ++i)
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') ++i;
            else break;
          }
        ++i;
      } else if (c == '\'') {
        std::string name;
        for (++i; i < text.size(); ++i) {
          if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') ++i;
            else break;
          }
          name += text[i];
        }
        ++i;
        if (i >= text.size() || text[i] != '!' || name.find(':') != std::string::npos || (sheet = SheetIndex(name)) < 0)
          out.Doubt = true;
        ++i;
      } else if (c == '[' && self < SheetNames.size() && sheet < 0) {
        // A column of the table that holds the formula's cell.
        const TTable* table = nullptr;
        for (const TTable& t : Tables)
          if (t.Sheet == self && t.Cells.Holds(At.first, At.second)) table = &t;
        i = TableReference(text, i, table, self, out);
      } else if (c == '[' || c == '{' ) {
        // Another workbook; an array constant is safe.
        if (c == '[') out.Doubt = true;
        while (i < text.size() && text[i] != '}') ++i;
      } else if (c == '#') {
        // An error value (#N/A, #DIV/0!, #REF!).
        for (++i; i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || std::strchr("/!?_", text[i]));)
          ++i;
      } else if (IsNameChar(c)) {
        const std::string_view t = token(i);
        int row = 0, col = 0, row2 = 0, col2 = 0;
        if (i < text.size() && text[i] == '!') {
          ++i;
          if (sheet >= 0 || (sheet = SheetIndex(std::string(t))) < 0) out.Doubt = true;
          continue;
        }
        if (i < text.size() && text[i] == '(') {
          std::string upper;
          for (char ch : t) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
          if (upper.size() >= 6 && upper.compare(0, 6, "_XLFN.") == 0) upper.erase(0, 6);
          if (upper == "INDIRECT" || upper == "OFFSET") {
            // What it refers to where its arguments tell it (else it counts
            // as reached); a name's has no cell to tell ROW() by.
            const size_t close = ClosingParenthesis(text, i);
            if (self >= SheetNames.size() || close == std::string_view::npos ||
                !(upper == "INDIRECT" ? Indirect(text.substr(i + 1, close - i - 1), self, out, depth)
                                      : Offset(text.substr(i + 1, close - i - 1), self, out, depth)))
              out.Doubt = true;
            else
              i = close + 1;
          }
          sheet = -1;
          continue;
        }
        if (i < text.size() && text[i] == '[' && sheet < 0) {
          // A table's columns: T[Conc], T[[#This Row],[Conc]].
          std::string upper;
          for (char ch : t) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
          const TTable* table = nullptr;
          for (const TTable& tt : Tables)
            if (tt.Name == upper) table = &tt;
          i = TableReference(text, i, table, self, out);
          continue;
        }
        size_t after = i;
        std::string_view second;
        if (after < text.size() && text[after] == ':') {
          ++after;
          second = token(after);
          if (after < text.size() && text[after] == '!') {
            out.Doubt = true;  // a reference over several worksheets
            continue;
          }
        }
        TRange range;
        if (CellToken(t, row, col)) {
          range = {row, col, row, col, {}};
          unsigned fixed = fixedEnds(t, kRow1 | kRow2, kCol1 | kCol2);
          if (!second.empty() && CellToken(second, row2, col2)) {
            // Ends given the other way round are put in order, and their
            // "$" with them.
            const unsigned a = fixedEnds(t, 1, 2), b = fixedEnds(second, 1, 2);
            const unsigned r1 = row <= row2 ? a & 1 : b & 1, r2 = row <= row2 ? b & 1 : a & 1;
            const unsigned c1 = col <= col2 ? a & 2 : b & 2, c2 = col <= col2 ? b & 2 : a & 2;
            fixed = (r1 ? kRow1 : 0u) | (c1 ? kCol1 : 0u) | (r2 ? kRow2 : 0u) | (c2 ? kCol2 : 0u);
            range = {std::min(row, row2), std::min(col, col2), std::max(row, row2), std::max(col, col2), {}};
            i = after;
          }
          add(range, fixed);
        } else if (!second.empty() && ColumnToken(t, col) && ColumnToken(second, col2)) {
          // Whole columns: their rows never move.
          const unsigned a = fixedEnds(t, 0, 1), b = fixedEnds(second, 0, 1);
          add({1, std::min(col, col2), kMaxSheetRows, std::max(col, col2), {}},
              kRow1 | kRow2 | ((col <= col2 ? a : b) ? kCol1 : 0u) | ((col <= col2 ? b : a) ? kCol2 : 0u));
          i = after;
        } else if (!second.empty() && RowToken(t, row) && RowToken(second, row2)) {
          const bool a = !t.empty() && t.front() == '$', b = !second.empty() && second.front() == '$';
          add({std::min(row, row2), 1, std::max(row, row2), kMaxSheetCols, {}},
              kCol1 | kCol2 | ((row <= row2 ? a : b) ? kRow1 : 0u) | ((row <= row2 ? b : a) ? kRow2 : 0u));
          i = after;
        } else if (std::isdigit(static_cast<unsigned char>(t.front())) || t.front() == '.') {
          // A number; "1E+3" goes on past its sign.
          if ((t.back() == 'E' || t.back() == 'e') && i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
            token(i);
          }
        } else {
          std::string upper;
          for (char ch : t) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
          if (upper == "TRUE" || upper == "FALSE") continue;
          // A defined name: the one of this worksheet, else the workbook's.
          const std::string local = std::to_string(sheet >= 0 ? sheet : static_cast<int>(self)) + "!" + upper;
          auto found = Names.find(local);
          if (found == Names.end()) found = Names.find(upper);
          sheet = -1;
          if (found == Names.end() || depth > 8 || Expanding.count(found->first)) {
            out.Doubt = true;  // not defined, or defined through itself
            continue;
          }
          // Each name is read once; one whose references multiply through
          // other names counts as reached.
          auto known = NameRefs.find(found->first);
          if (known == NameRefs.end()) {
            TRefs refs;
            Expanding.insert(found->first);
            Parse(found->second, SheetNames.size(), refs, depth + 1);
            Expanding.erase(found->first);
            known = NameRefs.emplace(found->first, std::move(refs)).first;
          }
          out.Doubt = out.Doubt || known->second.Doubt;
          out.Ranges.insert(out.Ranges.end(), known->second.Ranges.begin(), known->second.Ranges.end());
          for (unsigned fixed : known->second.Fixed) out.Fixed.push_back((fixed & kAllFixed) == kAllFixed ? fixed : kSpread);
          if (out.Ranges.size() > kMostRanges) out.Doubt = true;
        }
      } else {
        if (c != ' ') sheet = -1;
        ++i;
      }
    }
  }

  static constexpr size_t kMostRanges = 10000;
  // The cell of the formula being read (a shared formula's first one).
  std::pair<int, int> At{1, 1};
  mutable std::map<std::string, TRefs> NameRefs;
  mutable std::set<std::string> Expanding;
  std::vector<std::string> SheetNames;
  // Defined names in upper case ("CONCRANGE", or "0!CONCRANGE" for one of
  // the first worksheet) and what they refer to.
  std::map<std::string, std::string> Names;
};

// The formula of cell (row, col) of a worksheet from its <f> element's
// kind, shared index and range: an array formula covers its range; a
// shared one its own cell, with the shared range kept as Cells.Ref.
TFormulaReach::TFormula FormulaCell(size_t sheet, int row, int col, const char* kind, const char* si, const char* ref) {
  TFormulaReach::TFormula f;
  f.Sheet = sheet;
  f.Row = row;
  f.Col = col;
  f.Kind = kind ? kind : "";
  f.SharedIndex = si ? si : "";
  if (!ref || !ParseRange(ref, f.Cells) || f.Kind == "shared")
    f.Cells = {row, col, row, col, ref && f.Kind == "shared" ? std::string(ref) : CellName(row, col)};
  return f;
}

// A worksheet part's formula cells, streamed, and how many cells hold a
// formula or an error value.
struct TFormulaCollector : TXmlHandler {
  size_t Sheet = 0;
  std::vector<TFormulaReach::TFormula>* Out = nullptr;
  int Row = 0, Col = 0;
  int FormulaCells = 0, ErrorCells = 0;
  bool InFormula = false, HasFormula = false, IsError = false, HasValue = false;
  TFormulaReach::TFormula Current;
  // The cells of array formulas (and data tables) that hold a result.
  std::set<std::pair<int, int>> ArrayResults;
  void OnStart(const char* name, const char** attrs) override {
    if (!std::strcmp(name, "v")) {
      HasValue = true;
    } else if (!std::strcmp(name, "row")) {
      const char* r = Attribute(attrs, "r");
      int number = 0;
      Row = r && std::from_chars(r, r + std::strlen(r), number).ec == std::errc() && number >= 1 &&
                    number <= kMaxSheetRows
                ? number
                : std::min(Row + 1, kMaxSheetRows);
      Col = 0;
    } else if (!std::strcmp(name, "c")) {
      int r = Row, c = std::min(Col + 1, kMaxSheetCols);
      if (const char* ref = Attribute(attrs, "r")) IsCell(ref, r, c);
      Row = r;
      Col = c;
      HasFormula = HasValue = false;
      const char* type = Attribute(attrs, "t");
      IsError = type && !std::strcmp(type, "e");
    } else if (!std::strcmp(name, "f")) {
      InFormula = HasFormula = true;
      Current = FormulaCell(Sheet, Row, Col, Attribute(attrs, "t"), Attribute(attrs, "si"), Attribute(attrs, "ref"));
    }
  }
  void OnEnd(const char* name) override {
    if (!std::strcmp(name, "f")) {
      InFormula = false;
      if (Current.Kind == "array" || Current.Kind == "dataTable") Arrays.push_back(Current.Cells);
      Out->push_back(std::move(Current));
    } else if (!std::strcmp(name, "c")) {
      if (HasFormula) ++FormulaCells;
      else if (IsError) ++ErrorCells;
      // An array's first cell comes before its others.
      std::erase_if(Arrays, [this](const TRange& a) { return a.Row2 < Row; });
      if (HasValue && std::any_of(Arrays.begin(), Arrays.end(), [this](const TRange& a) { return a.Holds(Row, Col); }))
        ArrayResults.emplace(Row, Col);
    }
  }
  std::vector<TRange> Arrays;  // those not passed yet
  void OnChars(const char* s, int n) override {
    if (InFormula) {
      if (Current.Text.size() + static_cast<size_t>(n) > 65536) return Fail("A formula is too long");
      Current.Text.append(s, static_cast<size_t>(n));
    }
  }
};

// The tables of the worksheets (by index, as `sheetParts`) for
// TFormulaReach, names in upper case.
std::vector<TFormulaReach::TTable> TableDefinitions(const TXlsxPackage& package,
                                                    const std::vector<std::string>& sheetParts) {
  std::vector<TFormulaReach::TTable> tables;
  const unsigned options = pugi::parse_full & ~pugi::parse_eol;
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  for (size_t sheet = 0; sheet < sheetParts.size(); ++sheet) {
    if (sheetParts[sheet].empty()) continue;
    for (const auto& [id, rel] : package.Relationships(sheetParts[sheet])) {
      if (rel.External || std::string_view(rel.Type).substr(rel.Type.rfind('/') + 1) != "table") continue;
      std::string xml;
      pugi::xml_document doc;
      if (package.Read(rel.Target, xml) != TPartRead::Ok || !doc.load_string(xml.c_str(), options)) continue;
      const pugi::xml_node node = doc.document_element();
      TFormulaReach::TTable table;
      table.Sheet = sheet;
      table.Name = upper(node.attribute(node.attribute("displayName") ? "displayName" : "name").value());
      if (!ParseRange(node.attribute("ref").value(), table.Cells)) continue;
      table.HeaderRows = node.attribute("headerRowCount") ? node.attribute("headerRowCount").as_int() : 1;
      table.TotalsRows = node.attribute("totalsRowCount") ? node.attribute("totalsRowCount").as_int() : 0;
      ForEachChild(Child(node, "tableColumns"), "tableColumn", [&](const pugi::xml_node& c) {
        table.Columns.push_back(upper(c.attribute("name").value()));
      });
      tables.push_back(std::move(table));
    }
  }
  return tables;
}

// The workbook's defined names for TFormulaReach: upper case, those of one
// worksheet prefixed by its index and "!".
std::map<std::string, std::string> DefinedNames(const pugi::xml_document& book) {
  std::map<std::string, std::string> names;
  ForEachChild(Child(book.document_element(), "definedNames"), "definedName", [&](const pugi::xml_node& n) {
    std::string name = n.attribute("name").value();
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n.attribute("localSheetId")) name = std::to_string(n.attribute("localSheetId").as_int()) + "!" + name;
    names[name] = n.text().get();
  });
  return names;
}

// The cells of one row element by column, found or made in their order.
// Cells without a reference get one (they follow the one before), so that
// what is written lands where it was read.
class TRowCells {
public:
  TRowCells(pugi::xml_node row, int number) : Row(row), Number(number), CellTag(Prefixed(row, "c")) {
    int col = 0;
    for (pugi::xml_node c : row.children()) {
      if (std::string_view(LocalName(c.name())) != "c") continue;
      int cr = number, cc = col + 1;
      if (!c.attribute("r") || !IsCell(c.attribute("r").value(), cr, cc)) {
        c.remove_attribute("r");
        c.prepend_attribute("r") = ::CellName(number, cc).c_str();
      }
      col = cc;
      Cells[cc] = c;
    }
  }

  // The cell in column `col`; made when `make`, else null when the row
  // has none.
  pugi::xml_node Cell(int col, bool make) {
    const auto at = Cells.find(col);
    if (at != Cells.end()) return at->second;
    if (!make) return {};
    Row.remove_attribute("spans");  // an optional hint that may no longer hold
    const auto next = Cells.upper_bound(col);
    pugi::xml_node cell = next == Cells.end() ? Row.append_child(CellTag.c_str())
                                              : Row.insert_child_before(CellTag.c_str(), next->second);
    cell.append_attribute("r") = ::CellName(Number, col).c_str();
    return Cells[col] = cell;
  }

  // Every cell (f(col, cell)), by column.
  template <typename F>
  void ForEach(F f) {
    for (const auto& [col, cell] : Cells) f(col, cell);
  }

private:
  pugi::xml_node Row;
  int Number;
  std::string CellTag;
  std::map<int, pugi::xml_node> Cells;
};

// Takes the cached results from the cells of the reached formulas of one
// worksheet, row by row in order.
class TReachedCells {
public:
  TReachedCells() = default;
  TReachedCells(const std::vector<TFormulaReach::TFormula>& formulas, size_t sheet) {
    for (const TFormulaReach::TFormula& f : formulas)
      if (f.Sheet == sheet && f.Reached) Ranges.push_back(f.Cells);
    std::sort(Ranges.begin(), Ranges.end(), [](const TRange& a, const TRange& b) { return a.Row1 < b.Row1; });
  }
  bool Any() const { return !Ranges.empty(); }

  // The cells of row `number` in a reached range lose their cached values.
  void Drop(int number, TRowCells& cells) {
    for (; Next < Ranges.size() && Ranges[Next].Row1 <= number; ++Next) Active.push_back(&Ranges[Next]);
    std::erase_if(Active, [number](const TRange* r) { return r->Row2 < number; });
    if (Active.empty()) return;
    cells.ForEach([&](int col, pugi::xml_node cell) {
      if (std::none_of(Active.begin(), Active.end(), [&](const TRange* r) { return r->Holds(number, col); })) return;
      const pugi::xml_node value = Child(cell, "v");
      if (!value) return;
      cell.remove_child(value);
      cell.remove_attribute("t");
      if (Dropped) Dropped->emplace_back(number, col);
    });
  }
  // Where the cells that lost their results are told (row, column), or null.
  std::vector<std::pair<int, int>>* Dropped = nullptr;

private:
  std::vector<TRange> Ranges;  // by first row
  size_t Next = 0;
  std::vector<const TRange*> Active;
};

// What a write does to a worksheet. The worksheet streams through a row at
// a time, and is never held whole: its settings before and after the cells
// (the head and the tail) are changed as documents of their own, each row
// as one of its own, in order.
class TSheetEdit {
public:
  virtual ~TSheetEdit() = default;
  // The cells that the write reaches, for the formulas that refer to them.
  virtual std::vector<TRange> Written() const = 0;
  // Told what the worksheet holds before it is written (its formulas, and
  // the cells with a formula or an error value): names what the write will
  // lose in `lost`, leaves in `formulas` those that stay, and says whether
  // a formula goes.
  virtual bool Plan(std::vector<TFormulaReach::TFormula>& formulas, const TFormulaCollector& scan,
                    TSheetLosses& lost) = 0;
  // Once `formulas` know what the write reaches: why the write would
  // leave a value that is not current ("" when it would not).
  virtual std::string Settle(std::vector<TFormulaReach::TFormula>& /*formulas*/, const TFormulaCollector& /*scan*/) {
    return {};
  }
  // The first row after row `after` that is written, made when the sheet
  // has none; 0 when no row is.
  virtual int NextRow(int /*after*/) { return 0; }
  // Changes row `number`, given as its cells (made empty when the sheet
  // had no such row).
  virtual void Edit(int number, TRowCells& cells) {
    FollowRenames(cells);
    Reached.Drop(number, cells);
  }
  // Whether rows out of order refuse the write (else such a row is passed
  // by as it is).
  virtual bool NeedsRowsInOrder() const { return true; }
  virtual void Head(pugi::xml_node /*worksheet*/) {}
  virtual void Tail(pugi::xml_node /*worksheet*/, TSheetLosses& /*lost*/) {}

  TReachedCells Reached;
  TCellWriter* Writer = nullptr;
  // Table columns the write renames, which the row's formulas follow.
  const TColumnRenames* Renames = nullptr;

protected:
  void FollowRenames(TRowCells& cells) const {
    if (!Renames || Renames->empty()) return;
    cells.ForEach([&](int, pugi::xml_node cell) {
      pugi::xml_node f = Child(cell, "f");
      if (!f || !*f.text().get()) return;
      const std::string text = f.text().get();
      if (std::string renamed = RenamedInFormula(text, *Renames); renamed != text) f.text().set(renamed.c_str());
    });
  }
};

// Another worksheet, whose reached formulas lose their cached results.
class TResultsOnly : public TSheetEdit {
public:
  explicit TResultsOnly(TReachedCells reached) { Reached = std::move(reached); }
  std::vector<TRange> Written() const override { return {}; }
  bool Plan(std::vector<TFormulaReach::TFormula>&, const TFormulaCollector&, TSheetLosses&) override { return false; }
  // Nothing is written into it: its rows may be as they are.
  bool NeedsRowsInOrder() const override { return false; }
};

// The whole worksheet is written: the rows replace every cell's value from
// A1 on; the cells outside them lose theirs (styles stay).
class TWholeSheet : public TSheetEdit {
public:
  explicit TWholeSheet(TSheetRowSource& rows) : Rows(rows), Count(rows.RowCount()), Columns(rows.ColCount()) {}
  std::vector<TRange> Written() const override { return {{1, 1, kMaxSheetRows, kMaxSheetCols, {}}}; }
  bool Plan(std::vector<TFormulaReach::TFormula>& formulas, const TFormulaCollector& scan,
            TSheetLosses&) override {
    formulas.clear();  // every cell's formula goes
    return scan.FormulaCells > 0;
  }
  int NextRow(int after) override { return after < Count ? after + 1 : 0; }
  void Edit(int number, TRowCells& cells) override {
    // Rows come in order, each once: the source is asked for each in turn.
    Values.clear();
    if (number <= Count) Rows.Row(number - 1, Values);
    for (size_t i = 0; i < Values.size(); ++i) {
      Writer->Now();
      if (pugi::xml_node cell = cells.Cell(static_cast<int>(i) + 1, !IsEmptyValue(Values[i]))) {
        Tally(cell, IsEmptyValue(Values[i]));
        PutValue(cell, Values[i], *Writer);
      }
    }
    cells.ForEach([&](int col, pugi::xml_node cell) {
      if (static_cast<size_t>(col) <= Values.size()) return;
      Tally(cell, true);
      ClearCellValue(cell);
    });
  }
  void Head(pugi::xml_node worksheet) override { GrowDimension(worksheet, Count, Columns, true); }
  void Tail(pugi::xml_node worksheet, TSheetLosses& lost) override {
    ForEachChild(Child(worksheet, "mergeCells"), "mergeCell", [&](const pugi::xml_node&) { ++lost.MergedRanges; });
    lost.Erased = Erased;
    lost.Formulas = Formulas;
    lost.Errors = Errors;
    // Its tables go (DropTables).
    if (pugi::xml_node tables = Child(worksheet, "tableParts")) worksheet.remove_child(tables);
  }

private:
  // What the cell loses: a formula or an error value that a value of the
  // data replaces, or anything it held, erased when no value reaches it
  // (a formula there is not "replaced by the data").
  void Tally(const pugi::xml_node& cell, bool erased) {
    const bool formula = static_cast<bool>(Child(cell, "f"));
    const bool error = !formula && std::string_view(cell.attribute("t").value()) == "e";
    if (erased && (formula || error || Child(cell, "v") || Child(cell, "is"))) ++Erased;
    else if (!erased && formula) ++Formulas;
    else if (!erased && error) ++Errors;
  }
  TSheetRowSource& Rows;
  const int Count, Columns;
  TSheetRow Values;
  int Erased = 0, Formulas = 0, Errors = 0;
};

// Each value goes into its own cell and every other cell stays as it is. A
// formula that spans cells cannot keep part of them: a shared formula
// whose first cell is written, an array formula (or data table) one of
// whose cells is, becomes its results in all its cells.
class TCellByCell : public TSheetEdit {
public:
  explicit TCellByCell(std::vector<TSheetValue> cells) : Cells(std::move(cells)) {
    std::stable_sort(Cells.begin(), Cells.end(), ByPlace);
  }
  // Runs of cells along a row, and a run below one of the same columns
  // joined to it: a column written whole is one range.
  std::vector<TRange> Written() const override {
    std::vector<TRange> runs, written;
    for (const TSheetValue& value : Cells) {
      TRange* run = runs.empty() || runs.back().Row1 != value.Row ? nullptr : &runs.back();
      if (run && run->Col2 >= value.Col) continue;  // written twice
      if (run && run->Col2 + 1 == value.Col) ++run->Col2;
      else runs.push_back({value.Row, value.Col, value.Row, value.Col, {}});
    }
    for (const TRange& run : runs) {
      TRange* above = written.empty() ? nullptr : &written.back();
      if (above && above->Row2 + 1 == run.Row1 && above->Col1 == run.Col1 && above->Col2 == run.Col2) above->Row2 = run.Row2;
      else written.push_back(run);
    }
    return written;
  }
  bool Plan(std::vector<TFormulaReach::TFormula>& formulas, const TFormulaCollector&, TSheetLosses& lost) override {
    const auto isWritten = [this](int row, int col) {
      TSheetValue at;
      at.Row = row;
      at.Col = col;
      return std::binary_search(Cells.begin(), Cells.end(), at, ByPlace);
    };
    bool droppedFormula = false;
    std::map<std::string, const TFormulaReach::TFormula*> brokenShared;
    for (const TFormulaReach::TFormula& f : formulas) {
      TRange range;
      const bool spanning = f.Kind == "shared" || f.Kind == "array" || f.Kind == "dataTable";
      if (!spanning || !ParseRange(f.Cells.Ref, range) || range.OneCell()) continue;
      // A shared formula's other cells only refer to its first one.
      const bool broken = f.Kind == "shared" ? isWritten(f.Row, f.Col)
                                             : std::any_of(Cells.begin(), Cells.end(), [&](const TSheetValue& v) {
                                                 return range.Holds(v.Row, v.Col);
                                               });
      if (!broken) continue;
      droppedFormula = true;
      if (f.Kind == "shared") {
        // Its other cells each get the formula as they read it.
        brokenShared[f.SharedIndex] = &f;
        continue;
      }
      lost.SpanningFormulas.push_back("the " + std::string(f.Kind == "dataTable" ? "data table" : f.Kind + " formula") +
                                      " of " + range.Ref);
      BrokenArrays.push_back(f);  // the cached results stay
    }
    for (TFormulaReach::TFormula& f : formulas) {
      const auto first = f.Kind == "shared" ? brokenShared.find(f.SharedIndex) : brokenShared.end();
      if (first == brokenShared.end() || &f == first->second || isWritten(f.Row, f.Col)) continue;
      f.Text = TFormulaReach::Moved(first->second->Text, f.Row - first->second->Row, f.Col - first->second->Col);
      f.Kind.clear();
      f.SharedIndex.clear();
      f.Cells.Ref = CellName(f.Row, f.Col);
      OwnFormulas[{f.Row, f.Col}] = f.Text;
    }
    // A written cell loses its formula; a broken array formula stays only
    // until the search for what the write reaches says whether its
    // results hold (Settle).
    std::erase_if(formulas, [&](const TFormulaReach::TFormula& f) {
      const bool goes = isWritten(f.Row, f.Col);
      droppedFormula |= goes;
      return goes;
    });
    return droppedFormula;
  }
  // Once the search is done: the array formulas (and data tables) that the
  // write breaks become their results, each of which must be known to be
  // that of the data as written: the write must reach none of them, and
  // every cell not written must hold one. Otherwise why not, naming the
  // cells; the broken ones leave `formulas` either way.
  std::string Settle(std::vector<TFormulaReach::TFormula>& formulas, const TFormulaCollector& scan) override {
    std::string refusal;
    for (const TFormulaReach::TFormula& broken : BrokenArrays) {
      const auto at = std::find_if(formulas.begin(), formulas.end(), [&](const TFormulaReach::TFormula& f) {
        return f.Sheet == broken.Sheet && f.Row == broken.Row && f.Col == broken.Col;
      });
      if (at == formulas.end()) continue;
      const bool reached = at->Reached;
      formulas.erase(at);
      if (!refusal.empty()) continue;
      std::vector<std::string> written, unknown;
      const TRange& range = broken.Cells;
      for (int r = range.Row1; r <= range.Row2 && unknown.size() <= kMostNamed; ++r)
        for (int c = range.Col1; c <= range.Col2 && unknown.size() <= kMostNamed; ++c) {
          TSheetValue place;
          place.Row = r;
          place.Col = c;
          if (std::binary_search(Cells.begin(), Cells.end(), place, ByPlace)) written.push_back(CellName(r, c));
          else if (reached || !scan.ArrayResults.count({r, c})) unknown.push_back(CellName(r, c));
        }
      if (unknown.empty()) continue;
      const std::string kind = broken.Kind == "dataTable" ? "data table" : "array formula";
      refusal = "The " + kind + " of " + range.Ref + " would become its values, as " + Listed(written) +
                (written.size() == 1 ? " is" : " are") + " written, but the value" +
                (unknown.size() == 1 ? " of " : "s of ") + Listed(unknown) + " would not be current: " +
                (reached ? "cells it uses are changed too"
                         : std::string(unknown.size() == 1 ? "it has" : "they have") + " no result (an earlier save "
                                                                                       "left the formula to be computed)") +
                ". Leave " + Listed(written) + " as " + (written.size() == 1 ? "it was" : "they were") +
                " to keep the " + kind + ", or open the workbook in a spreadsheet program, let it compute the " +
                "formulas and save it there, then save the data again.";
    }
    return refusal;
  }
  int NextRow(int after) override {
    while (Next < Cells.size() && Cells[Next].Row <= after) ++Next;
    return Next < Cells.size() ? Cells[Next].Row : 0;
  }
  void Edit(int number, TRowCells& cells) override {
    FollowRenames(cells);
    if (!OwnFormulas.empty() || !BrokenArrays.empty())
      cells.ForEach([&](int col, pugi::xml_node cell) {
        pugi::xml_node f = Child(cell, "f");
        if (!f) return;
        if (const auto own = OwnFormulas.find({number, col}); own != OwnFormulas.end()) {
          for (const char* shared : {"t", "si", "ref"}) f.remove_attribute(shared);
          f.text().set(own->second.c_str());
        } else if (std::any_of(BrokenArrays.begin(), BrokenArrays.end(), [&](const TFormulaReach::TFormula& a) {
                     return a.Row == number && a.Col == col;
                   })) {
          cell.remove_child(f);
        }
      });
    while (Next < Cells.size() && Cells[Next].Row < number) ++Next;
    for (; Next < Cells.size() && Cells[Next].Row == number; ++Next) {
      const TSheetValue& value = Cells[Next];
      Writer->Now();
      if (pugi::xml_node cell = cells.Cell(value.Col, !IsEmptyValue(value))) PutValue(cell, value, *Writer);
    }
    Reached.Drop(number, cells);
  }
  void Head(pugi::xml_node worksheet) override {
    int lastRow = 0, lastCol = 0;
    for (const TSheetValue& value : Cells)
      if (!IsEmptyValue(value)) {
        lastRow = std::max(lastRow, value.Row);
        lastCol = std::max(lastCol, value.Col);
      }
    GrowDimension(worksheet, lastRow, lastCol, false);
  }
  // A value written into a merged range's cell other than its first would
  // lie hidden under the range: the range is undone, so the value shows.
  void Tail(pugi::xml_node worksheet, TSheetLosses& lost) override {
    pugi::xml_node merged = Child(worksheet, "mergeCells");
    if (!merged) return;
    std::vector<pugi::xml_node> undone;
    ForEachChild(merged, "mergeCell", [&](const pugi::xml_node& m) {
      TRange range;
      if (!ParseRange(m.attribute("ref").value(), range) || range.OneCell()) return;
      for (const TSheetValue& value : Cells)
        if (!IsEmptyValue(value) && range.Holds(value.Row, value.Col) &&
            (value.Row != range.Row1 || value.Col != range.Col1)) {
          lost.UnmergedRanges.push_back("the merged range " + range.Ref + ", unmerged so that " +
                                        CellName(value.Row, value.Col) + " shows its value");
          undone.push_back(m);
          return;
        }
    });
    for (const pugi::xml_node& m : undone) merged.remove_child(m);
    unsigned left = 0;
    ForEachChild(merged, "mergeCell", [&](const pugi::xml_node&) { ++left; });
    // The element must hold at least one range.
    if (left == 0) worksheet.remove_child(merged);
    else if (pugi::xml_attribute count = merged.attribute("count")) count.set_value(left);
  }

private:
  static bool ByPlace(const TSheetValue& a, const TSheetValue& b) {
    return a.Row != b.Row ? a.Row < b.Row : a.Col < b.Col;
  }
  // "E2", "E2 and E4", "E2, E3 and E5".
  static std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size() && i < kMostNamed; ++i)
      text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return names.size() > kMostNamed ? text + " and others" : text;
  }
  static constexpr size_t kMostNamed = 8;
  std::vector<TSheetValue> Cells;  // by row, then column
  size_t Next = 0;
  // Cells of a shared formula whose first cell is written: each gets the
  // formula as it reads it.
  std::map<std::pair<int, int>, std::string> OwnFormulas;
  std::vector<TFormulaReach::TFormula> BrokenArrays;
};

// Where the rows go in the head and tail documents: written, it is cut out.
constexpr const char* kRowsMark = "quill-rows";

// How the rows, head and tail of a worksheet are read to be written back:
// literal line ends as every reader of the part takes them (CR LF is LF),
// and a text of blanks alone (" " in an inline text) kept, which pugixml
// would drop. A CR that remains came from a character reference, and
// goes back as one (EscapeCarriageReturns): written raw, readers took it
// for a line end and the text lost it.
constexpr unsigned kSheetParse = pugi::parse_full | pugi::parse_ws_pcdata_single;

// pugixml writes a CR of a text as it is; only "&#13;" keeps it one.
void EscapeCarriageReturns(std::string& xml, size_t from = 0) {
  for (size_t at = xml.find('\r', from); at != std::string::npos; at = xml.find('\r', at + 5))
    xml.replace(at, 1, "&#13;");
}

struct TAppendWriter : pugi::xml_writer {
  std::string* Out = nullptr;
  void write(const void* data, size_t size) override {
    const size_t from = Out->size();
    Out->append(static_cast<const char*>(data), size);
    if (std::memchr(data, '\r', size)) EscapeCarriageReturns(*Out, from);
  }
};

// Part `target`, related to `owner` by relationship `id`, leaves the
// package with its relationship, its content type and its own
// relationships, in `replaced` (over what is there already).
void DropPart(const TXlsxPackage& package, const std::string& owner, const std::string& id, const std::string& target,
              std::map<std::string, std::string>& replaced) {
  const unsigned options = pugi::parse_full & ~pugi::parse_eol;
  // The part as the write leaves it so far.
  auto load = [&](const std::string& part, pugi::xml_document& doc) {
    std::string xml;
    if (const auto done = replaced.find(part); done != replaced.end()) xml = done->second;
    else if (package.Read(part, xml) != TPartRead::Ok) return false;
    return !xml.empty() && doc.load_string(xml.c_str(), options);
  };
  replaced[target] = "";
  const std::string own = TXlsxPackage::RelationshipsPart(target);
  if (std::string xml; package.Read(own, xml) == TPartRead::Ok) replaced[own] = "";
  const std::string relsPart = TXlsxPackage::RelationshipsPart(owner);
  pugi::xml_document rels, types;
  if (load(relsPart, rels)) {
    for (pugi::xml_node r : rels.document_element().children())
      if (std::string_view(r.attribute("Id").value()) == id) {
        rels.document_element().remove_child(r);
        break;
      }
    replaced[relsPart] = Serialise(rels);
  }
  if (load("[Content_Types].xml", types)) {
    for (pugi::xml_node o : types.document_element().children())
      if (std::string_view(o.attribute("PartName").value()) == "/" + target) {
        types.document_element().remove_child(o);
        break;
      }
    replaced["[Content_Types].xml"] = Serialise(types);
  }
}

// The tables (list objects) of a worksheet written whole from A1 go: their
// header cells and totals row get the data's values, and a table whose
// column names differ from its header cells makes spreadsheets repair the
// file. Each is named in `lost` ("the table \"T\" (A1:C4)").
void DropTables(const TXlsxPackage& package, const std::string& sheetPart, std::map<std::string, std::string>& replaced,
                TSheetLosses& lost) {
  for (const auto& [id, rel] : package.Relationships(sheetPart)) {
    if (rel.External || std::string_view(rel.Type).substr(rel.Type.rfind('/') + 1) != "table") continue;
    std::string xml, name = rel.Target.substr(rel.Target.rfind('/') + 1), ref;
    pugi::xml_document doc;
    if (package.Read(rel.Target, xml) == TPartRead::Ok && doc.load_string(xml.c_str())) {
      const pugi::xml_node table = doc.document_element();
      name = table.attribute("displayName") ? table.attribute("displayName").value() : table.attribute("name").value();
      ref = table.attribute("ref").value();
    }
    lost.Tables.push_back("the table \"" + name + "\"" + (ref.empty() ? "" : " (" + ref + ")"));
    DropPart(package, sheetPart, id, rel.Target, replaced);
  }
}

// Writes worksheet part `part` anew through `write`, a row at a time, as
// `edit` changes it. False with `error` set when the worksheet cannot be
// read or written; `checkpoint` is heard for every block read.
bool StreamSheet(const TXlsxPackage& package, const std::string& part, TSheetEdit& edit, TSheetLosses& lost,
                 const std::function<bool(const char*, size_t)>& write, std::string& error,
                 const std::function<void()>& checkpoint, const std::function<void(double)>& progress = {}) {
  const unsigned options = kSheetParse;
  const unsigned format = pugi::format_raw | pugi::format_no_declaration;
  const std::string mark = std::string("<?") + kRowsMark + "?>";
  TSheetSplitter split;
  std::string out;
  TAppendWriter sink;
  sink.Out = &out;
  auto fail = [&](std::string why) {
    if (split.Error.empty()) split.Error = std::move(why);
    return false;
  };
  auto flush = [&](bool all) {
    if (out.size() < (size_t(1) << 20) && !(all && !out.empty())) return true;
    const bool written = write(out.data(), out.size());
    out.clear();
    return written || fail("Cannot write the workbook package");
  };
  // The head or the tail as a document of its own, changed by `change`,
  // written with the mark where the rows go.
  auto settings = [&](const std::string& xml, const std::function<void(pugi::xml_node)>& change, std::string& text) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8)) return false;
    const pugi::xml_node worksheet = doc.document_element();
    pugi::xml_node data = Child(worksheet, "sheetData");
    if (!data) return false;
    change(worksheet);
    data.append_child(pugi::node_pi).set_name(kRowsMark);
    text = Serialise(doc);
    EscapeCarriageReturns(text);
    return true;
  };
  std::string rowTag;
  int last = 0;  // the row written last
  pugi::xml_document rowDoc, madeDoc;
  // Row `number` changed and written; a row the write made (`isNew`) that
  // is left with no cell is not written.
  auto put = [&](pugi::xml_node row, int number, bool isNew) {
    TRowCells cells(row, number);
    edit.Edit(number, cells);
    last = number;
    if (!isNew || row.first_child()) row.print(sink, "", format, pugi::encoding_utf8);
    return flush(false);
  };
  // The rows that the write makes before row `before`.
  auto made = [&](int before) {
    for (int n = edit.NextRow(last); n > 0 && n < before; n = edit.NextRow(last)) {
      madeDoc.reset();
      pugi::xml_node row = madeDoc.append_child(rowTag.c_str());
      row.append_attribute("r") = n;
      if (!put(row, n, true)) return false;
    }
    return true;
  };
  split.OnHead = [&](std::string_view head) {
    std::string text;
    const std::string closed = std::string(head) + "</" + split.DataName + "></" + split.RootName + ">";
    if (!settings(closed, [&](pugi::xml_node worksheet) { edit.Head(worksheet); }, text))
      return fail("The worksheet cannot be read");
    const size_t at = text.rfind(mark);
    if (at == std::string::npos) return fail("The worksheet cannot be read");
    out.append(text, 0, at);
    const std::string prefix = split.DataName.substr(0, split.DataName.size() - std::strlen("sheetData"));
    rowTag = prefix + "row";
    NameElements(*edit.Writer, prefix);
    return flush(false);
  };
  split.OnItem = [&](std::string_view item, bool element) {
    if (!element) {
      out.append(item);
      return flush(false);
    }
    rowDoc.reset();
    if (!rowDoc.load_buffer(item.data(), item.size(), options, pugi::encoding_utf8))
      return fail("The worksheet cannot be read: the row after row " + std::to_string(last) + " is damaged");
    pugi::xml_node row = rowDoc.document_element();
    if (std::string_view(LocalName(row.name())) != "row") {
      out.append(item);
      return flush(false);
    }
    int number = last + 1;
    if (pugi::xml_attribute r = row.attribute("r")) {
      const std::string_view text = r.value();
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
      if (ec != std::errc() || end != text.data() + text.size() || number < 1 || number > kMaxSheetRows)
        return fail("The worksheet is damaged: a row is numbered \"" + std::string(text.substr(0, 40)) + "\"");
    } else {
      row.append_attribute("r") = number;
    }
    if (number <= last) {
      // A worksheet that only passes by may keep such a row as it is.
      if (!edit.NeedsRowsInOrder()) {
        out.append(item);
        return flush(false);
      }
      // Spreadsheets repair a worksheet whose rows go back; a write could
      // not tell where its rows go.
      return fail("The worksheet's rows are out of order: row " + std::to_string(number) + " comes after row " +
                  std::to_string(last));
    }
    return made(number) && put(row, number, false);
  };
  split.OnTail = [&](std::string_view tail) {
    if (!made(kMaxSheetRows + 1)) return false;
    std::string text;
    const std::string opened = split.RootTag + "<" + split.DataName + ">" + std::string(tail);
    if (!settings(opened, [&](pugi::xml_node worksheet) { edit.Tail(worksheet, lost); }, text))
      return fail("The worksheet cannot be read");
    const size_t at = text.find(mark);
    if (at == std::string::npos) return fail("The worksheet cannot be read");
    out.append(text, at + mark.size(), std::string::npos);
    return flush(true);
  };
  // Progress by the share of the part's unpacked bytes read.
  const double size = static_cast<double>(std::max<uint64_t>(1, package.UnpackedSize(part)));
  uint64_t read = 0;
  TPartRead result = package.Stream(part, [&](const char* data, size_t bytes) {
    if (checkpoint) checkpoint();
    read += bytes;
    if (progress) progress(std::min(1.0, static_cast<double>(read) / size));
    return split.Feed(data, bytes);
  });
  if (result == TPartRead::Ok && !split.Finish()) result = TPartRead::Stopped;
  if (result == TPartRead::Ok) return true;
  error = !split.Error.empty() ? split.Error : PartFailure(part, result);
  return false;
}

// The cells (row, column) of worksheet `sheet`'s formulas (only the
// reached ones when `reachedOnly`), by row. An array formula names its
// whole range; one over most of a sheet is told by as many cells as a
// sheet's column holds.
std::vector<std::pair<int, int>> CellsOf(const std::vector<TFormulaReach::TFormula>& formulas, size_t sheet,
                                         bool reachedOnly) {
  constexpr size_t kMostCells = kMaxSheetRows;
  std::vector<std::pair<int, int>> cells;
  for (const TFormulaReach::TFormula& f : formulas)
    if (f.Sheet == sheet && (f.Reached || !reachedOnly))
      for (int r = f.Cells.Row1; r <= f.Cells.Row2 && cells.size() < kMostCells; ++r)
        for (int c = f.Cells.Col1; c <= f.Cells.Col2 && cells.size() < kMostCells; ++c) cells.emplace_back(r, c);
  std::sort(cells.begin(), cells.end());
  return cells;
}

// What a write into worksheet sheetIndex reaches, with the workbook's
// defined names: the written worksheet's formulas (read first, for them and for
// what the write loses, and planned as the edit will leave them) and those
// of the other worksheets, spread from the cells the edit writes.
// droppedFormula is what the plan said; formulasStay, whether the written
// worksheet keeps formulas; refusal, why the edit would leave a value that
// is not current (TSheetEdit::Settle). Empty, with error, when the written
// worksheet cannot be read.
std::optional<TFormulaReach> ReachOfEdit(const TXlsxPackage& package, const std::vector<std::string>& sheetNames,
                                         const std::vector<std::string>& sheetParts,
                                         std::map<std::string, std::string> definedNames, size_t sheetIndex,
                                         TSheetEdit& edit, TSheetLosses& lost, bool& droppedFormula,
                                         bool& formulasStay, std::string& error,
                                         const std::function<void()>& stopPoint, std::string& refusal) {
  TFormulaReach reach(sheetNames, std::move(definedNames));
  reach.Tables = TableDefinitions(package, sheetParts);
  TFormulaCollector scan;
  scan.Sheet = sheetIndex;
  scan.Out = &reach.Formulas;
  if (!ParsePart(package, sheetParts[sheetIndex], scan, error, [&](size_t) { stopPoint(); })) return std::nullopt;
  droppedFormula = edit.Plan(reach.Formulas, scan, lost);
  formulasStay = !reach.Formulas.empty();
  for (size_t i = 0; i < sheetParts.size(); ++i) {
    if (i == sheetIndex || sheetParts[i].empty()) continue;
    TFormulaCollector collector;
    collector.Sheet = i;
    collector.Out = &reach.Formulas;
    std::string unread;
    // A sheet that cannot be read is not written either.
    ParsePart(package, sheetParts[i], collector, unread, [&](size_t) { stopPoint(); });
  }
  std::vector<std::pair<size_t, TRange>> reached;
  for (const TRange& range : edit.Written()) reached.emplace_back(sheetIndex, range);
  reach.Spread(reached);
  refusal = edit.Settle(reach.Formulas, scan);
  return reach;
}

// Writes into a worksheet part of the package as `edit` says: the style
// sheet, the workbook's calculation settings, its calculation chain and
// the cached results of the formulas the write reaches follow. The
// package's bytes come back in `out`.
bool RewriteSheetPart(const TXlsxPackage& package, const std::vector<std::string>& sheetNames,
                      const std::vector<std::string>& sheetParts, size_t sheetIndex, TSheetEdit& edit,
                      std::map<std::string, std::string>& replaced, TSheetLosses& lost, std::string& out,
                      std::string& error, const std::function<void()>& checkpoint,
                      const std::function<void(double)>& progress,
                      std::vector<std::pair<int, int>>* dropped = nullptr, const TColumnRenames& renames = {},
                      std::vector<std::pair<int, int>>* formulaCells = nullptr) {
  const auto stopPoint = [&checkpoint] {
    if (checkpoint) checkpoint();
  };
  stopPoint();
  const std::string& part = sheetParts[sheetIndex];
  const unsigned options = pugi::parse_full & ~pugi::parse_eol;
  TCellWriter writer;
  writer.Checkpoint = &checkpoint;
  writer.Date1904 = UsesDate1904(package);
  writer.Formats.Load(package, RelatedPart(package, package.MainPart(), "styles"), options);
  edit.Writer = &writer;

  const std::string workbookPart = package.MainPart();
  std::string xml;
  pugi::xml_document book;
  const bool bookRead = package.Read(workbookPart, xml) == TPartRead::Ok && book.load_string(xml.c_str(), options);
  // The formulas that the written cells reach, on every worksheet, lose
  // their cached results: a reader that does not recalculate would show
  // results of the old data.
  bool droppedFormula = false, formulasStay = false;
  std::string refusal;
  std::optional<TFormulaReach> found =
      ReachOfEdit(package, sheetNames, sheetParts, bookRead ? DefinedNames(book) : std::map<std::string, std::string>(),
                  sheetIndex, edit, lost, droppedFormula, formulasStay, error, stopPoint, refusal);
  if (!found) return false;
  if (!refusal.empty()) {
    error = refusal;
    return false;
  }
  TFormulaReach& reach = *found;
  if (formulaCells) *formulaCells = CellsOf(reach.Formulas, sheetIndex, false);
  edit.Reached = TReachedCells(reach.Formulas, sheetIndex);
  edit.Reached.Dropped = dropped;
  edit.Renames = &renames;
  // Worksheets with a formula that names a renamed table column are
  // written too, so that it names the new one.
  std::set<size_t> naming;
  if (!renames.empty())
    for (const TFormulaReach::TFormula& f : reach.Formulas)
      if (!f.Text.empty() && RenamedInFormula(f.Text, renames) != f.Text) naming.insert(f.Sheet);

  std::map<std::string, TPartMaker> made;
  std::string sheetError;
  made[part] = [&](const std::function<bool(const char*, size_t)>& write) {
    return StreamSheet(package, part, edit, lost, write, sheetError, checkpoint, progress);
  };
  // Other worksheets whose formulas are reached lose those results.
  std::vector<std::unique_ptr<TSheetEdit>> others;
  TSheetLosses unused;
  for (size_t i = 0; i < sheetParts.size(); ++i) {
    if (i == sheetIndex || sheetParts[i].empty()) continue;
    TReachedCells cells(reach.Formulas, i);
    if (!cells.Any() && !naming.count(i)) continue;
    others.push_back(std::make_unique<TResultsOnly>(std::move(cells)));
    TSheetEdit& other = *others.back();
    other.Writer = &writer;
    other.Renames = &renames;
    made[sheetParts[i]] = [&, i](const std::function<bool(const char*, size_t)>& write) {
      return StreamSheet(package, sheetParts[i], other, unused, write, sheetError, checkpoint);
    };
  }
  const bool droppedResults = !others.empty() || edit.Reached.Any();
  // Defined names follow renamed table columns as formulas do.
  bool namesRenamed = false;
  if (bookRead && !renames.empty())
    ForEachChild(Child(book.document_element(), "definedNames"), "definedName", [&](pugi::xml_node n) {
      const std::string text = n.text().get();
      if (std::string renamed = RenamedInFormula(text, renames); renamed != text) {
        n.text().set(renamed.c_str());
        namesRenamed = true;
      }
    });
  if (bookRead && (formulasStay || droppedResults || namesRenamed)) {
    std::string calc = WithFullCalcOnLoad(book);
    if (calc.empty() && namesRenamed) calc = Serialise(book);
    if (!calc.empty()) replaced[workbookPart] = std::move(calc);
  }

  if (droppedFormula) {
    // The calculation chain lists formula cells; one that lists a cell
    // without a formula makes spreadsheets repair the file, and it is only
    // a cache, so it goes with its relationship and content type.
    for (const auto& [id, rel] : package.Relationships(workbookPart))
      if (rel.Type.size() >= 10 && rel.Type.compare(rel.Type.size() - 10, 10, "/calcChain") == 0)
        DropPart(package, workbookPart, id, rel.Target, replaced);
  }
  for (const auto& [name, content] : replaced) {
    const std::string* text = &content;
    made[name] = text->empty() ? TPartMaker() : TPartMaker([text](const auto& write) {
      return write(text->data(), text->size());
    });
  }
  // The style sheet gains the formats the written cells need as the
  // worksheet is written: it is packed after it.
  std::set<std::string> after;
  if (!writer.Formats.Part.empty() && !made.count(writer.Formats.Part)) {
    after.insert(writer.Formats.Part);
    made[writer.Formats.Part] = [&](const std::function<bool(const char*, size_t)>& write) {
      std::string styles;
      if (writer.Formats.Changed) styles = Serialise(writer.Formats.Doc);
      else if (package.Read(writer.Formats.Part, styles) != TPartRead::Ok) return false;
      return write(styles.data(), styles.size());
    };
  }
  stopPoint();
  const bool written = RewritePackage(package, made, out, error, checkpoint, after);
  if (!sheetError.empty()) error = sheetError;
  return written;
}

}  // namespace

std::string TWorkbook::WritablePart(int index) {
  Error.clear();
  if (!IsPackage()) {
    Error = "Only .xlsx workbooks can be written";
    return {};
  }
  if (Error = PackageRefusal(); !Error.empty()) return {};
  if (index < 0 || index >= SheetCount() || Impl->SheetParts[static_cast<size_t>(index)].empty()) {
    Error = "No worksheet " + std::to_string(index + 1);
    return {};
  }
  return Impl->SheetParts[static_cast<size_t>(index)];
}

bool TWorkbook::WriteSheet(int index, TSheetRowSource& rows, std::string& package, TSheetLosses* lost) {
  const std::string part = WritablePart(index);
  TSheetLosses losses;
  TWholeSheet edit(rows);
  std::map<std::string, std::string> replaced;
  if (!part.empty()) DropTables(Impl->Package, part, replaced, losses);
  const bool written = !part.empty() && RewriteSheetPart(Impl->Package, Impl->Names, Impl->SheetParts,
                                                         static_cast<size_t>(index), edit, replaced, losses, package,
                                                         Error, Checkpoint, Progress);
  if (lost) *lost = losses;
  return written;
}

bool TWorkbook::WriteCells(int index, const std::vector<TSheetValue>& cells, std::string& package, TSheetLosses& lost) {
  lost = TSheetLosses();
  DroppedResults.clear();
  FormulaCells.clear();
  const std::string part = WritablePart(index);
  if (part.empty()) return false;
  // Data that grew past a full worksheet's last row or column have no
  // cell to go to: refused, rather than left out or written where no
  // spreadsheet reads them.
  for (const TSheetValue& value : cells)
    if (value.Row < 1 || value.Col < 1 || value.Row > kMaxSheetRows || value.Col > kMaxSheetCols) {
      Error = "A value would go to row " + std::to_string(value.Row) + ", column " + std::to_string(value.Col) +
              ", beyond the worksheet limit of 1,048,576 rows and 16,384 columns";
      return false;
    }
  std::vector<TSheetValue> values = cells;
  std::map<std::string, std::string> replaced;
  TColumnRenames renames;
  RenameTableColumns(Impl->Package, part, values, replaced, renames);
  TCellByCell edit(std::move(values));
  return RewriteSheetPart(Impl->Package, Impl->Names, Impl->SheetParts, static_cast<size_t>(index), edit, replaced,
                          lost, package, Error, Checkpoint, Progress, &DroppedResults,
                          renames, &FormulaCells);
}

bool TWorkbook::ReachedCells(int index, const std::vector<TSheetValue>& cells,
                             std::vector<std::pair<int, int>>& reached) {
  reached.clear();
  const std::string part = WritablePart(index);
  if (part.empty()) return false;
  const std::function<void()> stopPoint = [this] {
    if (Checkpoint) Checkpoint();
  };
  std::string xml;
  pugi::xml_document book;
  const bool bookRead = Impl->Package.Read(Impl->Package.MainPart(), xml) == TPartRead::Ok &&
                        book.load_string(xml.c_str(), pugi::parse_full & ~pugi::parse_eol);
  // As WriteCells plans it.
  TCellByCell edit(cells);
  TSheetLosses lost;
  bool droppedFormula = false, formulasStay = false;
  std::string refusal;  // a save elsewhere writes no formula
  const std::optional<TFormulaReach> reach =
      ReachOfEdit(Impl->Package, Impl->Names, Impl->SheetParts,
                  bookRead ? DefinedNames(book) : std::map<std::string, std::string>(), static_cast<size_t>(index),
                  edit, lost, droppedFormula, formulasStay, Error, stopPoint, refusal);
  if (!reach) return false;
  reached = CellsOf(reach->Formulas, static_cast<size_t>(index), true);
  return true;
}

namespace {
// libxlsxwriter writes numbers with 16 significant digits, which do not
// always give the double back (0.12345678901234568 came back as
// 0.1234567890123457). The cells whose number they do not give back are
// noted as they are written (few: a number read from a text of up to 16
// digits comes back whole), and their texts in the worksheet part are
// replaced by the shortest text that reads back as the value.
class TInexactNumbers {
public:
  // Notes the cell (row and column from 0) when its number needs it.
  void Note(uint32_t row, uint32_t col, double value) {
    if (!WrittenWhole(value)) Exact[Key(row + 1, col + 1)] = value;
  }
  bool Empty() const { return Exact.empty(); }

  // The worksheet part passed through piece by piece: whole cells are
  // patched and handed to write, the start of a cell cut off by a
  // piece's end waits for the next piece.
  bool Feed(const char* data, size_t size, const std::function<bool(const char*, size_t)>& write) {
    Carry.append(data, size);
    const size_t lastCell = Carry.rfind("<c ");
    if (lastCell == std::string::npos || lastCell == 0) return true;
    const bool ok = Patch(std::string_view(Carry).substr(0, lastCell), write);
    Carry.erase(0, lastCell);
    return ok;
  }
  bool Finish(const std::function<bool(const char*, size_t)>& write) {
    const bool ok = Patch(Carry, write);
    Carry.clear();
    return ok;
  }

private:
  static uint64_t Key(uint64_t row, uint64_t col) { return row << 16 | col; }

  // Whether "%.16G" reads back as value. A value whose shortest exact text
  // has at most 16 significant digits is: the 16-digit rounding is at
  // least as near, except beside a power of two, where the gap below is
  // half the gap above, so those are tried.
  static bool WrittenWhole(double value) {
    char shortest[32];
    const std::to_chars_result r = std::to_chars(shortest, shortest + sizeof shortest, value);
    if (r.ec != std::errc()) return false;
    int digits = 0;
    bool leading = true;
    for (const char* c = shortest; c < r.ptr && *c != 'e'; ++c) {
      if (*c < '0' || *c > '9') continue;
      if (leading && *c == '0') continue;
      leading = false;
      ++digits;
    }
    const bool powerOfTwo = (std::bit_cast<uint64_t>(value) & ((uint64_t(1) << 52) - 1)) == 0;
    if (digits <= 16 && !powerOfTwo) return true;
    char written[40];
    std::snprintf(written, sizeof written, "%.16G", value);
    return std::strtod(written, nullptr) == value;
  }

  bool Patch(std::string_view xml, const std::function<bool(const char*, size_t)>& write) {
    if (Exact.empty()) return write(xml.data(), xml.size());
    std::string out;
    out.reserve(xml.size() + 64);
    size_t at = 0;
    for (;;) {
      const size_t cell = xml.find("<c r=\"", at);
      if (cell == std::string_view::npos) break;
      const size_t refEnd = xml.find('"', cell + 6);
      const size_t tagEnd = refEnd == std::string_view::npos ? refEnd : xml.find('>', refEnd);
      if (tagEnd == std::string_view::npos) break;
      int row = 0, col = 0;
      const std::string_view tag = xml.substr(cell, tagEnd - cell);
      const auto exact = tag.find(" t=\"") == std::string_view::npos && tag.back() != '/' &&
                                 IsCell(std::string(xml.substr(cell + 6, refEnd - cell - 6)).c_str(), row, col) &&
                                 xml.substr(tagEnd + 1, 3) == "<v>"
                             ? Exact.find(Key(static_cast<uint64_t>(row), static_cast<uint64_t>(col)))
                             : Exact.end();
      const size_t valueEnd = exact != Exact.end() ? xml.find("</v>", tagEnd) : std::string_view::npos;
      if (valueEnd == std::string_view::npos) {
        out.append(xml.substr(at, tagEnd + 1 - at));
        at = tagEnd + 1;
        continue;
      }
      out.append(xml.substr(at, tagEnd + 4 - at));
      out += ExactNumber(exact->second);
      at = valueEnd;
    }
    out.append(xml.substr(at));
    return write(out.data(), out.size());
  }

  std::unordered_map<uint64_t, double> Exact;
  std::string Carry;
};

// The rows held whole, as a source.
class THeldRows : public TSheetRowSource {
public:
  explicit THeldRows(const std::vector<TSheetRow>& rows) : Rows(rows) {}
  int RowCount() const override { return static_cast<int>(Rows.size()); }
  int ColCount() const override {
    size_t columns = 0;
    for (const TSheetRow& row : Rows) columns = std::max(columns, row.size());
    return static_cast<int>(columns);
  }
  void Row(int r, TSheetRow& row) override { row = Rows[static_cast<size_t>(r)]; }

private:
  const std::vector<TSheetRow>& Rows;
};
}  // namespace

bool TWorkbook::WriteSheet(int index, const std::vector<TSheetRow>& rows, std::string& package, TSheetLosses* lost) {
  THeldRows held(rows);
  return WriteSheet(index, held, package, lost);
}

bool NewXlsxPackage(const std::vector<TSheetRow>& rows, std::string& package, std::string& error) {
  THeldRows held(rows);
  return NewXlsxPackage(held, package, error);
}

namespace {
// libxlsxwriter keeps the rows of a sheet in a temporary file of its own,
// already unlinked, which it leaves open when the packing fails: a full
// temporary folder stayed full for as long as the program ran. Its
// descriptor and file, taken before the packing, tell whether it is still
// open after it (a descriptor taken anew since names another file).
class TSheetRowsFile {
public:
  explicit TSheetRowsFile(const lxw_worksheet* sheet) {
    struct stat info {};
    if (!sheet || !sheet->optimize_tmpfile || ::fstat(Fd = ::fileno(sheet->optimize_tmpfile), &info) != 0) {
      Fd = -1;
      return;
    }
    Device = info.st_dev;
    Inode = info.st_ino;
  }
  void CloseIfLeftOpen() const {
    struct stat info {};
    if (Fd >= 0 && ::fstat(Fd, &info) == 0 && info.st_dev == Device && info.st_ino == Inode && info.st_nlink == 0)
      ::close(Fd);
  }

private:
  int Fd = -1;
  dev_t Device = 0;
  ino_t Inode = 0;
};

// A new workbook being built: its temporary file and libxlsxwriter's
// workbook, shared with the thread that packs it, so that a stop during
// the packing can leave both to that thread, which removes the file when
// the packing ends.
struct TNewWorkbook {
  TTempFile Temp;
  // libxlsxwriter's own temporary files go beside it (it keeps the name).
  std::string Folder = std::filesystem::path(Temp.Name()).parent_path().string();
  lxw_workbook* Book = nullptr;
  lxw_worksheet* Sheet = nullptr;
  std::mutex Lock;
  std::condition_variable Done;
  bool Packed = false;
  lxw_error Closed = LXW_NO_ERROR;
  int ClosedErrno = 0;  // the system's reason when the packing failed

  void Pack() {
    const TSheetRowsFile rowsFile(Sheet);
    errno = 0;
    const lxw_error closed = workbook_close(Book);
    const int why = errno;
    if (closed != LXW_NO_ERROR) rowsFile.CloseIfLeftOpen();
    const std::lock_guard<std::mutex> lock(Lock);
    Closed = closed;
    ClosedErrno = why;
    Packed = true;
    Done.notify_all();
  }
  // The workbook freed unpacked: a stop, or rows that cannot be written,
  // need no package, and packing a million rows took 10 s.
  void Drop() {
    if (Sheet && Sheet->optimize_tmpfile) {
      std::fclose(Sheet->optimize_tmpfile);
      Sheet->optimize_tmpfile = nullptr;
    }
    lxw_workbook_free(Book);
    Book = nullptr;
    Sheet = nullptr;
  }
  // The sheet's rows could not all go to its temporary file (the folder is
  // full): the system's reason, or 0.
  int RowsFileError() const {
    if (!Sheet || !Sheet->optimize_tmpfile) return 0;
    errno = 0;
    const bool flushed = std::fflush(Sheet->optimize_tmpfile) == 0;
    const int why = errno;
    if (flushed && !std::ferror(Sheet->optimize_tmpfile)) return 0;
    return why != 0 ? why : EIO;
  }
  std::string FolderFailure(int why) const {
    return "The workbook cannot be built in the temporary folder " + Folder + ": " +
           (why != 0 ? std::string(std::strerror(why))
                     : std::string("the worksheet written there came out cut short (is the folder full?)")) +
           ". Nothing was written; free some room there, or save the data as a text file (.csv or .txt).";
  }
};

// Packs the workbook (writes the package's parts into its temporary file)
// on a thread of its own, while `rows` hears Waiting() now and then. When
// Waiting throws (a stop asked by the user), the packing is left to end on
// its own and the exception goes on.
lxw_error PackNewWorkbook(const std::shared_ptr<TNewWorkbook>& book, TSheetRowSource& rows) {
  std::thread packer;
  try {
    packer = std::thread([book] { book->Pack(); });
  } catch (const std::system_error&) {
    book->Pack();  // no thread to be had: packed here, without a stop
    return book->Closed;
  }
  try {
    // Heard at once, so a stop asked as the rows ended counts.
    rows.Waiting();
    std::unique_lock<std::mutex> lock(book->Lock);
    while (!book->Done.wait_for(lock, std::chrono::milliseconds(50), [&] { return book->Packed; })) {
      lock.unlock();
      rows.Waiting();
      lock.lock();
    }
  } catch (...) {
    packer.detach();
    throw;
  }
  packer.join();
  return book->Closed;
}
}  // namespace

bool NewXlsxPackage(TSheetRowSource& rows, std::string& package, std::string& error) {
  const auto building = std::make_shared<TNewWorkbook>();
  TTempFile& temp = building->Temp;
  // Each row goes to libxlsxwriter's temporary file as soon as the next
  // one starts, and texts are written in their cells, so neither the sheet
  // nor a table of its texts is held: a million rows took 2.9 GB held.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;  // a sheet part may pass 4 GB
  options.tmpdir = building->Folder.data();
  lxw_workbook* book = building->Book =
      temp.Name().empty() ? nullptr : workbook_new_opt(temp.Name().c_str(), &options);
  if (!book) {
    error = "Cannot create a temporary file";
    return false;
  }
  lxw_worksheet* sheet = building->Sheet = workbook_add_worksheet(book, "Sheet1");
  lxw_format* date = workbook_add_format(book);
  lxw_format* dateTime = workbook_add_format(book);
  lxw_format* time = workbook_add_format(book);
  format_set_num_format_index(date, kDateFormat);
  format_set_num_format_index(dateTime, kDateTimeFormat);
  format_set_num_format_index(time, kTimeFormat);
  if (!sheet) {
    building->Drop();
    error = "Cannot write the workbook: its worksheet cannot be made";
    return false;
  }
  TInexactNumbers inexact;
  int lastWritten = 0;  // the last row with a cell written (from 1)
  // How often the rows' temporary file is asked whether its folder took
  // them: a full folder stops the write early.
  constexpr int kRowsBetweenLooks = 4096;
  try {
    TSheetRow values;
    for (int r = 0; r < rows.RowCount(); ++r) {
      values.clear();
      rows.Row(r, values);
      for (size_t c = 0; c < values.size(); ++c) {
        const TSheetValue& value = values[c];
        const auto row = static_cast<lxw_row_t>(r);
        const auto col = static_cast<lxw_col_t>(c);
        double serial = 0;
        lxw_format* format = nullptr;
        bool number = true;
        if (value.Kind == TSheetValue::TKind::Number || value.Kind == TSheetValue::TKind::Boolean) {
          serial = value.Number;
        } else if (value.Kind == TSheetValue::TKind::Date && DaysToSerial(value.Number, false, serial)) {
          format = DateFormatFor(value.Number) == kDateFormat ? date : dateTime;
        } else if (value.Kind == TSheetValue::TKind::Time) {
          serial = value.Number;
          format = time;
        } else {
          number = false;
        }
        lxw_error rc = LXW_NO_ERROR;
        if (value.Kind == TSheetValue::TKind::Boolean) {
          rc = worksheet_write_boolean(sheet, row, col, value.Number != 0, nullptr);
          lastWritten = r + 1;
        } else if (number) {
          rc = worksheet_write_number(sheet, row, col, serial, format);
          inexact.Note(row, col, serial);
          lastWritten = r + 1;
        } else if (!value.Text.empty() && value.Kind != TSheetValue::TKind::Error) {
          rc = worksheet_write_string(sheet, row, col, value.Text.c_str(), nullptr);
          lastWritten = r + 1;
        }
        if (rc != LXW_NO_ERROR) {
          building->Drop();
          error = "Cannot write the workbook: cell " + CellName(r + 1, static_cast<int>(c) + 1) + ": " +
                  lxw_strerror(rc);
          return false;
        }
      }
      if (r % kRowsBetweenLooks == 0)
        if (const int why = building->RowsFileError(); why != 0) {
          building->Drop();
          error = building->FolderFailure(why);
          return false;
        }
    }
    if (const int why = building->RowsFileError(); why != 0) {
      building->Drop();
      error = building->FolderFailure(why);
      return false;
    }
  } catch (...) {
    // A stop asked by the user: nothing is kept, and nothing is packed.
    building->Drop();
    throw;
  }
  rows.Packing();
  if (const lxw_error closed = PackNewWorkbook(building, rows); closed != LXW_NO_ERROR) {
    // The cells were checked as they went in: what fails now is the
    // temporary folder.
    error = building->FolderFailure(building->ClosedErrno);
    return false;
  }
  TXlsxPackage written;
  const std::string sheetPart = "xl/worksheets/sheet1.xml";
  if (!written.Open(temp.Name())) {
    error = "Cannot read back the workbook just written";
    return false;
  }
  // libxlsxwriter copies the rows into the worksheet part without looking
  // at its writes: with the temporary folder full, the part came out cut
  // short (amid a row, and closed all the same, or after its rows), and the
  // packing said it had succeeded. The part is read through: its last row
  // must be the last row written, whole, and the worksheet must end.
  std::string window;  // the end of the part read so far
  int lastRow = 0;
  const TPartRead whole = written.Stream(sheetPart, [&](const char* data, size_t size) {
    rows.Waiting();
    constexpr std::string_view kRow = "<row r=\"";
    constexpr size_t kWindow = 4096;
    window.append(data, size);
    for (size_t at = window.find(kRow); at != std::string::npos; at = window.find(kRow, at + 1)) {
      int number = 0;
      const char* from = window.data() + at + kRow.size();
      const auto [end, ec] = std::from_chars(from, window.data() + window.size(), number);
      if (ec != std::errc() || end == window.data() + window.size()) break;  // it ends in the next piece
      lastRow = number;
    }
    if (window.size() > kWindow) window.erase(0, window.size() - kWindow);
    return true;
  });
  const size_t dataEnd = window.rfind("</sheetData>");
  const bool rowsWhole =
      lastWritten == 0 || (lastRow == lastWritten && dataEnd != std::string::npos &&
                           std::string_view(window).substr(0, dataEnd).ends_with("</row>"));
  // Cut short after the rows, it lacks its end.
  while (!window.empty() && std::isspace(static_cast<unsigned char>(window.back()))) window.pop_back();
  if (whole != TPartRead::Ok || !rowsWhole || !window.ends_with("</worksheet>")) {
    error = building->FolderFailure(0);
    return false;
  }
  if (inexact.Empty()) {
    if (temp.ReadAll(package)) return true;
    error = "Cannot read back the workbook just written";
    return false;
  }
  // A stop asked while the sheet is patched ends the rewriting, then goes on.
  std::exception_ptr stop;
  const TPartMaker patched = [&](const std::function<bool(const char*, size_t)>& write) {
    return written.Stream(sheetPart,
                          [&](const char* data, size_t size) {
                            try {
                              rows.Waiting();
                            } catch (...) {
                              stop = std::current_exception();
                              return false;
                            }
                            return inexact.Feed(data, size, write);
                          }) == TPartRead::Ok &&
           inexact.Finish(write);
  };
  const bool rewritten =
      RewritePackage(written, std::map<std::string, TPartMaker>{{sheetPart, patched}}, package, error);
  if (stop) {
    package.clear();
    std::rethrow_exception(stop);
  }
  return rewritten;
}
