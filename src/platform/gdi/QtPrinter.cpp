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
  static const bool setUp = (SetUpProgramPrinter(printer), true);
  (void)setUp;
  return printer;
}

TQtPrinter::TQtPrinter(QPrinter& printer) : Device(printer) {}

TQtPrinter::~TQtPrinter() {
  if (Printing()) Abort();
}

TPageGeometry TQtPrinter::Geometry() const {
  const int ppi = Device.resolution();
  const QPageLayout layout = Device.pageLayout();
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

QString TQtPrinter::OutputFile() const {
  return Device.outputFormat() == QPrinter::PdfFormat ? Device.outputFileName() : QString();
}

void TQtPrinter::BeginDoc() {
  if (Printing()) throw EPrinterError("Printing in progress");
  if (Device.outputFormat() == QPrinter::PdfFormat && Device.outputFileName().isEmpty()) {
    const QString name = Title.empty() ? QStringLiteral("Quillorane") : QString::fromStdString(Title);
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    Device.setOutputFileName(QDir(dir.isEmpty() ? QDir::homePath() : dir).filePath(name + ".pdf"));
  }
  Device.setDocName(QString::fromStdString(Title));
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(&Device)) throw EPrinterError("Printer not available");
  Painter = std::move(painter);
  PageCanvas = std::make_unique<TQtCanvas>(*Painter);
  Page = 1;
}

void TQtPrinter::NewPage() {
  if (!Printing()) return;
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
  const QString pdf = OutputFile();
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
