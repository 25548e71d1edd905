#pragma once
// Small text helpers shared by the style units: ASCII letter case, prefix
// tests and the decimal number reader that lengths, sizes and numeric
// property values go through.
#include <string>
#include <string_view>

// In a namespace of their own: names this plain must not meet a shared
// helper of the same name elsewhere in the program.
namespace css {

std::string LowerCase(std::string text);
bool StartsWith(std::string_view text, std::string_view prefix);
bool Contains(std::string_view text, std::string_view part);

// Reads the longest decimal number at the start of text: an optional sign,
// digits, and an optional fraction (no exponent, so "2em" stops before the
// "e"). Returns the number of bytes taken (0 when no digit was read) and
// the value in number (0 when nothing was read).
size_t ReadDecimal(std::string_view text, double& number);

// True when the whole of text (trimmed) is a decimal number as above.
bool TextToNumber(const std::string& text, double& number);

// Without one pair of surrounding quotes (double or single, the same at
// both ends).
std::string Unquote(std::string text);
// The text inside "url(" and the next ")", trimmed and unquoted; the whole
// text, trimmed and unquoted, when it holds no "url(".
std::string UrlInside(const std::string& text);

// Rounds to the nearest integer, halves to even, as every length and
// colour conversion of the viewer does.
int RoundHalfEven(double value);

}  // namespace css
