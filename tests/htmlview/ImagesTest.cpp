// Picture loading and the picture cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ImageCache.h"
#include "ImageLoading.h"
#include "QtPictureServices.h"
#include "Streams.h"
#include "TempPath.h"
#include "Tolerance.h"

namespace {
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> v;
  for (int b : values) v.push_back(static_cast<uint8_t>(b));
  return v;
}
}  // namespace

TEST(ImageSniffing, KindsByFirstBytes) {
  struct Case {
    std::vector<uint8_t> Data;
    TImageKind Kind;
  };
  const Case cases[] = {
      {Bytes({'G', 'I', 'F', '8', '9', 'a'}), ikGif89},
      {Bytes({'G', 'I', 'F', '8', '7', 'a'}), ikGif87},
      {Bytes({'G', 'I', 'F', '8', 'x', 'x'}), ikGif87},  // any fifth byte but "9"
      {Bytes({'B', 'M', 0, 0, 0}), ikBmp},
      {Bytes({0x89, 'P', 'N', 'G', 13}), ikPng},
      {Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0}), ikJpeg},
      {Bytes({1, 0, 0, 0, 0x6C}), ikUnknown},  // a metafile's first record
      {Bytes({'B', 'M', 0, 0}), ikUnknown},    // fewer than 5 bytes
  };
  for (const Case& c : cases) EXPECT_EQ(SniffImageKind(c.Data.data(), c.Data.size()), c.Kind);
}

TEST(ImageSniffing, ShortAndMissingFiles) {
  const auto dir = TempTestPath("images_sniff");
  std::filesystem::create_directories(dir);
  const std::string nine = (dir / "nine.bmp").string(), ten = (dir / "ten.bmp").string();
  std::ofstream(nine, std::ios::binary) << "BM1234567";
  std::ofstream(ten, std::ios::binary) << "BM12345678";
  EXPECT_EQ(SniffImageFileKind(nine), ikUnknown);
  EXPECT_EQ(SniffImageFileKind(ten), ikBmp);
  EXPECT_EQ(SniffImageFileKind((dir / "none.bmp").string()), ikUnknown);
  std::filesystem::remove_all(dir);
}

TEST(ImageLoading, ShortStreamsGiveNoPicture) {
  TMemoryStream nineteen(std::string("BM") + std::string(17, '\0'));
  TImageTransparency t = itLowerLeft;
  std::shared_ptr<TBitmap> mask = std::make_shared<TBitmap>(1, 1);
  EXPECT_EQ(ReadImageStream(&nineteen, t, mask), nullptr);
  EXPECT_EQ(mask, nullptr);
  EXPECT_EQ(ReadImageStream(nullptr, t, mask), nullptr);
}

TEST(ImageCache, AgeingKeepsPicturesForTheLimit) {
  // With a limit of 2, an unused picture survives two loads and goes at
  // the third; one still in use never goes.
  TStringBitmapList cache;
  cache.SetCacheLimit(2);
  auto unused = std::make_unique<TBitmapItem>(std::make_shared<TBitmap>(1, 1), nullptr, itNone);
  auto used = std::make_unique<TBitmapItem>(std::make_shared<TBitmap>(1, 1), nullptr, itNone);
  ASSERT_GE(cache.AddObject("B.BMP", unused), 0);
  ASSERT_GE(cache.AddObject("A.BMP", used), 0);
  EXPECT_EQ(cache.IndexOf("A.BMP"), 0);  // sorted by name
  cache.ReleasePicture("B.BMP");         // its one user went
  cache.AgeEntries();
  cache.AgeEntries();
  EXPECT_GE(cache.IndexOf("B.BMP"), 0);
  cache.AgeEntries();
  EXPECT_EQ(cache.IndexOf("B.BMP"), -1);
  EXPECT_GE(cache.IndexOf("A.BMP"), 0);
  // Taking a picture makes it young again and counts a user.
  const int a = cache.IndexOf("A.BMP");
  EXPECT_EQ(cache.Item(a).LoadsSinceUse, 3);
  cache.TakePicture(a);
  EXPECT_EQ(cache.Item(a).LoadsSinceUse, 0);
  EXPECT_EQ(cache.Item(a).UserCount, 2);
  // A name already cached is refused; the caller keeps its item.
  auto again = std::make_unique<TBitmapItem>(nullptr, nullptr, itNone);
  EXPECT_EQ(cache.AddObject("A.BMP", again), -1);
  EXPECT_NE(again, nullptr);
}

TEST(ImageCache, LimitZeroDropsUnusedAtTheNextLoad) {
  TStringBitmapList cache;
  auto item = std::make_unique<TBitmapItem>(std::make_shared<TBitmap>(1, 1), nullptr, itNone);
  cache.AddObject("X", item);
  cache.ReleasePicture("X");
  cache.SetCacheLimit(0);  // nothing aged yet: it stays
  EXPECT_EQ(cache.Count(), 1);
  cache.AgeEntries();
  EXPECT_EQ(cache.Count(), 0);
}

// --- Decoding, against ImageMagick --------------------------------------------------------

namespace {
std::string ReadFixture(const std::string& name) {
  std::ifstream in(TestDataPath("htmlview/images/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pictures are 13 x 9; ImageMagick's pixels are stored as RGB rows.
constexpr int FixtureWidth = 13, FixtureHeight = 9;

class PictureDecoding : public ::testing::TestWithParam<const char*> {
protected:
  static void SetUpTestSuite() { InstallQtPictureServices(); }
};
}  // namespace

TEST_P(PictureDecoding, PixelsAsImageMagickDecodesThem) {
  const std::string file = GetParam();
  TMemoryStream stream(ReadFixture(file));
  ASSERT_GT(stream.Size(), 20);
  TImageTransparency t = itNone;
  std::shared_ptr<TBitmap> mask;
  auto picture = ReadImageStream(&stream, t, mask);
  auto* bitmap = dynamic_cast<TBitmap*>(picture.get());
  ASSERT_NE(bitmap, nullptr) << file;
  ASSERT_EQ(bitmap->Width(), FixtureWidth);
  ASSERT_EQ(bitmap->Height(), FixtureHeight);
  const std::string expected = ReadFixture(file.substr(0, file.find('.')) + ".rgb");
  ASSERT_EQ(expected.size(), 3u * FixtureWidth * FixtureHeight);
  int differing = 0;
  for (int y = 0; y < FixtureHeight; ++y)
    for (int x = 0; x < FixtureWidth; ++x) {
      const size_t i = 3 * (static_cast<size_t>(y) * FixtureWidth + x);
      const uint32_t want = 0xFF000000u | (uint32_t(uint8_t(expected[i])) << 16) |
                            (uint32_t(uint8_t(expected[i + 1])) << 8) | uint8_t(expected[i + 2]);
      if (bitmap->Pixel(x, y) != want && differing++ < 3)
        ADD_FAILURE() << file << " at " << x << "," << y << std::hex << ": " << bitmap->Pixel(x, y) << " != " << want;
    }
  EXPECT_EQ(differing, 0) << file;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PictureDecoding,
                         ::testing::Values("photo.jpg", "progressive.jpg", "grey.jpg", "rgb24.bmp", "pal8.bmp",
                                           "pal4.bmp", "rle8.bmp", "mono.bmp"));

TEST(ImageLoading, BrokenPicturesFailWithoutEndingTheProgram) {
  InstallQtPictureServices();
  // A JPEG cut off inside its headers, a JPEG of garbage after its start
  // marker, a BMP of garbage: each is no picture, and the program goes on.
  std::string garbage = std::string("\xFF\xD8\xFF\xC0", 4) + std::string(60, '\x7F');
  std::string badBmp = "BM" + std::string(60, '\x01');
  // And a BMP of a few bytes whose header claims 60000 x 60000 pixels
  // (huge.jpg, found by fuzzing, claims 65392 x 65419): refused before
  // gigabytes are allocated.
  std::string hugeBmp = ReadFixture("rgb24.bmp");
  for (int at : {18, 22}) hugeBmp[at] = '\x60', hugeBmp[at + 1] = '\xEA';
  for (const std::string& data : {ReadFixture("cut.jpg"), garbage, badBmp, ReadFixture("huge.jpg"), hugeBmp}) {
    TMemoryStream stream(data);
    TImageTransparency t = itLowerLeft;
    std::shared_ptr<TBitmap> mask;
    EXPECT_EQ(ReadImageStream(&stream, t, mask), nullptr);
    EXPECT_EQ(mask, nullptr);
  }
}

TEST(ImageLoading, JpegNeverHasAMask) {
  TMemoryStream stream(ReadFixture("photo.jpg"));
  TImageTransparency t = itLowerLeft;
  std::shared_ptr<TBitmap> mask;
  ASSERT_NE(ReadImageStream(&stream, t, mask), nullptr);
  EXPECT_EQ(t, itNone);
  EXPECT_EQ(mask, nullptr);
}

TEST(ImageLoading, BmpAskedForLowerLeftGetsItsMask) {
  InstallQtPictureServices();
  TMemoryStream stream(ReadFixture("rgb24.bmp"));
  TImageTransparency t = itLowerLeft;
  std::shared_ptr<TBitmap> mask;
  auto picture = std::dynamic_pointer_cast<TBitmap>(ReadImageStream(&stream, t, mask));
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(t, itLowerLeft);
  const uint32_t key = picture->Pixel(0, FixtureHeight - 1);
  for (int y = 0; y < FixtureHeight; ++y)
    for (int x = 0; x < FixtureWidth; ++x)
      EXPECT_EQ(mask->Pixel(x, y), picture->Pixel(x, y) == key ? MaskTransparent : MaskOpaque);
}

// --- The PNG transparency probe --------------------------------------------------------------

namespace {
// PNG data from chunks (type, data); the probe reads no CRC, so zeros do.
std::string Png(std::initializer_list<std::pair<std::string, std::string>> chunks) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  for (const auto& [type, data] : chunks) {
    const uint32_t n = static_cast<uint32_t>(data.size());
    out += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
    out += type + data + std::string(4, '\0');
  }
  return out;
}

std::string Ihdr(int colorType) {
  std::string d(13, '\0');
  d[3] = 2, d[7] = 2, d[8] = 8, d[9] = static_cast<char>(colorType);
  return d;
}
}  // namespace

TEST(PngTransparency, FirstFullyTransparentPaletteEntry) {
  const std::string palette("\x10\x20\x30\x40\x50\x60\x70\x80\x90", 9);
  struct Case {
    std::string Data;
    bool Found;
    TColor Color;
  };
  const Case cases[] = {
      // Entry 1 is the first with alpha 0: red 0x40, green 0x50, blue 0x60.
      {Png({{"IHDR", Ihdr(3)}, {"PLTE", palette}, {"tRNS", std::string("\x80\x00\x00", 3)}}), true,
       RGBColor(0x40, 0x50, 0x60)},
      // No zero alpha: nothing, so the caller's wish stands.
      {Png({{"IHDR", Ihdr(3)}, {"PLTE", palette}, {"tRNS", "\x80\x10"}}), false, 0},
      // A true-colour picture's tRNS names no palette entry.
      {Png({{"IHDR", Ihdr(2)}, {"tRNS", std::string(6, '\0')}}), false, 0},
      // Other chunks are skipped; image data end the search.
      {Png({{"IHDR", Ihdr(3)}, {"tIME", "1234567"}, {"PLTE", palette}, {"tRNS", std::string("\0", 1)}}), true,
       RGBColor(0x10, 0x20, 0x30)},
      {Png({{"IHDR", Ihdr(3)}, {"PLTE", palette}, {"IDAT", "xx"}, {"tRNS", std::string("\0", 1)}}), false, 0},
      // Damaged chunk lengths end the probe without a colour.
      {Png({{"IHDR", Ihdr(3)}, {"PLTE", std::string(800, '\1')}, {"tRNS", std::string("\0", 1)}}), false, 0},
      {Png({{"IHDR", Ihdr(3) + "x"}}), false, 0},
      {Png({}).substr(0, 7), false, 0},
  };
  for (const Case& c : cases) {
    TMemoryStream stream(c.Data);
    stream.Seek(3, TStream::soBeginning);
    TColor color = -1;
    EXPECT_EQ(FindPngTransparentColor(stream, color), c.Found);
    if (c.Found) {
      EXPECT_EQ(color, c.Color);
    }
    EXPECT_EQ(stream.Position(), 3);  // the position comes back
  }
}

TEST(PngTransparency, DamagedPngPicturesGiveNoPicture) {
  // Chunks without their CRCs: the image shows the error picture.
  TMemoryStream stream(Png({{"IHDR", Ihdr(3)}, {"IDAT", std::string(20, '\0')}}));
  TImageTransparency t = itLowerLeft;
  std::shared_ptr<TBitmap> mask;
  EXPECT_EQ(ReadImageStream(&stream, t, mask), nullptr);
}
