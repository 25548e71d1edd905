/*
 * Checks how CSS text turns into colours, pixel lengths and font sizes in points, mostly through
 * tables of text and expected result. The answers also depend on shared settings, namely the
 * screen's resolution and colour depth and the default font size. Tests that change these put them
 * back at their end, because the length table counts on 96 pixels per inch.
 */
#include "CssValues.h"

#include <gtest/gtest.h>

#include "ScreenInfo.h"
#include "Tolerance.h"

namespace {

// NeedPound demands the "#" in front of hexadecimal digits. Color is compared only when Ok is
// true.
struct ColorCase {
  const char* Text;
  bool NeedPound;
  bool Ok;
  TColor Color;
};

TEST(CssColors, NamesHexAndRgbTable) {
  const ColorCase cases[] = {
      {"red", true, true, RGBColor(255, 0, 0)},
      {"  ReD ", true, true, RGBColor(255, 0, 0)},
      {"#ff0000", true, true, RGBColor(255, 0, 0)},
      {"#F00", true, true, RGBColor(255, 0, 0)},
      {"#f0c", true, true, RGBColor(0xFF, 0x00, 0xCC)},
      {"ff0000", true, false, 0},
      {"ff0000", false, true, RGBColor(255, 0, 0)},
      {"beef", false, true, RGBColor(0x00, 0xBE, 0xEF)},
      {"beef", true, false, 0},
      {"nocolour", false, false, 0},
      {"#", true, false, 0},
      {"#12345g", true, false, 0},
      {"transparent", true, true, clNone},
      {"GREY", true, true, RGBColor(128, 128, 128)},
      {"lightgoldenrodyellow", true, true, RGBColor(0xFA, 0xFA, 0xD2)},
      {"buttonface", true, true, clBtnFace},
      {"AppWorkSpace", true, true, clAppWorkSpace},
      {"infobackground", true, true, clInfoBk},
      {"rgb(100%, 0, 50%)", true, true, RGBColor(255, 0, 128)},
      {"rgb(300,-5,0)", true, true, RGBColor(255, 0, 0)},
      {"rgb(10,20)", true, true, RGBColor(10, 20, 0)},
      {"rgb( 1 , x, 3 )", true, true, RGBColor(1, 0, 3)},
      {"rgb 1,2,3", true, false, 0},
      {"", false, false, 0},
  };
  for (const auto& c : cases) {
    // Starts from a value other than 0, so that a failing call which cleared the colour would be
    // noticed.
    TColor color = 12345;
    EXPECT_EQ(ColorFromString(c.Text, c.NeedPound, color), c.Ok) << c.Text;
    if (c.Ok) EXPECT_EQ(color, c.Color) << c.Text;
    else EXPECT_EQ(color, 12345) << c.Text << ": failure leaves the colour";
  }
}

TEST(CssColors, CachedAnswerNeverOverridesTheRequiredPound) {
  TColor color = 0;
  // A name read once and then again comes from the cache and stays right.
  ASSERT_TRUE(ColorFromString("teal", true, color));
  // The capitals must not make this a different name from the one read just before.
  ASSERT_TRUE(ColorFromString("TEAL", true, color));
  EXPECT_EQ(color, RGBColor(0, 128, 128));
  // Hexadecimal without "#" succeeds where the "#" is optional; asking
  // again with the "#" required must not answer from the cache.
  ASSERT_TRUE(ColorFromString("00ff00", false, color));
  EXPECT_EQ(color, RGBColor(0, 255, 0));
  EXPECT_FALSE(ColorFromString("00ff00", true, color));
}

TEST(CssColors, HexCarriesPaletteFlagOnEightBitScreens) {
  SetScreenInfo(96, 8);
  TColor color = 0;
  ASSERT_TRUE(ColorFromString("#010203", true, color));
  // Red sits in the lowest byte, so the digits 01 02 03 appear as 030201. The cast makes the
  // comparison unsigned, since the top byte is in use as well.
  EXPECT_EQ(static_cast<uint32_t>(color), 0x02030201u | PaletteRelativeBit);
  ASSERT_TRUE(ColorFromString("navy", true, color));
  EXPECT_EQ(color, RGBColor(0, 0, 128)) << "names carry no flag";
  ASSERT_TRUE(ColorFromString("rgb(1,2,3)", true, color));
  EXPECT_EQ(color, RGBColor(1, 2, 3)) << "rgb() carries no flag";
  // The screen settings outlive the test, so later ones would otherwise compute with these.
  ResetScreenInfo();
}

// Base is what a percentage is taken of, and what a bare number multiplies when Relative is set.
// Default is returned for text that is not a length.
struct LengthCase {
  const char* Text;
  bool Relative;
  int Base, Em, Ex, Default;
  int Expected;
};

// With base 400, "50%" is 200. A bare "7" means 7 pixels, but a relative "1.5" with base 10 gives
// 15. Halves round to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
TEST(CssLengths, UnitsTable) {
  // At 96 pixels per inch.
  const LengthCase cases[] = {
      {"2em", false, 0, 16, 8, -1, 32},
      {"2 em", false, 0, 16, 8, -1, 32},
      {"3ex", false, 0, 16, 8, -1, 24},
      {"50%", false, 400, 16, 8, -1, 200},
      {"12pt", false, 0, 16, 8, -1, 16},
      {"1in", false, 0, 16, 8, -1, 96},
      {"2.54cm", false, 0, 16, 8, -1, 96},
      {"25.4mm", false, 0, 16, 8, -1, 96},
      {"1pc", false, 0, 16, 8, -1, 16},
      {"7px", false, 0, 16, 8, -1, 7},
      {"7", false, 10, 16, 8, -1, 7},
      {"1.5", true, 10, 16, 8, -1, 15},
      {"2.5px", false, 0, 16, 8, -1, 2},
      {"3.5px", false, 0, 16, 8, -1, 4},
      {"-4px", false, 0, 16, 8, -1, -4},
      {".5in", false, 0, 16, 8, -1, 48},
      {"auto", false, 0, 16, 8, -9, -9},
      {"", false, 0, 16, 8, -9, -9},
      {"10furlongs", false, 0, 16, 8, -9, -9},
      // Lengths beyond any page are limited, either sign.
      {"99999999999px", false, 0, 16, 8, -1, MaxCssPixels},
      {"-99999999999px", false, 0, 16, 8, -1, -MaxCssPixels},
      {"99999999999%", false, 400, 16, 8, -1, MaxCssPixels},
      {"99999999999em", false, 0, 16, 8, -1, MaxCssPixels},
      {"99999999999", true, 10, 16, 8, -1, MaxCssPixels},
      {"100000px", false, 0, 16, 8, -1, 100000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LengthConv(c.Text, c.Relative, c.Base, c.Em, c.Ex, c.Default), c.Expected) << c.Text;
}

// At 120 pixels per inch 12 points are 12 * 120 / 72 = 20 pixels, and the font size conversion
// must lead back from 20 pixels to 12 points.
TEST(CssLengths, FollowsScreenResolution) {
  SetScreenInfo(120, 24);
  EXPECT_EQ(LengthConv("12pt", false, 0, 0, 0, 0), 20);
  EXPECT_NEAR_REL(FontSizeConv("20px", 12), 12.0, 1e-12);
  ResetScreenInfo();
}

// Parent and Expected are in points; Parent matters only to sizes that are relative to the
// surrounding font.
struct SizeCase {
  const char* Text;
  double Parent;
  double Expected;
};

// "larger" multiplies the parent by 1.25 and "smaller" by 0.75, while the named sizes start from
// the default: medium is 12 * 1.2 = 14.4 whatever the parent. Unreadable text gives the default of
// 12, not the parent's 20. A bare number counts as pixels, so "16" is 16 * 72 / 96 = 12.
TEST(CssFontSizes, KeywordsAndUnitsTable) {
  SetDefaultFontSize(12);
  const SizeCase cases[] = {
      {"larger", 12, 15},   {"smaller", 12, 9},     {"medium", 10, 14.4}, {"small", 10, 12},
      {"xx-small", 10, 8},  {"x-small", 10, 10},    {"large", 10, 18},    {"x-large", 10, 24},
      {"xx-large", 10, 36}, {"150%", 10, 15},       {"2em", 10, 20},      {"2ex", 10, 10},
      {"10pt", 20, 10},     {"1in", 20, 72},        {"1pc", 20, 12},      {"16px", 20, 12},
      {"16", 20, 12},       {"2.54cm", 20, 72},     {"25.4mm", 20, 72},   {"huge", 20, 12},
      {"", 20, 12},
      {"99999999999pt", 20, MaxCssPoints}, {"-99999999999px", 20, -MaxCssPoints},
      {"99999999999%", 1e300, MaxCssPoints},
  };
  for (const auto& c : cases) EXPECT_NEAR_REL(FontSizeConv(c.Text, c.Parent), c.Expected, 1e-12) << c.Text;
  SetDefaultFontSize(10);
  // The size follows the new default, 10 * 1.2 = 12, and the parent of 99 has no part in it.
  EXPECT_NEAR_REL(FontSizeConv("medium", 99), 12.0, 1e-12);
  SetDefaultFontSize(12);
}

}  // namespace
