/*
 * Turns drawing calls into EMF records, appended to one buffer, and joins them to a header when
 * the canvas is closed. Each drawing method first writes out the pending run of lines, then brings
 * pen, brush, font or text state up to date, widens the bounds and appends its own record. The
 * last state written is remembered, so a record goes out only when a value changes. Close builds
 * the header last, because it needs the final bounds, record count and handle table size, and only
 * then hands the bytes to the metafile.
 */
#include "MetafileCanvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Metafile.h"

using namespace emf;

namespace {
// The mask clears the top byte, leaving the 24 colour bits that the records hold.
uint32_t ColorRef(TColor c) { return static_cast<uint32_t>(ColorToRGB(c)) & 0xFFFFFF; }

uint32_t PenStyleCode(TPenStyle s) {
  switch (s) {
    case TPenStyle::psSolid: return PS_SOLID;
    case TPenStyle::psDash: return PS_DASH;
    case TPenStyle::psDot: return PS_DOT;
    case TPenStyle::psDashDot: return PS_DASHDOT;
    case TPenStyle::psDashDotDot: return PS_DASHDOTDOT;
    case TPenStyle::psClear: return PS_NULL;
  }
  return PS_SOLID;
}

uint32_t HatchCode(TBrushStyle s) {
  switch (s) {
    case TBrushStyle::bsHorizontal: return HS_HORIZONTAL;
    case TBrushStyle::bsVertical: return HS_VERTICAL;
    case TBrushStyle::bsFDiagonal: return HS_FDIAGONAL;
    case TBrushStyle::bsBDiagonal: return HS_BDIAGONAL;
    case TBrushStyle::bsCross: return HS_CROSS;
    case TBrushStyle::bsDiagCross: return HS_DIAGCROSS;
    default: return HS_HORIZONTAL;
  }
}

// A single coordinate outside -32768..32767 sends the whole figure to the 32-bit record, as one
// record cannot mix the two sizes.
bool Fits16(const std::vector<TPoint>& points) {
  for (const auto& p : points)
    if (p.X < std::numeric_limits<int16_t>::min() || p.X > std::numeric_limits<int16_t>::max() ||
        p.Y < std::numeric_limits<int16_t>::min() || p.Y > std::numeric_limits<int16_t>::max())
      return false;
  return true;
}

void PutRect(TWriter& w, const TRect& r) {
  w.I32(r.Left);
  w.I32(r.Top);
  w.I32(r.Right);
  w.I32(r.Bottom);
}
}  // namespace

TMetafileCanvas::TMetafileCanvas(TMetafile& metafile, TFontMetrics& metrics, const std::string& creator,
                                 const std::string& description, TReferenceDevice device)
    : Target(metafile), Metrics(metrics), Device(device), Creator(creator), Description(description) {
  // These values are divisors and sizes in Close, so zero or negative ones are replaced before
  // anything uses them.
  if (Device.PixelsPerInchX <= 0) Device.PixelsPerInchX = 96;
  if (Device.PixelsPerInchY <= 0) Device.PixelsPerInchY = 96;
  if (Device.WidthPixels <= 0) Device.WidthPixels = 1920;
  if (Device.HeightPixels <= 0) Device.HeightPixels = 1440;
}

// A failure in Close is swallowed here, so a caller who must know about it has to call Close
// itself. After that, the call here returns at once.
TMetafileCanvas::~TMetafileCanvas() {
  try {
    Close();
  } catch (...) {
    // A destructor must not throw; an unfinished metafile stays empty.
  }
}

// Writes the type and a zero in place of the size, which EndRecord fills in. The result is an
// offset, not a pointer, because the buffer may move as it grows. Finish one record before
// beginning the next: the size is counted from start to the end of the buffer.
size_t TMetafileCanvas::BeginRecord(uint32_t type) {
  const size_t start = Out.Bytes.size();
  Out.U32(type);
  Out.U32(0);
  return start;
}

void TMetafileCanvas::EndRecord(size_t start) {
  // Padding comes before the size is taken because the size includes it, and it leaves the next
  // record on a four-byte boundary.
  Out.Pad4();
  Out.PutU32(start + 4, static_cast<uint32_t>(Out.Bytes.size() - start));
  ++RecordCount;
}

void TMetafileCanvas::Simple(uint32_t type, uint32_t value) {
  const size_t r = BeginRecord(type);
  Out.U32(value);
  EndRecord(r);
}

// Gives out the lowest free index, starting at 1. The table never shrinks, so its length is the
// highest number of slots ever needed, reserved index 0 included, and Close writes it as the
// header's handle count.
uint32_t TMetafileCanvas::NewHandle() {
  for (uint32_t i = 1; i < HandleUsed.size(); ++i)
    if (!HandleUsed[i]) {
      HandleUsed[i] = true;
      return i;
    }
  HandleUsed.push_back(true);
  return static_cast<uint32_t>(HandleUsed.size() - 1);
}

// Handle 0 stands for a stock object, which has no slot to free. Callers select the replacement
// first, so an object is not deleted while it is still selected.
void TMetafileCanvas::DeleteHandle(uint32_t handle) {
  if (handle == 0) return;
  Simple(EMR_DELETEOBJECT, handle);
  HandleUsed[handle] = false;
}

// The cached value starts as R2_COPYPEN, so a picture that never uses another mode gets no such
// record.
void TMetafileCanvas::SetRop2(uint32_t rop) {
  if (rop == Rop2Set) return;
  Simple(EMR_SETROP2, rop);
  Rop2Set = rop;
}

void TMetafileCanvas::SelectNullPen() {
  // PenKnown is false until the first selection, which forces that record out whatever the cached
  // fields hold.
  if (PenKnown && NullPenSelected) return;
  Simple(EMR_SELECTOBJECT, STOCK_OBJECT | NULL_PEN);
  DeleteHandle(PenHandle);
  PenHandle = 0;
  PenKnown = NullPenSelected = true;
}

// The pen's mode is written as the drawing mode, apart from the pen object. The copy kept for
// comparison therefore has its mode set to pmCopy: switching only between copy and not-xor reuses
// the same pen.
void TMetafileCanvas::SelectPen(const TPen& pen) {
  SetRop2(pen.Mode == TPenMode::pmNotXor ? R2_NOTXORPEN : R2_COPYPEN);
  if (pen.Style == TPenStyle::psClear) return SelectNullPen();
  TPen p = pen;
  p.Mode = TPenMode::pmCopy;
  if (PenKnown && !NullPenSelected && SelectedPen == p) return;
  // The new pen takes a slot while the old one still holds its own. With pen 1 and brush 2 in use,
  // the next pen gets 3; then 1 is freed for whatever comes after.
  const uint32_t h = NewHandle();
  size_t r = BeginRecord(EMR_CREATEPEN);
  Out.U32(h);
  Out.U32(PenStyleCode(p.Style));
  Out.I32(std::max(1, p.Width));
  // The width is stored as a point, of which only the first number counts.
  Out.I32(0);
  Out.U32(ColorRef(p.Color));
  EndRecord(r);
  Simple(EMR_SELECTOBJECT, h);
  DeleteHandle(PenHandle);
  PenHandle = h;
  SelectedPen = p;
  PenKnown = true;
  NullPenSelected = false;
}

void TMetafileCanvas::SelectBrush(const TBrush& brush) {
  TBrush b = brush;
  if (!b.Paints()) b = TBrush{clNone, TBrushStyle::bsClear};  // every clear brush is the same
  if (BrushKnown && SelectedBrush == b) return;
  uint32_t h = 0;
  // A brush that paints nothing uses the stock null brush. It needs no creation record and leaves
  // BrushHandle at 0, so there is nothing to delete later.
  if (!b.Paints()) {
    Simple(EMR_SELECTOBJECT, STOCK_OBJECT | NULL_BRUSH);
  } else {
    h = NewHandle();
    size_t r = BeginRecord(EMR_CREATEBRUSHINDIRECT);
    Out.U32(h);
    Out.U32(b.Style == TBrushStyle::bsSolid ? BS_SOLID : BS_HATCHED);
    Out.U32(ColorRef(b.Color));
    Out.U32(b.Style == TBrushStyle::bsSolid ? 0 : HatchCode(b.Style));
    EndRecord(r);
    Simple(EMR_SELECTOBJECT, h);
  }
  DeleteHandle(BrushHandle);
  BrushHandle = h;
  SelectedBrush = b;
  BrushKnown = true;
}

TFont TMetafileCanvas::Resolved() const {
  TFont f = Font;
  // Points become pixels of the reference device: size 10 gives -13 at 96 per inch and -83 at 600.
  // A height already set is left alone.
  if (f.Height == 0) f.Height = -static_cast<int>(std::lround(f.Size * Device.PixelsPerInchY / 72.0));
  // Zero would ask the reader for a default height, so a size that rounds to nothing becomes one
  // pixel.
  if (f.Height == 0) f.Height = -1;
  return f;
}

void TMetafileCanvas::SelectFont() {
  TFont f = Resolved();
  f.Color = clBlack;  // the text colour is a state of its own
  if (FontKnown && SelectedFont == f) return;
  const uint32_t h = NewHandle();
  size_t r = BeginRecord(EMR_EXTCREATEFONTINDIRECTW);
  Out.U32(h);
  Out.I32(-std::abs(f.Height));  // negative: the character height, not the cell's
  Out.I32(0);
  Out.I32(f.Orientation);  // escapement
  // In the compatible graphics mode that WriteText names, both angles must be equal.
  Out.I32(f.Orientation);  // orientation of each character
  Out.I32((f.Style & fsBold) ? FW_BOLD : FW_NORMAL);
  Out.U8((f.Style & fsItalic) ? 1 : 0);
  Out.U8((f.Style & fsUnderline) ? 1 : 0);
  Out.U8((f.Style & fsStrikeOut) ? 1 : 0);
  Out.U8(DEFAULT_CHARSET);
  Out.U8(0);  // output precision
  Out.U8(0);  // clip precision
  Out.U8(0);  // quality
  Out.U8(0);  // pitch and family
  std::u16string face = Utf8ToUtf16(f.Name);
  // The name field has a fixed length. Cutting to one less than that and then filling with zeros
  // leaves at least one zero as the terminator.
  face.resize(std::min(face.size(), FACE_NAME_CHARS - 1));
  face.resize(FACE_NAME_CHARS, 0);
  for (char16_t c : face) Out.U16(c);
  EndRecord(r);
  Simple(EMR_SELECTOBJECT, h);
  DeleteHandle(FontHandle);
  FontHandle = h;
  SelectedFont = f;
  FontKnown = true;
}

// Each value is stored in the cache by the same expression that writes it, so the two stay
// together. The cached values start out as the device's defaults, so untouched defaults cost no
// record. The background colour is written only for opaque text, since transparent text does not
// use it.
void TMetafileCanvas::SetTextColorAndBackground(bool opaque) {
  const uint32_t text = ColorRef(Font.Color);
  if (text != TextColorSet) Simple(EMR_SETTEXTCOLOR, TextColorSet = text);
  const uint32_t mode = opaque ? OPAQUE : TRANSPARENT;
  if (mode != BkModeSet) Simple(EMR_SETBKMODE, BkModeSet = mode);
  if (opaque) {
    const uint32_t bk = ColorRef(Brush.Color);
    if (bk != BkColorSet) Simple(EMR_SETBKCOLOR, BkColorSet = bk);
  }
  const uint32_t align = TextAlign & (TA_HORIZONTAL_MASK | TA_VERTICAL_MASK);
  if (align != TextAlignSet) Simple(EMR_SETTEXTALIGN, TextAlignSet = align);
}

// Corners may come in either order. They are sorted again after the mapping, because a mapping
// with a negative extent swaps left with right or top with bottom.
void TMetafileCanvas::AddBounds(int x1, int y1, int x2, int y2, int grow) {
  TPoint a = LogicalToDevice({std::min(x1, x2), std::min(y1, y2)});
  TPoint b = LogicalToDevice({std::max(x1, x2), std::max(y1, y2)});
  // Far points map to the int range's edge, where the pen's reach must not
  // wrap round.
  const double reach = grow;
  TRect box{SaturatedInt(std::min(a.X, b.X) - reach), SaturatedInt(std::min(a.Y, b.Y) - reach),
            SaturatedInt(std::max(a.X, b.X) + reach), SaturatedInt(std::max(a.Y, b.Y) + reach)};
  // The first box is taken as it is. Joining it to the empty starting box would pull the origin
  // into every picture.
  if (!HasBounds) {
    BoundsBox = box;
    HasBounds = true;
    return;
  }
  BoundsBox.Left = std::min(BoundsBox.Left, box.Left);
  BoundsBox.Top = std::min(BoundsBox.Top, box.Top);
  BoundsBox.Right = std::max(BoundsBox.Right, box.Right);
  BoundsBox.Bottom = std::max(BoundsBox.Bottom, box.Bottom);
}

// The box in the record stays in logical units, while AddBounds collects device pixels for the
// header. The pen's reach comes from the member Pen, so that must be the pen of this figure: width
// 3 adds 1 on each side, width 1 adds nothing. The caller selects pen and brush beforehand.
void TMetafileCanvas::WritePoly(uint32_t type16, uint32_t type32, const std::vector<TPoint>& points) {
  if (points.empty()) return;
  TRect box{points[0].X, points[0].Y, points[0].X, points[0].Y};
  for (const auto& p : points) {
    box.Left = std::min(box.Left, p.X);
    box.Top = std::min(box.Top, p.Y);
    box.Right = std::max(box.Right, p.X);
    box.Bottom = std::max(box.Bottom, p.Y);
  }
  const int grow = Pen.Style == TPenStyle::psClear ? 0 : std::max(1, Pen.Width) / 2;
  AddBounds(box.Left, box.Top, box.Right, box.Bottom, grow);
  const bool small = Fits16(points);
  size_t r = BeginRecord(small ? type16 : type32);
  PutRect(Out, box);
  Out.U32(static_cast<uint32_t>(points.size()));
  for (const auto& p : points) {
    if (small) {
      Out.I16(static_cast<int16_t>(p.X));
      Out.I16(static_cast<int16_t>(p.Y));
    } else {
      Out.I32(p.X);
      Out.I32(p.Y);
    }
  }
  EndRecord(r);
}

// Must run before any other record is appended, or the waiting lines would be replayed after
// things drawn later. It uses PendingPen, since Pen may have been changed after the lines were
// drawn.
void TMetafileCanvas::FlushLines() {
  if (PendingLine.empty()) return;
  SelectPen(PendingPen);
  const TPen saved = Pen;
  Pen = PendingPen;  // for the bounds' pen width
  WritePoly(EMR_POLYLINE16, EMR_POLYLINE, PendingLine);
  Pen = saved;
  PendingLine.clear();
}

// Writes no record for the new line yet. A line that starts where the last one ended, in an equal
// pen, only adds a point: (0,0)-(10,0) followed by (10,0)-(10,5) becomes one polyline of three
// points. Anything else flushes the run and starts a new one.
void TMetafileCanvas::DrawLine(int x1, int y1, int x2, int y2) {
  if (Closed) return;
  if (!PendingLine.empty() && PendingPen == Pen && PendingLine.back() == TPoint{x1, y1}) {
    PendingLine.push_back({x2, y2});
    return;
  }
  FlushLines();
  PendingPen = Pen;
  PendingLine = {{x1, y1}, {x2, y2}};
}

void TMetafileCanvas::Shape(uint32_t type, int x1, int y1, int x2, int y2) {
  if (Closed) return;
  FlushLines();
  // Selections append records of their own, so they have to be finished before BeginRecord opens
  // this one.
  SelectPen(Pen);
  SelectBrush(Brush);
  // The right and bottom edges are exclusive but the bounds are inclusive: a shape from 0 to 10
  // covers pixels 0 to 9.
  AddBounds(x1, y1, x2 - 1, y2 - 1, 0);
  size_t r = BeginRecord(type);
  PutRect(Out, {x1, y1, x2, y2});
  EndRecord(r);
}

void TMetafileCanvas::Rectangle(int x1, int y1, int x2, int y2) { Shape(EMR_RECTANGLE, x1, y1, x2, y2); }

void TMetafileCanvas::FillRect(const TRect& rc) {
  if (Closed || !Brush.Paints() || rc.IsEmpty()) return;
  FlushLines();
  SelectNullPen();
  // The null pen does not reset the drawing mode, which also governs fills. Without this a fill
  // after a not-xor line would be combined with what lies below it.
  SetRop2(R2_COPYPEN);
  SelectBrush(Brush);
  AddBounds(rc.Left, rc.Top, rc.Right - 1, rc.Bottom - 1, 0);
  // Without a pen the device fills one pixel less to the right and below.
  size_t r = BeginRecord(EMR_RECTANGLE);
  // A fill of 0,0 to 10,5 is written as 0,0 to 11,6, while the bounds above end at 9,4.
  PutRect(Out, {rc.Left, rc.Top, rc.Right + 1, rc.Bottom + 1});
  EndRecord(r);
}

void TMetafileCanvas::Ellipse(int x1, int y1, int x2, int y2) { Shape(EMR_ELLIPSE, x1, y1, x2, y2); }

void TMetafileCanvas::Polygon(const std::vector<TPoint>& points) {
  if (Closed || points.empty()) return;
  FlushLines();
  SelectPen(Pen);
  SelectBrush(Brush);
  WritePoly(EMR_POLYGON16, EMR_POLYGON, points);
}

void TMetafileCanvas::Polyline(const std::vector<TPoint>& points) {
  // A single point makes no line, so it is dropped before anything is flushed or selected.
  if (Closed || points.size() < 2) return;
  FlushLines();
  SelectPen(Pen);
  WritePoly(EMR_POLYLINE16, EMR_POLYLINE, points);
}

// The colour travels in the record itself, so neither pen nor brush is selected.
void TMetafileCanvas::SetPixel(int x, int y, TColor color) {
  if (Closed) return;
  FlushLines();
  AddBounds(x, y, x, y, 0);
  size_t r = BeginRecord(EMR_SETPIXELV);
  Out.I32(x);
  Out.I32(y);
  Out.U32(ColorRef(color));
  EndRecord(r);
}

// Records the text with its font, its measured box and the width of each character. Colours,
// background mode and alignment must already be set by the caller, because TextOut and TextRect
// differ in them.
void TMetafileCanvas::WriteText(int x, int y, const std::string& text, uint32_t options,
                                const TRect& clip) {
  SelectFont();
  SetRop2(R2_COPYPEN);
  const TFont f = Resolved();
  const std::u16string units = Utf8ToUtf16(text);
  // Advances per UTF-16 unit, so readers without our font metrics place
  // the characters where we measured them.
  std::vector<int32_t> dx;
  dx.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    // A surrogate pair is measured as one character. Its first unit carries the whole width and
    // the second gets 0, so dx keeps exactly one entry per unit, as the record's character count
    // requires.
    const bool pairStart = units[i] >= 0xD800 && units[i] < 0xDC00 && i + 1 < units.size();
    const std::u16string one = units.substr(i, pairStart ? 2 : 1);
    dx.push_back(Metrics.TextExtent(f, Utf16ToUtf8(one)).cx);
    if (pairStart) {
      dx.push_back(0);
      ++i;
    }
  }
  const TSize extent = Metrics.TextExtent(f, text);
  const TPoint at = AlignedTextOffset(TextAlign, extent, Metrics.Ascent(f));
  // The box of the text, turned about (x, y) like the text.
  const double angle = Font.Orientation * M_PI / 1800.0;
  const double c = std::cos(angle), s = std::sin(angle);
  // Starting from (x, y) keeps the reference point inside the box, wherever the alignment puts the
  // text.
  int minX = x, minY = y, maxX = x, maxY = y;
  for (const TPoint corner : {TPoint{at.X, at.Y}, TPoint{at.X + extent.cx, at.Y},
                              TPoint{at.X, at.Y + extent.cy},
                              TPoint{at.X + extent.cx, at.Y + extent.cy}}) {
    const int px = SaturatedInt(x + std::round(corner.X * c + corner.Y * s));
    const int py = SaturatedInt(y + std::round(-corner.X * s + corner.Y * c));
    minX = std::min(minX, px);
    minY = std::min(minY, py);
    maxX = std::max(maxX, px);
    maxY = std::max(maxY, py);
  }
  AddBounds(minX, minY, maxX, maxY, 0);
  const TRect box{minX, minY, maxX, maxY};

  // The fixed part, type and size included, takes 76 bytes. The string follows, padded to four
  // bytes, then the advances: three units are 6 bytes, padded to 8, so the advances begin at 84.
  // This must agree with the Pad4 after the string.
  const uint32_t fixedSize = 76;
  const uint32_t stringBytes = static_cast<uint32_t>(units.size() * 2);
  const uint32_t offDx = fixedSize + ((stringBytes + 3) & ~3u);
  size_t r = BeginRecord(EMR_EXTTEXTOUTW);
  PutRect(Out, box);
  Out.U32(GM_COMPATIBLE);
  Out.F32(0);
  Out.F32(0);
  Out.I32(x);
  Out.I32(y);
  Out.U32(static_cast<uint32_t>(units.size()));
  Out.U32(fixedSize);
  Out.U32(options);
  PutRect(Out, clip);
  Out.U32(offDx);
  for (char16_t u : units) Out.U16(u);
  Out.Pad4();
  for (int32_t d : dx) Out.I32(d);
  EndRecord(r);
}

void TMetafileCanvas::TextOut(int x, int y, const std::string& text) {
  if (Closed) return;
  FlushLines();
  // A brush that paints nothing has no colour to put behind the text, so the text is then
  // transparent even in opaque mode.
  SetTextColorAndBackground(BkMode == TBkMode::bmOpaque && Brush.Paints());
  WriteText(x, y, text, 0, TRect{});
}

void TMetafileCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  if (Closed) return;
  FillRect(r);
  // FillRect returns without flushing when the brush is clear or the rectangle empty, so waiting
  // lines may still be there.
  FlushLines();
  SetTextColorAndBackground(false);
  // The clip belongs to this one record, so the canvas's own clip region is left as it was.
  WriteText(x, y, text, ETO_CLIPPED, r);
}

// The three measuring methods use the same resolved font as WriteText, so a layout computed from
// them matches the recorded text.
TSize TMetafileCanvas::TextExtent(const std::string& text) { return Metrics.TextExtent(Resolved(), text); }

int TMetafileCanvas::FontAscent() { return Metrics.Ascent(Resolved()); }

int TMetafileCanvas::FontDescent() { return Metrics.Descent(Resolved()); }

void TMetafileCanvas::SetClipRect(const TRect& rc) {
  TCanvas::SetClipRect(rc);
  if (Closed) return;
  // Lines still waiting were drawn under the former clip, so their record has to come before the
  // new region.
  FlushLines();
  size_t r = BeginRecord(EMR_EXTSELECTCLIPRGN);
  Out.U32(48);  // region data: its header and one rectangle
  Out.U32(RGN_COPY);
  Out.U32(32);  // header size
  Out.U32(1);   // rectangles
  Out.U32(1);   // one of them
  Out.U32(16);  // their bytes
  // Written twice: first as the region's bounds, which end its 32-byte header, then as its only
  // rectangle. With one rectangle the two are equal.
  PutRect(Out, rc);
  PutRect(Out, rc);
  EndRecord(r);
}

void TMetafileCanvas::ClearClipRect() {
  TCanvas::ClearClipRect();
  if (Closed) return;
  FlushLines();
  size_t r = BeginRecord(EMR_EXTSELECTCLIPRGN);
  Out.U32(0);  // no region: the default clip
  Out.U32(RGN_COPY);
  EndRecord(r);
}

void TMetafileCanvas::SetMapping(const TMapping& m) {
  TCanvas::SetMapping(m);
  if (Closed) return;
  FlushLines();
  auto pair = [this](uint32_t type, int a, int b) {
    size_t r = BeginRecord(type);
    Out.I32(a);
    Out.I32(b);
    EndRecord(r);
  };
  if (m.IsIdentity()) {
    // The device is still in its default mode, so there is nothing to undo.
    if (!MapModeAnisotropic) return;
    // This mode has fixed extents, so only the origins below remain to be set back.
    Simple(EMR_SETMAPMODE, MM_TEXT);
    MapModeAnisotropic = false;
  } else {
    // The mode comes before the extents, because extents set in the text mode are ignored.
    if (!MapModeAnisotropic) Simple(EMR_SETMAPMODE, MM_ANISOTROPIC);
    MapModeAnisotropic = true;
    pair(EMR_SETWINDOWEXTEX, m.WindowExt.cx, m.WindowExt.cy);
    pair(EMR_SETVIEWPORTEXTEX, m.ViewportExt.cx, m.ViewportExt.cy);
  }
  pair(EMR_SETWINDOWORGEX, m.WindowOrg.X, m.WindowOrg.Y);
  pair(EMR_SETVIEWPORTORGEX, m.ViewportOrg.X, m.ViewportOrg.Y);
}

void TMetafileCanvas::StretchDrawPixels(const TRect& rc, const std::vector<uint32_t>& argb, int width,
                                        int height) {
  if (Closed || width <= 0 || height <= 0 ||
      argb.size() < static_cast<size_t>(width) * static_cast<size_t>(height))
    return;
  FlushLines();
  AddBounds(rc.Left, rc.Top, rc.Right - 1, rc.Bottom - 1, 0);
  const uint32_t bitsBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4;
  size_t r = BeginRecord(EMR_STRETCHDIBITS);
  PutRect(Out, {rc.Left, rc.Top, rc.Right - 1, rc.Bottom - 1});
  Out.I32(rc.Left);
  Out.I32(rc.Top);
  Out.I32(0);
  Out.I32(0);
  Out.I32(width);
  Out.I32(height);
  // The fixed fields, with type and size, end at 80; the 40-byte bitmap header follows, so the
  // pixels begin at 120.
  Out.U32(80);   // bitmap header offset
  Out.U32(40);   // its size
  Out.U32(120);  // bits offset
  Out.U32(bitsBytes);
  Out.U32(DIB_RGB_COLORS);
  Out.U32(SRCCOPY);
  Out.I32(rc.Width());
  Out.I32(rc.Height());
  Out.U32(40);
  Out.I32(width);
  Out.I32(height);  // positive: rows from the bottom up
  Out.U16(1);
  Out.U16(32);
  Out.U32(BI_RGB);
  Out.U32(bitsBytes);
  Out.I32(0);
  Out.I32(0);
  Out.U32(0);
  Out.U32(0);
  // The source holds its top row first and the bitmap wants the bottom row first, so rows go out
  // in reverse while columns keep their order.
  for (int row = height - 1; row >= 0; --row)
    for (int col = 0; col < width; ++col) Out.U32(argb[static_cast<size_t>(row) * width + col]);
  EndRecord(r);
}

void TMetafileCanvas::Close() {
  if (Closed) return;
  FlushLines();
  // Set after the flush and before the rest, so a second call, such as the destructor's, adds no
  // second end record.
  Closed = true;
  {
    size_t r = BeginRecord(EMR_EOF);
    Out.U32(0);   // no palette
    Out.U32(16);  // where one would start
    Out.U32(20);  // this record's size, repeated at its end
    EndRecord(r);
  }
  // The bounds are inclusive, so a right edge of -1 says that nothing was drawn, where 0 would
  // mean one pixel.
  const TRect bounds = HasBounds ? BoundsBox : TRect{0, 0, -1, -1};
  TRect frame;
  auto toFrame = [this](const TRect& pixels) {
    auto one = [](int v, int ppi) { return SaturatedInt(v * 2540.0 / ppi); };
    return TRect{one(pixels.Left, Device.PixelsPerInchX), one(pixels.Top, Device.PixelsPerInchY),
                 one(pixels.Right, Device.PixelsPerInchX), one(pixels.Bottom, Device.PixelsPerInchY)};
  };
  // The frame comes from FramePixels if set, else from the metafile's own size, else from what was
  // drawn.
  if (FramePixels) {
    frame = toFrame(*FramePixels);
  } else if (Target.Width > 0 && Target.Height > 0) {
    frame = {0, 0, ScreenPixelsToFrame(Target.Width), ScreenPixelsToFrame(Target.Height)};
  } else if (HasBounds) {
    // Adding 1 turns the inclusive edge into a full width: bounds from 0 to 95 at 96 per inch give
    // 96 pixels, or 2540 hundredths of a millimetre. The sum is a double, so an edge at the int
    // limit does not overflow.
    frame = toFrame({bounds.Left, bounds.Top, SaturatedInt(bounds.Right + 1.0), SaturatedInt(bounds.Bottom + 1.0)});
  }
  // Worked out from the frame as LoadFromBytes does it, so the size is the same before saving and
  // after loading. A frame 600 pixels wide at 600 per inch becomes 96 screen pixels.
  Target.Width = FrameToScreenPixels(static_cast<int64_t>(frame.Right) - frame.Left);
  Target.Height = FrameToScreenPixels(static_cast<int64_t>(frame.Bottom) - frame.Top);

  std::u16string text;
  // Laid out the way ReadDescription takes it apart: "ab" and "cd" make seven units, the zeros
  // included. With both empty, the header gets length 0 and offset 0.
  if (!Creator.empty() || !Description.empty()) {
    text = Utf8ToUtf16(Creator);
    text.push_back(0);
    text += Utf8ToUtf16(Description);
    text.push_back(0);
    text.push_back(0);
  }
  TWriter h;
  h.U32(EMR_HEADER);
  h.U32(0);
  PutRect(h, bounds);
  PutRect(h, frame);
  h.U32(ENHMETA_SIGNATURE);
  h.U32(0x00010000);  // version
  h.U32(0);           // file size, below
  // The header is built in its own writer, not through BeginRecord, so it has to be added to the
  // count here.
  h.U32(RecordCount + 1);
  h.U16(static_cast<uint16_t>(std::min<size_t>(HandleUsed.size(), 0xFFFF)));
  h.U16(0);
  h.U32(static_cast<uint32_t>(text.size()));
  h.U32(text.empty() ? 0 : HEADER_SIZE);
  h.U32(0);  // palette entries
  h.I32(Device.WidthPixels);
  h.I32(Device.HeightPixels);
  // Whole millimetres lose precision: 4960 pixels at 600 per inch are written as 210 mm here and
  // as 209973 micrometres below. That is why ReadMetafileHeader prefers the latter.
  h.I32(static_cast<int32_t>(std::lround(Device.WidthPixels * 25.4 / Device.PixelsPerInchX)));
  h.I32(static_cast<int32_t>(std::lround(Device.HeightPixels * 25.4 / Device.PixelsPerInchY)));
  h.U32(0);  // no pixel format
  h.U32(0);
  h.U32(0);  // not OpenGL
  h.I32(static_cast<int32_t>(std::lround(Device.WidthPixels * 25400.0 / Device.PixelsPerInchX)));
  h.I32(static_cast<int32_t>(std::lround(Device.HeightPixels * 25400.0 / Device.PixelsPerInchY)));
  for (char16_t c : text) h.U16(c);
  h.Pad4();
  // The sizes at offsets 4 and 48 can be filled in only now, after the description and its
  // padding. The padding matters, as ReadMetafileHeader refuses a header size that is not a
  // multiple of four.
  h.PutU32(4, static_cast<uint32_t>(h.Bytes.size()));
  h.PutU32(48, static_cast<uint32_t>(h.Bytes.size() + Out.Bytes.size()));
  std::vector<uint8_t> all = std::move(h.Bytes);
  all.insert(all.end(), Out.Bytes.begin(), Out.Bytes.end());
  // The metafile's bytes are replaced only here, in one move, so an exception earlier in Close
  // leaves the former bytes in place.
  Target.Data = std::move(all);
  Out.Bytes.clear();
  Out.Bytes.shrink_to_fit();
}
