#pragma once
// A printer that records every page as an enhanced metafile at the
// resolution and page geometry of the printer in force (Printer()), for
// counting pages and for the print preview. Nothing reaches the printer.
//
// Each page's canvas draws in printer pixels from the printable area's
// top-left corner, as a printer's would; a page's frame is the whole sheet,
// so playing a page onto a rectangle of the sheet's proportions shows the
// sheet with its unprintable edges.
#include <functional>
#include <memory>
#include <vector>

#include "Metafile.h"
#include "Printer.h"

class TMetafileCanvas;

enum class TUnits { unInches, unCentimeters };

class TMetaFilePrinter : public TPrinter {
public:
  // source gives the geometry at BeginDoc (null: Printer() at that time);
  // metrics measure text for the metafiles' bounds (null: fixed metrics at
  // the printer's resolution). Both must outlive this object.
  explicit TMetaFilePrinter(TPrinter* source = nullptr, TFontMetrics* metrics = nullptr);
  ~TMetaFilePrinter() override;

  // Between BeginDoc and EndDoc.
  bool IsPrinting = false;
  std::vector<std::unique_ptr<TMetafile>> Pages;
  int PixelsPerInchX = 0, PixelsPerInchY = 0;
  int PhysicalWidth = 0, PhysicalHeight = 0;
  int OffsetX = 0, OffsetY = 0;
  int PageHeight = 0, PageWidth = 0;  // the printable area
  TUnits Units = TUnits::unInches;
  double UnitsFactor = 1.0;  // 1 for inches, 2.54 for centimetres
  // The newest page's canvas was handed out (EndDoc drops a page that
  // never was).
  bool CanvasUsed = false;
  // The printer whose geometry the document took; null after EndDoc.
  TPrinter* PrinterDC = nullptr;
  // Fired by NewPage with the number of pages so far; stop is not used.
  std::function<void(TMetaFilePrinter&, int numPage, bool& stop)> OnPageEvent;

  void SetUnits(TUnits units);
  int GetPageCount() const { return static_cast<int>(Pages.size()); }
  int PageTotal() const { return GetPageCount(); }
  // 0-based; null outside the pages.
  const TMetafile* PageAt(int index) const;
  void ClearPages();

  // TPrinter. BeginDoc throws EPrinterError "Printer not available" when
  // the source printer cannot print, and starts the first page.
  bool Available() const override;
  TPageGeometry Geometry() const override;
  void BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  // Drops every page of the document.
  void Abort() override;
  bool Printing() const override { return IsPrinting; }
  int PageNumber() const override { return IsPrinting ? GetPageCount() : 0; }
  // The newest page's canvas (marks it used); throws EPrinterError while
  // there is none.
  TCanvas& Canvas() override;

private:
  TPrinter* Source;
  TFontMetrics* Metrics;
  std::unique_ptr<TFontMetrics> OwnMetrics;
  std::unique_ptr<TMetafileCanvas> PageCanvas;
  void CloseCanvas();
};
