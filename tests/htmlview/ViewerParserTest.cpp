// The viewer with the HTML parser installed: a loaded page shows its
// sections and title, plain text shows as lines, and a META refresh is
// handed to the viewer's refresh event after the load.
#include "ViewerParser.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "HtmlPane.h"
#include "ParserSupport.h"
#include "Streams.h"
#include "TestModalUI.h"

namespace {

TEST(ViewerParser, PagesAndTextShowThroughTheParser) {
  TTestModalUI ui;
  InstallDocumentParser();
  THtmlPane pane;
  pane.resize(400, 300);
  std::vector<int> stages;
  pane.OnProgress = [&](THtmlPane&, int stage, int) { stages.push_back(stage); };
  TMemoryStream html(std::string("<title>Results</title><base href=\"http://h/\"><h3>Trend</h3><p>text"));
  pane.LoadFromMemoryStream(html, "");
  EXPECT_EQ(pane.DocumentTitle, "Results");
  EXPECT_EQ(pane.DocumentBase, "http://h/");
  EXPECT_EQ(Outline(*pane.SectionList), "body\n  h3\n    \"Trend \"\n  p\n    \"text \"\n");
  EXPECT_GT(pane.DocumentHeight, 0);
  EXPECT_EQ(stages.front(), 0);
  EXPECT_EQ(stages.back(), 2);
  pane.LoadDocumentText("a<b>\nc", "", true);
  EXPECT_EQ(Outline(*pane.SectionList), "body\n  pre\n    pre \"a<b> \"\n    pre \"c \"\n");
}

TEST(ViewerParser, MetaRefreshReachesTheViewer) {
  TTestModalUI ui;
  InstallDocumentParser();
  THtmlPane pane;
  int delay = -1;
  std::string url;
  pane.OnMetaRefresh = [&](THtmlPane&, int d, const std::string& u) {
    delay = d;
    url = u;
  };
  TMemoryStream html(std::string("<meta http-equiv=Refresh content=\"0; URL=next.htm\"><p>x"));
  pane.LoadFromMemoryStream(html, "");
  EXPECT_EQ(delay, 1);
  EXPECT_EQ(url, "next.htm");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
