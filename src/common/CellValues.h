#pragma once
// Cell texts of the data grid read as numbers, as numbers written with a
// detection-limit sign ("<5", ">10"), and as dates with an optional time of
// day. The column review classifies columns with these tests; the
// observation-matrix builders, the filter and the commands convert with them.
#include <string>

// Date parsing reads process-wide state (AllDefs.h) and changes none:
// ShortDateFormat, whose first letter ("m" or "M" for month first, anything
// else for day first) the date-format preference sets, and DateSeparator,
// the separator a date text is taken to use when it holds no dots, blanks,
// "-" or "/" that tell another ("15.03.2001" reads as a date whatever the
// separator). Month names and AM/PM strings are the English ones
// (DateTime.h).

// --- Numbers -------------------------------------------------------------------
// Value is the number and Failed false when the text is a number (see
// TryTextToFloat: "." decimal separator, no thousands separators); otherwise
// Failed is true and Value is 0.
void TryStrToNumber(const std::string& text, double& value, bool& failed);
bool IsNumber(const std::string& text);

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

// --- Dates ---------------------------------------------------------------------
// The date and time of day of a cell text; 0 when the text is not a date.
// Day first ("15/03/2001", "15-Mar-01", "15 March 2001 10:30") or month
// first ("03/15/2001", "March 15 2001") by ShortDateFormat; two-digit years
// up to the present one (and always 00..19) are 20xx, the others 19xx; a
// time may follow after a blank
// ("10:30", "10:30pm", "10:30 p"). A text that has the form of a date but
// names no real date (31/04/2001, day 0, month and year only, a field
// written as a fraction) is not a date either: 0, and no error.
double ParseDateCell(const std::string& text);
// The separator a date text uses: the current DateSeparator; "." when the
// text holds exactly two dots (a dotted date must then have the form
// d.m.yy or dd.mm.yyyy); a blank when it holds two or more blanks; then "-"
// when it holds exactly two "-"; then "/" when it holds exactly two "/"
// (later rules win).
char GuessDateSeparator(const std::string& text);
// The normalisers of ParseDateCell, day first and month first. work is the
// trimmed text, cell the cell text; on success cell holds the normalised
// text (day, month and a four-digit year joined by the separator), time the
// time of day as a fraction, and dateFormat the format the date is to be
// read with ("d/mmmm/yy" and the like when the month was written as a
// name, else unchanged). False when the text does not have the form of a
// date. Neither throws.
bool ParseDayMonthDate(std::string& work, std::string& cell, double& time, std::string& dateFormat);
bool ParseMonthDayDate(std::string& work, std::string& cell, double& time, std::string& dateFormat);
