#include "NumberFormat.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "AllDefs.h"
#include "Exceptions.h"

namespace {

// A double's exact decimal expansion has at most 767 significant digits;
// asking for more makes the digits exact, so ties can be told from
// near-ties.
constexpr int ExactDigits = 770;
constexpr int MaxFormatDigits = 30;

struct TDecimalDigits {
  std::string Digits;  // significant digits, first one non-zero (or "0")
  int Exponent = 0;    // value = D.DDD x 10^Exponent
};

TDecimalDigits ExactDecimal(double magnitude) {
  char buffer[ExactDigits + 16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                              std::chars_format::scientific, ExactDigits - 1);
  std::string text(buffer, result.ptr);
  TDecimalDigits d;
  const auto e = text.find('e');
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') d.Digits += text[i];
  d.Exponent = std::atoi(text.c_str() + e + 1);
  return d;
}

// Rounds the digits to `keep` significant digits, half away from zero
// (digits are exact, so a 5 followed by anything is at or above half).
// keep may be 0 or negative: then the value rounds to 0 or to one unit of
// the digit at position Exponent - keep + 1.
void RoundDigits(TDecimalDigits& d, int keep) {
  if (keep >= static_cast<int>(d.Digits.size())) return;
  if (keep < 0) {
    d.Digits = "0";
    return;
  }
  const bool up = d.Digits[keep] >= '5';
  d.Digits.resize(keep);
  if (!up) {
    if (d.Digits.empty()) d.Digits = "0";
    return;
  }
  int i = keep - 1;
  while (i >= 0 && d.Digits[i] == '9') d.Digits[i--] = '0';
  if (i >= 0) {
    ++d.Digits[i];
  } else {
    d.Digits.insert(d.Digits.begin(), '1');
    ++d.Exponent;
  }
}

std::string Scientific(TDecimalDigits d, int precision, bool negative) {
  RoundDigits(d, precision);
  while (d.Digits.size() > 1 && d.Digits.back() == '0') d.Digits.pop_back();
  std::string s = negative ? "-" : "";
  s += d.Digits[0];
  if (d.Digits.size() > 1) s += DecimalSeparator + d.Digits.substr(1);
  s += d.Exponent < 0 ? "E-" : "E+";
  s += std::to_string(std::abs(d.Exponent));
  return s;
}

}  // namespace

std::string FormatNumber(double value, int decimals, int precision) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  decimals = std::clamp(decimals, 0, MaxFormatDigits);
  precision = std::clamp(precision, 1, MaxFormatDigits);
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);

  TDecimalDigits d;
  if (magnitude == 0) {
    d.Digits = "0";
  } else {
    d = ExactDecimal(magnitude);
    if (d.Exponent + 1 > precision) return Scientific(d, precision, negative);
    // Keep the digits down to the last decimal, at most `precision` of them
    // (none when the value lies below the last decimal: see RoundDigits).
    RoundDigits(d, std::min(precision, d.Exponent + decimals + 1));
    // A carry can lengthen the integer part past the precision.
    if (d.Exponent + 1 > precision) return Scientific(d, precision, negative);
  }

  // Digit at decimal position p (10^p) of the rounded value.
  auto digitAt = [&](int p) -> char {
    if (d.Digits == "0") return '0';
    const int i = d.Exponent - p;
    return (i >= 0 && i < static_cast<int>(d.Digits.size())) ? d.Digits[i] : '0';
  };
  std::string s;
  const int top = std::max(0, d.Digits == "0" ? 0 : d.Exponent);
  for (int p = top; p >= 0; --p) s += digitAt(p);
  if (decimals > 0) {
    s += DecimalSeparator;
    for (int p = -1; p >= -decimals; --p) s += digitAt(p);
  }
  const bool allZero = s.find_first_of("123456789") == std::string::npos;
  if (negative && !allZero) s.insert(s.begin(), '-');
  return s;
}

std::string FormatNumber(double value) { return FormatNumber(value, Decimals, ReportPrecision); }

bool TryTextToFloat(const std::string& text, double& value) {
  const size_t n = text.size();
  size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  const size_t start = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  int digits = 0;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i < n && text[i] == DecimalSeparator) {
    ++i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    int exponentDigits = 0;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i, ++exponentDigits;
    if (exponentDigits == 0) return false;
  }
  const size_t stop = i;
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return false;

  // The text is known to be a plain decimal number here; strtod in the C
  // locale reads it whatever locale the program runs in.
  // from_chars rounds exactly as strtod does and is several times faster,
  // which the column review of a large data set feels; a result out of
  // range (overflow or underflow) is left to strtod below.
  if (DecimalSeparator == '.') {
    const char* first = text.data() + start + (text[start] == '+');
    double v = 0;
    const auto [end, error] = std::from_chars(first, text.data() + stop, v);
    if (error == std::errc() && end == text.data() + stop) {
      value = v;
      return true;
    }
  }
  static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  const std::string core = text.substr(start, stop - start);
  errno = 0;
  const double v = strtod_l(core.c_str(), nullptr, cLocale);
  if (errno == ERANGE && std::isinf(v)) return false;
  value = v;
  return true;
}

double StrToFloat(const std::string& text) {
  double v = 0;
  if (!TryTextToFloat(text, v)) throw EConvertError("'" + text + "' is not a valid floating point value");
  return v;
}
