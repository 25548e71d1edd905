/*
 * Stateless tests on numbers, texts and lists. The list searches scan linearly and stop at the
 * first match, so an empty list counts as holding nothing. IsScaledTerm leaves the number test to
 * IsNumber.
 */
#include "Checks.h"

#include "CellValues.h"
#include "StringList.h"
#include "TextUtils.h"

bool CompareValues(const std::string& op, double a, double b) {
  const std::string o = Trim(op);
  if (o == ">") return a > b;
  if (o == ">=") return a >= b;
  if (o == "=") return a == b;
  if (o == "<") return a < b;
  if (o == "<=") return a <= b;
  if (o == "<>") return a != b;
  return false;
}

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

bool NotInStringArray(const TDynamicStringArray& items, const std::string& text) {
  for (const auto& item : items)
    if (SameText(item, text)) return false;
  return true;
}

bool NotListed(const std::string& text, int column, const TStringList& items) {
  for (int i = 0; i < items.Count(); ++i) {
    // The cast gives null for an entry with no object or one of another type, so such an entry
    // never matches, even when its text does.
    const auto* index = dynamic_cast<const TInteger*>(items.Objects(i));
    if (items[i] == text && index && index->Value == column) return false;
  }
  return true;
}

bool InStringList(const TStringList& list, const std::string& text) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == text) return true;
  return false;
}

bool IsScaledTerm(char letter, const std::string& text) {
  // Only the text is upper-cased, so a lower-case letter argument finds no match.
  const std::string s = Trim(UpperCase(text));
  const size_t p = s.find(letter);
  if (p == std::string::npos) return false;
  // "2X" has the letter at index 1, the last, so "2" is tested; "2X3" fails both position checks.
  if (p == s.size() - 1) return IsNumber(s.substr(0, p));
  if (p == 0) return IsNumber(s.substr(1));
  return false;
}

bool AnyTrue(std::initializer_list<bool> values) {
  for (bool v : values)
    if (v) return true;
  return false;
}
