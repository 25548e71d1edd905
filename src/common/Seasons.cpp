/*
 * Assigns dates to seasons and condenses series by season or season year. Membership rests on
 * InSeason, which compares day codes through InCodeRange, and on SeasonYear, which decides the
 * year a date counts towards. The median reduction and the duplicate check both walk the dates
 * once per season and rely on ascending order, so that values of one season year are neighbours.
 * SeasonalSummary gathers values into groups, summarises each and overwrites its input with the
 * medians.
 */
#include "Seasons.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "DateTime.h"
#include "Smoothing.h"
#include "Sorting.h"

namespace {
// D of the lag correlation below this counts as no variance.
constexpr double NoVariance = 1e-16;

int DayCode(TDateTime date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  return m * 100 + d;
}

struct TSummary {
  double Count, Minimum, Maximum, Median, Mean, P25, P75;
};

TSummary Summarise(TDynamicDoubleArray values) {
  if (values.Empty()) return {MissingValue, MissingValue, MissingValue, MissingValue, MissingValue, MissingValue,
                              MissingValue};
  // Sorting puts the minimum first and the maximum last, which the reads below depend on.
  SortDoubles(values);
  const int n = values.Length();
  double sum = 0;
  for (double v : values) sum += v;
  TSummary s{};
  s.Count = n;
  s.Minimum = values[0];
  s.Maximum = values[n - 1];
  s.Median = Median(values);
  s.Mean = sum / n;
  s.P75 = Percentile(values, 75);
  s.P25 = Percentile(values, 25);
  return s;
}

// Resizes every output to one entry per row and turns Count back into an integer. The medians
// replace values, so the caller's series is gone afterwards.
void SetRows(const std::vector<TSummary>& rows, TDynamicDoubleArray& values, TDynamicDoubleArray& maximum,
             TDynamicDoubleArray& minimum, TDynamicDoubleArray& p25, TDynamicDoubleArray& p75,
             TDynamicDoubleArray& mean, TDynamicIntegerArray& count) {
  const int n = static_cast<int>(rows.size());
  TDynamicDoubleArray medians(n);
  maximum.SetLength(n);
  minimum.SetLength(n);
  p25.SetLength(n);
  p75.SetLength(n);
  mean.SetLength(n);
  count.SetLength(n);
  for (int i = 0; i < n; ++i) {
    medians[i] = rows[i].Median;
    maximum[i] = rows[i].Maximum;
    minimum[i] = rows[i].Minimum;
    p25[i] = rows[i].P25;
    p75[i] = rows[i].P75;
    mean[i] = rows[i].Mean;
    count[i] = static_cast<int32_t>(rows[i].Count);
  }
  values = medians;
}
}  // namespace

bool InCodeRange(int code, int start, int stop) {
  if (start == stop) return true;
  if (stop > start) return code >= start && code < stop;
  return code >= start || code < stop;
}

bool InSeason(const TDynamicIntegerArray& seasons, int s, TDateTime date) {
  const int n = seasons.Length();
  const int code = DayCode(date);
  for (int k = 1; k <= n; ++k) {
    const int start = std::abs(seasons[k - 1]);
    // For the last season k % n is 0, so its stop is the start of season 1. With starts 101, 401,
    // 701 and 1001, code 1115 falls in the range from 1001 to 101, which wraps. The sign only
    // marks exclusion, hence abs; a date in an excluded season gives false for every s.
    const int stop = std::abs(seasons[k % n]);
    if (InCodeRange(code, start, stop)) return k == s && seasons[k - 1] > 0;
  }
  return false;
}

int SeasonYear(const TDynamicIntegerArray& seasons, TDateTime date) {
  int y = 0, m = 0, d = 0;
  DecodeDate(date, y, m, d);
  // With season 1 starting at 1001, 15 March 2020 (315) belongs to 2019 and 15 November 2020
  // (1115) to 2020.
  return m * 100 + d < std::abs(seasons[0]) ? y - 1 : y;
}

bool HasMultipleValuesPerSeason(const TDynamicIntegerArray& seasons, const TDynamicDateArray& dates,
                                const TDynamicDoubleArray& values) {
  for (int s = 1; s <= seasons.Length(); ++s) {
    bool any = false;
    int previousYear = 0;
    for (int i = 0; i < values.Length(); ++i) {
      if (!InSeason(seasons, s, dates[i])) continue;
      const int year = SeasonYear(seasons, dates[i]);
      // Comparing with the previous match alone is enough, because ascending dates keep equal
      // season years together.
      if (any && year == previousYear) return true;
      any = true;
      previousYear = year;
    }
  }
  return false;
}

bool MedianPerSeason(const TDynamicIntegerArray& seasons, TDynamicDateArray& dates, TDynamicDoubleArray& values,
                     TDynamicDoubleArray& covariate) {
  const int n = values.Length();
  std::vector<int> year(n);
  for (int i = 0; i < n; ++i) year[i] = SeasonYear(seasons, dates[i]);
  // Medians are read from this copy while the results are written into values.
  const TDynamicDoubleArray original = values.Copy();
  std::vector<bool> remove(n, false);
  for (int s = 1; s <= seasons.Length(); ++s) {
    int i = 0;
    while (i < n) {
      if (!InSeason(seasons, s, dates[i])) {
        ++i;
        continue;
      }
      // The run stops at the first date of another season or season year; a run of one value is
      // left as it is.
      int end = i + 1;
      while (end < n && year[end] == year[i] && InSeason(seasons, s, dates[end])) ++end;
      if (end - i >= 2) {
        values[i] = Median(original.Copy(i, end - i));
        for (int k = i + 1; k < end; ++k) remove[k] = true;
      }
      i = end;
    }
  }
  // Deleting from the back keeps the lower indexes in step with remove.
  for (int i = n - 1; i >= 0; --i)
    if (remove[i]) {
      DeleteDate(dates, i);
      DeleteDouble(values, i);
      if (!covariate.Empty()) DeleteDouble(covariate, i);
    }
  return false;
}

void SeasonalSummary(const TDynamicIntegerArray& seasons, TDynamicDateArray& dates, TDynamicDoubleArray& values,
                     TDynamicDoubleArray& maximum, TDynamicDoubleArray& minimum, TDynamicDoubleArray& p25,
                     TDynamicDoubleArray& p75, TDynamicDoubleArray& mean, TDynamicIntegerArray& count) {
  const int ns = seasons.Length();
  const int n = values.Length();
  std::vector<TSummary> rows;
  if (ns > 1) {
    for (int s = 1; s <= ns; ++s) {
      std::vector<double> gathered;
      for (int i = 0; i < n; ++i)
        if (InSeason(seasons, s, dates[i])) gathered.push_back(values[i]);
      rows.push_back(Summarise(TDynamicDoubleArray::FromVector(gathered)));
    }
  } else {
    // A single season's start equals its stop, so it covers the whole year and the rows are season
    // years instead. The first and last values that are not missing set the span: 2015 to 2018
    // gives four rows, even if 2016 is empty.
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i)
      if (values[i] != MissingValue) {
        if (first < 0) first = i;
        last = i;
      }
    if (first < 0) return;
    const int firstYear = SeasonYear(seasons, dates[first]);
    const int years = SeasonYear(seasons, dates[last]) - firstYear + 1;
    std::vector<std::vector<double>> byYear(std::max(years, 0));
    for (int i = 0; i < n; ++i) {
      if (values[i] == MissingValue || !InSeason(seasons, 1, dates[i])) continue;
      const int row = SeasonYear(seasons, dates[i]) - firstYear;
      // Missing values were skipped when the span was set, and dates out of order could also fall
      // outside it; the check keeps the index within byYear.
      if (row >= 0 && row < years) byYear[row].push_back(values[i]);
    }
    for (const auto& v : byYear) rows.push_back(Summarise(TDynamicDoubleArray::FromVector(v)));
  }
  SetRows(rows, values, maximum, minimum, p25, p75, mean, count);
}

double LagCorrelation(const TDynamicDoubleArray& values, const TDynamicIntegerArray& months,
                      const TDynamicIntegerArray& years, int lag, int step) {
  const int n = values.Length();
  if (n == 0 || lag < 0) return 0;
  double sum = 0, sumSquares = 0;
  for (double x : values) {
    sum += x;
    sumSquares += x * x;
  }
  const double m = sum / n;
  double d = sumSquares - sum * sum / n;
  // Rounding can leave a tiny remainder for a constant series; taking it as 0 makes the result 0
  // instead of a quotient of rounding errors.
  if (std::fabs(d) < NoVariance) d = 0;
  double num = 0;
  for (int i = 0; i <= n - 1 - lag; ++i) {
    if (step <= 0) {
      num += (values[i] - m) * (values[i + lag] - m);
      continue;
    }
    // Counting months continuously lets a pair cross the year end: November 2020 is 24251, and
    // with step 3 and lag 2 the target is 24257, May 2021. A gap in the series moves the match to
    // a nearer neighbour, so all positions up to lag are tried; without a match the value adds
    // nothing to num, while d still includes it.
    const int target = months[i] + 12 * years[i] + step * lag;
    for (int k = 1; k <= lag; ++k)
      if (months[i + k] + 12 * years[i + k] == target) num += (values[i] - m) * (values[i + k] - m);
  }
  return d > 0 ? num / d : 0;
}
