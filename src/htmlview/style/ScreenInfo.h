#pragma once
// What the style and drawing code needs to know of the screen: its
// resolution (lengths and font sizes convert through it) and its colour
// depth (on screens of 8 bits or fewer, colours given to brushes and pens
// carry the palette-relative flag).
//
// Module-wide state, read and written on the user-interface thread only.
// The defaults (96 pixels per inch, 24-bit colour) hold until the viewer
// calls SetScreenInfo; tests may set other values and must put the
// defaults back (ResetScreenInfo).
#include <cstdint>

constexpr int DefaultScreenPixelsPerInch = 96;
// Marks a colour as an index into the logical palette of an 8-bit screen.
constexpr uint32_t PaletteRelativeBit = 0x02000000u;

// Pixels per inch of the screen, at least 1.
int ScreenPixelsPerInch();
// 4, 8 or 24: the screen's bits per pixel times its planes, grouped.
int ScreenColorBits();
// 0 on screens of more than 8 bits, PaletteRelativeBit otherwise.
uint32_t PaletteRelativeFlag();
// Combines a colour with the palette-relative flag of the screen.
int32_t WithPaletteFlag(int32_t color);

// pixelsPerInch below 1 counts as 1; bitsPerPixel is grouped as for
// ScreenColorBits (4 or fewer gives 4, 5 to 8 gives 8, more gives 24).
void SetScreenInfo(int pixelsPerInch, int bitsPerPixel);
void ResetScreenInfo();
