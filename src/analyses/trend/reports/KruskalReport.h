#pragma once
// The report of the Kruskal-Wallis command: a title, then per by-group a
// table of the categories of every test and a table of the statistics,
// with the probabilities adjusted for multiple comparisons when asked.
#include <functional>
#include <string>
#include <vector>

#include "ReportLine.h"

class TKruskal;
class TResultLog;

// "Mann-Whitney ..." for at most two categories, else "Kruskal-Wallis ...".
const char* RankTestTitle(int categories);

// The title, the filter lines (addFilterLines) and, when adjustedCount is
// above 0, the sentence on the adjustment.
void WriteKruskalTitle(int categories, int adjustedCount, TResultLog& log,
                       const std::function<void()>& addFilterLines);

// The two tables of one by-group, filled test by test.
class TKruskalGroupTables {
public:
  // groupingVariable: the categories come from a grouping variable (a
  // second column with its name); adjusted: a "P adj." column follows.
  TKruskalGroupTables(bool groupingVariable, bool adjusted);
  // One computed test: its category rows and its statistics row, under the
  // variable's name (the two variables' "a/b" without grouping variable).
  void Add(const TKruskal& test, const std::string& variableName, double adjustedP);
  void Write(const std::string& groupName, TResultLog& log) const;

private:
  bool Grouping;
  bool Adjusted;
  std::vector<TReportLine> CategoryRows;
  std::vector<TReportLine> StatisticRows;
};
