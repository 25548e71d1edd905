#include "Statistics.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "Seasons.h"
#include "Smoothing.h"

namespace {

// Sums of squared deviations this small are rounding noise of equal values.
constexpr double kNoSpread = 1e-16;

struct TCellStatistics {
  double Mean, Median, SD, Lag1, Maximum, Minimum, P25, P75;
};

// The statistics of x (in row order), which is reordered; rows[i] is the
// data row of x[i]. The lag-1 autocorrelation pairs only values of
// neighbouring rows: a blank row between two values breaks their pair, as
// R's acf with na.pass treats gaps. With k such pairs among n values it is
// (sum of the pairs' products / (k + 1)) / (sum of squares / n), the plain
// ratio of the two sums when nothing is missing.
TCellStatistics CellStatistics(std::vector<double>& x, const std::vector<int>& rows) {
  const int n = static_cast<int>(x.size());
  const double* const v = x.data();
  TCellStatistics c{};
  // Each sum in row order, as written out one by one; the extremes in the
  // same pass as the sum, the squares beside the lagged products.
  double sum = 0, lowest = v[0], highest = v[0];
  for (int i = 0; i < n; ++i) {
    sum += v[i];
    lowest = v[i] < lowest ? v[i] : lowest;
    highest = highest < v[i] ? v[i] : highest;
  }
  c.Mean = sum / n;
  double squares = 0, lagged = 0;
  int pairs = 0;
  for (int i = 0; i + 1 < n; ++i) {
    const double d = v[i] - c.Mean;
    squares += d * d;
    if (rows[i + 1] == rows[i] + 1) {
      lagged += d * (v[i + 1] - c.Mean);
      ++pairs;
    }
  }
  squares += (v[n - 1] - c.Mean) * (v[n - 1] - c.Mean);
  if (std::fabs(squares) < kNoSpread) squares = 0;
  c.SD = n > 1 ? std::sqrt(squares / (n - 1)) : 0;
  const double gapScale = pairs + 1 == n ? 1.0 : static_cast<double>(n) / (pairs + 1);
  // Without a pair of neighbouring values (one value, or values only between
  // blanks) there is nothing to correlate: R's acf gives NA, and 0 would read
  // as a measured absence of correlation.
  if (pairs == 0) c.Lag1 = MissingValue;
  else c.Lag1 = squares > 0 ? gapScale * lagged / squares : 0;
  c.Minimum = lowest;
  c.Maximum = highest;
  // Selection, not a full sort: the values only move from here on.
  MedianAndQuartiles(x.data(), n, c.Median, c.P25, c.P75);
  return c;
}

// A rows x columns table of arrays of type Row, every entry fill.
template <class Row>
TDynArray<Row> Table(int rows, int columns, typename std::remove_reference_t<decltype(Row()[0])> fill) {
  TDynArray<Row> t(rows);
  for (int r = 0; r < rows; ++r) {
    t[r] = Row(columns);
    for (int c = 0; c < columns; ++c) t[r][c] = fill;
  }
  return t;
}

}  // namespace

int TStatistics::Compute(int varIndex) {
  const bool byColumn = !Columns.Empty();
  const int rows = byColumn ? Columns[varIndex].Length() : Data.Length();
  const double* const column = byColumn ? Columns[varIndex].data() : nullptr;
  const auto value = [&](int r) { return byColumn ? column[r] : Data[r][varIndex]; };
  TDynamicDoubleDoublearray* tables[] = {&Mean, &Median, &SD, &Lag1, &Maximum, &Minimum, &P25, &P75};
  const auto store = [&](int y, int s, std::vector<double>& x, const std::vector<int>& xRows) {
    const TCellStatistics c = CellStatistics(x, xRows);
    const double values[] = {c.Mean, c.Median, c.SD, c.Lag1, c.Maximum, c.Minimum, c.P25, c.P75};
    for (int t = 0; t < 8; ++t) (*tables[t])[y][s] = values[t];
    N[y][s] = static_cast<int>(x.size());
  };

  if (Dates.Empty()) {
    std::vector<double> x;
    std::vector<int> xRows;
    x.reserve(rows);
    xRows.reserve(rows);
    for (int r = 0; r < rows; ++r)
      if (const double v = value(r); v != MissingValue) {
        x.push_back(v);
        xRows.push_back(r);
      }
    if (x.empty()) return 2;
    for (auto* table : tables) *table = Table<TDynamicDoubleArray>(1, 1, 0);
    N = Table<TDynamicIntegerArray>(1, 1, 0);
    store(0, 0, x, xRows);
    return 1;
  }

  std::vector<int> recorded, seasonYear;
  for (int r = 0; r < rows; ++r) {
    if (value(r) == MissingValue) continue;
    recorded.push_back(r);
    seasonYear.push_back(Overall ? 0 : SeasonYear(Seasons, Dates[r]));
  }
  if (recorded.empty()) return 2;
  FirstYear = seasonYear.front();
  NSeasons = Seasons.Length();
  NYears = Overall ? 1 : seasonYear.back() - FirstYear + 1;

  YearTable = Table<TDynamicDoubleArray>(NYears, NSeasons + 1, MissingValue);
  Counts = Table<TDynamicIntegerArray>(NYears, NSeasons + 1, 0);
  for (auto* table : tables) *table = Table<TDynamicDoubleArray>(NYears, NSeasons, MissingValue);
  N = Table<TDynamicIntegerArray>(NYears, NSeasons, static_cast<int>(MissingValue));
  FirstDates = Table<TDynamicDateArray>(NYears, NSeasons, Dates[Dates.Length() - 1]);
  LastDates = Table<TDynamicDateArray>(NYears, NSeasons, Dates[0]);
  for (int y = 0; y < NYears; ++y) YearTable[y][0] = FirstYear + y;

  std::vector<std::vector<std::vector<double>>> cells(NYears, std::vector<std::vector<double>>(NSeasons));
  std::vector<std::vector<std::vector<int>>> cellRows(NYears, std::vector<std::vector<int>>(NSeasons));
  for (size_t k = 0; k < recorded.size(); ++k) {
    const int r = recorded[k];
    const int y = seasonYear[k] - FirstYear;
    for (int s = 1; s <= NSeasons; ++s) {
      if (!InSeason(Seasons, s, Dates[r])) continue;
      YearTable[y][s] = 0;
      ++Counts[y][s];
      cells[y][s - 1].push_back(value(r));
      cellRows[y][s - 1].push_back(r);
      FirstDates[y][s - 1] = std::min(FirstDates[y][s - 1], Dates[r]);
      LastDates[y][s - 1] = std::max(LastDates[y][s - 1], Dates[r]);
    }
  }
  for (int y = 0; y < NYears; ++y)
    for (int s = 0; s < NSeasons; ++s)
      if (!cells[y][s].empty()) store(y, s, cells[y][s], cellRows[y][s]);
  return 1;
}
