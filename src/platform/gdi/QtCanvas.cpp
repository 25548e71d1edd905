/*
 * Draws canvas calls through a QPainter, measures text, and turns metafiles into PNG bytes. Shapes
 * and text copy the canvas's current pen, brush or font to the painter just before they paint,
 * because the painter's one pen serves outlines, pixels and text colour alike. The canvas answers
 * text measurements from a cache kept per font. Mapping and clip work against the transform the
 * painter had when the canvas was made. For PNG output a metafile is played onto a canvas over a
 * white image, which is then encoded.
 */
#include "QtCanvas.h"

#include <algorithm>
#include <cstdlib>

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPolygon>
#include <exception>

#include "Metafile.h"
#include "MetafilePlayer.h"

QColor ToQColor(TColor color) {
  const TColor c = ColorToRGB(color);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

TColor FromQColor(const QColor& color) { return RGBColor(color.red(), color.green(), color.blue()); }

namespace {
// Texts a canvas keeps measured at most (enough for a table of some
// 50,000 different cell texts); past it they are forgotten and measured
// anew, so a long layout holds a few megabytes for them at most.
constexpr size_t MaxMeasuredTexts = 1 << 16;

// A nonzero Height wins over Size, and its sign is dropped. Otherwise points are scaled and
// rounded: 10 points at 96 pixels per inch is 13.33, so 13. The floor of 1 is there because Qt
// refuses a pixel size of zero or less.
int PixelSize(const TFont& font, int pixelsPerInch) {
  return std::max(1, font.Height != 0 ? std::abs(font.Height)
                                      : static_cast<int>(font.Size * pixelsPerInch / 72.0 + 0.5));
}
}  // namespace

QFont ToQFont(const TFont& font, int pixelsPerInch) {
  QFont f(QString::fromStdString(font.Name));
  // Sizes are points at the device's resolution: give Qt pixels so the
  // result does not depend on the screen Qt believes it is on.
  f.setPixelSize(PixelSize(font, pixelsPerInch));
  f.setBold(font.Style & fsBold);
  f.setItalic(font.Style & fsItalic);
  f.setUnderline(font.Style & fsUnderline);
  f.setStrikeOut(font.Style & fsStrikeOut);
  return f;
}

namespace {
Qt::PenStyle ToQPenStyle(TPenStyle s) {
  switch (s) {
    case TPenStyle::psSolid: return Qt::SolidLine;
    case TPenStyle::psDash: return Qt::DashLine;
    case TPenStyle::psDot: return Qt::DotLine;
    case TPenStyle::psDashDot: return Qt::DashDotLine;
    case TPenStyle::psDashDotDot: return Qt::DashDotDotLine;
    case TPenStyle::psClear: return Qt::NoPen;
  }
  return Qt::SolidLine;
}

Qt::BrushStyle ToQBrushStyle(TBrushStyle s) {
  switch (s) {
    case TBrushStyle::bsSolid: return Qt::SolidPattern;
    case TBrushStyle::bsClear: return Qt::NoBrush;
    case TBrushStyle::bsHorizontal: return Qt::HorPattern;
    case TBrushStyle::bsVertical: return Qt::VerPattern;
    case TBrushStyle::bsFDiagonal: return Qt::FDiagPattern;
    case TBrushStyle::bsBDiagonal: return Qt::BDiagPattern;
    case TBrushStyle::bsCross: return Qt::CrossPattern;
    case TBrushStyle::bsDiagCross: return Qt::DiagCrossPattern;
  }
  return Qt::SolidPattern;
}

QPolygon ToQPolygon(const std::vector<TPoint>& points) {
  QPolygon p;
  p.reserve(static_cast<int>(points.size()));
  for (const auto& pt : points) p << QPoint(pt.X, pt.Y);
  return p;
}
}  // namespace

// The painter must be active already: its transform is read here once, and later changes to it
// from outside are lost at the next SetMapping.
TQtCanvas::TQtCanvas(QPainter& painter)
    : Painter(painter),
      Ppi(painter.device() ? painter.device()->logicalDpiY() : 96),
      DeviceTransform(painter.worldTransform()) {}

// Drawing the same shape twice in not-xor mode restores what was beneath it. The mode stays on the
// painter until changed, so pixels, fills and text switch it off before they draw.
void TQtCanvas::SetRasterMode(bool notXor) {
  const auto mode = notXor ? QPainter::RasterOp_NotSourceXorDestination
                           : QPainter::CompositionMode_SourceOver;
  if (Painter.compositionMode() != mode) Painter.setCompositionMode(mode);
}

void TQtCanvas::ApplyPen() {
  SetRasterMode(Pen.Mode == TPenMode::pmNotXor);
  QPen pen(ToQColor(Pen.Color));
  // Width 0 stays one pixel wide under any mapping, while wider pens scale with it.
  pen.setWidth(Pen.Width <= 1 ? 0 : Pen.Width);  // cosmetic one-pixel pen
  pen.setStyle(ToQPenStyle(Pen.Style));
  Painter.setPen(pen);
}

void TQtCanvas::ApplyBrush() {
  if (!Brush.Paints())
    Painter.setBrush(Qt::NoBrush);
  else
    Painter.setBrush(QBrush(ToQColor(Brush.Color), ToQBrushStyle(Brush.Style)));
}

void TQtCanvas::ApplyFont() {
  // Text is never drawn in the pen's not-xor mode, whatever the last shape used.
  SetRasterMode(false);
  Painter.setFont(ToQFont(Font, Ppi));
  Painter.setPen(ToQColor(Font.Color));
}

void TQtCanvas::DrawLine(int x1, int y1, int x2, int y2) {
  ApplyPen();
  Painter.drawLine(x1, y1, x2, y2);
}

void TQtCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  ApplyPen();
  ApplyBrush();
  // The outline lies inside the rectangle, whose right and bottom edges
  // are excluded.
  Painter.drawRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void TQtCanvas::FillRect(const TRect& r) {
  // A brush that does not paint leaves the area as it was; it does not erase it.
  if (!Brush.Paints()) return;
  SetRasterMode(false);
  Painter.fillRect(r.Left, r.Top, r.Width(), r.Height(),
                   QBrush(ToQColor(Brush.Color), ToQBrushStyle(Brush.Style)));
}

void TQtCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  ApplyPen();
  ApplyBrush();
  // As for Rectangle, 0, 0, 10, 10 becomes a 9 by 9 shape, and a one-pixel outline then ends on
  // pixel 9.
  Painter.drawEllipse(x1, y1, x2 - x1 - 1, y2 - y1 - 1);
}

void TQtCanvas::Polygon(const std::vector<TPoint>& points) {
  ApplyPen();
  ApplyBrush();
  // Qt joins the last point to the first and fills by the odd-even rule, so areas covered twice
  // stay open.
  Painter.drawPolygon(ToQPolygon(points));
}

void TQtCanvas::Polyline(const std::vector<TPoint>& points) {
  ApplyPen();
  Painter.drawPolyline(ToQPolygon(points));
}

void TQtCanvas::SetPixel(int x, int y, TColor color) {
  SetRasterMode(false);
  Painter.setPen(ToQColor(color));
  Painter.drawPoint(x, y);
}

// Moves the origin to x, y first, so that the text turns about its reference point and the
// alignment offset turns with it. The offset gives the top-left corner of the text's box, and
// adding the ascent gives the baseline that Qt draws from.
void TQtCanvas::DrawText(int x, int y, const std::string& text) {
  const QString s = QString::fromStdString(text);
  ApplyFont();
  const QFontMetrics fm(Painter.font());
  const TSize extent{fm.horizontalAdvance(s), fm.height()};
  const TPoint at = AlignedTextOffset(TextAlign, extent, fm.ascent());
  Painter.save();
  Painter.translate(x, y);
  // Orientation is in tenths of a degree counter-clockwise and Qt turns clockwise, hence the sign:
  // 900 becomes -90, text reading upwards.
  if (Font.Orientation != 0) Painter.rotate(-Font.Orientation / 10.0);
  if (Brush.Paints() && BkMode == TBkMode::bmOpaque)
    Painter.fillRect(at.X, at.Y, extent.cx, extent.cy, ToQColor(Brush.Color));
  Painter.drawText(at.X, at.Y + fm.ascent(), s);
  Painter.restore();
}

void TQtCanvas::TextOut(int x, int y, const std::string& text) { DrawText(x, y, text); }

void TQtCanvas::TextRect(const TRect& r, int x, int y, const std::string& text) {
  FillRect(r);
  Painter.save();
  // Intersecting keeps a clip already set on the canvas in force; restore() below brings it back
  // alone.
  Painter.setClipRect(r.Left, r.Top, r.Width(), r.Height(), Qt::IntersectClip);
  const TBkMode saved = BkMode;
  BkMode = TBkMode::bmTransparent;  // the rectangle is filled already
  DrawText(x, y, text);
  BkMode = saved;
  Painter.restore();
}

// Finds or adds the cache entry for the current font. Name, pixel size and style make the key;
// colour and orientation do not change an unrotated extent. The last hit is tried first, as runs
// of texts tend to share a font. Entries are allocated singly, so LastMeasured and references to
// them survive growth of the vector.
TQtCanvas::TMeasuredFont& TQtCanvas::MeasuredFont() {
  const int pixels = PixelSize(Font, Ppi);
  const auto same = [&](const TMeasuredFont* m) {
    return m && m->Pixels == pixels && m->Style == Font.Style && m->Name == Font.Name;
  };
  if (same(LastMeasured)) return *LastMeasured;
  for (auto& m : MeasuredFonts)
    if (same(m.get())) return *(LastMeasured = m.get());
  MeasuredFonts.push_back(std::unique_ptr<TMeasuredFont>(
      new TMeasuredFont{Font.Name, pixels, Font.Style, QFontMetrics(ToQFont(Font, Ppi)), {}}));
  return *(LastMeasured = MeasuredFonts.back().get());
}

TSize TQtCanvas::TextExtent(const std::string& text) {
  TMeasuredFont& font = MeasuredFont();
  if (auto it = font.Extents.find(text); it != font.Extents.end()) return it->second;
  // The limit of 65,536 counts texts over all fonts together. Only the extents are dropped, not
  // the font entries, so the reference font stays valid for the insertion below.
  if (MeasuredTexts >= MaxMeasuredTexts) {
    for (auto& m : MeasuredFonts) m->Extents.clear();
    MeasuredTexts = 0;
  }
  const TSize extent{font.Metrics.horizontalAdvance(QString::fromStdString(text)), font.Metrics.height()};
  font.Extents.emplace(text, extent);
  ++MeasuredTexts;
  return extent;
}

int TQtCanvas::FontAscent() { return MeasuredFont().Metrics.ascent(); }

int TQtCanvas::FontDescent() { return MeasuredFont().Metrics.descent(); }

void TQtCanvas::SetClipRect(const TRect& r) {
  TCanvas::SetClipRect(r);
  // Clips are device pixels: set it without the mapping.
  const QTransform mapped = Painter.worldTransform();
  Painter.setWorldTransform(DeviceTransform);
  // This replaces the earlier clip and turns clipping on again after ClearClipRect.
  Painter.setClipRect(r.Left, r.Top, r.Width(), r.Height());
  Painter.setWorldTransform(mapped);
}

void TQtCanvas::ClearClipRect() {
  TCanvas::ClearClipRect();
  Painter.setClipping(false);
}

// Maps x to (x - window origin) * scale + viewport origin. With extents 1000 to 500 and origins
// 100 and 20, the scale is 0.5 and the shift 20 - 50 = -30, so x = 100 lands on 20. A zero window
// extent gives scale 1.
void TQtCanvas::SetMapping(const TMapping& m) {
  TCanvas::SetMapping(m);
  const double sx = m.WindowExt.cx != 0 ? static_cast<double>(m.ViewportExt.cx) / m.WindowExt.cx : 1;
  const double sy = m.WindowExt.cy != 0 ? static_cast<double>(m.ViewportExt.cy) / m.WindowExt.cy : 1;
  const QTransform mapping(sx, 0, 0, sy, m.ViewportOrg.X - m.WindowOrg.X * sx,
                           m.ViewportOrg.Y - m.WindowOrg.Y * sy);
  // The mapping applies first, then the painter's own transform. Starting from DeviceTransform
  // keeps repeated calls from piling up.
  Painter.setWorldTransform(mapping * DeviceTransform);
}

void TQtCanvas::StretchDrawPixels(const TRect& r, const std::vector<uint32_t>& argb, int width,
                                  int height) {
  if (width <= 0 || height <= 0 || argb.size() < static_cast<size_t>(width) * height) return;
  // QImage uses the caller's pixels without copying them, so it must not outlive this call.
  const QImage image(reinterpret_cast<const uchar*>(argb.data()), width, height, width * 4,
                     QImage::Format_ARGB32);
  Painter.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), image);
}

void TQtCanvas::DrawArgbImage(const TRect& r, const std::vector<uint32_t>& argb, int width, int height,
                              bool smooth) {
  if (width <= 0 || height <= 0 || argb.size() < static_cast<size_t>(width) * height) return;
  const QImage image(reinterpret_cast<const uchar*>(argb.data()), width, height, width * 4,
                     QImage::Format_ARGB32);
  // The smoothing hint and blend mode hold for this image only.
  Painter.save();
  Painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
  Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  Painter.drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), image);
  Painter.restore();
}

TSize TQtFontMetrics::TextExtent(const TFont& font, const std::string& text) {
  const QFontMetrics fm(ToQFont(font, PixelsPerInch));
  return TSize{fm.horizontalAdvance(QString::fromStdString(text)), fm.height()};
}

// The advance is fractional, unlike TextExtent's whole pixels. A character above U+FFFF becomes a
// surrogate pair in the string and is still measured as one.
double TQtFontMetrics::CharAdvance(const TFont& font, char32_t ch) {
  return QFontMetricsF(ToQFont(font, PixelsPerInch)).horizontalAdvance(QString::fromUcs4(&ch, 1));
}

int TQtFontMetrics::Ascent(const TFont& font) { return QFontMetrics(ToQFont(font, PixelsPerInch)).ascent(); }

int TQtFontMetrics::Descent(const TFont& font) { return QFontMetrics(ToQFont(font, PixelsPerInch)).descent(); }

bool MetafileFilePngBytes(const std::string& metafileName, std::string& png) {
  TMetafile picture;
  try {
    picture.LoadFromFile(metafileName);
  } catch (const std::exception&) {
    return false;
  }
  return MetafilePngBytes(picture, png);
}

bool SaveMetafileAsPng(const std::string& metafileName, const std::string& pngName) {
  std::string png;
  // The bytes are made before the file is opened, so a metafile that cannot be drawn does not
  // truncate an existing PNG.
  if (!MetafileFilePngBytes(metafileName, png)) return false;
  QFile file(QString::fromStdString(pngName));
  // A short write or a failed flush, as on a full disk, also gives false.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
         file.write(png.data(), static_cast<qint64>(png.size())) == static_cast<qint64>(png.size()) &&
         file.flush();
}

bool MetafilePngBytes(const TMetafile& picture, std::string& png) {
  if (picture.Width <= 0 || picture.Height <= 0) return false;
  QImage image(picture.Width, picture.Height, QImage::Format_RGB32);
  if (image.isNull()) return false;  // too large to hold
  image.fill(Qt::white);
  {
    // The block ends the painter before the image is encoded; the canvas, declared later, goes
    // before the painter it borrows.
    QPainter painter(&image);
    TQtCanvas canvas(painter);
    if (!PlayMetafile(canvas, picture, TRect{0, 0, picture.Width, picture.Height})) return false;
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  // png is assigned only here, so a failure leaves the caller's string unchanged.
  png.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
  return true;
}
