// Saving and copying the result document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "Clipboard.h"
#include "Metafile.h"
#include "MetafileCanvas.h"
#include "ReportFixture.h"
#include "ReportText.h"
#include "Streams.h"
#include "TestClipboard.h"
#include "TestModalUI.h"
#include "TextUtils.h"
#include "Tolerance.h"

namespace fs = std::filesystem;

namespace {
// A graph-like metafile of the given natural size, saved as fileName.
void WriteMetafile(const std::string& fileName, int width, int height) {
  TFixedFontMetrics metrics(96);
  TMetafile picture;
  picture.Width = width;
  picture.Height = height;
  {
    TMetafileCanvas canvas(picture, metrics, "", "Quillorane graph");
    canvas.Rectangle(10, 10, width - 10, height - 10);
  }
  picture.SaveToFile(fileName);
}

// Installs a PNG drawer for one test.
struct TScopedPngDrawer {
  explicit TScopedPngDrawer(TPngPictureDrawer drawer) { SetPngPictureDrawer(std::move(drawer)); }
  ~TScopedPngDrawer() { SetPngPictureDrawer(nullptr); }
};

// A drawer that draws only files holding "drawable" (as "png") and real
// metafiles (as "PNG of <name>"), and records what it was asked.
TPngPictureDrawer RecordingDrawer(std::vector<std::string>& asked) {
  return [&asked](const std::string& picture, std::string& png) {
    asked.push_back(picture);
    const std::string bytes = ReadFileBytes(picture);
    if (bytes == "drawable") {
      png = "png";
      return true;
    }
    TMetafile metafile;
    try {
      metafile.LoadFromFile(picture);
    } catch (const std::exception&) {
      return false;
    }
    png = "PNG of " + std::filesystem::path(picture).filename().string();
    return true;
  };
}

const std::string kEmptyTextRtf = "{\\f2\\fs20\\cf0\\ql } \\par";
const std::string kWorkedExampleText =
    "Mann-Kendall trend test \r\nValue = 3 mg/L & x2 \r\n  Site\tN\tP\r\n  A\t12\t0.05\r\n  B\t\t7\r\n\r\n  \r\n";

class OutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetUpDocument(Doc);
    Folder = fs::temp_directory_path() / ("quill-report-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }
  std::string Path(const std::string& name) const { return (Folder / name).string(); }

  TTestModalUI UI;
  TTestClipboard Clip;
  TTextTable Doc;
  fs::path Folder;
};
}  // namespace

TEST_F(OutputTest, CopyingAnEmptyDocumentPutsThreeFormats) {
  Doc.CopyToClipboard();
  EXPECT_EQ(Clip.Log, std::vector<std::string>{"Set HTML Format,Text,Rich Text Format"});
  std::vector<std::string> html = DefaultHead();
  html.insert(html.end(), {"<p></p>", "</p>", "</body>", "</html>"});
  EXPECT_EQ(Clip.GetFormat(TClipboardFormat::Html), BuildHtmlClipboardHeader(Joined(html, "")));
  // The text and the rich text open with the page's heading too.
  const std::string heading = "Quillorane 5/03/24";
  EXPECT_EQ(Clip.GetFormat(TClipboardFormat::Text), heading + "\r\n\r\n");
  std::vector<std::string> rtf = TTextTable::RtfHead();
  rtf.insert(rtf.end(), {"{\\f2\\fs24\\cf0\\ql\\b " + heading + "} \\par", kEmptyTextRtf, "} "});
  EXPECT_EQ(Clip.GetFormat(TClipboardFormat::Rtf), Joined(rtf, "\r\n"));
  EXPECT_EQ(UI.WaitCount, 1);
}

TEST_F(OutputTest, ClipboardTextSeparatesCellsByTabOrTilde) {
  Replay(Doc, WorkedExample());
  Doc.SetFilename("/data/river.csv");
  Doc.CopyToClipboard();
  const std::string heading = "Quillorane 5/03/24\r\nFile: /data/river.csv\r\n";
  EXPECT_EQ(Clip.GetFormat(TClipboardFormat::Text),
            heading + "Mann-Kendall trend test\r\nValue = 3 mg/L & x2\r\nSite\tN\tP\r\nA\t12\t0.05\r\nB\t\t7\r\n\r\n");
  Doc.Separator = 1;
  Doc.CopyToClipboard();
  EXPECT_EQ(Clip.GetFormat(TClipboardFormat::Text),
            heading + "Mann-Kendall trend test\r\nValue = 3 mg/L & x2\r\nSite~N~P\r\nA~12~0.05\r\nB~~7\r\n\r\n\r\n");
}

TEST_F(OutputTest, ClipboardFailureReachesTheCaller) {
  Clip.FailNextCall(5);
  EXPECT_THROW(Doc.CopyToClipboard(), EClipboardError);
  EXPECT_EQ(UI.WaitDepth, 0);
  EXPECT_FALSE(Clip.HasFormat(TClipboardFormat::Text));
}

// Saved RTF and text files open with the heading the page shows: program
// and date, and the data file (they used to say neither, so a saved report
// did not tell which data it came from). The clipboard's RTF stays as the
// document's body.
TEST_F(OutputTest, RtfAndTextFilesHoldTheDocument) {
  Doc.SetFilename("/data/river {a}.csv");
  Replay(Doc, WorkedExample());
  Doc.SaveToFile(Path("r.rtf"), rfRtf);
  const std::string rtf = ReadFileBytes(Path("r.rtf"));
  EXPECT_EQ(rtf, Doc.RtfText(true));
  std::string heading;
  for (const std::string& line : TTextTable::RtfHead()) heading += line + "\r\n";
  heading += "{\\f2\\fs24\\cf0\\ql\\b Quillorane 5/03/24} \\par\r\n"
             "{\\f2\\fs24\\cf0\\ql\\b File: /data/river \\{a\\}.csv} \\par\r\n";
  EXPECT_EQ(rtf.substr(0, heading.size()), heading);
  EXPECT_EQ(Doc.RtfText(), rtf.substr(0, rtf.find("{\\f2\\fs24")) + rtf.substr(heading.size()));
  // Saving again adds a second empty paragraph; the text is read from the RTF.
  Doc.SaveToFile(Path("r.txt"), rfText);
  EXPECT_EQ(ReadFileBytes(Path("r.txt")),
            "Quillorane 5/03/24 \r\nFile: /data/river {a}.csv \r\n" + kWorkedExampleText + " \r\n");
  EXPECT_EQ(Doc.TabLines().end()[-1], "");
  EXPECT_EQ(Doc.TabLines().end()[-2], "");
}

// Saving as text went through a file "tmp" in the current folder, which
// overwrote a user's file of that name and failed in a read-only folder.
TEST_F(OutputTest, TextSavingLeavesTheCurrentFolderAlone) {
  const fs::path previous = fs::current_path();
  fs::create_directories(Folder / "work");
  fs::current_path(Folder / "work");
  WriteFileBytes("tmp", "the user's own file");
  Doc.AddLine("x");
  Doc.SaveToFile(Path("x.txt"), rfText);
  const std::string tmp = ReadFileBytes("tmp");
  fs::current_path(previous);
  EXPECT_EQ(tmp, "the user's own file");
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder / "work"), fs::directory_iterator{}), 1);
  EXPECT_EQ(ReadFileBytes(Path("x.txt")), "Quillorane 5/03/24 \r\nx \r\n \r\n");
}

TEST_F(OutputTest, HtmlSaveCopiesPicturesBesideTheFile) {
  WriteFileBytes(Path("~a1.emf"), "first");
  WriteFileBytes(Path("~B2.EMF"), "second");
  Doc.AddLine("graphs");
  Doc.AddCaptionedPicture(Path("~a1.emf"), " Quillorane graph");
  Doc.AddPicture(Path("~B2.EMF"));
  Doc.AddPicture(Path("gone.emf"));  // no longer exists: not copied
  const std::vector<std::string> before = Doc.HtmlLines();
  fs::create_directories(Folder / "out" / "res_files");
  WriteFileBytes(Path("out/res_files/~a10.emf"), "stale");

  Doc.SaveToFile(Path("out/res.htm"), rfHtml);

  const fs::path copies = Folder / "out" / "res_files";
  EXPECT_EQ(ReadFileBytes((copies / "~a10.emf").string()), "first");
  EXPECT_EQ(ReadFileBytes((copies / "~B21.EMF").string()), "second");
  EXPECT_FALSE(fs::exists(copies / "gone2.emf"));
  std::vector<std::string> html = DefaultHead();
  // Linked relative to the page, so it can move with its folder.
  html.insert(html.end(), {"<p>graphs</p>", "<img src=\"./res_files/~a10.emf\" alt=\" Quillorane graph\" >",
                           "<img src=\"./res_files/~B21.EMF\" alt=\"Missing picture\" >",
                           "<img src=\"./res_files/gone2.emf\" alt=\"Missing picture\" >",
                           "<p></p>", "</p>", "</body>", "</html>"});
  EXPECT_EQ(ReadFileBytes(Path("out/res.htm")), Joined(html, "\r\n"));
  // The document shown keeps referring to the pictures' own files.
  std::vector<std::string> after = before;
  after.push_back("<p></p>");
  EXPECT_EQ(Doc.HtmlLines(), after);
}

// The links name the pictures relative to the page, percent-encoded: a
// page moved with its folder keeps its pictures, and "#", "%" or a blank in
// a name (which cut absolute links short in a browser) stay in it.
TEST_F(OutputTest, HtmlSaveLinksPicturesRelativeAndEncoded) {
  fs::create_directories(Folder / "50% #1");
  WriteFileBytes(Path("50% #1/g&1 é.emf"), "picture");
  Doc.AddPicture(Path("50% #1/g&1 é.emf"));
  Doc.SaveToFile(Path("50% #1/%r#2.htm"), rfHtml);
  const std::string html = ReadFileBytes(Path("50% #1/%r#2.htm"));
  const std::string link = "./%25r%232_files/g%261%20%C3%A90.emf";
  EXPECT_NE(html.find("<img src=\"" + link + "\""), std::string::npos) << html;
  EXPECT_EQ(ReadFileBytes(Path("50% #1/%r#2_files/g&1 é0.emf")), "picture");
}

// When the pictures could not be copied (the "_files" folder could not be
// made, a full disk), the page was written anyway, referring to copies that
// were not there, and the save was reported as done. It is refused now with
// the cause, and the page that was there stays.
TEST_F(OutputTest, AnHtmlSaveWhosePicturesCannotBeCopiedIsRefused) {
  WriteFileBytes(Path("~a1.emf"), "picture");
  WriteFileBytes(Path("res_files"), "a file where the folder goes");
  WriteFileBytes(Path("res.htm"), "the report saved before");
  Doc.AddLine("graphs");
  Doc.AddPicture(Path("~a1.emf"));
  try {
    Doc.SaveToFile(Path("res.htm"), rfHtml);
    ADD_FAILURE() << "saved without its pictures";
  } catch (const EStreamError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create folder \"" + Path("res_files") + "\"", 0), 0u) << e.what();
  }
  EXPECT_EQ(ReadFileBytes(Path("res.htm")), "the report saved before");
  EXPECT_EQ(ReadFileBytes(Path("res_files")), "a file where the folder goes");
}

// Browsers do not read metafiles, so a saved page showed its graphs as
// broken pictures. Each picture the drawer can draw gets a PNG beside its
// copy, and the page shows that; the metafile copy stays. Printed from a
// browser the graph ran past the page's right edge (the picture had no
// width): a page shows it at most 6.5 inches wide, and never wider than
// the page it is printed on.
TEST_F(OutputTest, HtmlSaveShowsPicturesThroughPngCopiesThatFitThePage) {
  WriteFileBytes(Path("~a1.emf"), "drawable");
  WriteFileBytes(Path("~b2.emf"), "not drawable");
  WriteMetafile(Path("~c3.wmf"), 1200, 400);
  WriteMetafile(Path("~d4.wmf"), 300, 200);
  std::vector<std::string> asked;
  TScopedPngDrawer drawer(RecordingDrawer(asked));
  for (const char* name : {"~a1.emf", "~b2.emf", "~c3.wmf", "~d4.wmf"}) Doc.AddPicture(Path(name));
  Doc.SaveToFile(Path("res.htm"), rfHtml);
  const fs::path copies = Folder / "res_files";
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0], (copies / "~a10.emf").string());
  EXPECT_EQ(ReadFileBytes((copies / "~a10.png").string()), "png");
  EXPECT_EQ(ReadFileBytes((copies / "~a10.emf").string()), "drawable");
  EXPECT_EQ(ReadFileBytes((copies / "~c32.png").string()), "PNG of ~c32.wmf");
  const std::string html = ReadFileBytes(Path("res.htm"));
  const std::string fit = " style=\"max-width:100%; height:auto\"";
  for (const std::string& img :
       {std::string("<img src=\"./res_files/~a10.png\" alt="), std::string("<img src=\"./res_files/~b21.emf\" alt="),
        "<img src=\"./res_files/~c32.png\" width=\"624\" height=\"208\"" + fit + " alt=",
        "<img src=\"./res_files/~d43.png\" width=\"300\" height=\"200\"" + fit + " alt="})
    EXPECT_NE(html.find(img), std::string::npos) << img << "\n" << html;
  // The document shown keeps the metafiles, at their own size.
  EXPECT_EQ(Doc.HtmlLines()[2], "<img src=\"" + EscapeReportText(Path("~c3.wmf")) + "\" alt=\"Missing picture\" >");
}

// The page copied to the clipboard named the graphs' temporary metafiles:
// a browser or LibreOffice showed a broken picture, and the files go when
// the program ends. The copied page holds each graph it can draw as PNG
// data, sized to fit a page; the copy writes no file of its own.
TEST_F(OutputTest, CopiedPageHoldsItsGraphsAsPngData) {
  WriteMetafile(Path("~g1.wmf"), 1200, 400);
  WriteFileBytes(Path("~h2.wmf"), "not drawable");
  std::vector<std::string> asked;
  TScopedPngDrawer drawer(RecordingDrawer(asked));
  Doc.AddLine("graphs");
  Doc.AddCaptionedPicture(Path("~g1.wmf"), " Quillorane graph");
  Doc.AddPicture(Path("~h2.wmf"));
  Doc.AddPicture(Path("~g1.wmf"));  // the same graph twice is drawn once
  const std::vector<std::string> shown = Doc.HtmlLines();
  Doc.CopyToClipboard();

  EXPECT_EQ(asked, (std::vector<std::string>{Path("~g1.wmf"), Path("~h2.wmf")}));
  const std::string html = HtmlClipboardFragment(Clip.GetFormat(TClipboardFormat::Html));
  EXPECT_EQ(html, Doc.ClipboardHtml());
  // "PNG of ~g1.wmf" in base 64.
  const std::string data = "<img src=\"data:image/png;base64,UE5HIG9mIH5nMS53bWY=\" width=\"624\" height=\"208\" "
                           "style=\"max-width:100%; height:auto\" alt=";
  const size_t first = html.find(data);
  ASSERT_NE(first, std::string::npos) << html;
  EXPECT_NE(html.find(data, first + 1), std::string::npos);
  EXPECT_EQ(html.find(Path("~g1.wmf")), std::string::npos);
  // What cannot be drawn keeps its name.
  EXPECT_NE(html.find("<img src=\"" + Path("~h2.wmf") + "\" alt=\"Missing picture\" >"), std::string::npos);
  // The RTF still embeds the metafile; the document shown is unchanged.
  EXPECT_NE(Clip.GetFormat(TClipboardFormat::Rtf).find("\\emfblip"), std::string::npos);
  std::vector<std::string> after = shown;
  after.push_back("<p></p>");
  EXPECT_EQ(Doc.HtmlLines(), after);
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator{}), 2);
}

// Base 64 of every remainder: one, two and three bytes over.
TEST_F(OutputTest, CopiedPngDataIsBase64OfTheBytes) {
  WriteMetafile(Path("~g.wmf"), 100, 50);
  for (const auto& [bytes, code] : std::vector<std::pair<std::string, std::string>>{
           {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {std::string("\xff\x00\xfe\x01", 4), "/wD+AQ=="}}) {
    const std::string drawn = bytes;  // clang 14 cannot capture a structured binding
    TScopedPngDrawer drawer([drawn](const std::string&, std::string& png) {
      png = drawn;
      return true;
    });
    TTextTable doc;
    SetUpDocument(doc);
    doc.AddPicture(Path("~g.wmf"));
    EXPECT_NE(doc.ClipboardHtml().find("base64," + code + "\""), std::string::npos) << code;
  }
}

// The saved RTF left the graphs out: each readable metafile is embedded,
// at its natural size or narrowed to the page's text (8306 twips).
TEST_F(OutputTest, RtfEmbedsMetafilesNoWiderThanThePage) {
  WriteMetafile(Path("small.emf"), 300, 200);
  WriteMetafile(Path("wide.emf"), 1200, 400);
  WriteFileBytes(Path("text.emf"), "not a metafile");
  Doc.AddLine("before");
  Doc.AddPicture(Path("small.emf"));
  Doc.AddPicture(Path("wide.emf"));
  Doc.AddPicture(Path("text.emf"));
  Doc.AddLine("after");
  const std::vector<std::string>& rtf = Doc.RtfLines();
  ASSERT_EQ(rtf.size(), 4u);
  const auto expectPicture = [](const std::string& line, const std::string& file, const std::string& size) {
    const std::string head = "{\\pard\\qc{\\pict\\emfblip" + size + "\r\n";
    EXPECT_EQ(line.substr(0, head.size()), head);
    std::string hex;
    for (const unsigned char c : ReadFileBytes(file)) {
      if (hex.size() % 130 == 128) hex += "\r\n";
      static const char digits[] = "0123456789abcdef";
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    EXPECT_EQ(line.substr(head.size()), hex + "}\\par}");
  };
  expectPicture(rtf[1], Path("small.emf"),
                "\\picw" + std::to_string(ScreenPixelsToFrame(300)) + "\\pich" + std::to_string(ScreenPixelsToFrame(200)) +
                    "\\picwgoal4500\\pichgoal3000");
  expectPicture(rtf[2], Path("wide.emf"),
                "\\picw" + std::to_string(ScreenPixelsToFrame(1200)) + "\\pich" +
                    std::to_string(ScreenPixelsToFrame(400)) + "\\picwgoal8306\\pichgoal2769");
  // The pictures' groups keep their centring to themselves: the text after
  // them needs no new paragraph settings (whose indent would also narrow
  // every cell of a table that followed).
  EXPECT_EQ(rtf[3], "{\\f2\\fs20\\cf0\\ql after} \\par");
  // The text file leaves the pictures out.
  EXPECT_EQ(Doc.PlainText().find("0100"), std::string::npos);
}

// At 8 decimals a trend table ran past the page's edge in the saved RTF;
// narrowed to the page with its type, its cells then wrapped their numbers
// ("-44.24984961" as "-" over "44.24984961", so it read as positive). Every
// column now holds its widest word whole at the type chosen: the measured
// widths where they fit the page, smaller type down to 7 points, else
// landscape pages with type down to 6 points; beyond that the columns keep
// their words and run past the margin. Rows never break across pages.
TEST_F(OutputTest, RtfTableColumnsHoldEveryNumberWhole) {
  struct TCase {
    const char* Name;
    int Columns;
    std::string Number;
    bool Landscape;
    int SmallestSize, LargestSize;  // half points
  };
  const TCase cases[] = {
      {"narrow", 3, "1.5", false, 20, 20},
      {"smaller type", 6, "-0.12345678", false, 14, 19},
      {"seasonal Kendall at 8 decimals", 9, "-44.24984961", true, 12, 20},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TTextTable doc;  // the test metrics: every character half an em
    SetUpDocument(doc);
    doc.AddLine("Seasonal Kendall test");
    doc.BeginTable(1);
    std::string heading = "Group", row = "Unadjusted";
    for (int c = 0; c < k.Columns; ++c) {
      heading += "~Median annual Sen slope";
      row += "~" + k.Number;
    }
    doc.AddLine(heading);
    doc.AddLine(row);
    doc.EndTable();
    std::vector<int> edges;
    int size = 0, gap = 0, rowStarts = 0;
    for (const auto& line : doc.RtfLines()) {
      if (const size_t at = line.find("\\cellx"); at != std::string::npos) edges.push_back(std::stoi(line.substr(at + 6)));
      if (line.find("\\trowd") == std::string::npos) continue;
      ++rowStarts;
      EXPECT_NE(line.find("\\trkeep "), std::string::npos) << line;
      size = std::stoi(line.substr(line.rfind("\\fs") + 3));
      gap = std::stoi(line.substr(line.find("\\trgaph") + 7));
    }
    EXPECT_EQ(rowStarts, 2);  // each row carries its own definition
    ASSERT_EQ(edges.size(), static_cast<size_t>(2 * (k.Columns + 1)));
    edges.resize(edges.size() / 2);
    EXPECT_GE(size, k.SmallestSize);
    EXPECT_LE(size, k.LargestSize);
    EXPECT_EQ(doc.Landscape(), k.Landscape);
    const std::vector<std::string> lines = doc.RtfDocumentLines();
    EXPECT_EQ(lines[TTextTable::RtfHead().size()] == "\\paperw15840\\paperh12240\\margl1800\\margr1800\\landscape",
              k.Landscape);
    // Each cell's text room (its width less the gaps) holds its widest word:
    // "Unadjusted", "Median" or the number, half an em a character.
    const int pageWidth = k.Landscape ? 15840 - 3600 : 8306;
    EXPECT_LE(edges.back(), pageWidth);
    for (size_t c = 0; c < edges.size(); ++c) {
      const int room = edges[c] - (c == 0 ? 0 : edges[c - 1]) - 2 * gap;
      const size_t word = c == 0 ? 10 : std::max<size_t>(6, k.Number.size());
      EXPECT_GE(room, static_cast<int>(word) * size * 10 / 2) << "column " << c;
    }
  }
}

namespace {
// The text a reader shows of an RTF cell: control words, groups' braces
// and escapes taken out ("\\'e9" counts as one character).
std::string ShownRtfText(const std::string& rtf) {
  std::string shown;
  for (size_t i = 0; i < rtf.size(); ++i) {
    const char c = rtf[i];
    if (c == '{' || c == '}') continue;
    if (c != '\\') {
      shown += c;
      continue;
    }
    if (i + 1 < rtf.size() && std::string("\\{}").find(rtf[i + 1]) != std::string::npos) {
      shown += rtf[++i];
    } else if (i + 1 < rtf.size() && rtf[i + 1] == '\'') {
      shown += '?';
      i += 3;
    } else {
      // A control word with its number and the blank that ends it.
      ++i;
      while (i < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[i]))) ++i;
      while (i < rtf.size() && (std::isdigit(static_cast<unsigned char>(rtf[i])) || rtf[i] == '-')) ++i;
      if (i < rtf.size() && rtf[i] != ' ') --i;
    }
  }
  return shown;
}

int RtfNumber(const std::string& line, const std::string& word) {
  const size_t at = line.find(word);
  return at == std::string::npos ? -1 : std::stoi(line.substr(at + word.size()));
}
}  // namespace

// A table that no type fits on a landscape page (12 seasons and the whole
// year at 8 decimals ran to 15,703 twips of 12,240, and readers cut the last
// months) is set in parts of its columns, one table after the other, each
// on the page's width and each led by the row labels; every cell's text
// stands once, in its column's order.
TEST_F(OutputTest, RtfTableTooWideForAnyPageIsSetInPartsThatCarryTheRowLabels) {
  TTextTable doc;
  SetUpDocument(doc);
  doc.AddLine("Sample statistics for Conc");
  doc.BeginTable(1);
  std::string heading = "Statistic";
  const std::vector<std::string> labels = {"Statistic", "Mean", "Standard deviation", "Lag 1 autocorrelation"};
  std::vector<std::string> rows(labels.begin() + 1, labels.end());
  for (int c = 1; c <= 13; ++c) {
    heading += "~Season " + std::to_string(c);
    for (size_t r = 0; r < rows.size(); ++r) rows[r] += "~" + std::to_string(1000 * (r + 1) + c) + ".12345678";
  }
  doc.AddLine(heading);
  for (const auto& row : rows) doc.AddLine(row);
  doc.EndTable();
  doc.AddLine("after");
  EXPECT_TRUE(doc.Landscape());
  std::vector<int> edges;
  std::vector<std::string> seen;
  int parts = 0, size = 0;
  std::string lastLabel;
  for (const auto& line : doc.RtfLines()) {
    if (line.rfind("\\trowd", 0) == 0) {
      edges.clear();
      size = RtfNumber(line, "\\fs");
      continue;
    }
    if (const int edge = RtfNumber(line, "\\cellx"); edge >= 0) edges.push_back(edge);
    if (line.rfind("{\\intbl", 0) != 0) continue;
    ASSERT_FALSE(edges.empty());
    EXPECT_LE(edges.back(), 15840 - 3600) << line;
    EXPECT_GE(size, 12);
    std::vector<std::string> cells;
    std::string body = line.substr(7);
    for (size_t at; (at = body.find("\\cell")) != std::string::npos && body.compare(at, 7, "\\cellx") != 0;) {
      cells.push_back(Trim(ShownRtfText(body.substr(0, at))));
      body.erase(0, at + 5);
    }
    ASSERT_FALSE(cells.empty()) << line;
    EXPECT_EQ(cells.size(), edges.size()) << line;
    if (cells[0] == "Statistic") ++parts;
    // Every row of every part opens with its label.
    EXPECT_NE(std::find(labels.begin(), labels.end(), cells[0]), labels.end()) << line;
    for (size_t c = 1; c < cells.size(); ++c)
      if (cells[c].find(".12345678") != std::string::npos) seen.push_back(cells[c]);
  }
  EXPECT_GE(parts, 2);
  std::vector<std::string> expected;
  for (size_t r = 0; r < rows.size(); ++r)
    for (int c = 1; c <= 13; ++c) expected.push_back(std::to_string(1000 * (r + 1) + c) + ".12345678");
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  // The text after the table stands once.
  const std::string text = doc.PlainText();
  EXPECT_EQ(text.find("after"), text.rfind("after"));
}

// Every report the commands write (their golden logs under tests/data),
// saved as RTF: each row carries its cells, and each cell's room (its width
// less the gaps) holds the widest word of its text at the row's type size,
// so no number is broken across lines. Rows used to carry no cells but the
// first, and readers shared the page out evenly: "-" / "902.000000".
TEST_F(OutputTest, EveryReportKindSavedAsRtfHoldsEachWordOfEachCell) {
  TFixedFontMetrics metrics;
  TFont em;
  em.Height = 1000;
  std::vector<fs::path> logs;
  for (const auto& entry : fs::recursive_directory_iterator(TestDataPath("")))
    if (entry.path().extension() == ".log") logs.push_back(entry.path());
  std::sort(logs.begin(), logs.end());
  ASSERT_GE(logs.size(), 30u);
  int rowsChecked = 0;
  for (const fs::path& log : logs) {
    SCOPED_TRACE(log.string());
    std::vector<TLogLine> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) && (line.size() == 1 || line[1] == ' '))
        lines.push_back({line[0] - '0', line.size() > 2 ? line.substr(2) : std::string()});
    TTextTable doc;
    SetUpDocument(doc);
    Replay(doc, lines);
    const std::string file = Path(log.stem().string() + ".rtf");
    doc.SaveToFile(file, rfRtf);
    std::vector<int> edges;
    int size = 0, gap = 0;
    std::istringstream rtf(ReadFileBytes(file));
    for (std::string line; std::getline(rtf, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("\\trowd", 0) == 0) {
        edges.clear();
        size = RtfNumber(line, "\\fs");
        gap = RtfNumber(line, "\\trgaph");
        continue;
      }
      if (const int edge = RtfNumber(line, "\\cellx"); edge >= 0) edges.push_back(edge);
      if (line.rfind("{\\intbl", 0) != 0) continue;
      ++rowsChecked;
      // Every table fits its page's text width.
      if (!edges.empty()) {
        EXPECT_LE(edges.back(), doc.Landscape() ? 15840 - 3600 : 8306) << line;
      }
      std::string body = line.substr(7);
      std::vector<std::string> cells;
      for (size_t at; (at = body.find("\\cell")) != std::string::npos && body.compare(at, 7, "\\cellx") != 0;) {
        cells.push_back(body.substr(0, at));
        body.erase(0, at + 5);
      }
      // A row may end in more empty cells than the table defines ("t,df~x++").
      for (size_t c = edges.size(); c < cells.size(); ++c)
        EXPECT_EQ(ShownRtfText(cells[c]).find_first_not_of(' '), std::string::npos) << line;
      for (size_t c = 0; c < cells.size() && c < edges.size(); ++c) {
        const int room = edges[c] - (c == 0 ? 0 : edges[c - 1]) - 2 * gap;
        std::istringstream words(ShownRtfText(cells[c]));
        for (std::string word; words >> word;) {
          // Twips at the row's type size (half points).
          const int width = static_cast<int>(std::ceil(metrics.TextWidth(em, word) / 1000.0 * size * 10));
          EXPECT_GE(room, width) << "\"" << word << "\" in column " << c << " of " << line;
        }
      }
    }
  }
  EXPECT_GT(rowsChecked, 300);
}

TEST_F(OutputTest, FailedSaveLeavesTheDocumentWhole) {
  Doc.AddLine("x");
  EXPECT_THROW(Doc.SaveToFile(Path("missing/folder/x.htm"), rfHtml), EStreamError);
  EXPECT_THROW(Doc.SaveToFile(Path("missing/folder/x.rtf"), rfRtf), EStreamError);
  const std::string html = Doc.HTMLStream()->DataString();
  EXPECT_EQ(html.find("<html>"), html.rfind("<html>"));  // one head only
  EXPECT_EQ(Doc.RtfLines().front(), "{\\f2\\fs20\\cf0\\ql x} \\par");
}
