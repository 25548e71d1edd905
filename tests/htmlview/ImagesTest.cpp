// Picture loading and the picture cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ImageCache.h"
#include "ImageLoading.h"
#include "Streams.h"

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
  const auto dir = std::filesystem::temp_directory_path() / "quill_images_sniff";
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
