// GIF pictures: frames composed as ImageMagick coalesces them (and, for
// disposal 2 and 3, as tests/reference/htmlview/gif_fixtures.py composes
// them by the viewer's rule), the reader's limits and errors, the frame
// timing on a fake clock, and animation in the viewer.
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GifImage.h"
#include "HtmlPane.h"
#include "ImageCollect.h"
#include "ImageObj.h"
#include "TestCanvas.h"
#include "Streams.h"
#include "TempPath.h"
#include "Tolerance.h"
#include "ViewerParser.h"

namespace {
// A GIF made here: frames of colour indexes over a 4-entry global table,
// their LZW data without compression (a clear code before the table
// would grow).
struct TFrameSpec {
  // The defaults make a frame of one red pixel. Delay counts hundredths of a second, as the format
  // stores it, and a Transparent of -1 means no transparent colour.
  int W = 1, H = 1, X = 0, Y = 0;
  std::vector<uint8_t> Pixels{1};
  int Delay = 0, Disposal = 0, Transparent = -1;
  int MinCodeSize = 8;
};
// Low byte first, as GIF stores its numbers: 5000 is 0x1388 and gives 88 13.
std::string Le16(int v) { return {char(v & 0xFF), char(v >> 8)}; }
// Writes pixels as plain codes of one fixed width. For a code size of 8 the codes have 9 bits, 256
// clears and 257 ends: the single pixel 1 becomes 256, 1, 257, packed into the bytes 00 03 04 04,
// and the result is 04 00 03 04 04 00 with its length byte and terminator.
std::string Lzw(const std::vector<uint8_t>& pixels, int minCodeSize) {
  const int clear = 1 << minCodeSize, size = minCodeSize + 1;
  std::vector<int> codes;
  for (size_t i = 0; i < pixels.size(); ++i) {
    // True at the first pixel too, so the data opens with a clear code. With 9-bit codes it comes
    // back after 254 pixels, before a decoder's table reaches 512 entries and it starts to expect
    // 10 bits.
    if (i % (clear - 2) == 0) codes.push_back(clear);
    codes.push_back(pixels[i]);
  }
  codes.push_back(clear + 1);
  std::string bytes;
  uint32_t acc = 0;
  int bits = 0;
  for (int c : codes) {
    // Codes are packed from the lowest bit up; whole bytes leave at once, and the bits left over
    // go out after the loop, padded with zeros.
    acc |= uint32_t(c) << bits;
    for (bits += size; bits >= 8; bits -= 8, acc >>= 8) bytes.push_back(char(acc & 0xFF));
  }
  if (bits) bytes.push_back(char(acc & 0xFF));
  std::string blocks;
  // A sub-block's length has to fit in one byte, hence pieces of at most 255 bytes. The zero byte
  // added at the end closes the chain.
  for (size_t at = 0; at < bytes.size(); at += 255) {
    const std::string piece = bytes.substr(at, 255);
    blocks += char(piece.size()) + piece;
  }
  return blocks + '\0';
}
// Builds the whole file as a string. A negative loop leaves the loop block out, and without the
// trailer a test can append broken bytes of its own where the next block would start.
std::string MakeGif(int sw, int sh, const std::vector<TFrameSpec>& frames, int loop = -1,
                    const std::string& signature = "GIF89a", bool trailer = true) {
  std::string g = signature + Le16(sw) + Le16(sh) + char(0x81) + '\0' + '\0';
  // The length is given because the literal holds zero bytes, at which a plain conversion to a
  // string would stop. The same goes for the other counted literals here.
  g += std::string("\0\0\0\xff\0\0\0\xff\0\0\0\xff", 12);  // black, red, green, blue
  if (loop >= 0) g += std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01", 16) + Le16(loop) + '\0';
  for (const TFrameSpec& f : frames) {
    // The transparent index counts only with the flag bit set, so a frame without one writes 0
    // there and leaves the bit clear.
    g += std::string("\x21\xf9\x04", 3) + char((f.Disposal << 2) | (f.Transparent >= 0 ? 1 : 0)) + Le16(f.Delay) +
         char(std::max(f.Transparent, 0)) + '\0';
    // The header byte takes MinCodeSize as given, but the data is coded with at most 8. A spec of
    // 12 thus makes an image that is wrong in its code size alone.
    g += ',' + Le16(f.X) + Le16(f.Y) + Le16(f.W) + Le16(f.H) + '\0' + char(f.MinCodeSize) +
         Lzw(f.Pixels, std::min(f.MinCodeSize, 8));
  }
  return trailer ? g + ';' : g;
}
// The reader's flag goes through a local, so callers that don't care about it can leave the
// pointer out.
std::shared_ptr<TGIFImage> Read(const std::string& bytes, bool* single = nullptr) {
  bool fewer = false;
  auto gif = ReadGifData(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), fewer);
  if (single) *single = fewer;
  return gif;
}
// The frame clock replaced for one scope.
struct TFakeGifClock {
  // Saved takes the current clock before the constructor's body replaces it. The new clock holds a
  // reference to the caller's variable, so that variable must be declared before this object; the
  // destructor restores the clock even when an ASSERT leaves the test early.
  std::function<long long()> Saved = GifClock();
  explicit TFakeGifClock(long long& now) { GifClock() = [&now] { return now; }; }
  ~TFakeGifClock() { GifClock() = Saved; }
};

// Gives the reader's message, or an empty string when the bytes load. Exceptions of other types
// pass through and fail the test.
std::string LoadError(const std::string& bytes) {
  try {
    TGif gif;
    gif.Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return "";
  } catch (const EGifError& e) {
    return e.what();
  }
}
}  // namespace

// A page may name a folder or a missing file as its picture.
TEST(Gif, AFileThatCannotBeReadGivesNoPicture) {
  for (const std::string& name : {std::string("/tmp"), TestDataPath("htmlview/gif/missing.gif")}) {
    // Starts as false, so the check below shows that the reader set it even though it returned no
    // picture.
    bool single = false;
    EXPECT_EQ(ReadGifFile(name, single), nullptr) << name;
    EXPECT_TRUE(single);
  }
}

class GifFrames : public ::testing::TestWithParam<std::string> {};

// Compares a fixture with its .rgba file, which holds the composed frames one after another at
// four bytes a pixel.
TEST_P(GifFrames, AsComposedFromImageMagick) {
  const std::string name = GetParam();
  bool single = true;
  auto gif = ReadGifFile(TestDataPath("htmlview/gif/" + name + ".gif"), single);
  ASSERT_NE(gif, nullptr) << name;
  EXPECT_FALSE(single);
  const std::string expected = ReadFileBytes(TestDataPath("htmlview/gif/" + name + ".rgba"));
  const size_t frameBytes = size_t(gif->PictureWidth) * gif->PictureHeight * 4;
  // Must stop the test on a mismatch, as the loops below index into expected by the picture's own
  // size and frame count.
  ASSERT_EQ(expected.size(), frameBytes * gif->FrameTotal) << name;
  for (int f = 0; f < gif->FrameTotal; ++f) {
    const TgfFrame& frame = gif->Frames[f];
    for (int i = 0; i < gif->PictureWidth * gif->PictureHeight; ++i) {
      const auto* e = reinterpret_cast<const uint8_t*>(expected.data()) + f * frameBytes + 4 * i;
      // A frame without a mask is opaque throughout, so its expected alpha may not be 0 anywhere.
      const bool clear = frame.Mask && frame.Mask->Pixels[i] == MaskTransparent;
      EXPECT_EQ(clear, e[3] == 0) << name << " frame " << f << " pixel " << i;
      // The file's bytes run red, green, blue, alpha, while the bitmap holds 0xAARRGGBB: FF 00 00
      // FF becomes 0xFFFF0000. Under a transparent pixel the colour is not compared.
      const uint32_t want = 0xFF000000u | (uint32_t(e[0]) << 16) | (uint32_t(e[1]) << 8) | e[2];
      if (!clear) {
        ASSERT_EQ(frame.Bitmap->Pixels[i], want) << name << " frame " << f << " pixel " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GifFrames,
                         ::testing::Values("opaque", "interlaced", "keep", "background", "previous"));

TEST(GifReading, LoopsDelaysAndSignatures) {
  const std::vector<TFrameSpec> two{{.Delay = 0}, {.Pixels = {2}, .Delay = 1}};
  struct Case {
    int Loop, PlayCount;
  };
  // The file stores repeats after the first play: 2 gives 3 plays, and no loop block gives one. A
  // stored 0 stays 0.
  for (const Case& c : {Case{-1, 1}, Case{0, 0}, Case{2, 3}}) {
    auto gif = Read(MakeGif(1, 1, two, c.Loop));
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->PlayCount, c.PlayCount) << c.Loop;
  }
  auto gif = Read(MakeGif(1, 1, {{.Delay = 7}, {.Delay = 1}, {.Delay = 0}}, -1, "gif89a"));
  ASSERT_NE(gif, nullptr);  // a lower-case signature is read
  // 7 hundredths are 70 ms. The delays 1 and 0 would be 10 and 0 ms, but both are raised to 30.
  EXPECT_EQ(gif->Frames[0].DelayMs, 70);
  EXPECT_EQ(gif->Frames[1].DelayMs, 30);
  EXPECT_EQ(gif->Frames[2].DelayMs, 30);
  // A missing trailer after a complete image: that image.
  bool single = false;
  gif = Read(MakeGif(2, 1, {{.W = 2, .Pixels = {1, 3}}}, -1, "GIF87a", false), &single);
  ASSERT_NE(gif, nullptr);
  EXPECT_TRUE(single);
  EXPECT_EQ(gif->Frames[0].Bitmap->Pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu}));
}

TEST(GifReading, FramesKeepOnlyPixelsInsideTheScreen) {
  // A frame reaching past the right and bottom edges, and a colour index
  // past the table (black).
  auto gif = Read(MakeGif(2, 2, {{.W = 3, .H = 2, .X = 1, .Y = 1, .Pixels = {1, 2, 3, 3, 3, 3}},
                                 {.Pixels = {9}}}));
  ASSERT_NE(gif, nullptr);
  // Rows from the top: the 3 x 2 frame starts at (1, 1), so just its first pixel, index 1, lands
  // on the 2 x 2 screen, in the last place. The rest of the screen is opaque black.
  EXPECT_EQ(gif->Frames[0].Bitmap->Pixels, (std::vector<uint32_t>{0xFF000000u, 0xFF000000u, 0xFF000000u,
                                                                   0xFFFF0000u}));
  EXPECT_EQ(gif->Frames[1].Bitmap->Pixel(0, 0), 0xFF000000u);
}

TEST(GifReading, ErrorsAndLimits) {
  const TFrameSpec pixel;
  // With no frames and no trailer MakeGif ends after the colour table, so the appended bytes are
  // read where a block should begin.
  std::string badBlock = MakeGif(1, 1, {}, -1, "GIF89a", false) + '\x77';
  std::string unknownExtension = MakeGif(1, 1, {}, -1, "GIF89a", false) + "\x21\xab";
  std::string badControl = MakeGif(1, 1, {}, -1, "GIF89a", false) + std::string("\x21\xf9\x05", 3);
  // The sub-block announces 9 bytes and 2 follow.
  std::string cutBlock = MakeGif(1, 1, {}, -1, "GIF89a", false) + std::string("\x21\xfe\x09zz", 5);
  struct Case {
    const char* What;
    std::string Bytes;
    std::string Error;
  };
  // The size cases use frames of one pixel, so it is the screen's size times the frames that
  // counts: three frames of 5000 x 5000 (75 million pixels) fail and two (50 million) pass. At
  // 5000 x 4000 two opaque frames pass, but a transparent index in one of them makes the picture
  // too large.
  const Case cases[] = {
      {"signature", "GIF90a" + MakeGif(1, 1, {pixel}).substr(6), "TGif: Invalid GIF Signature Code"},
      {"block code", badBlock, "TGif: Unknown Graphics Operation Code"},
      {"extension label", unknownExtension, "TGif: unknown extension: 00AB"},
      {"control size", badControl, "TGif: Invalid Extension Block Size"},
      {"sub-block cut short", cutBlock, "TGif: Unexpected end of file"},
      {"no image", MakeGif(1, 1, {}), "TGif: No Image Description"},
      // The first image failing ends reading with no frame.
      {"code size 12", MakeGif(1, 1, {{.MinCodeSize = 12}}), "TGif: No Image Description"},
      {"zero width", MakeGif(1, 1, {{.W = 0, .Pixels = {}}}), "TGif: No Image Description"},
      // Frames past the size limit fail the picture even after others.
      {"too large", MakeGif(5000, 5000, {pixel, pixel, pixel}), "TGif: Animated GIF too large"},
      {"transparent too large", MakeGif(5000, 4000, {pixel, {.Transparent = 0}}), "TGif: Animated GIF too large"},
    {"opaque of that size", MakeGif(5000, 4000, {pixel, pixel}), ""},
      {"large but allowed", MakeGif(5000, 5000, {pixel, pixel}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.Bytes), c.Error) << c.What;
  // Picks its case by position, so a case added or removed above "too large" has to change this
  // index.
  EXPECT_EQ(Read(cases[8].Bytes), nullptr);  // too large
  // A later image failing keeps the frames before it.
  auto gif = Read(MakeGif(1, 1, {pixel, {.MinCodeSize = 12}}));
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(gif->FrameTotal, 1);
}

TEST(GifAnimation, StepsOnTheClockAndStopsAfterItsPlays) {
  long long now = 1000;
  TFakeGifClock clock(now);
  // The frames last 100 and 50 ms, and the loop count 1 means a second play.
  auto gif = Read(MakeGif(1, 1, {{.Delay = 10}, {.Pixels = {2}, .Delay = 5}}, 1));  // plays twice
  ASSERT_NE(gif, nullptr);
  int invalidated = 0;
  // Moves the fake time on, lets the picture step once and gives the frame then on show, counted
  // from 1.
  auto step = [&](int ms) {
    now += ms;
    gif->Step([&](const TRect&) { ++invalidated; });
    return gif->ShownFrame;
  };
  // The 500 ms spent before SetRunning neither change the frame nor count towards its delay.
  EXPECT_EQ(step(500), 1);  // not running yet
  gif->SetRunning(true);
  struct Case {
    int Ms, Frame;
  };
  // Frame 1 holds at 99 ms and gives way at 100; frame 2 holds at 49 and gives way at 50, which
  // starts the second play. After another 100 ms frame 2 returns, and when its 50 ms are over no
  // play is left.
  for (const Case& c : {Case{99, 1}, Case{1, 2}, Case{49, 2}, Case{1, 1}, Case{100, 2}, Case{50, 2}})
    EXPECT_EQ(step(c.Ms), c.Frame) << c.Ms;
  EXPECT_FALSE(gif->Running());  // two plays done: it stays on the last frame
  // The changes were 1 to 2, 2 to 1 and 1 to 2; neither the stop nor a step without a change
  // invalidates anything.
  EXPECT_EQ(invalidated, 3);
  // Per-object copies share the frames and animate on their own.
  TGIFImage copy(*gif);
  // The copy starts at the first frame although its source stands on the second.
  EXPECT_EQ(copy.ShownFrame, 1);
  EXPECT_EQ(copy.Frames[1].Bitmap, gif->Frames[1].Bitmap);
  EXPECT_TRUE(copy.SharesStrip);
}

TEST(GifAnimation, ActivePicturesChangeFramesUnderThePointer) {
  const auto dir = TempTestPath("gif_hover");
  std::filesystem::create_directories(dir);
  // Three frames are the hover case: one each for the normal state and for Hover states 1 and 2.
  // The five-frame picture below is animated instead.
  std::ofstream(dir / "three.gif", std::ios::binary) << MakeGif(1, 1, {{}, {.Pixels = {2}}, {.Pixels = {3}}});
  std::ofstream(dir / "five.gif", std::ios::binary) << MakeGif(1, 1, std::vector<TFrameSpec>(5), 0);
  // Declared before the picture objects, which are given its address, so that it outlives them.
  TSectionList doc;
  doc.PicturesOn = true;
  TTestCanvas canvas;
  // Builds a picture object from attributes alone, without a parse: a source file and the
  // attribute that makes the picture react to the pointer. CalcSize runs before the tests look at
  // Image.
  auto make = [&](const std::string& file) {
    TAttributeList list;
    for (auto [symbol, value] : {std::pair{sym::Src, (dir / file).string()}, std::pair{sym::Active, std::string()}}) {
      TAttribute a;
      a.Symbol = symbol;
      a.Value = value;
      list.Add(a);
    }
    auto obj = std::make_unique<TImageObj>(&doc, list, 0);
    obj->CalcSize(&doc, canvas, nullptr, 400, 300);
    return obj;
  };
  auto three = make("three.gif");
  auto* gif = dynamic_cast<TGIFImage*>(three->Image.get());
  ASSERT_NE(gif, nullptr);
  EXPECT_FALSE(gif->Running());  // hover pictures wait for the pointer
  EXPECT_TRUE(doc.Animations.empty());
  // State 1 shows frame 2, state 2 frame 3 and state 0 frame 1. State 1 comes twice, to show that
  // the frame follows the state and not the number of calls.
  for (auto [state, frame] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{1, 2}, std::pair{0, 1}}) {
    three->Hover(uint8_t(state));
    EXPECT_EQ(gif->ShownFrame, frame) << state;
  }
  auto five = make("five.gif");
  auto* longer = dynamic_cast<TGIFImage*>(five->Image.get());
  // With more than three frames, hovering runs the picture as an animation and enters it in the
  // document's list; leaving takes it out again.
  five->Hover(1);
  EXPECT_TRUE(longer->Running());
  EXPECT_EQ(doc.Animations, std::vector<TGIFImage*>{longer});
  five->Hover(0);
  EXPECT_FALSE(longer->Running());
  EXPECT_TRUE(doc.Animations.empty());
  // One frame has nothing to step through.
  std::ofstream(dir / "one.gif", std::ios::binary) << MakeGif(1, 1, {{}});
  auto one = make("one.gif");
  one->Hover(1);
  EXPECT_TRUE(doc.Animations.empty());
  std::filesystem::remove_all(dir);
}

TEST(GifAnimation, TheViewerStepsDrawnPictures) {
  const auto dir = TempTestPath("gif_pane");
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "a.gif", std::ios::binary)
      << MakeGif(4, 4, {{.W = 4, .H = 4, .Pixels = std::vector<uint8_t>(16, 1)},
                        {.W = 4, .H = 4, .Pixels = std::vector<uint8_t>(16, 2)}}, 0);
  std::ofstream(dir / "page.htm") << "<p><img src=\"a.gif\" width=40 height=40><img src=\"a.gif\"></p>";
  InstallDocumentParser();
  THtmlPane pane;
  pane.resize(300, 200);
  pane.show();
  pane.LoadFileAs((dir / "page.htm").string(), 0);
  auto& root = *pane.SectionList;
  ASSERT_EQ(root.Animations.size(), 2u);
  EXPECT_NE(root.Animations[0], root.Animations[1]);  // each object has its own
  EXPECT_TRUE(pane.AnimationTimer->isActive());
  // A load starts the timer with its first interval; the later check finds the regular one, set
  // once the timer has stepped.
  EXPECT_EQ(pane.AnimationTimer->interval(), THtmlPane::FirstAnimationMs);
  pane.PaintPanel->repaint();
  QCoreApplication::processEvents();
  EXPECT_TRUE(root.Animations[0]->DrawnFlag);
  const QImage before = pane.PaintPanel->grab().toImage();
  // Read from the real clock before it is replaced, and a second ahead, so the first frame's 30 ms
  // are over at the timer's next step. From then on the clock stands still.
  long long now = GifClock()() + 1000;
  TFakeGifClock clock(now);
  // The timer's first step (50 ms), however busy the machine is.
  for (int waited = 0; root.Animations[0]->ShownFrame != 2 && waited < 5000; waited += 10) QTest::qWait(10);
  EXPECT_EQ(pane.AnimationTimer->interval(), THtmlPane::AnimationMs);
  EXPECT_EQ(root.Animations[0]->ShownFrame, 2);
  pane.PaintPanel->repaint();
  const QImage after = pane.PaintPanel->grab().toImage();
  EXPECT_NE(before, after);
  pane.ClearDocument();
  EXPECT_TRUE(root.Animations.empty());
  // A page of one-frame GIFs (the second from the picture cache) has
  // nothing to step: the timer stops.
  std::ofstream(dir / "still.gif", std::ios::binary)
      << MakeGif(4, 4, {{.W = 4, .H = 4, .Pixels = std::vector<uint8_t>(16, 2)}});
  std::ofstream(dir / "still.htm") << "<p><img src=\"still.gif\"><img src=\"still.gif\" width=40 height=40></p>";
  // Loads the animated page again, so that the timer is running and the still page can be seen to
  // stop it.
  pane.LoadFileAs((dir / "page.htm").string(), 0);
  ASSERT_TRUE(pane.AnimationTimer->isActive());
  pane.LoadFileAs((dir / "still.htm").string(), 0);
  ASSERT_EQ(ImagesOf(root).size(), 2u);
  // A one-frame GIF is still a TGIFImage; it is kept out of Animations because it has nothing to
  // step, not because of its type.
  EXPECT_NE(dynamic_cast<TGIFImage*>(ImagesOf(root)[0]->Image.get()), nullptr);
  EXPECT_TRUE(root.Animations.empty());
  EXPECT_FALSE(pane.AnimationTimer->isActive());
  std::filesystem::remove_all(dir);
}

TEST(GifAnimation, AnAnimatedBackgroundStepsAndRepaintsThePanel) {
  const auto dir = TempTestPath("gif_background");
  std::filesystem::create_directories(dir);
  // Red, then blue: the panel's corner shows the frame on show.
  std::ofstream(dir / "bg.gif", std::ios::binary)
      << MakeGif(4, 4, {{.W = 4, .H = 4, .Pixels = std::vector<uint8_t>(16, 1)},
                        {.W = 4, .H = 4, .Pixels = std::vector<uint8_t>(16, 3)}}, 0);
  std::ofstream(dir / "page.htm") << "<body background=\"bg.gif\"><p>text</p></body>";
  InstallDocumentParser();
  THtmlPane pane;
  pane.resize(300, 200);
  pane.show();
  pane.LoadFileAs((dir / "page.htm").string(), 0);
  auto& root = *pane.SectionList;
  ASSERT_NE(root.BackgroundAnimation, nullptr);
  // The background goes into the same list as pictures in the text, so the one timer steps both.
  EXPECT_EQ(root.Animations, std::vector<TGIFImage*>{root.BackgroundAnimation.get()});
  EXPECT_TRUE(pane.AnimationTimer->isActive());
  pane.PaintPanel->repaint();
  // The point lies at the left edge, well below the single line of text, so it shows background
  // and nothing else.
  EXPECT_EQ(pane.PaintPanel->grab().toImage().pixel(2, 150), qRgb(255, 0, 0));
  long long now = GifClock()() + 1000;
  TFakeGifClock clock(now);
  for (int waited = 0; root.BackgroundAnimation->ShownFrame != 2 && waited < 5000; waited += 10) QTest::qWait(10);
  ASSERT_EQ(root.BackgroundAnimation->ShownFrame, 2);
  QCoreApplication::processEvents();  // the invalidated panel repaints
  pane.PaintPanel->repaint();
  EXPECT_EQ(pane.PaintPanel->grab().toImage().pixel(2, 150), qRgb(0, 0, 255));
  // A still background is a bitmap and is not animated.
  std::ofstream(dir / "still.gif", std::ios::binary)
      << MakeGif(2, 2, {{.W = 2, .H = 2, .Pixels = std::vector<uint8_t>(4, 2)}});
  std::ofstream(dir / "still.htm") << "<body background=\"still.gif\"><p>text</p></body>";
  pane.LoadFileAs((dir / "still.htm").string(), 0);
  // A one-frame background leaves the animation pointer null, yet the green pixel checked below
  // shows that it is drawn.
  EXPECT_EQ(root.BackgroundAnimation, nullptr);
  EXPECT_TRUE(root.Animations.empty());
  pane.PaintPanel->repaint();
  EXPECT_EQ(pane.PaintPanel->grab().toImage().pixel(2, 150), qRgb(0, 255, 0));
  pane.ClearDocument();
  EXPECT_EQ(root.BackgroundPicture, nullptr);
  std::filesystem::remove_all(dir);
}

// The host's GIF bytes are read as the file's: an animated picture steps,
// a still one's transparent colour shows the page.
TEST(GifAnimation, AGifStreamFromTheHostIsReadAsItsFileIs) {
  const auto dir = TempTestPath("gif_stream");
  std::filesystem::create_directories(dir);
  std::vector<uint8_t> halves(16, 3);  // blue, its left half transparent red
  // Four pixels make a row, so 4 * y is its first: columns 0 and 1 take index 1, which the still
  // picture declares transparent, and columns 2 and 3 stay blue.
  for (int y = 0; y < 4; ++y) halves[4 * y] = halves[4 * y + 1] = 1;
  // The streams live outside the loop because the request handler hands out their addresses; the
  // test keeps ownership, and they outlive the panes.
  TMemoryStream animated(MakeGif(4, 4, {{.W = 4, .H = 4, .Pixels = std::vector<uint8_t>(16, 1)},
                                        {.W = 4, .H = 4, .Pixels = std::vector<uint8_t>(16, 2)}}, 0));
  TMemoryStream still(MakeGif(4, 4, {{.W = 4, .H = 4, .Pixels = halves, .Transparent = 1}}));
  std::ofstream(dir / "a.gif", std::ios::binary) << animated.DataString();
  std::ofstream(dir / "s.gif", std::ios::binary) << still.DataString();
  InstallDocumentParser();
  // The same checks run on files and on streams from the host. The "mem-" names exist nowhere on
  // disk, so in the second round the handler has to supply the bytes.
  for (bool fromHost : {false, true}) {
    THtmlPane pane;
    pane.resize(300, 200);
    pane.show();
    if (fromHost)
      pane.OnImageRequest = [&](THtmlPane&, const std::string& src, TMemoryStream*& stream) {
        stream = src == "mem-a.gif" ? &animated : src == "mem-s.gif" ? &still : nullptr;
      };
    // Joining an empty name leaves a separator at the end, so the file names can simply be
    // appended.
    const std::string prefix = fromHost ? "mem-" : (dir / "").string();
    pane.LoadDocumentText("<body bgcolor=white><img src=\"" + prefix + "a.gif\" width=40 height=40><img src=\"" +
                              prefix + "s.gif\" width=40 height=40>",
                          "", false);
    auto& root = *pane.SectionList;
    const std::vector<TImageObj*> images = ImagesOf(root);
    ASSERT_EQ(images.size(), 2u) << fromHost;
    auto* steps = dynamic_cast<TGIFImage*>(images[0]->Image.get());
    ASSERT_NE(steps, nullptr) << fromHost;
    EXPECT_TRUE(steps->IsAnimated) << fromHost;
    EXPECT_NE(std::find(root.Animations.begin(), root.Animations.end(), steps), root.Animations.end()) << fromHost;
    EXPECT_TRUE(pane.AnimationTimer->isActive()) << fromHost;
    pane.PaintPanel->repaint();
    const QImage shown = pane.PaintPanel->grab().toImage();
    // Four pixels are stretched to 40, so each covers 10. An offset of 5 falls in column 0, where
    // the white page shows through, and 35 in column 3, which is blue; 20 down is the middle of
    // the row both pictures share.
    const int top = images[1]->PlacedTop + 20;
    EXPECT_EQ(shown.pixel(images[0]->PlacedLeft + 20, top), qRgb(255, 0, 0)) << fromHost;
    EXPECT_EQ(shown.pixel(images[1]->PlacedLeft + 5, top), qRgb(255, 255, 255)) << fromHost;
    EXPECT_EQ(shown.pixel(images[1]->PlacedLeft + 35, top), qRgb(0, 0, 255)) << fromHost;
  }
  std::filesystem::remove_all(dir);
}

TEST(GifAnimation, WithPicturesOffOnlyTheBackgroundColourShows) {
  const auto dir = TempTestPath("gif_pictures_off");
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "bg.gif", std::ios::binary)
      << MakeGif(4, 4, {{.W = 4, .H = 4, .Pixels = std::vector<uint8_t>(16, 1)},
                        {.W = 4, .H = 4, .Pixels = std::vector<uint8_t>(16, 3)}}, 0);
  std::ofstream(dir / "page.htm") << "<body bgcolor=white background=\"bg.gif\"><p>text</p></body>";
  InstallDocumentParser();
  THtmlPane pane;
  pane.resize(300, 200);
  pane.show();
  auto& root = *pane.SectionList;
  int shots = 0;
  // Repaints and reads one background pixel. With QUILL_SHOT set it also saves the picture,
  // numbered by call: a value of "bg" gives bg-1.png, then bg-2.png.
  auto corner = [&] {
    pane.PaintPanel->repaint();
    const QImage shown = pane.PaintPanel->grab().toImage();
    if (const char* shot = std::getenv("QUILL_SHOT")) shown.save(QString("%1-%2.png").arg(shot).arg(++shots));
    return shown.pixel(2, 150);
  };
  pane.LoadFileAs((dir / "page.htm").string(), 0);
  // Shows that the background was really drawn, without which the white corner after switching off
  // would prove nothing.
  ASSERT_EQ(corner(), qRgb(255, 0, 0));
  // Switched off: the colour, and the picture fetched before no longer steps.
  pane.SetViewImages(false);
  EXPECT_EQ(corner(), qRgb(255, 255, 255));
  EXPECT_EQ(root.BackgroundPicture, nullptr);
  EXPECT_TRUE(root.Animations.empty());
  EXPECT_FALSE(pane.AnimationTimer->isActive());
  // Back on: fetched and animated again.
  pane.SetViewImages(true);
  EXPECT_EQ(corner(), qRgb(255, 0, 0));
  ASSERT_NE(root.BackgroundAnimation, nullptr);
  // Exactly one entry: switching off and on again must not leave the earlier animation in the
  // list.
  EXPECT_EQ(root.Animations, std::vector<TGIFImage*>{root.BackgroundAnimation.get()});
  EXPECT_TRUE(pane.AnimationTimer->isActive());
  // Loaded while off: never fetched.
  pane.SetViewImages(false);
  pane.LoadFileAs((dir / "page.htm").string(), 0);
  EXPECT_EQ(corner(), qRgb(255, 255, 255));
  EXPECT_EQ(root.BackgroundPicture, nullptr);
  std::filesystem::remove_all(dir);
}

int main(int argc, char** argv) {
  // Has to exist before the tests run, since several of them create widgets.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
