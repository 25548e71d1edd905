// The viewer's printing entries: a print run over the viewer's document on
// the printer in force or into a metafile printer.
#include <QImage>
#include <QPainter>

#include "Application.h"
#include "HtmlPane.h"
#include "MetaFilePrinter.h"
#include "PrintRun.h"
#include "QtCanvas.h"

namespace {
// Dots per metre of the screen's logical 96 pixels per inch.
constexpr int LayoutDotsPerMeter = 3780;
}  // namespace

bool THtmlPane::DeferWhilePrinting(std::function<void()> work) {
  if (!CurrentPrintRun) return false;
  DeferredWhilePrinting.push_back(std::move(work));
  return true;
}

int THtmlPane::RunPrint(const std::function<int(THtmlPrintRun&)>& body) {
  // Text is measured as the screen's layout measures it, whatever the
  // printer's resolution, so the pages hold what the screen shows.
  QImage image(1, 1, QImage::Format_RGB32);
  image.setDotsPerMeterX(LayoutDotsPerMeter);
  image.setDotsPerMeterY(LayoutDotsPerMeter);
  QPainter painter(&image);
  TQtCanvas measure(painter);

  THtmlPrintRun run(*SectionList, measure);
  TPrintRunSettings& s = run.Settings;
  s.Margins = {PrintMarginLeft, PrintMarginRight, PrintMarginTop, PrintMarginBottom};
  s.PrintScale = PrintScale;
  s.ScreenPixelsPerInch = ScreenLayoutPpi;
  s.PrintBackground = htOptions & htPrintBackground;
  s.MarginHeight = MarginHeight;
  s.Title = DocumentTitle;
  run.LiveTopMargin = &PrintMarginTop;
  run.ProcessMessages = [] { Application::ProcessMessages(); };
  run.OnPagePrinting = [this](int page, bool& stop) {
    PrintPageNumber = page;
    if (OnPagePrinting) OnPagePrinting(*this, page, stop);
  };
  // Each wrapper asks again whether its handler is set: a handler may clear
  // another one while the pages print, and that band is then left out.
  if (OnPrintHeader)
    run.OnPrintHeader = [this](TCanvas& c, int page, int w, int h, bool& stop) {
      if (OnPrintHeader) OnPrintHeader(*this, c, page, w, h, stop);
    };
  if (OnPrintFooter)
    run.OnPrintFooter = [this](TCanvas& c, int page, int w, int h, bool& stop) {
      if (OnPrintFooter) OnPrintFooter(*this, c, page, w, h, stop);
    };
  std::unique_ptr<THtmlPane> header, footer;
  auto htmlBand = [this](std::unique_ptr<THtmlPane>& viewer, const auto& event) {
    viewer = CreateHeaderFooterViewer();
    return [this, &viewer, &event](int page, bool last, int& xl, int& xr, bool& stop) -> const TSectionList* {
      if (!event) return nullptr;
      event(*this, *viewer, page, last, xl, xr, stop);
      return viewer->SectionList.get();
    };
  };
  if (OnPrintHTMLHeader) run.OnPrintHtmlHeader = htmlBand(header, OnPrintHTMLHeader);
  if (OnPrintHTMLFooter) run.OnPrintHtmlFooter = htmlBand(footer, OnPrintHTMLFooter);

  CurrentPrintRun = &run;
  struct TEnd {
    THtmlPane& Pane;
    THtmlPrintRun& Run;
    ~TEnd() {
      Pane.CurrentPrintRun = nullptr;
      Pane.PrintPageNumber = Run.PrintPageNumber;
      // What was asked for while the pages were made, in its order.
      std::vector<std::function<void()>> deferred;
      std::swap(deferred, Pane.DeferredWhilePrinting);
      for (auto& work : deferred) Pane.Guarded(work);
    }
  } end{*this, run};
  return body(run);
}

void THtmlPane::PrintPages(int fromPage, int toPage) {
  if (CurrentPrintRun) return;  // one run at a time
  if (Processing) {
    bool stop = false;
    if (OnPagePrinting) OnPagePrinting(*this, 0, stop);
    PrintPageNumber = 0;
    return;
  }
  RunPrint([&](THtmlPrintRun& run) { return run.PrintPages(Printer(), fromPage, toPage); });
}

int THtmlPane::PrintToMetaFilePrinter(TMetaFilePrinter& printer, bool textOff) {
  if (CurrentPrintRun) return 0;
  if (Processing) {
    bool stop = false;
    if (OnPagePrinting) OnPagePrinting(*this, 0, stop);
    PrintPageNumber = 0;
    return 0;
  }
  return RunPrint([&](THtmlPrintRun& run) {
    const int pages = run.PrintAll(printer, textOff);
    if (pages > 0) PrintWidthRatio = run.WidthRatio;
    return pages;
  });
}

int THtmlPane::CountPrintPages(double& widthRatio) {
  TMetaFilePrinter printer;
  OnPagePrinting = nullptr;
  PrintToMetaFilePrinter(printer, true);
  widthRatio = PrintWidthRatio;
  return printer.GetPageCount();
}

void THtmlPane::AbortPrinting() {
  if (CurrentPrintRun) CurrentPrintRun->Abort();
}

std::unique_ptr<THtmlPane> THtmlPane::CreateHeaderFooterViewer() {
  auto viewer = std::make_unique<THtmlPane>(parentWidget());
  viewer->hide();
  viewer->Parser = Parser;
  viewer->DefFontName = DefFontName;
  viewer->DefFontSize = DefFontSize;
  viewer->DefFontColor = DefFontColor;
  viewer->CharSet = CharSet;
  viewer->MarginHeight = 0;
  viewer->SetDefBackground(DefBackground);
  viewer->SectionList->PrintBackgrounds = true;
  viewer->SectionList->PrintTableBackgrounds = true;
  return viewer;
}
