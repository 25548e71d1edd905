// Pictures in the viewer control: the cache across document loads, and
// graphs of the result document on the Results page.
#include <QApplication>
#include <gtest/gtest.h>

#include <filesystem>

#include "HtmlPane.h"
#include "ImageCache.h"
#include "ImageObj.h"
#include "MetafileCanvas.h"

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

std::string WriteGraph(const std::string& name) {
  TMetafile m;
  m.Width = 60;
  m.Height = 40;
  TFixedFontMetrics metrics;
  {
    TMetafileCanvas c(m, metrics);
    c.Brush.Color = clNavy;
    c.FillRect(Rect(0, 0, 60, 40));
  }
  const std::string file = (std::filesystem::temp_directory_path() / name).string();
  m.SaveToFile(file);
  return file;
}

void Load(THtmlPane& pane, const std::string& source) {
  TMemoryStream stream(source);
  pane.LoadFromMemoryStream(stream, "");
}
}  // namespace

TEST(PictureCacheInTheViewer, UnusedPicturesGoAfterTheCacheCount) {
  const std::string graph = WriteGraph("quill_pane_graph.emf");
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

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
