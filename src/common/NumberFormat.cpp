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

namespace {

// Rounding to at most 30 significant digits mostly needs no exact
// expansion: the first ShortDigits digits, correctly rounded, round the same
// way, unless from digit `keep` on they read 5000...0. Those digits may be a
// true half (round away from zero) or a value just below it that the short
// conversion rounded up, so only the exact digits can tell.
constexpr int ShortDigits = 40;

// The first ShortDigits significant digits, correctly rounded. False when
// they read 1000...0 and the exponent cannot be trusted (a value just below
// a power of ten rounds up to it), except at the powers of ten that are
// doubles.
bool ShortDecimal(double magnitude, TDecimalDigits& d) {
  char buffer[ShortDigits + 16];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, ShortDigits - 1);
  const char* e = std::find(static_cast<const char*>(buffer), static_cast<const char*>(result.ptr), 'e');
  d.Digits.clear();
  d.Digits += buffer[0];
  d.Digits.append(static_cast<const char*>(buffer) + 2, e);
  int exponent = 0;
  std::from_chars(e + 1 + (e[1] == '+'), result.ptr, exponent);
  d.Exponent = exponent;
  if (d.Digits.find_first_not_of('0', 1) != std::string::npos) return true;
  static constexpr double ExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  return d.Digits[0] == '1' && exponent >= 0 && exponent <= 22 && magnitude == ExactPowers[exponent];
}

// Rounding the short digits at `keep` might differ from rounding the exact
// ones (see ShortDigits).
bool Ambiguous(const TDecimalDigits& d, int keep) {
  if (keep < 0 || keep >= static_cast<int>(d.Digits.size())) return false;
  return d.Digits[keep] == '5' && d.Digits.find_first_not_of('0', keep + 1) == std::string::npos;
}

std::string Format(double value, int decimals, int precision, bool exact) {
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
    if (exact || !ShortDecimal(magnitude, d)) {
      exact = true;
      d = ExactDecimal(magnitude);
    }
    if (d.Exponent + 1 > precision) {
      if (!exact && Ambiguous(d, precision)) return Format(value, decimals, precision, true);
      return Scientific(d, precision, negative);
    }
    // Keep the digits down to the last decimal, at most `precision` of them
    // (none when the value lies below the last decimal: see RoundDigits).
    const int keep = std::min(precision, d.Exponent + decimals + 1);
    if (!exact && Ambiguous(d, keep)) return Format(value, decimals, precision, true);
    RoundDigits(d, keep);
    // A carry can lengthen the integer part past the precision.
    if (d.Exponent + 1 > precision) return Scientific(d, precision, negative);
  }

  // Integer digits, then the decimals; positions past the digits are zeros.
  const bool zero = d.Digits == "0";
  const int top = zero ? 0 : std::max(0, d.Exponent);
  std::string s;
  s.reserve(static_cast<size_t>(top + decimals + 3));
  s += '-';
  for (int p = top; p >= -decimals; --p) {
    if (p == -1) s += DecimalSeparator;
    const int i = d.Exponent - p;
    s += !zero && i >= 0 && i < static_cast<int>(d.Digits.size()) ? d.Digits[i] : '0';
  }
  // No sign for zero, nor for a negative value that rounds to zero.
  const bool allZero = s.find_first_of("123456789") == std::string::npos;
  if (!negative || allZero) s.erase(0, 1);
  return s;
}

}  // namespace

std::string FormatNumber(double value, int decimals, int precision) { return Format(value, decimals, precision, false); }

std::string FormatNumberExactly(double value, int decimals, int precision) {
  return Format(value, decimals, precision, true);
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
