// Pictures in the viewer control: the cache across document loads, and
// graphs of the result document on the Results page.
#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Blocks.h"
#include "HtmlPane.h"
#include "ImageCache.h"
#include "ImageCollect.h"
#include "ImageObj.h"
#include "ImageSupport.h"
#include "MetafileCanvas.h"
#include "QtCanvas.h"
#include "ReportLine.h"
#include "ResultLog.h"
#include "TempPath.h"
#include "TextSection.h"
#include "TextTable.h"
#include "ViewerParser.h"

namespace {
// A section holding one picture, sized at every layout: the least a
// document needs to use a picture.
class TPictureSection : public TSectionBase {
public:
  TPictureSection(TSectionList* document, std::unique_ptr<TImageObj> image)
      : TSectionBase(document), Image(std::move(image)) {}
  std::unique_ptr<TImageObj> Image;
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override {
    TSectionBase::Layout(canvas, x, y, originX, originY, availWidth, availHeight, blockHeight, indents, neededWidth,
                         cursor);
    Image->CalcSize(Document, canvas, nullptr, availWidth, availHeight);
    FlowHeight = Image->BoxHeight;
    neededWidth = Image->BoxWidth;
    return FlowHeight;
  }
};

// Each source line names a picture file ("" for a page without one).
TParseResult PictureLines(THtmlPane&, TSectionList& root, const std::string& source, bool) {
  if (!source.empty()) {
    TAttributeList attributes;
    TAttribute src;
    src.Symbol = sym::Src;
    src.Value = source;
    attributes.Add(src);
    root.Add(std::make_unique<TPictureSection>(&root, std::make_unique<TImageObj>(&root, attributes, 0)), 0);
  }
  return {};
}

// A 60 x 40 graph, all navy.
std::string NavyGraph(const std::string& name) { return WriteGraph(name, 60, 40, clNavy, false); }

void Load(THtmlPane& pane, const std::string& source) {
  TMemoryStream stream(source);
  pane.LoadFromMemoryStream(stream, "");
}
}  // namespace

TEST(PictureCacheInTheViewer, UnusedPicturesGoAfterTheCacheCount) {
  const std::string graph = NavyGraph("quill_pane_graph.emf");
  THtmlPane pane;
  pane.Parser = PictureLines;
  pane.resize(300, 200);
  pane.SetImageCacheCount(2);
  Load(pane, graph);
  TStringBitmapList& cache = *pane.SectionList->PictureCache;
  ASSERT_EQ(cache.Count(), 1);
  EXPECT_EQ(cache.Item(0).UserCount, 1);
  // The page shows the graph at its natural size.
  auto* section = dynamic_cast<TPictureSection*>(pane.SectionList->Sections.at(0).get());
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->Image->BoxWidth, 60);
  EXPECT_EQ(section->Image->BoxHeight, 40);
  Load(pane, "");  // nobody uses it now
  Load(pane, "");
  EXPECT_EQ(cache.Count(), 1);
  Load(pane, "");  // the third load after its last use
  EXPECT_EQ(cache.Count(), 0);
  // Lowering the count drops old unused pictures at once.
  Load(pane, graph);
  Load(pane, "");
  Load(pane, "");
  EXPECT_EQ(cache.Count(), 1);
  pane.SetImageCacheCount(1);
  EXPECT_EQ(cache.Count(), 0);
  std::filesystem::remove(graph);
}

TEST(ResultPagePictures, GraphsOfTheResultLogShowAtTheirNaturalSize) {
  // A result log as "Add graph to Results page" leaves it: a graph that
  // exists and one whose file was deleted since.
  const std::string graph = NavyGraph("quill_result_graph.emf");
  const std::string gone = TempTestPath("deleted_graph.emf").string();
  std::filesystem::remove(gone);
  TResultLog log;
  log.Add(TReportLine("Seasonal Kendall test"), rlText);
  log.Add(PictureLine(graph, "Trend graph"), rlPicture);
  log.Add(PictureLine(gone), rlPicture);
  TTextTable document;
  ReplayResultLog(document, log);
  auto html = document.HTMLStream();

  InstallDocumentParser();
  THtmlPane pane;
  pane.resize(500, 400);
  pane.LoadFromMemoryStream(*html, "");
  const std::vector<TImageObj*> images = ImagesOf(*pane.SectionList);
  ASSERT_EQ(images.size(), 2u) << html->DataString();
  EXPECT_NE(dynamic_cast<ThtMetaFile*>(images[0]->Image.get()), nullptr);
  EXPECT_EQ(images[0]->BoxWidth, 60);
  EXPECT_EQ(images[0]->BoxHeight, 40);
  // The deleted one: the error picture in a box sized for "Missing
  // picture" in Arial 8 on the viewer's canvas, 26 pixels wider than the
  // text.
  EXPECT_TRUE(images[1]->Missing());
  EXPECT_EQ(images[1]->AltText, "Missing picture");
  TQtFontMetrics metrics;
  TFont arial8;
  arial8.Name = "Arial";
  arial8.Size = 8;
  EXPECT_EQ(images[1]->BoxWidth, metrics.TextExtent(arial8, "Missing picture").cx + 26);
  EXPECT_EQ(images[1]->BoxHeight, 24);
  // Painted: the graph's navy fills its box on the screen.
  const QImage shown = pane.grab().toImage();
  const TPoint middle{images[0]->PlacedLeft + 30, images[0]->PlacedTop + 20};
  EXPECT_EQ(shown.pixel(middle.X, middle.Y) & 0xFFFFFF, 0x000080u);
  if (const char* shot = std::getenv("QUILL_SHOT")) shown.save(shot);
  std::filesystem::remove(graph);
}

TEST(ResultPagePictures, MetafileAndOnePixelBackgroundsAreTiledUnderTheText) {
  const auto dir = TempTestPath("backgrounds");
  std::filesystem::create_directories(dir);
  // A 60 x 40 graph navy inside a 10-pixel unpainted frame, and a strip
  // one pixel wide whose four rows are red, green, blue and yellow.
  const std::string graph = WriteGraph("quill_background_graph.emf", 60, 40, clNavy, true);
  QImage strip(1, 4, QImage::Format_RGB32);
  const QRgb rows[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
  for (int y = 0; y < 4; ++y) strip.setPixel(0, y, rows[y]);
  ASSERT_TRUE(strip.save(QString::fromStdString((dir / "strip.png").string())));
  std::ofstream(dir / "graph.htm") << "<body bgcolor=white background=\"" << graph << "\"><p>text</p></body>";
  std::ofstream(dir / "strip.htm") << "<body background=\"strip.png\"><p>text</p></body>";

  InstallDocumentParser();
  THtmlPane pane;
  pane.resize(400, 300);
  pane.show();
  pane.LoadFileAs((dir / "graph.htm").string(), 0);
  ASSERT_NE(dynamic_cast<ThtMetaFile*>(pane.SectionList->BackgroundPicture.get()), nullptr);
  QImage shown = pane.PaintPanel->grab().toImage();
  // Tiles from the document's corner: navy inside each, white in the frames.
  for (const QPoint at : {QPoint(30, 250), QPoint(330, 250), QPoint(150, 180)})
    EXPECT_EQ(shown.pixel(at) & 0xFFFFFF, 0x000080u) << at.x() << "," << at.y();
  for (const QPoint at : {QPoint(65, 250), QPoint(330, 285)})
    EXPECT_EQ(shown.pixel(at) & 0xFFFFFF, 0xFFFFFFu) << at.x() << "," << at.y();
  if (const char* shot = std::getenv("QUILL_SHOT")) shown.save(QString(shot) + "-graph.png");

  pane.LoadFileAs((dir / "strip.htm").string(), 0);
  shown = pane.PaintPanel->grab().toImage();
  // Stretched across, repeated down.
  for (int x : {0, 17, 200, shown.width() - 1})
    for (int y : {200, 201, 202, 203, 296}) EXPECT_EQ(shown.pixel(x, y), rows[y % 4]) << x << "," << y;
  if (const char* shot = std::getenv("QUILL_SHOT")) pane.PaintPanel->grab().save(shot);
  std::filesystem::remove(graph);
  std::filesystem::remove_all(dir);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
