/*
 * Reads style and alignment fields of log lines and offers small text helpers. ParseFontStyles
 * relies on SplitString to cut its list; the other functions stand alone.
 */
#include "Markup.h"

#include "Canvas.h"
#include "CellValues.h"
#include "StringList.h"
#include "TextUtils.h"

TFontStyles StyleFromIndex(int index) {
  switch (index) {
    case 1:
      return fsBold;
    case 2:
      return fsItalic;
    case 3:
      return fsUnderline;
    case 4:
      return fsStrikeOut;
    case 5:
      return fsBold | fsItalic;
    default:
      return 0;
  }
}

TFontStyles ParseFontStyles(const std::string& text) {
  TFontStyles styles = 0;
  // Nothing lies between the brackets here, and for a text shorter than 2 the length size() - 2
  // would wrap round.
  if (text.size() <= 2) return styles;
  TStringList parts;
  SplitString(parts, text.substr(1, text.size() - 2), ",");
  for (int i = 0; i < parts.Count(); ++i) {
    const std::string& p = parts[i];
    if (SameText(p, "fsBold")) styles |= fsBold;
    else if (SameText(p, "fsItalic")) styles |= fsItalic;
    else if (SameText(p, "fsStrikeOut")) styles |= fsStrikeOut;
    else if (SameText(p, "fsUnderline")) styles |= fsUnderline;
  }
  return styles;
}

int ParseAlignment(const std::string& text) {
  if (SameText(text, "taRightJustify")) return AlignRight;
  if (SameText(text, "taCenter")) return AlignCenter;
  return AlignLeft;
}

void SplitString(TStringList& list, const std::string& text, const std::string& separator) {
  list.Clear();
  // An empty separator is found at every start position without advancing it, so the loop below
  // would never end.
  if (separator.empty()) {
    list.Add(text);
    return;
  }
  size_t start = 0;
  for (;;) {
    const size_t p = text.find(separator, start);
    if (p == std::string::npos) {
      list.Add(text.substr(start));
      return;
    }
    list.Add(text.substr(start, p - start));
    start = p + separator.size();
  }
}


void StripChar(const std::string& text, char ch, std::string& result) {
  // Working on a copy lets result be the same string as text.
  std::string s = text;
  // Going backwards, an erase moves only characters already visited. The TAB is replaced before
  // the comparison, so a blank ch removes TABs as well, while a TAB as ch matches nothing.
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i] == '\t') s[i] = ' ';
    if (s[i] == ch) s.erase(i, 1);
  }
  result = Trim(s);
}

int DecimalsOf(const std::string& text) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return 0;
  std::string after = text.substr(dot + 1);
  while (!after.empty() && after.back() == '0') after.pop_back();
  return static_cast<int>(after.size());
}
