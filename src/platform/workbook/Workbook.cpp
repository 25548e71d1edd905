#include "Workbook.h"

#include <expat.h>
#include <freexl.h>
#include <minizip/unzip.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <pugixml.hpp>

#include "BiffFormulas.h"
#include "TextEncoding.h"
#include "XlsxPackage.h"

bool IsExcelAvailable() { return true; }

std::string CellName(int row, int col) {
  std::string letters;
  for (int c = col; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  return letters + std::to_string(row);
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
// "hh:mm:ss", as BIFF readers and the ISO date cells of packages give them.
bool ParseIsoDateTime(const std::string& s, double& value) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  size_t timeAt = std::string::npos;
  if (s.size() >= 10 && s[4] == '-' && s[7] == '-') {
    if (std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &mo, &d) != 3) return false;
    value = DaysFromCivil(y, mo, d);
    if (s.size() > 11) timeAt = 11;
  } else {
    value = 0;
    timeAt = 0;
  }
  if (timeAt != std::string::npos) {
    if (std::sscanf(s.c_str() + timeAt, "%2d:%2d:%lf", &h, &mi, &sec) < 2) return timeAt == 11;
    value += (h * 3600 + mi * 60 + sec) / 86400.0;
  }
  return true;
}

bool ParseDouble(std::string_view s, double& v) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// Whether a number format shows a date or a time: the built-in date and
// time formats, and custom codes with day, month, year, hour or second
// letters outside quoted texts, escapes and bracketed parts.
bool IsDateFormat(int id, const std::string& code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58))
    return true;
  if (code.empty()) return false;
  bool quoted = false, bracket = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (quoted) {
      quoted = c != '"';
    } else if (bracket) {
      bracket = c != ']';
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[') {
      bracket = true;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == ';') {
      break;  // the positive section decides
    } else if (std::strchr("dDmMyYhHsS", c)) {
      return true;
    }
  }
  return false;
}

// The 1-based row and column of an A1 reference; false when it is not one.
bool ParseCellRef(const char* ref, int& row, int& col) {
  int c = 0, r = 0;
  const char* p = ref;
  while (*p >= 'A' && *p <= 'Z') c = c * 26 + (*p++ - 'A' + 1);
  while (*p >= '0' && *p <= '9') r = r * 10 + (*p++ - '0');
  if (c == 0 || r == 0 || *p) return false;
  row = r;
  col = c;
  return true;
}

const char* LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

// Streams a worksheet part: only the cells and their values are kept.
struct TSheetReader {
  const std::vector<std::string>* SharedStrings = nullptr;
  const std::vector<bool>* DateStyles = nullptr;
  bool Date1904 = false;
  TSheetValues* Out = nullptr;

  int Row = 0, Col = 0;
  std::string Type;
  int Style = 0;
  bool InCell = false, InValue = false, InInline = false, InInlineText = false, InPhonetic = false;
  bool HasValue = false;
  std::string Value;

  static void Start(void* data, const char* name, const char** attrs) {
    static_cast<TSheetReader*>(data)->OnStart(LocalName(name), attrs);
  }
  static void End(void* data, const char* name) { static_cast<TSheetReader*>(data)->OnEnd(LocalName(name)); }
  static void Chars(void* data, const char* s, int n) {
    auto* self = static_cast<TSheetReader*>(data);
    if (self->InValue || (self->InInlineText && !self->InPhonetic)) self->Value.append(s, static_cast<size_t>(n));
  }

  void OnStart(const char* name, const char** attrs) {
    if (!std::strcmp(name, "row")) {
      int r = Row + 1;
      for (const char** a = attrs; *a; a += 2)
        if (!std::strcmp(a[0], "r")) r = std::atoi(a[1]);
      Row = r;
      Col = 0;
    } else if (!std::strcmp(name, "c")) {
      InCell = true;
      HasValue = false;
      Value.clear();
      Type.clear();
      Style = 0;
      int r = Row, c = Col + 1;
      for (const char** a = attrs; *a; a += 2) {
        if (!std::strcmp(a[0], "r")) ParseCellRef(a[1], r, c);
        else if (!std::strcmp(a[0], "t")) Type = a[1];
        else if (!std::strcmp(a[0], "s")) Style = std::atoi(a[1]);
      }
      Row = r;
      Col = c;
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

  void OnEnd(const char* name) {
    if (!std::strcmp(name, "v")) InValue = false;
    else if (!std::strcmp(name, "t")) InInlineText = false;
    else if (!std::strcmp(name, "rPh")) InPhonetic = false;
    else if (!std::strcmp(name, "is")) InInline = false;
    else if (!std::strcmp(name, "c")) {
      InCell = false;
      if (HasValue || Type == "e") Emit();
    }
  }

  void Emit() {
    TSheetValue v;
    v.Row = Row;
    v.Col = Col;
    if (Type == "s") {
      size_t index = 0;
      const auto [end, ec] = std::from_chars(Value.data(), Value.data() + Value.size(), index);
      if (ec != std::errc() || index >= SharedStrings->size()) v.Kind = TSheetValue::TKind::Error;
      else v.Text = (*SharedStrings)[index];
    } else if (Type == "inlineStr" || Type == "str") {
      v.Text = std::move(Value);
    } else if (Type == "e") {
      v.Kind = TSheetValue::TKind::Error;
    } else if (Type == "b") {
      v.Kind = TSheetValue::TKind::Boolean;
      v.Number = Value == "1" || Value == "true";
    } else if (Type == "d") {
      v.Kind = ParseIsoDateTime(Value, v.Number) ? TSheetValue::TKind::Date : TSheetValue::TKind::Error;
    } else if (!ParseDouble(Value, v.Number)) {
      v.Kind = TSheetValue::TKind::Error;
    } else if (Style >= 0 && static_cast<size_t>(Style) < DateStyles->size() && (*DateStyles)[Style]) {
      v.Kind = TSheetValue::TKind::Date;
      if (Date1904) v.Number += 1462;
      else if (v.Number < 61) v.Number += 1;  // the 1900 system counts a 29 February 1900
    } else {
      v.Kind = TSheetValue::TKind::Number;
    }
    Out->LastRow = std::max(Out->LastRow, Row);
    Out->LastCol = std::max(Out->LastCol, Col);
    Out->Cells.push_back(std::move(v));
  }
};

std::string ShareText(const pugi::xml_node& si) {
  std::string text;
  for (const pugi::xml_node& n : si.children()) {
    const std::string_view name = LocalName(n.name());
    if (name == "t") text += n.child_value();
    else if (name == "r")
      for (const pugi::xml_node& t : n.children())
        if (std::string_view(LocalName(t.name())) == "t") text += t.child_value();
  }
  return text;
}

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
  pugi::xml_document workbook;
  std::string xml;
  if (!package.Read(package.MainPart(), xml) || !workbook.load_string(xml.c_str())) return false;
  const std::string_view d1904 = Child(Child(workbook, "workbook"), "workbookPr").attribute("date1904").value();
  return d1904 == "1" || d1904 == "true";
}

// Whether each cell format of a style sheet (cellXfs, by index) shows dates.
std::vector<bool> DateStylesOf(const pugi::xml_node& styleSheet) {
  std::map<int, std::string> codes;
  ForEachChild(Child(styleSheet, "numFmts"), "numFmt", [&](const pugi::xml_node& f) {
    codes[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").value();
  });
  std::vector<bool> dates;
  ForEachChild(Child(styleSheet, "cellXfs"), "xf", [&](const pugi::xml_node& xf) {
    const int id = xf.attribute("numFmtId").as_int();
    const auto code = codes.find(id);
    dates.push_back(IsDateFormat(id, code == codes.end() ? std::string() : code->second));
  });
  return dates;
}

// Day serial of the workbook's date system of a day count (day 0 on 30
// December 1899); false when the system has no serial for it. The 1900
// system counts a 29 February 1900, so its serials equal day counts only
// from 1 March 1900 (serial 61) on.
bool DateSerial(double days, bool date1904, double& serial) {
  serial = date1904 ? days - 1462 : days;
  return std::isfinite(days) && serial >= (date1904 ? 0 : 61);
}

// The built-in number formats: General, the short date, and the short date
// with the time.
constexpr int kGeneralFormat = 0, kDateFormat = 14, kDateTimeFormat = 22;

int DateFormatFor(double days) { return days == std::floor(days) ? kDateFormat : kDateTimeFormat; }

// A number as the shortest text that reads back as the same double.
std::string ExactNumber(double value) {
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, ec == std::errc() ? end : buffer);
}
}  // namespace

namespace {
// The bare BIFF worksheet stream that the program writes for a new .xls
// file (BOF, a LABEL record per cell with 8-bit text, EOF), which is no
// compound document and so not for freexl. False when the bytes are not
// such a stream or a record runs past the end. Empty texts are no values.
bool ReadWorksheetStream(const std::string& bytes, TSheetValues& values) {
  auto word = [&](size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  if (bytes.size() < 8 || word(0) != 0x0809 || word(2) < 4 || word(6) != 0x0010) return false;
  values = TSheetValues();
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const unsigned type = word(at), length = word(at + 2);
    const size_t data = at + 4;
    if (data + length > bytes.size()) return false;
    if (type == 0x000A) return true;  // EOF
    if (type == 0x0204) {               // LABEL: row, column, format, length, text
      if (length < 8 || 8 + static_cast<size_t>(word(data + 6)) > length) return false;
      TSheetValue v;
      v.Row = static_cast<int>(word(data)) + 1;
      v.Col = static_cast<int>(word(data + 2)) + 1;
      v.Text = Windows1252ToUtf8(std::string_view(bytes).substr(data + 8, word(data + 6)));
      if (!v.Text.empty()) {
        values.LastRow = std::max(values.LastRow, v.Row);
        values.LastCol = std::max(values.LastCol, v.Col);
        values.Cells.push_back(std::move(v));
      }
    }
    at = data + length;
  }
  return false;  // no EOF
}
}  // namespace

struct TWorkbook::TImpl {
  std::string FileName;
  bool IsWorksheetStream = false;
  TSheetValues StreamValues;
  bool IsBiff = false;
  const void* Biff = nullptr;
  TXlsxPackage Package;
  std::vector<std::string> Names;
  std::vector<std::string> SheetParts;  // package part names of the sheets
  ~TImpl() {
    if (Biff) freexl_close(Biff);
  }

  bool OpenXlsx(std::string& error);
  bool ReadXlsxSheet(int index, TSheetValues& values, std::string& error);
  bool ReadBiffSheet(int index, TSheetValues& values, std::string& error);
};

TWorkbook::TWorkbook() : Impl(std::make_unique<TImpl>()) {}
TWorkbook::~TWorkbook() = default;

bool TWorkbook::Open(const std::string& fileName) {
  Impl = std::make_unique<TImpl>();
  Impl->FileName = fileName;
  Error.clear();
  if (Impl->Package.Open(fileName)) return Impl->OpenXlsx(Error);
  const void* handle = nullptr;
  if (freexl_open(fileName.c_str(), &handle) != FREEXL_OK) {
    if (handle) freexl_close(handle);
    std::ifstream file(fileName, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (ReadWorksheetStream(bytes, Impl->StreamValues)) {
      Impl->IsWorksheetStream = true;
      Impl->Names = {"Sheet1"};
      return true;
    }
    Error = "Not a workbook: " + fileName;
    return false;
  }
  Impl->Biff = handle;
  Impl->IsBiff = true;
  unsigned count = 0;
  freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &count);
  for (unsigned i = 0; i < count; ++i) {
    const char* name = nullptr;
    freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name);
    Impl->Names.push_back(name ? name : "");
  }
  return true;
}

bool TWorkbook::TImpl::OpenXlsx(std::string& error) {
  const std::string workbookPart = Package.MainPart();
  pugi::xml_document workbook;
  std::string xml;
  if (workbookPart.empty() || !Package.Read(workbookPart, xml) || !workbook.load_string(xml.c_str())) {
    error = "The workbook part cannot be read";
    return false;
  }
  const auto rels = Package.Relationships(workbookPart);
  ForEachChild(Child(Child(workbook, "workbook"), "sheets"), "sheet", [&](const pugi::xml_node& sheet) {
    std::string id;
    for (const pugi::xml_attribute& a : sheet.attributes())
      if (std::string_view(LocalName(a.name())) == "id") id = a.value();
    const auto rel = rels.find(id);
    Names.push_back(sheet.attribute("name").value());
    SheetParts.push_back(rel == rels.end() ? std::string() : rel->second.Target);
  });
  return true;
}

int TWorkbook::SheetCount() const { return static_cast<int>(Impl->Names.size()); }
std::string TWorkbook::SheetName(int index) const { return Impl->Names.at(static_cast<size_t>(index)); }

bool TWorkbook::ReadSheet(int index, TSheetValues& values) {
  values = TSheetValues();
  if (index < 0 || index >= SheetCount()) {
    Error = "No worksheet " + std::to_string(index + 1);
    return false;
  }
  if (Impl->IsWorksheetStream) {
    values = Impl->StreamValues;
    return true;
  }
  return Impl->IsBiff ? Impl->ReadBiffSheet(index, values, Error) : Impl->ReadXlsxSheet(index, values, Error);
}

bool TWorkbook::IsWorksheetStream() const { return Impl->IsWorksheetStream; }

bool TWorkbook::TImpl::ReadXlsxSheet(int index, TSheetValues& values, std::string& error) {
  const std::string workbookPart = Package.MainPart();
  std::string xml;
  std::vector<std::string> shared;
  std::vector<bool> dateStyles;
  pugi::xml_document doc;
  if (const std::string part = RelatedPart(Package, workbookPart, "sharedStrings");
      !part.empty() && Package.Read(part, xml) && doc.load_string(xml.c_str()))
    ForEachChild(Child(doc, "sst"), "si", [&](const pugi::xml_node& si) { shared.push_back(ShareText(si)); });
  if (const std::string part = RelatedPart(Package, workbookPart, "styles");
      !part.empty() && Package.Read(part, xml) && doc.load_string(xml.c_str()))
    dateStyles = DateStylesOf(Child(doc, "styleSheet"));

  TSheetReader reader;
  reader.SharedStrings = &shared;
  reader.DateStyles = &dateStyles;
  reader.Date1904 = UsesDate1904(Package);
  reader.Out = &values;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &reader);
  XML_SetElementHandler(parser, &TSheetReader::Start, &TSheetReader::End);
  XML_SetCharacterDataHandler(parser, &TSheetReader::Chars);
  bool ok = true;
  const bool read = Package.Stream(SheetParts[static_cast<size_t>(index)], [&](const char* data, size_t size) {
    if (ok && XML_Parse(parser, data, static_cast<int>(size), 0) != XML_STATUS_OK) ok = false;
  });
  if (ok && read && XML_Parse(parser, "", 0, 1) != XML_STATUS_OK) ok = false;
  if (!read || !ok) error = "The worksheet cannot be read: " + std::string(read ? XML_ErrorString(XML_GetErrorCode(parser)) : "missing part");
  XML_ParserFree(parser);
  return read && ok;
}

bool TWorkbook::TImpl::ReadBiffSheet(int index, TSheetValues& values, std::string& error) {
  unsigned rows = 0;
  unsigned short cols = 0;
  if (freexl_select_active_worksheet(Biff, static_cast<unsigned short>(index)) != FREEXL_OK ||
      freexl_worksheet_dimensions(Biff, &rows, &cols) != FREEXL_OK) {
    error = "The worksheet cannot be read";
    return false;
  }
  // freexl gives no value for formula cells; their cached results come
  // from the records themselves (not in an obfuscated file).
  unsigned password = 0;
  std::map<std::pair<unsigned, unsigned>, TFormulaResult> formulas;
  if (freexl_get_info(Biff, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK && password == FREEXL_BIFF_PLAIN)
    formulas = ReadFormulaResults(FileName, Names[static_cast<size_t>(index)]);
  for (unsigned r = 0; r < rows; ++r) {
    for (unsigned short c = 0; c < cols; ++c) {
      FreeXL_CellValue cell;
      if (freexl_get_cell_value(Biff, r, c, &cell) != FREEXL_OK) continue;
      TSheetValue v;
      v.Row = static_cast<int>(r) + 1;
      v.Col = c + 1;
      const auto formula = cell.type == FREEXL_CELL_NULL ? formulas.find({r, c}) : formulas.end();
      if (formula != formulas.end()) {
        using K = TFormulaResult::TKind;
        v.Kind = formula->second.Kind == K::Number    ? TSheetValue::TKind::Number
                 : formula->second.Kind == K::Boolean ? TSheetValue::TKind::Boolean
                                                      : TSheetValue::TKind::Text;
        v.Number = formula->second.Number;
        v.Text = formula->second.Text;
        values.LastRow = std::max(values.LastRow, v.Row);
        values.LastCol = std::max(values.LastCol, v.Col);
        values.Cells.push_back(std::move(v));
        continue;
      }
      switch (cell.type) {
        case FREEXL_CELL_INT:
          v.Kind = TSheetValue::TKind::Number;
          v.Number = cell.value.int_value;
          break;
        case FREEXL_CELL_DOUBLE:
          v.Kind = TSheetValue::TKind::Number;
          v.Number = cell.value.double_value;
          break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
          v.Text = cell.value.text_value ? cell.value.text_value : "";
          break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME:
          v.Kind = ParseIsoDateTime(cell.value.text_value ? cell.value.text_value : "", v.Number)
                       ? TSheetValue::TKind::Date
                       : TSheetValue::TKind::Error;
          break;
        default:
          continue;
      }
      values.LastRow = std::max(values.LastRow, v.Row);
      values.LastCol = std::max(values.LastCol, v.Col);
      values.Cells.push_back(std::move(v));
    }
  }
  return true;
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
    if (part.empty() || !package.Read(part, xml) || !Doc.load_string(xml.c_str(), options)) return;
    Xfs = Child(Child(Doc, "styleSheet"), "cellXfs");
    Dates = DateStylesOf(Child(Doc, "styleSheet"));
  }
  // Formats can be added.
  bool Editable() const { return static_cast<bool>(Xfs) && !Dates.empty(); }
  bool ShowsDate(int style) const {
    return style >= 0 && static_cast<size_t>(style) < Dates.size() && Dates[static_cast<size_t>(style)];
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
    Dates.push_back(numFmtId != kGeneralFormat);
    if (pugi::xml_attribute count = Xfs.attribute("count")) count = index + 1;
    Changed = true;
    return Made[{style, numFmtId}] = index;
  }

  std::string Part;
  pugi::xml_document Doc;
  bool Changed = false;

private:
  pugi::xml_node Xfs;
  std::vector<bool> Dates;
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
        if (Formats.ShowsDate(style) && Formats.Editable())
          SetStyle(cell, Formats.WithNumberFormat(style, kGeneralFormat));
        cell.append_child(ValueName.c_str()).text().set(ExactNumber(value.Number).c_str());
        return;
      case TSheetValue::TKind::Boolean:
        cell.append_attribute("t") = "b";
        cell.append_child(ValueName.c_str()).text().set(value.Number != 0 ? "1" : "0");
        return;
      case TSheetValue::TKind::Date:
        if (DateSerial(value.Number, Date1904, serial) && (Formats.ShowsDate(style) || Formats.Editable())) {
          if (!Formats.ShowsDate(style)) SetStyle(cell, Formats.WithNumberFormat(style, DateFormatFor(value.Number)));
          cell.append_child(ValueName.c_str()).text().set(ExactNumber(serial).c_str());
          return;
        }
        break;  // its text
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

// Puts the values into the cells of A1 up to the values' last cell; cells
// outside that range lose their values. True when a formula was dropped.
bool PutCells(pugi::xml_node worksheet, const std::vector<TSheetRow>& rows, TCellWriter& writer) {
  pugi::xml_node sheetData = Child(worksheet, "sheetData");
  if (!sheetData) sheetData = worksheet.append_child(Prefixed(worksheet, "sheetData").c_str());
  const std::string rowName = Prefixed(sheetData, "row"), cellName = Prefixed(sheetData, "c");
  writer.ValueName = Prefixed(sheetData, "v");
  writer.InlineName = Prefixed(sheetData, "is");
  writer.TextName = Prefixed(sheetData, "t");
  bool droppedFormula = false;

  // Rows by number; rows without a number follow the one before.
  std::map<int, pugi::xml_node> rowNodes;
  int last = 0;
  for (pugi::xml_node row : sheetData.children()) {
    if (std::string_view(LocalName(row.name())) != "row") continue;
    last = row.attribute("r") ? row.attribute("r").as_int() : last + 1;
    if (!row.attribute("r")) row.append_attribute("r") = last;
    rowNodes[last] = row;
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    const int rowNumber = static_cast<int>(r) + 1;
    const TSheetRow& values = rows[r];
    auto found = rowNodes.find(rowNumber);
    pugi::xml_node row;
    if (found != rowNodes.end()) {
      row = found->second;
    } else {
      const auto next = rowNodes.upper_bound(rowNumber);
      row = next == rowNodes.end() ? sheetData.append_child(rowName.c_str())
                                   : sheetData.insert_child_before(rowName.c_str(), next->second);
      row.append_attribute("r") = rowNumber;
      rowNodes[rowNumber] = row;
    }
    row.remove_attribute("spans");  // an optional hint that may no longer hold

    std::map<int, pugi::xml_node> cells;
    int col = 0;
    for (pugi::xml_node c : row.children()) {
      if (std::string_view(LocalName(c.name())) != "c") continue;
      int cr = rowNumber, cc = col + 1;
      if (!c.attribute("r") || !ParseCellRef(c.attribute("r").value(), cr, cc)) {
        c.remove_attribute("r");
        c.prepend_attribute("r") = CellName(rowNumber, cc).c_str();
      }
      col = cc;
      cells[cc] = c;
    }
    for (size_t i = 0; i < values.size(); ++i) {
      const int colNumber = static_cast<int>(i) + 1;
      const TSheetValue& value = values[i];
      auto at = cells.find(colNumber);
      if (at == cells.end() && IsEmptyValue(value)) continue;
      pugi::xml_node cell;
      if (at != cells.end()) {
        cell = at->second;
      } else {
        const auto next = cells.upper_bound(colNumber);
        cell = next == cells.end() ? row.append_child(cellName.c_str())
                                   : row.insert_child_before(cellName.c_str(), next->second);
        cell.append_attribute("r") = CellName(rowNumber, colNumber).c_str();
        cells[colNumber] = cell;
      }
      // The old value goes (and with it any formula); the cell's style stays.
      droppedFormula |= ClearCellValue(cell);
      writer.Put(cell, value);
    }
  }

  size_t columns = 0;
  for (const auto& r : rows) columns = std::max(columns, r.size());
  // The values replace the worksheet's whole used range (it was read whole
  // and may have lost blank rows and columns since): a value left outside
  // them would stand twice in the sheet. Styles stay.
  for (pugi::xml_node row : sheetData.children()) {
    if (std::string_view(LocalName(row.name())) != "row") continue;
    const bool rowInside = row.attribute("r").as_int() <= static_cast<int>(rows.size());
    for (pugi::xml_node cell = row.first_child(); cell;) {
      const pugi::xml_node nextCell = cell.next_sibling();
      int cr = 0, cc = 0;
      if (std::string_view(LocalName(cell.name())) == "c" && ParseCellRef(cell.attribute("r").value(), cr, cc) &&
          !(rowInside && cc <= static_cast<int>(columns))) {
        droppedFormula |= ClearCellValue(cell);
      }
      cell = nextCell;
    }
  }

  // The used range grows to hold the written cells.
  pugi::xml_node dimension = Child(worksheet, "dimension");
  if (dimension && !rows.empty() && columns > 0) {
    const std::string ref = dimension.attribute("ref").value();
    int lastRow = static_cast<int>(rows.size()), lastCol = static_cast<int>(columns);
    int er = 0, ec = 0;
    const size_t colon = ref.find(':');
    if (ParseCellRef(ref.substr(colon == std::string::npos ? 0 : colon + 1).c_str(), er, ec)) {
      lastRow = std::max(lastRow, er);
      lastCol = std::max(lastCol, ec);
    }
    dimension.attribute("ref").set_value(("A1:" + CellName(lastRow, lastCol)).c_str());
  }
  return droppedFormula;
}

struct TStringWriter : pugi::xml_writer {
  std::string Out;
  void write(const void* data, size_t size) override { Out.append(static_cast<const char*>(data), size); }
};

std::string Serialise(const pugi::xml_document& doc) {
  TStringWriter writer;
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return writer.Out;
}
}  // namespace

bool TWorkbook::WriteSheet(int index, const std::vector<TSheetRow>& rows, std::string& package) {
  Error.clear();
  if (Impl->IsBiff || Impl->IsWorksheetStream || !Impl->Package.IsOpen()) {
    Error = "Only .xlsx workbooks can be written";
    return false;
  }
  if (index < 0 || index >= SheetCount() || Impl->SheetParts[static_cast<size_t>(index)].empty()) {
    Error = "No worksheet " + std::to_string(index + 1);
    return false;
  }
  const std::string part = Impl->SheetParts[static_cast<size_t>(index)];
  std::string xml;
  pugi::xml_document doc;
  const unsigned options = pugi::parse_full & ~pugi::parse_eol;  // every byte of what stays is kept
  if (!Impl->Package.Read(part, xml) || !doc.load_string(xml.c_str(), options)) {
    Error = "The worksheet cannot be read";
    return false;
  }
  const pugi::xml_node worksheet = doc.document_element();
  std::map<std::string, std::string> replaced;
  TCellWriter writer;
  writer.Date1904 = UsesDate1904(Impl->Package);
  writer.Formats.Load(Impl->Package, RelatedPart(Impl->Package, Impl->Package.MainPart(), "styles"), options);
  const bool droppedFormula = PutCells(worksheet, rows, writer);
  replaced[part] = Serialise(doc);
  if (writer.Formats.Changed) replaced[writer.Formats.Part] = Serialise(writer.Formats.Doc);

  if (droppedFormula) {
    // The calculation chain lists formula cells; one that lists a cell
    // without a formula makes spreadsheets repair the file, and it is only
    // a cache, so it goes with its relationship and content type.
    const std::string workbookPart = Impl->Package.MainPart();
    for (const auto& [id, rel] : Impl->Package.Relationships(workbookPart)) {
      if (rel.Type.size() < 10 || rel.Type.compare(rel.Type.size() - 10, 10, "/calcChain") != 0) continue;
      replaced[rel.Target] = "";
      const std::string relsPart = TXlsxPackage::RelationshipsPart(workbookPart);
      pugi::xml_document rels, types;
      if (Impl->Package.Read(relsPart, xml) && rels.load_string(xml.c_str(), options)) {
        for (pugi::xml_node r : rels.document_element().children())
          if (std::string_view(r.attribute("Id").value()) == id) {
            rels.document_element().remove_child(r);
            break;
          }
        replaced[relsPart] = Serialise(rels);
      }
      if (Impl->Package.Read("[Content_Types].xml", xml) && types.load_string(xml.c_str(), options)) {
        for (pugi::xml_node o : types.document_element().children())
          if (std::string_view(o.attribute("PartName").value()) == "/" + rel.Target) {
            types.document_element().remove_child(o);
            break;
          }
        replaced["[Content_Types].xml"] = Serialise(types);
      }
    }
  }
  return RewritePackage(Impl->Package, replaced, package, Error);
}

bool NewXlsxPackage(const std::vector<TSheetRow>& rows, std::string& package, std::string& error) {
  TTempFile temp;
  lxw_workbook* book = temp.Name().empty() ? nullptr : workbook_new(temp.Name().c_str());
  if (!book) {
    error = "Cannot create a temporary file";
    return false;
  }
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Sheet1");
  lxw_format* date = workbook_add_format(book);
  lxw_format* dateTime = workbook_add_format(book);
  format_set_num_format_index(date, kDateFormat);
  format_set_num_format_index(dateTime, kDateTimeFormat);
  bool ok = sheet != nullptr;
  for (size_t r = 0; ok && r < rows.size(); ++r) {
    for (size_t c = 0; ok && c < rows[r].size(); ++c) {
      const TSheetValue& value = rows[r][c];
      const auto row = static_cast<lxw_row_t>(r);
      const auto col = static_cast<lxw_col_t>(c);
      double serial = 0;
      lxw_error rc = LXW_NO_ERROR;
      if (value.Kind == TSheetValue::TKind::Number) {
        rc = worksheet_write_number(sheet, row, col, value.Number, nullptr);
      } else if (value.Kind == TSheetValue::TKind::Boolean) {
        rc = worksheet_write_boolean(sheet, row, col, value.Number != 0, nullptr);
      } else if (value.Kind == TSheetValue::TKind::Date && DateSerial(value.Number, false, serial)) {
        rc = worksheet_write_number(sheet, row, col, serial,
                                    DateFormatFor(value.Number) == kDateFormat ? date : dateTime);
      } else if (!value.Text.empty() && value.Kind != TSheetValue::TKind::Error) {
        rc = worksheet_write_string(sheet, row, col, value.Text.c_str(), nullptr);
      }
      ok = rc == LXW_NO_ERROR;
    }
  }
  const lxw_error closed = workbook_close(book);
  ok = ok && closed == LXW_NO_ERROR && temp.ReadAll(package);
  if (!ok) error = "Cannot write the workbook: too many rows or columns, or a text too long";
  return ok;
}
