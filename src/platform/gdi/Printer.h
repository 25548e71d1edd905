#pragma once
// The printer: a document of pages drawn through a TCanvas, and the page
// geometry that layout and preview code need. The program installs the Qt
// printer (QtPrinter.h), which prints to the printer chosen in the print
// dialog or, with no printer installed, writes a PDF file. Until one is
// installed, and in tests, a recording printer stands in: it keeps every
// page as an enhanced metafile.
//
// Geometry is in printer pixels. The canvas's origin is the top-left corner
// of the printable area, which lies OffsetX, OffsetY from the sheet's.
#include <memory>
#include <string>
#include <vector>

#include "Canvas.h"
#include "Exceptions.h"
#include "Metafile.h"

class TMetafileCanvas;

class EPrinterError : public EQuillError {
public:
  using EQuillError::EQuillError;
};

struct TPageGeometry {
  int PixelsPerInchX = 0;
  int PixelsPerInchY = 0;
  int PhysicalWidth = 0;  // the whole sheet
  int PhysicalHeight = 0;
  int OffsetX = 0;  // the unprintable left and top edges
  int OffsetY = 0;
  int PageWidth = 0;  // the printable area
  int PageHeight = 0;
  bool operator==(const TPageGeometry&) const = default;
};

// A4 at 600 pixels per inch with edges of 1/6 inch: the recording
// printer's default.
TPageGeometry A4Geometry600();

class TPrinter {
public:
  virtual ~TPrinter() = default;
  std::string Title;  // the document's name for the print queue

  // False when nothing can print (no printer and no file to write).
  virtual bool Available() const = 0;
  // True when no printer is installed and documents are written to a PDF
  // file, which the program asks for before it prints.
  virtual bool PrintsToFile() const { return false; }
  // The PDF file the next document is written to (the one chosen, else a
  // default name); "" when printing on a printer.
  virtual std::string OutputFile() const { return {}; }
  virtual void SetOutputFile(const std::string& fileName) { (void)fileName; }
  virtual TPageGeometry Geometry() const = 0;

  // BeginDoc starts a document on its first page and throws EPrinterError
  // when printing cannot start or one is printing already. NewPage ends a
  // page and starts the next; EndDoc finishes the document; Abort drops it.
  // NewPage, EndDoc and Abort do nothing while not printing.
  virtual void BeginDoc() = 0;
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;
  virtual void Abort() = 0;
  virtual bool Printing() const = 0;
  // 1 on the first page; 0 while not printing.
  virtual int PageNumber() const = 0;
  // The current page's canvas; throws EPrinterError while not printing.
  virtual TCanvas& Canvas() = 0;
};

// A document title as the name of its PDF file, extension aside: the
// characters a file name cannot hold (the date's "/" among them) become
// "-"; an empty title gives "Quillorane".
std::string PdfFileTitle(const std::string& title);

// The printer in force.
TPrinter& Printer();
// Installs printer (not owned; nullptr restores the stand-in). Returns the
// previous one.
TPrinter* SetPrinter(TPrinter* printer);

// Keeps each printed page as a metafile recorded at the printer's
// resolution: the reference device and the frame are the sheet, so a page
// played onto a rectangle of the sheet's proportions shows it whole. The text
// metrics must outlive the printer; the default are fixed metrics at the
// geometry's resolution.
class TRecordingPrinter : public TPrinter {
public:
  explicit TRecordingPrinter(TPageGeometry geometry = A4Geometry600(), TFontMetrics* metrics = nullptr);
  ~TRecordingPrinter() override;

  bool Installed = true;  // false: as a machine without printers
  // As a machine without printers that writes PDF files (Installed stays
  // true: the pages are still recorded).
  bool FileOnly = false;
  std::string File;
  TPageGeometry PageGeometry;

  bool Available() const override { return Installed; }
  bool PrintsToFile() const override { return FileOnly; }
  std::string OutputFile() const override { return FileOnly ? File : std::string(); }
  void SetOutputFile(const std::string& fileName) override { File = fileName; }
  TPageGeometry Geometry() const override { return PageGeometry; }
  void BeginDoc() override;
  void NewPage() override;
  void EndDoc() override;
  void Abort() override;
  bool Printing() const override { return Current != nullptr; }
  int PageNumber() const override;
  TCanvas& Canvas() override;

  // Pages of the last document ended with EndDoc (an aborted document
  // leaves none); the document being printed collects in Pending.
  std::vector<TMetafile> Pages;
  int Documents = 0;  // documents ended with EndDoc

private:
  std::unique_ptr<TFontMetrics> OwnMetrics;
  TFontMetrics* Metrics;
  std::vector<std::unique_ptr<TMetafile>> Pending;
  std::unique_ptr<TMetafileCanvas> Current;
  void StartPage();
};
