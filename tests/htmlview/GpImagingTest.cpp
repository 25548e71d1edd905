// The imaging layer: when PNG pictures take it, what they keep (alpha),
// and how they are drawn (interpolated, small ones in hard blocks).
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <set>

#include "GpImaging.h"
#include "ImageCache.h"
#include "ImageLoading.h"
#include "PngPicture.h"
#include "QtCanvas.h"
#include "QtPictureServices.h"
#include "Streams.h"
#include "Tolerance.h"

namespace {
std::string PngOf(const TBitmap& bitmap) {
  TPngPicture png;
  static_cast<TBitmap&>(png) = bitmap;
  png.PixelBits = 24;
  TMemoryStream out;
  png.SaveToStream(out);
  return out.DataString();
}

// A checkerboard of red and blue cells of one pixel.
TBitmap Checker(int n) {
  TBitmap b(n, n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) b.SetPixel(x, y, (x + y) % 2 ? 0xFFFF0000u : 0xFF0000FFu);
  return b;
}

// The colours on a white image after drawing the picture at size.
std::set<QRgb> DrawnColours(const TGpImage& image, int size) {
  QImage target(size, size, QImage::Format_RGB32);
  target.fill(Qt::white);
  {
    QPainter painter(&target);
    TQtCanvas canvas(painter);
    StretchDrawGpImage(canvas, image, 0, 0, size, size);
  }
  std::set<QRgb> colours;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) colours.insert(target.pixel(x, y) & 0xFFFFFF);
  return colours;
}
}  // namespace

TEST(Imaging, ActiveWhileACacheExistsAndTheServicesAreInstalled) {
  InstallQtPictureServices();
  EXPECT_FALSE(GdiPlusActive());
  {
    auto first = std::make_unique<TStringBitmapList>();
    TStringBitmapList second;
    EXPECT_TRUE(GdiPlusActive());
    first.reset();
    EXPECT_TRUE(GdiPlusActive());  // the second viewer's cache keeps it
    SetImagingDisabled(true);
    EXPECT_FALSE(GdiPlusActive());
    SetImagingDisabled(false);
  }
  EXPECT_FALSE(GdiPlusActive());
}

TEST(Imaging, PngKeepsItsAlphaOnlyOnTheImagingRoad) {
  InstallQtPictureServices();
  TStringBitmapList cache;
  const std::string bytes = ReadFileBytes(TestDataPath("htmlview/png/pal_trns_partial.png"));
  TMemoryStream stream(bytes);
  TImageTransparency t = itLowerLeft;
  std::shared_ptr<TBitmap> mask;
  auto picture = ReadImageStream(&stream, t, mask);
  auto* gp = dynamic_cast<TGpImage*>(picture.get());
  ASSERT_NE(gp, nullptr);
  EXPECT_EQ(t, itNone);
  EXPECT_EQ(mask, nullptr);
  std::set<uint32_t> alphas;
  for (uint32_t p : gp->Pixels.Pixels) alphas.insert(p >> 24);
  EXPECT_EQ(alphas, (std::set<uint32_t>{0, 128, 255}));
  // Flattened on white: half-transparent pixels half way to white.
  const auto flat = gp->GetTBitmap();
  for (size_t i = 0; i < flat->Pixels.size(); ++i)
    if ((gp->Pixels.Pixels[i] >> 24) == 0) {
      EXPECT_EQ(flat->Pixels[i], 0xFFFFFFFFu);
    }
  SetImagingDisabled(true);
  stream.SetPosition(0);
  t = itNone;
  picture = ReadImageStream(&stream, t, mask);
  SetImagingDisabled(false);
  EXPECT_NE(dynamic_cast<TBitmap*>(picture.get()), nullptr);
  EXPECT_EQ(t, itPngColor);
  try {
    TGpImage missing("/nonexistent/x.png", false);
    FAIL();
  } catch (const EGDIPlus& e) {
    EXPECT_STREQ(e.what(), "Image file /nonexistent/x.png not found.");
  }
}

TEST(Imaging, SmallPicturesEnlargeInBlocksLargerOnesInterpolate) {
  const std::string small = PngOf(Checker(8)), large = PngOf(Checker(40));
  const TGpImage eight(reinterpret_cast<const uint8_t*>(small.data()), small.size());
  const TGpImage forty(reinterpret_cast<const uint8_t*>(large.data()), large.size());
  // 8 x 8 at 64 x 64: only the two colours, in 8-pixel blocks.
  EXPECT_EQ(DrawnColours(eight, 64), (std::set<QRgb>{0xFF0000u, 0x0000FFu}));
  // 40 x 40 at 80 x 80: blends appear between the cells.
  EXPECT_GT(DrawnColours(forty, 80).size(), 2u);
  // Straight alpha over what is there.
  TBitmap half(1, 1, 0x800000FFu);
  TGpBitmap overlay(1, 1);
  overlay.SetPixel(0, 0, half.Pixel(0, 0));
  QImage target(4, 4, QImage::Format_RGB32);
  target.fill(Qt::red);
  {
    QPainter painter(&target);
    TQtCanvas canvas(painter);
    StretchDrawGpImage(canvas, overlay, 0, 0, 4, 4);
  }
  const QRgb p = target.pixel(2, 2);
  EXPECT_NEAR(qRed(p), 127, 2);
  EXPECT_NEAR(qBlue(p), 128, 2);
}

TEST(Imaging, PaperKeepsAlphaOverPrintedBackgroundsElseFlattensOnWhite) {
  TGpBitmap overlay(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) overlay.SetPixel(x, y, 0x800000FFu);
  auto print = [&](void (*road)(TCanvas&, const TGpImage&, int, int, int, int)) {
    QImage page(8, 8, QImage::Format_RGB32);
    page.fill(Qt::red);
    {
      QPainter painter(&page);
      TQtCanvas canvas(painter);
      road(canvas, overlay, 0, 0, 8, 8);
    }
    return page.pixel(4, 4);
  };
  const QRgb over = print(PrintGpImageScaled), white = print(DrawGpImageOnWhite);
  EXPECT_NEAR(qRed(over), 127, 2);  // half blue over the red page
  EXPECT_NEAR(qGreen(over), 0, 2);
  EXPECT_NEAR(qRed(white), 127, 2);  // half blue over white
  EXPECT_NEAR(qGreen(white), 127, 2);
  EXPECT_EQ(qBlue(white), 255);
}
