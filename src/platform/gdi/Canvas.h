#pragma once
// The one drawing surface of the program. Graphs, the grid and result pages
// draw through a TCanvas, whatever the device behind it: a widget, a bitmap,
// a printer page, a metafile or the test canvas that records what was drawn.
//
// Coordinates are logical units, which are device pixels until SetMapping
// says otherwise; font sizes are points, converted with PixelsPerInch (or a
// height in logical units, TFont::Height). Rectangles exclude their right
// and bottom edges. Pen, brush, font, TextAlign and BkMode are plain fields
// that take effect at the next call. A brush of style bsClear (or colour
// clNone) fills nothing, and text is then drawn without a background; so
// is text while BkMode is bmTransparent.
#include <cstdint>
#include <string>
#include <vector>

#include "Colors.h"

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const TSize&) const = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  bool operator==(const TRect&) const = default;
};

TRect Rect(int left, int top, int right, int bottom);
TRect IntersectRect(const TRect& a, const TRect& b);
// v rounded (halves away from zero) and held to the int range: a coordinate
// far outside it lands on the edge instead of wrapping round.
int SaturatedInt(double v);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TFont {
  std::string Name = "Arial";
  int Size = 10;  // points
  TColor Color = clBlack;
  unsigned Style = 0;  // TFontStyle bits
  int Orientation = 0;  // tenths of a degree, anticlockwise (the escapement)
  // When not 0, the character height in logical units (the sign is ignored)
  // in place of Size: for fonts measured in pixels rather than points, and
  // for text under a mapping.
  int Height = 0;
  bool operator==(const TFont&) const = default;
};

enum class TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear };
// pmNotXor draws the inverse of pen XOR background, so drawing the same
// line twice restores the picture (rubber bands, crosshairs). Only raster
// backends honour it; a metafile records it for players that do.
enum class TPenMode { pmCopy, pmNotXor };
struct TPen {
  TColor Color = clBlack;
  int Width = 1;
  TPenStyle Style = TPenStyle::psSolid;
  TPenMode Mode = TPenMode::pmCopy;
  bool operator==(const TPen&) const = default;
};

enum class TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };
struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
  bool Paints() const { return Style != TBrushStyle::bsClear && Color != clNone; }
  bool operator==(const TBrush&) const = default;
};

// Text measurement apart from any device: what layout code needs to place
// text before (or without) drawing it.
class TFontMetrics {
public:
  virtual ~TFontMetrics() = default;
  virtual TSize TextExtent(const TFont& font, const std::string& text) = 0;
  virtual int Ascent(const TFont& font) = 0;
  virtual int Descent(const TFont& font) = 0;
  int TextWidth(const TFont& font, const std::string& text) { return TextExtent(font, text).cx; }
  int TextHeight(const TFont& font, const std::string& text) { return TextExtent(font, text).cy; }
  // The advance of one character alone, unrounded (no kerning with
  // neighbours): summed over a text and rounded up, never less than the
  // text's own width. Devices with fractional advances give them here.
  virtual double CharAdvance(const TFont& font, char32_t ch);
};

// Deterministic metrics for tests: the line height is round(size*ppi/72)
// (or the font's Height when it has one),
// every character (UTF-8 code point) is half the line height wide, bold adds
// one pixel per character; the ascent is four fifths of the line height.
class TFixedFontMetrics : public TFontMetrics {
public:
  explicit TFixedFontMetrics(int pixelsPerInch = 96) : PixelsPerInch(pixelsPerInch) {}
  TSize TextExtent(const TFont& font, const std::string& text) override;
  int Ascent(const TFont& font) override;
  int Descent(const TFont& font) override;
  int LineHeight(const TFont& font) const;
  int PixelsPerInch;
};

int Utf8Length(const std::string& text);

// Text alignment: where TextOut's (x, y) lies on the text, one horizontal
// and one vertical value or-ed together, with the device's own numbers
// (stored drawings and metafiles carry them as they are).
constexpr unsigned TA_LEFT = 0;
constexpr unsigned TA_RIGHT = 2;
constexpr unsigned TA_CENTER = 6;
constexpr unsigned TA_TOP = 0;
constexpr unsigned TA_BOTTOM = 8;
constexpr unsigned TA_BASELINE = 24;
constexpr unsigned TA_HORIZONTAL_MASK = 6;
constexpr unsigned TA_VERTICAL_MASK = 24;

enum class TBkMode { bmOpaque, bmTransparent };

// Logical-to-device mapping (the anisotropic mapping mode): logical point
// p lands on ViewportOrg + (p - WindowOrg) * ViewportExt / WindowExt, per
// axis. The default maps one logical unit to one device pixel.
struct TMapping {
  TPoint WindowOrg;
  TSize WindowExt{1, 1};
  TPoint ViewportOrg;
  TSize ViewportExt{1, 1};
  bool IsIdentity() const { return *this == TMapping{}; }
  bool operator==(const TMapping&) const = default;
};

class TCanvas {
public:
  virtual ~TCanvas() = default;

  TFont Font;
  TPen Pen;
  TBrush Brush;
  unsigned TextAlign = TA_LEFT | TA_TOP;
  TBkMode BkMode = TBkMode::bmOpaque;

  virtual int PixelsPerInch() const { return 96; }

  void MoveTo(int x, int y) { PenPos = {x, y}; }
  void LineTo(int x, int y);
  TPoint GetPenPos() const { return PenPos; }

  virtual void DrawLine(int x1, int y1, int x2, int y2) = 0;
  // Outline with the pen, interior with the brush.
  virtual void Rectangle(int x1, int y1, int x2, int y2) = 0;
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  // Brush only, no outline.
  virtual void FillRect(const TRect& r) = 0;
  // One-pixel frame in the brush colour.
  virtual void FrameRect(const TRect& r);
  virtual void Ellipse(int x1, int y1, int x2, int y2) = 0;
  virtual void Polygon(const std::vector<TPoint>& points) = 0;
  virtual void Polyline(const std::vector<TPoint>& points) = 0;
  virtual void SetPixel(int x, int y, TColor color) = 0;

  // Text placed at (x, y) by TextAlign (top-left by default), in Font,
  // turned about (x, y) by Font.Orientation; the background is filled
  // with the brush unless the brush is clear or BkMode is transparent.
  virtual void TextOut(int x, int y, const std::string& text) = 0;
  // Fills r with the brush, then draws the text at (x, y) as TextOut does,
  // clipped to r.
  virtual void TextRect(const TRect& r, int x, int y, const std::string& text) = 0;
  virtual TSize TextExtent(const std::string& text) = 0;
  int TextWidth(const std::string& text) { return TextExtent(text).cx; }
  int TextHeight(const std::string& text) { return TextExtent(text).cy; }
  virtual int FontAscent() = 0;
  virtual int FontDescent() = 0;

  // Restricts drawing to r until ClearClipRect. Clip rectangles are device
  // pixels whatever the mapping, so a clip stays put when the mapping
  // changes. Backends that override these call the base, which keeps the
  // clip in force for GetClipRect, IntersectClipRect and SaveState.
  virtual void SetClipRect(const TRect& r);
  virtual void ClearClipRect();
  // Narrows the clip in force to r (the whole of r when there is none).
  void IntersectClipRect(const TRect& r);
  // True with the clip in force, false without a clip.
  bool GetClipRect(TRect& r) const;

  // Sets the logical-to-device mapping; backends that override it call the
  // base. Mapping() is the one in force.
  virtual void SetMapping(const TMapping& m) { CurrentMapping = m; }
  const TMapping& Mapping() const { return CurrentMapping; }
  TPoint LogicalToDevice(TPoint p) const;
  TPoint DeviceToLogical(TPoint p) const;

  // Pushes pen, brush, font, text alignment, background mode, mapping and
  // clip; RestoreState pops and re-applies them (nothing when the stack is
  // empty). Calls nest.
  void SaveState();
  void RestoreState();

  // Copies a 32-bit ARGB image (row-major, width*height pixels) stretched
  // into r.
  virtual void StretchDrawPixels(const TRect& r, const std::vector<uint32_t>& argb, int width,
                                 int height) = 0;
  // Draws a 32-bit ARGB image (straight alpha) stretched into r over what
  // is there, sampling the nearest pixel or interpolating (smooth).
  // Devices without alpha get the image flattened on white, nearest.
  virtual void DrawArgbImage(const TRect& r, const std::vector<uint32_t>& argb, int width, int height,
                             bool smooth);

protected:
  TPoint PenPos;

private:
  struct TState {
    TFont Font;
    TPen Pen;
    TBrush Brush;
    unsigned TextAlign;
    TBkMode BkMode;
    TMapping Mapping;
    bool HasClip;
    TRect Clip;
  };
  TMapping CurrentMapping;
  bool HasClip = false;
  TRect Clip;
  std::vector<TState> SavedStates;
};

// Where the top-left corner of text of the given extent and ascent lies,
// relative to TextOut's (x, y) and along the text (before any turn), under
// alignment align.
TPoint AlignedTextOffset(unsigned align, TSize extent, int ascent);
