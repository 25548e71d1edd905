#pragma once
// The Kruskal-Wallis rank test of one quantity across k categories, with the
// count, median, rank sum, mean rank and standard deviation of the ranks of
// each category. With two categories it is the chi-square form of the
// Mann-Whitney test.
//
// A plain engine: fill CategoryIndex, CategoryNames and Values, call
// Compute, read the results. Compute sorts Values and permutes
// CategoryIndex with them, so a second run needs both refilled.
#include <string>

#include "AllDefs.h"

class TKruskal : public TObject {
public:
  TDynamicIntegerArray GroupIndex;     // the command's scratch; not read
  TDynamicIntegerArray CategoryIndex;  // in: 0-based category of each value
  TDynamicStringArray CategoryNames;   // in: one name per category, empty ones included
  std::string VariableName;            // carried for the callers' headings
  std::string CategoryName;
  TDynamicDoubleArray Values;  // in: the values compared
  double H = 0;                // out: the statistic, corrected for ties
  double P = 0;                // out: upper chi-square tail with DF degrees of freedom
  int DF = 0;                  // out: the categories holding values, less one
  TDynamicDoubleArray RankSums;
  TDynamicDoubleArray MeanRanks;  // 0 for a category without values
  TDynamicDoubleArray Medians;    // 0 for a category without values
  TDynamicDoubleArray RankSDs;    // a category of one value reports its rank, an empty one 0
  TDynamicIntegerArray Counts;

  // 2 without values (the results keep what they held); otherwise 1. A
  // single value gives H = 0 and P = 1; when every value is equal the tie
  // correction is skipped and H stays at its uncorrected value (0 up to
  // rounding).
  int Compute();
};
