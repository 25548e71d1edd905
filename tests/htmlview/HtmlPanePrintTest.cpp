// The viewer's printing entries under the offscreen platform: pages
// counted as they print into a PDF file (read back with poppler's pdfinfo
// and pdftotext), no line on two pages, and a load during a print run.
#include <QApplication>
#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "CommandOutput.h"
#include "FormWidgets.h"
#include "HtmlPane.h"
#include "MetaFilePrinter.h"
#include "MetafilePlayer.h"
#include "PrintForms.h"
#include "PrintSupport.h"
#include "QtPrinter.h"
#include "TestCanvas.h"
#include "TestModalUI.h"
#include "TextTable.h"
#include "ViewerParser.h"

namespace {

// "count,height": that many lines of that height.
TParseResult LinesParser(THtmlPane&, TSectionList& root, const std::string& source, bool) {
  const size_t comma = source.find(',');
  AddLines(root, std::stoi(source.substr(0, comma)), std::stoi(source.substr(comma + 1)));
  return TParseResult{"Lines", "", ""};
}

// A band's own text ("Page ...") as one line of height 20; anything else
// as LinesParser reads it.
TParseResult BandsAndLinesParser(THtmlPane& viewer, TSectionList& root, const std::string& source, bool plain) {
  if (source.rfind("Page", 0) == 0) {
    root.Add(std::make_unique<TLineSection>(&root, 20, source), 0);
    return TParseResult{};
  }
  return LinesParser(viewer, root, source, plain);
}

// The text lines of page (1-based) as pdftotext reads them.
std::vector<std::string> PdfLines(const std::string& file, int page) {
  const std::string p = std::to_string(page);
  const std::string text = CommandOutput("pdftotext -layout -f " + p + " -l " + p + " '" + file + "' -").value_or("");
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of("\n\f", i);
    if (j == std::string::npos) j = text.size();
    std::string line = text.substr(i, j - i);
    const size_t b = line.find_first_not_of(' '), e = line.find_last_not_of(' ');
    if (b != std::string::npos) lines.push_back(line.substr(b, e - b + 1));
    i = j + 1;
  }
  return lines;
}

// The program's printer on a PDF file, installed for the test's lifetime.
struct TPdfPrinter {
  std::string File;
  QPrinter Device{QPrinter::HighResolution};
  std::unique_ptr<TQtPrinter> Printer;
  TPrinter* Previous;
  explicit TPdfPrinter(const std::string& name, QPageSize::PageSizeId size = QPageSize::A4) {
    // Test programs of several build folders may run at once.
    File = (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
    std::filesystem::remove(File);
    Device.setOutputFormat(QPrinter::PdfFormat);
    Device.setOutputFileName(QString::fromStdString(File));
    Device.setPageSize(QPageSize(size));
    Printer = std::make_unique<TQtPrinter>(Device);
    Previous = SetPrinter(Printer.get());
  }
  ~TPdfPrinter() {
    SetPrinter(Previous);
    std::filesystem::remove(File);
  }
};

TEST(HtmlPanePrint, CountedPagesArePrintedPagesAndNoLineIsCut) {
  struct TCase {
    const char* Document;
    double Scale;
    std::array<double, 4> Margins;  // left, right, top, bottom
    QPageSize::PageSizeId Paper;
  };
  const TCase cases[] = {
      {"150,20", 1.0, {2, 2, 2, 2}, QPageSize::A4},       {"150,20", 0.5, {2, 2, 2, 2}, QPageSize::A4},
      {"150,20", 2.0, {2, 2, 2, 2}, QPageSize::A4},       {"150,23", 1.0, {1, 3, 0.5, 4}, QPageSize::A4},
      {"150,23", 1.0, {2, 2, 2, 2}, QPageSize::Letter},   {"150,23", 0.75, {2, 2, 3, 3}, QPageSize::A5},
      {"1,20", 1.0, {2, 2, 2, 2}, QPageSize::A4},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Document) + " scale " + std::to_string(c.Scale));
    TPdfPrinter pdf("quill_print_test.pdf", c.Paper);
    THtmlPane pane;
    pane.Parser = LinesParser;
    pane.resize(500, 400);
    pane.LoadDocumentText(c.Document, "", false);
    pane.SetPrintScale(c.Scale);
    pane.PrintMarginLeft = c.Margins[0];
    pane.PrintMarginRight = c.Margins[1];
    pane.PrintMarginTop = c.Margins[2];
    pane.PrintMarginBottom = c.Margins[3];
    double ratio = -1;
    const int counted = pane.CountPrintPages(ratio);
    EXPECT_DOUBLE_EQ(ratio, 0.0);  // lines need no width
    pane.PrintPages(1, counted);
    EXPECT_EQ(pane.PrintPageNumber, counted);
    ASSERT_EQ(PdfPages(pdf.File), counted);
    const int lines = std::stoi(c.Document);
    int next = 1;
    for (int page = 1; page <= counted; ++page)
      for (const std::string& line : PdfLines(pdf.File, page)) EXPECT_EQ(line, LineText(next++)) << page;
    EXPECT_EQ(next, lines + 1);
  }
}

// The words of a PDF page with their boxes (points from the sheet's top).
struct TWord {
  std::string Text;
  double Top, Bottom;
};
std::vector<TWord> PdfWords(const std::string& file, int page, double& pageHeight) {
  const std::string p = std::to_string(page);
  const std::string html = CommandOutput("pdftotext -bbox -f " + p + " -l " + p + " '" + file + "' -").value_or("");
  auto attribute = [&](size_t at, const char* name) {
    const size_t q = html.find(std::string(name) + "=\"", at) + std::strlen(name) + 2;
    return std::stod(html.substr(q, html.find('"', q) - q));
  };
  pageHeight = attribute(html.find("<page "), "height");
  std::vector<TWord> words;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    const size_t b = html.find('>', at) + 1;
    words.push_back({html.substr(b, html.find('<', b) - b), attribute(at, "yMin"), attribute(at, "yMax")});
  }
  return words;
}

// A result document whose every word is different: paragraphs long enough
// to wrap into many lines, headings and a table of results. headingRows
// gets the words of the tables' heading rows, which repeat on every page
// a table runs over.
std::string UniqueWordsReport(std::set<std::string>* headingRows = nullptr) {
  TTextTable doc;
  int w = 0;
  auto words = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::string("w") + std::to_string(10000 + w++);
    return s;
  };
  for (int part = 0; part < 12; ++part) {
    doc.AddLine(words(4));
    doc.AddLine(words(90));
    doc.BeginTable(1);
    for (int row = 0; row < 12; ++row) {
      std::string cells = words(1);
      for (int c = 0; c < 5; ++c) cells += "~" + words(1);
      if (row == 0 && headingRows)
        for (int k = w - 6; k < w; ++k) headingRows->insert("w" + std::to_string(10000 + k));
      doc.AddLine(cells);
    }
    doc.EndTable();
  }
  return doc.HTMLStream()->DataString();
}

TEST(HtmlPanePrint, AReportPrintsWholeLinesOnTheCountedPages) {
  InstallDocumentParser();
  std::set<std::string> headingRows;
  const std::string report = UniqueWordsReport(&headingRows);
  // The viewer's own width does not matter: pages are laid out at the
  // printer's.
  struct TCase {
    int ViewerWidth;
    QPageSize::PageSizeId Paper;
    double Scale;
    std::array<double, 4> Margins;  // left, right, top, bottom
  };
  const TCase cases[] = {
      {700, QPageSize::A4, 1.0, {2, 2, 2, 2}},      {300, QPageSize::A4, 1.0, {2, 2, 2, 2}},
      {700, QPageSize::A5, 1.0, {2, 2, 2, 2}},      {900, QPageSize::Letter, 0.75, {1, 1, 1, 1}},
      {700, QPageSize::A4, 1.5, {2.5, 1, 3, 2.5}},
  };
  int pagesAtA4 = 0;
  constexpr double PointsPerCm = 72 / 2.54;
  constexpr double Slack = 1.0;  // points: glyph boxes against line boxes
  for (const TCase& c : cases) {
    SCOPED_TRACE("viewer " + std::to_string(c.ViewerWidth) + " scale " + std::to_string(c.Scale) + " left margin " +
                 std::to_string(c.Margins[0]));
    TPdfPrinter pdf("quill_print_report.pdf", c.Paper);
    THtmlPane pane;
    pane.resize(c.ViewerWidth, 500);
    TMemoryStream stream(report);
    pane.LoadFromMemoryStream(stream, "");
    pane.SetPrintScale(c.Scale);
    pane.PrintMarginLeft = c.Margins[0];
    pane.PrintMarginRight = c.Margins[1];
    pane.PrintMarginTop = c.Margins[2];
    pane.PrintMarginBottom = c.Margins[3];
    double ratio = 0;
    const int counted = pane.CountPrintPages(ratio);
    ASSERT_GT(counted, 1);
    if (c.Paper == QPageSize::A4 && c.Scale == 1.0) {
      if (pagesAtA4 == 0) pagesAtA4 = counted;
      EXPECT_EQ(counted, pagesAtA4);
    }
    pane.PrintPages(1, counted);
    ASSERT_EQ(PdfPages(pdf.File), counted);
    // Every word once, in order, and inside the margins of its page: a
    // line cut at a page end would show on both pages or reach past a
    // margin.
    int next = 10000;
    for (int page = 1; page <= counted; ++page) {
      double height = 0;
      for (const TWord& word : PdfWords(pdf.File, page, height)) {
        if (word.Text.size() != 6 || word.Text[0] != 'w') continue;  // the document's head
        if (headingRows.count(word.Text) && std::stoi(word.Text.substr(1)) < next) continue;  // repeated
        EXPECT_EQ(word.Text, "w" + std::to_string(next)) << "page " << page;
        next = std::stoi(word.Text.substr(1)) + 1;
        EXPECT_GE(word.Top, c.Margins[2] * PointsPerCm - Slack) << word.Text;
        EXPECT_LE(word.Bottom, height - c.Margins[3] * PointsPerCm + Slack) << word.Text;
      }
    }
    EXPECT_EQ(next, 10000 + 12 * (4 + 90 + 72));
  }
}

// A print put a table's heading at the foot of a page and the table on the
// next. Report parts as the analyses write them (a heading, lines of text,
// a table of a heading row and body rows, a closing line), with the page
// ends falling at every place of a part in turn: each table's heading line
// (the line above it) and heading row stand on the page of its first body
// row.
TEST(HtmlPanePrint, ATablesHeadingStaysWithItsTable) {
  InstallDocumentParser();
  for (const int rows : {2, 40}) {
    for (int lines = 1; lines <= 6; ++lines) {
      SCOPED_TRACE(std::to_string(lines) + " lines of text, " + std::to_string(rows) + " rows");
      TTextTable doc;
      for (int part = 0; part < 8; ++part) {
        const std::string p = std::to_string(10 + part);
        doc.AddFormattedLine("Part" + p, clBlack, clWhite, taLeftJustify, fsBold, 0);
        for (int l = 0; l < lines + part % 3; ++l) doc.AddLine("text" + p + " line" + std::to_string(l));
        doc.AddLine("Heading" + p);
        doc.BeginTable(1);
        doc.AddLine("Group" + p + "~Median~P");
        for (int r = 0; r < rows; ++r) doc.AddLine("Row" + p + "x" + std::to_string(10 + r) + "~1.5~0.05");
        doc.EndTable();
        doc.AddLine("closing" + p);
      }
      const std::string report = doc.HTMLStream()->DataString();
      TPdfPrinter pdf("quill_print_headings.pdf", QPageSize::A5);
      THtmlPane pane;
      pane.resize(700, 500);
      TMemoryStream stream(report);
      pane.LoadFromMemoryStream(stream, "");
      double ratio = 0;
      const int counted = pane.CountPrintPages(ratio);
      pane.PrintPages(1, counted);
      ASSERT_EQ(PdfPages(pdf.File), counted);
      std::map<std::string, int> pageOf;
      for (int page = 1; page <= counted; ++page) {
        double height = 0;
        for (const TWord& word : PdfWords(pdf.File, page, height)) {
          // No line on two pages (a heading line moved along is not left
          // behind; the heading rows, "Group..", repeat on each page).
          if (word.Text.rfind("Heading", 0) == 0 || word.Text.rfind("Row", 0) == 0) {
            EXPECT_EQ(pageOf.count(word.Text), 0u) << word.Text;
          }
          pageOf.emplace(word.Text, page);
        }
      }
      for (int part = 0; part < 8; ++part) {
        const std::string p = std::to_string(10 + part);
        ASSERT_TRUE(pageOf.count("Heading" + p) && pageOf.count("Group" + p) && pageOf.count("Row" + p + "x10"))
            << "part " << p;
        EXPECT_EQ(pageOf["Heading" + p], pageOf["Row" + p + "x10"]) << "part " << p;
        EXPECT_EQ(pageOf["Group" + p], pageOf["Row" + p + "x10"]) << "part " << p;
      }
    }
  }
}

// A group's bold heading ("Group: 8") stood alone at a page's foot when the
// line after it went to the next page. Parts of a heading and lines of
// text, the page ends falling at every place of a part in turn: each
// heading is printed on the page of the line after it.
TEST(HtmlPanePrint, AHeadingStaysWithTheLineAfterIt) {
  InstallDocumentParser();
  for (int lines = 1; lines <= 8; ++lines) {
    SCOPED_TRACE(std::to_string(lines) + " lines of text");
    TTextTable doc;
    for (int part = 0; part < 12; ++part) {
      const std::string p = std::to_string(10 + part);
      doc.AddFormattedLine("Group" + p, clBlack, clWhite, taLeftJustify, fsBold, 0);
      doc.AddLine("first" + p);
      for (int l = 0; l < lines + part % 4; ++l) doc.AddLine("text" + p + "x" + std::to_string(l));
    }
    const std::string report = doc.HTMLStream()->DataString();
    TPdfPrinter pdf("quill_print_group_headings.pdf", QPageSize::A6);
    THtmlPane pane;
    pane.resize(700, 500);
    TMemoryStream stream(report);
    pane.LoadFromMemoryStream(stream, "");
    double ratio = 0;
    const int counted = pane.CountPrintPages(ratio);
    ASSERT_GT(counted, 2);
    pane.PrintPages(1, counted);
    ASSERT_EQ(PdfPages(pdf.File), counted);
    std::map<std::string, int> pageOf;
    for (int page = 1; page <= counted; ++page) {
      double height = 0;
      for (const TWord& word : PdfWords(pdf.File, page, height)) {
        EXPECT_EQ(pageOf.count(word.Text), 0u) << word.Text;  // nothing printed twice
        pageOf.emplace(word.Text, page);
      }
    }
    for (int part = 0; part < 12; ++part) {
      const std::string p = std::to_string(10 + part);
      ASSERT_TRUE(pageOf.count("Group" + p) && pageOf.count("first" + p)) << "part " << p;
      EXPECT_EQ(pageOf["Group" + p], pageOf["first" + p]) << "part " << p;
    }
  }
}

TEST(HtmlPanePrint, AnEmptyViewerCountsNoPagesAndPrintsNoFile) {
  TPdfPrinter pdf("quill_print_empty.pdf");
  THtmlPane pane;
  pane.PrintWidthRatio = 1.25;  // as a previous count left it
  double ratio = -1;
  EXPECT_EQ(pane.CountPrintPages(ratio), 0);
  EXPECT_DOUBLE_EQ(ratio, 1.25);
  pane.PrintPages(1, 9999);
  EXPECT_EQ(pane.PrintPageNumber, 0);
  EXPECT_FALSE(std::filesystem::exists(pdf.File));
}

// A section whose print copy reads data the document's own section owns,
// as pictures of the document are shared with its print copies.
struct TShared {
  bool Alive = true;
  int ReadsAfterFree = 0;
};
class TSharingSection : public TLineSection {
public:
  TSharingSection(TSectionList* document, std::shared_ptr<TShared> shared, bool copy)
      : TLineSection(document, 20, "Shared"), Shared(std::move(shared)), IsCopy(copy) {}
  ~TSharingSection() override {
    if (!IsCopy) Shared->Alive = false;
  }
  std::shared_ptr<TShared> Shared;
  bool IsCopy;
  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override {
    return std::make_unique<TSharingSection>(document, Shared, true);
  }
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int ox, int oy) override {
    if (IsCopy && !Shared->Alive) ++Shared->ReadsAfterFree;
    return TLineSection::Paint(canvas, clip, indents, x, ox, oy);
  }
};

TEST(HtmlPanePrint, ALoadDuringARunWaitsUntilTheRunEnds) {
  TPdfPrinter pdf("quill_print_load.pdf");
  auto shared = std::make_shared<TShared>();
  THtmlPane pane;
  pane.Parser = [&](THtmlPane&, TSectionList& root, const std::string& source, bool) {
    if (source == "shared")
      for (int i = 0; i < 200; ++i) root.Add(std::make_unique<TSharingSection>(&root, shared, false), 0);
    else
      AddLines(root, 3, 20);
    return TParseResult{};
  };
  pane.LoadDocumentText("shared", "", false);
  std::vector<int> pages;
  pane.OnPagePrinting = [&](THtmlPane& p, int page, bool&) {
    pages.push_back(page);
    // What a message handled between pages may do: show another document.
    if (page == 1) {
      p.ClearDocument();
      p.LoadDocumentText("other", "", false);
      EXPECT_TRUE(shared->Alive);
      EXPECT_EQ(p.DocumentSource, "shared");
    }
  };
  pane.PrintPages(1, 9999);
  EXPECT_EQ(pages, (std::vector<int>{0, 1, 1, 2, 3, 4, 5}));  // 200 lines of 20: 5 pages
  EXPECT_EQ(shared->ReadsAfterFree, 0);
  // Once the run is over the load is carried out.
  EXPECT_FALSE(shared->Alive);
  EXPECT_EQ(pane.DocumentSource, "other");
  EXPECT_EQ(pane.SectionList->Count(), 3);
  EXPECT_EQ(PdfPages(pdf.File), 5);
}

TEST(HtmlPanePrint, AStreamLoadedDuringARunAnnouncesItsRefreshOnceItIsShown) {
  TPdfPrinter pdf("quill_print_refresh.pdf");
  THtmlPane pane;
  // Every document asks to be followed by the page of its own name.
  pane.Parser = [](THtmlPane& viewer, TSectionList& root, const std::string& source, bool plain) {
    viewer.MetaRefreshDelay = 1;
    viewer.MetaRefreshURL = source;
    return LinesParser(viewer, root, source == "120,20" ? source : "3,20", plain);
  };
  std::vector<std::string> refreshes;
  pane.OnMetaRefresh = [&](THtmlPane& p, int, const std::string& url) {
    refreshes.push_back(url + (p.PrintRunning() ? " while printing" : ""));
  };
  pane.LoadFromMemoryStream(TMemoryStream(std::string("120,20")), "");
  bool loaded = false;
  pane.OnPagePrinting = [&](THtmlPane& p, int page, bool&) {
    if (page != 1 || loaded) return;
    loaded = true;
    p.LoadFromMemoryStream(TMemoryStream(std::string("next")), "");
  };
  pane.PrintPages(1, 9999);
  EXPECT_EQ(refreshes, (std::vector<std::string>{"120,20", "next"}));
  EXPECT_EQ(pane.DocumentSource, "next");
}

TEST(HtmlPanePrint, HtmlHeadersAndFootersShowOnEveryPage) {
  TPdfPrinter pdf("quill_print_headers.pdf");
  THtmlPane pane;
  pane.Parser = BandsAndLinesParser;
  pane.LoadDocumentText("100,20", "", false);
  std::vector<std::string> asked;
  pane.OnPrintHTMLHeader = [&](THtmlPane&, THtmlPane& hf, int page, bool last, int& xl, int&, bool&) {
    asked.push_back(std::to_string(page) + (last ? " last" : ""));
    hf.LoadDocumentText("Page " + std::to_string(page), "", false);
    xl += 50;
  };
  pane.OnPrintHTMLFooter = [&](THtmlPane&, THtmlPane& hf, int page, bool, int&, int&, bool&) {
    hf.LoadDocumentText("Page end " + std::to_string(page), "", false);
  };
  pane.PrintPages(1, 9999);
  ASSERT_EQ(PdfPages(pdf.File), 3);  // 48 lines a page
  EXPECT_EQ(asked, (std::vector<std::string>{"1", "2", "3 last"}));
  for (int page = 1; page <= 3; ++page) {
    const std::vector<std::string> lines = PdfLines(pdf.File, page);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Page " + std::to_string(page));
    EXPECT_EQ(lines[1], LineText(48 * (page - 1) + 1));
    EXPECT_EQ(lines.back(), "Page end " + std::to_string(page));
  }
}

// Page (1-based) of a PDF file as pdftoppm renders it at 96 dpi, where one
// logical unit of a run at print scale 1 is one pixel.
QImage PdfPageImage(const std::string& file, int page) {
  const std::string prefix = file + "-page";
  const std::string p = std::to_string(page);
  CommandOutput("pdftoppm -r 96 -png -singlefile -f " + p + " -l " + p + " '" + file + "' '" + prefix + "'");
  QImage image(QString::fromStdString(prefix + ".png"));
  std::filesystem::remove(prefix + ".png");
  return image;
}

bool Near(QRgb a, QRgb b) {
  return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 && std::abs(qBlue(a) - qBlue(b)) < 40;
}

TEST(HtmlPanePrint, TheBackgroundPictureIsTiledUnderTheTextOfEveryPrintedPage) {
  // A 16 x 16 picture in four quarters, red, blue, green and yellow, behind
  // 120 paragraphs (three pages).
  const auto dir = std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-quill_print_background");
  std::filesystem::create_directories(dir);
  const QRgb quarters[2][2] = {{qRgb(255, 0, 0), qRgb(0, 0, 255)}, {qRgb(0, 160, 0), qRgb(255, 255, 0)}};
  QImage tile(16, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) tile.setPixel(x, y, quarters[y / 8][x / 8]);
  ASSERT_TRUE(tile.save(QString::fromStdString((dir / "tile.png").string())));
  {
    std::ofstream page(dir / "page.htm");
    page << "<body background=\"tile.png\">";
    for (int i = 1; i <= 120; ++i) page << "<p>Paragraph " << i << "</p>";
  }
  InstallDocumentParser();
  for (bool printBackground : {true, false}) {
    TPdfPrinter pdf("quill_print_background.pdf");
    THtmlPane pane;
    pane.resize(700, 500);
    pane.LoadFileAs((dir / "page.htm").string(), 0);
    if (printBackground) pane.SetHtOptions(pane.htOptions | htPrintBackground);
    pane.PrintPages(1, 9999);
    const int pages = PdfPages(pdf.File);
    ASSERT_GE(pages, 2);
    for (int page = 1; page <= pages; ++page) {
      const QImage image = PdfPageImage(pdf.File, page);
      ASSERT_FALSE(image.isNull());
      if (const char* shot = std::getenv("QUILL_SHOT"); shot && printBackground && page == 1) image.save(shot);
      // The tiles start at the printable area's corner, 2 cm (76 pixels)
      // in, on every page; the margins stay white. Right of the text.
      constexpr int Corner = 76;
      for (int row : {0, 20, 55})
        for (int column : {25, 38})
          for (int qy : {0, 1})
            for (int qx : {0, 1}) {
              const int x = Corner + 16 * column + 8 * qx + 4, y = Corner + 16 * row + 8 * qy + 4;
              const QRgb want = printBackground ? quarters[qy][qx] : qRgb(255, 255, 255);
              EXPECT_TRUE(Near(image.pixel(x, y), want))
                  << "page " << page << " at " << x << "," << y << ": " << std::hex << image.pixel(x, y);
            }
      EXPECT_TRUE(Near(image.pixel(Corner / 2, Corner / 2), qRgb(255, 255, 255)));
      EXPECT_TRUE(Near(image.pixel(Corner + 600, image.height() - Corner / 2), qRgb(255, 255, 255)));
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(HtmlPanePrint, HtmlHeadersAndFootersPrintTheirBackgroundPictures) {
  // The header's picture is red left of blue, the footer's green above
  // yellow, each 16 x 16, so that every tile's corner shows.
  const auto dir = std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-quill_print_bands");
  std::filesystem::create_directories(dir);
  const QRgb red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255), green = qRgb(0, 160, 0), yellow = qRgb(255, 255, 0);
  QImage across(16, 16, QImage::Format_RGB32), down(16, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      across.setPixel(x, y, x < 8 ? red : blue);
      down.setPixel(x, y, y < 8 ? green : yellow);
    }
  ASSERT_TRUE(across.save(QString::fromStdString((dir / "across.png").string())));
  ASSERT_TRUE(down.save(QString::fromStdString((dir / "down.png").string())));
  std::ofstream(dir / "header.htm") << "<body background=across.png><p>Header</p>";
  std::ofstream(dir / "footer.htm") << "<body background=down.png><p>Footer</p>";
  InstallDocumentParser();
  TPdfPrinter pdf("quill_print_bands.pdf");
  THtmlPane pane;
  pane.resize(700, 500);
  pane.LoadDocumentText("<p>Body</p>", "", false);
  constexpr int Shift = 50;  // the header starts this far right of the margin
  pane.OnPrintHTMLHeader = [&](THtmlPane&, THtmlPane& hf, int, bool, int& xl, int&, bool&) {
    hf.LoadFileAs((dir / "header.htm").string(), 0);
    xl += Shift;
  };
  pane.OnPrintHTMLFooter = [&](THtmlPane&, THtmlPane& hf, int, bool, int&, int&, bool&) {
    hf.LoadFileAs((dir / "footer.htm").string(), 0);
  };
  pane.PrintPages(1, 1);
  const QImage image = PdfPageImage(pdf.File, 1);
  ASSERT_FALSE(image.isNull());
  if (const char* shot = std::getenv("QUILL_SHOT")) image.save(shot);
  // The margins are 2 cm (76 pixels); the header sits on the top one, the
  // footer below the bottom one, each from its own left edge, right of its
  // text.
  constexpr int Corner = 76;
  const int headerLeft = Corner + Shift, footerTop = image.height() - Corner;
  for (int column : {20, 30})
    for (int half : {0, 1}) {
      const int x = headerLeft + 16 * column + 8 * half + 4;
      EXPECT_TRUE(Near(image.pixel(x, Corner - 4), half ? blue : red)) << "header at " << x;
    }
  for (int row : {0, 1})
    for (int half : {0, 1}) {
      const int y = footerTop + 16 * row + 8 * half + 4;
      EXPECT_TRUE(Near(image.pixel(Corner + 400, y), half ? yellow : green)) << "footer at " << y;
    }
  // Their text shows over the tiles.
  auto dark = [&](int left, int top) {
    int n = 0;
    for (int y = top; y < top + 30; ++y)
      for (int x = left; x < left + 80; ++x) {
        const QRgb p = image.pixel(x, y);
        n += std::max({qRed(p), qGreen(p), qBlue(p)}) < 100;
      }
    return n;
  };
  EXPECT_GT(dark(headerLeft, Corner - 34), 20);
  EXPECT_GT(dark(Corner, footerTop), 20);
  // Nothing left of the header's edge or right of the printed width.
  EXPECT_TRUE(Near(image.pixel(headerLeft - 20, Corner - 4), qRgb(255, 255, 255)));
  EXPECT_TRUE(Near(image.pixel(image.width() - Corner / 2, Corner - 4), qRgb(255, 255, 255)));
  EXPECT_TRUE(Near(image.pixel(image.width() - Corner / 2, footerTop + 4), qRgb(255, 255, 255)));
  std::filesystem::remove_all(dir);
}

// A host may clear a header or footer handler between pages (here from
// OnPagePrinting once page 1 is out): that band is left off the later
// pages, and the rest of the run prints.
TEST(HtmlPanePrint, AHeaderOrFooterClearedDuringARunIsLeftOffTheLaterPages) {
  const std::vector<std::string> bands{"Top", "Bottom", "Page", "Page end"};
  for (size_t cleared = 0; cleared < bands.size(); ++cleared) {
    TPdfPrinter pdf("quill_print_cleared.pdf");
    THtmlPane pane;
    pane.Parser = BandsAndLinesParser;
    pane.LoadDocumentText("100,20", "", false);
    pane.OnPrintHeader = [](THtmlPane&, TCanvas& c, int page, int, int, bool&) {
      c.Font.Height = 14;  // logical units
      c.TextOut(0, 0, "Top " + std::to_string(page));
    };
    pane.OnPrintFooter = [](THtmlPane&, TCanvas& c, int page, int, int, bool&) {
      c.Font.Height = 14;  // logical units
      c.TextOut(0, 0, "Bottom " + std::to_string(page));
    };
    pane.OnPrintHTMLHeader = [](THtmlPane&, THtmlPane& hf, int page, bool, int&, int&, bool&) {
      hf.LoadDocumentText("Page " + std::to_string(page), "", false);
    };
    pane.OnPrintHTMLFooter = [](THtmlPane&, THtmlPane& hf, int page, bool, int& xl, int&, bool&) {
      hf.LoadDocumentText("Page end " + std::to_string(page), "", false);
      xl += 300;  // clear of the plain footer
    };
    int afterFirst = 0;
    pane.OnPagePrinting = [&](THtmlPane& p, int page, bool&) {
      if (page != 1 || ++afterFirst != 2) return;  // once page 1 is printed
      switch (cleared) {
        case 0: p.OnPrintHeader = nullptr; break;
        case 1: p.OnPrintFooter = nullptr; break;
        case 2: p.OnPrintHTMLHeader = nullptr; break;
        default: p.OnPrintHTMLFooter = nullptr; break;
      }
    };
    EXPECT_NO_THROW(pane.PrintPages(1, 9999)) << bands[cleared];
    ASSERT_EQ(PdfPages(pdf.File), 3) << bands[cleared];
    for (int page = 1; page <= 3; ++page) {
      // The texts on the page; pdftotext sets texts that share a line
      // apart by a run of spaces.
      std::set<std::string> texts;
      for (const std::string& line : PdfLines(pdf.File, page))
        for (size_t at = 0; at < line.size();) {
          const size_t gap = std::min(line.find("  ", at), line.size());
          texts.insert(line.substr(at, gap - at));
          at = std::min(line.find_first_not_of(' ', gap), line.size());
        }
      for (size_t band = 0; band < bands.size(); ++band) {
        const std::string want = bands[band] + " " + std::to_string(page);
        EXPECT_EQ(texts.count(want), band != cleared || page == 1 ? 1u : 0u)
            << bands[cleared] << " cleared, page " << page << ": " << want;
      }
      EXPECT_EQ(texts.count(LineText(48 * (page - 1) + 1)), 1u) << page;
    }
  }
}

TEST(HtmlPanePrint, ScaleIsClampedAndTheHeaderViewerTakesTheDefaults) {
  THtmlPane pane;
  pane.SetPrintScale(10);
  EXPECT_EQ(pane.PrintScale, 4.0);
  pane.SetPrintScale(0.1);
  EXPECT_EQ(pane.PrintScale, 0.25);
  pane.DefFontName = "Arial";
  pane.DefFontSize = 9;
  pane.MarginHeight = 7;
  auto hf = pane.CreateHeaderFooterViewer();
  EXPECT_FALSE(hf->isVisible());
  EXPECT_EQ(hf->DefFontName, "Arial");
  EXPECT_EQ(hf->DefFontSize, 9);
  EXPECT_EQ(hf->MarginHeight, 0);
  EXPECT_TRUE(hf->SectionList->PrintBackgrounds);
}

// The texts drawn on a recorded page.
std::vector<std::string> PageTexts(const TMetafile& page) {
  TTestCanvas canvas;
  PlayMetafile(canvas, page, {0, 0, 1000, 1414});
  std::vector<std::string> texts;
  for (const std::string& c : canvas.Calls)
    if (c.rfind("Text ", 0) == 0) {
      const size_t a = c.find('"'), b = c.find('"', a + 1);
      texts.push_back(c.substr(a + 1, b - a - 1));
    }
  return texts;
}

TEST(HtmlPanePrint, FormControlsPrintWithTheirValues) {
  InstallDocumentParser();
  TPdfPrinter pdf("quill_print_form.pdf");
  THtmlPane pane;
  pane.resize(600, 400);
  pane.show();
  TMemoryStream html(std::string(
      "<form><p>Station <input name=s value=\"Riverside\"> <input type=checkbox checked> "
      "<input type=radio name=r checked> <input type=radio name=r></p>"
      "<p><select multiple size=3><option>Nitrate<option>Phosphate</select> "
      "<select><option>Monthly</select> <textarea rows=2>Notes here</textarea> "
      "<input type=submit value=\"Send data\"></p></form>"));
  pane.LoadFromMemoryStream(html, "");
  pane.PaintPanel->repaint();
  // Check marks from a recorded page: the tick and one radio dot.
  TMetaFilePrinter mf;
  ASSERT_EQ(pane.PrintToMetaFilePrinter(mf, false), 1);
  TTestCanvas canvas;
  PlayMetafile(canvas, *mf.Pages.at(0), {0, 0, 1000, 1414});
  int ticks = 0, ellipses = 0;
  for (const std::string& c : canvas.Calls) {
    // The tick: three points in black (the frames' bevels are grey).
    if (c.rfind("Polyline", 0) == 0 && std::count(c.begin(), c.end(), ',') == 3 &&
        c.find("pen=000000") != std::string::npos)
      ++ticks;
    if (c.rfind("Ellipse", 0) == 0) ++ellipses;
  }
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(ellipses, 3);  // two circles, one dot
  const std::vector<std::string> texts = PageTexts(*mf.Pages.at(0));
  for (const char* text : {"Riverside", "Nitrate", "Phosphate", "Monthly", "Notes here"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
  // On paper the words show as text (the button as its picture).
  double ratio = 0;
  const int pages = pane.CountPrintPages(ratio);
  pane.PrintPages(1, pages);
  std::string all;
  for (const std::string& line : PdfLines(pdf.File, 1)) all += line + "\n";
  for (const char* text : {"Station", "Riverside", "Nitrate", "Phosphate", "Monthly", "Notes here"})
    EXPECT_NE(all.find(text), std::string::npos) << text << " in " << all;
}

TEST(HtmlPanePrint, PanelsPrintThroughTheHostOrAsTheirAlternativeText) {
  InstallDocumentParser();
  TPdfPrinter pdf("quill_print_panels.pdf");
  THtmlPane pane;
  pane.resize(600, 400);
  pane.OnPanelCreate = [](THtmlPane&, const std::string& name, const std::string&, const std::string&,
                          ThvPanel* panel) {
    if (name == "drawn") panel->resize(80, 40);
  };
  pane.show();
  TMemoryStream html(std::string("<p>Chart <panel name=drawn> and <panel width=150 height=60 "
                                 "alt=\"Discharge at the weir\"></p>"));
  pane.LoadFromMemoryStream(html, "");
  pane.PaintPanel->repaint();
  QSize painted;
  pane.OnPanelPrint = [&](THtmlPane&, ThvPanel* panel, QImage& image) {
    painted = image.size();
    EXPECT_EQ(panel->size(), image.size());
    image.fill(Qt::red);
  };
  TMetaFilePrinter mf;
  ASSERT_EQ(pane.PrintToMetaFilePrinter(mf, false), 1);
  TTestCanvas canvas;
  PlayMetafile(canvas, *mf.Pages.at(0), {0, 0, 1000, 1414});
  int images = 0;
  for (const std::string& c : canvas.Calls)
    if (c.rfind("Image", 0) == 0) ++images;
  EXPECT_EQ(images, 2);
  EXPECT_FALSE(painted.isEmpty());
  // The source panels keep their sizes on the screen.
  EXPECT_EQ(PanelWidgetOf(*pane.SectionList->Panels.at(0)->Panel)->size(), QSize(80, 40));
  // Without a painter a panel shows its alternative text on paper.
  pane.OnPanelPrint = nullptr;
  double ratio = 0;
  pane.PrintPages(1, pane.CountPrintPages(ratio));
  std::string all;
  for (const std::string& line : PdfLines(pdf.File, 1)) all += line + " ";
  EXPECT_NE(all.find("Discharge"), std::string::npos) << all;
  EXPECT_NE(all.find("Chart"), std::string::npos) << all;
}

struct TPreviewFixture : ::testing::Test {
  TTestModalUI UI;
  TPdfPrinter Pdf{"quill_preview_test.pdf"};
  THtmlPane Pane;
  void Load(const std::string& document) {
    Pane.Parser = LinesParser;
    Pane.resize(500, 400);
    Pane.LoadDocumentText(document, "", false);
  }
};

TEST_F(TPreviewFixture, ThePreviewShowsThePagesThatPrint) {
  Load("130,20");
  double ratio = 0;
  const int counted = Pane.CountPrintPages(ratio);
  bool abort = true;
  auto form = TPreviewForm::CreateForViewer(nullptr, Pane, abort);
  EXPECT_FALSE(abort);
  EXPECT_FALSE(Pane.OnPagePrinting);  // the status form let go of it
  ASSERT_EQ(form->PageCount(), counted);
  Pane.PrintPages(1, counted);
  ASSERT_EQ(PdfPages(Pdf.File), counted);
  for (int page = 1; page <= counted; ++page)
    EXPECT_EQ(PageTexts(*form->MFPrinter->PageAt(page - 1)), PdfLines(Pdf.File, page)) << page;

  // Paging through the preview.
  form->resize(900, 700);
  form->BeforeShow();
  EXPECT_EQ(form->CurPageLabel->text().toStdString(), "Page 1 of 3");
  EXPECT_FALSE(form->PrevPageBut->isEnabled());
  EXPECT_TRUE(form->NextPageBut->isEnabled());
  form->LastPageSpeed->click();
  EXPECT_EQ(form->CurrentPage, 2);
  EXPECT_FALSE(form->NextPageSpeed->isEnabled());
  EXPECT_TRUE(form->FirstPageSpeed->isEnabled());
  UI.AnswerModal([](TModalForm& f) {
    static_cast<TGoPageForm&>(f).PageNum->setValue(2);
    return static_cast<int>(mrOk);
  });
  form->PageNumSpeed->click();
  EXPECT_EQ(form->CurrentPage, 1);
  EXPECT_EQ(UI.Log.back(), "ShowModal GoPageForm");

  // Printing a page range from the preview goes through the viewer.
  UI.AnswerPrint([](TPrintDialogRequest& r) {
    EXPECT_EQ(r.MaxPage, 9999);
    r.AllPages = false;
    r.FromPage = 2;
    r.ToPage = 3;
    return true;
  });
  form->PrintBut->click();
  ASSERT_EQ(PdfPages(Pdf.File), 2);
  EXPECT_EQ(PdfLines(Pdf.File, 1), PageTexts(*form->MFPrinter->PageAt(1)));
}

TEST_F(TPreviewFixture, AOnePageDocumentDisablesPagingAndZoomClicksStop) {
  Load("3,20");
  bool abort = true;
  auto form = TPreviewForm::CreateForViewer(nullptr, Pane, abort);
  ASSERT_EQ(form->PageCount(), 1);
  form->resize(900, 700);
  form->BeforeShow();
  for (QWidget* w : std::initializer_list<QWidget*>{form->NextPageBut, form->PrevPageBut, form->FirstPageSpeed,
                                                    form->PrevPageSpeed, form->NextPageSpeed, form->LastPageSpeed,
                                                    form->PageNumSpeed})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  form->TwoPageBut->click();
  EXPECT_FALSE(form->PagePanel2->isHidden());
  EXPECT_EQ(form->PagePanel2->size(), form->PagePanel->size());

  // The page panel has the sheet's proportions at the zoom chosen.
  form->ZoomBox->setCurrentIndex(6);  // 100%
  form->ZoomBoxChange();
  EXPECT_DOUBLE_EQ(form->Zoom, 1.0);
  const TMetaFilePrinter& mf = *form->MFPrinter;
  const int ppi = form->FormPixelsPerInch();
  EXPECT_EQ(form->PagePanel->height(), static_cast<int>(ppi * 1.0 * mf.PhysicalHeight / mf.PixelsPerInchY));
  EXPECT_EQ(form->ZoomLabel->text().toStdString(), "100%");
  EXPECT_TRUE(form->OnePageBut->isChecked());

  for (int i = 0; i < 12; ++i) form->ZoomClick(true, false, 10, 10);
  EXPECT_GE(form->Zoom, 20.0);
  EXPECT_LT(form->Zoom, 30.0);
  const double top = form->Zoom;
  form->ZoomClick(true, false, 10, 10);
  EXPECT_EQ(form->Zoom, top);
  EXPECT_EQ(form->ZoomBox->currentIndex(), 2);  // "Custom"
  for (int i = 0; i < 30; ++i) form->ZoomClick(false, true, 10, 10);
  EXPECT_LE(form->Zoom, 0.1);
  EXPECT_GT(form->Zoom, 0.1 / 1.5);
}

TEST_F(TPreviewFixture, CancellingWhileFormattingAbortsThePreview) {
  Load("400,20");
  TPrnStatusForm status;
  int pagesSeen = 0;
  // The click arrives through the messages processed between pages.
  QTimer::singleShot(0, [&] { status.CancelButton->click(); });
  TMetaFilePrinter mf;
  bool abort = false;
  status.RunPreview(Pane, mf, abort);
  pagesSeen = mf.GetPageCount();
  // The messages processed after the layout bring the click: the run
  // stops before its first page is drawn.
  EXPECT_TRUE(abort);
  EXPECT_EQ(pagesSeen, 0);  // 400 lines make 9 pages
  EXPECT_FALSE(Pane.OnPagePrinting);
  EXPECT_EQ(status.StatusLabel->text().toStdString(), "Formating");
}

std::vector<std::string> Warnings;
void CollectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtDebugMsg && type != QtInfoMsg) Warnings.push_back(text.toStdString());
}

TEST(PrintForms, TheFormsBuildWithEveryHandlerTheirConnectionsName) {
  Warnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(CollectWarnings);
  {
    TPreviewForm preview;
    TPrnStatusForm status;
    TGoPageForm goPage;
    EXPECT_EQ(preview.FormName(), "PreviewForm");
    EXPECT_EQ(preview.windowTitle().toStdString(), "Preview Form");
    EXPECT_EQ(preview.ZoomBox->count(), 12);
    EXPECT_EQ(status.StatusLabel->text().toStdString(), "Status");
    EXPECT_EQ(goPage.windowTitle().toStdString(), "Go to Page Number");
  }
  qInstallMessageHandler(previous);
  EXPECT_TRUE(Warnings.empty()) << Warnings.front();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
