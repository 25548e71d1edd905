/*
 * Supplies the program's printer and a printer that keeps its pages as metafiles. Printer()
 * returns the installed one, or a shared recording printer while none is installed. In the
 * recording printer, BeginDoc and NewPage open a canvas over a new metafile in Pending, and EndDoc
 * moves the finished metafiles to Pages. A canvas reference is good for one page, since NewPage
 * replaces the canvas.
 */
#include "Printer.h"

#include <string_view>

#include "MetafileCanvas.h"

TPageGeometry A4Geometry600() {
  TPageGeometry g;
  g.PixelsPerInchX = g.PixelsPerInchY = 600;
  g.PhysicalWidth = 4961;  // 210 mm
  g.PhysicalHeight = 7016;  // 297 mm
  g.OffsetX = g.OffsetY = 100;
  // 4961 - 200 leaves 4761 pixels across, and 7016 - 200 leaves 6816 down.
  g.PageWidth = g.PhysicalWidth - 2 * g.OffsetX;
  g.PageHeight = g.PhysicalHeight - 2 * g.OffsetY;
  return g;
}

std::string PdfFileTitle(const std::string& title) {
  constexpr std::string_view refused = "/\\:*?\"<>|";
  std::string name;
  for (const char c : title) {
    // The cast keeps UTF-8 bytes of 0x80 and above, negative where char is signed, from passing as
    // control characters.
    const bool bad = refused.find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20;
    name += bad ? '-' : c;
  }
  // " 12/12/26", the result document's title, gives "12-12-26".
  const size_t first = name.find_first_not_of(" .-");
  if (first == std::string::npos) return "Quillorane";
  return name.substr(first, name.find_last_not_of(" .-") - first + 1);
}

namespace {
TPrinter*& Installed() {
  static TPrinter* printer = nullptr;
  return printer;
}
}  // namespace

TPrinter& Printer() {
  if (Installed()) return *Installed();
  static TRecordingPrinter standIn;
  return standIn;
}

TPrinter* SetPrinter(TPrinter* printer) {
  TPrinter* previous = Installed();
  Installed() = printer;
  return previous;
}

TRecordingPrinter::TRecordingPrinter(TPageGeometry geometry, TFontMetrics* metrics)
    : PageGeometry(geometry), Metrics(metrics) {
  if (!Metrics) {
    OwnMetrics = std::make_unique<TFixedFontMetrics>(geometry.PixelsPerInchY > 0 ? geometry.PixelsPerInchY : 96);
    Metrics = OwnMetrics.get();
  }
}

TRecordingPrinter::~TRecordingPrinter() = default;

void TRecordingPrinter::StartPage() {
  // Each metafile has its own allocation, so its address holds while Pending grows.
  Pending.push_back(std::make_unique<TMetafile>());
  TReferenceDevice device{PageGeometry.PixelsPerInchX, PageGeometry.PixelsPerInchY,
                          PageGeometry.PhysicalWidth, PageGeometry.PhysicalHeight};
  Current = std::make_unique<TMetafileCanvas>(*Pending.back(), *Metrics, "", Title, device);
  const TPageGeometry& g = PageGeometry;
  // The origin is the printable corner, so by default the sheet runs from -100, -100 to 4861,
  // 6916.
  Current->FramePixels = TRect{-g.OffsetX, -g.OffsetY, g.PhysicalWidth - g.OffsetX, g.PhysicalHeight - g.OffsetY};
}

void TRecordingPrinter::BeginDoc() {
  // Installed here is the member flag, which hides the function of that name above.
  if (!Installed) throw EPrinterError("Printer not available");
  if (Printing()) throw EPrinterError("Printing in progress");
  Pending.clear();
  StartPage();
}

void TRecordingPrinter::NewPage() {
  if (!Printing()) return;
  Current->Close();
  StartPage();
}

void TRecordingPrinter::EndDoc() {
  if (!Printing()) return;
  Current->Close();
  Current.reset();
  Pages.clear();
  for (auto& p : Pending) Pages.push_back(std::move(*p));
  Pending.clear();
  ++Documents;
}

void TRecordingPrinter::Abort() {
  Current.reset();
  Pending.clear();
}

int TRecordingPrinter::PageNumber() const { return Printing() ? static_cast<int>(Pending.size()) : 0; }

TCanvas& TRecordingPrinter::Canvas() {
  if (!Current) throw EPrinterError("Printer is not printing");
  return *Current;
}
