/*
 * Turns style text into colours, pixel lengths and point sizes. ColorFromString tries its
 * one-entry cache, a sorted name table, rgb() and hexadecimal in turn. LengthConv and PointsConv
 * both split their text with SplitLength and then choose a formula by unit, and their results are
 * limited before callers of the public functions see them. The cache and the default font size are
 * shared by all callers, so neither is guarded against use from several threads.
 */
#include "CssValues.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "CssText.h"
#include "ScreenInfo.h"
#include "TextUtils.h"

namespace {

// One row of the colour table. Name must be lower-case, because lookups compare it byte for byte
// with lower-cased text. It only views its characters, so they must outlive the row, as string
// literals do.
struct TNamedColor {
  std::string_view Name;
  TColor Color;
};

// Takes 0xRRGGBB and hands the bytes to RGBColor in the order red, green, blue: 0xFF8C00 splits
// into 255, 140 and 0.
constexpr TColor Hex(uint32_t rgb) { return RGBColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
constexpr TColor System(int index) { return clSystemColor | index; }

// The HTML 4 names, the extended keywords of SVG 1.0 and CSS 3 (with their
// "grey" spellings) at their published sRGB values, "transparent", and the
// CSS 2 system colours as window-system colour indices.
constexpr std::array<TNamedColor, 176> ColorNames{{
    {"transparent", clNone},
    {"black", Hex(0x000000)},          {"maroon", Hex(0x800000)},
    {"green", Hex(0x008000)},          {"olive", Hex(0x808000)},
    {"navy", Hex(0x000080)},           {"purple", Hex(0x800080)},
    {"teal", Hex(0x008080)},           {"gray", Hex(0x808080)},
    {"silver", Hex(0xC0C0C0)},         {"red", Hex(0xFF0000)},
    {"lime", Hex(0x00FF00)},           {"yellow", Hex(0xFFFF00)},
    {"blue", Hex(0x0000FF)},           {"fuchsia", Hex(0xFF00FF)},
    {"aqua", Hex(0x00FFFF)},           {"white", Hex(0xFFFFFF)},
    {"aliceblue", Hex(0xF0F8FF)},      {"antiquewhite", Hex(0xFAEBD7)},
    {"aquamarine", Hex(0x7FFFD4)},     {"azure", Hex(0xF0FFFF)},
    {"beige", Hex(0xF5F5DC)},          {"bisque", Hex(0xFFE4C4)},
    {"blanchedalmond", Hex(0xFFEBCD)}, {"blueviolet", Hex(0x8A2BE2)},
    {"brown", Hex(0xA52A2A)},          {"burlywood", Hex(0xDEB887)},
    {"cadetblue", Hex(0x5F9EA0)},      {"chartreuse", Hex(0x7FFF00)},
    {"chocolate", Hex(0xD2691E)},      {"coral", Hex(0xFF7F50)},
    {"cornflowerblue", Hex(0x6495ED)}, {"cornsilk", Hex(0xFFF8DC)},
    {"crimson", Hex(0xDC143C)},        {"cyan", Hex(0x00FFFF)},
    {"darkblue", Hex(0x00008B)},       {"darkcyan", Hex(0x008B8B)},
    {"darkgoldenrod", Hex(0xB8860B)},  {"darkgray", Hex(0xA9A9A9)},
    {"darkgreen", Hex(0x006400)},      {"darkkhaki", Hex(0xBDB76B)},
    {"darkmagenta", Hex(0x8B008B)},    {"darkolivegreen", Hex(0x556B2F)},
    {"darkorange", Hex(0xFF8C00)},     {"darkorchid", Hex(0x9932CC)},
    {"darkred", Hex(0x8B0000)},        {"darksalmon", Hex(0xE9967A)},
    {"darkseagreen", Hex(0x8FBC8F)},   {"darkslateblue", Hex(0x483D8B)},
    {"darkslategray", Hex(0x2F4F4F)},  {"darkturquoise", Hex(0x00CED1)},
    {"darkviolet", Hex(0x9400D3)},     {"deeppink", Hex(0xFF1493)},
    {"deepskyblue", Hex(0x00BFFF)},    {"dimgray", Hex(0x696969)},
    {"dodgerblue", Hex(0x1E90FF)},     {"firebrick", Hex(0xB22222)},
    {"floralwhite", Hex(0xFFFAF0)},    {"forestgreen", Hex(0x228B22)},
    {"gainsboro", Hex(0xDCDCDC)},      {"ghostwhite", Hex(0xF8F8FF)},
    {"gold", Hex(0xFFD700)},           {"goldenrod", Hex(0xDAA520)},
    {"greenyellow", Hex(0xADFF2F)},    {"honeydew", Hex(0xF0FFF0)},
    {"hotpink", Hex(0xFF69B4)},        {"indianred", Hex(0xCD5C5C)},
    {"indigo", Hex(0x4B0082)},         {"ivory", Hex(0xFFFFF0)},
    {"khaki", Hex(0xF0E68C)},          {"lavender", Hex(0xE6E6FA)},
    {"lavenderblush", Hex(0xFFF0F5)},  {"lawngreen", Hex(0x7CFC00)},
    {"lemonchiffon", Hex(0xFFFACD)},   {"lightblue", Hex(0xADD8E6)},
    {"lightcoral", Hex(0xF08080)},     {"lightcyan", Hex(0xE0FFFF)},
    {"lightgoldenrodyellow", Hex(0xFAFAD2)}, {"lightgreen", Hex(0x90EE90)},
    {"lightgray", Hex(0xD3D3D3)},      {"lightpink", Hex(0xFFB6C1)},
    {"lightsalmon", Hex(0xFFA07A)},    {"lightseagreen", Hex(0x20B2AA)},
    {"lightskyblue", Hex(0x87CEFA)},   {"lightslategray", Hex(0x778899)},
    {"lightsteelblue", Hex(0xB0C4DE)}, {"lightyellow", Hex(0xFFFFE0)},
    {"limegreen", Hex(0x32CD32)},      {"linen", Hex(0xFAF0E6)},
    {"magenta", Hex(0xFF00FF)},        {"mediumaquamarine", Hex(0x66CDAA)},
    {"mediumblue", Hex(0x0000CD)},     {"mediumorchid", Hex(0xBA55D3)},
    {"mediumpurple", Hex(0x9370DB)},   {"mediumseagreen", Hex(0x3CB371)},
    {"mediumslateblue", Hex(0x7B68EE)}, {"mediumspringgreen", Hex(0x00FA9A)},
    {"mediumturquoise", Hex(0x48D1CC)}, {"mediumvioletred", Hex(0xC71585)},
    {"midnightblue", Hex(0x191970)},   {"mintcream", Hex(0xF5FFFA)},
    {"mistyrose", Hex(0xFFE4E1)},      {"moccasin", Hex(0xFFE4B5)},
    {"navajowhite", Hex(0xFFDEAD)},    {"oldlace", Hex(0xFDF5E6)},
    {"olivedrab", Hex(0x6B8E23)},      {"orange", Hex(0xFFA500)},
    {"orangered", Hex(0xFF4500)},      {"orchid", Hex(0xDA70D6)},
    {"palegoldenrod", Hex(0xEEE8AA)},  {"palegreen", Hex(0x98FB98)},
    {"paleturquoise", Hex(0xAFEEEE)},  {"palevioletred", Hex(0xDB7093)},
    {"papayawhip", Hex(0xFFEFD5)},     {"peachpuff", Hex(0xFFDAB9)},
    {"peru", Hex(0xCD853F)},           {"pink", Hex(0xFFC0CB)},
    {"plum", Hex(0xDDA0DD)},           {"powderblue", Hex(0xB0E0E6)},
    {"rosybrown", Hex(0xBC8F8F)},      {"royalblue", Hex(0x4169E1)},
    {"saddlebrown", Hex(0x8B4513)},    {"salmon", Hex(0xFA8072)},
    {"sandybrown", Hex(0xF4A460)},     {"seagreen", Hex(0x2E8B57)},
    {"seashell", Hex(0xFFF5EE)},       {"sienna", Hex(0xA0522D)},
    {"skyblue", Hex(0x87CEEB)},        {"slateblue", Hex(0x6A5ACD)},
    {"slategray", Hex(0x708090)},      {"snow", Hex(0xFFFAFA)},
    {"springgreen", Hex(0x00FF7F)},    {"steelblue", Hex(0x4682B4)},
    {"tan", Hex(0xD2B48C)},            {"thistle", Hex(0xD8BFD8)},
    {"tomato", Hex(0xFF6347)},         {"turquoise", Hex(0x40E0D0)},
    {"violet", Hex(0xEE82EE)},         {"wheat", Hex(0xF5DEB3)},
    {"whitesmoke", Hex(0xF5F5F5)},     {"yellowgreen", Hex(0x9ACD32)},
    {"grey", Hex(0x808080)},           {"darkgrey", Hex(0xA9A9A9)},
    {"darkslategrey", Hex(0x2F4F4F)},  {"dimgrey", Hex(0x696969)},
    {"lightgrey", Hex(0xD3D3D3)},      {"lightslategrey", Hex(0x778899)},
    {"slategrey", Hex(0x708090)},
    {"scrollbar", System(0)},          {"background", System(1)},
    {"activecaption", System(2)},      {"inactivecaption", System(3)},
    {"menu", System(4)},               {"window", System(5)},
    {"windowframe", System(6)},        {"menutext", System(7)},
    {"windowtext", System(8)},         {"captiontext", System(9)},
    {"activeborder", System(10)},      {"inactiveborder", System(11)},
    {"appworkspace", System(12)},      {"highlight", System(13)},
    {"highlighttext", System(14)},     {"buttonface", System(15)},
    {"threedface", System(15)},        {"buttonshadow", System(16)},
    {"threedshadow", System(16)},      {"graytext", System(17)},
    {"buttontext", System(18)},        {"inactivecaptiontext", System(19)},
    {"buttonhighlight", System(20)},   {"threedhighlight", System(20)},
    {"threeddarkshadow", System(21)},  {"threedlightshadow", System(22)},
    {"infotext", System(23)},          {"infobackground", System(24)},
}};

// Sorted once, on first use, so a name is found by binary search.
const std::array<TNamedColor, 176>& SortedColorNames() {
  static const std::array<TNamedColor, 176> sorted = [] {
    auto copy = ColorNames;
    std::sort(copy.begin(), copy.end(), [](const TNamedColor& a, const TNamedColor& b) { return a.Name < b.Name; });
    return copy;
  }();
  return sorted;
}

bool LookUpColorName(const std::string& lowerName, TColor& color) {
  const auto& names = SortedColorNames();
  const auto it = std::lower_bound(names.begin(), names.end(), lowerName,
                                   [](const TNamedColor& a, const std::string& name) { return a.Name < name; });
  // lower_bound gives the first name not less than the one sought, which may be another name or
  // the end, so equality is tested before the colour is taken.
  if (it == names.end() || it->Name != lowerName) return false;
  color = it->Color;
  return true;
}

// The last text converted successfully and its colour. A NUL byte cannot
// reach the lookup through trimming, so the start value matches no input.
// A hit is refused when the cached text was hexadecimal without "#" and
// the caller now requires the "#", so the answer never depends on what was
// converted before.
std::string CachedText(1, '\0');
// Belongs to CachedText: the three cache variables are written together, and only after a
// successful conversion.
TColor CachedColor = clNone;
bool CachedWithoutPound = false;

// Accepts one to eight digits, letters in lower case only, which ColorFromString ensures by
// lower-casing first. Eight digits fill 32 bits exactly, so no bits are lost in the
// multiplication. After a bad digit value holds a partial result and must not be used.
bool ReadHex(const std::string& digits, uint32_t& value) {
  if (digits.empty() || digits.size() > 8) return false;
  value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    value = value * 16 + static_cast<uint32_t>(d);
  }
  return true;
}

// Turns one rgb() component into 0..255. "120%" becomes 306 and is cut to 255, "-5" becomes 0, and
// an empty part or a plain fraction such as "12.5" counts as 0.
int RgbPart(std::string part) {
  part = Trim(part);
  double number = 0;
  int value;
  if (part.find('%') != std::string::npos) {
    // TextToNumber demands that the whole text be a number, so the percent sign has to go first.
    part.erase(part.find('%'), 1);
    if (!css::TextToNumber(part, number)) number = 0;
    // 255 / 100 in place of 2.55 keeps 50% exactly at 127.5 (then 128).
    value = css::RoundHalfEven(number * 255 / 100);
  } else {
    // A decimal integer; anything else counts as 0.
    const std::string t = Trim(part);
    size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    bool integer = i < t.size();
    for (size_t j = i; j < t.size(); ++j) integer = integer && t[j] >= '0' && t[j] <= '9';
    value = integer && css::TextToNumber(t, number) ? css::RoundHalfEven(number) : 0;
  }
  return std::clamp(value, 0, 255);
}

// Read at each conversion, so a change affects later calls and not sizes already computed.
double DefaultSize = 12;

// Tells a written "0" from a text without a number. ReadDecimal sets number to 0 for both, and
// only the count of bytes taken differs.
bool HasNumber(const std::string& text) {
  double number;
  return css::ReadDecimal(Trim(text), number) > 0;
}

}  // namespace

bool RGBFromString(const std::string& text, TColor& color) {
  const size_t open = text.find('(');
  const size_t close = text.find(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  // A ")" that comes before the "(" leaves inner empty; all three parts then count as 0 and the
  // answer is still true.
  const std::string inner = close > open ? Trim(text.substr(open + 1, close - open - 1)) : std::string();
  std::string parts[3];
  size_t from = 0;
  for (int k = 0; k < 3; ++k) {
    // In "10, 20" the second part finds no comma and sets from to npos, so the third part stays
    // empty and gives 0.
    if (from == std::string::npos) break;
    // The third part takes all that is left: in "1,2,3,4" it is "3,4", which is no integer and
    // counts as 0.
    const size_t comma = k < 2 ? inner.find(',', from) : std::string::npos;
    parts[k] = inner.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    from = comma == std::string::npos ? std::string::npos : comma + 1;
  }
  color = RGBColor(RgbPart(parts[0]), RgbPart(parts[1]), RgbPart(parts[2]));
  return true;
}

// Builds the colour in a local variable and copies it to color only on success, which is how the
// caller's value survives a failure. The cache is likewise left alone by a text that cannot be
// converted.
bool ColorFromString(const std::string& text, bool needPound, TColor& color) {
  if (text.empty()) return false;
  std::string t = css::LowerCase(Trim(text));
  if (t == CachedText && !(needPound && CachedWithoutPound)) {
    color = CachedColor;
    return true;
  }
  TColor result;
  bool ok;
  bool withoutPound = false;
  if (!css::StartsWith(t, "#") && !css::Contains(t, "rgb(") && LookUpColorName(t, result)) {
    ok = true;
  } else if (css::Contains(t, "rgb")) {
    ok = RGBFromString(t.substr(t.find("rgb") + 3), result);
  } else {
    std::string digits = t;
    const size_t pound = t.rfind('#');
    if (pound != std::string::npos) digits = t.substr(pound + 1);
    else if (needPound) return false;
    else withoutPound = true;
    digits = Trim(digits);
    // A single "f" becomes "ff", which is blue 255. Four or more digits are read as they stand, so
    // "abcd" is 0x00abcd.
    if (digits.size() >= 1 && digits.size() <= 3) {
      std::string doubled;
      for (char c : digits) doubled += std::string(2, c);
      digits = doubled;
    }
    uint32_t value;
    ok = ReadHex(digits, value);
    // The masks use the low 24 bits only, so with seven or eight digits the leading ones have no
    // effect on the colour.
    if (ok)
      result = WithPaletteFlag(RGBColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF));
  }
  if (!ok) return false;
  CachedText = t;
  CachedColor = result;
  CachedWithoutPound = withoutPound;
  color = result;
  return true;
}

// When no number stands in front, taken and number are 0 and the whole text becomes the unit:
// "auto" gives 0 and "auto". Callers use HasNumber to tell an empty text from a plain 0.
void SplitLength(const std::string& text, double& number, std::string& unit) {
  const std::string t = Trim(text);
  const size_t taken = css::ReadDecimal(t, number);
  unit = css::LowerCase(Trim(t.substr(taken)));
}

// At 96 pixels per inch "12pt" gives 12 * 96 / 72 = 16 and "2.54cm" gives 96. A bare "1.5" with
// base 20 gives 30 when relative is set; otherwise it is 1.5 pixels, rounded to 2.
int LengthConv(const std::string& text, bool relative, int base, int emSize, int exSize, int defaultValue) {
  double v;
  std::string unit;
  SplitLength(text, v, unit);
  // An empty text has no unit either, so without this test it would pass as a plain 0. Words such
  // as "auto" have a unit and reach the last branch instead.
  if (unit.empty() && !HasNumber(text)) return defaultValue;
  const double p = ScreenPixelsPerInch();
  double pixels;
  if (unit == "in") pixels = v * p;
  else if (unit == "cm") pixels = v * p / 2.54;
  else if (unit == "mm") pixels = v * p / 25.4;
  else if (unit == "pt") pixels = v * p / 72;
  else if (unit == "pc") pixels = v * p / 6;
  else if (unit == "px") pixels = v;
  else if (unit == "em") pixels = v * emSize;
  else if (unit == "ex") pixels = v * exSize;
  else if (unit == "%") pixels = v * base / 100;
  else if (unit.empty()) pixels = relative ? v * base : v;
  else return defaultValue;
  return ClampCssPixels(pixels);
}

// Rounding comes first: it turns NaN and infinity into 0 and saturates to the int range, so the
// clamp works on a valid integer. 250000.4 gives 100000.
int ClampCssPixels(double pixels) { return std::clamp(css::RoundHalfEven(pixels), -MaxCssPixels, MaxCssPixels); }

namespace {
// Gives the size in points without limits, which FontSizeConv applies afterwards. The text is
// lower-cased at the start because the keywords are compared exactly.
double PointsConv(const std::string& text, double parentSize) {
  const std::string t = css::LowerCase(Trim(text));
  const double d = DefaultSize;
  // Relative to the parent: from 16 points "smaller" gives 12 and "larger" gives 20.
  if (t == "smaller") return parentSize * 0.75;
  if (t == "larger") return parentSize * 1.25;
  // These keywords scale the document's default size, not the parent's. With a default of 12 they
  // give 8, 10, 12, 14.4, 18, 24 and 36 in this order.
  if (t == "xx-small") return d / 1.5;
  if (t == "x-small") return d / 1.2;
  if (t == "small") return d;
  if (t == "medium") return d * 1.2;
  if (t == "large") return d * 1.5;
  if (t == "x-large") return d * 2;
  if (t == "xx-large") return d * 3;
  double v;
  std::string unit;
  SplitLength(t, v, unit);
  if (unit.empty() && !HasNumber(t)) return d;
  const double p = ScreenPixelsPerInch();
  if (unit == "in") return v * 72;
  if (unit == "cm") return v * 72 / 2.54;
  if (unit == "mm") return v * 72 / 25.4;
  if (unit == "pt") return v;
  // Pixels go back to points through the screen's resolution: "16px" at 96 pixels per inch is 12
  // points. A number without a unit is treated the same way below.
  if (unit == "px") return v * 72 / p;
  if (unit == "pc") return v * 12;
  if (unit == "em") return parentSize * v;
  // No font metrics are at hand here, so an ex counts as half an em.
  if (unit == "ex") return parentSize * v / 2;
  if (unit == "%") return parentSize * v / 100;
  if (unit.empty()) return v * 72 / p;
  return d;
}
}  // namespace

// std::clamp would hand a NaN through, since comparisons with it are false, so NaN is replaced by
// the default size before the limits are applied.
double FontSizeConv(const std::string& text, double parentSize) {
  const double points = PointsConv(text, parentSize);
  // A number too long for a double is infinite, and times a zero parent size no number.
  if (std::isnan(points)) return DefaultSize;
  return std::clamp(points, -MaxCssPoints, MaxCssPoints);
}

double DefaultFontSize() { return DefaultSize; }
void SetDefaultFontSize(double points) { DefaultSize = points; }
