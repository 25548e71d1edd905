// The viewer control: loading, layout widths and scroll bars, position
// clamping, the section position kept over a resize, and the guard that
// keeps failures inside the event handlers.
#include "HtmlPane.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Exceptions.h"
#include "LayoutSupport.h"
#include "QtFontMeasurer.h"
#include "TempPath.h"
#include "TestModalUI.h"

namespace {

// Parses "120,30,50": one fixed section per number, of that height.
TParseResult FixedSections(THtmlPane&, TSectionList& root, const std::string& source, bool) {
  // An empty source never enters the loop and gives no sections, so std::stoi is never asked to
  // read an empty string on that path. A gap such as "1,,2" would make it throw.
  size_t i = 0;
  int source_pos = 0;
  while (i < source.size()) {
    size_t j = source.find(',', i);
    // The last number has no comma after it, so its end is the end of the source. i then becomes
    // size + 1, which ends the loop.
    if (j == std::string::npos) j = source.size();
    int h = std::stoi(source.substr(i, j - i));
    root.Add(std::make_unique<TFixedSection>(&root, h, u"Line " + Utf8ToWide(std::to_string(h)), source_pos), 0);
    source_pos += 10;
    i = j + 1;
  }
  return TParseResult{"Title", "", ""};
}

// A pane whose parser is replaced before anything is loaded, so document heights follow from the
// numbers in the source and not from fonts. At the default 400 by 300, the one-pixel border leaves
// 398 by 298 for the content.
struct TPane {
  THtmlPane Pane;
  explicit TPane(int w = 400, int h = 300) {
    Pane.Parser = FixedSections;
    Pane.resize(w, h);
  }
  void Load(const std::string& source) {
    TMemoryStream s(source);
    Pane.LoadFromMemoryStream(s, "");
  }
};

// Joins n copies with commas and none at the end: Repeat("100", 3) gives "100,100,100". The length
// is n times the item plus n - 1 commas, which the test on source length relies on.
std::string Repeat(const std::string& item, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + item;
  return s;
}

TEST(HtmlPane, ShortDocumentHasNoBarsAndStaysAtTheTop) {
  TPane t;
  t.Load("100,50");
  EXPECT_EQ(t.Pane.DocumentHeight, 150);
  EXPECT_EQ(t.Pane.DocumentTitle, "Title");
  EXPECT_FALSE(t.Pane.VScrollBar->isVisibleTo(&t.Pane));
  EXPECT_EQ(t.Pane.PaintPanel->geometry(), QRect(1, 1, 398, 298));
  // A document shorter than the panel gives a negative maximum, here -148. Clamping must therefore
  // end at 0 and not at the maximum, which the loop below checks from both sides.
  EXPECT_EQ(t.Pane.GetVerticalMaximum(), 150 - 298);
  for (int y : {-5, 0, 40, 100000}) {
    t.Pane.SetVerticalPosition(y);
    EXPECT_EQ(t.Pane.GetVerticalPosition(), 0) << y;
  }
}

TEST(HtmlPane, AStreamGivenUpBecomesTheSourceWithoutACopy) {
  TPane t;
  TMemoryStream kept("100,50"), given("100,20");
  t.Pane.LoadFromMemoryStream(kept, "");
  EXPECT_EQ(kept.DataString(), "100,50");
  // Only the moved stream is emptied. The one passed as an lvalue above still holds its data after
  // the load.
  t.Pane.LoadFromMemoryStream(std::move(given), "");
  EXPECT_EQ(t.Pane.DocumentSource, "100,20");
  EXPECT_EQ(t.Pane.DocumentHeight, 120);
  EXPECT_EQ(given.Size(), 0);
}

TEST(HtmlPane, TallDocumentScrollsWithinItsRange) {
  TPane t;
  t.Load(Repeat("100", 20));
  EXPECT_EQ(t.Pane.DocumentHeight, 2000);
  EXPECT_TRUE(t.Pane.VScrollBar->isVisibleTo(&t.Pane));
  const int panelHeight = t.Pane.PaintPanel->height();
  EXPECT_EQ(panelHeight, 298);
  EXPECT_EQ(t.Pane.PaintPanel->width(), 398 - t.Pane.ScrollBarWidth);
  EXPECT_EQ(t.Pane.GetVerticalMaximum(), 2000 - 298);
  // A page step is the panel height less one small step, 298 - 16 = 282, so 16 pixels of the old
  // view stay visible after paging.
  EXPECT_EQ(t.Pane.VScrollBar->LargeChange(), 298 - 16);
  EXPECT_EQ(t.Pane.VScrollBar->SmallChange(), 16);
  t.Pane.SetVerticalPosition(-5);
  EXPECT_EQ(t.Pane.GetVerticalPosition(), 0);
  t.Pane.SetVerticalPosition(5000);
  EXPECT_EQ(t.Pane.GetVerticalPosition(), 1702);
  // The section list must carry the same offset as the pane, 2000 - 298 = 1702 at the end.
  EXPECT_EQ(t.Pane.SectionList->YOff, 1702);
  // The same position again does nothing (not even a new top offset).
  t.Pane.SectionList->TopOffsetChanged = false;
  t.Pane.SetVerticalPosition(1702);
  EXPECT_FALSE(t.Pane.SectionList->TopOffsetChanged);
  // The scroll bar's own actions move by its steps and clamp.
  t.Pane.VScrollBar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(t.Pane.GetVerticalPosition(), 1702 - 282);
  t.Pane.VScrollBar->triggerAction(QAbstractSlider::SliderToMaximum);
  EXPECT_EQ(t.Pane.GetVerticalPosition(), 1702);
  t.Pane.VScrollBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(t.Pane.GetVerticalPosition(), 1702);
  t.Pane.VScrollBar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(t.Pane.GetVerticalPosition(), 0);
}

TEST(HtmlPane, TallDocumentsBeyond32767PixelsScrollToTheEnd) {
  TPane t;
  // Each section fits in 16 bits, but the sum of 150000 doesn't. The position 149000 lies below
  // the maximum of 150000 - 298 = 149702, so it must come back unclamped.
  t.Load(Repeat("30000", 5));
  t.Pane.SetVerticalPosition(149000);
  EXPECT_EQ(t.Pane.GetVerticalPosition(), 149000);
  EXPECT_EQ(t.Pane.VScrollBar->value(), 149000);
  EXPECT_EQ(t.Pane.VScrollBar->Max32, 150000);
}

TEST(HtmlPane, LayoutRunsOnceForLongSources) {
  // A tall document of 9999 characters: at full width, then narrower.
  TPane t;
  // 5000 digits and 4999 commas make 9999 characters, one short of the length at which the first
  // layout at full width is skipped.
  std::string src = Repeat("1", 5000);
  ASSERT_EQ(src.size(), 9999u);
  // The counter runs on over loads, so only the difference tells how many layouts one load took.
  int before = t.Pane.LayoutRuns;
  t.Load(src);
  EXPECT_EQ(t.Pane.LayoutRuns - before, 2);
  // 10000 characters: once, at once narrower.
  src += "0";  // the last section is 10 high
  before = t.Pane.LayoutRuns;
  t.Load(src);
  EXPECT_EQ(t.Pane.LayoutRuns - before, 1);
  EXPECT_EQ(t.Pane.PaintPanel->width(), 398 - t.Pane.ScrollBarWidth);
}

TEST(HtmlPane, ResizeKeepsTheReadersPlace) {
  TPane t;
  t.Pane.show();  // a hidden widget only hears of its resizes when shown
  t.Load(Repeat("100", 50));
  t.Pane.SetVerticalPosition(1234);
  // The section's number, counted from 1, sits above the low 16 bits, and the pixels into it sit
  // below. 1234 is twelve sections of 100 plus 34, so it lies 34 pixels into the thirteenth.
  EXPECT_EQ(t.Pane.GetSectionPosition(), 13LL * 65536 + 34);
  t.Pane.resize(500, 400);
  // Fixed sections keep their heights at any width, so the same section position must give back
  // exactly 1234.
  EXPECT_EQ(t.Pane.GetVerticalPosition(), 1234);
  // Resizing while a job runs only moves the bars.
  const int runs = t.Pane.LayoutRuns;
  t.Pane.SetProcessing(true);
  t.Pane.resize(300, 200);
  EXPECT_EQ(t.Pane.LayoutRuns, runs);
  EXPECT_EQ(t.Pane.PaintPanel->height(), 198);
  t.Pane.SetProcessing(false);
}

TEST(HtmlPane, EmptyStreamAndLoadsWhileProcessing) {
  TPane t;
  t.Load("");
  EXPECT_EQ(t.Pane.SectionList->Count(), 0);
  t.Pane.SetVerticalPosition(50);
  EXPECT_EQ(t.Pane.GetVerticalPosition(), 0);

  // A load asked for while one runs is ignored, without events.
  int begins = 0;
  // Set only after the empty load, so it counts just the next one. Were the nested load to run, it
  // would call this handler again and the count would pass 1.
  t.Pane.OnParseBegin = [&](THtmlPane& pane, std::string&) {
    ++begins;
    TMemoryStream nested(std::string("999"));
    pane.LoadFromMemoryStream(nested, "");
  };
  t.Load("100");
  EXPECT_EQ(begins, 1);
  // 100 and not 999: the outer load finishes with its own source.
  EXPECT_EQ(t.Pane.DocumentHeight, 100);
  EXPECT_FALSE(t.Pane.Processing);
  EXPECT_FALSE(t.Pane.Building);
}

TEST(HtmlPane, Properties) {
  THtmlPane p;
  // The default options are in force before any change.
  EXPECT_TRUE(p.SectionList->PrintTableBackgrounds);
  EXPECT_FALSE(p.SectionList->PrintBackgrounds);
  EXPECT_TRUE(p.SectionList->PrintBlackText);
  // Scales are held between 0.25 and 4, and a value inside, such as 1.5, passes unchanged. These
  // limits are exact in binary, so comparing with EXPECT_EQ is sound.
  struct TScale {
    double In, Out;
  } scales[] = {{10, 4}, {0.1, 0.25}, {0.25, 0.25}, {4, 4}, {1.5, 1.5}};
  for (const TScale& s : scales) {
    p.SetPrintScale(s.In);
    EXPECT_EQ(p.PrintScale, s.Out) << s.In;
  }
  p.SetImageCacheCount(-3);
  EXPECT_EQ(p.ImageCacheCount, 0);
  p.SetImageCacheCount(50);
  EXPECT_EQ(p.ImageCacheCount, 20);
  p.SetCursorShape(2);
  // 2 isn't kept as given but becomes -4, while -2 below is stored as it is.
  EXPECT_EQ(p.CursorShape, -4);
  p.SetCursorShape(-2);
  EXPECT_EQ(p.CursorShape, -2);
  // Outer spaces and the trailing slash are dropped, but the leading slash stays.
  p.SetServerRoot("  /srv/www/ ");
  EXPECT_EQ(p.ServerRoot, "/srv/www");
  p.SetHtOptions(htPrintBackground);
  EXPECT_TRUE(p.SectionList->PrintTableBackgrounds);
  EXPECT_TRUE(p.SectionList->PrintBackgrounds);
  // Setting htPrintBackground turns black text off and backgrounds on, while table backgrounds
  // stay on as before.
  EXPECT_FALSE(p.SectionList->PrintBlackText);
}

TEST(HtmlPane, FilesLoadAndMissingOnesKeepTheDocument) {
  TPane t;
  t.Load("100,100");
  std::string missing = "/nonexistent/report.htm";
  try {
    t.Pane.LoadFileAs(missing, 0);
    // Reached only if the load returns without throwing, which would otherwise let the test pass
    // unnoticed.
    FAIL() << "no error";
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Can't locate file: /nonexistent/report.htm");
  }
  // The earlier document of 100 + 100 is still there, and Processing is off again, since a flag
  // left on would make later loads be ignored.
  EXPECT_EQ(t.Pane.DocumentHeight, 200);
  EXPECT_FALSE(t.Pane.Processing);

  std::string file = TempTestPath("pane_test.htm").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // pane reads it.
  std::ofstream(file) << "100,200,300";
  // The parser makes no anchors, so "#nowhere" can't be found. The file must load all the same,
  // and LoadedFile must leave the anchor out.
  t.Pane.LoadFileAs(file + "#nowhere", 0);
  EXPECT_EQ(t.Pane.DocumentHeight, 600);
  EXPECT_EQ(t.Pane.LoadedFile, file);
  // A relative name is resolved against the folder of the loaded file, so this check needs the
  // load above.
  EXPECT_EQ(t.Pane.ExpandSourceName("g.emf"), (std::filesystem::temp_directory_path() / "g.emf").string());
  std::filesystem::remove(file);

  // A "#" in a folder's name is no anchor.
  const std::filesystem::path folder = TempTestPath("pane#dir");
  std::filesystem::create_directories(folder);
  const std::string page = (folder / "page.htm").string();
  std::ofstream(page) << "100,50";
  for (const std::string& name : {page, page + "#nowhere"}) {
    // Resets the height to 10, so the second name can't pass on the 150 left by the first.
    t.Load("10");
    t.Pane.LoadFileAs(name, 0);
    EXPECT_EQ(t.Pane.DocumentHeight, 150) << name;
    EXPECT_EQ(t.Pane.LoadedFile, page) << name;
  }
  std::filesystem::remove_all(folder);
}

TEST(HtmlPane, PaintsThroughTheOffscreenImageAndReportsFailuresAfterwards) {
  TTestModalUI ui;
  TPane t(200, 120);
  t.Pane.SetDefBackground(clWhite);
  t.Load("40,40,40,40");
  t.Pane.show();
  QImage shot = t.Pane.grab().toImage();
  EXPECT_EQ(shot.pixelColor(50, 5), QColor(Qt::white));
  // Text of the first line was drawn somewhere in its band.
  bool dark = false;
  // Starts at 1 to skip the border and stays within the first section's 40 pixels. A lightness
  // threshold is used because smoothed text need not contain pure black.
  for (int x = 1; x < 100 && !dark; ++x)
    for (int y = 1; y < 40 && !dark; ++y) dark = shot.pixelColor(x, y).lightness() < 128;
  EXPECT_TRUE(dark);

  // A section that fails to paint: the handler swallows it and the message
  // comes once the event is over.
  struct TFailing : TFixedSection {
    using TFixedSection::TFixedSection;
    int Paint(TCanvas&, const TRect&, IndentManager&, int, int, int) override { throw EQuillError("paint failed"); }
  };
  // Added straight to the list after the load, so the next paint meets it without another parse.
  t.Pane.SectionList->Add(std::make_unique<TFailing>(t.Pane.SectionList.get(), 10, u"x", 0), 0);
  t.Pane.grab();
  // grab() paints at once, yet no message may appear while the paint event is running. It waits
  // for processEvents() below.
  EXPECT_TRUE(ui.Messages.empty());
  QCoreApplication::processEvents();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "paint failed");
}

TEST(HtmlPane, KeyAndMouseEventsReachTheHost) {
  TPane t;
  t.Load(Repeat("100", 20));
  int moves = 0, keys = 0;
  t.Pane.OnMouseMove = [&](THtmlPane&, Qt::KeyboardModifiers, int, int) { ++moves; };
  t.Pane.OnKeyUp = [&](THtmlPane&, int&, Qt::KeyboardModifiers) { ++keys; };
  QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(10, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  // sendEvent delivers at once, so the counters can be checked without running the event loop. The
  // mouse event goes to the inner panel and the key event to the pane itself, and both must reach
  // the pane's handlers.
  QCoreApplication::sendEvent(t.Pane.PaintPanel, &move);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
  QCoreApplication::sendEvent(&t.Pane, &up);
  EXPECT_EQ(moves, 1);
  EXPECT_EQ(keys, 1);
}

TEST(HtmlPane, StyleFontsMeasureAsTheViewerLaysOut) {
  THtmlPane pane;  // installs the measurer
  TFontMeasurer& m = ScreenFontMeasurer();
  // The lookup ignores case and returns the installed spelling. An unknown face gives an empty
  // string and not a substitute.
  EXPECT_EQ(m.InstalledFace("arial"), "Arial");
  EXPECT_EQ(m.InstalledFace("No Such Face 123"), "");
  TFontMeasure small = m.Measure("Times New Roman", 16, 0, 1);
  TFontMeasure bold = m.Measure("Times New Roman", 16, fsBold, 204);
  EXPECT_GE(small.Height, 16);
  EXPECT_EQ(small.Ascent + small.Descent, small.Height);
  // Asking with 1 reports charset 0, while 204 comes back as asked.
  EXPECT_EQ(small.Charset, 0);
  EXPECT_EQ(bold.Charset, 204);
  EXPECT_GT(m.Measure("Times New Roman", 32, 0, 1).Height, small.Height);
}

// Installed faces are remembered, but a font added while the program runs
// is found: a copy of Liberation Sans renamed in its name table.
TEST(HtmlPane, StyleFontsSeeFontsAddedLater) {
  THtmlPane pane;
  TFontMeasurer& m = ScreenFontMeasurer();
  QFile file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  if (!file.open(QIODevice::ReadOnly)) GTEST_SKIP() << "Liberation Sans is not installed";
  QByteArray font = file.readAll();
  const QString from = "Liberation", to = "Quilloranx";  // same length: the tables keep their sizes
  font.replace(from.toLatin1(), to.toLatin1());
  // Font name tables also hold names as big-endian UTF-16, hence the zero byte before each
  // character. This is enough for the plain ASCII names used here.
  const auto utf16 = [](const QString& s) {
    QByteArray b;
    for (QChar c : s) b.append('\0').append(static_cast<char>(c.unicode()));
    return b;
  };
  font.replace(utf16(from), utf16(to));
  // Asked before the font is added, so that a remembered miss would show up as a failure
  // afterwards.
  EXPECT_EQ(m.InstalledFace("quilloranx sans"), "");
  EXPECT_EQ(m.InstalledFace("arial"), "Arial");
  const int id = QFontDatabase::addApplicationFontFromData(font);
  ASSERT_GE(id, 0);
  EXPECT_EQ(m.InstalledFace("quilloranx sans"), "Quilloranx Sans");
  EXPECT_EQ(m.InstalledFace("arial"), "Arial");
  QFontDatabase::removeApplicationFont(id);
  // Removal must be noticed too, or the remembered face would outlive its font.
  EXPECT_EQ(m.InstalledFace("quilloranx sans"), "");
}

}  // namespace

int main(int argc, char** argv) {
  // Widgets and fonts need the application object, so it is built before any test runs and lives
  // until all have finished.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
