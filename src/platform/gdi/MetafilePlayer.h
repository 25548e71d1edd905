#pragma once
// Replays an enhanced metafile onto any canvas: the picture's frame is
// scaled onto a destination rectangle (in the canvas's logical units).
//
// The player trusts nothing in the data: every record's size is checked
// against the data and against what the record needs, a record that does
// not fit ends the replay, and records it does not know (or cannot draw)
// are skipped. What it draws: pens, brushes and fonts (with escapement)
// selected and deleted through the handle table, move-to and line-to,
// polylines, polygons and Bezier curves (16- and 32-bit points, also
// several in one record), rectangles, ellipses, pixels, wide and 8-bit text
// with its alignment, colour and background, device-independent bitmaps,
// clipping rectangles, the mapping modes, the world transform and saved
// device states. Complex clip regions act as their bounding rectangle.
//
// The canvas's pen, brush, font, text alignment, background mode, mapping
// and clip are as they were once the replay ends.
#include <cstddef>
#include <cstdint>

#include "Canvas.h"

class TMetafile;

// False, drawing nothing, when data is not an enhanced metafile.
bool PlayMetafile(TCanvas& canvas, const uint8_t* data, size_t size, const TRect& dest);
bool PlayMetafile(TCanvas& canvas, const TMetafile& metafile, const TRect& dest);
