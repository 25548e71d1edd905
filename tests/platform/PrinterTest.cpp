/*
 * Drives a recording printer through a document's cycle: BeginDoc opens page one, drawing goes to
 * Canvas, NewPage starts the next sheet, and EndDoc hands the finished sheets over in Pages as
 * metafiles. A page is checked by playing it onto a test canvas, which logs each call as text. The
 * remaining tests cover a missing printer, titles turned into file names, and swapping the printer
 * in force.
 */
#include "Printer.h"

#include <gtest/gtest.h>

#include <utility>

#include "MetafilePlayer.h"
#include "TestCanvas.h"

TEST(RecordingPrinter, KeepsEachPageAsAMetafile) {
  TRecordingPrinter printer;
  printer.Title = "Results";
  EXPECT_FALSE(printer.Printing());
  EXPECT_EQ(printer.PageNumber(), 0);
  EXPECT_THROW(printer.Canvas(), EPrinterError);
  printer.BeginDoc();
  EXPECT_THROW(printer.BeginDoc(), EPrinterError);  // one document at a time
  EXPECT_EQ(printer.PageNumber(), 1);
  EXPECT_EQ(printer.Canvas().PixelsPerInch(), 600);
  printer.Canvas().TextOut(100, 200, "page one");
  printer.NewPage();
  EXPECT_EQ(printer.PageNumber(), 2);
  printer.Canvas().Rectangle(0, 0, 4761, 6816);
  EXPECT_TRUE(printer.Pages.empty());  // not before the document ends
  printer.EndDoc();
  ASSERT_EQ(printer.Pages.size(), 2u);
  EXPECT_EQ(printer.Documents, 1);
  const auto h = printer.Pages[0].Header();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->Description, "Results");
  EXPECT_EQ(h->DevicePixels, (TSize{4961, 7016}));

  TTestCanvas replay(600);
  const TMetafile& page = printer.Pages[0];
  EXPECT_EQ(page.Width, 794);  // the sheet in screen pixels
  // The target equals the sheet in device pixels, so the scale is one to one and only the margin
  // shows: text drawn at 100,200 on the printable area comes back at 200,300.
  PlayMetafile(replay, page, Rect(0, 0, 4961, 7016));  // the sheet: past the unprintable edges
  ASSERT_EQ(replay.Calls.size(), 1u);
  EXPECT_EQ(replay.Calls[0].substr(0, 25), "Text 200,300 \"page one\" f");

  printer.BeginDoc();
  printer.Abort();
  EXPECT_FALSE(printer.Printing());
  EXPECT_EQ(printer.Pages.size(), 2u);  // an aborted document keeps the last pages
}

TEST(RecordingPrinter, WithoutPrinterBeginDocFails) {
  TRecordingPrinter printer;
  printer.Installed = false;
  EXPECT_FALSE(printer.Available());
  try {
    printer.BeginDoc();
    FAIL();
  } catch (const EPrinterError& e) {
    EXPECT_STREQ(e.what(), "Printer not available");
  }
  // The failed BeginDoc must leave no document open, so both calls pass quietly and Documents
  // stays 0.
  printer.NewPage();  // nothing while not printing
  printer.EndDoc();
  EXPECT_EQ(printer.Documents, 0);
}

TEST(PdfFileTitle, KeepsOnlyWhatAFileNameCanHold) {
  // Each forbidden character, the tab included, becomes one dash. A title that leaves nothing
  // usable gets the fallback name.
  const std::pair<const char*, const char*> cases[] = {
      {" 12/12/26", "12-12-26"},  // the result document's title: a date
      {"Trend plot", "Trend plot"},
      {"a\\b:c*d?e\"f<g>h|i\tj", "a-b-c-d-e-f-g-h-i-j"},
      {"", "Quillorane"},
      {" / ", "Quillorane"},
      {"..", "Quillorane"},
  };
  for (const auto& [title, name] : cases) EXPECT_EQ(PdfFileTitle(title), name) << title;
}

TEST(RecordingPrinter, InstalledPrinterIsThePrinterInForce) {
  const TPageGeometry a4 = A4Geometry600();
  EXPECT_EQ(a4.PageWidth, 4761);
  EXPECT_EQ(Printer().Geometry(), a4);  // the stand-in
  TRecordingPrinter letter(TPageGeometry{300, 300, 2550, 3300, 50, 50, 2450, 3200});
  TPrinter* previous = SetPrinter(&letter);
  EXPECT_EQ(Printer().Geometry().PhysicalHeight, 3300);
  // Put back before letter goes out of scope, since SetPrinter was given its address.
  SetPrinter(previous);
  EXPECT_EQ(Printer().Geometry(), a4);
}
