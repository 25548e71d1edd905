#pragma once
// Conversions from HTML and CSS text to numbers that the whole viewer
// shares: colours (names, "#" hexadecimal, rgb()), CSS lengths to pixels
// and CSS font sizes to points.
//
// Colours are TColor values (red in the low byte, then green, then blue);
// a system colour is 0x80000000 plus its index; clNone (0x1FFFFFFF) is "no
// colour". Colours read from "#" text carry the palette-relative flag of
// the screen (ScreenInfo.h); named and rgb() colours never do.
//
// The functions read module-wide state: the screen's pixels per inch
// (ScreenInfo.h) and the document's default font size in points, which
// the default style sheet sets (SetDefaultFontSize). User-interface
// thread only. Malformed text never throws.
#include <string>

#include "Colors.h"

// Looks up Text (trimmed, any letter case) among the 176 colour names,
// or reads "#" hexadecimal or rgb() text. Without "#", hexadecimal digits
// are accepted only when NeedPound is false. One to three digits are
// doubled ("#f0c" is ff00cc). "transparent" gives clNone. On failure
// Color is left unchanged and the answer is false.
bool ColorFromString(const std::string& text, bool needPound, TColor& color);

// Reads "(r, g, b)": the part between the parentheses split at the first
// two commas; each part a decimal integer or a percentage of 255 (rounded
// half to even), limited to 0..255; a missing or unreadable part is 0.
// False only when a parenthesis is missing.
bool RGBFromString(const std::string& text, TColor& color);

// The largest length in pixels (either sign) a style gives, far beyond any
// page: layout adds and scales lengths in int, and at this size even many
// of them times a thousand (tenths of a percent) stay far from overflow.
constexpr int MaxCssPixels = 100000;
// The largest font size in points (either sign).
constexpr double MaxCssPoints = 1000;
// The largest letter spacing in pixels (either sign).
constexpr int MaxLetterSpacing = 1000;

// A length in pixels limited to +-MaxCssPixels.
int ClampCssPixels(double pixels);

// A CSS length in pixels, rounded half to even: in, cm, mm, pt, pc and px
// through the screen's pixels per inch; em and ex times EmSize and ExSize;
// % of Base; no unit: Base times the number when Relative, else pixels.
// Any other unit (or text such as "auto") gives Default. Limited to
// +-MaxCssPixels.
int LengthConv(const std::string& text, bool relative, int base, int emSize, int exSize, int defaultValue);

// A CSS font size in points: lengths, em, ex and % of ParentSize,
// "smaller" and "larger", and the keywords xx-small to xx-large relative
// to the default font size. Anything else gives the default font size.
// Limited to +-MaxCssPoints.
double FontSizeConv(const std::string& text, double parentSize);

// The document's default font size in points (12 until set).
double DefaultFontSize();
void SetDefaultFontSize(double points);

// Splits a length or size text (trimmed) into its number and unit: the
// number ends where the decimal reader stops (so "2em" is 2 and "em");
// the unit is the rest, trimmed and lower-cased.
void SplitLength(const std::string& text, double& number, std::string& unit);
