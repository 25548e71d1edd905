/*
 * Links the picture code to QImage through two functions placed in the table that
 * PictureServices() returns. One turns BMP bytes into a TBitmap, the other lets a callback draw on
 * an off-screen image and copies the result. Both pass through 32-bit ARGB and copy pixel by
 * pixel, so the TBitmap keeps nothing of Qt's.
 */
#include "QtPictureServices.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "GpImaging.h"
#include "Pictures.h"
#include "QtCanvas.h"

namespace {
bool DecodeBmp(const uint8_t* data, size_t size, TBitmap& bitmap) {
  if (size > static_cast<size_t>(INT32_MAX)) return false;
  // fromRawData does not copy: the caller's bytes must stay valid until the reader is done, which
  // holds as all users are local.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<int>(size));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, "BMP");
  // The size comes from the header, before pixels are decoded, and is multiplied in 64 bits:
  // 100000 x 100000 would overflow 32.
  const QSize claimed = reader.size();
  if (!claimed.isValid() || static_cast<uint64_t>(claimed.width()) * claimed.height() > MaxPicturePixels)
    return false;
  QImage image;
  if (!reader.read(&image)) return false;
  // Taken before the conversion, after which the depth is 32 for every picture.
  const int bits = image.depth();
  image = image.convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) return false;
  bitmap.SetSize(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    // Opaque: a BMP's transparency is the caller's business (masks).
    for (int x = 0; x < image.width(); ++x) bitmap.SetPixel(x, y, row[x] | 0xFF000000u);
  }
  bitmap.PixelBits = bits;
  return true;
}

bool Render(int width, int height, uint32_t background, const std::function<void(TCanvas&)>& draw, TBitmap& bitmap) {
  if (width <= 0 || height <= 0) return false;
  QImage image(width, height, QImage::Format_ARGB32);
  if (image.isNull()) return false;
  image.fill(background);
  {
    // The inner scope ends the painter before the image's rows are read.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    TQtCanvas canvas(painter);
    draw(canvas);
  }
  bitmap.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < width; ++x) bitmap.SetPixel(x, y, row[x]);
  }
  return true;
}
}  // namespace

void InstallQtPictureServices() {
  TPictureServices& services = PictureServices();
  services.DecodeBmp = DecodeBmp;
  services.Render = Render;
  SetImagingServicesInstalled(true);
}
