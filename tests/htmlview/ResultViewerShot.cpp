// Shows a replayed result log in the viewer, as on the Results page, for a
// screenshot under Xvfb beside the same HTML in a browser. Not a test:
// usage "ResultViewerShot <page.htm> [seconds] [scroll-y]" writes the
// result document's HTML to page.htm, shows it in a 1000 x 800 window and
// quits after the given seconds (default 5). With QUILL_SHOW_PAGE set, the
// page at that path is shown in its place (page.htm is still written).
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "HtmlPane.h"
#include "HtmlViewReport.h"
#include "Streams.h"
#include "ViewerParser.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <page.htm> [seconds] [scroll-y]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  InstallDocumentParser();
  // The worked example of the result document, then analyses with every
  // kind of line.
  TResultLogLines log = {{rlText, "Mann-Kendall trend test|clBlack|clWhite|taLeftjustify|[fsBold]|0"},
                         {rlText, "Value = 3 mg/L & x{\\super 2}"},
                         {rlTableStart, "BeginTable|1"},
                         {rlTableRow, "Site~N~P"},
                         {rlTableRow, "A~12~0.05"},
                         {rlTableRow, "B+~7"},
                         {rlTableEnd, "EndTable"},
                         // Dates as trend reports show them, in every font the page uses.
                         {rlText, "Trend from 15/01/05 to 31/12/09|clBlack|clWhite|taLeftjustify|[fsBold]|0"},
                         {rlText, "Samples 15/01/05, 02/03/06 and 28/11/07|clBlack|clWhite|taLeftjustify|[fsItalic]|0"},
                         {rlText, "First 15/01/05, last 31/12/09: R{\\super 2} = 0.31 in mg/L, SO{\\sub 4} 1/2"},
                         {rlTableStart, "BeginTable|1"},
                         {rlTableRow, "Date~Value (mg/L)~Season"},
                         {rlTableRow, "15/01/05~0.12~1/4"},
                         {rlTableRow, "28/11/07~0.31~4/4"},
                         {rlTableEnd, "EndTable"}};
  for (const auto& line : LongResultLog(60)) log.push_back(line);
  TTextTable doc;
  doc.Caption = "Quillorane";
  doc.SetFilename("data.csv");
  const std::string html = ResultDocumentHtml(log, doc);
  std::ofstream(argv[1], std::ios::binary) << html;
  THtmlPane pane;
  pane.setWindowTitle("Results");
  pane.SetDefBackground(clWhite);
  pane.resize(1000, 800);
  pane.move(0, 0);
  pane.show();
  std::string shown = html;
  if (const char* page = std::getenv("QUILL_SHOW_PAGE")) {
    std::ostringstream text;
    text << std::ifstream(page, std::ios::binary).rdbuf();
    shown = text.str();
  }
  TMemoryStream stream(shown);
  pane.LoadFromMemoryStream(stream, "");
  if (argc > 3) pane.SetVerticalPosition(std::atoi(argv[3]));
  QTimer::singleShot((argc > 2 ? std::atoi(argv[2]) : 5) * 1000, &app, &QApplication::quit);
  return app.exec();
}
