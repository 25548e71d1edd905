#pragma once
// A long result log with every kind of line the analyses write (formatted
// headings and warnings, text with superscripts, bullets, rules and tables
// of results), replayed into the result document as the main window does,
// for the viewer's benchmarks and screenshots.
#include <QAbstractTextDocumentLayout>
#include <QString>
#include <QTextDocument>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AllDefs.h"
#include "HtmlPane.h"
#include "Streams.h"
#include "ResultLog.h"
#include "StringList.h"
#include "TextTable.h"

using TResultLogLines = std::vector<std::pair<int, std::string>>;

// At least lineCount lines: blocks of one analysis each (about 32 lines).
inline TResultLogLines LongResultLog(int lineCount) {
  TResultLogLines lines;
  for (int a = 1; static_cast<int>(lines.size()) < lineCount; ++a) {
    const std::string n = std::to_string(a);
    lines.push_back({rlText, "Seasonal Kendall trend test " + n + HeadingSuffix});
    lines.push_back({rlText, "Variable: Total P (mg/L) & flow-adjusted, period 1990 to 2010, site " + n});
    lines.push_back({rlText, "Sen slope = -0.0041 per year, R{\\super 2} = 0.31, SO{\\sub 4} adjusted"});
    lines.push_back({rlBullet, "4 seasons, 3 values below the detection limit"});
    lines.push_back({rlBullet, "ties corrected in the variance of S"});
    lines.push_back({rlText, "Warning: 2 seasons have fewer than 5 values" + std::string(WarningSuffix)});
    lines.push_back({rlTableStart, "BeginTable|1"});
    lines.push_back({rlTableRow, "Season~N~S~Tau~Z~P~Slope~Lower~Upper"});
    for (int r = 1; r <= 20; ++r)
      lines.push_back({rlTableRow, "Season " + std::to_string(r) + "~120~-345~-0.12~-2.15~0.0312~-0.0041~-0.0082~0.0003"});
    lines.push_back({rlTableEnd, "EndTable"});
    lines.push_back({rlCurveTitle, "Fitted curve: Loess, span 0.75" + std::string(PlainTextSuffix)});
    lines.push_back({rlRule, ""});
  }
  return lines;
}

// The result document's HTML for the log, as the Results page gets it.
inline std::string ResultDocumentHtml(const TResultLogLines& lines, TTextTable& doc) {
  doc.Clear();
  TStringList log(true);
  for (const auto& [kind, text] : lines) log.AddObject(text, NewInteger(kind));
  ReplayResultLog(doc, log);
  return doc.HTMLStream()->DataString();
}

// The result document's HTML of log(lineCount), made once for each log
// and length.
inline const std::string& ReportHtmlOf(TResultLogLines (*log)(int), int lineCount) {
  static std::map<std::pair<TResultLogLines (*)(int), int>, std::string> made;
  auto it = made.find({log, lineCount});
  if (it == made.end()) {
    TTextTable doc;
    doc.Caption = "Quillorane";
    doc.SetFilename("data.csv");
    it = made.emplace(std::pair{log, lineCount}, ResultDocumentHtml(log(lineCount), doc)).first;
  }
  return it->second;
}

// A viewer of the main window's kind, sized like a window and shown.
constexpr int ReportViewWidth = 1000, ReportViewHeight = 800;
inline std::unique_ptr<THtmlPane> MakeReportViewer() {
  auto pane = std::make_unique<THtmlPane>();
  pane->SetDefBackground(clWhite);
  pane->resize(ReportViewWidth, ReportViewHeight);
  pane->show();
  return pane;
}

// The viewer's document height after loading html as the Results page does
// (which hands the viewer the stream it made).
inline int ViewerReportHeight(const std::string& html) {
  auto pane = MakeReportViewer();
  TMemoryStream stream(html);
  pane->LoadFromMemoryStream(std::move(stream), "");
  return pane->DocumentHeight;
}

// Qt's rich-text engine on the same HTML at the viewer's content width:
// the document height.
inline double TextDocumentReportHeight(const QString& html) {
  QTextDocument doc;
  doc.setHtml(html);
  doc.setTextWidth(ReportViewWidth - 20);
  return doc.documentLayout()->documentSize().height();
}
