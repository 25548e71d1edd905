/*
 * Byte-wise text routines: letter case, substring tests, a decimal reader, removal of quotes and
 * url(), and a saturating rounding. TextToNumber accepts a text only when ReadDecimal takes all of
 * it, and UrlInside ends in Unquote. Nothing is stored between calls.
 */
#include "CssText.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "TextUtils.h"

std::string css::LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool css::StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool css::Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

size_t css::ReadDecimal(std::string_view text, double& number) {
  number = 0;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const size_t digitsStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  size_t digits = i - digitsStart;
  if (i < text.size() && text[i] == '.') {
    size_t j = i + 1;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') ++j;
    digits += j - i - 1;
    // A lone "." leaves digits at 0, so nothing is taken; "5." takes both bytes, and ".5" reads as
    // 0.5.
    if (digits > 0) i = j;
  }
  if (digits == 0) return 0;
  // from_chars takes no leading "+" and ignores the locale, which a
  // program's Qt start-up may have set to one with a decimal comma.
  size_t from = text[0] == '+' ? 1 : 0;
  std::string part(text.substr(from, i - from));
  if (css::StartsWith(part, "-.")) part.insert(1, "0");
  else if (css::StartsWith(part, ".")) part.insert(0, "0");
  if (part.back() == '.') part.pop_back();
  std::from_chars(part.data(), part.data() + part.size(), number);
  return i;
}

bool css::TextToNumber(const std::string& text, double& number) {
  const std::string t = Trim(text);
  const size_t taken = css::ReadDecimal(t, number);
  if (taken == 0 || taken != t.size()) {
    number = 0;
    return false;
  }
  return true;
}

std::string css::Unquote(std::string text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  return text;
}

std::string css::UrlInside(const std::string& text) {
  std::string s = text;
  // The search is case-sensitive. Without a closing ")" the rest of the text is used.
  const size_t open = s.find("url(");
  if (open != std::string::npos) {
    s = s.substr(open + 4);
    const size_t close = s.find(')');
    if (close != std::string::npos) s = s.substr(0, close);
  }
  return css::Unquote(Trim(s));
}

int css::RoundHalfEven(double value) {
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. Infinity and NaN give 0. The limits
  // are tested before the cast, because converting an out-of-range double to int is undefined.
  if (!std::isfinite(value)) return 0;
  const double r = std::nearbyint(value);
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}
