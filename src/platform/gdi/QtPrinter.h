#pragma once
// The printer of the program over QPrinter. It prints on the QPrinter that
// the print and printer-setup dialogs configure (ProgramQPrinter); with no
// printer installed that QPrinter writes a PDF file: the file chosen
// (SetOutputFile, or the print dialog), or else "<Title>.pdf" in the
// documents folder. The page size starts as the locale's (A4, or Letter where the
// locale measures in inches).
#include <QString>
#include <memory>

#include "Printer.h"

class QPainter;
class QPrinter;
class TQtCanvas;

// The one QPrinter of the program, made on first use.
QPrinter& ProgramQPrinter();

class TQtPrinter : public TPrinter {
public:
  // printer must outlive this object.
  explicit TQtPrinter(QPrinter& printer);
  ~TQtPrinter() override;

  // Whether a printer is installed: read when this object is made; tests
  // set it.
  bool PrinterInstalled;

  bool Available() const override { return true; }
  bool PrintsToFile() const override { return !PrinterInstalled; }
  // The file chosen, else "<title>.pdf" in the documents folder, the title
  // made fit for a file name (PdfFileTitle).
  std::string OutputFile() const override;
  void SetOutputFile(const std::string& fileName) override;
  TPageGeometry Geometry() const override;
  void BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;
  bool Printing() const override { return Painter != nullptr; }
  int PageNumber() const override { return Page; }
  TCanvas& Canvas() override;

private:
  QPrinter& Device;
  std::unique_ptr<QPainter> Painter;
  std::unique_ptr<TQtCanvas> PageCanvas;
  int Page = 0;
};

// Puts the locale's page size on printer, with PDF output when no printer
// is installed.
void SetUpProgramPrinter(QPrinter& printer);
