// Drawing helpers of pictures, checked on real pixels (rendered through
// the control's raster service).
#include <gtest/gtest.h>

#include "PictureDrawing.h"
#include "QtPictureServices.h"

namespace {
constexpr uint32_t Blue = 0xFF0000FFu, Red = 0xFFFF0000u;

// A 4 x 2 red picture whose left half is transparent.
struct THalfMasked {
  TBitmap Picture{4, 2, Red};
  TBitmap Mask{4, 2, MaskOpaque};
  THalfMasked() {
    for (int y = 0; y < 2; ++y) {
      Mask.SetPixel(0, y, MaskTransparent);
      Mask.SetPixel(1, y, MaskTransparent);
    }
  }
};

TBitmap Draw(const std::function<void(TCanvas&)>& draw) {
  InstallQtPictureServices();
  TBitmap out;
  EXPECT_TRUE(PictureServices().Render(16, 8, Blue, draw, out));
  return out;
}
}  // namespace

TEST(PictureDrawing, MaskedPicturesLeaveTheirTransparentPlaces) {
  THalfMasked p;
  // Stretched twice: 8 x 4 at (4, 2); the left half stays blue.
  TBitmap out = Draw([&](TCanvas& c) { StretchDrawMasked(c, p.Picture, p.Mask, 4, 2, 8, 4); });
  EXPECT_EQ(out.Pixel(5, 3), Blue);
  EXPECT_EQ(out.Pixel(8, 3), Red);
  EXPECT_EQ(out.Pixel(11, 5), Red);
  EXPECT_EQ(out.Pixel(12, 5), Blue);
  EXPECT_EQ(out.Pixel(8, 6), Blue);
}

TEST(PictureDrawing, PrintingAMaskedPictureTakesTheAskedRows) {
  THalfMasked p;
  p.Picture.SetPixel(3, 1, 0xFF00FF00u);  // the second row ends green
  TBitmap out = Draw([&](TCanvas& c) { PrintMaskedBitmap(c, 0, 0, 4, 1, &p.Picture, &p.Mask, 1, 1); });
  EXPECT_EQ(out.Pixel(0, 0), Blue);
  EXPECT_EQ(out.Pixel(3, 0), 0xFF00FF00u);
  EXPECT_EQ(out.Pixel(3, 1), Blue);  // one row only
  // Nothing for no rows or no width.
  TBitmap none = Draw([&](TCanvas& c) {
    PrintMaskedBitmap(c, 0, 0, 4, 1, &p.Picture, &p.Mask, 0, 0);
    PrintMaskedBitmap(c, 0, 0, 0, 1, &p.Picture, &p.Mask, 0, 1);
  });
  EXPECT_EQ(none.Pixel(3, 0), Blue);
}

TEST(PictureDrawing, OnePixelTilesWiden) {
  TBitmap column(1, 3, Red);
  auto wide = MakeTileBitmap(column, 250, 40);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->Width(), 100);
  EXPECT_EQ(wide->Height(), 3);
  auto narrow = MakeTileBitmap(column, 30, 40);
  EXPECT_EQ(narrow->Width(), 30);
  EXPECT_EQ(narrow->Pixel(29, 2), Red);
}

TEST(PictureDrawing, NaturalSizesAndMulDiv) {
  ThtMetaFile meta;
  meta.Metafile.Width = 120;
  meta.Metafile.Height = 80;
  EXPECT_EQ(ImageWidthOf(meta), 120);
  EXPECT_EQ(ImageHeightOf(TBitmap(7, 5)), 5);
  struct TOther : TPicture {
    int Width() const override { return 1; }
    int Height() const override { return 1; }
  } other;
  EXPECT_THROW(ImageWidthOf(other), EGDIPlus);
  EXPECT_EQ(MulDiv(200, 80, 120), 133);
  EXPECT_EQ(MulDiv(5, 1, 2), 3);    // halves round away from zero
  EXPECT_EQ(MulDiv(-5, 1, 2), -3);
  EXPECT_EQ(MulDiv(7, 3, 0), -1);
}
