#pragma once
// The formatting fields of result-log lines and small text helpers: font
// styles written as "[fsBold,fsItalic]", alignments written as
// "taCenter", splitting a line into its parts, and counting decimals.
#include <string>

class TStringList;

// A set of TFontStyle bits (Canvas.h): fsBold, fsItalic, fsUnderline, fsStrikeOut.
using TFontStyles = unsigned;

// 0 none, 1 bold, 2 italic, 3 underline, 4 strike-out, 5 bold and italic,
// anything else none.
TFontStyles StyleFromIndex(int index);
// The first and last characters (the brackets) are dropped and the rest is
// split at ","; each part that equals fsBold, fsItalic, fsUnderline or
// fsStrikeOut without regard to letter case adds that style. Parts are not
// trimmed: "[fsBold, fsItalic]" is bold only.
TFontStyles ParseFontStyles(const std::string& text);

enum TAlignmentCode { AlignLeft = 0, AlignRight = 1, AlignCenter = 2 };
// "taLeftJustify" 0, "taRightJustify" 1, "taCenter" 2, without regard to
// letter case; anything else 0.
int ParseAlignment(const std::string& text);

// Empties the list and fills it with the parts of text between separators.
// Empty parts stay: "a~~b" gives a, "" and b; a text ending in the separator
// gives a final empty part; an empty text gives one empty part. An empty
// separator gives the whole text as one part.
void SplitString(TStringList& list, const std::string& text, const std::string& separator);

// Every TAB becomes a blank and every ch is deleted (a TAB too when ch is a
// blank); the result is trimmed of blanks and control characters.
void StripChar(const std::string& text, char ch, std::string& result);
// The number of characters after the first "." less trailing zeros: "1.500"
// gives 1, "2.000" and "3." give 0; 0 without a ".".
int DecimalsOf(const std::string& text);
