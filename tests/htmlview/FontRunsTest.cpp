// Fonts of text runs: metrics from the style fonts' measurer, link styles,
// run lookups and the runs left after a deleted character.
#include "FontRuns.h"

#include <gtest/gtest.h>

namespace {

htmlview::TMyFont Font(int height, unsigned style = 0) {
  htmlview::TMyFont f;
  f.Name = "Arial";
  f.Height = -height;
  f.Style = style;
  return f;
}

TEST(FontRuns, MetricsAndStyles) {
  TFontObj run(0, Font(16, fsItalic));
  // The fixed measurer: the cell height is the character height.
  EXPECT_EQ(run.CharHeight(), 16);
  EXPECT_EQ(run.LineFontHeight(), 16);
  EXPECT_EQ(run.SlantExtra(), 1);
  ThtFontInfo info;
  info.iName = "Times New Roman";
  info.iSize = 12;
  run.ApplyStyle(info);
  EXPECT_EQ(run.RunFont().Height, -16);  // 12 points at 96 pixels per inch
  EXPECT_EQ(run.SlantExtra(), 0);

  // Link styles: visited x 1 + hover x 2.
  run.EnsureLinkFonts();
  for (int i = 0; i < 4; ++i) run.LinkFonts()->Ar[i] = info;
  run.LinkFonts()->Ar[3].iColor = clRed;
  run.LinkFonts()->Ar[1].iColor = clPurple;
  run.ShowVisitedStyle(true);
  EXPECT_EQ(run.RunFont().Color, clPurple);
  run.ShowHoverStyle(true);
  EXPECT_EQ(run.RunFont().Color, clRed);
  htmlview::TMyFont black = run.RunFont();
  black.Color = clBlack;
  run.SwapFont(black);
  run.ShowHoverStyle(true);  // unchanged: no style applied again
  EXPECT_EQ(run.RunFont().Color, clBlack);
}

// A measurer whose fonts measure one pixel taller than the fixed one's.
struct TTallerMeasurer : TFixedFontMeasurer {
  TFontMeasure Measure(const std::string& face, int charHeight, unsigned style, uint8_t charset) override {
    TFontMeasure m = TFixedFontMeasurer::Measure(face, charHeight, style, charset);
    ++m.Height;
    return m;
  }
};

TEST(FontRuns, RunsOfOneFontShareItsFace) {
  const size_t before = TRunFaceRef::Count();
  {
    TFontObj a(0, Font(16)), b(4, Font(16)), bold(8, Font(16, fsBold));
    EXPECT_TRUE(a.SharedFace().SameAs(b.SharedFace()));
    EXPECT_FALSE(a.SharedFace().SameAs(bold.SharedFace()));
    EXPECT_EQ(TRunFaceRef::Count(), before + 2);

    // A run that changes its font leaves the others' as they were.
    ThtFontInfo info;
    info.iName = "Arial";
    info.iSize = 24;
    info.iColor = clRed;
    b.ApplyStyle(info);
    EXPECT_EQ(b.RunFont().Color, clRed);
    EXPECT_EQ(b.CharHeight(), 32);
    EXPECT_EQ(a.RunFont().Color, clBlack);
    EXPECT_EQ(a.CharHeight(), 16);
    b.SwapFont(a.RunFont());
    EXPECT_TRUE(a.SharedFace().SameAs(b.SharedFace()));
    EXPECT_EQ(TRunFaceRef::Count(), before + 2);  // the red face went with its last run

    // Another measurer: a new run of the same font takes the new metrics,
    // runs made before keep theirs until they measure again.
    TTallerMeasurer taller;
    SetScreenFontMeasurer(&taller);
    TFontObj c(0, Font(16));
    EXPECT_EQ(c.CharHeight(), 17);
    EXPECT_EQ(a.CharHeight(), 16);
    a.UpdateMetrics();
    EXPECT_EQ(a.CharHeight(), 17);
    EXPECT_TRUE(a.SharedFace().SameAs(c.SharedFace()));
    SetScreenFontMeasurer(nullptr);
    auto copy = c.CreateCopy();
    EXPECT_EQ(copy->CharHeight(), 16);
  }
  EXPECT_EQ(TRunFaceRef::Count(), before);
}

TEST(FontRuns, HoverSpreadsOverOneLinkOnly) {
  std::vector<std::unique_ptr<TFontObj>> owned;
  std::vector<TFontObj*> runs;
  const int ids[] = {1, 2, 2, 2, 3};
  for (int id : ids) {
    owned.push_back(std::make_unique<TFontObj>(0, Font(10)));
    owned.back()->OwnTarget().ID = id;
    owned.back()->EnsureLinkFonts();
    runs.push_back(owned.back().get());
  }
  runs[2]->SetLinkHover(runs, true);
  const bool expected[] = {false, true, true, true, false};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(runs[i]->ShowHover, expected[i]) << i;
}

TEST(FontRuns, LookupsAndDeletedCharacters) {
  TFontList list;
  for (int start : {0, 5, 6, 10}) list.Add(std::make_unique<TFontObj>(start, Font(10 + start)));
  int overhang = -1, i = -1;
  EXPECT_EQ(list.FontAt(7, overhang)->StartAt, 6);
  EXPECT_EQ(overhang, 0);
  EXPECT_EQ(list.RunAt(5, i)->StartAt, 5);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(list.RunLengthAt(5, 20), 1);
  EXPECT_EQ(list.RunLengthAt(3, 20), 2);
  EXPECT_EQ(list.RunLengthAt(12, 20), 8);
  // Deleting character 5: the runs at 5 and 6 meet; the earlier goes.
  std::vector<TFontObj*> links{list.Runs[1].get(), list.Runs[2].get()};
  TFontObj* kept = list.Runs[2].get();
  list.DeleteChar(5, &links);
  ASSERT_EQ(list.Runs.size(), 3u);
  EXPECT_EQ(list.Runs[1].get(), kept);
  EXPECT_EQ(list.Runs[1]->StartAt, 5);
  EXPECT_EQ(list.Runs[2]->StartAt, 9);
  EXPECT_EQ(links, std::vector<TFontObj*>{kept});
}

}  // namespace
