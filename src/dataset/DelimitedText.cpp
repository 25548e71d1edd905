#include "DelimitedText.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Exceptions.h"
#include "TextEncoding.h"

namespace {
constexpr char ByteOrderMark[] = "\xEF\xBB\xBF";
}  // namespace

std::string WithoutFieldBreaks(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

TTextLines::TTextLines(std::string text) : Owned(std::move(text)) {
  if (const void* nul = std::memchr(Owned.data(), '\0', Owned.size()))
    Owned.resize(static_cast<const char*>(nul) - Owned.data());
  if (Owned.size() > std::numeric_limits<uint32_t>::max())
    throw EQuillError("The data are too large for the grid");
  Data = Owned.data();
  const char* const begin = Owned.data();
  const char* const end = begin + Owned.size();
  // The next CR and LF are each found with memchr once per occurrence, so
  // the split runs at memory speed whatever the line ends.
  auto find = [end](const char* from, char c) {
    const void* p = from < end ? std::memchr(from, c, end - from) : nullptr;
    return p ? static_cast<const char*>(p) : end;
  };
  const char* nextCR = find(begin, '\r');
  const char* nextLF = find(begin, '\n');
  const char* start = begin;
  while (start < end) {
    if (nextCR < start) nextCR = find(start, '\r');
    if (nextLF < start) nextLF = find(start, '\n');
    const char* stop = std::min(nextCR, nextLF);
    Spans.push_back(TSpan{static_cast<uint32_t>(start - begin), static_cast<uint32_t>(stop - start)});
    if (stop == end) break;
    start = stop + ((*stop == '\r' && stop + 1 < end && stop[1] == '\n') ? 2 : 1);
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

TTextLines TTextLines::FromFileBytes(std::string bytes) {
  // UTF-16 is full of NUL bytes, which would otherwise end the text at its
  // first character.
  if (bytes.size() >= 2 && (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0)) {
    const bool bigEndian = bytes[0] == '\xFE';
    TTextLines lines(Utf16ToUtf8(std::string_view(bytes).substr(2), bigEndian));
    lines.Encoding = bigEndian ? TTextFileEncoding::Utf16BE : TTextFileEncoding::Utf16LE;
    return lines;
  }
  int64_t nulAt = -1;
  if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
    nulAt = static_cast<const char*>(nul) - bytes.data();
    bytes.resize(static_cast<size_t>(nulAt));
  }
  TTextLines lines = FromTextBytes(std::move(bytes));
  lines.NulAt = nulAt;
  return lines;
}

TTextLines TTextLines::FromTextBytes(std::string bytes) {
  if (IsValidUtf8(bytes)) {
    const bool mark = bytes.size() >= 3 && std::memcmp(bytes.data(), ByteOrderMark, 3) == 0;
    if (mark) bytes.erase(0, 3);
    TTextLines lines(std::move(bytes));
    lines.Encoding = mark ? TTextFileEncoding::Utf8WithBom : TTextFileEncoding::Utf8;
    return lines;
  }
  // Not valid UTF-8. A file with valid multi-byte sequences is UTF-8 with
  // a few stray bytes, which alone are read as code page 1252 characters
  // (one stray byte must not turn every "São" into "SÃ£o"); a file without
  // any is a code page 1252 file, and is saved as one.
  bool multiByte = false;
  for (size_t i = 0; i < bytes.size() && !multiByte;) {
    char32_t cp;
    if (!NextUtf8(bytes, i, cp))
      ++i;
    else
      multiByte = cp >= 0x80;
  }
  TTextLines lines(MixedToUtf8(bytes));
  lines.Encoding = multiByte ? TTextFileEncoding::Utf8 : TTextFileEncoding::Windows1252;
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
    if (c >= 33 && c <= 126) return true;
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
bool WalkCommaFields(std::string_view line, bool inside, OnComma&& onComma) {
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
    const size_t comma = line.find(',', pos);
    if (comma == std::string_view::npos) return true;
    onComma();
    pos = comma + 1;
  }
}
}  // namespace

int CountCommaFields(std::string_view line) {
  if (line.find('"') == std::string_view::npos) return static_cast<int>(std::count(line.begin(), line.end(), ','));
  int commas = 0;
  WalkCommaFields(line, false, [&] { ++commas; });
  return commas;
}

bool EndsInsideQuotes(std::string_view line, bool startsInside) {
  if (line.find('"') == std::string_view::npos) return startsInside;
  return !WalkCommaFields(line, startsInside, [] {});
}

TCsvField ReadCommaField(std::string_view record, size_t pos, std::string& scratch) {
  TCsvField field;
  const size_t q = QuoteStart(record, pos);
  if (q == std::string_view::npos) {
    size_t end = record.find(',', pos);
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
    // A cell holds no TAB or line end; a CR LF becomes one blank.
    if (c == '\r' && i + 1 < record.size() && record[i + 1] == '\n') continue;
    scratch += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
  }
  // Text between the closing quote and the comma (not written by any
  // program that quotes properly) is kept after the quoted text.
  size_t end = record.find(',', i);
  if (end == std::string_view::npos) end = record.size();
  scratch.append(record.substr(i, end - i));
  field.Text = scratch;
  field.Next = end + 1;
  return field;
}

void AppendCommaField(std::string& out, std::string_view text) {
  const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) {
    out += text;
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c == '\t' ? ' ' : c;
  }
  out += '"';
}
