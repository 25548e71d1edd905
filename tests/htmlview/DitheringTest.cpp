// Colour reduction: the cube lookup, nearest and Floyd-Steinberg mapping,
// the octree palette, and pictures reduced for small screens.
#include <gtest/gtest.h>

#include <numeric>

#include "Dithering.h"
#include "ImageLoading.h"
#include "ScreenInfo.h"

namespace {
TBitmap Filled(int w, int h, uint32_t argb) { return TBitmap(w, h, argb); }
double MeanRed(const TBitmap& b) {
  double sum = 0;
  for (uint32_t p : b.Pixels) sum += (p >> 16) & 0xFF;
  return sum / double(b.Pixels.size());
}
}  // namespace

TEST(Dithering, CubeLookup) {
  struct Case {
    int Grey, Index, Entry;
  };
  TCubeColorLookup cube;
  for (const Case& c : {Case{255, 215, 255}, Case{24, 0, 0}, Case{48, 43, 51}, Case{128, 86, 102}}) {
    int r = -1, g = -1, b = -1;
    EXPECT_EQ(cube.FindIndex(c.Grey, c.Grey, c.Grey, r, g, b), c.Index) << c.Grey;
    EXPECT_EQ(r, c.Entry);
    EXPECT_EQ(g, c.Entry);
    EXPECT_EQ(b, c.Entry);
  }
  const auto palette = CubePalette();
  ASSERT_EQ(palette->Entries.size(), 216u);
  EXPECT_EQ(palette->Entries[43], (TPaletteEntry{51, 51, 51, 0}));
  EXPECT_EQ(RowBytes(3, 8, 32), 4);
  EXPECT_EQ(RowBytes(1, 24, 32), 4);
  EXPECT_EQ(RowBytes(5, 1, 32), 4);
}

TEST(Dithering, NearestAndFloydSteinberg) {
  // White stays white; a mid grey keeps its mean only through diffusion.
  const auto white = ReduceToPalette(Filled(7, 5, 0xFFFFFFFFu), rdCube, dmFloydSteinberg);
  EXPECT_EQ(white->PixelBits, 8);
  EXPECT_EQ(white->Indexes, std::vector<uint8_t>(35, 215));
  const TBitmap grey = Filled(40, 30, 0xFF808080u);
  const auto nearest = ReduceToPalette(grey, rdCube, dmNearest);
  EXPECT_EQ(nearest->Indexes, std::vector<uint8_t>(1200, 86));
  const auto diffused = ReduceToPalette(grey, rdCube, dmFloydSteinberg);
  EXPECT_NEAR(MeanRed(*diffused), 128.0, 1.0);
  std::vector<uint8_t> used(diffused->Indexes);
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  EXPECT_EQ(used, (std::vector<uint8_t>{86, 129}));  // (102,102,102) and (153,153,153)
  // The 20 static colours: nearest by the sum of differences.
  const auto system = ReduceToPalette(Filled(2, 2, 0xFFF0F0F0u), rdSystem, dmNearest);
  EXPECT_EQ(system->Palette->Entries.size(), 20u);
  EXPECT_EQ(system->Pixels[0], 0xFFFFFBF0u);  // cream, entry 10
  // An unknown reduction or dither leaves the 8-bit picture unfilled.
  EXPECT_EQ(ReduceToPalette(grey, 2, dmNearest)->Indexes, std::vector<uint8_t>(1200, 0));
  EXPECT_EQ(ReduceToPalette(grey, rdCube, 7)->Indexes, std::vector<uint8_t>(1200, 0));
  EXPECT_EQ(ReduceToPalette(grey, rdNone, dmNearest)->PixelBits, 24);
}

TEST(Dithering, OctreePaletteHoldsAFewColoursExactly) {
  TBitmap picture(30, 10);
  const uint32_t colours[] = {0xFF123456u, 0xFFA0B0C0u, 0xFF00FF7Fu};
  for (int i = 0; i < 300; ++i) picture.Pixels[i] = colours[i % 3];
  const auto palette = BuildOptimizedPalette(picture, 256, 8, true);
  ASSERT_EQ(palette->Entries.size(), 256u);
  EXPECT_EQ(palette->Entries[0], (TPaletteEntry{0, 0, 0, 0}));          // the static colours first
  EXPECT_EQ(palette->Entries[255], (TPaletteEntry{255, 255, 255, 0}));  // and last
  const auto reduced = ReduceToPalette(picture, rdOptimized, dmNearest);
  EXPECT_EQ(reduced->Pixels, picture.Pixels);
  // Fewer entries than colours: the tree merges, each entry an average.
  TBitmap ramp(256, 1);
  for (int x = 0; x < 256; ++x) ramp.Pixels[x] = 0xFF000000u | uint32_t(x) << 16;
  const auto four = BuildOptimizedPalette(ramp, 4, 8, false);
  ASSERT_EQ(four->Entries.size(), 4u);
  EXPECT_EQ(four->Entries[0].Red, 31);  // 0..63 averaged (two levels merged, then the first)
}

TEST(Dithering, SmallScreensGetReducedPictures) {
  TBitmap device = Filled(3, 3, 0xFF336699u);
  device.DeviceDependent = true;
  SetScreenInfo(96, 4);
  const auto copy = ReduceForScreen(device);
  EXPECT_EQ(copy->Pixels, device.Pixels);
  EXPECT_TRUE(copy->Indexes.empty());
  auto adapted = AdaptBitmapToScreen(std::make_shared<TBitmap>(Filled(3, 3, 0xFF336699u)));
  EXPECT_EQ(adapted->PixelBits, 8);
  EXPECT_EQ(adapted->Palette->Entries.size(), 20u);
  EXPECT_EQ(adapted->Indexes.size(), 9u);
  ResetScreenInfo();
  adapted = AdaptBitmapToScreen(std::make_shared<TBitmap>(Filled(3, 3, 0xFF336699u)));
  EXPECT_TRUE(adapted->Indexes.empty());
  EXPECT_EQ(ReduceForScreen(TBitmap()), nullptr);
}
