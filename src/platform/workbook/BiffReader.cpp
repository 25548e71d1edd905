#include "BiffReader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#include "SheetLimits.h"
#include "TextEncoding.h"

namespace {
uint32_t U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const unsigned char* p) { return U16(p) | (U16(p + 2) << 16); }
double F64(const unsigned char* p) {
  const uint64_t bits = U32(p) | (uint64_t(U32(p + 4)) << 32);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// A number of an RK record: a 30-bit integer or the top of a double,
// either perhaps divided by 100.
double RkValue(uint32_t rk) {
  double value = 0;
  if (rk & 2) {
    value = static_cast<int32_t>(rk) >> 2;
  } else {
    const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&value, &bits, sizeof value);
  }
  return rk & 1 ? value / 100 : value;
}

enum : uint32_t {
  kFormula = 0x0006, kEof = 0x000A, kDateMode = 0x0022, kFilePass = 0x002F, kContinue = 0x003C,
  kCodePage = 0x0042, kBoundSheet = 0x0085, kMulRk = 0x00BD, kRString = 0x00D6, kXf = 0x00E0, kSst = 0x00FC,
  kLabelSst = 0x00FD, kNumber = 0x0203, kLabel = 0x0204, kBoolErr = 0x0205, kString = 0x0207, kRk = 0x027E,
  kBof = 0x0809, kFormat = 0x041E
};
// The first records of the older kinds, which are not read.
constexpr uint32_t kOldBofs[] = {0x0009, 0x0209, 0x0409};

struct TRecord {
  uint32_t Type = 0;
  const unsigned char* Data = nullptr;
  size_t Size = 0;
};

// The records of a stream from an offset; a record that runs past the
// stream's end stops the walk and marks it cut.
class TRecords {
public:
  TRecords(const TBytes& stream, size_t at) : Stream(stream), At(at) {}
  bool Next(TRecord& r) {
    if (!Peek(r)) return false;
    At += 4 + r.Size;
    return true;
  }
  bool Peek(TRecord& r) {
    if (At + 4 > Stream.size()) {
      Cut = true;
      return false;
    }
    r.Type = U16(&Stream[At]);
    r.Size = U16(&Stream[At + 2]);
    if (At + 4 + r.Size > Stream.size()) {
      Cut = true;
      return false;
    }
    r.Data = &Stream[At + 4];
    return true;
  }
  bool Cut = false;
  size_t Position() const { return At; }

private:
  const TBytes& Stream;
  size_t At;
};

// A record with the CONTINUE records after it, read as one run of bytes
// that knows where each record ends: a text whose characters go on in the
// next record starts it with a byte that gives their width again.
class TPieces {
public:
  TPieces(const TRecord& first, TRecords* records) {
    Parts.emplace_back(first.Data, first.Size);
    TRecord more;
    while (records && records->Peek(more) && more.Type == kContinue) {
      records->Next(more);
      Parts.emplace_back(more.Data, more.Size);
    }
  }
  explicit TPieces(const TRecord& record, size_t from) : TPieces(record, nullptr) { Skip(from); }

  bool AtEnd() {
    while (Part < Parts.size() && Pos == Parts[Part].second) ++Part, Pos = 0;
    return Part >= Parts.size();
  }
  bool Take(size_t n, unsigned char* to) {
    while (n > 0) {
      if (AtEnd()) return false;
      const size_t k = std::min(n, Parts[Part].second - Pos);
      if (to) std::memcpy(to, Parts[Part].first + Pos, k), to += k;
      Pos += k;
      n -= k;
    }
    return true;
  }
  bool Skip(size_t n) { return Take(n, nullptr); }
  bool Byte(uint32_t& v) {
    unsigned char b[1];
    if (!Take(1, b)) return false;
    v = b[0];
    return true;
  }
  bool Word(uint32_t& v) {
    unsigned char b[2];
    if (!Take(2, b)) return false;
    v = U16(b);
    return true;
  }
  bool Dword(uint32_t& v) {
    unsigned char b[4];
    if (!Take(4, b)) return false;
    v = U32(b);
    return true;
  }

  // `count` characters, one byte each (the low byte of UTF-16 in BIFF8,
  // code page 1252 in BIFF5) or two (UTF-16, surrogate pairs joined).
  // With `flagged` (BIFF8) a character run that goes on in the next record
  // restates its width there.
  bool Chars(size_t count, bool wide, bool flagged, bool latin1, std::string& out) {
    char16_t high = 0;
    while (count > 0) {
      if (Part < Parts.size() && Pos == Parts[Part].second) {
        ++Part, Pos = 0;
        if (Part >= Parts.size()) return false;
        if (flagged) {
          if (Parts[Part].second == 0) return false;
          wide = Parts[Part].first[Pos++] & 1;
        }
        continue;
      }
      if (Part >= Parts.size()) return false;
      const unsigned char* p = Parts[Part].first + Pos;
      const size_t width = wide ? 2 : 1;
      if (Parts[Part].second - Pos < width) return false;
      Pos += width;
      --count;
      if (!wide) {
        if (latin1) AppendUtf8(out, p[0]);
        else AppendUtf8(out, Cp1252ToCodePoint(p[0]));
        continue;
      }
      const char16_t c = static_cast<char16_t>(U16(p));
      if (high && c >= 0xDC00 && c <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (c - 0xDC00));
        high = 0;
        continue;
      }
      if (high) AppendUtf8(out, 0xFFFD);
      high = 0;
      if (c >= 0xD800 && c <= 0xDBFF) high = c;
      else if (c >= 0xDC00 && c <= 0xDFFF) AppendUtf8(out, 0xFFFD);
      else AppendUtf8(out, c);
    }
    if (high) AppendUtf8(out, 0xFFFD);
    return true;
  }

private:
  std::vector<std::pair<const unsigned char*, size_t>> Parts;
  size_t Part = 0, Pos = 0;
};

// A text as BIFF8 stores it: a count of `countBytes` bytes, a flags byte,
// the characters; rich-text runs and phonetic data after them are skipped
// when `extras`. BIFF5 texts are a count and 8-bit characters.
bool ReadText(TPieces& in, bool biff8, size_t countBytes, bool extras, std::string& out) {
  uint32_t count = 0, flags = 0, runs = 0, extra = 0;
  if (!(countBytes == 1 ? in.Byte(count) : in.Word(count))) return false;
  if (!biff8) return in.Chars(count, false, false, false, out);
  if (!in.Byte(flags)) return false;
  if (extras && (flags & 8) && !in.Word(runs)) return false;
  if (extras && (flags & 4) && !in.Dword(extra)) return false;
  if (!in.Chars(count, flags & 1, true, true, out)) return false;
  return !extras || (in.Skip(size_t(runs) * 4) && in.Skip(extra));
}

constexpr const char* kTruncated = "The file is truncated: the workbook ends before its last record";
std::string Damaged(const std::string& what) { return "The file is damaged: " + what; }
}  // namespace

bool TBiffWorkbook::Open(std::string_view fileBytes, std::string& error) {
  *this = TBiffWorkbook();
  TCompoundFile file(fileBytes);
  TCompoundFile::TResult found = file.Stream(u"Workbook", Stream);
  if (found == TCompoundFile::TResult::NotFound) found = file.Stream(u"Book", Stream);
  switch (found) {
    case TCompoundFile::TResult::Ok:
      break;
    case TCompoundFile::TResult::NotFound:
      error = "It is a compound document that holds no workbook (no Workbook stream)";
      return false;
    case TCompoundFile::TResult::Truncated:
      error = "The file is truncated: its container points past the end of the file";
      return false;
    case TCompoundFile::TResult::Damaged:
      error = Damaged("its container's sector chains are broken");
      return false;
    case TCompoundFile::TResult::Loops:
      error = Damaged("a chain of sectors in its container loops back on itself");
      return false;
  }

  TRecords records(Stream, 0);
  TRecord r;
  if (!records.Next(r)) {
    error = kTruncated;
    return false;
  }
  for (uint32_t old : kOldBofs)
    if (r.Type == old) {
      error = "It is a workbook of an older kind (BIFF2 to BIFF4), which cannot be read; save it as .xlsx";
      return false;
    }
  if (r.Type != kBof || r.Size < 4) {
    error = Damaged("the workbook does not start with a beginning-of-file record");
    return false;
  }
  const uint32_t version = U16(r.Data);
  if (version != 0x0600 && version != 0x0500) {
    error = "It is a workbook of an unknown kind (version " + std::to_string(version) + "), which cannot be read";
    return false;
  }
  Biff8 = version == 0x0600;

  std::map<uint32_t, std::string> formats;
  std::vector<uint32_t> xfFormats;
  std::vector<std::pair<std::string, size_t>> sheets;
  bool ended = false;
  while (!ended && records.Next(r)) {
    switch (r.Type) {
      case kEof:
        ended = true;
        break;
      case kFilePass:
        error = "The workbook is encrypted (protected with a password to open), which cannot be read";
        return false;
      case kCodePage:
        if (r.Size >= 2) CodePage = static_cast<int>(U16(r.Data));
        break;
      case kDateMode:
        if (r.Size >= 2) Date1904 = U16(r.Data) == 1;
        break;
      case kFormat: {
        // A format that cannot be read shows its numbers as numbers.
        TPieces in(r, 2);
        std::string code;
        if (r.Size >= 2 && ReadText(in, Biff8, Biff8 ? 2 : 1, false, code)) formats[U16(r.Data)] = code;
        break;
      }
      case kXf:
        if (r.Size >= 4) xfFormats.push_back(U16(r.Data + 2));
        break;
      case kSst: {
        TPieces in(r, &records);
        uint32_t total = 0, unique = 0;
        if (!in.Dword(total) || !in.Dword(unique)) {
          error = Damaged("its shared texts are cut short");
          return false;
        }
        // The count comes from the file: it bounds the loop, not a
        // reservation.
        for (uint32_t i = 0; i < unique && !in.AtEnd(); ++i) {
          std::string text;
          if (!ReadText(in, true, 2, true, text)) {
            error = Damaged("shared text " + std::to_string(i + 1) + " is cut short");
            return false;
          }
          Shared.push_back(std::move(text));
        }
        break;
      }
      case kBoundSheet: {
        if (r.Size < 7) {
          error = Damaged("a worksheet entry is cut short");
          return false;
        }
        TPieces in(r, 6);
        std::string name;
        if (!ReadText(in, Biff8, 1, false, name)) {
          error = Damaged("a worksheet name is cut short");
          return false;
        }
        if (r.Data[5] == 0) sheets.emplace_back(std::move(name), U32(r.Data));  // worksheets only, not charts
        break;
      }
      default:
        break;
    }
  }
  if (!ended) {
    error = records.Cut ? kTruncated : Damaged("the workbook's records have no end");
    return false;
  }
  for (uint32_t id : xfFormats) {
    const auto code = formats.find(id);
    DateXfs.push_back(NumberFormatShows(static_cast<int>(id), code == formats.end() ? std::string() : code->second));
  }
  for (auto& [name, at] : sheets) {
    Names.push_back(std::move(name));
    SheetStarts.push_back(at);
  }
  return true;
}

bool TBiffWorkbook::ReadSheet(int index, TSheetSink& sink, std::string& error) const {
  if (index < 0 || static_cast<size_t>(index) >= SheetStarts.size()) {
    error = "No worksheet " + std::to_string(index + 1);
    return false;
  }
  const size_t start = SheetStarts[static_cast<size_t>(index)];
  TRecords records(Stream, start);
  TRecord r;
  if (start >= Stream.size() || !records.Next(r) || r.Type != kBof || r.Size < 4 || U16(r.Data + 2) != 0x0010) {
    error = start >= Stream.size() ? kTruncated : Damaged("worksheet \"" + Names[index] + "\" is not where the workbook says");
    return false;
  }
  TSheetCollector cells(sink);
  using K = TSheetValue::TKind;
  auto add = [&](uint32_t row, uint32_t col, K kind, double number, std::string text = {}) {
    TSheetValue v;
    v.Row = static_cast<int>(row) + 1;
    v.Col = static_cast<int>(col) + 1;
    v.Kind = kind;
    v.Number = number;
    v.Text = std::move(text);
    return cells.Add(std::move(v));
  };
  // A number, a date or a time when its cell format shows one.
  auto addNumber = [&](uint32_t row, uint32_t col, uint32_t xf, double number) {
    if (!std::isfinite(number)) return add(row, col, K::Error, 0);
    if (xf < DateXfs.size() && DateXfs[xf] != TNumberShown::Number) {
      TSheetValue v;
      v.Row = static_cast<int>(row) + 1;
      v.Col = static_cast<int>(col) + 1;
      SetDatedValue(v, number, DateXfs[xf], Date1904);
      return cells.Add(std::move(v));
    }
    return add(row, col, K::Number, number);
  };
  // A cell of a shared text that the workbook does not hold: there, but
  // empty, and told.
  auto addUnread = [&](uint32_t row, uint32_t col) {
    TSheetValue v;
    v.Row = static_cast<int>(row) + 1;
    v.Col = static_cast<int>(col) + 1;
    v.Kind = K::Error;
    v.Unread = true;
    if (sink.UnreadTexts++ == 0) {
      sink.FirstUnreadText = CellName(v.Row, v.Col);
      sink.NoSharedTexts = Shared.empty();
    }
    return cells.Add(std::move(v));
  };
  const std::string cutRecord = Damaged("a cell record of worksheet \"" + Names[index] + "\" is cut short");

  bool textPending = false;
  uint32_t pendingRow = 0, pendingCol = 0;
  bool ok = true;
  // The sheet's records run to its EOF, so the rest of the stream is the
  // most they can take: progress is told against that.
  const double span = static_cast<double>(Stream.size() - start);
  for (unsigned counted = 0; ok && records.Next(r) && r.Type != kEof; ++counted) {
    if (counted % 4096 == 0) sink.Progress(static_cast<double>(records.Position() - start) / span);
    const unsigned char* d = r.Data;
    // Shared-formula, array and table records may stand between a formula
    // and the STRING record of its result.
    if (r.Type != kString && r.Type != kContinue && r.Type != 0x04BC && r.Type != 0x0221 && r.Type != 0x0236)
      textPending = false;
    switch (r.Type) {
      case kNumber:
        if (r.Size < 14) return (error = cutRecord), false;
        ok = addNumber(U16(d), U16(d + 2), U16(d + 4), F64(d + 6));
        break;
      case kRk:
        if (r.Size < 10) return (error = cutRecord), false;
        ok = addNumber(U16(d), U16(d + 2), U16(d + 4), RkValue(U32(d + 6)));
        break;
      case kMulRk: {
        if (r.Size < 6) return (error = cutRecord), false;
        const size_t count = (r.Size - 6) / 6;
        for (size_t i = 0; ok && i < count; ++i)
          ok = addNumber(U16(d), U16(d + 2) + static_cast<uint32_t>(i), U16(d + 4 + 6 * i),
                         RkValue(U32(d + 6 + 6 * i)));
        break;
      }
      case kLabel:
      case kRString: {
        if (r.Size < 8) return (error = cutRecord), false;
        TPieces in(r, 6);
        std::string text;
        if (!ReadText(in, Biff8, 2, false, text)) return (error = cutRecord), false;
        ok = add(U16(d), U16(d + 2), K::Text, 0, std::move(text));
        break;
      }
      case kLabelSst: {
        if (r.Size < 10) return (error = cutRecord), false;
        const uint32_t i = U32(d + 6);
        ok = i < Shared.size() ? add(U16(d), U16(d + 2), K::Text, 0, Shared[i]) : addUnread(U16(d), U16(d + 2));
        break;
      }
      case kBoolErr:
        if (r.Size < 8) return (error = cutRecord), false;
        ok = d[7] ? add(U16(d), U16(d + 2), K::Error, 0) : add(U16(d), U16(d + 2), K::Boolean, d[6] ? 1 : 0);
        break;
      case kFormula: {
        // The cached result: a number, or a kind in the first byte when the
        // last two are 0xFFFF (a text then follows in a STRING record).
        if (r.Size < 14) return (error = cutRecord), false;
        const unsigned char* value = d + 6;
        if (U16(value + 6) != 0xFFFF) {
          ok = addNumber(U16(d), U16(d + 2), U16(d + 4), F64(value));
        } else if (value[0] == 0) {
          textPending = true;
          pendingRow = U16(d);
          pendingCol = U16(d + 2);
        } else if (value[0] == 1) {
          ok = add(U16(d), U16(d + 2), K::Boolean, value[2] ? 1 : 0);
        } else if (value[0] == 2) {
          ok = add(U16(d), U16(d + 2), K::Error, 0);
        } else if (value[0] == 3) {
          ok = add(U16(d), U16(d + 2), K::Text, 0);  // an empty text
        }
        break;
      }
      case kString: {
        if (!textPending) break;
        textPending = false;
        TPieces in(r, &records);
        std::string text;
        if (!ReadText(in, Biff8, 2, false, text)) return (error = cutRecord), false;
        ok = add(pendingRow, pendingCol, K::Text, 0, std::move(text));
        break;
      }
      default:
        break;
    }
  }
  if (!ok) {
    error = cells.Error;
    return false;
  }
  if (records.Cut) {
    error = kTruncated;
    return false;
  }
  return true;
}
