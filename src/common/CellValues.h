#pragma once
// Cell texts of the data grid read as numbers, as numbers written with a
// detection-limit sign ("<5", ">10"), and as dates with an optional time of
// day. The column review classifies columns with these tests; the
// observation-matrix builders, the filter and the commands convert with them.
#include <string>

// --- Numbers -------------------------------------------------------------------
// Value is the number and Failed false when the text is a number (see
// TryTextToFloat: "." decimal separator, no thousands separators); otherwise
// Failed is true and Value is 0.
void TryStrToNumber(const std::string& text, double& value, bool& failed);
bool IsNumber(const std::string& text);
// The same test under the name the dialogs use for typed bounds.
bool IsNumberText(const std::string& text);

// Detection limits. The text after the first ">" (if any), then after the
// first "<" in what remains (if any), must be a number; anything before a
// sign is dropped unseen ("abc<5" reads as <5).
bool IsCensoredNumber(const std::string& text);
// The number times UpperLimitFactor after ">" and times LowerLimitFactor
// after "<". A text with both signs shows "Invalid data with < and >" each
// time it is converted and gets both factors. A text that is not a number
// once the signs are removed throws EConvertError; callers test with
// IsCensoredNumber first.
double CensoredValue(const std::string& text);

// The characters "-", "." and "0".."9" of the text in their order, read as
// a number; 0 when there is none. Throws EConvertError when the kept
// characters are not a number ("1.2.3").
double NumericPart(const std::string& text);

// Occurrences of ch in text.
int CharCount(const std::string& text, char ch);
// The first n characters of text with trailing blanks and control characters
// removed; n = -1 gives an empty text, n at or beyond the length keeps all.
void TruncateRight(const std::string& text, int n, std::string& result);
