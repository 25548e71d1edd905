#pragma once
// Descriptive statistics of one variable: once over all its values (the
// undated layout, Dates empty) or for every cell of a grid of season years
// by seasons (the dated layout). MissingValue marks a missing value in Data
// and an empty cell in every result table.
#include <string>

#include "AllDefs.h"

class TStatistics : public TObject {
public:
  TDynamicStringArray VariableNames;  // in: one name per column of Data
  TDynamicDoubleDoublearray Data;     // in: [row][variable]
  // In, in place of Data when not empty: the same values by variable,
  // [variable][row], so that a variable's values lie together.
  TDynamicDoubleDoublearray Columns;
  TDynamicDateArray Dates;            // in: date of each row, ascending; empty for the undated layout
  TDynamicDoubleDateArray FirstDates;  // out: [season year][season] earliest date of the cell
  TDynamicDoubleDateArray LastDates;   // out: latest date of the cell
  int NSeasons = 0;
  int NYears = 0;     // 1 when Overall
  int FirstYear = 0;  // season year of the first row with a value; 0 when Overall
  // Out: [season year][0..NSeasons]: column 0 the season year, column s 0
  // when the cell has a value, else MissingValue.
  TDynamicDoubleDoublearray YearTable;
  // Out: [season year][season - 1] (the undated layout: [0][0]).
  TDynamicDoubleDoublearray Mean, Median, SD, Lag1, Maximum, Minimum, P25, P75;
  TDynamicDoubleIntegerArray Counts;  // work: [season year][0..NSeasons]
  TDynamicDoubleIntegerArray N;       // out: values of each cell
  TDynamicIntegerArray Seasons;       // in: season definition
  bool Overall = false;  // in: dated layout with all rows in one season-year row

  // The statistics of column varIndex into the tables, replacing the last
  // variable's. 1 when the column has a value; 2 when every entry is
  // MissingValue (the tables then keep what they held).
  //
  // SD has divisor n - 1 (0 for one value) and Lag1 is the lag-1
  // autocorrelation in row order, of the values of neighbouring rows only (a
  // missing value between two breaks their pair; with k pairs among n
  // values the sum of the pairs' products is taken over k + 1 and the sum of
  // squares over n, as R's acf with na.pass); both rest on the sum of
  // squared deviations from the mean, summed after the mean is known so
  // that it is never negative, and counted as 0 below 1e-16 (then Lag1 is 0).
  // Lag1 is MissingValue when the cell has no two neighbouring values. P25 and P75
  // interpolate between order statistics at P (n - 1) / 100.
  int Compute(int varIndex);
};
