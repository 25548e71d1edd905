#include "PrintRun.h"

#include <algorithm>
#include <climits>

#include "PageRecorder.h"
#include "Table.h"
#include "ViewerHelpers.h"

namespace {
// Reaches past anything on a page, left and right, and above a header;
// small enough that it stays an int in device pixels (a 2400 dpi printer
// at the smallest print scale makes a logical unit 100 of them), else a
// band reaching it would be clipped away wholly.
constexpr int Far = 1 << 20;
// The height an HTML header or footer is laid out for.
constexpr int HeaderFooterHeight = 300;
}  // namespace

THtmlPrintRun::THtmlPrintRun(const TSectionList& source, TCanvas& measure) : Source(source), Measure(measure) {}

THtmlPrintRun::~THtmlPrintRun() = default;

int THtmlPrintRun::PrintPages(TPrinter& printer, int fromPage, int toPage) {
  return Run(printer, fromPage, toPage, false, false);
}

int THtmlPrintRun::PrintAll(TPrinter& printer, bool textOff) { return Run(printer, 1, INT_MAX, true, textOff); }

TRect THtmlPrintRun::PageClip(bool all) const {
  const TPrintGeometry& g = Geometry;
  if (all)
    return {g.Left, std::max(0, g.Top), std::min(g.PageWidth, g.Left + g.PrintW + 2),
            std::min(g.PageHeight, g.Top + g.PrintH)};
  return {g.Left, g.Top - 1, g.Left + g.PrintW + 2, g.Top + g.PrintH + 2};
}

int THtmlPrintRun::Run(TPrinter& printer, int fromPage, int toPage, bool all, bool textOff) {
  Aborted = false;
  bool stop = false;
  if (OnPagePrinting) OnPagePrinting(0, stop);
  PrintPageNumber = 0;
  if (Source.Sections.empty()) return 0;

  Copy = TSectionList::CreateCopy(Source);
  Copy->YOff = 0;
  Copy->Printing = true;
  Copy->Background = clWhite;
  Copy->MeasureOnly = all && textOff;
  Recorder = std::make_unique<TPageRecorder>(Measure);
  const double startTop = TopMargin();
  bool started = false;  // this run began the document
  TFinally done([&] {
    if (started) {
      if (all)
        printer.EndDoc();
      else if (Aborted || PrintPageNumber < fromPage)
        printer.Abort();  // nothing was printed, or the user stopped it
      else
        printer.EndDoc();
    }
    if (PrintPageNumber > 0) --PrintPageNumber;
    TopMargin() = startTop;
    Recorder.reset();
    Copy.reset();
  });

  PrintPageNumber = 1;
  if (!Settings.Title.empty()) printer.Title = Settings.Title;
  if (!all && printer.Printing()) {
    printer.NewPage();
  } else {
    printer.BeginDoc();
    started = true;
  }

  Geometry = ComputePrintGeometry(printer.Geometry(), Settings.Margins, Settings.PrintScale,
                                  Settings.ScreenPixelsPerInch);
  const TPrintGeometry start = Geometry;
  if (Geometry.DpiX > 0 && Geometry.DpiY > 0) {
    Copy->ImageScaleX = 100.0 / Geometry.DpiX;
    Copy->ImageScaleY = 100.0 / Geometry.DpiY;
  }
  int cursor = 0;
  WidestContent = 0;
  DocHeight = Copy->LayoutContent(Measure, 0, Geometry.WidthL, Geometry.HeightL, 0, WidestContent, cursor);
  if (all) WidthRatio = ComputeWidthRatio(WidestContent, Geometry.WidthL, Geometry.Scale);

  if (ProcessMessages) ProcessMessages();
  if (OnPagePrinting) OnPagePrinting(PrintPageNumber, stop);

  int pageTop = 0, lastTop = 0;
  double lastMargin = startTop;
  while (PrintPageNumber <= toPage && !stop) {
    Copy->SetTopOffset(pageTop - Geometry.TopL);
    Copy->PrintPageTop = pageTop;
    TCanvas* device = PrintPageNumber >= fromPage ? &printer.Canvas() : nullptr;
    if (device) {
      device->SetMapping(Geometry.Mapping());
      device->SetClipRect(PageClip(all));
      if (Settings.PrintBackground) PaintBackground(*device, Geometry.TopL, Geometry.TopL + Geometry.HeightL);
    }
    PaintParts(device);
    if (device) {
      device->ClearClipRect();
      PrintHeaderFooter(*device, PrintPageNumber, all && textOff, stop);
      device->SetMapping(Geometry.Mapping());
    }
    if (TopMargin() != lastMargin) {
      // An event handler moved the top margin: later pages start lower.
      lastMargin = TopMargin();
      Geometry.MoveTop(start, lastMargin - startTop);
    }
    pageTop = Copy->PageBottom;
    if (ProcessMessages) ProcessMessages();
    if (OnPagePrinting) OnPagePrinting(PrintPageNumber, stop);
    if (Aborted || pageTop >= DocHeight - Settings.MarginHeight || pageTop <= lastTop) stop = true;
    lastTop = pageTop;
    if (!stop && (all || (fromPage <= PrintPageNumber && PrintPageNumber < toPage))) printer.NewPage();
    ++PrintPageNumber;
  }
  return PrintPageNumber - 1;
}

namespace {
// The page-split record of the table printed across pages, if any.
TTablePartRec* PartRecord(TSectionList& document) {
  auto* table = dynamic_cast<ThtmlTable*>(document.PageTable);
  return table ? &table->StageRec : nullptr;
}

// A table moves through a few parts a page (header rows, body, footer
// rows); more means its record went wrong.
constexpr int MaxPartsPerPage = 8;

// Tiles document's background picture, when its pictures are on, over
// area (logical units) and nowhere else, placed in the box at origin.
void TileBackgroundInside(TCanvas& device, const TSectionList& document, TPoint origin, TSize box,
                          const TRect& area) {
  if (!document.PicturesOn || !document.BackgroundPicture) return;
  device.SaveState();
  const TPoint topLeft = device.LogicalToDevice({area.Left, area.Top});
  const TPoint bottomRight = device.LogicalToDevice({area.Right, area.Bottom});
  device.IntersectClipRect({topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y});
  document.TileBackground(device, origin, box, area, true);
  device.RestoreState();
}
}  // namespace

void THtmlPrintRun::PaintPart(TCanvas* device, const TRect& clip, int bandTop, int bandBottom) {
  Recorder->Clear();
  Copy->PaintContent(*Recorder, clip, Geometry.WidthL, Geometry.LeftL, 0, 0, 0);
  if (bandBottom == PageEnd) bandBottom = Copy->PageBottom - Copy->YOff;
  if (device) Recorder->Replay(*device, {-Far, bandTop, Far, bandBottom});
}

void THtmlPrintRun::PaintParts(TCanvas* device) {
  const TPrintGeometry& g = Geometry;
  TSectionList& doc = *Copy;
  const TRect page = g.DrawRect();
  TTablePartRec* part = PartRecord(doc);
  for (int n = 0; n < MaxPartsPerPage; ++n) {
    const int stage = part ? part->Stage : tpNormal;
    if (stage == tpHeader) {
      // The repeated header rows at the top of the page.
      doc.SetTopOffset(part->StageStart - g.TopL);
      const TRect band{page.Left, page.Top, page.Right, page.Top + part->StageHeight};
      PaintPart(device, band, band.Top, band.Bottom);
    } else if (stage == tpBody1 || stage == tpBody3) {
      // The body continues below what is on the page: a pass that draws
      // nothing lets the table settle where it must stop, then the body
      // is drawn in its band.
      const int bandTop = doc.PageBottom - doc.YOff - 1;
      doc.SetTopOffset(part->StageStart - bandTop);
      PaintPart(nullptr, page, bandTop, PageEnd);
      part->Stage = tpBody2;
      const int bandBottom = doc.PageBottom - doc.YOff + 1;
      Recorder->Clear();
      doc.PaintContent(*Recorder, page, g.WidthL, g.LeftL, 0, 0, 0);
      const TTablePartRec* after = PartRecord(doc);
      // The drawing pass may end the page higher than the settling pass
      // did (a table below that moves to the next page takes its heading
      // line along): nothing below the page's end is drawn, as the next
      // page starts there.
      const int end = std::min(bandBottom, doc.PageBottom - doc.YOff + (after && after->Stage != tpNormal ? 0 : 1));
      if (device) Recorder->Replay(*device, {-Far, bandTop, Far, end});
    } else if (stage == tpFooter) {
      // The footer rows right below the body; the page still ends there.
      const int pageBottom = doc.PageBottom;
      const int bandTop = doc.PageBottom - doc.YOff;
      const int bandBottom = bandTop + part->StageHeight;
      doc.SetTopOffset(part->StageStart - bandTop);
      PaintPart(device, page, bandTop, bandBottom);
      doc.PageBottom = pageBottom;
    } else {
      PaintPart(device, page, g.TopL, PageEnd);
    }
    part = PartRecord(doc);
    if (!part || (part->Stage != tpBody1 && part->Stage != tpBody2 && part->Stage != tpFooter)) break;
  }
}

void THtmlPrintRun::PaintBackground(TCanvas& device, int top, int bottom) {
  const TPrintGeometry& g = Geometry;
  if (bottom <= top) return;
  const TRect area{g.LeftL, top, g.LeftL + g.WidthL, bottom};
  device.SaveState();
  device.Brush = TBrush{ColorToRGB(Source.Background), TBrushStyle::bsSolid};
  device.FillRect(area);
  // The picture's tiles start at the printable area's corner on every
  // page, at the run's scale (a picture pixel is a logical unit), and end
  // at its edges.
  TileBackgroundInside(device, Source, {g.LeftL, g.TopL}, {g.WidthL, g.HeightL}, area);
  device.RestoreState();
}

void THtmlPrintRun::PrintHeaderFooter(TCanvas& device, int page, bool textOff, bool& stop) {
  const TPrintGeometry& g = Geometry;
  device.SaveState();
  TFinally restore([&] { device.RestoreState(); });
  device.TextAlign = TA_LEFT | TA_TOP;
  if (OnPrintHeader) {
    device.SetMapping(g.Mapping());
    OnPrintHeader(device, page, g.PageWL, g.TopL, stop);
  }
  if (OnPrintFooter) {
    device.SetMapping(g.Mapping({0, -(g.TopL + g.HeightL)}));
    OnPrintFooter(device, page, g.PageWL, g.PageHL - g.TopL - g.HeightL, stop);
  }
  const bool lastPage = DocHeight < Copy->PageBottom;
  for (bool footer : {false, true}) {
    const THtmlBand& event = footer ? OnPrintHtmlFooter : OnPrintHtmlHeader;
    if (!event) continue;
    int xl = g.LeftL, xr = g.LeftL + g.WidthL;
    try {
      if (const TSectionList* band = event(page, lastPage, xl, xr, stop))
        PrintHtmlBand(device, *band, footer, xl, xr, textOff);
    } catch (...) {
      // A header or footer that fails leaves the page as it is.
    }
  }
}

void THtmlPrintRun::PrintHtmlBand(TCanvas& device, const TSectionList& band, bool footer, int xl, int xr,
                                  bool textOff) {
  const TPrintGeometry& g = Geometry;
  auto copy = TSectionList::CreateCopy(band);
  copy->Printing = true;
  copy->ImageScaleX = Copy->ImageScaleX;
  copy->ImageScaleY = Copy->ImageScaleY;
  copy->MeasureOnly = textOff;
  int widest = 0, cursor = 0;
  const int h = copy->LayoutContent(Measure, 0, xr - xl, HeaderFooterHeight, 0, widest, cursor);
  // The header's bottom sits on the top margin; the footer starts below
  // the printed rectangle.
  const int bandBottom = footer ? std::min(g.PageHL - g.TopL - g.HeightL, h) : g.TopL;
  const int yOff = footer ? 0 : h - g.TopL;
  device.SetMapping(g.Mapping(footer ? TPoint{0, -(g.TopL + g.HeightL)} : TPoint{}));
  // Its background as on the page: the colour, then the picture tiled from
  // the band's corner.
  const TRect area{xl, -yOff, xr, -yOff + h};
  device.Brush = TBrush{ColorToRGB(band.Background), TBrushStyle::bsSolid};
  device.FillRect(area);
  TileBackgroundInside(device, band, {area.Left, area.Top}, {area.Width(), area.Height()}, area);
  copy->SetTopOffset(yOff);
  TPageRecorder recorder(Measure);
  copy->PaintContent(recorder, {xl, 0, xr, bandBottom}, xr - xl, xl, 0, 0, 0);
  recorder.Replay(device, {xl, -Far, xr, bandBottom});
}
