// Writes sample result documents as HTML, RTF and plain text into a folder,
// for the independent readers of tests/reference/report/check_outputs.sh.
// Not a test itself: usage "ReportSamples <folder>".
#include <cstdio>
#include <string>

#include "ReportFixture.h"
#include "ReportText.h"
#include "TestModalUI.h"

namespace {
void Write(const std::string& folder, const std::string& name, const std::vector<TLogLine>& log) {
  for (int kind : {rfHtml, rfRtf, rfText}) {
    TTextTable doc;
    SetUpDocument(doc);
    Replay(doc, log);
    const char* ext = kind == rfHtml ? ".htm" : kind == rfRtf ? ".rtf" : ".txt";
    doc.SaveToFile(folder + "/" + name + ext, kind);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  // Stands before the first replay and lives through all three, as in the test fixtures, which
  // read the messages a replay raises from this type.
  TTestModalUI ui;
  const std::string folder = argv[1];
  Write(folder, "worked", WorkedExample());
  // The first number after BeginTable counts heading rows. With 2, the rows "Year~Mean" and "~(per
  // year)" merge into one heading, "Year" and "Mean (per year)". The second number, 1 in the other
  // table, makes the first column bold.
  Write(folder, "tables", {{0, "Seasonal summary" + std::string(HeadingSuffix)},
                           {1, "BeginTable|2"},
                           {2, "Year~Mean"},
                           {2, "~(per year)"},
                           {2, "1990~3.5"},
                           {2, "1991~4.25"},
                           {3, "EndTable"},
                           {0, "Kendall tau with a bold first column"},
                           {1, "BeginTable|1|1"},
                           {2, "Site~Tau~P"},
                           {2, "North~0.31~0.002"},
                           {2, "South~-0.05~0.71"},
                           {3, "EndTable"},
                           {0, "Done."}});
  // Only the parts standing for data are escaped; the "~" between cells and the group in "R{\super
  // 2}" must stay raw to work as markup. So R gets a superscript, while the braces around "\super
  // Ø" show as typed.
  Write(folder, "data", {{0, "Variable " + EscapeReportText("pH|a~b+c&d {x}\\") + HeadingSuffix},
                         {0, "Warning: 3 missing values" + std::string(WarningSuffix)},
                         {1, "BeginTable|1"},
                         {2, "Group~N~R{\\super 2}"},
                         {2, EscapeReportText("Lake {\\super Ø}") + "~12~0.5"},
                         {2, EscapeReportText("Bäche & Flüsse 5µg/L") + "~7~0.25"},
                         {3, "EndTable"},
                         {0, "Sulphate SO{\\sub 4} in mg/L, café €5 α"},
                         {5, "first point"},
                         {5, "second point"},
                         {0, "after the list"}});
  std::printf("samples written to %s\n", folder.c_str());
  return 0;
}
