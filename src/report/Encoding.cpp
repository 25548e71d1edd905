#include "Encoding.h"

#include <array>
#include <string_view>

#include "ComponentStream.h"

char32_t Cp1252ToCodePoint(unsigned char byte) {
  if (byte < 0x80 || byte >= 0xA0) return byte;
  // The run-time library knows the 32 bytes that differ from Latin-1.
  static const std::array<char32_t, 32> high = [] {
    std::array<char32_t, 32> table{};
    for (int b = 0x80; b < 0xA0; ++b) {
      const char c = static_cast<char>(b);
      const std::string utf8 = Windows1252ToUtf8(std::string_view(&c, 1));
      std::size_t i = 0;
      table[b - 0x80] = NextCodePoint(utf8, i);
    }
    return table;
  }();
  return high[byte - 0x80];
}

int CodePointToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int b = 0x80; b < 0xA0; ++b)
    if (Cp1252ToCodePoint(static_cast<unsigned char>(b)) == cp) return b;
  return -1;
}

char32_t NextCodePoint(const std::string& text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int length = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, cp = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, cp = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, cp = b0 & 0x07, minimum = 0x10000;
  }
  bool valid = length > 0 && i + length <= text.size();
  for (int k = 1; valid && k < length; ++k) {
    const unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80)
      valid = false;
    else
      cp = (cp << 6) | (b & 0x3F);
  }
  if (valid && cp >= minimum && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
    i += length;
    return cp;
  }
  ++i;
  return Cp1252ToCodePoint(b0);
}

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
