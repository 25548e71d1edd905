// Printing to a PDF file, read back as any reader would.
#include "QtPrinter.h"

#include <gtest/gtest.h>

#include <QPageSize>
#include <QPrinter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "CommandOutput.h"
#include "GuiApp.h"
#include "TempPath.h"

namespace {
// Binary mode keeps the PDF's bytes as they are. A file that cannot be opened gives an empty
// string, which then fails the caller's header check.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

TEST(QtPrinter, TestPageToPdfHasA4SizeAndText) {
  EnsureGuiApp();
  const auto path = TempTestPath("printer_test.pdf").string();
  std::filesystem::remove(path);
  // Output format, file name and page size are set on the device before TQtPrinter wraps it,
  // because the geometry is read below before any document begins.
  QPrinter device(QPrinter::HighResolution);
  SetUpProgramPrinter(device);
  device.setOutputFormat(QPrinter::PdfFormat);
  device.setOutputFileName(QString::fromStdString(path));
  device.setPageSize(QPageSize(QPageSize::A4));
  TQtPrinter printer(device);
  printer.Title = "Quillorane test page";

  const TPageGeometry g = printer.Geometry();
  EXPECT_GT(g.PixelsPerInchX, 0);
  // 210 by 297 mm at the printer's resolution (within a millimetre: the
  // sheet's size passes through whole points), the printable area inside.
  const double mm = g.PixelsPerInchX / 25.4;
  EXPECT_NEAR(g.PhysicalWidth, 210 * mm, mm);
  EXPECT_NEAR(g.PhysicalHeight, 297 * mm, mm);
  EXPECT_LE(g.OffsetX + g.PageWidth, g.PhysicalWidth);
  EXPECT_LE(g.OffsetY + g.PageHeight, g.PhysicalHeight);

  printer.BeginDoc();
  TCanvas& c = printer.Canvas();
  // A clear brush leaves the rectangle an outline around the printable area.
  c.Brush.Style = TBrushStyle::bsClear;
  c.Rectangle(0, 0, g.PageWidth, g.PageHeight);
  c.Font.Size = 24;
  c.TextOut(g.PixelsPerInchX, g.PixelsPerInchY, "Quillorane test page");
  printer.NewPage();
  EXPECT_EQ(printer.PageNumber(), 2);
  printer.Canvas().TextOut(g.PixelsPerInchX, g.PixelsPerInchY, "Second page");
  printer.EndDoc();
  EXPECT_FALSE(printer.Printing());

  // Read only after EndDoc, when the document is complete on disk.
  const std::string pdf = ReadAll(path);
  ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
  // Two page objects, each with an A4 media box in points.
  const std::regex pageObject("/Type\\s*/Page\\b[^s]");
  // The pattern skips the page tree's "/Type /Pages" node, so only single pages are counted. The
  // iterators keep a pointer to the expression, which is why it is a named variable and not a
  // temporary.
  EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), pageObject),
                          std::sregex_iterator()),
            2);
  std::smatch box;
  ASSERT_TRUE(std::regex_search(pdf, box,
                                std::regex("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)")));
  // Points are 1/72 inch: 210 / 25.4 * 72 = 595.3 and 297 / 25.4 * 72 = 841.9. Group 0 would be
  // the whole match, so the sizes are groups 1 and 2.
  EXPECT_NEAR(std::stod(box[1]), 595.3, 0.5);
  EXPECT_NEAR(std::stod(box[2]), 841.9, 0.5);

  // The text as poppler reads it (when poppler-utils is installed).
  if (const auto text = CommandOutput("pdftotext -layout '" + path + "' -")) {
    EXPECT_NE(text->find("Quillorane test page"), std::string::npos) << *text;
    EXPECT_NE(text->find("Second page"), std::string::npos) << *text;
  }
  // Setting the variable to any value, even an empty one, keeps the PDF for viewing.
  if (!std::getenv("QUILL_KEEP_IMAGES")) std::filesystem::remove(path);
}

TEST(QtPrinter, AbortLeavesNoFile) {
  EnsureGuiApp();
  const auto path = TempTestPath("printer_abort.pdf").string();
  // A file left by an earlier run would make the last check fail whatever Abort did.
  std::filesystem::remove(path);
  QPrinter device(QPrinter::HighResolution);
  device.setOutputFormat(QPrinter::PdfFormat);
  device.setOutputFileName(QString::fromStdString(path));
  TQtPrinter printer(device);
  printer.BeginDoc();
  // Something is drawn first, so that Abort has a started page to discard.
  printer.Canvas().TextOut(10, 10, "dropped");
  printer.Abort();
  EXPECT_FALSE(printer.Printing());
  EXPECT_FALSE(std::filesystem::exists(path));
}
