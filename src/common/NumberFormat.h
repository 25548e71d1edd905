#pragma once
// Writing and reading numbers. The program writes and reads every number
// with "." as the decimal separator and "," as the thousands separator,
// whatever the user's locale, so reports and data files read the same on
// every machine. Nothing here depends on the C or C++ locale.
#include <string>

constexpr char DecimalSeparator = '.';
constexpr char ThousandSeparator = ',';

// Significant digits of a reported number.
constexpr int ReportPrecision = 10;

// The one fixed-point formatting of reported numbers: `decimals` digits after
// the decimal point (clamped to 0..30), at most `precision` significant digits
// (clamped to 1..30), "." as the decimal separator and no thousands
// separators.
//
// - Digits beyond `precision` significant digits are written as zeros:
//   FormatNumber(123456.789012, 6) gives "123456.789000".
// - Rounding works on the exact binary value. A value exactly halfway between
//   two results rounds away from zero (0.125 with 2 decimals gives "0.13",
//   -2.5 with 0 decimals gives "-3"); a value whose decimal text only looks
//   halfway is rounded by where it really lies (2.675 is held as
//   2.67499999..., so it gives "2.67").
// - Negative zero, and a negative value that rounds to zero, are written
//   without a sign: -0.001 with 2 decimals gives "0.00".
// - A value whose integer part needs more than `precision` digits is written
//   in scientific form: the mantissa rounded to `precision` significant
//   digits with trailing zeros dropped, "E", the exponent's sign and its
//   digits: 123456789012 gives "1.23456789E+11", -1e300 gives "-1E+300".
// - Not-a-number gives "NAN", the infinities "INF" and "-INF".
std::string FormatNumber(double value, int decimals, int precision = ReportPrecision);
// FormatNumber from the value's full exact decimal expansion (up to 767
// digits) every time; FormatNumber gives the same text from 40 digits except
// near an exact half. Slow; kept as the reference that checks it.
std::string FormatNumberExactly(double value, int decimals, int precision = ReportPrecision);
// The same with the `Decimals` preference.
std::string FormatNumber(double value);

// Reads a number text: optional blanks, an optional "+" or "-", decimal
// digits with at most one "." (at least one digit in all), an optional
// exponent ("E" or "e", an optional sign and at least one digit), optional
// blanks, nothing else. Thousands separators are not accepted. A value too
// large for a double is a failure; one too small becomes 0 or a denormal.
// Returns false (value unchanged) when the text is not such a number.
bool TryTextToFloat(const std::string& text, double& value);
// The same, throwing EConvertError "'<text>' is not a valid floating point
// value" when the text is not a number.
double StrToFloat(const std::string& text);
