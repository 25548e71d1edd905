/*
 * Translates colour values to RGB and to and from text, using two fixed tables. Text conversion
 * tries kColorNames first and falls back to numbers, so a value without a name still survives
 * ColorToString followed by StringToColor. System colours keep their own value in text; ColorToRGB
 * alone turns them into RGB.
 */
#include "Colors.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "StringList.h"

namespace {
struct NamedColor {
  TColor Value;
  const char* Name;
};

// clNone and clDefault have no entry, so they are written as $1FFFFFFF and $20000000. The array
// size must agree with the list: a larger one would leave null names at the end.
constexpr std::array<NamedColor, 45> kColorNames{{
    {clBlack, "clBlack"},
    {clMaroon, "clMaroon"},
    {clGreen, "clGreen"},
    {clOlive, "clOlive"},
    {clNavy, "clNavy"},
    {clPurple, "clPurple"},
    {clTeal, "clTeal"},
    {clGray, "clGray"},
    {clSilver, "clSilver"},
    {clRed, "clRed"},
    {clLime, "clLime"},
    {clYellow, "clYellow"},
    {clBlue, "clBlue"},
    {clFuchsia, "clFuchsia"},
    {clAqua, "clAqua"},
    {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"},
    {clSkyBlue, "clSkyBlue"},
    {clCream, "clCream"},
    {clMedGray, "clMedGray"},
    {clScrollBar, "clScrollBar"},
    {clBackground, "clBackground"},
    {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"},
    {clMenu, "clMenu"},
    {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"},
    {clMenuText, "clMenuText"},
    {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"},
    {clActiveBorder, "clActiveBorder"},
    {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"},
    {clHighlight, "clHighlight"},
    {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"},
    {clBtnShadow, "clBtnShadow"},
    {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"},
    {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"},
    {cl3DDkShadow, "cl3DDkShadow"},
    {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"},
    {clInfoBk, "clInfoBk"},
}};

// A light theme for the system colours, indexed by system index.
constexpr std::array<TColor, 25> kSystemColors{{
    RGBColor(200, 200, 200), RGBColor(0, 0, 0),       RGBColor(153, 180, 209),
    RGBColor(191, 205, 219), RGBColor(240, 240, 240), RGBColor(255, 255, 255),
    RGBColor(100, 100, 100), RGBColor(0, 0, 0),       RGBColor(0, 0, 0),
    RGBColor(0, 0, 0),       RGBColor(180, 180, 180), RGBColor(244, 247, 252),
    RGBColor(171, 171, 171), RGBColor(0, 120, 215),   RGBColor(255, 255, 255),
    RGBColor(240, 240, 240), RGBColor(160, 160, 160), RGBColor(109, 109, 109),
    RGBColor(0, 0, 0),       RGBColor(0, 0, 0),       RGBColor(255, 255, 255),
    RGBColor(105, 105, 105), RGBColor(227, 227, 227), RGBColor(0, 0, 0),
    RGBColor(255, 255, 225),
}};
}  // namespace

TColor ColorToRGB(TColor color) {
  if ((color & clSystemColor) != 0) {
    // The low byte is the index: clBtnFace is 0x8000000F, so entry 15 gives 240, 240, 240. An
    // index past the table gives black.
    const int index = color & 0xFF;
    if (index < static_cast<int>(kSystemColors.size())) return kSystemColors[index];
    return clBlack;
  }
  // clNone and clDefault lack the high bit and pass through unchanged.
  return color;
}

std::string ColorToString(TColor color) {
  for (const auto& c : kColorNames)
    if (c.Value == color) return c.Name;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "$%08X", static_cast<unsigned>(color));
  return buffer;
}

std::optional<TColor> StringToColor(const std::string& text) {
  for (const auto& c : kColorNames)
    if (SameText(text, c.Name)) return c.Value;
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long long value = 0;
  if (text[0] == '$') {
    // With no digits strtoll leaves end at the terminator, so a lone $ would pass the check below
    // as 0.
    if (text.size() < 2) return std::nullopt;
    value = std::strtoll(text.c_str() + 1, &end, 16);
  } else {
    value = std::strtoll(text.c_str(), &end, 10);
  }
  if (end == nullptr || *end != '\0') return std::nullopt;
  // Going through uint32_t lets $80000005, too big for a positive TColor, become the negative
  // value of clWindow.
  return static_cast<TColor>(static_cast<uint32_t>(value));
}
