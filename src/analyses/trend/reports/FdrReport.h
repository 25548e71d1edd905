#pragma once
// The false-discovery-rate command's work without its dialog: the p-values
// (or correlation coefficients, turned into p-values) gathered from columns
// of the data set, adjusted by the step-up rule of Benjamini and Hochberg,
// and the report table.
#include <string>
#include <vector>

#include "AllDefs.h"

class TDataCells;
class TResultLog;

struct TFdrOptions {
  // 0 p-values in columns, 1 a matrix of p-values, 2 r values in columns,
  // 3 a matrix of r values. Matrices differ from columns only in the row
  // labels.
  int Type = 0;
  std::vector<int> StatisticColumns;       // grid columns, in list order
  std::vector<std::string> StatisticNames;  // their list texts
  // r values with variable sample sizes: one sample-size column per
  // statistic column; used when SampleSize is 0.
  std::vector<int> SampleSizeColumns;
  int SampleSize = 0;         // the sample size of every r value when above 0
  int DescriptorColumn = -1;  // grid column of the row labels; -1 for none
  double Level = 0.05;        // the false discovery rate
  bool OrderByProbability = true;

  bool HoldsR() const { return Type == 2 || Type == 3; }
  bool IsMatrix() const { return Type == 1 || Type == 3; }
};

struct TFdrItem {
  double Value = 0;  // the cell: p or r
  int N = 0;         // its sample size (r values)
  int Row = 0;       // grid row
  int Column = 0;    // grid column
  double P = 0;
};

// Statistic column by statistic column, row by row (1 to the last): every
// cell that is a number below 1 with, for r values, a sample size above 1
// and a p-value (|r| >= 1 is skipped). A variable sample size is read from
// the matching sample-size column and keeps its last value where that cell
// is empty or no number.
std::vector<TFdrItem> GatherFdrItems(const TDataCells& cells, const TFdrOptions& options);

// Gathers, adjusts and writes the report: an empty line, then either "No
// valid data ..." or the summary sentences and the table.
void WriteFdrReport(const TDataCells& cells, const TFdrOptions& options, TResultLog& log);
