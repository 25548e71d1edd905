/*
 * Prepares raw document bytes for reading: removes the UTF-8 signature, blanks zero bytes,
 * rewrites Japanese encodings as Shift_JIS and maps charset names to font character sets. The
 * functions keep no state between calls. Both Japanese converters find the byte pairs in their own
 * way, then hand them to JisPairToShiftJis for the arithmetic. The font-size tables are computed
 * independently of the text.
 */
#include "DocumentCharset.h"

#include <cctype>

namespace {

struct TCharsetName {
  // Must be in lower case, since the searched text is lower-cased first.
  const char* Name;
  int Charset;
};

// Searched in this order, by substring: "8859-15" is found as "8859-1".
constexpr TCharsetName CharsetTable[] = {
    {"1252", 0},         {"8859-1", 0},       {"1253", 161},     {"8859-7", 161},    {"1250", 238},
    {"8859-2", 31},      {"1251", 204},       {"8859-5", 204},   {"koi", 204},       {"866", 204},
    {"1254", 162},       {"8859-3", 162},     {"8859-9", 162},   {"1257", 186},      {"8859-4", 186},
    {"932", 128},        {"949", 129},        {"936", 134},      {"950", 136},       {"1255", 177},
    {"1256", 178},       {"1258", 163},       {"874", 222},      {"ansi", 0},        {"default", 1},
    {"symbol", 2},       {"shiftjis", 128},   {"shift_jis", 128}, {"x-sjis", 128},   {"hangeul", 129},
    {"gb2312", 134},     {"big5", 136},       {"oem", 255},      {"johab", 130},     {"hebrew", 177},
    {"arabic", 178},     {"greek", 161},      {"turkish", 162},  {"vietnamese", 163}, {"thai", 222},
    {"easteurope", 238}, {"russian", 204},    {"euc-kr", 129},   {"5601", 129},      {"euc-jp", 30},
    {"8859-15", 0},      {"tis-620", 222},
};
static_assert(std::size(CharsetTable) == 47);

constexpr int MaxZeroBytes = 100;
constexpr char Esc = 0x1B;
constexpr unsigned char HighByteLimit = 0xA0;  // EUC-JP bytes up to it are single

// One JIS X 0208 pair (7-bit) as Shift_JIS.
void JisPairToShiftJis(unsigned char j1, unsigned char j2, std::string& out) {
  // EUC-JP sets the high bit on both bytes; clearing it gives the same 7-bit pair that ISO-2022-JP
  // carries.
  j1 &= 0x7F;
  j2 &= 0x7F;
  // Two JIS rows share one lead byte. The larger offset skips the gap between 0x9F and 0xE0: row
  // 0x5E gives 0x9F and row 0x5F gives 0xE0. As a whole example, 0x30 0x21 becomes 0x88 0x9F.
  const int lead = ((j1 + 1) / 2) + (j1 <= 0x5E ? 0x70 : 0xB0);
  int trail;
  if (j1 % 2)
    trail = j2 + 0x1F + (j2 >= 0x60 ? 1 : 0);
  else
    trail = j2 + 0x7E;
  out.push_back(static_cast<char>(lead));
  out.push_back(static_cast<char>(trail));
}

}  // namespace

bool CharsetOfName(const std::string& text, int& charset) {
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The table's order decides, not the position in the text: "text/html; charset=iso-8859-2"
  // passes the entries before "8859-2" and gives 31.
  for (const TCharsetName& entry : CharsetTable)
    if (lower.find(entry.Name) != std::string::npos) {
      charset = entry.Charset;
      return true;
    }
  return false;
}

void ReplaceZeroBytes(std::string& text) {
  int replaced = 0;
  // (find looks for the byte a block at a time: documents are megabytes.)
  for (size_t i = text.find('\0'); i != std::string::npos; i = text.find('\0', i + 1)) {
    // Tested before replacing, so a text with exactly 100 zero bytes keeps its full length.
    if (replaced == MaxZeroBytes) {
      text.resize(i);
      return;
    }
    text[i] = ' ';
    ++replaced;
  }
}

bool StripUtf8Signature(std::string& text) {
  if (text.size() > 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    text.erase(0, 3);
    return true;
  }
  return false;
}

void EucJpToShiftJis(std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b <= HighByteLimit) {
      out.push_back(static_cast<char>(b));
    } else if (i + 1 < text.size()) {
      JisPairToShiftJis(b, static_cast<unsigned char>(text[i + 1]), out);
      // The second byte is consumed whatever its value; the pair 0xB0 0xA1 comes out as 0x88 0x9F.
      ++i;
    }
    // A lead byte without its second byte at the end: stop there.
  }
  text = std::move(out);
}

bool IsIso2022Jp(const std::string& text) {
  size_t twoByte = std::string::npos;
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    if (text[i] != Esc) continue;
    const char a = text[i + 1], b = text[i + 2];
    if (a == '$' && (b == '@' || b == 'B')) {
      // Only the fact that an escape was seen matters below; a single-byte escape before it does
      // not count.
      if (twoByte == std::string::npos) twoByte = i;
    } else if (a == '(' && (b == 'B' || b == 'J') && twoByte != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string Iso2022JpToShiftJis(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool twoByte = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]) & 0x7F;
    if (b == Esc && i + 2 < text.size()) {
      const char a = text[i + 1], c = text[i + 2];
      if (a == '$' && (c == '@' || c == 'B')) {
        twoByte = true;
        // Together with the loop's own step this passes all three bytes of the escape.
        i += 2;
        continue;
      }
      if (a == '(' && (c == 'B' || c == 'J')) {
        twoByte = false;
        i += 2;
        continue;
      }
    }
    // Line ends are copied even in two-byte mode, so they are not taken as the first half of a
    // pair; the mode itself carries on. A lone byte left at the end in that mode is dropped.
    if (!twoByte || b == '\r' || b == '\n') {
      out.push_back(static_cast<char>(b));
    } else if (i + 1 < text.size()) {
      JisPairToShiftJis(b, static_cast<unsigned char>(text[i + 1]), out);
      ++i;
    }
  }
  return out;
}

TFontSizeTables MakeFontSizeTables(double defaultSize) {
  static constexpr int normal[] = {8, 10, 12, 14, 18, 24, 36};
  static constexpr int pre[] = {7, 8, 10, 12, 15, 20, 30};
  TFontSizeTables t;
  for (int i = 1; i <= 7; ++i) {
    // Size 3 is the default size itself, as its entry is 12. With a default of 10, size 3 gives 10
    // points here and about 8.33 for preformatted text.
    t.Normal[i] = defaultSize * normal[i - 1] / 12;
    t.Pre[i] = defaultSize * pre[i - 1] / 12;
  }
  return t;
}
