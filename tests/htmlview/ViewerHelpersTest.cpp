// Wide-string helpers, text fitting, file names from link sources, bevels,
// and the viewer's scroll-bar arithmetic.
#include "ViewerHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ScrollLayout.h"
#include "SectionList.h"
#include "TempPath.h"
#include "TestCanvas.h"

namespace {

TEST(ViewerHelpers, WideStrings) {
  EXPECT_EQ(FindWide(u"abcabc", u"ca"), 2);
  EXPECT_EQ(FindWide(u"abc", u""), -1);
  EXPECT_EQ(WidePos(u"", u"abc"), 0);
  EXPECT_EQ(WidePos(u"bc", u"abc"), 2);
  EXPECT_EQ(PosFrom(u"a", u"abca", 2), 4);
  EXPECT_EQ(PosFrom(u"a", u"abca", -3), 1);
  EXPECT_EQ(FindWideCharLast(u"a.b.c", u'.'), 3);
  EXPECT_EQ(TrimWide(u" \t\r\n\x01 "), u"");
  EXPECT_EQ(TrimWide(u"  x y \r"), u"x y");
  EXPECT_EQ(UpperWide(u"straße é"), u"STRAßE É");
  EXPECT_EQ(LowerWide(u"ÀB"), u"àb");
}

TEST(ViewerHelpers, FittingCharacters) {
  TTestCanvas canvas;  // 12 point at 96 dpi: 16 pixels a line, 8 a character
  canvas.Font.Size = 12;
  int width = -1;
  EXPECT_EQ(CountFittingChars(canvas, u"abcdef", 6, width, 30), 3);
  EXPECT_EQ(width, 24);
  EXPECT_EQ(CountFittingChars(canvas, u"abcdef", 6, width, 100), 6);
  EXPECT_EQ(width, 48);
  EXPECT_EQ(CountFittingChars(canvas, u"abcdef", 6, width, 7), 0);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(CountFittingChars(canvas, u"abcdef", 6, width, 0), 0);
  EXPECT_EQ(CountFittingChars(canvas, u"abcdef", 0, width, 50), 0);
  EXPECT_EQ(TextWidthW(canvas, u"ab\u00e9", 3), 24);
}

TEST(ViewerHelpers, WrappedText) {
  TTestCanvas canvas;
  canvas.Font.Size = 12;
  DrawWrappedText(canvas, 0, 0, 60, 100, u"one two three four");
  std::string dump = canvas.Dump();
  EXPECT_NE(dump.find("0,0 \"one two\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("0,16 \"three\""), std::string::npos) << dump;
  EXPECT_NE(dump.find("0,32 \"four\""), std::string::npos) << dump;
}

TEST(ViewerHelpers, SourceToFileName) {
  struct TCase {
    const char* Source;
    const char* File;
  } cases[] = {
      {"file:///home/user/my%20graph.emf", "/home/user/my graph.emf"},
      {"FILE://tmp/x.png", "tmp/x.png"},
      {"file:/tmp/x.png", "/tmp/x.png"},
      {"graphs\\a%2Fb.png", "graphs/a/b.png"},
      {"%41bc%20d", "%41bc%20d"},    // a leading % stops all decoding
      {"a%2x%20b", "a%2x%20b"},      // as does one that is no escape
      {"a%2", "a%2"},
      {"./50%2541%20%23.png", "./50%41 #.png"},  // a decoded "%" is not decoded again
      {"plain.png", "plain.png"},
  };
  for (const TCase& c : cases) EXPECT_EQ(SourceToFileName(c.Source), c.File) << c.Source;
  EXPECT_EQ(SourceToFileNameWithRoot("/pics/a.png", "/srv/www"), "/srv/www/pics/a.png");
  EXPECT_EQ(SourceToFileNameWithRoot("\\pics\\a.png", "/srv/www"), "/srv/www/pics/a.png");
  EXPECT_EQ(SourceToFileNameWithRoot("pics/a.png", "/srv/www"), "pics/a.png");
  EXPECT_EQ(SourceToFileNameWithRoot("/pics/a.png", ""), "/pics/a.png");
  EXPECT_EQ(SourceToFileNameWithRoot("//host/a.png", "/srv"), "//host/a.png");
}

TEST(ViewerHelpers, BevelsAndFrames) {
  TSectionList doc;
  doc.Background = clWhite;
  TTestCanvas canvas;
  DrawBevel(doc, canvas, 10, 10, 50, 30, false, 1);
  // One-pixel bevel: shadow on left and top, light (silver on white) on
  // right and bottom.
  ASSERT_EQ(canvas.Calls.size(), 4u);
  EXPECT_EQ(canvas.Calls[0].rfind("Line 10,30-10,10", 0), 0u) << canvas.Dump();
  EXPECT_NE(canvas.Calls[2].find("C0C0C0"), std::string::npos) << canvas.Dump();
  canvas.Calls.clear();
  DrawBevelLine(canvas, 0, -500, 10, 9000, true, clBlack, clWhite);
  EXPECT_EQ(canvas.Calls[0].rfind("Line 0,5000-0,-200", 0), 0u) << canvas.Dump();
  canvas.Calls.clear();
  DrawBevelColored(canvas, 10, 10, 50, 30, false, 3, clBlack, clWhite);
  EXPECT_EQ(canvas.Calls.size(), 4u);
  canvas.Calls.clear();
  FillRectColor(canvas, 1, 2, 3, 4, clRed);
  EXPECT_EQ(canvas.Calls.size(), 1u);
  EXPECT_EQ(canvas.Brush.Color, clWhite);  // the brush is put back
}

TEST(ViewerHelpers, Clipping) {
  TTestCanvas canvas;
  TRect r = ClipToRect(canvas, Rect(0, 0, 100, 100), Rect(50, 50, 200, 200));
  EXPECT_EQ(r, Rect(50, 50, 100, 100));
  RestoreClip(canvas, std::nullopt);
  EXPECT_EQ(canvas.Calls.back(), "NoClip");
}

// --- Scroll bars ---------------------------------------------------------------

TViewGeometry View(int w, int h) {
  TViewGeometry v;
  v.Width = w;
  v.Height = h;
  v.ScrollBarWidth = 16;
  return v;
}

TEST(ScrollLayout, LayoutWidths) {
  TViewGeometry v = View(400, 300);
  std::vector<int> widths;
  auto layoutWith = [&](int height, int widest) {
    return [&widths, height, widest](int w) {
      widths.push_back(w);
      return TLayoutResult{height, widest};
    };
  };
  // Short document: once, full width (less the border).
  ChooseLayoutWidth(v, 100, layoutWith(200, 300));
  EXPECT_EQ(widths, (std::vector<int>{398}));
  // Tall document: again without the bar's width.
  widths.clear();
  ChooseLayoutWidth(v, 100, layoutWith(900, 300));
  EXPECT_EQ(widths, (std::vector<int>{398, 382}));
  // Between H - border - bar and H - border and too wide for the bar:
  // laid out narrower, both bars show.
  widths.clear();
  TLayoutResult r = ChooseLayoutWidth(v, 100, layoutWith(290, 450));
  EXPECT_EQ(widths, (std::vector<int>{398, 382}));
  TScrollPlacement p = PlaceScrollBars(v, r.DocumentHeight, r.WidestContent);
  EXPECT_TRUE(p.VBar);
  EXPECT_TRUE(p.HBar);
  // A third layout when the narrower result no longer needs the bar.
  widths.clear();
  int call = 0;
  ChooseLayoutWidth(v, 100, [&](int w) {
    widths.push_back(w);
    return ++call == 1 ? TLayoutResult{350, 100} : TLayoutResult{250, 100};
  });
  EXPECT_EQ(widths, (std::vector<int>{398, 382, 398}));
  // 9999 characters may take three layouts; 10000 take one, narrower.
  widths.clear();
  ChooseLayoutWidth(v, 9999, layoutWith(200, 100));
  EXPECT_EQ(widths, (std::vector<int>{398}));
  widths.clear();
  ChooseLayoutWidth(v, 10000, layoutWith(200, 100));
  EXPECT_EQ(widths, (std::vector<int>{382}));
  // No vertical bar allowed: once at full width.
  widths.clear();
  v.ScrollBars = TScrollStyle::ssHorizontal;
  ChooseLayoutWidth(v, 100, layoutWith(900, 100));
  EXPECT_EQ(widths, (std::vector<int>{398}));
}

TEST(ScrollLayout, BarPlacement) {
  TViewGeometry v = View(400, 300);
  // Fits: no bars, panel inside the one-pixel frame.
  TScrollPlacement p = PlaceScrollBars(v, 100, 200);
  EXPECT_FALSE(p.VBar || p.HBar || p.VVisible || p.HVisible);
  EXPECT_EQ(p.PanelWidth, 398);
  EXPECT_EQ(p.PanelHeight, 298);
  // Tall: the vertical bar at the right inside the frame.
  p = PlaceScrollBars(v, 2000, 200);
  EXPECT_TRUE(p.VVisible);
  EXPECT_FALSE(p.HVisible);
  EXPECT_EQ(p.PanelWidth, 382);
  EXPECT_EQ(p.VBounds, Rect(383, 1, 399, 299));
  EXPECT_EQ(p.VLargeChange, 298 - 16);
  EXPECT_EQ(p.VPage, 299);
  EXPECT_EQ(p.VMax, 2000);
  // Tall and wide: both, the panel shortened by the horizontal bar.
  p = PlaceScrollBars(v, 2000, 9000);
  EXPECT_TRUE(p.HVisible);
  EXPECT_EQ(p.WidestContent, 6000);
  EXPECT_EQ(p.PanelHeight, 282);
  EXPECT_EQ(p.HBounds, Rect(1, 283, 384, 299));
  EXPECT_EQ(p.HMax, 6000);
  EXPECT_EQ(p.HLargeChange, 364);
  // No border.
  v.BorderNone = true;
  p = PlaceScrollBars(v, 100, 100);
  EXPECT_EQ(p.Border, 0);
  EXPECT_EQ(p.PanelWidth, 400);
  // htShowVScroll: the bar stays, disabled while not needed.
  v.BorderNone = false;
  v.ShowVScroll = true;
  p = PlaceScrollBars(v, 100, 100);
  EXPECT_TRUE(p.VVisible);
  EXPECT_FALSE(p.VEnabled);
  EXPECT_EQ(p.PanelWidth, 382);
}

TEST(ScrollLayout, PositionClamping) {
  // A document shorter than the panel: the maximum is negative, every
  // position is 0.
  EXPECT_EQ(ClampScrollPosition(ClampVerticalPosition(500, 100, 300), 100, 300), 0);
  EXPECT_EQ(ClampVerticalPosition(-5, 1000, 300), 0);
  EXPECT_EQ(ClampVerticalPosition(5000, 1000, 300), 700);
  EXPECT_EQ(ClampVerticalPosition(200, 1000, 300), 200);
  EXPECT_EQ(ClampScrollPosition(-20, 1000, 300), 0);
}

}  // namespace

namespace {
TEST(ViewerHelpers, ExpandSourceName) {
  EXPECT_EQ(ExpandSourceName("http://x.org/a.png", "", "", "/doc/r.htm"), "http://x.org/a.png");
  EXPECT_EQ(ExpandSourceName("file:///tmp/a%20b.png", "", "", "/doc/r.htm"), "/tmp/a b.png");
  EXPECT_EQ(ExpandSourceName("pics/../g.emf", "", "", "/doc/r.htm"), "/doc/g.emf");
  EXPECT_EQ(ExpandSourceName("pics\\g.emf", "", "file:///base/index.htm", "/doc/r.htm"), "/base/pics/g.emf");
  EXPECT_EQ(ExpandSourceName("/abs/g.emf", "", "", "/doc/r.htm"), "/abs/g.emf");
  EXPECT_EQ(ExpandSourceName("/abs/g.emf", "/srv", "", ""), "/srv/abs/g.emf");
  EXPECT_EQ(ExpandSourceName("g.emf", "", "DOSPATH", "/doc/r.htm"), "g.emf");
  // A saved report's link: relative to the page, percent-encoded.
  EXPECT_EQ(ExpandSourceName("./%25r%232_files/g%261%20%C3%A90.png", "", "", "/doc/50% #1/%r#2.htm"),
            "/doc/50% #1/%r#2_files/g&1 \xC3\xA9" "0.png");
}

TEST(ViewerHelpers, SplitFileReference) {
  // A folder and a file whose names hold "#", and a plain page.
  const std::filesystem::path dir = TempTestPath("split#ref");
  std::filesystem::create_directories(dir / "sub");
  const std::string d = dir.string();
  for (const char* name : {"page.htm", "x.htm#y", "plain.htm"}) std::ofstream(dir / name) << "<p>x";
  struct TCase {
    std::string Reference, File, Anchor;
  };
  const TCase cases[] = {
      {d + "/page.htm", d + "/page.htm", ""},
      {d + "/page.htm#end", d + "/page.htm", "end"},
      {d + "/x.htm#y", d + "/x.htm#y", ""},  // the file of that name
      {d + "/x.htm#y#z", d + "/x.htm#y", "z"},
      {d + "/page.htm#a/b", d + "/page.htm", "a/b"},  // an existing file before the "#"
      {d + "/page.htm#a#b", d + "/page.htm", "a#b"},
      // Missing files are named whole, up to their anchor.
      {d + "/none.htm", d + "/none.htm", ""},
      {d + "/none.htm#end", d + "/none.htm", "end"},
      {d + "/sub#end", d + "/sub", "end"},  // a folder is no file
      // Names of stream loads that need not exist.
      {"", "", ""},
      {"#top", "", "top"},
      {"report.htm#top", "report.htm", "top"},
  };
  for (const TCase& c : cases) {
    std::string file = "?", anchor = "?";
    SplitFileReference(c.Reference, file, anchor);
    EXPECT_EQ(file, c.File) << c.Reference;
    EXPECT_EQ(anchor, c.Anchor) << c.Reference;
  }
  std::filesystem::remove_all(dir);
}
}  // namespace
