// The PNG codec and its compression streams: pixels against PIL's reading
// of the fixtures (tests/reference/htmlview/png_fixtures.py), the error
// texts, the encoder read back by Qt's own PNG reader, and the streams
// against python's zlib.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QImage>
#include <filesystem>

#include "ImageLoading.h"
#include "PngPicture.h"
#include "PngReference.h"
#include "Streams.h"
#include "Tolerance.h"
#include "ZStreams.h"

namespace {
std::string Fixture(const std::string& name) { return ReadFileBytes(TestDataPath("htmlview/png/" + name)); }

// Most significant byte first, as PNG stores its numbers: 300 (0x12C) becomes 00 00 01 2C.
std::string Be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
// Computes a correct checksum for whatever type and data it is given, so a test can put in unknown
// or malformed chunks without tripping the CRC check first.
std::string Chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  return Be32(uint32_t(data.size())) + body +
         Be32(PngCrc(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
}
// The two fixed zeros are the compression and filter methods. Nothing is checked here, so tests
// can pass sizes, depths or types that a decoder must refuse.
std::string Ihdr(uint32_t w, uint32_t h, int depth, int type, int interlace = 0) {
  return Chunk("IHDR", Be32(w) + Be32(h) + std::string{char(depth), char(type), 0, 0, char(interlace)});
}
// The buffer starts at zlib's worst-case size and is cut to the length that compress2 writes back.
std::string Deflate(const std::string& raw, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(raw.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(),
            level);
  out.resize(size);
  return out;
}
const std::string Signature("\x89PNG\r\n\x1a\n", 8);
// A 2 x 2 RGB picture: rows of filter 0 and six bytes.
const std::string GreyRows = std::string(1, 0) + std::string(6, '\x40') + std::string(1, 0) + std::string(6, '\x40');
// The extra bytes land between IHDR and IDAT, where tRNS, gAMA and PLTE belong. The rows carry
// their own filter bytes: 2 x (1 + 6) = 14 bytes for the default picture.
std::string SmallRgb(const std::string& extra = "", const std::string& rows = GreyRows) {
  return Signature + Ihdr(2, 2, 8, 2) + extra + Chunk("IDAT", Deflate(rows)) + Chunk("IEND", "");
}

void Load(TPngPicture& png, const std::string& bytes) {
  TMemoryStream stream(bytes);
  png.LoadFromStream(stream);
}

// The texts thrown for data, "" when it loads.
std::string LoadError(const std::string& bytes) {
  // Only the codec's own error type is caught; any other exception leaves the function and fails
  // the calling test.
  try {
    TPngPicture png;
    Load(png, bytes);
    return "";
  } catch (const EPngPictureError& e) {
    return e.what();
  }
}
}  // namespace

class PngPixels : public ::testing::TestWithParam<std::string> {};

// Each fixture is a .png with a .rgba beside it that holds four bytes per pixel, red first. Both
// alpha settings are checked against the same bytes: without KeepAlpha the expected alpha is 255,
// whatever the fixture says.
TEST_P(PngPixels, AsPilReadsThem) {
  const std::string name = GetParam();
  const std::string expected = Fixture(name + ".rgba");
  for (bool keepAlpha : {false, true}) {
    TPngPicture png;
    png.KeepAlpha = keepAlpha;
    ASSERT_NO_THROW(Load(png, Fixture(name + ".png"))) << name;
    // The size must match before the loop, which indexes the expected bytes by pixel number.
    ASSERT_EQ(size_t(png.Width()) * png.Height() * 4, expected.size()) << name;
    for (size_t i = 0; i < png.Pixels.size(); ++i) {
      const uint32_t p = png.Pixels[i];
      const auto* e = reinterpret_cast<const uint8_t*>(expected.data()) + 4 * i;
      const uint32_t want = (uint32_t(keepAlpha ? e[3] : 255) << 24) | (uint32_t(e[0]) << 16) |
                            (uint32_t(e[1]) << 8) | e[2];
      ASSERT_EQ(p, want) << name << " pixel " << i << (keepAlpha ? " with alpha" : "");
    }
  }
}

namespace {
// The .rgba files decide which fixtures run, so a .png without one is not picked up here. Sorting
// makes the order independent of the file system.
std::vector<std::string> PngFixtureNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("htmlview/png")))
    if (entry.path().extension() == ".rgba") names.push_back(entry.path().stem().string());
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

// The file stem becomes part of the test's name, so a new fixture's name may hold only letters,
// digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(Fixtures, PngPixels, ::testing::ValuesIn(PngFixtureNames()),
                         [](const auto& info) { return info.param; });

TEST(PngDecoding, FormatsOfTheBitmap) {
  struct Case {
    std::string File;
    int PixelBits;
    size_t PaletteEntries;
  };
  // Where there is a palette it has 1 << PixelBits entries: 2 for 1 bit, 16 for 4 and 256 for 8.
  // The 24-bit pictures have none.
  const Case cases[] = {
      {"t0d1i0", 1, 2}, {"t0d2i0", 4, 16}, {"t0d4i0", 4, 16}, {"t0d16i1", 8, 256},
      {"t3d8i0", 8, 256}, {"t2d16i0", 24, 0}, {"t6d8i1", 24, 0},
  };
  for (const Case& c : cases) {
    TPngPicture png;
    Load(png, Fixture(c.File + ".png"));
    EXPECT_EQ(png.PixelBits, c.PixelBits) << c.File;
    EXPECT_EQ(png.Palette ? png.Palette->Entries.size() : 0, c.PaletteEntries) << c.File;
  }
}

TEST(PngDecoding, RgbKeyColourIsTheTransparentColour) {
  TPngPicture png;
  Load(png, Fixture("rgb_key.png"));
  EXPECT_EQ(png.TransparentColor, ColorOfArgb(png.Pixel(3, 2)));
  // The three single bytes of older writers still name a colour; a palette
  // picture's tRNS names none.
  Load(png, SmallRgb(Chunk("tRNS", "\x10\x20\x30")));
  EXPECT_EQ(png.TransparentColor, RGBColor(0x10, 0x20, 0x30));
  TPngPicture palette;
  Load(palette, Fixture("pal_trns_partial.png"));
  EXPECT_EQ(palette.TransparentColor, clNone);
  // The picture reports clNone for a palette file, but asking its tRNS chunk directly throws.
  try {
    palette.ChunkList.Find<TChunkTRNS>()->TransparentColor();
    FAIL();
  } catch (const EPngPictureError& e) {
    EXPECT_EQ(e.what(), PngErrorMessage(peNotRgb));
  }
}

TEST(PngDecoding, DamagedAndForbiddenDataFailWithTheirTexts) {
  // Two rows of one filter byte and six colour bytes, all zero: valid data for a 2 x 2 RGB
  // picture, so that a case using them fails for its header or chunk order and not for its rows.
  const std::string goodRows(14, '\0');
  std::string badSignature = SmallRgb();
  badSignature[3] = 'X';
  std::string badCrc = SmallRgb();
  badCrc[Signature.size() + 20] ^= 1;  // the last CRC byte of IHDR
  const std::string palette = Chunk("PLTE", std::string(6, '\x7f'));
  // Each case puts one fault into an otherwise plausible file. Error 0 stands for a successful
  // load, for which LoadError gives an empty text.
  struct Case {
    const char* What;
    std::string Bytes;
    TPngError Error;  // 0: loads
  };
  const Case cases[] = {
      {"signature", badSignature, peInvalidHeader},
      {"crc", badCrc, peCorrupted},
      {"critical chunk", SmallRgb(Chunk("ABCD", "x")), peUnknownCritical},
      {"ancillary chunk", SmallRgb(Chunk("abCD", "x")), TPngError(0)},
      {"chunk past the end", Signature + Ihdr(2, 2, 8, 2) + Be32(0x7FFFFFF0) + "IDAT" + "xxxx", peCorrupted},
      {"length past 2^31", Signature + Ihdr(2, 2, 8, 2) + Be32(0xFFFFFFFF) + "IDAT" + "xxxx", peCorrupted},
      {"no IHDR first", Signature + Chunk("IDAT", Deflate(goodRows)) + Ihdr(2, 2, 8, 2), peNoIhdr},
      {"no IDAT", Signature + Ihdr(2, 2, 8, 2) + Chunk("IEND", ""), peNoData},
      {"palette of 7 bytes",
       Signature + Ihdr(2, 2, 8, 3) + Chunk("PLTE", "1234567") + Chunk("IDAT", Deflate(std::string(6, 0))),
       peInvalidPalette},
      {"no palette", Signature + Ihdr(2, 2, 8, 3) + Chunk("IDAT", Deflate(std::string(6, 0))), peNoPalette},
      {"filter 5", SmallRgb("", std::string(1, 5) + std::string(13, 0)), peUnknownFilter},
      {"RGB of 4 bits", Signature + Ihdr(2, 2, 4, 2) + Chunk("IDAT", Deflate(goodRows)), peUnknownColorType},
      {"palette of 16 bits", Signature + Ihdr(2, 2, 16, 3) + palette + Chunk("IDAT", Deflate(goodRows)),
       peUnknownColorType},
      {"colour type 5", Signature + Ihdr(2, 2, 8, 5) + Chunk("IDAT", Deflate(goodRows)), peUnknownColorType},
      {"interlace 2", Signature + Ihdr(2, 2, 8, 2, 2) + Chunk("IDAT", Deflate(goodRows)), peUnknownInterlace},
      {"beyond the pixel limit", Signature + Ihdr(1 << 14, 1 << 13, 8, 2) + Chunk("IDAT", Deflate(goodRows)),
       peCorrupted},
      {"zero width", Signature + Ihdr(0, 2, 8, 2) + Chunk("IDAT", Deflate(goodRows)), peCorrupted},
      {"short IHDR", Signature + Chunk("IHDR", "123") + Chunk("IDAT", Deflate(goodRows)), peCorrupted},
      {"no IEND", Signature + Ihdr(2, 2, 8, 2) + Chunk("IDAT", Deflate(goodRows)), TPngError(0)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LoadError(c.Bytes), c.Error ? PngErrorMessage(c.Error) : "") << c.What;
  EXPECT_EQ(PngErrorMessage(peNoData),
            "Portable Network Graphics format handler error\r\n\r\nThe current image being loaded has no data and "
            "could not be loaded.");
}

TEST(PngDecoding, ShortImageDataReadAsZerosAndIndexesPastThePaletteBlack) {
  TPngPicture png;
  // One row of two given: the second is zeros, so black.
  Load(png, SmallRgb("", std::string(1, 0) + "\x10\x20\x30\x40\x50\x60"));
  // Seven of the fourteen bytes are given: filter 0 and two pixels. The missing row reads as
  // filter 0 with zero samples, which is opaque black and no error.
  EXPECT_EQ(png.Pixel(1, 0), 0xFF405060u);
  EXPECT_EQ(png.Pixel(0, 1), 0xFF000000u);
  Load(png, Signature + Ihdr(2, 1, 8, 3) + Chunk("PLTE", std::string("\xff\0\0", 3)) + Chunk("IDAT", Deflate({0, 0, 9})));
  EXPECT_EQ(png.Pixel(0, 0), 0xFFFF0000u);
  // The single palette entry is red; index 9 has no entry and gives black.
  EXPECT_EQ(png.Pixel(1, 0), 0xFF000000u);
}

// Every colour type and depth, interlaced or not, at the sizes where rows
// end inside a byte and passes are empty, with every filter, transparency
// and gamma: the codec's row routines give the plain decoder's pixels.
TEST(PngDecoding, RowRoutinesGiveThePlainDecodersPixels) {
  // A fixed, non-zero seed makes each run see the same pictures, so a failure can be repeated.
  // Zero would stay zero through every shift and xor.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&seed]() {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return uint32_t(seed >> 11);
  };
  const std::pair<int, int> kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                       {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  // Width 7 at one bit leaves a bit of the byte unused, 9 starts a second one, and 1 x 1 leaves
  // all passes but the first empty.
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {2, 3}, {7, 9}, {8, 8}, {9, 7}, {15, 2}, {16, 17}, {33, 5}};
  int checked = 0;
  for (const auto& [type, depth] : kinds)
    for (const auto& [w, h] : sizes)
      for (int interlace : {0, 1})
        for (bool keepAlpha : {false, true}) {
          SCOPED_TRACE("type " + std::to_string(type) + " depth " + std::to_string(depth) + " " + std::to_string(w) +
                       "x" + std::to_string(h) + " interlace " + std::to_string(interlace) + " alpha " +
                       std::to_string(keepAlpha));
          const int channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
          std::string inflated;
          // Builds the rows pass by pass with the sizes a decoder works out for itself. Empty
          // passes add nothing, not even a filter byte; otherwise all later rows would be shifted.
          for (int p = 0; p < (interlace ? 7 : 1); ++p) {
            static constexpr uint32_t adam7[7][4] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                                     {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};
            const uint32_t* pass = interlace ? adam7[p] : nullptr;
            if (pass && (w <= pass[1] || h <= pass[0])) continue;
            const size_t pw = pass ? (w - pass[1] + pass[3] - 1) / pass[3] : w;
            const size_t ph = pass ? (h - pass[0] + pass[2] - 1) / pass[2] : h;
            for (size_t r = 0; r < ph; ++r) {
              // Taking the remainder by 5 keeps to the known filters 0 to 4, so no load fails here
              // for its filter.
              inflated.push_back(char(next() % 5));  // the filter: the rows' bytes are random either way
              for (size_t i = 0; i < (pw * channels * depth + 7) / 8; ++i) inflated.push_back(char(next()));
            }
          }
          // Some pictures' data end early; the rest read as zeros.
          if (next() % 6 == 0) inflated.resize(inflated.size() / 2);
          std::string palette, transparency, gamma;
          if (type == 3)
            for (uint32_t i = 0, n = 1 + next() % 256; i < 3 * n; ++i) palette.push_back(char(next()));
          if (next() % 2) {
            if (type == 3)
              for (uint32_t i = 0, n = next() % 257; i < n; ++i) transparency.push_back(char(next()));
            // Key colours: one taken from the data (so that some pixels match) or random.
            const size_t keyBytes = type == 0 ? 2 : type == 2 ? 6 : 0;
            // At 16 bits the key is copied from just behind the first filter byte, so it can equal
            // a stored sample. At lower depths a value from 0 to 3 is small enough to turn up by
            // chance.
            for (size_t i = 0; i < keyBytes; ++i)
              transparency.push_back(depth == 16 && inflated.size() > 8 ? inflated[1 + i] : char(next() % 4));
            // Key samples are two bytes each, high byte first; below 16 bits the high byte has to
            // be zero for a match to be possible.
            if (depth < 16 && keyBytes)
              for (size_t i = 0; i < keyBytes; i += 2) transparency[i] = 0;
          }
          // The four bytes form a number from 0x8000 to 0xBFFF, which is a gamma of about 0.33 to
          // 0.49 in PNG's units of 1/100000.
          if (next() % 3 == 0) gamma = std::string{0, 0, char(0x80 + next() % 64), char(next())};
          TPngHeader header;
          header.Width = w, header.Height = h, header.BitDepth = uint8_t(depth), header.ColorType = uint8_t(type);
          header.Interlace = uint8_t(interlace);
          TPngPicture png;
          png.KeepAlpha = keepAlpha;
          Load(png, PngFileOf(header, inflated, palette, transparency, gamma));
          // The plain decoder reads its header, palette and data from the chunks of the picture
          // just loaded, so the load has to come first.
          ASSERT_EQ(png.Pixels, PlainPngPixels(png));
          ++checked;
        }
  // Guards against a loop that silently skips combinations: 15 kinds, 8 sizes, 2 interlace and 2
  // alpha settings make 480.
  EXPECT_EQ(checked, 15 * 8 * 2 * 2);
}

// Pictures of a megabyte of rows or more are inflated on one thread and
// drawn on another; a picture whose progress is watched is drawn row by row
// on one. Both give the same pixels, and the same error at the same row,
// whatever the data: whole, short, too long, with an unknown filter, with a
// wrong check value or damaged in the middle.
TEST(PngDecoding, RowsDrawnBesideEqualRowsDrawnInTurn) {
  uint64_t seed = 0x2545F4914F6CDD1Dull;
  auto next = [&seed]() {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    return uint32_t(seed >> 11);
  };
  struct TOutcome {
    std::string Error;
    std::vector<uint32_t> Pixels;
  };
  auto decode = [](const std::string& bytes, bool watched) {
    TPngPicture png;
    // The callback does nothing; its being set is what selects drawing row by row.
    if (watched) png.OnProgress = [](TPngPicture&, const std::string&, int, const TRect&) {};
    TOutcome outcome;
    try {
      Load(png, bytes);
    } catch (const std::exception& e) {
      outcome.Error = e.what();
    }
    // The pixels are taken after a failure as well, so that the part drawn before the error can be
    // compared too.
    outcome.Pixels = std::move(png.Pixels);
    return outcome;
  };
  struct TKind {
    int Type, Depth;
    uint32_t Width, Height;
  };
  // Each a little over a megabyte of rows; the last in rows longer than a
  // block, handed one at a time.
  const TKind kinds[] = {{0, 8, 1024, 1025}, {2, 8, 700, 512},  {2, 16, 350, 512},
                         {3, 4, 2001, 1050}, {6, 8, 512, 520}, {0, 8, 270001, 8}};
  enum TDamage { Whole, Short, Long, BadFilter, BadCheck, Garbled };
  int loaded = 0, failed = 0;
  for (const TKind& k : kinds) {
    const int channels = k.Type == 2 ? 3 : k.Type == 6 ? 4 : 1;
    // One filter byte plus the row rounded up to whole bytes: 2001 pixels of 4 bits take 1 + 1001
    // = 1002 bytes.
    const size_t stride = 1 + (k.Width * channels * k.Depth + 7) / 8;
    std::string rows;
    for (size_t r = 0; r < k.Height; ++r) {
      rows.push_back(char(next() % 5));
      // Runs as well as noise, so that the data compress unevenly.
      const uint32_t run = next() % 3 == 0 ? next() : 0;
      for (size_t i = 1; i < stride; ++i) rows.push_back(char(run ? run >> (i % 24) : next()));
    }
    std::string palette;
    for (int i = 0; i < 3 * 16; ++i) palette.push_back(char(next()));
    for (TDamage damage : {Whole, Short, Long, BadFilter, BadCheck, Garbled}) {
      SCOPED_TRACE("type " + std::to_string(k.Type) + " depth " + std::to_string(k.Depth) + " damage " +
                   std::to_string(damage));
      std::string inflated = rows;
      // Cuts off about a third of the rows. This is no error: the missing rows read as zeros.
      if (damage == Short) inflated.resize(inflated.size() * 2 / 3 + 17);
      // The surplus follows the last row. Read as one more row it would start with the unknown
      // filter 7, yet the load must succeed, so it has to be left alone.
      if (damage == Long) inflated += std::string(5000, '\7');
      // Overwrites the filter byte of one row in the second half: row 515 of 1025, or the last
      // row, 7, when there are only 8.
      if (damage == BadFilter) inflated[stride * (k.Height / 2 + 3)] = 5;
      std::string compressed = Deflate(inflated, Z_BEST_SPEED);
      // The last byte of a zlib stream belongs to its checksum, so all the rows inflate correctly
      // and the error comes only at the end.
      if (damage == BadCheck) compressed.back() ^= 0x40;
      if (damage == Garbled)
        for (size_t i = compressed.size() / 2; i < compressed.size() / 2 + 64; ++i) compressed[i] = char(next());
      const std::string file = Signature + Ihdr(k.Width, k.Height, k.Depth, k.Type) +
                               (k.Type == 3 ? Chunk("PLTE", palette) : "") + Chunk("IDAT", compressed) +
                               Chunk("IEND", "");
      const TOutcome beside = decode(file, false), inTurn = decode(file, true);
      EXPECT_EQ(beside.Error, inTurn.Error);
      // A failed load still leaves a full-sized picture behind.
      ASSERT_EQ(beside.Pixels.size(), size_t(k.Width) * k.Height);
      EXPECT_TRUE(beside.Pixels == inTurn.Pixels);
      if (damage == BadCheck) {
        EXPECT_EQ(beside.Error, "data error");
      }
      if (damage == BadFilter) {
        EXPECT_EQ(beside.Error, PngErrorMessage(peUnknownFilter));
      }
      (beside.Error.empty() ? loaded : failed)++;
    }
  }
  // The whole, short and long data load; the rest fail.
  EXPECT_EQ(loaded, 3 * 6);
  // Bad filter, bad check value and garbled data, for each of the six kinds.
  EXPECT_EQ(failed, 3 * 6);
}

// A stored gamma of zero cannot be used as an exponent's divisor, so the samples must come through
// unchanged: 0x40 stays 0x40.
TEST(PngDecoding, GammaZeroIsIgnored) {
  TPngPicture png;
  Load(png, SmallRgb(Chunk("gAMA", Be32(0))));
  EXPECT_EQ(png.Pixel(0, 0), 0xFF404040u);
}

TEST(PngDecoding, ProgressAfterEveryRowOrPass) {
  struct TCase {
    const char* Name;
    std::vector<int> Percents;  // empty: one per row, row * 100 / height
  };
  // With passes the percentage is pass * 100 / 6 for passes 0 to 6, rounded down, so seven reports
  // are expected and the last is 100.
  for (const TCase& c : {TCase{"t0d8i0.png", {}}, TCase{"t0d8i1.png", {0, 16, 33, 50, 66, 83, 100}},
                         TCase{"pal1x1_interlaced.png", {0, 16, 33, 50, 66, 83, 100}}}) {
    SCOPED_TRACE(c.Name);
    TPngPicture png;
    std::vector<int> percents;
    std::vector<TRect> rects;
    png.OnProgress = [&](TPngPicture&, const std::string& message, int percent, const TRect& r) {
      EXPECT_EQ(message, "Drawing...");
      percents.push_back(percent);
      rects.push_back(r);
    };
    TMemoryStream stream(Fixture(c.Name));
    png.LoadFromStream(stream);
    const int w = png.Width(), h = png.Height();
    std::vector<int> expected = c.Percents;
    // Reported by row, the percentage stays below 100: the last of 8 rows would give 7 * 100 / 8 =
    // 87.
    if (expected.empty())
      for (int r = 0; r < h; ++r) expected.push_back(r * 100 / h);
    EXPECT_EQ(percents, expected);
    ASSERT_FALSE(rects.empty());
    const TRect last = rects.back();
    // A row's report names a rectangle one pixel high, so the last one is the bottom row. A pass
    // touches rows all over the picture and reports the whole of it.
    if (c.Percents.empty())
      EXPECT_EQ((std::vector<int>{last.Left, last.Top, last.Right, last.Bottom}),
                (std::vector<int>{0, h - 1, w, h}));
    else
      EXPECT_EQ((std::vector<int>{last.Left, last.Top, last.Right, last.Bottom}), (std::vector<int>{0, 0, w, h}));
  }
}

TEST(PngLoading, PalettePicturesWithATransparentEntryGetAMask) {
  TMemoryStream stream(Fixture("pal_trns_partial.png"));
  TImageTransparency t = itNone;
  std::shared_ptr<TBitmap> mask;
  auto picture = std::dynamic_pointer_cast<TBitmap>(ReadImageStream(&stream, t, mask));
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(t, itPngColor);
  const std::string expected = Fixture("pal_trns_partial.rgba");
  for (size_t i = 0; i < picture->Pixels.size(); ++i) {
    // Entry 0 (alpha 0) is the transparent colour; entry 3, also alpha 0,
    // is not: only the first such entry counts.
    const auto* e = reinterpret_cast<const uint8_t*>(expected.data()) + 4 * i;
    const bool clear = mask->Pixels[i] == MaskTransparent;
    const uint32_t colour = 0xFF000000u | (uint32_t(e[0]) << 16) | (uint32_t(e[1]) << 8) | e[2];
    // Pixels the mask marks as transparent must be black in the picture itself; the others keep
    // the fixture's colour, with its alpha replaced by 255.
    EXPECT_EQ(picture->Pixels[i], clear ? 0xFF000000u : colour) << i;
  }
  // A true-colour PNG's tRNS is no transparent colour to the loader.
  TMemoryStream rgb(Fixture("rgb_key.png"));
  // Both outputs still hold the first picture's results. Resetting t, but not mask, also checks
  // that the loader clears a mask left over from an earlier call.
  t = itNone;
  EXPECT_NE(ReadImageStream(&rgb, t, mask), nullptr);
  EXPECT_EQ(t, itNone);
  EXPECT_EQ(mask, nullptr);
}

namespace {
// Qt's PNG reader (libpng) on the encoder's output.
QImage ReadBack(TPngPicture& png) {
  // The image is decoded during the call, so the stream may go when the function returns.
  TMemoryStream out;
  png.SaveToStream(out);
  const std::string& s = out.DataString();
  return QImage::fromData(reinterpret_cast<const uchar*>(s.data()), int(s.size()), "PNG");
}
}  // namespace

TEST(PngEncoding, QtReadsTheEncodersPicturesBack) {
  for (const char* name : {"t2d8i1", "t3d1i0", "t3d4i1", "t3d8i0", "t0d2i0", "gamma", "rgb_key"}) {
    // The third set leaves out pfUp. Whatever filters the encoder may choose from, the pixels read
    // back must be the same.
    for (uint8_t filters : {uint8_t(pfNone), uint8_t(0x1F), uint8_t(pfNone | pfSub | pfAverage | pfPaeth)}) {
      TPngPicture png;
      Load(png, Fixture(std::string(name) + ".png"));
      png.SetEncodeFilters(filters);
      png.Interlaced = true;  // the data are written plain all the same
      const QImage back = ReadBack(png);
      ASSERT_FALSE(back.isNull()) << name;
      ASSERT_EQ(back.width(), png.Width());
      TPngPicture again;
      TMemoryStream out;
      png.SaveToStream(out);
      // Saving leaves the stream at its end; without going back to the start the load would find
      // no signature.
      out.SetPosition(0);
      again.LoadFromStream(out);  // and we read our own files back
      for (int y = 0; y < png.Height(); ++y)
        for (int x = 0; x < png.Width(); ++x) {
          // Gamma pictures go out through the inverse table: a round trip
          // may move a sample by the table's step.
          const QRgb q = back.pixel(x, y);
          EXPECT_EQ(again.Pixel(x, y), png.Pixel(x, y)) << name << " " << x << "," << y;
          if (std::string(name) != "gamma") {
            // Qt turns a tRNS key into alpha 0, while the picture was loaded without KeepAlpha and
            // is opaque, so alpha is left out of the comparison.
            EXPECT_EQ(q | 0xFF000000u, png.Pixel(x, y)) << name << " " << x << "," << y;
          }
        }
    }
  }
}

TEST(PngEncoding, ChunksOfTheWrittenFile) {
  TPngPicture png;
  Load(png, Fixture("rgb_key.png"));
  png.ChunkList.Add(std::make_unique<TChunkTEXT>(png.ChunkList));
  TMemoryStream out;
  png.SaveToStream(out);
  std::vector<std::string> types;
  std::string trns;
  const std::string& s = out.DataString();
  // Starts behind the 8-byte signature. A chunk takes 12 bytes besides its data, for length, type
  // and checksum, so the loop needs at least that many left.
  for (size_t at = 8; at + 12 <= s.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data() + at);
    const uint32_t length = (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    types.push_back(s.substr(at + 4, 4));
    if (types.back() == "tRNS") trns = s.substr(at + 8, length);
    if (types.back() == "IHDR") {
      // Byte 12 of the header data is the interlace flag, after two 4-byte sizes and four single
      // bytes.
      EXPECT_EQ(s[at + 8 + 12], 0) << "interlace";
    }
    at += 12 + length;
  }
  // The tEXt chunk is safe to copy: not written for a changed bitmap.
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "tRNS", "IDAT", "IEND"}));
  const TColor key = png.TransparentColor;
  // The key is written as three 16-bit samples in the order red, green, blue, each with a zero
  // high byte.
  EXPECT_EQ(trns, (std::string{0, char(GetRValue(key)), 0, char(GetGValue(key)), 0, char(GetBValue(key))}));
}

TEST(PngEncoding, FilterChoiceFavoursLongRuns) {
  // A grey ramp: Sub turns the first row into a run of ones; later rows
  // are all zeros through Paeth (and Up, which the default set leaves out).
  TPngPicture png;
  png.SetSize(64, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x) png.SetPixel(x, y, 0xFF000000u | uint32_t(x) * 0x010101u);
  png.PixelBits = 24;
  // Saves the picture, inflates its image data and returns the filter number of each row as a
  // digit. It takes the first IDAT chunk for the whole stream, and rows of 1 + 64 * 3 = 193 bytes.
  auto filtersOfRows = [&png] {
    TMemoryStream out;
    png.SaveToStream(out);
    const std::string& s = out.DataString();
    const size_t idat = s.find("IDAT");
    const uint32_t length = (uint8_t(s[idat - 4]) << 24) | (uint8_t(s[idat - 3]) << 16) |
                            (uint8_t(s[idat - 2]) << 8) | uint8_t(s[idat - 1]);
    std::string raw(4 * (1 + 64 * 3), '\0');
    uLongf size = raw.size();
    uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(s.data() + idat + 4),
               length);
    std::string filters;
    for (int y = 0; y < 4; ++y) filters += char('0' + raw[y * (1 + 64 * 3)]);
    return filters;
  };
  // Below the first row a and c are both x - 1 and b is x, so Paeth's p equals b and predicts the
  // pixel exactly, leaving zeros.
  EXPECT_EQ(filtersOfRows(), "1444");
  png.SetEncodeFilters(pfUp);
  // pfNone is added to whatever set is asked for, so the encoder has a filter to fall back on.
  EXPECT_EQ(png.EncodeFilters(), pfUp | pfNone);
  // The row above the first counts as zeros, so Up would change nothing there and None is taken;
  // the other rows equal the one above them.
  EXPECT_EQ(filtersOfRows(), "0222");
}

TEST(PngChunkList, IndexAndMembershipErrors) {
  TPngPicture png, other;
  EXPECT_EQ(png.ChunkList.Count(), 3);  // the default IHDR, IDAT, IEND
  EXPECT_EQ(png.ChunkList.Item(1).TypeName(), "IDAT");
  // The action has to throw. If it returns, the failure is recorded with the text of the error
  // that was expected.
  auto expectError = [](auto action, TPngError error) {
    try {
      action();
      ADD_FAILURE() << PngErrorText(error);
    } catch (const EPngPictureError& e) {
      EXPECT_EQ(e.what(), PngErrorMessage(error));
    }
  };
  // Three chunks make 2 the last valid index, so 3 is the first one past the end.
  expectError([&] { png.ChunkList.Item(3); }, peChunkIndex);
  expectError([&] { png.ChunkList.Move(0, 5); }, peChunkIndex);
  expectError([&] { png.ChunkList.Remove(other.ChunkList.Item(0)); }, peChunkNotInList);
  expectError([&] { ChunkClassAt(int(ChunkClassRegistry().size())); }, peClassIndex);
  EXPECT_EQ(ChunkClassAt(0).Type, "IEND");
  // Assigning must carry over the chunks, the pixels and the gamma table together; a copy lacking
  // the table would encode differently.
  TPngPicture copy;
  Load(png, Fixture("gamma.png"));
  copy.Assign(png);
  EXPECT_EQ(copy.ChunkList.Count(), png.ChunkList.Count());
  EXPECT_EQ(copy.Pixels, png.Pixels);
  EXPECT_EQ(copy.InverseGamma(), png.InverseGamma());
}

// --- The compression streams -------------------------------------------------------------

TEST(ZStreams, ReadPythonsZlibAndWriteWhatZlibReads) {
  const std::string text = Fixture("zlib_text.txt");
  TMemoryStream packed(Fixture("zlib_text.z"));
  TZDecompressionStream in(packed);
  // The buffer is 100 bytes longer than the text, so a read that asks for too much must return the
  // true count instead of failing.
  std::string got(text.size() + 100, '\0');
  // The end of the compressed data ends the read.
  EXPECT_EQ(in.Read(got.data(), int64_t(got.size())), int64_t(text.size()));
  got.resize(text.size());
  EXPECT_EQ(got, text);

  for (auto level : {TCompressionLevel::clNone, TCompressionLevel::clFastest, TCompressionLevel::clMax}) {
    TMemoryStream dest;
    dest.WriteString("head");  // the stream starts where the destination stands
    int progress = 0;
    {
      // The inner block matters: nothing finishes the stream explicitly, so the compressor has to
      // be destroyed before dest is read, or its end would be missing.
      TZCompressionStream out(dest, level);
      out.OnProgress = [&] { ++progress; };
      for (size_t at = 0; at < text.size(); at += 1000) out.Write(text.data() + at, int64_t(std::min<size_t>(1000, text.size() - at)));
      // The position counts the bytes put in, not the compressed bytes that reach the destination.
      EXPECT_EQ(out.Position(), int64_t(text.size()));
      EXPECT_THROW(out.Seek(1, TStream::soCurrent), EZCompressionError);
      char c;
      EXPECT_THROW(out.Read(&c, 1), EZCompressionError);
    }
    EXPECT_GE(progress, 1);
    const std::string& s = dest.DataString();
    ASSERT_EQ(s.substr(0, 4), "head");
    std::string back(text.size(), '\0');
    uLongf size = back.size();
    // Skips the four bytes of "head". Z_OK needs a complete stream with a matching checksum, not
    // just the right text.
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size,
                         reinterpret_cast<const Bytef*>(s.data() + 4), s.size() - 4),
              Z_OK);
    EXPECT_EQ(back, text);
  }
}

TEST(ZStreams, DecompressionSeeksForwardOnly) {
  const std::string text = Fixture("zlib_text.txt");
  TMemoryStream packed(Fixture("zlib_text.z"));
  TZDecompressionStream in(packed);
  EXPECT_EQ(in.Seek(5000, TStream::soBeginning), 5000);
  EXPECT_EQ(in.Seek(10, TStream::soCurrent), 5010);
  char c;
  // Reading one byte moves the position to 5011, so the seeks below to one byte back and to 100
  // both go backwards and must throw.
  in.Read(&c, 1);
  EXPECT_EQ(c, text[5010]);
  EXPECT_THROW(in.Seek(-1, TStream::soCurrent), EZDecompressionError);
  EXPECT_THROW(in.Seek(100, TStream::soBeginning), EZDecompressionError);
  EXPECT_THROW(in.Seek(0, TStream::soEnd), EZDecompressionError);
  EXPECT_THROW(in.Write(&c, 1), EZDecompressionError);
  // Going back to the very start is the one backward move allowed; the next read gives the first
  // byte again.
  EXPECT_EQ(in.Seek(0, TStream::soBeginning), 0);
  in.Read(&c, 1);
  EXPECT_EQ(c, text[0]);
  // Damaged data raise zlib's own text.
  TMemoryStream damaged(std::string("\x78\x9c\xff\xff\xff\xff", 6));
  // The first two bytes are a valid zlib header. The 0xFF after them announces a reserved block
  // type, so inflating fails at once with a data error.
  TZDecompressionStream bad(damaged);
  try {
    bad.Read(&c, 1);
    FAIL();
  } catch (const EZDecompressionError& e) {
    EXPECT_STREQ(e.what(), zError(Z_DATA_ERROR));
  }
}
