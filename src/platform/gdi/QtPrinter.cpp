/*
 * Prints documents through a QPrinter, on paper or into a PDF file. BeginDoc settles the document
 * and file names, starts a painter on the device and puts one canvas over it. That canvas serves
 * the pages until EndDoc or Abort takes it down, always before its painter. Geometry and the
 * output file name are read from the device at each call, so they follow changes made to it.
 */
#include "QtPrinter.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include "QtCanvas.h"

void SetUpProgramPrinter(QPrinter& printer) {
  const bool inches = QLocale::system().measurementSystem() == QLocale::ImperialUSSystem;
  printer.setPageSize(QPageSize(inches ? QPageSize::Letter : QPageSize::A4));
  if (QPrinterInfo::availablePrinterNames().isEmpty()) printer.setOutputFormat(QPrinter::PdfFormat);
}

QPrinter& ProgramQPrinter() {
  static QPrinter printer(QPrinter::HighResolution);
  // The static's initializer runs the setup once, on the first call, so later calls keep the
  // user's settings. The Qt application object must exist by then.
  static const bool setUp = (SetUpProgramPrinter(printer), true);
  (void)setUp;
  return printer;
}

TQtPrinter::TQtPrinter(QPrinter& printer)
    : PrinterInstalled(!QPrinterInfo::availablePrinterNames().isEmpty()), Device(printer) {}

TQtPrinter::~TQtPrinter() {
  // An unfinished document is dropped, not printed.
  if (Printing()) Abort();
}

TPageGeometry TQtPrinter::Geometry() const {
  const int ppi = Device.resolution();
  const QPageLayout layout = Device.pageLayout();
  // Both rectangles use the same resolution, so the printable area's left and top are directly the
  // offsets from the sheet's corner.
  const QRect sheet = layout.fullRectPixels(ppi);
  const QRect printable = layout.paintRectPixels(ppi);
  TPageGeometry g;
  g.PixelsPerInchX = g.PixelsPerInchY = ppi;
  g.PhysicalWidth = sheet.width();
  g.PhysicalHeight = sheet.height();
  g.OffsetX = printable.left();
  g.OffsetY = printable.top();
  g.PageWidth = printable.width();
  g.PageHeight = printable.height();
  return g;
}

std::string TQtPrinter::OutputFile() const {
  if (Device.outputFormat() != QPrinter::PdfFormat) return {};
  if (!Device.outputFileName().isEmpty()) return Device.outputFileName().toStdString();
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The home folder stands in where the system names no documents folder or the folder does not
  // exist.
  if (dir.isEmpty() || !QDir(dir).exists()) dir = QDir::homePath();
  const QString name = QString::fromStdString(PdfFileTitle(Title)) + ".pdf";
  return QDir(dir).filePath(name).toStdString();
}

void TQtPrinter::SetOutputFile(const std::string& fileName) {
  Device.setOutputFormat(QPrinter::PdfFormat);
  Device.setOutputFileName(QString::fromStdString(fileName));
}

void TQtPrinter::BeginDoc() {
  if (Printing()) throw EPrinterError("Printing in progress");
  // The print dialog proposes "<document name>.pdf": a title with a date's
  // "/" named a folder that does not exist.
  Device.setDocName(QString::fromStdString(PdfFileTitle(Title)));
  // The name must be set before begin(), which opens the output.
  if (Device.outputFormat() == QPrinter::PdfFormat && Device.outputFileName().isEmpty())
    Device.setOutputFileName(QString::fromStdString(OutputFile()));
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(&Device)) {
    // Printing to a PDF file: the file is what could not be written.
    if (Device.outputFormat() == QPrinter::PdfFormat && !Device.outputFileName().isEmpty())
      throw EPrinterError("Cannot write file \"" + Device.outputFileName().toStdString() + "\"");
    throw EPrinterError("Printer not available");
  }
  // The painter is kept only once begin() has succeeded, so a failed start leaves no half-begun
  // document.
  Painter = std::move(painter);
  PageCanvas = std::make_unique<TQtCanvas>(*Painter);
  Page = 1;
}

void TQtPrinter::NewPage() {
  if (!Printing()) return;
  // The painter stays active, so the canvas and its pen, font, mapping and clip carry over to the
  // new page.
  Device.newPage();
  ++Page;
}

void TQtPrinter::EndDoc() {
  if (!Printing()) return;
  PageCanvas.reset();
  Painter->end();
  Painter.reset();
  Page = 0;
}

void TQtPrinter::Abort() {
  if (!Printing()) return;
  // OutputFile() is empty unless the format is PDF, so nothing is removed after printing on paper.
  const QString pdf = QString::fromStdString(OutputFile());
  // Aborting comes before end(), which would otherwise finish the document.
  Device.abort();
  PageCanvas.reset();
  if (Painter->isActive()) Painter->end();
  Painter.reset();
  Page = 0;
  if (!pdf.isEmpty()) QFile::remove(pdf);  // no half-written document stays
}

TCanvas& TQtPrinter::Canvas() {
  if (!PageCanvas) throw EPrinterError("Printer is not printing");
  return *PageCanvas;
}
