/*
 * Plays the records of an enhanced metafile onto a canvas, scaled so that the picture's frame
 * lands on a given rectangle. PlayMetafile reads the header, saves the canvas state and hands the
 * bytes to TPlayer, whose Run walks the records and passes them to Record. Record picks a handler
 * by type; handlers check the record's length, read fields at fixed offsets and either change the
 * device state S or draw. Points go through the world, page and device transforms before they
 * reach the canvas. Pens and brushes are set on the canvas just before drawing, while a clip
 * change is applied at once. Between the start and end of a path, lines and shapes are collected
 * in Path for a later fill, stroke or clip record.
 */
#include "MetafilePlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "EmfFormat.h"
#include "Metafile.h"

using namespace emf;

namespace {

// Bounds that keep hostile values from overflowing integer coordinates or
// making the target allocate without limit.
constexpr double CoordinateLimit = 1.0e8;
// Applied after scaling, so a large transform in the metafile cannot push a font height or pen
// width past these pixel counts.
constexpr int MaxFontPixels = 20000;
constexpr int MaxPenPixels = 10000;
// Each saved state is a full copy of TDcState; save records beyond this number are ignored.
constexpr size_t MaxSavedStates = 4096;
constexpr int MaxBitmapSide = 1 << 15;
constexpr uint32_t MaxHandles = 65536;
constexpr int BezierSteps = 16;  // line pieces per curve segment
constexpr int EllipseSteps = 64;  // sides of an ellipse in a path

// Uses row vectors: x' = x * M11 + y * M21 + Dx and y' = x * M12 + y * M22 + Dy. The defaults are
// the identity.
struct TXform {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
  // This transform followed by b.
  TXform Then(const TXform& b) const {
    // Order matters. Scaling by 2 and then shifting by 10 gives Dx = 10 and takes x = 3 to 16;
    // shifting first gives Dx = 10 * 2 = 20 and takes it to 26.
    return {M11 * b.M11 + M12 * b.M21, M11 * b.M12 + M12 * b.M22, M21 * b.M11 + M22 * b.M21,
            M21 * b.M12 + M22 * b.M22, Dx * b.M11 + Dy * b.M21 + b.Dx, Dx * b.M12 + Dy * b.M22 + b.Dy};
  }
};

enum class TObjectKind { None, Pen, Brush, Font };

struct TPenObject {
  // Kept beside Style because DrawShape sizes a rectangle differently when there is no pen.
  bool Null = false;
  TPenStyle Style = TPenStyle::psSolid;
  int Width = 0;  // logical units; 0 is one device pixel
  TColor Color = clBlack;
};

struct TFontObject {
  std::string Name = "Arial";
  int Height = 0;  // logical units; 0 for the default
  // Tenths of a degree, reduced to less than one full turn when the font is created.
  int Escapement = 0;
  unsigned Style = 0;
};

// Kind tells which one of the three values counts; the other two keep their defaults.
struct TObject {
  TObjectKind Kind = TObjectKind::None;
  TPenObject Pen;
  TBrush Brush;
  TFontObject Font;
};

// A figure of a path, in target coordinates.
struct TFigure {
  std::vector<TPoint> Points;
  bool Closed = false;
};

// All that a save record stores and a restore record brings back, as one plain copy. Selected
// objects are held by value, so deleting or replacing a handle later does not change what is
// selected. The path is not part of it.
struct TDcState {
  TPenObject Pen;
  TBrush Brush{clWhite, TBrushStyle::bsSolid};
  TFontObject Font;
  TColor TextColor = clBlack;
  TColor BkColor = clWhite;
  uint32_t BkMode = OPAQUE;
  uint32_t TextAlign = 0;
  uint32_t Rop2 = R2_COPYPEN;
  uint32_t MapMode = MM_TEXT;
  // The extents matter only in the isotropic and anisotropic modes; the origins are used in every
  // mode.
  double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
  double VpOrgX = 0, VpOrgY = 0, VpExtX = 1, VpExtY = 1;
  TXform World;
  // While false, Clip has no meaning and only the clip the target came with applies.
  bool HasClip = false;
  TRect Clip;  // target logical units
  // The current position stays in logical units, so a transform set later changes where the next
  // line starts on the target.
  double CurX = 0, CurY = 0;
};

TColor ColorFromRef(uint32_t ref) { return static_cast<TColor>(ref & 0xFFFFFF); }

// Limiting the value before rounding keeps it inside int, with room to subtract two coordinates:
// 3.0e9 becomes 100000000.
int Clamp(double v) {
  return static_cast<int>(std::lround(std::clamp(v, -CoordinateLimit, CoordinateLimit)));
}

// Mapping can flip an axis, as the metric modes do with y, so corners are sorted again before they
// are used as a rectangle.
TRect Normalized(int x1, int y1, int x2, int y2) {
  return TRect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
}

// The state of one playback. The metafile bytes and the canvas are only referred to, not copied,
// so both must outlive the player.
class TPlayer {
public:
  TPlayer(TCanvas& canvas, const uint8_t* data, size_t size, const TMetafileHeader& header,
          const TRect& dest);
  void Run();

private:
  TCanvas& Target;
  const uint8_t* Data;
  size_t Size;
  TMetafileHeader Header;
  // From reference-device pixels to target coordinates; set once by the constructor and the same
  // for every record.
  TXform DeviceToDest;
  // Stay at 1 when both the frame and the bounds are empty, which also avoids a division by zero.
  double DestScaleX = 1, DestScaleY = 1;
  // The clip found on the target before playing. The metafile's own clips are cut to it, so they
  // can never widen it.
  bool TargetHadClip = false;
  TRect TargetClip;
  uint32_t HandleCount = 1;  // valid indexes are 1 .. HandleCount - 1
  std::unordered_map<uint32_t, TObject> Objects;  // only those created take room
  TDcState S;
  std::vector<TDcState> Saved;
  const uint8_t* R = nullptr;  // the record being played
  // Counts the eight bytes of type and size at the start of the record too, so the first field of
  // a record is at offset 8.
  uint32_t RSize = 0;
  // Between the start and end of a path, drawing adds to the path instead.
  bool InPath = false;
  // True while the last figure of Path may still be continued by a line or curve from the current
  // position.
  bool FigureOpen = false;
  std::vector<TFigure> Path;

  TXform PageToDevice() const;
  TXform LogicalToDest() const { return S.World.Then(PageToDevice()).Then(DeviceToDest); }
  TPoint Map(double x, double y) const;
  TPoint MapDevice(double x, double y) const;
  double ScaleX() const;
  double ScaleY() const;

  void ApplyPen();
  void ApplyBrush();
  void ApplyClip();
  void Record(uint32_t type);
  // Handlers call this before reading fixed fields; the variable parts, such as points, strings
  // and bitmaps, have checks of their own.
  bool Need(uint64_t bytes) const { return RSize >= bytes; }
  TRect RectAt(size_t at) const {
    return TRect{I32At(R, at), I32At(R, at + 4), I32At(R, at + 8), I32At(R, at + 12)};
  }
  bool ReadPoints(size_t at, uint32_t count, bool small, std::vector<TPoint>& out) const;
  void DrawPoly(uint32_t type, bool small);
  void DrawPolyPoly(bool polygon, bool small);
  void DrawShape(uint32_t type);
  void DrawText(bool wide);
  void DrawBitmap(uint32_t type);
  void SelectClipRegion();
  void Restore(int32_t which);
  TObject* ObjectAt(uint32_t index);
  void CreatePen(bool extended);
  void CreateBrush();
  void CreateFont();
  void SelectObject(uint32_t index);
  void AddToPath(const std::vector<TPoint>& points, bool continues, bool closed);
  void DrawPath(uint32_t type);
  void ClipToPath();
};

TPlayer::TPlayer(TCanvas& canvas, const uint8_t* data, size_t size, const TMetafileHeader& header,
                 const TRect& dest)
    : Target(canvas), Data(data), Size(size), Header(header) {
  // The frame, in reference-device pixels, lands on dest; an empty frame
  // falls back to the bounds.
  double x0 = Header.Frame.Left * Header.PixelsPerInchX() / 2540.0;
  // Frame values are hundredths of a millimetre, 2540 to the inch: at 96 pixels per inch, 5080
  // becomes pixel 192.
  double y0 = Header.Frame.Top * Header.PixelsPerInchY() / 2540.0;
  double x1 = Header.Frame.Right * Header.PixelsPerInchX() / 2540.0;
  double y1 = Header.Frame.Bottom * Header.PixelsPerInchY() / 2540.0;
  // Written as negated comparisons so that a NaN also leads to the bounds.
  if (!(x1 > x0) || !(y1 > y0)) {
    x0 = Header.Bounds.Left;
    y0 = Header.Bounds.Top;
    // The bounds include their last pixel, so 0 to 99 is 100 pixels wide.
    x1 = Header.Bounds.Right + 1.0;
    y1 = Header.Bounds.Bottom + 1.0;
  }
  if (x1 > x0 && y1 > y0) {
    DestScaleX = dest.Width() / (x1 - x0);
    DestScaleY = dest.Height() / (y1 - y0);
  }
  // The offsets make the source corner land on the corner of dest: with x0 = 10, a scale of 2 and
  // dest.Left = 100, Dx is 80 and x = 10 maps to 100.
  DeviceToDest = {DestScaleX, 0, 0, DestScaleY, dest.Left - x0 * DestScaleX, dest.Top - y0 * DestScaleY};
  // At least 1, so that HandleCount - 1 cannot wrap; a count of 1 means that no index is valid.
  HandleCount = std::min<uint32_t>(std::max<uint32_t>(Header.Handles, 1), MaxHandles);
  // Must be read before any record plays, because ApplyClip replaces the target's clip.
  TargetHadClip = Target.GetClipRect(TargetClip);
}

// Worked out afresh from S on each call, so records that change the mode, origins or extents only
// need to store their values.
TXform TPlayer::PageToDevice() const {
  double sx = 1, sy = 1;
  const double ppiX = Header.PixelsPerInchX(), ppiY = Header.PixelsPerInchY();
  switch (S.MapMode) {
    // In the metric and English modes y grows upwards, hence the negative sy. A unit here is a
    // tenth of a millimetre, 254 to the inch: at 96 pixels per inch, x = 254 is pixel 96.
    case MM_LOMETRIC: sx = ppiX / 254.0; sy = -ppiY / 254.0; break;
    case MM_HIMETRIC: sx = ppiX / 2540.0; sy = -ppiY / 2540.0; break;
    case MM_LOENGLISH: sx = ppiX / 100.0; sy = -ppiY / 100.0; break;
    case MM_HIENGLISH: sx = ppiX / 1000.0; sy = -ppiY / 1000.0; break;
    case MM_TWIPS: sx = ppiX / 1440.0; sy = -ppiY / 1440.0; break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      // A window extent of zero would divide by zero, so that axis keeps a scale of 1.
      sx = S.WinExtX != 0 ? S.VpExtX / S.WinExtX : 1;
      sy = S.WinExtY != 0 ? S.VpExtY / S.WinExtY : 1;
      if (S.MapMode == MM_ISOTROPIC) {
        // Both axes take the smaller scale but keep their own direction: 2 and -3 become 2 and -2.
        const double m = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(m, sx);
        sy = std::copysign(m, sy);
      }
      break;
    default: break;
  }
  // Makes the window origin land on the viewport origin, since WinOrgX * sx cancels out. In
  // MM_TEXT the scales are 1 and only the origins act.
  return {sx, 0, 0, sy, S.VpOrgX - S.WinOrgX * sx, S.VpOrgY - S.WinOrgY * sy};
}

TPoint TPlayer::Map(double x, double y) const {
  const TXform t = LogicalToDest();
  return {Clamp(x * t.M11 + y * t.M21 + t.Dx), Clamp(x * t.M12 + y * t.M22 + t.Dy)};
}

// For region data, which is already in device pixels and must skip the world and page transforms.
// DeviceToDest has no rotation, so the cross terms can be left out.
TPoint TPlayer::MapDevice(double x, double y) const {
  return {Clamp(x * DeviceToDest.M11 + DeviceToDest.Dx), Clamp(y * DeviceToDest.M22 + DeviceToDest.Dy)};
}

// Length of a logical unit along x once mapped. A rotation does not disturb it: M11 = 0 and M12 =
// 2 still give 2. ScaleY does the same for y.
double TPlayer::ScaleX() const {
  const TXform t = LogicalToDest();
  return std::hypot(t.M11, t.M12);
}

double TPlayer::ScaleY() const {
  const TXform t = LogicalToDest();
  return std::hypot(t.M21, t.M22);
}

// Builds the target's pen from S; it has to run before each drawing step because select and mode
// records change only S.
void TPlayer::ApplyPen() {
  TPen p;
  p.Color = S.Pen.Color;
  p.Style = S.Pen.Null ? TPenStyle::psClear : S.Pen.Style;
  const double w = S.Pen.Width * ScaleX();
  // Zero width means one pixel, and thin pens do not vanish: a width of 3 at a scale of 0.1 rounds
  // to 0 and is raised to 1.
  p.Width = S.Pen.Width <= 0 ? 1 : std::clamp(static_cast<int>(std::lround(w)), 1, MaxPenPixels);
  // Only this raster operation gets a mode of its own; the others draw as a plain copy.
  p.Mode = S.Rop2 == R2_NOTXORPEN ? TPenMode::pmNotXor : TPenMode::pmCopy;
  Target.Pen = p;
}

void TPlayer::ApplyBrush() { Target.Brush = S.Brush; }

// Must be called after every change of S.HasClip or S.Clip. The cut with the target's own clip is
// made on a copy, so S.Clip keeps the metafile's clip for later records to combine with.
void TPlayer::ApplyClip() {
  if (S.HasClip) {
    TRect c = S.Clip;
    if (TargetHadClip) c = IntersectRect(c, TargetClip);
    Target.SetClipRect(c);
  } else if (TargetHadClip) {
    Target.SetClipRect(TargetClip);
  } else {
    TRect dummy;
    // Neither side wants a clip, so one left by an earlier record is removed; the rectangle itself
    // is not needed.
    if (Target.GetClipRect(dummy)) Target.ClearClipRect();
  }
}

bool TPlayer::ReadPoints(size_t at, uint32_t count, bool small, std::vector<TPoint>& out) const {
  // Computed in 64 bits: a count of 0x40000000 times 8 would wrap to 0 in 32 bits and pass the
  // check below.
  const uint64_t bytes = static_cast<uint64_t>(count) * (small ? 4 : 8);
  // Testing `at` first keeps RSize - at from wrapping. Once this holds, the reserve below is
  // bounded by the size of the record.
  if (at > RSize || bytes > RSize - at) return false;
  out.clear();
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t p = at + static_cast<size_t>(i) * (small ? 4 : 8);
    if (small)
      out.push_back({I16At(R, p), I16At(R, p + 2)});
    else
      out.push_back({I32At(R, p), I32At(R, p + 4)});
  }
  return true;
}

// Points of cubic Bezier segments from `from`, continuing with each three
// control points.
std::vector<std::pair<double, double>> Flatten(double fromX, double fromY,
                                               const std::vector<TPoint>& controls) {
  std::vector<std::pair<double, double>> out{{fromX, fromY}};
  double x0 = fromX, y0 = fromY;
  // One or two points left over at the end are ignored: 7 controls make two segments and the last
  // point is dropped.
  for (size_t i = 0; i + 2 < controls.size(); i += 3) {
    const TPoint c1 = controls[i], c2 = controls[i + 1], p3 = controls[i + 2];
    for (int k = 1; k <= BezierSteps; ++k) {
      // At the last step t is 1 and u is 0, so a segment ends exactly on p3, which is where the
      // next one starts.
      const double t = static_cast<double>(k) / BezierSteps, u = 1 - t;
      out.push_back({u * u * u * x0 + 3 * u * u * t * c1.X + 3 * u * t * t * c2.X + t * t * t * p3.X,
                     u * u * u * y0 + 3 * u * u * t * c1.Y + 3 * u * t * t * c2.Y + t * t * t * p3.Y});
    }
    x0 = p3.X;
    y0 = p3.Y;
  }
  return out;
}

// Handles the single-figure records: the points become doubles in logical units, curves are split
// into short lines, and the result is mapped and then drawn or added to the path.
void TPlayer::DrawPoly(uint32_t type, bool small) {
  if (!Need(28)) return;
  std::vector<TPoint> pts;
  if (!ReadPoints(28, U32At(R, 24), small, pts) || pts.empty()) return;
  // These kinds start at the current position and leave it at their last point.
  const bool to = type == EMR_POLYLINETO || type == EMR_POLYLINETO16 || type == EMR_POLYBEZIERTO ||
                  type == EMR_POLYBEZIERTO16;
  const bool bezier = type == EMR_POLYBEZIER || type == EMR_POLYBEZIER16 || type == EMR_POLYBEZIERTO ||
                      type == EMR_POLYBEZIERTO16;
  std::vector<std::pair<double, double>> logical;
  if (bezier) {
    double fx = S.CurX, fy = S.CurY;
    // Without a current position to start from, the first point is the start and the rest are
    // controls.
    if (!to) {
      fx = pts[0].X;
      fy = pts[0].Y;
      pts.erase(pts.begin());
    }
    logical = Flatten(fx, fy, pts);
  } else {
    if (to) logical.push_back({S.CurX, S.CurY});
    for (const auto& p : pts) logical.push_back({static_cast<double>(p.X), static_cast<double>(p.Y)});
  }
  // Taken before mapping, because the current position is kept in logical units.
  if (to) {
    S.CurX = logical.back().first;
    S.CurY = logical.back().second;
  }
  std::vector<TPoint> mapped;
  mapped.reserve(logical.size());
  for (const auto& [x, y] : logical) mapped.push_back(Map(x, y));
  // Inside a path nothing is drawn. `to` lets the points extend the open figure, and only polygons
  // count as closed.
  if (InPath) return AddToPath(mapped, to, type == EMR_POLYGON || type == EMR_POLYGON16);
  ApplyPen();
  if (type == EMR_POLYGON || type == EMR_POLYGON16) {
    ApplyBrush();
    Target.Polygon(mapped);
  } else if (mapped.size() >= 2) {
    Target.Polyline(mapped);
  }
}

// The record holds a table of point counts at offset 32, followed directly by the points of all
// figures in one run.
void TPlayer::DrawPolyPoly(bool polygon, bool small) {
  if (!Need(32)) return;
  const uint32_t polys = U32At(R, 24), total = U32At(R, 28);
  // Need(32) has passed, so the subtraction cannot wrap, and the count table is known to fit
  // before it is read.
  if (static_cast<uint64_t>(polys) * 4 > RSize - 32) return;
  const size_t pointsAt = 32 + static_cast<size_t>(polys) * 4;
  std::vector<TPoint> pts;
  if (!ReadPoints(pointsAt, total, small, pts)) return;
  ApplyPen();
  if (polygon) ApplyBrush();
  size_t next = 0;
  for (uint32_t k = 0; k < polys; ++k) {
    const uint32_t n = U32At(R, 32 + static_cast<size_t>(k) * 4);
    // `next` never passes pts.size(), so the subtraction is sound. Figures before the bad count
    // have already been drawn or added.
    if (n > pts.size() - next) return;  // counts beyond the points given
    std::vector<TPoint> one;
    one.reserve(n);
    // `next` runs on across figures: with counts 3 and 4, the second figure takes points 3 to 6.
    for (uint32_t i = 0; i < n; ++i, ++next) one.push_back(Map(pts[next].X, pts[next].Y));
    if (InPath)
      AddToPath(one, false, polygon);
    else if (polygon && !one.empty())
      Target.Polygon(one);
    else if (one.size() >= 2)
      Target.Polyline(one);
  }
}

// Rectangles, rounded rectangles and ellipses share this layout, with the box at offset 8. Rounded
// corners are drawn square.
void TPlayer::DrawShape(uint32_t type) {
  if (!Need(24)) return;
  const TRect r = RectAt(8);
  if (InPath) {
    std::vector<TPoint> outline;
    if (type == EMR_ELLIPSE) {
      // In doubles: the corners may be any 32-bit values.
      const double left = r.Left, top = r.Top, right = r.Right, bottom = r.Bottom;
      const double cx = (left + right) / 2, cy = (top + bottom) / 2;
      const double rx = (right - left) / 2, ry = (bottom - top) / 2;
      // Each of the 64 points is mapped by itself, so a rotated or skewed ellipse keeps its form
      // in a path. The first point is not repeated, as the figure is added as closed.
      for (int k = 0; k < EllipseSteps; ++k) {
        const double a = 2 * M_PI * k / EllipseSteps;
        outline.push_back(Map(cx + rx * std::cos(a), cy + ry * std::sin(a)));
      }
    } else {
      outline = {Map(r.Left, r.Top), Map(r.Right, r.Top), Map(r.Right, r.Bottom), Map(r.Left, r.Bottom)};
    }
    return AddToPath(outline, false, true);
  }
  ApplyPen();
  ApplyBrush();
  // An ellipse does not take this branch. The edge is reduced in doubles, so the lowest 32-bit
  // value cannot overflow; unscaled, a box from 10 to 20 is filled up to 19.
  if (S.Pen.Null && (type == EMR_RECTANGLE || type == 44 /* rounded rectangle */)) {
    // Without a pen the device fills one pixel less to the right and below.
    const TPoint a = Map(r.Left, r.Top), b = Map(r.Right - 1.0, r.Bottom - 1.0);
    Target.FillRect(Normalized(a.X, a.Y, b.X, b.Y));
    return;
  }
  const TPoint a = Map(r.Left, r.Top), b = Map(r.Right, r.Bottom);
  const TRect n = Normalized(a.X, a.Y, b.X, b.Y);
  if (type == EMR_ELLIPSE)
    Target.Ellipse(n.Left, n.Top, n.Right, n.Bottom);
  else
    Target.Rectangle(n.Left, n.Top, n.Right, n.Bottom);
}

// Both text records have the same layout and differ only in the width of a character; either way
// the text reaches the canvas as UTF-8.
void TPlayer::DrawText(bool wide) {
  if (!Need(76)) return;
  const double refX = I32At(R, 36), refY = I32At(R, 40);
  const uint32_t chars = U32At(R, 44), offString = U32At(R, 48), options = U32At(R, 52);
  const TRect box = RectAt(56);
  const uint64_t bytes = static_cast<uint64_t>(chars) * (wide ? 2 : 1);
  // With no characters the offset is not checked, since the record may still ask for its box to be
  // filled.
  if (chars > 0 && (offString > RSize || bytes > RSize - offString)) return;
  std::string text;
  if (wide) {
    std::u16string units;
    units.reserve(chars);
    for (uint32_t i = 0; i < chars; ++i) units.push_back(static_cast<char16_t>(U16At(R, offString + 2 * i)));
    text = Utf16ToUtf8(units);
  } else {
    std::u16string units;
    for (uint32_t i = 0; i < chars; ++i) units.push_back(R[offString + i]);  // Latin-1
    text = Utf16ToUtf8(units);
  }
  const TPoint a = Map(box.Left, box.Top), b = Map(box.Right, box.Bottom);
  const TRect mappedBox = Normalized(a.X, a.Y, b.X, b.Y);
  // Comes before the return for empty text, so a record without characters still paints its
  // background.
  if ((options & ETO_OPAQUE) && !mappedBox.IsEmpty()) {
    Target.Brush = TBrush{S.BkColor, TBrushStyle::bsSolid};
    Target.FillRect(mappedBox);
  }
  if (text.empty()) return;
  // With this flag the record's own reference point is ignored.
  const bool fromCurrent = (S.TextAlign & TA_UPDATECP) != 0;
  const TPoint at = fromCurrent ? Map(S.CurX, S.CurY) : Map(refX, refY);
  TFont f;
  f.Name = S.Font.Name.empty() ? "Arial" : S.Font.Name;
  f.Style = S.Font.Style;
  f.Color = S.TextColor;
  f.Orientation = S.Font.Escapement;
  // The sign is dropped. A height of 0 means a sixth of an inch, 16 at 96 pixels per inch, and is
  // scaled below like any other height.
  const double height = S.Font.Height != 0 ? std::fabs(static_cast<double>(S.Font.Height))
                                           : Header.PixelsPerInchY() / 6;  // 12 points
  f.Height = std::clamp(static_cast<int>(std::lround(height * ScaleY())), 1, MaxFontPixels);
  Target.Font = f;
  Target.TextAlign = S.TextAlign & (TA_HORIZONTAL_MASK | TA_VERTICAL_MASK);
  // When the record has filled its own box, the background is already there and the text goes on
  // top of it transparently.
  if (S.BkMode == OPAQUE && !(options & ETO_OPAQUE)) {
    Target.BkMode = TBkMode::bmOpaque;
    Target.Brush = TBrush{S.BkColor, TBrushStyle::bsSolid};
  } else {
    Target.BkMode = TBkMode::bmTransparent;
  }
  if (options & ETO_CLIPPED) {
    const TBrush saved = Target.Brush;
    Target.Brush.Style = TBrushStyle::bsClear;  // TextRect would fill the box
    Target.TextRect(mappedBox, at.X, at.Y, text);
    Target.Brush = saved;
  } else {
    Target.TextOut(at.X, at.Y, text);
  }
}

// Decodes a device-independent bitmap of the record into ARGB pixels, top
// row first; false for kinds the player does not draw.
bool DecodeDib(const uint8_t* r, uint32_t rsize, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
               uint32_t cbBits, std::vector<uint32_t>& argb, int& width, int& height) {
  // Each offset is tested before it is subtracted, so no difference can wrap. The 40 bytes cover
  // the header fields read below.
  if (cbBmi < 40 || offBmi > rsize || cbBmi > rsize - offBmi || offBits > rsize ||
      cbBits > rsize - offBits)
    return false;
  const uint8_t* bmi = r + offBmi;
  const uint32_t headerSize = U32At(bmi, 0);
  const int32_t w = I32At(bmi, 4), h = I32At(bmi, 8);
  const uint16_t bpp = U16At(bmi, 14);
  const uint32_t compression = U32At(bmi, 16);
  uint32_t colorsUsed = U32At(bmi, 32);
  if (headerSize < 40 || headerSize > cbBmi) return false;
  // Also rules out the lowest 32-bit value, for which std::abs below would overflow.
  if (w <= 0 || h == 0 || w > MaxBitmapSide || h < -MaxBitmapSide || h > MaxBitmapSide) return false;
  if (!(compression == BI_RGB || (compression == BI_BITFIELDS && bpp == 32))) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  const int rows = std::abs(h);
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives
  // 16 bytes.
  const uint64_t stride = ((static_cast<uint64_t>(w) * bpp + 31) / 32) * 4;
  // Once this holds, every row read in the loop below lies inside the bitmap's bits.
  if (stride * rows > cbBits) return false;
  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    // Zero stands for a full palette, 256 entries at 8 bits; a count too large for the depth is
    // treated the same way.
    if (colorsUsed == 0 || colorsUsed > (1u << bpp)) colorsUsed = 1u << bpp;
    const uint32_t paletteAt = headerSize + (compression == BI_BITFIELDS ? 12 : 0);
    palette.assign(colorsUsed, 0xFF000000);
    // Entries that would lie outside the bitmap header's data stay opaque black.
    for (uint32_t i = 0; i < colorsUsed && paletteAt + 4 * (i + 1) <= cbBmi; ++i)
      palette[i] = 0xFF000000 | (U32At(bmi, paletteAt + 4 * i) & 0xFFFFFF);
  }
  width = w;
  height = rows;
  argb.assign(static_cast<size_t>(w) * rows, 0);
  const uint8_t* bits = r + offBits;
  bool anyAlpha = false;
  for (int y = 0; y < rows; ++y) {
    // A positive height means the bottom row is stored first: with 3 rows, y = 0 reads stored row
    // 2. A negative height is already top first.
    const uint8_t* row = bits + stride * (h > 0 ? rows - 1 - y : y);
    uint32_t* out = argb.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      uint32_t c = 0;
      switch (bpp) {
        case 32:
          c = U32At(row, 4 * static_cast<size_t>(x));
          anyAlpha = anyAlpha || (c >> 24) != 0;
          break;
        case 24:
          // The bytes are stored as blue, green, red, which puts red in bits 16 to 23.
          c = 0xFF000000 | row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
          break;
        default: {
          const int perByte = 8 / bpp;
          // The leftmost pixel sits in the highest bits: at 4 bits per pixel, x = 0 shifts by 4
          // and x = 1 by 0.
          const int shift = 8 - bpp * (x % perByte + 1);
          const unsigned index = (row[x / perByte] >> shift) & ((1u << bpp) - 1);
          c = index < palette.size() ? palette[index] : 0xFF000000;
        }
      }
      out[x] = c;
    }
  }
  // 32-bit pixels whose alpha bytes are all zero come from writers that
  // leave them unused: opaque.
  if (bpp == 32 && !anyAlpha)
    for (auto& c : argb) c |= 0xFF000000;
  return true;
}

// Brings two record layouts into the same variables, then decodes, crops and stretches the bitmap
// in one common part.
void TPlayer::DrawBitmap(uint32_t type) {
  int dx, dy, dw, dh, sx, sy, sw, sh;
  uint32_t offBmi, cbBmi, offBits, cbBits;
  if (type == EMR_STRETCHDIBITS) {
    if (!Need(80)) return;
    dx = I32At(R, 24), dy = I32At(R, 28), sx = I32At(R, 32), sy = I32At(R, 36);
    sw = I32At(R, 40), sh = I32At(R, 44);
    offBmi = U32At(R, 48), cbBmi = U32At(R, 52), offBits = U32At(R, 56), cbBits = U32At(R, 60);
    dw = I32At(R, 72), dh = I32At(R, 76);
  } else {  // a block transfer
    if (!Need(100)) return;
    dx = I32At(R, 24), dy = I32At(R, 28), dw = I32At(R, 32), dh = I32At(R, 36);
    // A block transfer has no source size of its own here, so the destination's size in logical
    // units serves as the source size.
    sx = I32At(R, 44), sy = I32At(R, 48), sw = dw, sh = dh;
    offBmi = U32At(R, 84), cbBmi = U32At(R, 88), offBits = U32At(R, 92), cbBits = U32At(R, 96);
    if (cbBmi == 0) {  // no source: the destination is painted with the brush
      // Without a source bitmap, PATCOPY is the only operation drawn.
      if (U32At(R, 40) != PATCOPY) return;
      // The far corner is added up in doubles, as dx + dw may not fit in 32 bits.
      const TPoint a = Map(dx, dy), b = Map(static_cast<double>(dx) + dw, static_cast<double>(dy) + dh);
      ApplyBrush();
      Target.FillRect(Normalized(a.X, a.Y, b.X, b.Y));
      return;
    }
  }
  std::vector<uint32_t> argb;
  int w = 0, h = 0;
  if (!DecodeDib(R, RSize, offBmi, cbBmi, offBits, cbBits, argb, w, h)) return;
  // The source rectangle, within the bitmap (rows counted from the top).
  sx = std::clamp(sx, 0, w);
  sy = std::clamp(sy, 0, h);
  // Depends on sx being clamped already, so that sx + sw never passes w: with w = 100 and sx = 80,
  // a width of 50 becomes 20. A negative size becomes 0, and nothing is drawn.
  sw = std::clamp(sw, 0, w - sx);
  sh = std::clamp(sh, 0, h - sy);
  if (sw <= 0 || sh <= 0) return;
  // Cuts the part out row by row; a source that covers the whole bitmap is passed on without this
  // copy.
  if (sx != 0 || sy != 0 || sw != w || sh != h) {
    std::vector<uint32_t> part(static_cast<size_t>(sw) * sh);
    for (int y = 0; y < sh; ++y)
      std::copy_n(argb.begin() + static_cast<size_t>(sy + y) * w + sx, sw,
                  part.begin() + static_cast<size_t>(y) * sw);
    argb.swap(part);
    w = sw;
    h = sh;
  }
  const TPoint a = Map(dx, dy), b = Map(static_cast<double>(dx) + dw, static_cast<double>(dy) + dh);
  const TRect d = Normalized(a.X, a.Y, b.X, b.Y);
  if (!d.IsEmpty()) Target.StretchDrawPixels(d, argb, w, h);
}

// Regions are reduced to their bounding rectangle, since the canvas is given a single clip
// rectangle.
void TPlayer::SelectClipRegion() {
  if (!Need(16)) return;
  const uint32_t cb = U32At(R, 8), mode = U32At(R, 12);
  // No region data: in copy mode this removes the metafile's clip and leaves only the target's
  // own.
  if (cb == 0) {
    if (mode == RGN_COPY) S.HasClip = false;
    ApplyClip();
    return;
  }
  // The region data starts at offset 16 with a 32-byte header, which is why the rectangles are
  // read from 48 onwards.
  if (cb < 32 || cb > RSize - 16) return;
  const uint32_t count = U32At(R, 24);
  if (static_cast<uint64_t>(count) * 16 > cb - 32) return;
  std::optional<TRect> box;  // the region's bounding rectangle, device pixels
  for (uint32_t i = 0; i < count; ++i) {
    const TRect r = RectAt(48 + static_cast<size_t>(i) * 16);
    if (r.IsEmpty()) continue;
    if (!box) {
      box = r;
    } else {
      box->Left = std::min(box->Left, r.Left);
      box->Top = std::min(box->Top, r.Top);
      box->Right = std::max(box->Right, r.Right);
      box->Bottom = std::max(box->Bottom, r.Bottom);
    }
  }
  TRect mapped;  // an empty region clips everything away
  if (box) {
    const TPoint a = MapDevice(box->Left, box->Top), b = MapDevice(box->Right, box->Bottom);
    mapped = Normalized(a.X, a.Y, b.X, b.Y);
  }
  if (mode == RGN_COPY) {
    S.HasClip = true;
    S.Clip = mapped;
  } else if (mode == RGN_AND) {
    // With no clip so far, everything is visible and the intersection is the new rectangle itself.
    S.Clip = S.HasClip ? IntersectRect(S.Clip, mapped) : mapped;
    S.HasClip = true;
  } else if (mode == RGN_OR && S.HasClip && box) {
    S.Clip = Normalized(std::min(S.Clip.Left, mapped.Left), std::min(S.Clip.Top, mapped.Top),
                        std::max(S.Clip.Right, mapped.Right), std::max(S.Clip.Bottom, mapped.Bottom));
  } else {
    return;  // exclusion and difference would need real regions
  }
  ApplyClip();
}

// Takes back a saved state, and drops it together with all newer ones. A number that names no
// saved state changes nothing.
void TPlayer::Restore(int32_t which) {
  // Negative: that many states back; positive: the state of that number.
  size_t keep;
  if (which < 0) {
    // Widened before it is negated, because the lowest 32-bit value has no positive counterpart in
    // 32 bits.
    const uint64_t back = static_cast<uint64_t>(-static_cast<int64_t>(which));
    if (back > Saved.size()) return;
    // With three states saved, -1 gives index 2, the newest; a positive 1 gives index 0, the
    // oldest.
    keep = Saved.size() - static_cast<size_t>(back);
  } else {
    if (which == 0 || static_cast<size_t>(which) > Saved.size()) return;
    keep = static_cast<size_t>(which) - 1;
  }
  S = Saved[keep];
  Saved.resize(keep);
  // The clip is the one part of S already on the target, so it has to be set again here; pens,
  // brushes and fonts follow at the next drawing.
  ApplyClip();
}

// For the create records only, as looking up an index adds an empty entry for it. The pointer
// stays valid while other entries are added, but not once this one is erased.
TObject* TPlayer::ObjectAt(uint32_t index) {
  if (index == 0 || index >= HandleCount) return nullptr;
  return &Objects[index];
}

// Bits outside the mask are ignored, and unknown styles are drawn solid.
TPenStyle PenStyleOf(uint32_t code) {
  switch (code & PS_STYLE_MASK) {
    case PS_DASH: return TPenStyle::psDash;
    case PS_DOT: return TPenStyle::psDot;
    case PS_DASHDOT: return TPenStyle::psDashDot;
    case PS_DASHDOTDOT: return TPenStyle::psDashDotDot;
    case PS_NULL: return TPenStyle::psClear;
    default: return TPenStyle::psSolid;
  }
}

TBrushStyle HatchStyleOf(uint32_t hatch) {
  switch (hatch) {
    case HS_HORIZONTAL: return TBrushStyle::bsHorizontal;
    case HS_VERTICAL: return TBrushStyle::bsVertical;
    case HS_FDIAGONAL: return TBrushStyle::bsFDiagonal;
    case HS_BDIAGONAL: return TBrushStyle::bsBDiagonal;
    case HS_CROSS: return TBrushStyle::bsCross;
    case HS_DIAGCROSS: return TBrushStyle::bsDiagCross;
    default: return TBrushStyle::bsSolid;
  }
}

// The two pen records hold the same values at different offsets, and the extended one can also ask
// for no pen through its brush style.
void TPlayer::CreatePen(bool extended) {
  if (!Need(extended ? 52 : 28)) return;
  TObject* o = ObjectAt(U32At(R, 8));
  if (!o) return;
  TPenObject p;
  const uint32_t style = U32At(R, extended ? 28 : 12);
  p.Style = PenStyleOf(style);
  p.Null = p.Style == TPenStyle::psClear || (extended && U32At(R, 36) == BS_NULL);
  // A negative width is treated as 0, which ApplyPen draws as one pixel.
  p.Width = std::max(0, I32At(R, extended ? 32 : 16));
  p.Color = ColorFromRef(U32At(R, extended ? 40 : 24));
  *o = TObject{};
  // The slot was just reset, so a handle that is used again keeps nothing of its former object.
  o->Kind = TObjectKind::Pen;
  o->Pen = p;
}

void TPlayer::CreateBrush() {
  if (!Need(24)) return;
  TObject* o = ObjectAt(U32At(R, 8));
  if (!o) return;
  const uint32_t style = U32At(R, 12);
  TBrush b{ColorFromRef(U32At(R, 16)), TBrushStyle::bsSolid};
  // Only the null and hatched styles are told apart; any other brush is filled solid in the
  // record's colour.
  if (style == BS_NULL)
    b.Style = TBrushStyle::bsClear;
  else if (style == BS_HATCHED)
    b.Style = HatchStyleOf(U32At(R, 20));
  *o = TObject{};
  o->Kind = TObjectKind::Brush;
  o->Brush = b;
}

void TPlayer::CreateFont() {
  if (!Need(12 + LOGFONTW_SIZE)) return;
  TObject* o = ObjectAt(U32At(R, 8));
  if (!o) return;
  TFontObject f;
  const int32_t height = I32At(R, 12);
  // The sign is dropped, as DrawText uses only the size. std::abs would overflow on the lowest
  // value, so that one becomes the default height.
  f.Height = height == std::numeric_limits<int32_t>::min() ? 0 : std::abs(height);
  // A full turn is 3600: 4500 becomes 900. Negative angles keep their sign.
  f.Escapement = I32At(R, 20) % 3600;
  // The target font knows only bold or not, so weights from 600 up count as bold.
  if (I32At(R, 28) >= 600) f.Style |= fsBold;
  if (R[32]) f.Style |= fsItalic;
  if (R[33]) f.Style |= fsUnderline;
  if (R[34]) f.Style |= fsStrikeOut;
  std::u16string face;
  // The name may fill the whole field without a closing zero, so the length limits the loop as
  // well. DrawText replaces an empty name with Arial.
  for (size_t i = 0; i < FACE_NAME_CHARS; ++i) {
    const char16_t c = U16At(R, 40 + 2 * i);
    if (c == 0) break;
    face.push_back(c);
  }
  f.Name = Utf16ToUtf8(face);
  *o = TObject{};
  o->Kind = TObjectKind::Font;
  o->Font = f;
}

void TPlayer::SelectObject(uint32_t index) {
  // Stock objects are marked by this bit and have no entry in Objects, so they are set directly.
  if (index & STOCK_OBJECT) {
    switch (index & ~STOCK_OBJECT) {
      case WHITE_BRUSH: S.Brush = {clWhite, TBrushStyle::bsSolid}; break;
      case LTGRAY_BRUSH: S.Brush = {RGBColor(192, 192, 192), TBrushStyle::bsSolid}; break;
      case GRAY_BRUSH: S.Brush = {RGBColor(128, 128, 128), TBrushStyle::bsSolid}; break;
      case DKGRAY_BRUSH: S.Brush = {RGBColor(64, 64, 64), TBrushStyle::bsSolid}; break;
      case BLACK_BRUSH: S.Brush = {clBlack, TBrushStyle::bsSolid}; break;
      case NULL_BRUSH: S.Brush = {clNone, TBrushStyle::bsClear}; break;
      case WHITE_PEN: S.Pen = TPenObject{false, TPenStyle::psSolid, 0, clWhite}; break;
      case BLACK_PEN: S.Pen = TPenObject{}; break;
      case NULL_PEN: S.Pen = TPenObject{true, TPenStyle::psClear, 0, clBlack}; break;
      default: break;  // stock fonts and palettes: keep what is selected
    }
    return;
  }
  // Uses find rather than ObjectAt, so selecting an unknown handle adds no entry and leaves the
  // current objects as they are.
  const auto found = Objects.find(index);
  if (found == Objects.end()) return;
  const TObject* o = &found->second;
  switch (o->Kind) {
    case TObjectKind::Pen: S.Pen = o->Pen; break;
    case TObjectKind::Brush: S.Brush = o->Brush; break;
    case TObjectKind::Font: S.Font = o->Font; break;
    case TObjectKind::None: break;
  }
}

// points continue the open figure when `continues` (their first point is
// where it ended), else they make a figure of their own.
void TPlayer::AddToPath(const std::vector<TPoint>& points, bool continues, bool closed) {
  // Guarantees that every figure in Path has at least one point, which the back() below and
  // ClipToPath rely on.
  if (points.empty()) return;
  if (continues && FigureOpen && !Path.empty()) {
    auto& open = Path.back().Points;
    // Skips the joining point when it is the same as the last one, so it is not stored twice. If
    // the transform has changed in between, the two can differ and both are kept.
    open.insert(open.end(), points.begin() + (open.back() == points.front() ? 1 : 0), points.end());
  } else {
    Path.push_back({points, closed});
  }
  FigureOpen = !closed;
}

void TPlayer::DrawPath(uint32_t type) {
  if (InPath) return;  // a path is drawn once it is complete
  ApplyPen();
  ApplyBrush();
  // Changes only the target's pen, after ApplyPen has set it; S.Pen is untouched and comes back
  // with the next drawing.
  if (type == EMR_FILLPATH) Target.Pen.Style = TPenStyle::psClear;
  for (auto& figure : Path) {
    if (type == EMR_STROKEPATH) {
      // A polyline does not close itself, so the first point is repeated at the end. Two points
      // already make the whole line.
      if (figure.Closed && figure.Points.size() > 2) figure.Points.push_back(figure.Points.front());
      if (figure.Points.size() >= 2) Target.Polyline(figure.Points);
    } else {
      Target.Polygon(figure.Points);  // filling closes every figure
    }
  }
  // Drawing uses the path up; a second fill or stroke record finds it empty.
  Path.clear();
}

// Clips to the box around the whole path rather than to its outline. The points are already in
// target coordinates, as S.Clip is.
void TPlayer::ClipToPath() {
  if (InPath || Path.empty() || !Need(12)) return;
  const uint32_t mode = U32At(R, 8);
  TRect box{Path[0].Points[0].X, Path[0].Points[0].Y, Path[0].Points[0].X, Path[0].Points[0].Y};
  for (const auto& f : Path)
    for (const auto& p : f.Points)
      box = {std::min(box.Left, p.X), std::min(box.Top, p.Y), std::max(box.Right, p.X),
             std::max(box.Bottom, p.Y)};
  // The path is used up even when the mode below is one that leaves the clip alone.
  Path.clear();
  if (mode == RGN_COPY || !S.HasClip) {
    S.Clip = box;
  } else if (mode == RGN_AND) {
    S.Clip = IntersectRect(S.Clip, box);
  } else {
    return;
  }
  S.HasClip = true;
  ApplyClip();
}

// Calls the handler for one record, with R and RSize already set by Run. Records that only set a
// mode, colour or transform store it in S, and drawing picks it up later. Records too short for
// their fields are skipped.
void TPlayer::Record(uint32_t type) {
  switch (type) {
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
      DrawPoly(type, false);
      break;
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
      DrawPoly(type, true);
      break;
    case EMR_POLYPOLYLINE: DrawPolyPoly(false, false); break;
    case EMR_POLYPOLYGON: DrawPolyPoly(true, false); break;
    case EMR_POLYPOLYLINE16: DrawPolyPoly(false, true); break;
    case EMR_POLYPOLYGON16: DrawPolyPoly(true, true); break;
    case EMR_RECTANGLE: case EMR_ELLIPSE: case 44 /* rounded rectangle */: DrawShape(type); break;
    case EMR_SETPIXELV:
      if (Need(20)) {
        const TPoint p = Map(I32At(R, 8), I32At(R, 12));
        Target.SetPixel(p.X, p.Y, ColorFromRef(U32At(R, 16)));
      }
      break;
    case EMR_MOVETOEX:
      if (Need(16)) S.CurX = I32At(R, 8), S.CurY = I32At(R, 12);
      // The next line in a path then starts a new figure instead of joining the last one.
      FigureOpen = false;
      break;
    case EMR_BEGINPATH:
      InPath = true;
      FigureOpen = false;
      Path.clear();
      break;
    // The path is kept, because a fill, stroke or clip record that uses it comes after this one.
    case EMR_ENDPATH: InPath = false; break;
    case EMR_ABORTPATH:
      InPath = FigureOpen = false;
      Path.clear();
      break;
    case EMR_CLOSEFIGURE:
      if (!Path.empty()) Path.back().Closed = true;
      FigureOpen = false;
      break;
    case EMR_FILLPATH: case EMR_STROKEPATH: case EMR_STROKEANDFILLPATH: DrawPath(type); break;
    case EMR_SELECTCLIPPATH: ClipToPath(); break;
    case EMR_LINETO:
      if (Need(16)) {
        // The start must be mapped before the current position is overwritten with the end.
        const TPoint a = Map(S.CurX, S.CurY);
        S.CurX = I32At(R, 8), S.CurY = I32At(R, 12);
        const TPoint b = Map(S.CurX, S.CurY);
        if (InPath) {
          AddToPath({a, b}, true, false);
          break;
        }
        ApplyPen();
        Target.DrawLine(a.X, a.Y, b.X, b.Y);
      }
      break;
    case EMR_EXTTEXTOUTW: DrawText(true); break;
    case EMR_EXTTEXTOUTA: DrawText(false); break;
    case EMR_STRETCHDIBITS: case EMR_BITBLT: DrawBitmap(type); break;
    case EMR_CREATEPEN: CreatePen(false); break;
    case EMR_EXTCREATEPEN: CreatePen(true); break;
    case EMR_CREATEBRUSHINDIRECT: CreateBrush(); break;
    case EMR_EXTCREATEFONTINDIRECTW: CreateFont(); break;
    case EMR_SELECTOBJECT:
      if (Need(12)) SelectObject(U32At(R, 8));
      break;
    case EMR_DELETEOBJECT:
      if (Need(12))
        Objects.erase(U32At(R, 8));
      break;
    case EMR_SETTEXTCOLOR:
      if (Need(12)) S.TextColor = ColorFromRef(U32At(R, 8));
      break;
    case EMR_SETBKCOLOR:
      if (Need(12)) S.BkColor = ColorFromRef(U32At(R, 8));
      break;
    case EMR_SETBKMODE:
      if (Need(12)) S.BkMode = U32At(R, 8);
      break;
    case EMR_SETROP2:
      if (Need(12)) S.Rop2 = U32At(R, 8);
      break;
    case EMR_SETTEXTALIGN:
      if (Need(12)) S.TextAlign = U32At(R, 8);
      break;
    case EMR_SETMAPMODE:
      if (Need(12)) S.MapMode = U32At(R, 8);
      break;
    case EMR_SETWINDOWEXTEX:
      if (Need(16)) S.WinExtX = I32At(R, 8), S.WinExtY = I32At(R, 12);
      break;
    case EMR_SETWINDOWORGEX:
      if (Need(16)) S.WinOrgX = I32At(R, 8), S.WinOrgY = I32At(R, 12);
      break;
    case EMR_SETVIEWPORTEXTEX:
      if (Need(16)) S.VpExtX = I32At(R, 8), S.VpExtY = I32At(R, 12);
      break;
    case EMR_SETVIEWPORTORGEX:
      if (Need(16)) S.VpOrgX = I32At(R, 8), S.VpOrgY = I32At(R, 12);
      break;
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM: {
      // The modifying record has one more field, its mode, after the six matrix values.
      if (!Need(type == EMR_SETWORLDTRANSFORM ? 32 : 36)) break;
      TXform x{F32At(R, 8), F32At(R, 12), F32At(R, 16), F32At(R, 20), F32At(R, 24), F32At(R, 28)};
      // A NaN or infinity would carry over into every point mapped after it, so the whole record
      // is ignored.
      const bool finite = std::isfinite(x.M11) && std::isfinite(x.M12) && std::isfinite(x.M21) &&
                          std::isfinite(x.M22) && std::isfinite(x.Dx) && std::isfinite(x.Dy);
      if (!finite) break;
      // Left multiplication applies x before the present world transform, right multiplication
      // after it. With a world scale of 2 and x a shift of 10, 3 maps to 26 with the first and to
      // 16 with the second.
      const uint32_t mode = type == EMR_SETWORLDTRANSFORM ? MWT_SET : U32At(R, 32);
      if (mode == MWT_IDENTITY)
        S.World = TXform{};
      else if (mode == MWT_SET)
        S.World = x;
      else if (mode == MWT_LEFTMULTIPLY)
        S.World = x.Then(S.World);
      else if (mode == MWT_RIGHTMULTIPLY)
        S.World = S.World.Then(x);
      break;
    }
    case EMR_SAVEDC:
      if (Saved.size() < MaxSavedStates) Saved.push_back(S);
      break;
    case EMR_RESTOREDC:
      if (Need(12)) Restore(I32At(R, 8));
      break;
    case EMR_INTERSECTCLIPRECT:
      if (Need(24)) {
        const TRect r = RectAt(8);
        const TPoint a = Map(r.Left, r.Top), b = Map(r.Right, r.Bottom);
        const TRect m = Normalized(a.X, a.Y, b.X, b.Y);
        // Clips are mapped when the record plays, so a later change of the transform does not move
        // them.
        S.Clip = S.HasClip ? IntersectRect(S.Clip, m) : m;
        S.HasClip = true;
        ApplyClip();
      }
      break;
    case EMR_EXTSELECTCLIPRGN: SelectClipRegion(); break;
    default: break;  // unknown or not drawn here: skipped
  }
}

void TPlayer::Run() {
  // The header's own size for the file, when it is plausible.
  size_t end = Size;
  // A size smaller than the data ends playing early; a size of zero or one larger than the data is
  // ignored.
  if (Header.FileBytes >= MIN_HEADER_SIZE && Header.FileBytes < Size) end = Header.FileBytes;
  size_t pos = 0;
  // pos never passes end, so the subtraction cannot wrap, and eight bytes are enough to read a
  // type and a size.
  while (end - pos >= 8) {
    const uint32_t type = U32At(Data, pos);
    const uint32_t size = U32At(Data, pos + 4);
    // A size below 8 could stop the loop from moving on. The last test makes sure that all RSize
    // bytes from R can be read.
    if (size < 8 || size % 4 != 0 || size > end - pos) break;  // does not fit: stop
    if (type == EMR_EOF) break;
    if (pos > 0) {  // the header was read already
      R = Data + pos;
      RSize = size;
      Record(type);
    }
    pos += size;
  }
}

}  // namespace

// False means that the header could not be read and nothing was drawn. Playing that stops early at
// a malformed record still returns true.
bool PlayMetafile(TCanvas& canvas, const uint8_t* data, size_t size, const TRect& dest) {
  const auto header = ReadMetafileHeader(data, size);
  if (!header) return false;
  // The player changes pen, brush, font and clip freely, so the state is saved here and restored
  // on both ways out, also when an exception passes through.
  canvas.SaveState();
  try {
    TPlayer player(canvas, data, size, *header, dest);
    player.Run();
  } catch (...) {
    canvas.RestoreState();
    throw;
  }
  canvas.RestoreState();
  return true;
}

bool PlayMetafile(TCanvas& canvas, const TMetafile& metafile, const TRect& dest) {
  return PlayMetafile(canvas, metafile.Bytes().data(), metafile.Bytes().size(), dest);
}
