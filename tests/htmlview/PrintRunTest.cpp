// Printing a document: the page geometry of a run, the metafile printer,
// and the pager that cuts a laid-out document into whole-line pages.
#include "PrintRun.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "MetaFilePrinter.h"
#include "MetafileCanvas.h"
#include "MetafilePlayer.h"
#include "PageRecorder.h"
#include "PrintSupport.h"
#include "Table.h"
#include "TestCanvas.h"

namespace {

// A printer whose pages are test canvases, so each page's drawing reads as
// text.
class TTestPagePrinter : public TPrinter {
public:
  TPageGeometry PageGeometry = A4Geometry600();
  std::vector<std::unique_ptr<TTestCanvas>> Pages;
  bool IsPrinting = false;
  int Documents = 0, Aborts = 0;
  bool Available() const override { return true; }
  TPageGeometry Geometry() const override { return PageGeometry; }
  void BeginDoc() override {
    if (IsPrinting) throw EPrinterError("Printing in progress");
    IsPrinting = true;
    Pages.clear();
    Pages.push_back(std::make_unique<TTestCanvas>(600));
  }
  void NewPage() override {
    if (IsPrinting) Pages.push_back(std::make_unique<TTestCanvas>(600));
  }
  void EndDoc() override {
    if (IsPrinting) ++Documents;
    IsPrinting = false;
  }
  void Abort() override {
    IsPrinting = false;
    ++Aborts;
    Pages.clear();
  }
  bool Printing() const override { return IsPrinting; }
  int PageNumber() const override { return IsPrinting ? static_cast<int>(Pages.size()) : 0; }
  TCanvas& Canvas() override { return *Pages.back(); }

  // The lines drawn on each page, in order.
  std::vector<std::vector<std::string>> Lines() const {
    std::vector<std::vector<std::string>> out;
    for (const auto& p : Pages) out.push_back(TextsOf(p->Calls));
    return out;
  }
  static std::vector<std::string> TextsOf(const std::vector<std::string>& calls) {
    std::vector<std::string> texts;
    for (const std::string& c : calls)
      if (c.rfind("Text ", 0) == 0) {
        const size_t a = c.find('"'), b = c.find('"', a + 1);
        texts.push_back(c.substr(a + 1, b - a - 1));
      }
    return texts;
  }
};

struct TDoc {
  TSectionList Root;
  TTestCanvas Measure{96};
  THtmlPrintRun Run{Root, Measure};
  TDoc(int lines, int height) { AddLines(Root, lines, height); }
};

TEST(PrintGeometry, MarginsScaleAndOffsetsOfA4At600Dpi) {
  // 2 cm at 600 dpi: trunc(2 / 2.54 * 600) = 472, less the 100-pixel
  // unprintable edge; logical units at 96 per inch, rounded.
  const TPrintGeometry g = ComputePrintGeometry(A4Geometry600(), {}, 1.0, 96);
  EXPECT_EQ(g.Scale, 96);
  EXPECT_EQ(g.Left, 372);
  EXPECT_EQ(g.Right, 372);
  EXPECT_EQ(g.Top, 372);
  EXPECT_EQ(g.PrintW, 4761 - 744);
  EXPECT_EQ(g.PrintH, 6816 - 744);
  EXPECT_EQ(g.LeftL, 60);     // 372 * 96 / 600 = 59.52
  EXPECT_EQ(g.WidthL, 643);   // 4017 * 96 / 600 = 642.72
  EXPECT_EQ(g.TopL, 60);
  EXPECT_EQ(g.HeightL, 972);  // 6072 * 96 / 600 = 971.52
  EXPECT_EQ(g.PageWL, 762);   // 4761 * 96 / 600 = 761.76
  EXPECT_EQ(g.PageHL, 1091);  // 6816 * 96 / 600 = 1090.56
  EXPECT_EQ(g.DrawRect(), (TRect{60, 60, 703, 1032}));

  // Scale 2 prints at half the size: twice the logical units per inch.
  const TPrintGeometry half = ComputePrintGeometry(A4Geometry600(), {1.0, 3.0, 0.5, 2.54}, 2.0, 96);
  EXPECT_EQ(half.Scale, 192);
  EXPECT_EQ(half.Left, 236 - 100);                         // trunc(1 / 2.54 * 600) = 236
  EXPECT_EQ(half.Right, 708 - 100);                        // trunc(3 / 2.54 * 600) = 708
  EXPECT_EQ(half.Top, 118 - 100);                          // trunc(0.5 / 2.54 * 600) = 118
  EXPECT_EQ(half.Bottom, 600 - 100);
  EXPECT_EQ(half.WidthL, MulDiv(4761 - 136 - 608, 192, 600));
  // Print scale halves on the integer grid: 96 * 0.3 = 28.8 -> 29; and
  // 96 * 0.265625 = 25.5 goes to the even 26.
  EXPECT_EQ(ComputePrintGeometry(A4Geometry600(), {}, 0.3, 96).Scale, 29);
  EXPECT_EQ(ComputePrintGeometry(A4Geometry600(), {}, 0.265625, 96).Scale, 26);
}

TEST(PrintGeometry, RoundingAndWidthRatio) {
  EXPECT_EQ(MulDiv(3, 1, 2), 2);    // halves away from zero
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(5, 1, -2), -3);
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  // Content 1.3 times the width at 96 per inch: 1.3 * 96 + 0.5 = 125.3 ->
  // 125 / 96. A ratio up to 1 stays as it is.
  EXPECT_DOUBLE_EQ(ComputeWidthRatio(1300, 1000, 96), 125.0 / 96);
  EXPECT_DOUBLE_EQ(ComputeWidthRatio(500, 1000, 96), 0.5);
  EXPECT_DOUBLE_EQ(ComputeWidthRatio(10, 0, 96), 0.0);
}

TEST(MetaFilePrinter, RecordsPagesAtThePrinterGeometryAndDropsAnUnusedLastPage) {
  TRecordingPrinter source;
  TMetaFilePrinter mf(&source);
  EXPECT_EQ(mf.GetPageCount(), 0);
  EXPECT_THROW(mf.Canvas(), EPrinterError);
  std::vector<int> events;
  mf.OnPageEvent = [&](TMetaFilePrinter&, int n, bool&) { events.push_back(n); };
  mf.BeginDoc();
  EXPECT_TRUE(mf.Printing());
  EXPECT_EQ(mf.Geometry(), A4Geometry600());
  mf.Canvas().TextOut(10, 10, "one");
  mf.NewPage();
  mf.Canvas().TextOut(10, 10, "two");
  mf.NewPage();  // never drawn on
  mf.EndDoc();
  EXPECT_EQ(events, (std::vector<int>{1, 2, 3}));
  ASSERT_EQ(mf.PageTotal(), 2);
  EXPECT_EQ(mf.PageAt(2), nullptr);
  // A page plays back with the sheet as its frame: text 10 pixels from the
  // printable corner lands 110 pixels from the sheet's at full size.
  TTestCanvas played(600);
  PlayMetafile(played, *mf.PageAt(1), {0, 0, 4961, 7016});
  EXPECT_EQ(TTestPagePrinter::TextsOf(played.Calls), (std::vector<std::string>{"two"}));
  EXPECT_NE(played.Dump().find("FillRect 0,0,4961,7016 brush=FFFFFF"), std::string::npos) << played.Dump();

  mf.SetUnits(TUnits::unCentimeters);
  EXPECT_DOUBLE_EQ(mf.UnitsFactor, 2.54);
  mf.SetUnits(TUnits::unInches);
  EXPECT_DOUBLE_EQ(mf.UnitsFactor, 1.0);

  source.Installed = false;
  try {
    mf.BeginDoc();
    FAIL();
  } catch (const EPrinterError& e) {
    EXPECT_STREQ(e.what(), "Printer not available");
  }
}

TEST(PrintRun, LinesAreNeverCutAcrossPages) {
  // 100 lines of 20: 48 fit in the 972 units of a page (the 49th would
  // reach 980), so pages end at 960 and 1920.
  TDoc d(100, 20);
  TTestPagePrinter printer;
  EXPECT_EQ(d.Run.PrintPages(printer, 1, 9999), 3);
  EXPECT_EQ(d.Run.DocHeight, 2000);
  const auto pages = printer.Lines();
  ASSERT_EQ(pages.size(), 3u);
  int next = 1;
  for (const auto& page : pages)
    for (const std::string& line : page) EXPECT_EQ(line, LineText(next++));
  EXPECT_EQ(next, 101);
  EXPECT_EQ(pages[0].size(), 48u);
  EXPECT_EQ(pages[1].size(), 48u);
  EXPECT_EQ(printer.Documents, 1);
  // Pages draw under the run's mapping and inside the printed rectangle.
  const std::string first = printer.Pages[0]->Dump();
  EXPECT_NE(first.find("Mapping 0,0 96,96 0,0 600,600"), std::string::npos) << first;
  EXPECT_NE(first.find("Text 60,60 \"Line 00001\""), std::string::npos) << first;
  EXPECT_NE(first.find("Text 60,1000 \"Line 00048\""), std::string::npos) << first;
}

TEST(PrintRun, CountingGivesThePagesThatPrintingGives) {
  struct TCase {
    int Lines, Height;
    double Scale;
    TPrintMargins Margins;
  };
  const TCase cases[] = {
      {1, 20, 1.0, {}},          {48, 20, 1.0, {}},          {49, 20, 1.0, {}},
      {300, 17, 1.0, {}},        {300, 17, 0.5, {}},         {300, 17, 2.5, {}},
      {300, 33, 1.0, {1, 1, 1, 1}}, {300, 33, 1.0, {3, 3, 5, 4}}, {500, 13, 0.25, {0.5, 0.5, 0.5, 0.5}},
  };
  for (const TCase& c : cases) {
    TDoc d(c.Lines, c.Height);
    d.Run.Settings.PrintScale = c.Scale;
    d.Run.Settings.Margins = c.Margins;
    TTestPagePrinter printer;
    const int printed = d.Run.PrintPages(printer, 1, 9999);
    TRecordingPrinter source;
    TMetaFilePrinter counted(&source);
    EXPECT_EQ(d.Run.PrintAll(counted, true), printed) << c.Lines << " " << c.Scale;
    EXPECT_EQ(counted.GetPageCount(), printed);
    EXPECT_EQ(static_cast<int>(printer.Pages.size()), printed);
    // Every line once, on consecutive pages.
    int next = 1;
    for (const auto& page : printer.Lines())
      for (const std::string& line : page) EXPECT_EQ(line, LineText(next++));
    EXPECT_EQ(next, c.Lines + 1);
  }
}

TEST(PrintRun, AnEmptyDocumentPrintsNothingAndKeepsTheLastRatio) {
  TSectionList root;
  TTestCanvas measure;
  THtmlPrintRun run(root, measure);
  run.WidthRatio = 1.5;
  std::vector<int> events;
  run.OnPagePrinting = [&](int page, bool&) { events.push_back(page); };
  TTestPagePrinter printer;
  EXPECT_EQ(run.PrintPages(printer, 1, 9999), 0);
  TMetaFilePrinter mf(&printer);
  EXPECT_EQ(run.PrintAll(mf, true), 0);
  EXPECT_EQ(mf.GetPageCount(), 0);
  EXPECT_DOUBLE_EQ(run.WidthRatio, 1.5);
  EXPECT_EQ(events, (std::vector<int>{0, 0}));
  EXPECT_EQ(printer.Documents + printer.Aborts, 0);
}

TEST(PrintRun, APageRangeLaysOutTheEarlierPagesWithoutPrintingThem) {
  TDoc d(300, 20);  // 48 lines a page: 7 pages
  TTestPagePrinter printer;
  std::vector<int> events;
  d.Run.OnPagePrinting = [&](int page, bool&) { events.push_back(page); };
  EXPECT_EQ(d.Run.PrintPages(printer, 3, 4), 4);
  EXPECT_EQ(events, (std::vector<int>{0, 1, 1, 2, 3, 4}));
  const auto pages = printer.Lines();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].front(), LineText(97));
  EXPECT_EQ(pages[1].back(), LineText(192));
  EXPECT_EQ(printer.Documents, 1);

  // A range past the document's end prints nothing: the document is
  // dropped, not ended.
  TTestPagePrinter beyond;
  EXPECT_EQ(d.Run.PrintPages(beyond, 9, 12), 7);
  EXPECT_EQ(beyond.Documents, 0);
  EXPECT_EQ(beyond.Aborts, 1);

  // A printer that is printing already gets a new page, and its document
  // stays open.
  TTestPagePrinter open;
  open.BeginDoc();
  EXPECT_EQ(d.Run.PrintPages(open, 1, 1), 1);
  EXPECT_TRUE(open.Printing());
  EXPECT_EQ(open.Pages.size(), 2u);
  EXPECT_TRUE(open.Lines()[0].empty());
}

TEST(PrintRun, StoppingAndAbortingEndTheRunAfterThePage) {
  TDoc d(300, 20);
  TTestPagePrinter printer;
  d.Run.OnPagePrinting = [&](int page, bool& stop) { stop = page == 2; };
  EXPECT_EQ(d.Run.PrintPages(printer, 1, 9999), 2);
  EXPECT_EQ(printer.Documents, 1);  // stopped by an event: the pages print

  TTestPagePrinter aborted;
  d.Run.OnPagePrinting = [&](int page, bool&) {
    if (page == 2) d.Run.Abort();
  };
  EXPECT_EQ(d.Run.PrintPages(aborted, 1, 9999), 2);
  EXPECT_EQ(aborted.Documents, 0);
  EXPECT_EQ(aborted.Aborts, 1);
}

TEST(PrintRun, HeadersFootersAndAMovedTopMargin) {
  TDoc d(100, 20);
  double top = 2.0;
  d.Run.LiveTopMargin = &top;
  std::vector<std::string> seen;
  d.Run.OnPrintHeader = [&](TCanvas& c, int page, int w, int h, bool&) {
    seen.push_back("header " + std::to_string(page) + " " + std::to_string(w) + "x" + std::to_string(h) + " org " +
                   std::to_string(c.Mapping().WindowOrg.Y));
    c.TextOut(0, 0, "Page " + std::to_string(page));
    top = 4.0;  // the next pages start 2 cm lower
  };
  d.Run.OnPrintFooter = [&](TCanvas& c, int page, int w, int h, bool&) {
    seen.push_back("footer " + std::to_string(page) + " " + std::to_string(w) + "x" + std::to_string(h) + " org " +
                   std::to_string(c.Mapping().WindowOrg.Y));
  };
  TTestPagePrinter printer;
  const int pages = d.Run.PrintPages(printer, 1, 9999);
  EXPECT_EQ(top, 2.0);  // put back after the run
  // Page 1 is 972 high; later pages lose trunc(2 / 2.54 * 96) = 75 units:
  // 897 hold 44 lines. 100 lines: 48 + 44 + 8.
  EXPECT_EQ(pages, 3);
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen[0], "header 1 762x60 org 0");
  EXPECT_EQ(seen[1], "footer 1 762x59 org -1032");  // 1091 - 60 - 972
  EXPECT_EQ(seen[3], "footer 2 762x59 org -1032");  // the rectangle moved down as a whole
  EXPECT_EQ(printer.Lines()[1].size(), 44u + 1u);  // 44 lines and the header
  EXPECT_EQ(printer.Lines()[1][0], LineText(49));
  EXPECT_EQ(printer.Lines()[1][44], "Page 2");
}

TEST(PrintRun, TheDocumentsBackgroundPrintsOnlyWhenAsked) {
  for (bool background : {false, true}) {
    TDoc d(60, 20);
    d.Root.Background = RGBColor(0x12, 0x34, 0x56);
    d.Run.Settings.PrintBackground = background;
    TTestPagePrinter printer;
    ASSERT_EQ(d.Run.PrintPages(printer, 1, 9999), 2);
    for (const auto& page : printer.Pages) {
      // The whole printed rectangle, also below a page end the lines chose.
      const bool filled = page->Dump().find("FillRect 60,60,703,1032 brush=563412") != std::string::npos;
      EXPECT_EQ(filled, background) << page->Dump();
    }
  }
}

// The pictures drawn on a page ("Image l,t,r,b wxh"), in order.
std::vector<std::string> ImagesOf(const TTestCanvas& page) {
  std::vector<std::string> images;
  for (const std::string& c : page.Calls)
    if (c.rfind("Image ", 0) == 0) images.push_back(c);
  return images;
}

TEST(PrintRun, TheBackgroundPictureIsTiledOnEveryPageFromTheCornerOfThePrintedRectangle) {
  // The printed rectangle is 643 x 972 logical units from (60, 60): tiles
  // start at its corner on every page and end at its edges. A picture one
  // pixel wide or high that repeats across is drawn once across.
  struct TCase {
    int W, H;
    bool RepeatX, RepeatY;
    size_t Tiles;
    const char* First;
    const char* Last;
  } cases[] = {
      {16, 10, true, true, 41 * 98, "Image 60,60,76,70 16x10", "Image 700,1030,716,1040 16x10"},
      {1, 10, true, true, 98, "Image 60,60,703,70 1x10", "Image 60,1030,703,1040 1x10"},
      {16, 1, true, true, 41, "Image 60,60,76,1032 16x1", "Image 700,60,716,1032 16x1"},
      {1, 1, true, true, 1, "Image 60,60,703,1032 1x1", "Image 60,60,703,1032 1x1"},
      {1, 10, false, true, 98, "Image 60,60,61,70 1x10", "Image 60,1030,61,1040 1x10"},
      {16, 10, false, false, 1, "Image 60,60,76,70 16x10", "Image 60,60,76,70 16x10"},
  };
  for (const TCase& c : cases) {
    TDoc d(60, 20);
    d.Root.Background = RGBColor(0x12, 0x34, 0x56);
    d.Root.PicturesOn = true;
    d.Root.BackgroundPicture = std::make_shared<TBitmap>(c.W, c.H, 0xFF00FF00u);
    d.Root.BackgroundPlacement.X.Repeat = c.RepeatX;
    d.Root.BackgroundPlacement.Y.Repeat = c.RepeatY;
    d.Run.Settings.PrintBackground = true;
    TTestPagePrinter printer;
    ASSERT_EQ(d.Run.PrintPages(printer, 1, 9999), 2);
    // The preview's pages (every page drawn into a recording printer) show
    // the same tiles.
    TTestPagePrinter preview;
    ASSERT_EQ(d.Run.PrintAll(preview, false), 2);
    for (const auto& page : preview.Pages) {
      const std::vector<std::string> images = ImagesOf(*page);
      ASSERT_EQ(images.size(), c.Tiles) << c.W << "x" << c.H;
      EXPECT_EQ(images.front(), c.First);
      EXPECT_EQ(images.back(), c.Last);
    }
    for (const auto& page : printer.Pages) {
      const std::vector<std::string> images = ImagesOf(*page);
      ASSERT_EQ(images.size(), c.Tiles) << c.W << "x" << c.H;
      EXPECT_EQ(images.front(), c.First) << c.W << "x" << c.H;
      EXPECT_EQ(images.back(), c.Last) << c.W << "x" << c.H;
      // Over the colour, under the text, clipped to the printed rectangle
      // (its corner at 60 logical units is 375 device pixels at 600 dpi;
      // the page's own clip holds on the right and at the bottom).
      const std::string dump = page->Dump();
      const size_t fill = dump.find("FillRect 60,60,703,1032 brush=563412");
      const size_t clip = dump.find("Clip 375,375,4391,6446");
      ASSERT_NE(fill, std::string::npos) << dump.substr(0, 400);
      EXPECT_LT(fill, clip);
      EXPECT_LT(clip, dump.find("Image "));
      EXPECT_LT(dump.find("Image "), dump.find("Text "));
    }
  }
  // Not asked for, or with the pictures off: the page has no tiles.
  for (bool picturesOn : {true, false}) {
    TDoc d(60, 20);
    d.Root.BackgroundPicture = std::make_shared<TBitmap>(16, 10, 0xFF00FF00u);
    d.Root.PicturesOn = picturesOn;
    d.Run.Settings.PrintBackground = !picturesOn;
    TTestPagePrinter printer;
    d.Run.PrintPages(printer, 1, 9999);
    for (const auto& page : printer.Pages) EXPECT_TRUE(ImagesOf(*page).empty());
  }
}

TEST(PrintRun, AMetafileBackgroundIsPlayedIntoEachTile) {
  TDoc d(10, 20);
  auto meta = std::make_shared<ThtMetaFile>();
  meta->Metafile.Width = 300;
  meta->Metafile.Height = 500;
  TFixedFontMetrics metrics;
  {
    TMetafileCanvas canvas(meta->Metafile, metrics);
    canvas.Brush.Color = clNavy;
    canvas.FillRect(Rect(0, 0, 300, 500));
  }
  d.Root.PicturesOn = true;
  d.Root.BackgroundPicture = meta;
  d.Run.Settings.PrintBackground = true;
  TTestPagePrinter printer;
  ASSERT_EQ(d.Run.PrintPages(printer, 1, 1), 1);
  // Three tiles across (643 wide) by two down (972 high), each a navy fill.
  size_t navy = 0;
  for (const std::string& c : printer.Pages[0]->Calls)
    if (c.find("brush=800000") != std::string::npos) ++navy;
  EXPECT_EQ(navy, 6u) << printer.Pages[0]->Dump().substr(0, 2000);
}

TEST(PrintRun, WidthRatioOfWideContent) {
  TSectionList root;
  root.Add(std::make_unique<TLineSection>(&root, 20, "wide", 836), 0);  // 1.3 x 643
  TTestCanvas measure;
  THtmlPrintRun run(root, measure);
  TRecordingPrinter source;
  TMetaFilePrinter mf(&source);
  EXPECT_EQ(run.PrintAll(mf, false), 1);
  EXPECT_DOUBLE_EQ(run.WidthRatio, 125.0 / 96);  // 836 / 643 * 96 + 0.5 = 125.3
}

// A table of rows 20 high without spacing: an optional header row
// "Head" and body rows "Row 00001" ...
void AddTable(TSectionList& root, int rows, bool header) {
  TAttributeList attributes;
  for (const char* name : {"CELLPADDING", "CELLSPACING"}) {
    TAttribute a;
    a.Name = name;
    a.Symbol = LookupAttribute(name);
    a.Value = "0";
    attributes.Add(a);
  }
  auto table = std::make_unique<ThtmlTable>(&root, nullptr, &attributes);
  TAttributeList none;
  for (int i = header ? 0 : 1; i <= rows; ++i) {
    table->AddRow(std::make_unique<TCellList>(&none, nullptr));
    if (i == 0) table->Rows.back()->RowKind = TCellList::rkHeader;
    auto cell = std::make_unique<TCellObj>(&root, nullptr, &none, cvaMiddle);
    cell->Content->Add(std::make_unique<TLineSection>(&root, 20, i == 0 ? "Head" : "Row " + LineText(i).substr(5)), 0);
    table->Rows.back()->Add(std::move(cell));
  }
  root.Add(std::move(table), 0);
}

TEST(PrintRun, TableRowsStayWholeAndHeaderRowsRepeat) {
  for (bool header : {false, true}) {
    SCOPED_TRACE(header ? "with a header row" : "without header rows");
    TSectionList root;
    AddLines(root, 10, 20);
    AddTable(root, 150, header);
    TTestCanvas measure;
    THtmlPrintRun run(root, measure);
    TTestPagePrinter printer;
    const int pages = run.PrintPages(printer, 1, 9999);
    TRecordingPrinter source;
    TMetaFilePrinter counted(&source);
    EXPECT_EQ(run.PrintAll(counted, true), pages);
    ASSERT_GE(pages, 3);
    int next = 1;
    const auto texts = printer.Lines();
    for (int p = 0; p < pages; ++p) {
      size_t i = 0;
      if (p == 0) {
        for (; i < 10; ++i) EXPECT_EQ(texts[p][i], LineText(static_cast<int>(i) + 1));
        if (header) {
          EXPECT_EQ(texts[p][i++], "Head");
        }
      } else if (header) {
        ASSERT_FALSE(texts[p].empty());
        EXPECT_EQ(texts[p][i++], "Head") << "page " << p + 1;
      }
      for (; i < texts[p].size(); ++i) EXPECT_EQ(texts[p][i], "Row " + LineText(next++).substr(5)) << "page " << p + 1;
    }
    EXPECT_EQ(next, 151);
  }
}

TEST(PageRecorder, ReplaysOnlyWhatLiesInsideTheBand) {
  TTestCanvas measure(96);
  TPageRecorder rec(measure);
  rec.TextOut(10, 0, "above");
  rec.TextOut(10, 100, "inside");
  rec.Font.Size = 24;
  rec.TextOut(10, 195, "cut");
  rec.TextOut(10, 300, "below");
  rec.FillRect({0, 150, 50, 400});
  TTestCanvas device(600);
  device.SetMapping(ComputePrintGeometry(A4Geometry600(), {}, 1.0, 96).Mapping());
  rec.Replay(device, {-1000, 50, 1000, 200});
  EXPECT_EQ(TTestPagePrinter::TextsOf(device.Calls), (std::vector<std::string>{"inside", "cut"}));
  const std::string dump = device.Dump();
  // Clipped to the band in device pixels: 50 and 200 units at 600 / 96.
  EXPECT_NE(dump.find("Clip -6250,313,6250,1250"), std::string::npos) << dump;
  EXPECT_NE(dump.find("FillRect 0,150,50,400"), std::string::npos) << dump;
  // Sizes in points become heights in logical units: 24 pt at 96 per inch.
  EXPECT_NE(dump.find("/h32"), std::string::npos) << dump;
  TRect clip;
  EXPECT_FALSE(device.GetClipRect(clip));  // the device's clip is as it was
}

}  // namespace
