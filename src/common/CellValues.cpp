#include "CellValues.h"

#include "AllDefs.h"
#include "Exceptions.h"
#include "ModalUI.h"
#include "NumberFormat.h"

namespace {

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

// What follows the first ">" and then the first "<"; reports which signs
// were seen.
std::string StripLimitSigns(const std::string& text, bool& upper, bool& lower) {
  std::string rest = text;
  upper = false;
  lower = false;
  if (auto p = rest.find('>'); p != std::string::npos) {
    rest = rest.substr(p + 1);
    upper = true;
  }
  if (auto p = rest.find('<'); p != std::string::npos) {
    rest = rest.substr(p + 1);
    lower = true;
  }
  return rest;
}

}  // namespace

void TryStrToNumber(const std::string& text, double& value, bool& failed) {
  value = 0;
  failed = !TryTextToFloat(text, value);
}

bool IsNumber(const std::string& text) {
  double v = 0;
  return TryTextToFloat(text, v);
}

bool IsNumberText(const std::string& text) { return IsNumber(text); }

bool IsCensoredNumber(const std::string& text) {
  bool upper = false, lower = false;
  return IsNumber(StripLimitSigns(text, upper, lower));
}

double CensoredValue(const std::string& text) {
  bool upper = false, lower = false;
  double value = StrToFloat(StripLimitSigns(text, upper, lower));
  if (upper) value *= UpperLimitFactor;
  if (lower) value *= LowerLimitFactor;
  if (upper && lower) ShowMessage("Invalid data with < and >");
  return value;
}

double NumericPart(const std::string& text) {
  std::string kept;
  for (char c : text)
    if (c == '-' || c == '.' || (c >= '0' && c <= '9')) kept += c;
  if (kept.empty()) return 0;
  return StrToFloat(kept);
}

int CharCount(const std::string& text, char ch) {
  int count = 0;
  for (char c : text)
    if (c == ch) ++count;
  return count;
}

void TruncateRight(const std::string& text, int n, std::string& result) {
  if (n < 0) {
    result.clear();
    return;
  }
  result = text.substr(0, static_cast<size_t>(n));
  while (!result.empty() && IsBlankOrControl(result.back())) result.pop_back();
}
