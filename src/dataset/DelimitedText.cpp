#include "DelimitedText.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Exceptions.h"
#include "ParallelWork.h"
#include "Streams.h"
#include "TextEncoding.h"

namespace {
constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";
}  // namespace

std::string WithoutFieldBreaks(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

namespace {
// The lines of text[from, to) as spans from base (to is the end of the text
// or just after a line end). memchr finds the next CR and LF once per
// occurrence, so the split runs at memory speed whatever the line ends.
template <class Span>
void SplitLines(const char* base, const char* from, const char* to, std::vector<Span>& spans) {
  auto find = [to](const char* at, char c) {
    const void* p = at < to ? std::memchr(at, c, to - at) : nullptr;
    return p ? static_cast<const char*>(p) : to;
  };
  const char* nextCR = find(from, '\r');
  const char* nextLF = find(from, '\n');
  const char* start = from;
  while (start < to) {
    if (nextCR < start) nextCR = find(start, '\r');
    if (nextLF < start) nextLF = find(start, '\n');
    const char* stop = std::min(nextCR, nextLF);
    spans.push_back(Span{static_cast<uint32_t>(start - base), static_cast<uint32_t>(stop - start)});
    if (stop == to) break;
    start = stop + ((*stop == '\r' && stop + 1 < to && stop[1] == '\n') ? 2 : 1);
  }
}

// Where a part of a text that should start near `at` starts: just after the
// next LF, or, in a text without LF from there on, just after the next CR;
// the end of the text when there is neither. No line end is cut: a CR LF
// is split after its LF, and a CR is split after only when no LF follows.
size_t LineStartFrom(std::string_view text, size_t at) {
  size_t p = text.find('\n', at);
  if (p == std::string_view::npos) p = text.find('\r', at);
  return p == std::string_view::npos ? text.size() : p + 1;
}
}  // namespace

TTextLines::TTextLines(std::string text) : Owned(std::move(text)) {
  const int parts = LoadParts(Owned.size());
  const size_t nul = FindByteParallel(Owned, '\0', parts);
  if (nul != std::string_view::npos) Owned.resize(nul);
  if (Owned.size() > std::numeric_limits<uint32_t>::max())
    throw EQuillError("The data are too large for the grid");
  Data = Owned.data();
  const char* const begin = Owned.data();
  if (parts <= 1) {
    SplitLines(begin, begin, begin + Owned.size(), Spans);
    return;
  }
  // In parts on several threads, each cut just after a line end, then
  // joined in order.
  std::vector<size_t> starts{0};
  for (int i = 1; i < parts; ++i) {
    const size_t at = LineStartFrom(Owned, std::max(starts.back(), Owned.size() / parts * i));
    if (at >= Owned.size()) break;
    starts.push_back(at);
  }
  starts.push_back(Owned.size());
  const int n = static_cast<int>(starts.size()) - 1;
  std::vector<std::vector<TSpan>> pieces(static_cast<size_t>(n));
  RunParallel(n, [&](int i) {
    const auto k = static_cast<size_t>(i);
    pieces[k].reserve((starts[k + 1] - starts[k]) / 32);
    SplitLines(begin, begin + starts[k], begin + starts[k + 1], pieces[k]);
  });
  size_t total = 0;
  for (const auto& piece : pieces) total += piece.size();
  ReserveLarge(Spans, total);
  for (auto& piece : pieces) {
    Spans.insert(Spans.end(), piece.begin(), piece.end());
    std::vector<TSpan>().swap(piece);
  }
}

namespace {
// UTF-16 text (after its byte-order mark) as UTF-8; a lone surrogate or a
// last odd byte becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  auto unit = [&](size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
  return out;
}

std::string Utf8ToUtf16(std::string_view text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  auto put = [&](char32_t unit) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
  };
  for (size_t i = 0; i < text.size();) {
    // The grid's texts are UTF-8; a byte that is not stands for its code
    // page 1252 character, as everywhere else.
    const char32_t cp = NextCodePoint(text, i);
    if (cp >= 0x10000) {
      put(0xD800 + ((cp - 0x10000) >> 10));
      put(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}
}  // namespace

TTextLines TTextLines::FromFile(const std::string& fileName) {
  TFileStream stream(fileName, TFileStream::fmOpenRead);
  const int64_t size = stream.Size();
  if (size <= 0) return FromFileBytes(std::string());
  // The grid holds at most 4 GB of text: a larger file (a sparse one takes
  // no room on disk) is refused before it is read into memory.
  if (static_cast<uint64_t>(size) > kMaxDataFileBytes) throw EStreamError("The data are too large for the grid");
  const int parts = LoadParts(static_cast<size_t>(size));
  std::string bytes;
  GrowLarge(bytes, static_cast<size_t>(size), parts);
  int fd = parts > 1 ? ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    stream.ReadBuffer(bytes.data(), size);
  } else {
    // The pieces are read at once, each into its place.
    struct TClose {
      int Fd;
      ~TClose() { ::close(Fd); }
    } closing{fd};
    std::atomic<bool> failed = false;
    RunParallel(parts, [&](int i) {
      size_t at = bytes.size() / parts * i;
      const size_t end = i + 1 == parts ? bytes.size() : bytes.size() / parts * (i + 1);
      while (at < end && !failed) {
        const ssize_t n = ::pread(fd, bytes.data() + at, end - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) failed = true;
        else at += static_cast<size_t>(n);
      }
    });
    if (failed) throw EStreamError("Stream read error");
  }
  return FromFileBytes(std::move(bytes));
}

TTextLines TTextLines::FromFileBytes(std::string bytes) {
  // The UTF-32 little-endian mark starts with UTF-16's: read as UTF-16, its
  // text came out as characters between NULs.
  if (bytes.size() >= 4 && (bytes.compare(0, 4, std::string_view("\xFF\xFE\0\0", 4)) == 0 ||
                            bytes.compare(0, 4, std::string_view("\0\0\xFE\xFF", 4)) == 0)) {
    TTextLines lines;
    lines.Utf32 = true;
    return lines;
  }
  // UTF-16 is full of NUL bytes, which would otherwise end the text at its
  // first character.
  if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
    const bool bigEndian = bytes[0] == '\xFE';
    TTextLines lines(Utf16ToUtf8(std::string_view(bytes).substr(2), bigEndian));
    lines.Encoding = bigEndian ? TTextFileEncoding::Utf16BE : TTextFileEncoding::Utf16LE;
    return lines;
  }
  int64_t nulAt = -1;
  if (const size_t nul = FindByteParallel(bytes, '\0', LoadParts(bytes.size())); nul != std::string_view::npos) {
    nulAt = static_cast<int64_t>(nul);
    bytes.resize(nul);
  }
  TTextLines lines = FromTextBytes(std::move(bytes));
  lines.NulAt = nulAt;
  return lines;
}

TTextLines TTextLines::FromTextBytes(std::string bytes) {
  const bool mark = bytes.size() >= 3 && std::memcmp(bytes.data(), ByteOrderMark, 3) == 0;
  if (mark) bytes.erase(0, 3);
  if (IsValidUtf8Parallel(bytes, LoadParts(bytes.size()))) {
    TTextLines lines(std::move(bytes));
    lines.Encoding = mark ? TTextFileEncoding::Utf8WithBom : TTextFileEncoding::Utf8;
    return lines;
  }
  // Not valid UTF-8. A file with valid multi-byte sequences is UTF-8 with
  // a few stray bytes, which alone are read as code page 1252 characters
  // (one stray byte must not turn every "São" into "SÃ£o") and are kept as
  // they were for the save; a file without any is a code page 1252 file,
  // and is saved as one. A byte-order mark says UTF-8 whatever follows.
  bool multiByte = mark;
  for (size_t i = 0; i < bytes.size() && !multiByte;) {
    char32_t cp;
    if (!NextUtf8(bytes, i, cp))
      ++i;
    else
      multiByte = cp >= 0x80;
  }
  TTextLines lines(MixedToUtf8(bytes));
  lines.Encoding = !multiByte ? TTextFileEncoding::Windows1252
                   : mark     ? TTextFileEncoding::Utf8WithBom
                              : TTextFileEncoding::Utf8;
  if (multiByte) lines.Undecoded = std::move(bytes);
  return lines;
}

std::string EncodeTextFile(std::string text, TTextFileEncoding encoding) {
  switch (encoding) {
    case TTextFileEncoding::Utf8: break;
    case TTextFileEncoding::Utf8WithBom: text.insert(0, ByteOrderMark); break;
    case TTextFileEncoding::Utf16LE: return Utf8ToUtf16(text, false);
    case TTextFileEncoding::Utf16BE: return Utf8ToUtf16(text, true);
    case TTextFileEncoding::Windows1252: {
      int unmapped = 0;
      std::string bytes = Utf8ToWindows1252(text, &unmapped);
      if (unmapped == 0) return bytes;
      break;
    }
  }
  return text;
}

bool IsBlankLine(std::string_view line) {
  for (unsigned char c : line)
    if (c > 32) return false;
  return true;
}

int WordCount(std::string_view line) {
  int words = 0;
  bool inWord = false;
  for (unsigned char c : line) {
    const bool wordChar = c > 32;
    if (wordChar && !inWord) ++words;
    inWord = wordChar;
  }
  return words;
}

std::string_view TrimText(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

std::string CollapseBlanks(std::string_view line) {
  const std::string_view trimmed = TrimText(line);
  std::string out;
  out.reserve(trimmed.size());
  for (const char c : trimmed) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

bool HasPrintable(std::string_view line) {
  for (unsigned char c : line)
    if ((c >= 33 && c <= 126) || c >= 128) return true;
  return false;
}

namespace {
// Where a field that starts at pos begins when blanks precede its quote.
size_t QuoteStart(std::string_view line, size_t pos) {
  size_t q = pos;
  while (q < line.size() && line[q] == ' ') ++q;
  return q < line.size() && line[q] == '"' ? q : std::string_view::npos;
}

// The position after the quote that closes a quoted field whose text
// goes on at from; npos when the line ends first.
size_t ClosingQuote(std::string_view line, size_t from) {
  for (size_t i = from; i < line.size(); ++i) {
    if (line[i] != '"') continue;
    if (i + 1 < line.size() && line[i + 1] == '"') {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

// Walks the fields of a line (which starts inside a quoted field when
// inside is set); returns false when it ends inside a quoted field.
template <class OnComma>
bool WalkCommaFields(std::string_view line, bool inside, char delimiter, OnComma&& onComma) {
  size_t pos = 0;
  if (inside) {
    pos = ClosingQuote(line, 0);
    if (pos == std::string_view::npos) return false;
  }
  for (;;) {
    const size_t q = QuoteStart(line, pos);
    if (q != std::string_view::npos) {
      pos = ClosingQuote(line, q + 1);
      if (pos == std::string_view::npos) return false;
    }
    const size_t comma = line.find(delimiter, pos);
    if (comma == std::string_view::npos) return true;
    onComma();
    pos = comma + 1;
  }
}
}  // namespace

int CountCommaFields(std::string_view line, char delimiter) {
  if (line.find('"') == std::string_view::npos)
    return static_cast<int>(std::count(line.begin(), line.end(), delimiter));
  int commas = 0;
  WalkCommaFields(line, false, delimiter, [&] { ++commas; });
  return commas;
}

bool EndsInsideQuotes(std::string_view line, bool startsInside, char delimiter) {
  if (line.find('"') == std::string_view::npos) return startsInside;
  return !WalkCommaFields(line, startsInside, delimiter, [] {});
}

TCsvField ReadCommaField(std::string_view record, size_t pos, std::string& scratch, char delimiter) {
  TCsvField field;
  const size_t q = QuoteStart(record, pos);
  if (q == std::string_view::npos) {
    size_t end = record.find(delimiter, pos);
    if (end == std::string_view::npos) end = record.size();
    field.Text = record.substr(pos, end - pos);
    field.Next = end + 1;
    return field;
  }
  field.Quoted = true;
  scratch.clear();
  size_t i = q + 1;
  for (; i < record.size(); ++i) {
    const char c = record[i];
    if (c == '"') {
      if (i + 1 < record.size() && record[i + 1] == '"') {
        scratch += '"';
        ++i;
        continue;
      }
      ++i;
      break;
    }
    // A line break inside the quotes is the cell's, as LF whatever the
    // file's line ends.
    if (c == '\r' && i + 1 < record.size() && record[i + 1] == '\n') continue;
    scratch += c == '\r' ? '\n' : c;
  }
  // Text between the closing quote and the delimiter (not written by any
  // program that quotes properly) is kept after the quoted text.
  size_t end = record.find(delimiter, i);
  if (end == std::string_view::npos) end = record.size();
  scratch.append(record.substr(i, end - i));
  field.Text = scratch;
  field.Next = end + 1;
  return field;
}

TCsvField ReadTabField(std::string_view line, size_t pos, std::string& scratch) {
  TCsvField field;
  if (const size_t q = QuoteStart(line, pos); q != std::string_view::npos) {
    const size_t close = ClosingQuote(line, q + 1);
    size_t end = close;
    while (end < line.size() && line[end] == ' ') ++end;
    if (close != std::string_view::npos && (end == line.size() || line[end] == '\t')) {
      scratch.clear();
      for (size_t i = q + 1; i + 1 < close; ++i) {
        if (line[i] == '"') ++i;  // the first of a doubled quote
        if (line[i] == '\r' && i + 2 < close && line[i + 1] == '\n') continue;
        scratch += line[i] == '\r' ? '\n' : line[i];
      }
      field.Text = scratch;
      field.Quoted = true;
      field.Next = end + 1;
      return field;
    }
  }
  size_t end = line.find('\t', pos);
  if (end == std::string_view::npos) end = line.size();
  field.Text = line.substr(pos, end - pos);
  field.Next = end + 1;
  return field;
}

namespace {
bool IsRecordBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

TCsvField ReadBlankField(std::string_view record, size_t pos, std::string& scratch) {
  TCsvField field;
  size_t i = pos;
  if (i < record.size() && record[i] == '"') {
    field.Quoted = true;
    scratch.clear();
    for (++i; i < record.size() && record[i] != '"'; ++i) {
      if (record[i] == '\\' && i + 1 < record.size()) ++i;
      scratch += record[i];
    }
    if (i < record.size()) ++i;  // the closing quote
    // Text right after the closing quote belongs to the field.
    const size_t start = i;
    while (i < record.size() && !IsRecordBlank(record[i])) ++i;
    scratch.append(record.substr(start, i - start));
    field.Text = scratch;
  } else {
    while (i < record.size() && !IsRecordBlank(record[i])) ++i;
    field.Text = record.substr(pos, i - pos);
  }
  while (i < record.size() && IsRecordBlank(record[i])) ++i;
  field.Next = i < record.size() ? i : record.size() + 1;
  return field;
}

void AppendBlankField(std::string& out, std::string_view text, bool quote) {
  quote = quote || text.empty() || text.find_first_of(" \t\r\n\"") != std::string_view::npos;
  if (!quote) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    // A blank-separated record is one line.
    out += c == '\r' || c == '\n' ? ' ' : c;
  }
  out += '"';
}

namespace {
// Whether a text starts or ends with a code that reading trims (TrimText).
bool HasEdgeBlank(std::string_view text) {
  return !text.empty() &&
         (static_cast<unsigned char>(text.front()) <= 32 || static_cast<unsigned char>(text.back()) <= 32);
}

void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}
}  // namespace

void AppendCommaField(std::string& out, std::string_view text, bool quote) {
  quote = quote || text.find_first_of(",\"\r\n") != std::string_view::npos || HasEdgeBlank(text);
  if (!quote) {
    out += text;
    return;
  }
  AppendQuoted(out, text);
}

void AppendClipboardField(std::string& out, std::string_view text) {
  if (QuoteStart(text, 0) == std::string_view::npos && text.find_first_of("\t\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  AppendQuoted(out, text);
}

void AppendTabField(std::string& out, std::string_view text, bool quote) {
  // An unquoted field is read trimmed; a quote anywhere in it is quoted, as
  // other programs take any quote for the start of a quoted text.
  if (quote || text.find_first_of("\t\r\n\"") != std::string_view::npos || HasEdgeBlank(text))
    AppendQuoted(out, text);
  else
    out += text;
}

TCsvField ReadLineField(std::string_view record, char delimiter, std::string& scratch) {
  TCsvField field;
  if (delimiter == ',') {
    field = ReadCommaField(record, 0, scratch, '\0');
  } else {
    field = ReadTabField(record, 0, scratch);
    if (field.Next <= record.size()) field = TCsvField{record, false, record.size() + 1};
  }
  if (!field.Quoted && field.Text.find('\t') != std::string_view::npos) {
    scratch = WithoutFieldBreaks(std::string(TrimText(field.Text)));
    field.Text = scratch;
    field.Quoted = true;
  }
  return field;
}

TCsvField OneFieldOfRecord(std::string_view record, const TDelimiterChoice& choice, std::string& scratch) {
  if (!choice.Verbatim) return ReadLineField(record, choice.Delimiter, scratch);
  TCsvField field{record, false, record.size() + 1};
  if (record.find_first_of("\t\r\n") != std::string_view::npos) {
    scratch = WithoutFieldBreaks(std::string(TrimText(record)));
    field.Text = scratch;
    field.Quoted = true;
  }
  return field;
}

int UnclosedQuoteLine(const TTextLines& lines, char delimiter) {
  bool inside = false;
  int opened = -1;
  for (int k = 0; k < lines.Count(); ++k) {
    const std::string_view line = lines.Line(k);
    if (line.find('"') == std::string_view::npos) continue;
    if (!inside) {
      inside = EndsInsideQuotes(line, false, delimiter);
      if (inside) opened = k;
      continue;
    }
    // A line that closes the quote and opens another one is where the
    // quote still open starts.
    const size_t closed = ClosingQuote(line, 0);
    if (closed == std::string_view::npos) continue;
    inside = EndsInsideQuotes(line.substr(closed), false, delimiter);
    if (inside) opened = k;
  }
  return inside ? opened : -1;
}

bool IsSingleField(std::string_view record) {
  // A TAB at an end still ends or starts an empty field; blanks there are
  // trimmed.
  if (EndsInsideQuotes(record, false, '\0') || CountCommaFields(record, ',') > 0 || CountCommaFields(record, '\t') > 0)
    return false;
  size_t b = 0, e = record.size();
  while (b < e && record[b] == ' ') ++b;
  while (e > b && record[e - 1] == ' ') --e;
  return CountCommaFields(record.substr(b, e - b), ' ') == 0;
}

bool IsBareField(std::string_view text, bool rfc4180) {
  for (const unsigned char c : text)
    if (c <= 32 || (rfc4180 && (c == ',' || c == '"'))) return false;
  return HasPrintable(text) && text.front() != '"';
}

namespace {
// The fields of a blank-separated record read with R's quoting.
int QuotedBlankFieldCount(std::string_view record) {
  record = TrimText(record);
  if (record.empty()) return 0;
  std::string scratch;
  int count = 0;
  for (size_t pos = 0; pos <= record.size(); pos = ReadBlankField(record, pos, scratch).Next) ++count;
  return count;
}

// R's write.table blank-separated: quoted texts, and row names under a
// header one field short.
TDelimiterChoice WithBlankRowNames(const TTextLines& lines, TDelimiterChoice choice) {
  choice.QuotedBlanks = true;
  choice.CollapseBlanks = false;
  int header = -1, row = -1;
  for (int k = 0; k < lines.Count() && row < 0; ++k)
    if (HasPrintable(lines.Line(k))) (header < 0 ? header : row) = k;
  if (row >= 0)
    choice.RowNames = QuotedBlankFieldCount(lines.Line(row)) == QuotedBlankFieldCount(lines.Line(header)) + 1;
  return choice;
}
}  // namespace

TDelimiterChoice ChooseFileDelimiter(const TTextLines& lines, bool commaFile) {
  // A header of one name means one column, whatever the rows hold (another
  // program's texts with blanks, a decimal comma): each line is its field.
  // Not where the first row starts with R's row name (write.table of one
  // column: a TAB, or a quoted name and a blank, before its value): those
  // rows hold two fields under the one name.
  std::string_view head, first;
  ForEachRecord(lines, 0, lines.Count(), '\0', commaFile, [&](int, std::string_view record) {
    if (!HasPrintable(record)) return true;
    (head.empty() ? head : first) = record;
    return first.empty();
  });
  const bool oneName = !head.empty() && IsSingleField(head);
  const bool tabRow = CountCommaFields(TrimText(first), '\t') > 0;
  auto quotedNameAndBlank = [](std::string_view row) {
    row = TrimText(row);
    if (row.size() < 2 || row.front() != '"') return false;
    const size_t close = row.find('"', 1);
    return close != std::string_view::npos && close + 1 < row.size() && row[close + 1] == ' ';
  };
  if (oneName && !tabRow && !quotedNameAndBlank(first)) {
    TDelimiterChoice choice;
    choice.Found = true;
    choice.OneField = true;
    choice.Delimiter = commaFile ? ',' : '\t';
    choice.QuotedTabs = !commaFile;
    // A spreadsheet's semicolon export quotes its texts one by one (the
    // header's names too): read as one quoted field, a line would lose some
    // of its quotes and keep others, and be written back otherwise.
    choice.Verbatim = TrimText(head).starts_with('"') && CountCommaFields(head, ';') > 0;
    return choice;
  }
  TDelimiterChoice choice;
  if (oneName && tabRow) {
    choice.Found = true;
    choice.Delimiter = '\t';
  } else {
    choice = ChooseDelimiter(lines, '\t', commaFile ? ",\t" : "\t");
  }
  if (choice.Found && choice.Delimiter == ' ' && TrimText(head).starts_with('"')) return WithBlankRowNames(lines, choice);
  if (!choice.Found || choice.Delimiter != '\t') return choice;
  choice.QuotedTabs = true;
  // A record's field count, and whether its last field holds a value: a
  // text, or a quoted one even if empty ("" is how R writes an empty text).
  auto fields = [](std::string_view line, bool* lastHoldsValue) {
    if (line.find('"') == std::string_view::npos) {
      const size_t tab = line.rfind('\t');
      if (lastHoldsValue)
        *lastHoldsValue = !TrimText(tab == std::string_view::npos ? line : line.substr(tab + 1)).empty();
      return static_cast<int>(std::count(line.begin(), line.end(), '\t')) + 1;
    }
    std::string scratch;
    int count = 0;
    for (size_t pos = 0;;) {
      const TCsvField field = ReadTabField(line, pos, scratch);
      ++count;
      if (field.Next > line.size()) {
        if (lastHoldsValue) *lastHoldsValue = field.Quoted || !TrimText(field.Text).empty();
        return count;
      }
      pos = field.Next;
    }
  };
  // The header and the first row after it, as the import reads them.
  int header = -1, row = -1;
  for (int k = 0; k < lines.Count() && row < 0; ++k)
    if (HasPrintable(lines.Line(k))) (header < 0 ? header : row) = k;
  if (row < 0) return choice;
  // Rows one field longer than the header carry row names without a header
  // name, unless every such row merely ends with a TAB. The first row's
  // last value may be empty (a blank note) while a later row's is not, so
  // the rows decide, not the first alone.
  const int headerFields = fields(lines.Line(header), nullptr);
  bool holdsValue = false;
  if (fields(lines.Line(row), &holdsValue) != headerFields + 1) return choice;
  for (int k = row + 1; k < lines.Count() && !holdsValue; ++k) {
    const std::string_view line = lines.Line(k);
    bool value = false;
    if (HasPrintable(line) && fields(line, &value) == headerFields + 1) holdsValue = value;
  }
  choice.RowNames = holdsValue;
  return choice;
}

namespace {
// The fields of a record: their count, and the first `keep` of them as the
// import reads them (trimmed; quoted comma-separated fields unquoted).
int RecordFields(std::string_view record, const TDelimiterChoice& choice, size_t keep,
                 std::vector<std::string>* shown, bool* extraEmpty = nullptr, int headerCount = 0) {
  const char d = choice.Delimiter;
  const bool quotedTabs = d == '\t' && choice.QuotedTabs && record.find('"') != std::string_view::npos;
  const bool quotedBlanks = d == ' ' && choice.QuotedBlanks;
  if (quotedBlanks && !shown && !extraEmpty) return QuotedBlankFieldCount(record);
  if (d == ',' && !shown && !extraEmpty) return CountCommaFields(record) + 1;
  if (d == '\t' && !shown && !extraEmpty && !quotedTabs) return static_cast<int>(std::count(record.begin(), record.end(), '\t')) + 1;
  if (d == ' ') record = TrimText(record);
  if (d == ' ' && !shown && !extraEmpty) {
    int fields = 1;
    for (size_t i = 0; i < record.size(); ++i) {
      if (record[i] != ' ') continue;
      ++fields;
      if (choice.CollapseBlanks)
        while (i + 1 < record.size() && record[i + 1] == ' ') ++i;
    }
    return fields;
  }
  if (extraEmpty) *extraEmpty = true;
  int fields = 0;
  std::string scratch;
  for (size_t pos = 0;;) {
    std::string_view text;
    size_t next;
    if (d == ',' || quotedTabs || quotedBlanks) {
      const TCsvField field = d == ',' ? ReadCommaField(record, pos, scratch)
                              : quotedBlanks ? ReadBlankField(record, pos, scratch)
                                             : ReadTabField(record, pos, scratch);
      text = field.Quoted ? field.Text : TrimText(field.Text);
      next = field.Next;
    } else {
      size_t end = record.find(d, pos);
      if (end == std::string_view::npos) end = record.size();
      text = TrimText(record.substr(pos, end - pos));
      next = end + 1;
      if (d == ' ' && choice.CollapseBlanks)
        while (next < record.size() && record[next] == ' ') ++next;
    }
    if (shown && shown->size() < keep) shown->emplace_back(text);
    if (extraEmpty && fields >= headerCount && !text.empty()) *extraEmpty = false;
    ++fields;
    if (next > record.size()) return fields;
    pos = next;
  }
}

// At most this many fields of a record are shown, each at most this long.
constexpr size_t ShownFields = 6;
constexpr size_t ShownFieldLength = 40;

std::string FieldsText(const std::vector<std::string>& fields, int count) {
  std::string text;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text += " | ";
    const std::string& f = fields[i];
    if (f.size() <= ShownFieldLength) {
      text += f;
      continue;
    }
    // Cut at a character's start, never inside a UTF-8 sequence.
    size_t cut = ShownFieldLength;
    while (cut > 0 && (static_cast<unsigned char>(f[cut]) & 0xC0) == 0x80) --cut;
    text += f.substr(0, cut) + "...";
  }
  if (count > static_cast<int>(fields.size())) text += " | ...";
  return text;
}

// Whether a record's fields after the first headerCount are all empty
// (the record has more fields than that).
bool ExtraFieldsEmpty(std::string_view record, const TDelimiterChoice& choice, int headerCount) {
  const char d = choice.Delimiter;
  if (d != ' ' && record.find('"') == std::string_view::npos) {
    size_t pos = 0;
    for (int k = 0; k < headerCount && pos <= record.size(); ++k) {
      const size_t next = record.find(d, pos);
      pos = next == std::string_view::npos ? record.size() + 1 : next + 1;
    }
    if (pos > record.size()) return true;
    return std::all_of(record.begin() + static_cast<std::ptrdiff_t>(pos), record.end(),
                       [d](char c) { return c == d || static_cast<unsigned char>(c) <= 32; });
  }
  bool empty = true;
  RecordFields(record, choice, 0, nullptr, &empty, headerCount);
  return empty;
}

std::string FieldsCount(int count) { return std::to_string(count) + (count == 1 ? " field" : " fields"); }
}  // namespace

TFieldCountCheck CheckFieldCounts(const TTextLines& lines, const TDelimiterChoice& choice) {
  TFieldCountCheck check;
  if (!choice.Found) return check;
  if (choice.OneField) {
    // Every record is one field: only semicolons in the header can tell a
    // file written otherwise.
    check.OneField = true;
    check.Verbatim = choice.Verbatim;
    check.OpenQuoteLine = choice.Delimiter == ',' ? UnclosedQuoteLine(lines, '\0') : -1;
    std::string scratch;
    ForEachRecord(lines, 0, lines.Count(), '\0', choice.Delimiter == ',', [&](int k, std::string_view record) {
      if (!HasPrintable(record)) return true;
      const TCsvField field = OneFieldOfRecord(record, choice, scratch);
      std::string text(field.Quoted ? field.Text : TrimText(field.Text));
      if (check.HeaderLine < 0) {
        check.HeaderLine = k;
        check.HeaderCount = 1;
        check.Semicolons = text.find(';') != std::string::npos;
        check.HeaderFields = {std::move(text)};
        return true;
      }
      check.RowLine = k;
      check.RowCount = 1;
      check.RowFields = {std::move(text)};
      return false;
    });
    return check;
  }
  const bool quoted = choice.QuotedRecords();
  // The header of a file with row names has a blank first name.
  const int rowNames = choice.RowNames ? 1 : 0;
  int firstRow = -1;
  // The header, and the first row after it.
  ForEachRecord(lines, 0, lines.Count(), choice.Delimiter, quoted, [&](int k, std::string_view record) {
    if (!HasPrintable(record)) return true;
    if (check.HeaderLine >= 0) {
      firstRow = k;
      return false;
    }
    check.HeaderLine = k;
    check.HeaderCount = RecordFields(record, choice, 0, nullptr) + rowNames;
    return true;
  });
  if (check.HeaderLine < 0) return check;
  // The row named is the first whose count differs by more than empty
  // fields at its end (a field that gets a column of its own, or one
  // missing); only when there is none, the first that differs at all.
  // Without quotes every line is a record, so a large text is searched in
  // parts on several threads, the first part's finding first.
  enum class TDifference { None, EmptyAtEnd, Other };
  auto differs = [&](std::string_view record) {
    if (!HasPrintable(record)) return TDifference::None;
    const int count = RecordFields(record, choice, 0, nullptr);
    if (count == check.HeaderCount) return TDifference::None;
    return count > check.HeaderCount && ExtraFieldsEmpty(record, choice, check.HeaderCount) ? TDifference::EmptyAtEnd
                                                                                      : TDifference::Other;
  };
  // The first row that differs in some way and the first that differs
  // otherwise than by empty fields at its end.
  struct TFound {
    int Any = -1, Other = -1;
    // Whether the search is over.
    bool Note(int k, TDifference difference) {
      if (difference == TDifference::None) return false;
      if (Any < 0) Any = k;
      if (difference == TDifference::Other) Other = k;
      return Other >= 0;
    }
  };
  TFound differing;
  if (firstRow >= 0) {
    const std::string_view rest(lines.Line(firstRow).data(), static_cast<size_t>(lines.Line(lines.Count() - 1).data() +
                                                                                 lines.Line(lines.Count() - 1).size() -
                                                                                 lines.Line(firstRow).data()));
    const int parts = LoadParts(rest.size());
    if (parts > 1 && (!quoted || FindByteParallel(rest, '"', parts) == std::string_view::npos)) {
      const int count = lines.Count() - firstRow;
      std::vector<TFound> found(static_cast<size_t>(parts));
      RunParallel(parts, [&](int part) {
        const int first = firstRow + static_cast<int>(static_cast<long long>(count) * part / parts);
        const int last = firstRow + static_cast<int>(static_cast<long long>(count) * (part + 1) / parts);
        TFound& mine = found[static_cast<size_t>(part)];
        for (int k = first; k < last; ++k)
          if (mine.Note(k, differs(lines.Line(k)))) return;
      });
      for (const TFound& f : found) {
        if (differing.Any < 0) differing.Any = f.Any;
        if (f.Other >= 0) {
          differing.Other = f.Other;
          break;
        }
      }
    } else {
      ForEachRecord(lines, firstRow, lines.Count(), choice.Delimiter, quoted,
                    [&](int k, std::string_view record) { return !differing.Note(k, differs(record)); });
    }
  }
  check.Differ = differing.Any >= 0;
  // A quote never closed takes every line after it into one cell.
  if (quoted) {
    const std::string_view first = lines.Line(0), last = lines.Line(lines.Count() - 1);
    const std::string_view all(first.data(), static_cast<size_t>(last.data() + last.size() - first.data()));
    if (FindByteParallel(all, '"', LoadParts(all.size())) != std::string_view::npos)
      check.OpenQuoteLine = UnclosedQuoteLine(lines, choice.Delimiter);
  }
  check.RowLine = differing.Other >= 0 ? differing.Other : check.Differ ? differing.Any : firstRow;
  // A file written with semicolons (decimal commas in its rows or not) is
  // told by its header alone; semicolons inside a TAB-separated file's
  // values leave its header alone.
  const std::string_view header = lines.Line(check.HeaderLine);
  check.Semicolons = static_cast<int>(std::count(header.begin(), header.end(), ';')) + 1 > check.HeaderCount;
  if (!check.Suspect()) return check;
  // The fields as read, for the message.
  ForEachRecord(lines, check.HeaderLine, lines.Count(), choice.Delimiter, quoted,
                [&](int k, std::string_view record) {
                  if (k == check.HeaderLine) {
                    if (rowNames) check.HeaderFields.emplace_back();
                    check.HeaderCount =
                        RecordFields(record, choice, ShownFields - rowNames, &check.HeaderFields) + rowNames;
                  }
                  if (k == check.RowLine) {
                    check.RowCount = RecordFields(record, choice, ShownFields, &check.RowFields,
                                                  &check.ExtraFieldsEmpty, check.HeaderCount);
                    return false;
                  }
                  return check.RowLine >= 0;
                });
  return check;
}

std::string FieldCountWarning(const std::string& fileName, const TFieldCountCheck& check, char delimiter) {
  const char* separators = delimiter == ',' ? "commas" : delimiter == '\t' ? "TABs" : "blanks";
  std::string text = fileName + " may not be read as it was written:\r";
  if (check.Semicolons) text += "its header holds semicolons, but a semicolon separates no fields.\r";
  if (check.OpenQuoteLine >= 0)
    text += "the quote opened in line " + std::to_string(check.OpenQuoteLine + 1) +
            " is never closed: every line after it is read into one cell.\r";
  if (check.Differ) {
    const int more = check.RowCount - check.HeaderCount;
    const int n = std::abs(more);
    text += "line " + std::to_string(check.RowLine + 1) + " has " + std::to_string(n) + (n == 1 ? " field " : " fields ") +
            (more > 0 ? "more" : "fewer") + " than the header";
    if (more < 0)
      text += ": missing fields are left blank.\r";
    else if (check.ExtraFieldsEmpty)
      text += (n == 1 ? ", an empty one at its end.\r" : ", empty ones at its end.\r");
    else
      text += ": extra fields are read into columns of their own.\r";
  }
  text += "The header (line " + std::to_string(check.HeaderLine + 1) + ") is read as " +
          FieldsCount(check.HeaderCount) + ": " + FieldsText(check.HeaderFields, check.HeaderCount) + "\r";
  if (check.RowLine >= 0)
    text += "Line " + std::to_string(check.RowLine + 1) + " is read as " + FieldsCount(check.RowCount) + ": " +
            FieldsText(check.RowFields, check.RowCount) + "\r";
  if (check.OneField) {
    text += "Its header is a single field, so this file is read as one column, a line to a field.\r";
    if (check.Verbatim)
      text += "A save writes every line back as it was read, and a line whose cell you change as the cell's text.\r";
    else if (check.Semicolons)
      text += "A save writes every line whose cell you do not change back as it was read.\r";
  } else {
    text += std::string("Fields are separated by commas, TABs or blanks; this file is read as separated by ") +
            separators + ".\r";
  }
  text += "Check the data before saving over the file.";
  return text;
}

namespace {
std::string WithThousands(int64_t n) {
  std::string text = std::to_string(n);
  for (int at = static_cast<int>(text.size()) - 3; at > 0; at -= 3) text.insert(static_cast<size_t>(at), ",");
  return text;
}
}  // namespace

std::string ColumnsCutWarning(const std::string& fileName, int line, int columns, int fileLines) {
  const std::string count = WithThousands(columns);
  return fileName + " holds more fields in line " + std::to_string(line + 1) + " than the " + count +
         " columns a data set " + (fileLines > 0 ? "of " + WithThousands(fileLines) + " lines " : std::string()) +
         "can have: only the first " + count + " fields of such a line are read.\r" +
         "Check the data before saving over the file.";
}
