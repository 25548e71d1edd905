#pragma once
// Plot markers. Marker index: 0 square, 1 inverted triangle, 2 circle,
// 3 plus, 4 cross, 5 asterisk, 6 square/plus, 7 circle/plus, 8 square/cross,
// 9 triangle; an index above 9 is the same shape unfilled (index mod 10); a
// negative index draws nothing. MarkerNames (AllDefs.h) names them; its
// entry 10, "none", means no marker.
#include "Colors.h"

class TCanvas;

// The index of the MarkerNames entry equal to name (letter case counts);
// -2 for "none"; 0 (square) for a name not in the table.
int MarkerIndex(const char* name);

// Draws marker `marker` of half-size `size` around (x, y) (screen y grows
// downwards). The pen is lineColor when colored, else black, of penWidth,
// solid; the fill is solid only when filled and colored, the shape has an
// inside (0 to 5 and 9; the combined shapes 6 to 8 are never filled) and
// fillColor is not clNone. The canvas's pen colour, brush style and brush
// colour are restored afterwards; pen width and style are left as drawn.
void DrawMarker(TCanvas& canvas, int x, int y, int marker, int size, TColor fillColor, TColor lineColor,
                int penWidth, bool filled, bool colored);
