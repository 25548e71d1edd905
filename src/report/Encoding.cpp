/*
 * Decodes one character per call; a byte that is not UTF-8 moves the index on by one.
 */
#include "Encoding.h"

char32_t NextCodePoint(const std::string& text, std::size_t& i) {
  if (char32_t cp; NextUtf8(text, i, cp)) return cp;
  return Cp1252ToCodePoint(static_cast<unsigned char>(text[i++]));
}
