#pragma once
// One print run of a document: a print copy of the document root is laid
// out at the printable width in the run's logical units, through the same
// text measurement as the screen, and painted page by page. Each page's
// sections lower the page end so that no line, table row or kept-together
// block is cut; what the page cannot hold starts the next one.
//
// PrintPages prints a range of pages on a printer (the pages before the
// range are laid out and paginated but draw nothing). PrintAll draws every
// page into a recording printer (TMetaFilePrinter) to count pages and to
// build the print preview; with textOff it measures text without drawing
// it, which gives the same pages faster.
//
// User-interface thread. Between pages the run calls ProcessMessages, so a
// cancel button can stop it through OnPagePrinting; the source document
// must stay alive and unchanged until the run returns (the viewer defers
// loads that arrive meanwhile).
#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "PrintGeometry.h"
#include "SectionList.h"

class TPageRecorder;

struct TPrintRunSettings {
  TPrintMargins Margins;
  double PrintScale = 1.0;  // 0.25 .. 4
  int ScreenPixelsPerInch = 96;
  bool PrintBackground = false;  // paint the document's background on the pages
  int MarginHeight = 5;  // the document's bottom margin, not worth a page of its own
  std::string Title;  // the document's name for the print queue ("" keeps the printer's)
};

class THtmlPrintRun {
public:
  // source and measure (the canvas the screen lays text out on) must
  // outlive the run.
  THtmlPrintRun(const TSectionList& source, TCanvas& measure);
  ~THtmlPrintRun();

  TPrintRunSettings Settings;
  // The top margin that the events may change between pages (the viewer's
  // own field); null: Settings.Margins.Top. Put back at the end of the run.
  double* LiveTopMargin = nullptr;

  // Before the first page with page 0, then after each page with its
  // number; setting stop ends the run after the current page.
  std::function<void(int page, bool& stop)> OnPagePrinting;
  // Header and footer drawn on each printed page, in logical units: the
  // header with the origin at the sheet's printable top (w, h: the page
  // width and the top margin), the footer with the origin at the bottom
  // of the printed rectangle (h: what lies below it).
  std::function<void(TCanvas& canvas, int page, int w, int h, bool& stop)> OnPrintHeader, OnPrintFooter;
  // HTML header and footer: the handler answers the document to show (or
  // null) and may narrow it between xl and xr; failures are ignored.
  using THtmlBand = std::function<const TSectionList*(int page, bool lastPage, int& xl, int& xr, bool& stop)>;
  THtmlBand OnPrintHtmlHeader, OnPrintHtmlFooter;
  std::function<void()> ProcessMessages;

  // Prints pages fromPage .. toPage (1-based) on printer, starting a
  // document unless printer is printing one already (then a new page). A
  // document that ends before fromPage is aborted. Answers the number of
  // the last page handled (0 when the document has no sections).
  int PrintPages(TPrinter& printer, int fromPage, int toPage);
  // Draws every page into printer from BeginDoc to EndDoc and answers the
  // number of pages drawn; sets WidthRatio.
  int PrintAll(TPrinter& printer, bool textOff);
  // Ends the run after the current page; a document it started is dropped.
  void Abort() { Aborted = true; }

  // After a run.
  int PrintPageNumber = 0;  // runs 1, 2, ... during a run
  int DocHeight = 0;
  int WidestContent = 0;
  double WidthRatio = 0.0;  // PrintWidthRatio of the last PrintAll
  TPrintGeometry Geometry;
  bool Aborted = false;

private:
  const TSectionList& Source;
  TCanvas& Measure;
  std::unique_ptr<TSectionList> Copy;
  std::unique_ptr<TPageRecorder> Recorder;

  int Run(TPrinter& printer, int fromPage, int toPage, bool all, bool textOff);
  double& TopMargin() { return LiveTopMargin ? *LiveTopMargin : Settings.Margins.Top; }
  TRect PageClip(bool all) const;
  // Paints the page's parts: the document, or the parts of a table
  // printed across pages (repeated header rows, the body, footer rows).
  void PaintParts(TCanvas* device);
  // Paints the document with clip as the page and draws what falls between
  // bandTop and bandBottom (PageEnd: where the page ended) on device (none:
  // the page is not printed).
  static constexpr int PageEnd = INT_MIN;
  void PaintPart(TCanvas* device, const TRect& clip, int bandTop, int bandBottom);
  void PaintBackground(TCanvas& device, int top, int bottom);
  void PrintHeaderFooter(TCanvas& device, int page, bool textOff, bool& stop);
  void PrintHtmlBand(TCanvas& device, const TSectionList& band, bool footer, int xl, int xr, bool textOff);
};
