#include "FdrReport.h"

#include <cmath>

#include "CellValues.h"
#include "DataSet.h"
#include "FalseDiscoveryRate.h"
#include "NumberFormat.h"
#include "ReportFormat.h"
#include "ResultLog.h"
#include "Sorting.h"

namespace {
// Significant digits of the table's numbers and of the level in the summary.
constexpr int TablePrecision = 8;
constexpr int LevelPrecision = 8;
constexpr int LevelDecimals = 3;

std::string CellText(const TDataCells& cells, int col, int row) { return std::string(cells.Cell(col, row)); }

TReportLine RowLabel(const TDataCells& cells, const TFdrOptions& o, const TFdrItem& item) {
  if (o.DescriptorColumn >= 0)
    return TReportLine(TDataText(CellText(cells, o.DescriptorColumn, item.Row)))
           << "/" << CellText(cells, item.Column, 0);
  TReportLine label = TReportLine::Markup(std::to_string(item.Row));
  if (o.IsMatrix()) label << "/" << CellText(cells, item.Column, 0);
  return label;
}

const char* HeadingLabel(const TFdrOptions& o) {
  if (o.DescriptorColumn >= 0) return o.IsMatrix() ? "Descriptor/Column" : "Descriptor";
  return o.IsMatrix() ? "Row/Column" : "Row";
}
}  // namespace

std::vector<TFdrItem> GatherFdrItems(const TDataCells& cells, const TFdrOptions& o) {
  std::vector<TFdrItem> items;
  int n = 0;  // a variable sample size keeps its last value over blank cells
  for (size_t k = 0; k < o.StatisticColumns.size(); ++k) {
    const int column = o.StatisticColumns[k];
    for (int row = 1; row < cells.RowCount(); ++row) {
      const std::string cell = CellText(cells, column, row);
      double v = 0;
      bool failed = true;
      TryStrToNumber(cell, v, failed);
      if (failed) continue;
      if (o.SampleSize > 0 || !o.HoldsR()) {
        n = o.SampleSize;
      } else if (k < o.SampleSizeColumns.size()) {
        double size = 0;
        bool noSize = true;
        TryStrToNumber(CellText(cells, o.SampleSizeColumns[k], row), size, noSize);
        if (!noSize) n = static_cast<int>(std::lround(size));
      }
      // A p-value of 1 is one more test and counts in the step-up rule;
      // only values outside 0..1 are no p-values. An r of 1 has no t value.
      if (o.HoldsR() ? v >= 1 || n <= 1 : v < 0 || v > 1) continue;
      TFdrItem item{v, n, row, column, v};
      if (o.HoldsR() && !CorrelationPValue(v, n, item.P)) continue;
      items.push_back(item);
    }
  }
  return items;
}

void WriteFdrReport(const TDataCells& cells, const TFdrOptions& o, TResultLog& log) {
  const std::vector<TFdrItem> gathered = GatherFdrItems(cells, o);
  TReportLine names;
  for (size_t i = 0; i < o.StatisticNames.size(); ++i) {
    if (i) names << " + ";
    names << o.StatisticNames[i];
  }
  log.Add("", rlText);
  if (gathered.empty()) {
    log.Add(TReportLine("No valid data for False Discovery Rate using ") << names, rlText);
    return;
  }
  // The p-values in ascending order (the program's one sort, so equal
  // p-values keep the order it gives); position[k] is the gathered place of
  // the k-th smallest.
  const int m = static_cast<int>(gathered.size());
  TDynamicDoubleArray p(m);
  for (int i = 0; i < m; ++i) p[i] = gathered[i].P;
  TDynamicIntegerArray position;
  IndexSortDoubles(p, position);
  for (int k = 0; k < m; ++k) p[k] = gathered[position[k]].P;
  int count = 0;
  TDynamicDoubleArray adjusted;
  AdjustPValues(p, count, adjusted, o.Level);

  const std::string level = FormatNumber(o.Level, LevelDecimals, LevelPrecision);
  log.Add(TReportLine("False Discovery Rate results for ") << names, rlText);
  if (count == 0)
    log.Add(TReportLine("Samples require a probability level of less than ")
                << ReportNumber(p[0]) << " to be significant at P = " << level,
            rlText);
  else
    log.Add(TReportLine("Samples with a probability level of ")
                << ReportNumber(p[count - 1]) << " or less are significant at P = " << level,
            rlText);
  // Probabilities read from the grid are not correlations.
  log.Add(TReportLine("There are ") << count << (o.HoldsR() ? TReportLine(" significant correlations") : TReportLine(" significant results")),
          rlText);
  log.Add("BeginTable|1", rlTableStart);
  log.Add(TReportLine::Markup(HeadingLabel(o)) << (o.HoldsR() ? TReportLine("~r statistic~N~Probability~Adjusted P-value")
                                                              : TReportLine("~Probability~Adjusted P-value")),
          rlTableRow);
  // The sorted place of every gathered item, for the table in grid order.
  std::vector<int> place(m);
  for (int k = 0; k < m; ++k) place[position[k]] = k;
  for (int i = 0; i < m; ++i) {
    const int k = o.OrderByProbability ? i : place[i];
    const TFdrItem& item = gathered[position[k]];
    TReportLine row = RowLabel(cells, o, item);
    if (o.HoldsR()) row << "~" << FormatNumber(item.Value, Decimals, TablePrecision) << "~" << item.N;
    row << "~" << FormatNumber(p[k], Decimals, TablePrecision) << "~"
        << FormatNumber(adjusted[k], Decimals, TablePrecision);
    log.Add(row, rlTableRow);
  }
  log.Add("EndTable", rlTableEnd);
}
