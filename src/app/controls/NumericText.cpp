/*
 * Judges, shows and reads number texts without a window. A candidate text is built first, as the
 * edit would hold it after a key, paste or deletion, and then tested by IsValidNumericText; the
 * edit itself is not changed here. The test is looser than the reading: a text may stand while
 * typing that TryReadReal or TryReadCardinal later turns down, and the caller must then choose a
 * value. Values go back to text through FormatReal and FormatCardinal.
 */
#include "NumericText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <climits>
#include <cstdlib>

#include "CellValues.h"

namespace {
constexpr size_t kMaxTail = 255;  // characters after the selection the edit keeps

// substr throws when its start lies past the end, which Delete at the end of the text would ask
// for, so that case returns empty.
std::string Tail(const std::string& text, size_t from) {
  return from >= text.size() ? std::string() : text.substr(from, kMaxTail);
}

size_t Clip(const std::string& text, int n) {
  return n <= 0 ? 0 : std::min(static_cast<size_t>(n), text.size());
}

// The whole text must be one number: blanks at the ends pass, other characters among the digits
// fail. On overflow strtoll sets ERANGE; errno is cleared first, as a successful call would leave
// an old error standing.
bool TryInt64(const std::string& text, long long& value) {
  if (text.empty()) return false;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string digits = text.substr(i);
  while (!digits.empty() && digits.back() == ' ') digits.pop_back();
  if (digits.empty()) return false;
  size_t j = (digits[0] == '+' || digits[0] == '-') ? 1 : 0;
  if (j == digits.size()) return false;
  for (size_t k = j; k < digits.size(); ++k)
    if (digits[k] < '0' || digits[k] > '9') return false;
  errno = 0;
  value = std::strtoll(digits.c_str(), nullptr, 10);
  return errno != ERANGE;
}

// Trailing zeros of a fraction dropped, and the point when nothing follows it.
void DropTrailingZeros(std::string& number) {
  // Without this test the zeros of "100" would go. "2.500" becomes "2.5", and "3.000" becomes "3".
  if (number.find('.') == std::string::npos) return;
  while (number.back() == '0') number.pop_back();
  if (number.back() == '.') number.pop_back();
}

// General format: 15 significant digits, trailing zeros dropped.
std::string General(long double value) {
  constexpr int kDigits = 15;
  const long double a = std::fabs(value);
  char buf[128];
  if (value == 0) return "0";
  if (a >= 1e-5L && a < 1e15L) {
    // 123.456 has 3 integer digits, so 12 decimals are printed and the zeros then dropped; below 1
    // the count is 0 and 15 decimals are printed. max guards against log10 rounding up to 15 just
    // under 1e15: a negative precision would give printf's default six decimals.
    const int intDigits = a >= 1 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 0;
    std::snprintf(buf, sizeof buf, "%.*Lf", std::max(kDigits - intDigits, 0), value);
    std::string s(buf);
    DropTrailingZeros(s);
    // Rounding may carry into a 16th integer digit (999999999999999.9):
    // scientific then.
    if (std::fabs(std::strtold(s.c_str(), nullptr)) < 1e15L) return s;
  }
  std::snprintf(buf, sizeof buf, "%.*LE", kDigits - 1, value);
  std::string s(buf);
  const size_t e = s.find('E');
  std::string mantissa = s.substr(0, e), exponent = s.substr(e + 1);
  DropTrailingZeros(mantissa);
  const bool negative = exponent[0] == '-';
  // For 1e-6 the exponent text is "-06": k skips the sign and the leading zero, leaving "1E-6".
  // The last digit is kept whatever it is.
  size_t k = 1;
  while (k + 1 < exponent.size() && exponent[k] == '0') ++k;
  return mantissa + "E" + (negative ? "-" : "") + exponent.substr(k);
}
}  // namespace

TCharClass CharClass(TNumericKind kind, char key) {
  if (key == KeyBackspace) return ccErase;
  if (key >= '0' && key <= '9') return ccInsert;
  if (kind == TNumericKind::Real) {
    if (key == KeyReturn) return ccAccept;
    if (key == '+' || key == '-' || key == '.' || key == 'E' || key == 'e') return ccInsert;
  }
  return ccRefuse;
}

bool IsValidNumericText(TNumericKind kind, const std::string& candidate) {
  if (candidate.empty() || candidate == "-" || candidate == "+") return true;
  if (kind == TNumericKind::Real) return IsNumber(candidate) || IsNumber(candidate + "0");
  long long v = 0;
  // long long holds 4294967296 without wrapping, so the limit can be compared. 3000000000 passes
  // here though TryReadCardinal refuses it.
  return TryInt64(candidate, v) && v < 4294967296LL;
}

std::string CandidateInsert(const std::string& text, int selStart, int selLength, const std::string& inserted) {
  const size_t p = Clip(text, selStart);
  return text.substr(0, p) + inserted + Tail(text, p + std::max(selLength, 0));
}

std::string CandidateErase(const std::string& text, int selStart, int selLength) {
  const size_t p = Clip(text, selStart);
  if (selLength > 0) return text.substr(0, p) + Tail(text, p + selLength);
  if (p == 0) return text.substr(0, 0) + Tail(text, 0);
  return text.substr(0, p - 1) + Tail(text, p);
}

std::string CandidateDelete(const std::string& text, int selStart, int selLength) {
  const size_t p = Clip(text, selStart);
  return text.substr(0, p) + Tail(text, p + (selLength > 0 ? selLength : 1));
}

std::string FormatReal(const std::string& format, long double value) {
  if (format == "%g") return General(value);
  char buf[512];
  std::string f = format;
  // The formats are C's with a double argument; "L" widens them.
  const size_t conv = f.find_last_of("fFeEgG");
  if (conv == std::string::npos) return General(value);
  // "%.2f" becomes "%.2Lf"; passing a long double to the plain form is undefined behaviour.
  f.insert(conv, "L");
  std::snprintf(buf, sizeof buf, f.c_str(), value);
  return buf;
}

std::string FormatCardinal(const std::string& format, uint32_t value) {
  char buf[512];
  if (format.find_first_of("uid") == std::string::npos) return std::to_string(value);
  std::snprintf(buf, sizeof buf, format.c_str(), static_cast<unsigned>(value));
  return buf;
}

bool TryReadReal(const std::string& text, long double& value) {
  double v = 0;
  bool failed = true;
  TryStrToNumber(text, v, failed);
  if (failed) return false;
  // Written only on success, and with no more than double precision, as the conversion goes
  // through a double.
  value = v;
  return true;
}

bool TryReadCardinal(const std::string& text, uint32_t& value) {
  long long v = 0;
  if (!TryInt64(text, v) || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<uint32_t>(static_cast<int32_t>(v));
  return true;
}

std::string ChangedNote(const std::string& wanted, const std::string& typed, const std::string& taken) {
  return "The value must be " + wanted + ": \"" + typed + "\" was changed to " + taken + ".";
}
