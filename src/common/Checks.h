#pragma once
// Small checks of the filter, the event criteria and the dialogs.
#include <initializer_list>
#include <string>

#include "AllDefs.h"

class TStringList;

// Op, trimmed, is one of ">", ">=", "=", "<", "<=", "<>" and the result is
// that comparison of a with b; any other Op gives false.
bool CompareValues(const std::string& op, double a, double b);
// True when text contains "*" or "?".
bool HasWildcard(const std::string& text);
// False when some item equals text without regard to letter case.
bool NotInStringArray(const TDynamicStringArray& items, const std::string& text);
// False when some entry has exactly this text (letter case counts) and a
// TInteger object holding this column; true otherwise.
bool NotListed(const std::string& text, int column, const TStringList& items);
// True when some entry equals text exactly; false for an empty list.
bool InStringList(const TStringList& list, const std::string& text);
// Text is upper-cased and trimmed; true when its first `letter` is the last
// character and a number precedes it ("2X"), or is the first (and not the
// last) character and a number follows it ("X2").
bool IsScaledTerm(char letter, const std::string& text);
// True when more than one item of the list box is selected. Any list box
// whose selectedItems() has a size() serves (the dialogs' QListWidget), so
// this header needs no window-system include.
template <class TListBox>
bool HasMultipleSelection(const TListBox& listBox) {
  return listBox.selectedItems().size() > 1;
}
// True when one of the values is true.
bool AnyTrue(std::initializer_list<bool> values);
