/*
 * Converts between UTF-8, code points and Windows code page 1252, and escapes text for HTML.
 * NextUtf8 is the strict decoder; NextCodePoint, MixedToUtf8 and Utf8ToWindows1252 build on it and
 * each settle what a byte that starts no valid sequence becomes. They rely on its leaving the
 * position alone on failure, and step over one byte themselves. IsValidUtf8 applies the same rules
 * in a separate loop made for speed.
 */
#include "TextEncoding.h"

#include <cstdint>
#include <cstring>

bool IsAscii(std::string_view bytes) {
  for (unsigned char c : bytes)
    if (c >= 0x80) return false;
  return true;
}

// Picks the shortest form by range and does not check the code point, so surrogates and values
// above U+10FFFF are for the caller to keep out. U+20AC takes three bytes: E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Requires i < text.size(), as the first byte is read unchecked.
bool NextUtf8(std::string_view text, size_t& i, char32_t& cp) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  int length = 0;
  // The minimum is the smallest value that needs this length. C0 80 decodes to 0, below 0x80, and
  // is refused as overlong.
  char32_t value = 0, minimum = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  }
  // Length is still 0 for a continuation byte in lead position and for F8 and above.
  if (length == 0 || i + length > text.size()) return false;
  for (int k = 1; k < length; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return false;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  // Both outputs are written only here, after every check has passed.
  cp = value;
  i += length;
  return true;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Plain ASCII is by far the most common: test eight bytes at a time.
    if (end - p >= 8) {
      uint64_t word;
      // memcpy reads the word from any alignment. The mask picks the top bit of each byte, so byte
      // order does not matter.
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    uint32_t cp;
    // C0 and C1 are left out because they could only start overlong forms, which is why two-byte
    // sequences need no minimum check below. Leads above F4 would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The sequence takes extra + 1 bytes, so a text cut off inside it is invalid.
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points above U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp < 0xE000))
      return false;
    p += extra + 1;
  }
  return true;
}

namespace {
// Code points of the bytes 0x80 to 0x9F; the rest of the upper half is
// Latin-1.
constexpr uint16_t High[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

char32_t Cp1252ToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return High[byte - 0x80];
  return byte;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  std::string out;
  // The extra quarter is only an estimate; the string still grows when more bytes need two or
  // three.
  out.reserve(bytes.size() + bytes.size() / 4);
  for (unsigned char c : bytes) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else
      AppendUtf8(out, Cp1252ToCodePoint(c));
  }
  return out;
}

int CodePointToCp1252(char32_t cp) {
  // These ranges have the same number in both. The rest is searched for in the table, so U+0081
  // gives 0x81, while U+0080 is not there and gives -1.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int b = 0x80; b < 0xA0; ++b)
    if (Cp1252ToCodePoint(static_cast<unsigned char>(b)) == cp) return b;
  return -1;
}

std::string Utf8ToWindows1252(std::string_view text, int* unmapped) {
  std::string out;
  out.reserve(text.size());
  int missing = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    int byte = -1;
    if (char32_t cp; NextUtf8(text, i, cp))
      byte = CodePointToCp1252(cp);
    else
      ++i;
    if (byte < 0) ++missing;
    out += byte < 0 ? '?' : static_cast<char>(byte);
  }
  if (unmapped) *unmapped = missing;
  return out;
}

char32_t NextCodePoint(std::string_view text, size_t& i) {
  if (char32_t cp; NextUtf8(text, i, cp)) return cp;
  return Cp1252ToCodePoint(static_cast<unsigned char>(text[i++]));
}

// For the bytes C3 A9 E9 the first two are copied as a valid sequence, and the lone E9 becomes C3
// A9. Code page 1252 bytes that happen to form a valid sequence are therefore taken as UTF-8.
std::string MixedToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (size_t i = 0; i < bytes.size();) {
    const size_t start = i;
    if (char32_t cp; NextUtf8(bytes, i, cp))
      out.append(bytes.substr(start, i - start));
    else
      AppendUtf8(out, Cp1252ToCodePoint(static_cast<unsigned char>(bytes[i++])));
  }
  return out;
}

// Makes a single pass, so the "&" of an entity it has just written is not escaped again. The
// apostrophe stays as it is, so attribute values must stand in double quotes.
void AppendEscapedHtml(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
}
