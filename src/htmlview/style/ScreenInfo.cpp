/*
 * Holds the screen's resolution and colour depth, which the length, font size and colour
 * conversions read at each call.
 */
#include "ScreenInfo.h"

namespace {
int PixelsPerInch = DefaultScreenPixelsPerInch;
int ColorBits = 24;
}  // namespace

int ScreenPixelsPerInch() { return PixelsPerInch; }
int ScreenColorBits() { return ColorBits; }
uint32_t PaletteRelativeFlag() { return ColorBits <= 8 ? PaletteRelativeBit : 0u; }
int32_t WithPaletteFlag(int32_t color) {
  return static_cast<int32_t>(static_cast<uint32_t>(color) | PaletteRelativeFlag());
}

void SetScreenInfo(int pixelsPerInch, int bitsPerPixel) {
  // At least 1, since the conversions from pixels to points divide by this value.
  PixelsPerInch = pixelsPerInch < 1 ? 1 : pixelsPerInch;
  ColorBits = bitsPerPixel <= 4 ? 4 : bitsPerPixel <= 8 ? 8 : 24;
}

void ResetScreenInfo() { SetScreenInfo(DefaultScreenPixelsPerInch, 24); }
