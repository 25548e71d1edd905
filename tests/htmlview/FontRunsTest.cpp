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
  EXPECT_EQ(run.CharHeight, 16);
  EXPECT_EQ(run.LineFontHeight, 16);
  EXPECT_EQ(run.SlantExtra, 1);
  ThtFontInfo info;
  info.iName = "Times New Roman";
  info.iSize = 12;
  run.ApplyStyle(info);
  EXPECT_EQ(run.RunFont.Height, -16);  // 12 points at 96 pixels per inch
  EXPECT_EQ(run.SlantExtra, 0);

  // Link styles: visited x 1 + hover x 2.
  run.EnsureLinkFonts();
  for (int i = 0; i < 4; ++i) run.LinkFonts->Ar[i] = info;
  run.LinkFonts->Ar[3].iColor = clRed;
  run.LinkFonts->Ar[1].iColor = clPurple;
  run.ShowVisitedStyle(true);
  EXPECT_EQ(run.RunFont.Color, clPurple);
  run.ShowHoverStyle(true);
  EXPECT_EQ(run.RunFont.Color, clRed);
  run.RunFont.Color = clBlack;
  run.ShowHoverStyle(true);  // unchanged: no style applied again
  EXPECT_EQ(run.RunFont.Color, clBlack);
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
