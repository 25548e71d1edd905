#pragma once
// Kendall's S and the order statistics of the pairwise slopes of dated
// series, found by sorting instead of visiting the n(n-1)/2 pairs.
//
// A Sen slope and its confidence limits are order statistics of up to
// n(n-1)/2 slopes; a daily record of a few centuries has billions of them.
// Both routines here give bit for bit what the plain pairwise definition
// gives (sum the signs over every pair; form every slope, sort them, index),
// in O(n log n) time and O(n) memory for real data.
#include <cstdint>
#include <memory>
#include <vector>

// Sum over the pairs i < j (input order) whose dates differ of
// sign(x[j] - x[i]). Any date order is allowed. O(n log n).
int64_t KendallSBySorting(const double* x, const double* t, int n);
// The same, and the n values in ascending order into `sorted` (also for
// n < 2), for the count of ties that follows S.
int64_t KendallSBySorting(const double* x, const double* t, int n, std::vector<double>& sorted);

// The multiset of slopes (x[j] - x[i]) / (t[j] - t[i]) over the pairs of
// dates that differ within each added series (pairs never span two series;
// the seasonal test adds one series per season).
//
// OrderStatistic(k) is the value at 0-based position k of all these slopes
// in ascending order, exactly as computed and sorted one by one (a zero
// slope is returned as +0). Method: the slopes of each sign are counted
// exactly; inside a sign class, slopes below a threshold w are counted by
// the inversions of x - w t in date order (a merge sort), thresholds are
// narrowed until a band of at most about two million slopes holds rank k,
// and the band's slopes are then formed, with the very expression of the
// plain definition, and selected. The rounding of x - w t only blurs which
// side of w a slope within a proven margin of w falls; the band's ends are
// checked against that margin and widened when the answer lies too close to
// them, so the result never depends on it.
//
// Slopes piled on one value (every point on one line, integer steps) cannot
// be told apart by blurred counts. When every difference of two values and
// of two dates is computed exactly (all values, and all dates, are integer
// multiples of one power of two and each series spans fewer than 2^53 of
// them: counts, whole days, binary fractions), the slopes are instead
// counted exactly against ratio thresholds, and a pile of any size costs
// two counts. Decimal values (read from text, or a few doubles off such)
// are counted the same way in units of their last decimal: the exact
// slopes then settle which pile holds rank k, and only that pile's computed
// slopes, which differ by a few units in the last place, are ordered: bit
// for bit when it holds at most pileCap slopes, otherwise from a sample of
// them, within about 1e-15 relative. Otherwise a pile is visited once or
// twice, each slope counted in place rather than stored: still exact, but
// time grows with its size.
class TPairwiseSlopes {
public:
  // bandCap: the most slopes formed at once (16 MB of them by default);
  // pileCap: the most slopes of one pile of decimal slopes ordered one by
  // one before it is sampled instead (see below). Tests lower them to drive
  // the narrowing and the sampling on small series.
  explicit TPairwiseSlopes(int64_t bandCap = int64_t(1) << 21, int64_t pileCap = int64_t(1) << 22);
  ~TPairwiseSlopes();
  TPairwiseSlopes(const TPairwiseSlopes&) = delete;
  TPairwiseSlopes& operator=(const TPairwiseSlopes&) = delete;
  TPairwiseSlopes(TPairwiseSlopes&&) noexcept;
  TPairwiseSlopes& operator=(TPairwiseSlopes&&) noexcept;

  void Clear();
  // Copies the n values and dates of one series.
  void AddSeries(const double* x, const double* t, int n);
  // Number of slopes (pairs of different dates).
  int64_t Count() const;
  // 0 <= k < Count().
  double OrderStatistic(int64_t k);

private:
  struct TImpl;
  std::unique_ptr<TImpl> Impl;
};
