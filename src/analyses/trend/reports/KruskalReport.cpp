/*
 * Writes the rank test report in two stages: TKruskalGroupTables::Add formats each computed test
 * into stored rows, and Write later prints the category rows and the statistics rows as two
 * separate tables. The two constructor flags decide the columns in both stages, so rows and
 * headers stay aligned. Rows are not cleared by Write, so every by-group needs its own object.
 */
#include "KruskalReport.h"

#include "Kruskal.h"
#include "ReportFormat.h"
#include "ResultLog.h"

const char* RankTestTitle(int categories) {
  return categories <= 2 ? "Mann-Whitney Test One-Way Analysis of Variance"
                         : "Kruskal-Wallis One-Way Analysis of Variance";
}

void WriteKruskalTitle(int categories, int adjustedCount, TResultLog& log,
                       const std::function<void()>& addFilterLines) {
  log.Add(TReportLine::Markup(RankTestTitle(categories)) << HeadingSuffix, rlText);
  if (addFilterLines) addFilterLines();
  if (adjustedCount > 0)
    log.Add(TReportLine("The adjusted probabilities in the following tables have been adjusted for ")
                << adjustedCount << " multiple comparisons using the false discovery rate method",
            rlText);
}

TKruskalGroupTables::TKruskalGroupTables(bool groupingVariable, bool adjusted)
    : Grouping(groupingVariable), Adjusted(adjusted) {}

// The test must be computed before this call, as its counts, medians and ranks are read by
// category index. adjustedP is ignored unless the object was made with adjusted set.
void TKruskalGroupTables::Add(const TKruskal& t, const std::string& variableName, double adjustedP) {
  for (int c = 0; c < t.CategoryNames.Length(); ++c) {
    TReportLine row;
    // The variable's name stands on the first category row and is blank on the others, so three
    // categories show it once.
    if (Grouping) row << (c == 0 ? variableName : std::string()) << "~";
    row << t.CategoryNames[c] << "~" << t.Counts[c] << "~" << ReportNumber(t.Medians[c]) << "~"
        << ReportNumber(t.MeanRanks[c]) << "~" << ReportNumber(t.RankSDs[c]);
    CategoryRows.push_back(row);
  }
  TReportLine row = TReportLine(TDataText(variableName))
                    << "~" << ReportNumber(t.H) << "~" << t.DF << "~" << ReportNumber(t.P);
  if (Adjusted) row << "~" << ReportNumber(adjustedP);
  StatisticRows.push_back(row);
}

void TKruskalGroupTables::Write(const std::string& groupName, TResultLog& log) const {
  log.Add("", rlText);
  log.Add("BeginTable|0|0", rlTableStart);
  // Written inside the table: a row whose one cell spans five more columns.
  if (!groupName.empty()) log.Add(TReportLine("Group ") << groupName << "+++++" << HeadingSuffix, rlText);
  log.Add(Grouping ? TReportLine("Variable~Grouping var.~Count~Median value~Mean rank~Std Deviation of rank")
                   : TReportLine("Variable~Count~Median value~Mean rank~Std Deviation of rank"),
          rlTableRow);
  for (const TReportLine& row : CategoryRows) log.Add(row, rlTableRow);
  log.Add("Endtable", rlTableEnd);
  log.Add("", rlText);
  log.Add("BeginTable|1", rlTableStart);
  TReportLine header = Grouping ? TReportLine("Variable~Statistic~df~P (Chi2)") : TReportLine("Variables~Statistic~df~P (Chi2)");
  // This column must appear under the same condition as the extra cell that Add appends.
  if (Adjusted) header << "~P adj.";
  log.Add(header, rlTableRow);
  for (const TReportLine& row : StatisticRows) log.Add(row, rlTableRow);
  log.Add("Endtable", rlTableEnd);
}
