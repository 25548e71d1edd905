// Metafile pictures (the graphs) and the screen palette.
#include <gtest/gtest.h>

#include "ImageLoading.h"
#include "MetafileCanvas.h"
#include "Pictures.h"
#include "QtPictureServices.h"
#include "ScreenInfo.h"
#include "Streams.h"

namespace {
// A 20 x 10 picture; paint says what is drawn in it.
std::shared_ptr<ThtMetaFile> Picture(const std::function<void(TCanvas&)>& paint) {
  // Needed before any rendering: bitmaps and masks are made through PictureServices(), and while
  // its Render is null they come back null.
  InstallQtPictureServices();
  auto picture = std::make_shared<ThtMetaFile>();
  picture->Metafile.Width = 20;
  picture->Metafile.Height = 10;
  TFixedFontMetrics metrics;
  {
    // The inner block ends the canvas before the picture is handed out. The metrics stand outside
    // it because the canvas is built on them and must go first.
    TMetafileCanvas canvas(picture->Metafile, metrics);
    paint(canvas);
  }
  return picture;
}

// Compares all 32 bits, alpha included, and adds 1 for each match.
int Count(const TBitmap& b, uint32_t argb) {
  int n = 0;
  for (uint32_t p : b.Pixels) n += p == argb;
  return n;
}
}  // namespace

TEST(MetaPicture, BitmapsOnBlackAndWhiteWithTheMask) {
  // A red square in the left half: opaque there, transparent elsewhere.
  auto picture = Picture([](TCanvas& c) {
    c.Brush.Color = clRed;
    c.FillRect(Rect(0, 0, 10, 10));
  });
  // Asking for the mask first makes both.
  TBitmap* mask = picture->MetaMask();
  ASSERT_NE(mask, nullptr);
  TBitmap* onBlack = picture->MetaBitmap();
  ASSERT_NE(onBlack, nullptr);
  // 10 x 10 of the 200 pixels are painted. A rectangle's right and bottom are exclusive, so column
  // 9 is still opaque and column 10 is not.
  EXPECT_EQ(Count(*mask, MaskOpaque), 100);
  EXPECT_EQ(mask->Pixel(9, 9), MaskOpaque);
  EXPECT_EQ(mask->Pixel(10, 0), MaskTransparent);
  EXPECT_EQ(onBlack->Pixel(0, 0), 0xFFFF0000u);
  // An unpainted pixel shows the background: black here, white in WhiteBitmap.
  EXPECT_EQ(onBlack->Pixel(19, 9), 0xFF000000u);
  TBitmap* onWhite = picture->WhiteBitmap();
  ASSERT_NE(onWhite, nullptr);
  EXPECT_EQ(onWhite->Pixel(5, 5), 0xFFFF0000u);
  EXPECT_EQ(onWhite->Pixel(15, 5), 0xFFFFFFFFu);
}

TEST(MetaPicture, EmptyAndFullPictures) {
  auto empty = Picture([](TCanvas&) {});
  ASSERT_NE(empty->MetaBitmap(), nullptr);
  EXPECT_EQ(Count(*empty->MetaBitmap(), 0xFF000000u), 200);
  EXPECT_EQ(Count(*empty->MetaMask(), MaskTransparent), 200);
  auto full = Picture([](TCanvas& c) {
    c.Brush.Color = clBlue;
    c.FillRect(Rect(0, 0, 20, 10));
  });
  EXPECT_EQ(Count(*full->MetaMask(), MaskOpaque), 200);
}

TEST(MetaPicture, WithoutRasterServicesThereIsNoBitmap) {
  auto picture = Picture([](TCanvas&) {});
  // A copy by value of the shared settings, so that clearing Render can be undone as a whole.
  const TPictureServices saved = PictureServices();
  PictureServices().Render = nullptr;
  EXPECT_EQ(picture->WhiteBitmap(), nullptr);
  EXPECT_EQ(picture->MetaMask(), nullptr);
  PictureServices() = saved;
  EXPECT_NE(picture->MetaMask(), nullptr);  // the next request tries again
}

TEST(MetaPicture, LoadsFromAStreamAtItsNaturalSize) {
  auto recorded = Picture([](TCanvas& c) { c.DrawLine(0, 0, 19, 9); });
  const auto& bytes = recorded->Metafile.Bytes();
  // Built from two iterators, not from a C string, so zero bytes do not cut the data short.
  TMemoryStream stream(std::string(bytes.begin(), bytes.end()));
  // Starts as something other than itNone, so the check below shows that the reader set it.
  TImageTransparency t = itLowerLeft;
  std::shared_ptr<TBitmap> mask;
  auto picture = std::dynamic_pointer_cast<ThtMetaFile>(ReadImageStream(&stream, t, mask));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 20);
  EXPECT_EQ(picture->Height(), 10);
  EXPECT_EQ(t, itNone);
  EXPECT_EQ(mask, nullptr);
}

TEST(ScreenPalette, CubeAndGreys) {
  auto p = BuildScreenPalette({});
  ASSERT_EQ(p->Entries.size(), 256u);
  auto rgb = [&](int i) {
    const auto& e = p->Entries[i];
    return std::array<int, 3>{e.Red, e.Green, e.Blue};
  };
  // The cube entries checked here fit 10 + r + 6g + 36b, red running fastest: 11 is one step of
  // red, 16 one of green, and 224 is 10 + 4 + 30 + 180. The cube's last colour would fall on 225,
  // where the greys start instead.
  EXPECT_EQ(rgb(10), (std::array<int, 3>{55, 55, 55}));
  EXPECT_EQ(rgb(11), (std::array<int, 3>{115, 55, 55}));
  EXPECT_EQ(rgb(16), (std::array<int, 3>{55, 115, 55}));
  EXPECT_EQ(rgb(224), (std::array<int, 3>{235, 255, 255}));
  EXPECT_EQ(rgb(225), (std::array<int, 3>{135, 135, 135}));
  EXPECT_EQ(rgb(244), (std::array<int, 3>{245, 245, 245}));
  EXPECT_EQ(rgb(245), (std::array<int, 3>{255, 255, 254}));
  EXPECT_EQ(p->Version, 0x300);
}

TEST(ScreenPalette, OnlyEightBitScreensHaveOne) {
  // On a deep screen no palette exists and copies are none.
  ASSERT_EQ(ScreenColorBits(), 24);
  EXPECT_EQ(ScreenPalette(), nullptr);
  EXPECT_EQ(CopyPalette(BuildScreenPalette({})), nullptr);
  // The depth is global state. It is reset right after the copy and before the ASSERT, which
  // returns on failure and would leave 8 bits to the tests that follow.
  SetScreenInfo(96, 8);
  auto copy = CopyPalette(BuildScreenPalette({}));
  ResetScreenInfo();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Entries.size(), 256u);
}
