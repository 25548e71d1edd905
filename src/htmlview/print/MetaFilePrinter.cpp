/*
 * Records a print job as a list of metafiles, one per page, in place of sending it to a device.
 * BeginDoc copies the source printer's geometry and calls NewPage, which appends a metafile to
 * Pages and opens a canvas that records into it. Canvas hands that canvas to the drawing code, and
 * EndDoc closes it and leaves the pages to be read through PageAt. The geometry fields keep their
 * values after EndDoc, so a reader can still scale the pages.
 */
#include "MetaFilePrinter.h"

#include "MetafileCanvas.h"

namespace {
constexpr int FirstPageFontSize = 10;  // points
}

TMetaFilePrinter::TMetaFilePrinter(TPrinter* source, TFontMetrics* metrics) : Source(source), Metrics(metrics) {}

TMetaFilePrinter::~TMetaFilePrinter() { ClearPages(); }

void TMetaFilePrinter::SetUnits(TUnits units) {
  Units = units;
  UnitsFactor = units == TUnits::unCentimeters ? 2.54 : 1.0;
}

const TMetafile* TMetaFilePrinter::PageAt(int index) const {
  return index >= 0 && index < GetPageCount() ? Pages[static_cast<size_t>(index)].get() : nullptr;
}

void TMetaFilePrinter::CloseCanvas() {
  if (PageCanvas) PageCanvas->Close();
  PageCanvas.reset();
}

void TMetaFilePrinter::ClearPages() {
  // The canvas records into the newest page: it goes first.
  PageCanvas.reset();
  Pages.clear();
}

bool TMetaFilePrinter::Available() const { return (Source ? *Source : Printer()).Available(); }

TPageGeometry TMetaFilePrinter::Geometry() const {
  TPageGeometry g;
  g.PixelsPerInchX = PixelsPerInchX;
  g.PixelsPerInchY = PixelsPerInchY;
  g.PhysicalWidth = PhysicalWidth;
  g.PhysicalHeight = PhysicalHeight;
  g.OffsetX = OffsetX;
  g.OffsetY = OffsetY;
  g.PageWidth = PageWidth;
  g.PageHeight = PageHeight;
  return g;
}

void TMetaFilePrinter::BeginDoc() {
  TPrinter& source = Source ? *Source : Printer();
  if (!source.Available()) throw EPrinterError("Printer not available");
  IsPrinting = true;
  ClearPages();
  PrinterDC = &source;
  const TPageGeometry g = source.Geometry();
  PixelsPerInchX = g.PixelsPerInchX;
  PixelsPerInchY = g.PixelsPerInchY;
  PhysicalWidth = g.PhysicalWidth;
  PhysicalHeight = g.PhysicalHeight;
  OffsetX = g.OffsetX;
  OffsetY = g.OffsetY;
  PageHeight = g.PageHeight;
  PageWidth = g.PageWidth;
  // Must be settled before NewPage, which dereferences OwnMetrics when no metrics were given.
  if (!Metrics && !OwnMetrics) OwnMetrics = std::make_unique<TFixedFontMetrics>(PixelsPerInchY > 0 ? PixelsPerInchY : 96);
  NewPage();
}

void TMetaFilePrinter::NewPage() {
  if (!IsPrinting) return;
  Pages.push_back(std::make_unique<TMetafile>());
  const TReferenceDevice device{PixelsPerInchX, PixelsPerInchY, PhysicalWidth, PhysicalHeight};
  auto canvas = std::make_unique<TMetafileCanvas>(*Pages.back(), Metrics ? *Metrics : *OwnMetrics, "", Title, device);
  // The canvas origin is the printable corner, so the sheet starts at negative coordinates: offset
  // 100 on a sheet 5000 wide gives -100 to 4900.
  const TRect sheet{-OffsetX, -OffsetY, PhysicalWidth - OffsetX, PhysicalHeight - OffsetY};
  canvas->FramePixels = sheet;
  canvas->Pen = TPen{clWhite, 1, TPenStyle::psSolid};
  canvas->Brush = TBrush{clWhite, TBrushStyle::bsSolid};
  canvas->FillRect(sheet);
  // PageCanvas still holds the previous page's canvas here, so it is null only for the first page
  // after ClearPages.
  if (!PageCanvas) {
    // The first page of a document starts in the program's default font.
    canvas->Font.Name = "Arial";
    canvas->Font.Size = FirstPageFontSize;
    canvas->Brush.Style = TBrushStyle::bsClear;
  }
  CloseCanvas();
  PageCanvas = std::move(canvas);
  CanvasUsed = false;
  bool stop = false;
  if (OnPageEvent) OnPageEvent(*this, GetPageCount(), stop);
}

TCanvas& TMetaFilePrinter::Canvas() {
  if (!PageCanvas) throw EPrinterError("Printer is not currently printing");
  CanvasUsed = true;
  return *PageCanvas;
}

void TMetaFilePrinter::EndDoc() {
  if (!IsPrinting) return;
  IsPrinting = false;
  CloseCanvas();
  PrinterDC = nullptr;
  // CanvasUsed speaks for the newest page alone: three pages with the third never asked for leave
  // two.
  if (!CanvasUsed && !Pages.empty()) Pages.pop_back();
}

void TMetaFilePrinter::Abort() {
  IsPrinting = false;
  PrinterDC = nullptr;
  ClearPages();
}
