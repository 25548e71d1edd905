/*
 * Checks small helpers for text markup, string lists, plot markers, axis limits, comparisons,
 * temporary files and the clipboard. Most tests run a table of inputs against expected results and
 * print the input on failure. The drawing test compares the recorded calls of two test canvases,
 * and the clipboard test reads back what was stored in a test clipboard. The temporary file test
 * works on the real file system and removes what it leaves there.
 */
#include "Markup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "AxisScale.h"
#include "Canvas.h"
#include "CellValues.h"
#include "Checks.h"
#include "ClipboardStream.h"
#include "Markers.h"
#include "StringList.h"
#include "Streams.h"
#include "TempFiles.h"
#include "TestCanvas.h"
#include "TestClipboard.h"

namespace {
// Copies the list into a vector so that one comparison covers count, order and text, and a failure
// prints all the pieces.
std::vector<std::string> Parts(const TStringList& list) {
  std::vector<std::string> v;
  for (int i = 0; i < list.Count(); ++i) v.push_back(list[i]);
  return v;
}
}  // namespace

TEST(Markup, FontStylesAndAlignment) {
  struct StyleCase {
    const char* Text;
    TFontStyles Expected;
  };
  // Names match in any case, and fsNone adds no style. An empty text and empty brackets both give
  // 0.
  for (const auto& c : std::vector<StyleCase>{
           {"[fsBold,fsItalic]", fsBold | fsItalic},
           {"[]", 0},
           {"", 0},
           {"[fsbold]", fsBold},
           {"[fsBold, fsItalic]", fsBold},  // the blank spoils the second name
           {"[FSUNDERLINE,fsStrikeOut,fsNone]", fsUnderline | fsStrikeOut},
       })
    EXPECT_EQ(ParseFontStyles(c.Text), c.Expected) << c.Text;

  // Index 5 is the one combined style, bold with italic. Indexes outside 1 to 5, such as 6 and -1,
  // give no style.
  const TFontStyles byIndex[] = {0, fsBold, fsItalic, fsUnderline, fsStrikeOut, fsBold | fsItalic, 0};
  for (int i = 0; i <= 6; ++i) EXPECT_EQ(StyleFromIndex(i), byIndex[i]) << i;
  EXPECT_EQ(StyleFromIndex(-1), 0u);

  EXPECT_EQ(ParseAlignment("TACENTER"), AlignCenter);
  EXPECT_EQ(ParseAlignment("taRightJustify"), AlignRight);
  EXPECT_EQ(ParseAlignment("taLeftJustify"), AlignLeft);
  // A text that is not one of the known names falls back to left, even one that reads like an
  // alignment.
  EXPECT_EQ(ParseAlignment("right"), AlignLeft);
}

TEST(Markup, SplitStripAndDecimals) {
  TStringList list;
  // The old entry must be gone after the first split, so SplitString has to replace the list's
  // contents, not append to them.
  list.Add("stale");
  struct SplitCase {
    const char* Text;
    const char* Separator;
    std::vector<std::string> Expected;
  };
  // Adjacent or trailing separators yield empty pieces, and an empty text yields one empty piece,
  // not none. A separator may be longer than one character; an empty one leaves the text whole.
  for (const auto& c : std::vector<SplitCase>{
           {"a|b|", "|", {"a", "b", ""}},
           {"a~~b", "~", {"a", "", "b"}},
           {"", "~", {""}},
           {"x<>y<>z", "<>", {"x", "y", "z"}},
           {"abc", "", {"abc"}},
       }) {
    SplitString(list, c.Text, c.Separator);
    EXPECT_EQ(Parts(list), c.Expected) << c.Text;
  }

  std::string r;
  StripChar(" a,b\t,c ", ',', r);
  EXPECT_EQ(r, "ab c");
  // The tabs at the ends go too, although only the blank was asked for.
  StripChar("\ta b\t", ' ', r);
  EXPECT_EQ(r, "ab");
  EXPECT_EQ(CharCount("a~b~c", '~'), 2);

  // Trailing zeros do not count: "1.500" needs one decimal and "2.000" none, while the inner zero
  // of "1.05" does count.
  for (auto [text, expected] : std::vector<std::pair<const char*, int>>{
           {"1.500", 1}, {"2.000", 0}, {"3.", 0}, {"12", 0}, {"0.125", 3}, {"1.05", 2}})
    EXPECT_EQ(DecimalsOf(text), expected) << text;
}

TEST(Markers, IndexByName) {
  EXPECT_EQ(MarkerIndex("circle"), 2);
  EXPECT_EQ(MarkerIndex("triangle"), 9);
  EXPECT_EQ(MarkerIndex("none"), -2);
  // Names are case-sensitive, and an unknown name gives 0, which is itself a drawable marker,
  // whereas "none" gives a negative index.
  EXPECT_EQ(MarkerIndex("Circle"), 0);
  EXPECT_EQ(MarkerIndex("star"), 0);
}

TEST(Markers, DrawsShapesAndRestoresTheCanvas) {
  TTestCanvas canvas;
  canvas.Pen.Color = clGreen;
  canvas.Brush.Color = clYellow;
  canvas.Brush.Style = TBrushStyle::bsSolid;

  DrawMarker(canvas, 10, 20, 2, 3, clRed, clBlue, 1, true, true);
  DrawMarker(canvas, 10, 20, 12, 3, clRed, clBlue, 1, true, true);  // above 9: unfilled
  DrawMarker(canvas, 10, 20, 0, 3, clNone, clBlue, 1, true, true);  // no colour: unfilled
  DrawMarker(canvas, 10, 20, 6, 3, clRed, clBlue, 1, true, true);   // combined shapes never filled
  DrawMarker(canvas, 10, 20, 0, 3, clRed, clBlue, 1, true, false);  // black and white
  DrawMarker(canvas, 10, 20, 9, 2, clRed, clBlue, 1, true, true);
  DrawMarker(canvas, 10, 20, 8, 2, clRed, clBlue, 1, false, true);
  DrawMarker(canvas, 10, 20, -1, 2, clRed, clBlue, 1, true, true);  // nothing

  TTestCanvas expected;
  auto brush = [](TColor c, TBrushStyle s) { return TBrush{c, s}; };
  auto pen = [](TColor c) { return TPen{c, 1, TPenStyle::psSolid}; };
  // The expected calls follow the order of the markers above, with pen and brush set first. A
  // marker spans its centre plus and minus its size: centre 10, 20 and size 3 give 7, 17 to 13,
  // 23.
  expected.Pen = pen(clBlue);
  expected.Brush = brush(clRed, TBrushStyle::bsSolid);
  expected.Ellipse(7, 17, 13, 23);
  expected.Brush = brush(clRed, TBrushStyle::bsClear);
  // Index 12 draws the same circle as index 2, so indexes above 9 repeat the shapes ten places
  // lower.
  expected.Ellipse(7, 17, 13, 23);
  expected.Brush = brush(clNone, TBrushStyle::bsClear);
  expected.Rectangle(7, 17, 13, 23);
  expected.Brush = brush(clRed, TBrushStyle::bsClear);
  expected.Rectangle(7, 17, 13, 23);
  expected.MoveTo(10, 23);
  expected.LineTo(10, 17);
  expected.MoveTo(7, 20);
  expected.LineTo(13, 20);
  // Without colour the pen turns black and the brush is clear, though it keeps the red it was
  // given.
  expected.Pen = pen(clBlack);
  expected.Rectangle(7, 17, 13, 23);
  expected.Pen = pen(clBlue);
  expected.Brush = brush(clRed, TBrushStyle::bsSolid);
  expected.Polygon({{12, 22}, {8, 22}, {10, 18}});
  expected.Brush = brush(clRed, TBrushStyle::bsClear);
  expected.Rectangle(8, 18, 12, 22);
  // The diagonals begin one pixel inside the right or bottom edge: 10 + 2 - 1 = 11 across and 20 +
  // 2 - 1 = 21 down.
  expected.MoveTo(11, 21);
  expected.LineTo(8, 18);
  expected.MoveTo(8, 21);
  expected.LineTo(11, 18);
  EXPECT_EQ(canvas.Dump(), expected.Dump());

  EXPECT_EQ(canvas.Pen.Color, clGreen);
  EXPECT_EQ(canvas.Brush.Color, clYellow);
  EXPECT_EQ(canvas.Brush.Style, TBrushStyle::bsSolid);
}

TEST(AxisScale, ChoosesTidyLimits) {
  struct Case {
    double Max, Min;
    double Lower, Upper;
    int Ticks;
  };
  // Ticks include both ends, so 0 to 10 with 6 ticks means steps of 2. Equal or reversed limits
  // fall back to 0 to 1 with 6 ticks.
  for (const auto& c : std::vector<Case>{
           {9.5, 0.5, 0, 10, 6},
           {103, 17, 0, 120, 7},
           {-4.2, -17.9, -18, -4, 8},
           {0.93, 0.12, 0, 1, 6},
           {5, 5, 0, 1, 6},
           {3, 7, 0, 1, 6},
       }) {
    // Starting from -1, which no case expects, shows that all three outputs are set, in the
    // fallback cases too.
    double upper = -1, lower = -1;
    int ticks = -1;
    ChooseAxisScale(upper, lower, ticks, c.Max, c.Min);
    EXPECT_NEAR(lower, c.Lower, 1e-12) << c.Min << ".." << c.Max;
    EXPECT_NEAR(upper, c.Upper, 1e-12) << c.Min << ".." << c.Max;
    EXPECT_EQ(ticks, c.Ticks) << c.Min << ".." << c.Max;
  }

  // The non-negative range may not start below 0, so the scale grows to
  // 8 intervals.
  double lower = 0, upper = 0, step = 0;
  ScaleForIntervals(7, lower, upper, 0.5, 9.5, step);
  EXPECT_EQ(step, 2);
  EXPECT_EQ(lower, 0);
  EXPECT_EQ(upper, 16);

  EXPECT_EQ(NiceIntervalCount(10, 0), 5);
  EXPECT_EQ(NiceIntervalCount(3, 0), 3);
  // A result of 0 means no count was found, here for a span of 0.7 and next for an empty range.
  EXPECT_EQ(NiceIntervalCount(0.7, 0), 0);
  EXPECT_EQ(NiceIntervalCount(1, 1), 0);
  EXPECT_EQ(NiceIntervalCount(0.5, 0), 5);
}

TEST(Checks, ComparisonsAndLists) {
  EXPECT_TRUE(CompareValues(" >= ", 2, 2));
  // Blanks around an operator are ignored, but an unknown operator gives false even where the
  // values are equal.
  EXPECT_FALSE(CompareValues("=>", 2, 2));
  EXPECT_TRUE(CompareValues("<>", 1, 2));
  EXPECT_TRUE(CompareValues("=", 2, 2));
  EXPECT_TRUE(CompareValues("<", 1, 2));
  EXPECT_FALSE(CompareValues(">", 1, 2));
  EXPECT_TRUE(CompareValues("<=", 2, 2));

  EXPECT_TRUE(HasWildcard("ab*"));
  EXPECT_TRUE(HasWildcard("a?"));
  EXPECT_FALSE(HasWildcard("abc"));

  // This lookup ignores case, unlike NotListed and InStringList below.
  EXPECT_FALSE(NotInStringArray(TDynamicStringArray{"Flow", "pH"}, "PH"));
  EXPECT_TRUE(NotInStringArray(TDynamicStringArray{"Flow"}, "pH"));
  EXPECT_TRUE(NotInStringArray(TDynamicStringArray{}, "pH"));

  TStringList items(true);
  items.AddObject("Flow", NewInteger(3));
  items.AddObject("Note", nullptr);
  // An entry counts as listed only if both its name and its attached integer match. An entry
  // without an integer never matches, not even for 0.
  EXPECT_FALSE(NotListed("Flow", 3, items));
  EXPECT_TRUE(NotListed("Flow", 4, items));
  EXPECT_TRUE(NotListed("flow", 3, items));
  EXPECT_TRUE(NotListed("Note", 0, items));

  EXPECT_TRUE(InStringList(items, "Note"));
  EXPECT_FALSE(InStringList(items, "note"));
  EXPECT_FALSE(InStringList(TStringList(), ""));

  // The letter matches in any case and needs a number on exactly one side; a bare letter or
  // numbers on both sides fail.
  EXPECT_TRUE(IsScaledTerm('X', "x2"));
  EXPECT_TRUE(IsScaledTerm('X', " 2x "));
  EXPECT_FALSE(IsScaledTerm('X', "X"));
  EXPECT_FALSE(IsScaledTerm('X', "XX2"));
  EXPECT_FALSE(IsScaledTerm('X', "2X3"));
  EXPECT_FALSE(IsScaledTerm('X', "y2"));

  // HasMultipleSelection needs no more than a selectedItems() method, so this plain struct serves
  // without a real list box.
  struct TFakeListBox {
    std::vector<int> Selected;
    const std::vector<int>& selectedItems() const { return Selected; }
  };
  EXPECT_FALSE(HasMultipleSelection(TFakeListBox{{}}));
  EXPECT_FALSE(HasMultipleSelection(TFakeListBox{{3}}));
  EXPECT_TRUE(HasMultipleSelection(TFakeListBox{{3, 4}}));

  EXPECT_TRUE(AnyTrue({false, true}));
  EXPECT_FALSE(AnyTrue({false, false}));
  EXPECT_FALSE(AnyTrue({}));
}

TEST(TempFiles, NewNamesWithTheAskedExtension) {
  std::string a, b;
  MakeTempFileName(".emf", a);
  MakeTempFileName(".emf", b);
  const std::filesystem::path pa(a);
  EXPECT_EQ(pa.extension(), ".emf");
  EXPECT_EQ(pa.filename().string()[0], '~');
  EXPECT_NE(a, b);
  // Only the name is made; the caller creates the .emf file.
  EXPECT_FALSE(std::filesystem::exists(a));
  // The system's own "~....tmp" file stays beside it.
  const std::string made = a.substr(0, a.size() - 4) + ".tmp";
  EXPECT_TRUE(std::filesystem::exists(made));
  // With ".tmp" asked for, the name is that of the system's own file, so it already exists.
  std::string same;
  MakeTempFileName(".tmp", same);
  EXPECT_TRUE(std::filesystem::exists(same));
  // Each of the three calls left a .tmp file on disk, including the one for b, which is not
  // checked above.
  for (const auto& f : {made, b.substr(0, b.size() - 4) + ".tmp", same}) std::filesystem::remove(f);
}

TEST(ClipboardStream, PutsTheWholeStreamOnTheClipboardAlone) {
  TTestClipboard clipboard;
  clipboard.SetText("earlier");
  // Read in one go from the start, wherever the stream stood; the earlier
  // text goes, as the stream's format replaces all the clipboard held.
  std::string bytes(40000, 'x');
  // Distinct first and last characters reveal a lost start or end, which a run of equal characters
  // would hide.
  bytes.front() = '<';
  bytes.back() = '>';
  TMemoryStream stream(bytes);
  stream.SetPosition(100);
  StreamToClipboard(stream, TClipboardFormat::Html);
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Html), bytes);
  EXPECT_EQ(stream.Position(), stream.Size());
  EXPECT_FALSE(clipboard.HasFormat(TClipboardFormat::Text));

  // An empty stream still puts its format on the clipboard, with empty contents.
  TMemoryStream empty;
  StreamToClipboard(empty, TClipboardFormat::Rtf);
  EXPECT_TRUE(clipboard.HasFormat(TClipboardFormat::Rtf));
  EXPECT_EQ(clipboard.GetFormat(TClipboardFormat::Rtf), "");
}
