/*
 * Trims texts at either end and raises letter case, working byte by byte and returning new
 * strings.
 */
#include "TextUtils.h"

#include <cctype>

namespace {
// Without the cast, bytes from 0x80 up would be negative where char is signed and count as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }
}  // namespace

std::string Trim(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && IsBlankOrControl(text[first])) ++first;
  while (last > first && IsBlankOrControl(text[last - 1])) --last;
  return text.substr(first, last - first);
}

std::string TrimRight(const std::string& text) {
  size_t last = text.size();
  while (last > 0 && IsBlankOrControl(text[last - 1])) --last;
  return text.substr(0, last);
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
