#pragma once
// The painter of CSS box borders, shared by blocks, table cells, pictures
// and form controls: solid, inset, outset, groove, ridge, double, dashed
// and dotted sides in their own colours and widths, between an outer and an
// inner rectangle.
//
// Colours given to brushes and pens carry the screen's palette-relative
// flag (ScreenInfo.h). Drawing goes through TCanvas only; the canvas's pen
// and brush are restored afterwards.
#include <cstdint>

#include "Canvas.h"

// Side colours, in the order left, top, right, bottom.
struct TSideColors {
  TColor Left = clBlack;
  TColor Top = clBlack;
  TColor Right = clBlack;
  TColor Bottom = clBlack;
};

TSideColors MakeSideColors(TColor left, TColor top, TColor right, TColor bottom);
// One style number (none 0, solid 1, inset 2, outset 3, groove 4, ridge 5,
// dashed 6, dotted 7, double 8) per byte: left in the low byte, then top,
// right, bottom.
uint32_t PackBorderStyles(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
// Red, green and blue times 0.75, rounded; a system colour is resolved
// first.
TColor DarkerColor(TColor color);

// Paints the border between Outer and Inner (bottoms limited to 5,000 and
// tops to -200, so very tall boxes stay drawable). Background, when not
// clNone, fills the ring first for dashed, dotted and double styles, whose
// gaps show it. Printing changes where one-pixel sides end (they stop at
// the inner edge on paper, where a pixel is much smaller).
void DrawCssBorder(TCanvas& canvas, TRect outer, TRect inner, const TSideColors& colors, uint32_t styles,
                   TColor background, bool printing);

// One side, from its four points (outer corner, next outer corner, next
// inner corner, inner corner): a side one pixel thick as a line without
// its end point, a thicker one as a filled quadrilateral. Side is 0 left,
// 1 top, 2 right, 3 bottom.
void FillBorderSide(TCanvas& canvas, const TPoint (&points)[4], TColor color, bool printing, int side);
