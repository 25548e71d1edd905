#include "PairwiseSlopes.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <utility>

#include "Exceptions.h"
#include "InversionSort.h"
#include "JobControl.h"
#include "Scratch.h"

namespace {

// Unit roundoff of doubles: every +, -, *, / is off by at most this factor.
constexpr double kUnitRoundoff = 0x1p-53;
// Random slopes drawn to place the first thresholds, and the draws allowed.
constexpr int kSampleSize = 4000;
constexpr int kSampleDraws = 80000;
// Narrowing steps before the band is formed whatever its size.
constexpr int kMaxNarrowing = 80;
// With exact counts a narrowing round costs a few sorts of the points, so
// the band is narrowed further before its slopes are formed and sorted.
constexpr int64_t kExactBandCap = int64_t(1) << 16;

int64_t PairCount(int64_t n) { return n * (n - 1) / 2; }

// Bands of at most this many pairs per point are counted from an end's
// order by insertion (InsertionCountingInversions).
constexpr int64_t kInsertionBand = 16;

// Whether the keys of n points are sorted on two threads: from about a
// millisecond's work, where starting a thread costs little, and only when
// a second processor is there.
bool SortBeside(int n) {
  static const bool twoProcessors = std::thread::hardware_concurrency() > 1;
  return twoProcessors && n >= (1 << 15);
}

// fill(from, to) writes the keys v[from, to), which are then sorted as
// SortCountingInversions does: on two threads when SortBeside.
template <class Item, class Fill, class LessFn>
int64_t FillAndSort(Item*& v, Item*& tmp, int n, Fill fill, LessFn less) {
  if (SortBeside(n)) return SortCountingInversionsBeside(v, tmp, n, fill, less);
  fill(0, n);
  return SortCountingInversions(v, tmp, n, less);
}

// A point's first key under an exact threshold, when it fits 64 bits.
struct TKeyPoint {
  int64_t K;
  int32_t Point;
};

// Pairs of equal entries of a sorted range.
template <class It, class Eq>
int64_t EqualPairs(It first, It last, Eq equal) {
  int64_t pairs = 0;
  for (It run = first; run != last;) {
    It next = run + 1;
    while (next != last && equal(*run, *next)) ++next;
    pairs += PairCount(next - run);
    run = next;
  }
  return pairs;
}

// Sum over pairs i < j of sign(x[j] - x[i]).
int64_t SignSum(std::vector<double> x, std::vector<double>& tmp) {
  const int64_t pairs = PairCount(static_cast<int64_t>(x.size()));
  const int64_t falling = CountInversions(x, tmp, [](double a, double b) { return a < b; });
  // x is now sorted, so equal values are adjacent.
  const int64_t equal = EqualPairs(x.begin(), x.end(), [](double a, double b) { return a == b; });
  return (pairs - equal - falling) - falling;
}

// A sort key under a threshold: compared first by K1, then by K2; the
// position in the series breaks remaining ties.
struct TKey {
  double K1;
  int K2;
};
inline bool KeyLess(const TKey& a, const TKey& b) { return a.K1 < b.K1 || (a.K1 == b.K1 && a.K2 < b.K2); }

}  // namespace

namespace {
// Sum over pairs i < j of sign(x[j] - x[i]) from the values in ascending
// order: the pairs of falling values counted on the ranks of the values
// (a tree of counts per rank, which stays in the cache), or by the merge
// sort of SignSum when the distinct values are many. False, with nothing
// counted, for values with NaN (they have no order to rank by).
constexpr size_t kMostRanksCounted = size_t(1) << 16;

bool SignSumOfSorted(const double* x, int n, const std::vector<double>& sorted, int64_t& sum) {
  if (std::any_of(sorted.begin(), sorted.end(), [](double v) { return std::isnan(v); })) return false;
  std::vector<double> distinct;
  int64_t equal = 0;
  for (int run = 0; run < n;) {
    int next = run + 1;
    while (next < n && sorted[next] == sorted[run]) ++next;
    equal += PairCount(next - run);
    distinct.push_back(sorted[run]);
    run = next;
  }
  int64_t falling = 0;
  if (distinct.size() <= kMostRanksCounted) {
    // tree[r] counts the values met so far of ranks (r & (r - 1)) .. r - 1.
    std::vector<int32_t> tree(distinct.size() + 1, 0);
    for (int i = 0; i < n; ++i) {
      const size_t rank = std::lower_bound(distinct.begin(), distinct.end(), x[i]) - distinct.begin() + 1;
      int64_t atMost = 0;
      for (size_t r = rank; r > 0; r &= r - 1) atMost += tree[r];
      falling += i - atMost;
      for (size_t r = rank; r < tree.size(); r += r & (~r + 1)) ++tree[r];
    }
  } else {
    std::vector<double> copy(x, x + n), tmp;
    falling = CountInversions(copy, tmp, [](double a, double b) { return a < b; });
  }
  sum = (PairCount(n) - equal - falling) - falling;
  return true;
}

// Sum over pairs i < j of v[0..m) of sign(v[j] - v[i]), pair by pair.
int64_t SignSumOfFew(const double* v, int m) {
  int64_t sum = 0;
  for (int i = 0; i < m; ++i)
    for (int j = i + 1; j < m; ++j) sum += (v[j] > v[i]) - (v[j] < v[i]);
  return sum;
}
}  // namespace

int64_t KendallSBySorting(const double* x, const double* t, int n) {
  std::vector<double> sorted;
  return KendallSBySorting(x, t, n, sorted);
}

int64_t KendallSBySorting(const double* x, const double* t, int n, std::vector<double>& sorted) {
  sorted.assign(x, x + std::max(n, 0));
  std::sort(sorted.begin(), sorted.end());
  if (n < 2) return 0;
  std::vector<double> tmp;
  int64_t s = 0;
  if (!SignSumOfSorted(x, n, sorted, s)) s = SignSum(std::vector<double>(x, x + n), tmp);
  // Pairs of equal dates do not count: take out their share, each group of
  // equal dates with its values in input order (dates in order need no
  // sort: each date's values lie together).
  std::vector<int> byDate;
  if (!std::is_sorted(t, t + n)) {
    byDate.resize(n);
    std::iota(byDate.begin(), byDate.end(), 0);
    std::stable_sort(byDate.begin(), byDate.end(), [t](int a, int b) { return t[a] < t[b]; });
  }
  const auto at = [&byDate](int k) { return byDate.empty() ? k : byDate[k]; };
  std::vector<double> group;
  for (int run = 0; run < n;) {
    int next = run + 1;
    while (next < n && t[at(next)] == t[at(run)]) ++next;
    const double* values = x + run;
    if (!byDate.empty()) {
      group.clear();
      for (int k = run; k < next; ++k) group.push_back(x[byDate[k]]);
      values = group.data();
    }
    const int m = next - run;
    s -= m <= 64 ? SignSumOfFew(values, m) : SignSum(std::vector<double>(values, values + m), tmp);
    run = next;
  }
  return s;
}

// ---------------------------------------------------------------------------

namespace {

// Exact keys need about 107 bits (a GCC extension type).
__extension__ typedef __int128 TWide;

// One series, its points ordered by date and then value.
struct TSeries {
  std::vector<double> X, T;
  std::vector<double> Tc;  // date minus the series' mid date
  std::vector<int> DateRank;
  // When the data allow exact slopes: values and dates as integers, counted
  // in the common unit of all series from the series' smallest value and
  // date (each below 2^53).
  std::vector<int64_t> XI, TI;
  int64_t MaxXI = 0, MaxTI = 0;  // (both are counted from 0)
  // XI << 32 | TI, when both are below 2^32 (empty otherwise): the keys of
  // a threshold are read in another's order, one memory read per point.
  std::vector<uint64_t> Units;
  int64_t Pairs = 0;  // pairs of different dates
  int N() const { return static_cast<int>(X.size()); }
};

// A threshold dividing the slopes. For a pair a before b (date order) the
// slope counts as below the threshold when b's key is less than a's:
//   MinusInf   no pair
//   ZeroMinus  x[b] < x[a]                 (negative slopes, exactly)
//   ZeroPlus   x[b] <= x[a], dates differ  (negative and zero slopes)
//   Finite     x[b] - w tc[b] < x[a] - w tc[a] (rounded: slopes near w blur)
//   PlusInf    every pair of different dates
enum class TKind { MinusInf, ZeroMinus, ZeroPlus, Finite, PlusInf };

struct TThreshold {
  TKind Kind = TKind::MinusInf;
  double W = 0;
  int64_t Count = 0;
  std::vector<int64_t> SeriesCounts;
};

// The exact slope of a pair in units: Num / Den with Den > 0, both below
// 2^53 in size, so products of two fit a TWide.
struct TRatio {
  int64_t Num = 0, Den = 1;
};
inline bool RatioLess(const TRatio& a, const TRatio& b) { return TWide(a.Num) * b.Den < TWide(b.Num) * a.Den; }

// A threshold of exact slopes: the pairs whose slope is below R (Below) or
// at most R (AtMost). The key of point p is XI[p] Den - Num TI[p]: for p
// dated before q, key q < key p exactly when (XI[q] - XI[p]) / (TI[q] -
// TI[p]) < Num / Den. AtMost adds the date rank as a second key, so that
// equal keys of different dates count too; points of one date never count,
// their keys rising with their values.
enum class TExactKind { MinusInf, Below, AtMost, PlusInf };

struct TExactThreshold {
  TExactKind Kind = TExactKind::MinusInf;
  TRatio R;
  int64_t Count = 0;
  std::vector<int64_t> SeriesCounts;
  // Per series, its points in the order of their keys (ties by position).
  // Scratch storage: thresholds come and go during a selection, and fresh
  // pages for each would cost more than the counting.
  std::vector<TScratch<int32_t>> Orders;
};

// An exact key with its point, whose position breaks ties.
struct TWideKey {
  TWide K1;
  int K2;
  int Point;
};
inline bool WideKeyLess(const TWideKey& a, const TWideKey& b) { return a.K1 < b.K1 || (a.K1 == b.K1 && a.K2 < b.K2); }

// A pair of points of one series, Early dated before Late.
struct TPairRef {
  size_t Series;
  int Early, Late;
  TRatio Slope;
};

// A point in the order of one threshold's keys, with its rank in the other's.
struct TItem {
  int Rank;
  int Point;
};

// Doubles as integers in the same order (-0 just below +0), so that
// neighbouring doubles are neighbouring integers. Negative doubles have
// their other bits turned over, which FromOrderedBits turns back.
inline int64_t FlipNegative(int64_t bits) { return bits ^ ((bits >> 63) & std::numeric_limits<int64_t>::max()); }
inline int64_t OrderedBits(double v) { return FlipNegative(std::bit_cast<int64_t>(v)); }
inline double FromOrderedBits(int64_t ordered) { return std::bit_cast<double>(FlipNegative(ordered)); }

// The slopes of a band, kept as sorted runs of equal values once many.
class TBag {
public:
  // Slopes collected before the buffer is sorted and run-length packed.
  size_t Chunk = 1 << 21;
  // expected: the number of slopes that will be added.
  void Clear(int64_t expected) {
    Buffer.clear();
    Runs.clear();
    Tally.clear();
    TallyWidth = 0;
    // A band of more than a chunk is most likely a pile: its value is found
    // from the first few slopes.
    PackAt = expected > static_cast<int64_t>(Chunk) ? std::min(Chunk, kPileProbe) : Chunk;
  }
  void Add(const double* values, size_t count) {
    // Locals, so that the counts written cannot be taken for them; lanes,
    // so that runs of one value do not wait on their own last increment.
    int64_t* const tally = Tally.data();
    const size_t width = TallyWidth;
    const auto start = static_cast<uint64_t>(TallyStart);
    for (size_t i = 0; i < count; ++i) {
      const double v = values[i];
      // Outside the window the unsigned difference wraps to a large value;
      // -0 is counted as +0.
      const uint64_t slot = static_cast<uint64_t>(OrderedBits(v + 0.0)) - start;
      if (slot < width) {
        ++tally[slot * kLanes + (i & (kLanes - 1))];
        continue;
      }
      Buffer.push_back(v);
      if (Buffer.size() >= PackAt) {
        Pack();
        if (Tally.empty()) {
          PackAt = Chunk;
          StartTally();
          Add(values + i + 1, count - i - 1);
          return;
        }
      }
    }
  }
  // The 0-based r-th smallest value added.
  double Select(int64_t r) {
    Pack();
    for (const auto& [value, count] : Runs) {
      if (r < count) return value;
      r -= count;
    }
    assert(false && "rank outside the band");
    return Runs.empty() ? 0 : Runs.back().first;
  }

private:
  using TRuns = std::vector<std::pair<double, int64_t>>;
  // Slopes piled on one value scatter over a few units in the last place.
  // Once the buffer is first packed, the doubles near the most frequent
  // value so far are counted one by one in place, which is much cheaper
  // than collecting and sorting them.
  void StartTally() {
    const auto top = std::max_element(Runs.begin(), Runs.end(),
                                      [](const auto& a, const auto& b) { return a.second < b.second; });
    const int64_t halfWidth = static_cast<int64_t>(std::min<size_t>(Chunk, kTallyHalfWidth));
    TallyStart = OrderedBits(top->first + 0.0) - halfWidth;
    TallyWidth = static_cast<size_t>(2 * halfWidth);
    Tally.assign(TallyWidth * kLanes, 0);
  }
  void Pack() {
    TRuns packed;
    if (!Buffer.empty()) {
      std::sort(Buffer.begin(), Buffer.end());
      for (double v : Buffer) {
        if (!packed.empty() && packed.back().first == v)
          ++packed.back().second;
        else
          packed.emplace_back(v, 1);
      }
      Buffer.clear();
      Merge(packed);
    }
    packed.clear();
    for (size_t slot = 0; slot < TallyWidth; ++slot) {
      int64_t count = 0;
      for (size_t lane = 0; lane < kLanes; ++lane) count += std::exchange(Tally[slot * kLanes + lane], 0);
      if (count == 0) continue;
      packed.emplace_back(FromOrderedBits(TallyStart + static_cast<int64_t>(slot)), count);
    }
    Merge(packed);
  }
  void Merge(const TRuns& packed) {
    if (packed.empty()) return;
    TRuns merged;
    merged.reserve(Runs.size() + packed.size());
    size_t i = 0, j = 0;
    while (i < Runs.size() || j < packed.size()) {
      std::pair<double, int64_t> next;
      if (j == packed.size() || (i < Runs.size() && Runs[i].first < packed[j].first))
        next = Runs[i++];
      else if (i == Runs.size() || packed[j].first < Runs[i].first)
        next = packed[j++];
      else {
        next = {Runs[i].first, Runs[i].second + packed[j].second};
        ++i;
        ++j;
      }
      merged.push_back(next);
    }
    Runs.swap(merged);
  }
  // Doubles on either side of the pile's value counted in place.
  static constexpr size_t kTallyHalfWidth = size_t(1) << 16;
  static constexpr size_t kLanes = 4;
  static constexpr size_t kPileProbe = 4096;
  size_t PackAt = 0;
  size_t TallyWidth = 0;
  std::vector<double> Buffer;
  TRuns Runs;
  int64_t TallyStart = 0;  // OrderedBits of the first double counted in place
  std::vector<int64_t> Tally;
};

// The exponent of the lowest set bit of a finite v != 0: v is an integer
// multiple of 2 to this power.
int LowBitExponent(double v) {
  int e = 0;
  const double m = std::frexp(std::fabs(v), &e);  // |v| = m 2^e, 1/2 <= m < 1
  const auto significand = static_cast<uint64_t>(std::ldexp(m, 53));
  return e - 53 + std::countr_zero(significand);
}

// Expresses the values (or dates) of every series as integers counted from
// the series' smallest, in one unit 2^e common to all series: the largest
// of which every value is a multiple. False, leaving `units` undefined,
// when a value is not finite or a series spans 2^53 units or more; the
// differences of two values are then not all exact.
bool ToUnits(std::vector<TSeries>& series, std::vector<double> TSeries::*values,
             std::vector<int64_t> TSeries::*units, int* exponent = nullptr) {
  int e = std::numeric_limits<int>::max();
  for (const auto& s : series)
    for (double v : s.*values) {
      if (!std::isfinite(v)) return false;
      if (v != 0) e = std::min(e, LowBitExponent(v));
    }
  if (e == std::numeric_limits<int>::max()) e = 0;
  if (exponent) *exponent = e;
  for (auto& s : series) {
    const auto& v = s.*values;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    // The rounded span reaches 2^53 units whenever the true one does
    // (rounding is monotone and 2^53 units is a double or beyond the
    // largest), so a rounded span below proves the true one below.
    if (!(std::ldexp(*hi - *lo, -e) < 0x1p53)) return false;
    auto& u = s.*units;
    u.resize(v.size());
    // v - lo is a multiple of 2^e below 2^53 of them, so exact.
    for (size_t p = 0; p < v.size(); ++p) u[p] = static_cast<int64_t>(std::ldexp(v[p] - *lo, -e));
  }
  return true;
}

// Values within this many doubles of a whole number of units 10^-d count
// as that number of units: those read from text with d decimals are the
// nearest double to it, those computed from such (3 + 0.1 i) a few off.
constexpr int kMaxDecimals = 9;
constexpr int64_t kDecimalUlps = 3;

// Expresses every value as a whole number of units 10^-d, counted from its
// series' smallest, for the fewest decimals d for which each value lies
// within kDecimalUlps doubles of the nearest double to its units. False
// when no d up to kMaxDecimals serves, or a value reaches 2^52 units. (Any
// such units serve the selection below; decimal data make its piles
// exact.)
bool ToDecimalUnits(std::vector<TSeries>& series, int& decimals) {
  double scale = 1;
  for (decimals = 0; decimals <= kMaxDecimals; ++decimals, scale *= 10) {
    bool all = true;
    for (auto& s : series) {
      s.XI.resize(s.X.size());
      int64_t lo = 0;
      for (size_t p = 0; p < s.X.size() && all; ++p) {
        const double v = s.X[p];
        const double m = std::nearbyint(v * scale);
        all = std::fabs(m) < 0x1p52;
        // v * scale may round to the neighbour of the nearest count.
        int64_t best = kDecimalUlps + 1;
        for (double candidate : {m, m - 1, m + 1}) {
          if (!all) break;
          const int64_t apart = std::abs(OrderedBits(candidate / scale) - OrderedBits(v));
          if (apart < best) {
            best = apart;
            s.XI[p] = static_cast<int64_t>(candidate);
          }
        }
        all = all && best <= kDecimalUlps;
        if (all) lo = p == 0 ? s.XI[p] : std::min(lo, s.XI[p]);
      }
      if (!all) break;
      for (auto& u : s.XI) u -= lo;
    }
    if (all) return true;
  }
  return false;
}

}  // namespace

struct TPairwiseSlopes::TImpl {
  TImpl(int64_t bandCap, int64_t pileCap) : BandCap(bandCap), PileCap(pileCap) {
    Bag.Chunk = static_cast<size_t>(bandCap);
  }
  const int64_t BandCap, PileCap;
  std::vector<TSeries> Series;
  bool Prepared = false;
  int64_t Total = 0, Negative = 0, NonPositive = 0;
  double MaxAbsX = 0, MaxAbsTc = 0, MinGap = 0, SlopeBound = 0;
  std::mt19937_64 Random{20240611};
  std::vector<TKey> Keys, KeyTmp;
  std::vector<double> Doubles, DoubleTmp;
  // Every difference of values and of dates is exact (see ToUnits).
  bool Exact = false;
  std::vector<TWideKey> WideKeys, WideKeyTmp;
  TScratch<uint64_t> NarrowKeys, NarrowTmp;
  TScratch<TKeyPoint> KeyPoints, KeyPointTmp;
  TScratch<TItem> Items, ItemTmp;
  TScratch<int32_t> RankHigh;

  // The last band formed: its ends (as thresholds, or as ranks when exact)
  // and its slopes.
  bool HaveBand = false;
  TThreshold BandLow, BandHigh;
  int64_t BandFrom = 0, BandTo = 0;
  TBag Bag;
  // The last pile of equal exact slopes found: its ranks and value, and
  // the thresholds below and at most its slope.
  bool HavePile = false;
  int64_t PileFrom = 0, PileTo = 0;
  double PileValue = 0;
  TExactThreshold PileBelow, PileAtMost;
  // The first ends of selections below 0 and at or above it.
  struct TBracket {
    bool Counted = false;
    TExactThreshold Low, High;
  } Brackets[2];

  // Decimal values (ToDecimalUnits) with dates of exact differences: the
  // exact slopes are counted in units of the last decimal, and only the
  // computed slopes of one pile of equal exact slopes remain to be ordered.
  bool Decimal = false;
  int Decimals = 0, DateExponent = 0;
  // The last such pile ordered: its ranks, and either its computed slopes
  // (in Bag) or a sorted sample of them.
  bool HaveDecimalPile = false, DecimalSampled = false;
  int64_t DecimalFrom = 0, DecimalTo = 0;
  std::vector<double> DecimalSample;

  void Prepare();
  TKey KeyOf(const TSeries& s, int p, const TThreshold& th) const;
  void Evaluate(TThreshold& th);
  int64_t KeyCount(const TSeries& s, const TThreshold& th);
  void CountSigns(const TSeries& s);
  double Margin(const TThreshold& th) const;
  double Value(const TThreshold& th) const;
  template <class Visit>
  int64_t VisitSwapped(const int32_t* byLow, const int32_t* byHigh, size_t n, Visit visit);
  void AddSlopes(const TSeries& s, int q, const TItem* first, const TItem* last);
  bool FormBand(const TThreshold& low, const TThreshold& high);
  bool AboveLow(double v, const TThreshold& low) const;
  bool BelowHigh(double v, const TThreshold& high) const;
  void Narrow(int64_t k, TThreshold& low, TThreshold& high, std::vector<TThreshold>& lows,
              std::vector<TThreshold>& highs);
  std::vector<double> Sample(const TThreshold& low, const TThreshold& high);
  double Select(int64_t k);

  TWideKey KeyOf(const TSeries& s, int p, const TExactThreshold& th) const;
  bool EvaluateNarrow(const TSeries& s, size_t b, const TExactThreshold& th, const TExactThreshold* low,
                      const TExactThreshold* high, int32_t* order, int64_t& count);
  // low and high, when given, are counted thresholds with th between them
  // (low's pairs among th's, th's among high's).
  void Evaluate(TExactThreshold& th, const TExactThreshold* low = nullptr, const TExactThreshold* high = nullptr);
  // The thresholds that bracket rank k before any narrowing: the negative
  // slopes, or the rest, each end evaluated.
  void StartBracket(int64_t k, TExactThreshold& low, TExactThreshold& high);
  template <class Visit>
  void VisitBand(const TExactThreshold& low, const TExactThreshold& high, Visit visit);
  std::vector<TPairRef> SampleBand(const TExactThreshold& low, const TExactThreshold& high,
                                   int count = kSampleSize);
  bool TryCandidate(int64_t k, const TPairRef& pair, bool expectLow, TExactThreshold& low, TExactThreshold& high,
                    double& answer);
  double SelectExact(int64_t k);

  TPairRef KthExactPair(int64_t k);
  bool IsolatedBetween(const TRatio& low, const TRatio& r, const TRatio& high) const;
  bool SelectDecimal(int64_t k, double& answer);
  double DecimalPileSlope(int64_t k);
};

TPairwiseSlopes::TPairwiseSlopes(int64_t bandCap, int64_t pileCap)
    : Impl(std::make_unique<TImpl>(std::max<int64_t>(bandCap, 16), std::max<int64_t>(pileCap, 16))) {}
TPairwiseSlopes::~TPairwiseSlopes() = default;
TPairwiseSlopes::TPairwiseSlopes(TPairwiseSlopes&&) noexcept = default;
TPairwiseSlopes& TPairwiseSlopes::operator=(TPairwiseSlopes&&) noexcept = default;

void TPairwiseSlopes::Clear() { Impl = std::make_unique<TImpl>(Impl->BandCap, Impl->PileCap); }

void TPairwiseSlopes::AddSeries(const double* x, const double* t, int n) {
  if (n < 2) return;
  TSeries s;
  std::vector<int> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [x, t](int a, int b) {
    if (t[a] != t[b]) return t[a] < t[b];
    if (x[a] != x[b]) return x[a] < x[b];
    return a < b;
  });
  s.X.resize(n);
  s.T.resize(n);
  s.Tc.resize(n);
  s.DateRank.resize(n);
  for (int k = 0; k < n; ++k) {
    s.X[k] = x[order[k]];
    s.T[k] = t[order[k]];
  }
  const double mid = s.T.front() / 2 + s.T.back() / 2;
  int rank = 0;
  int64_t sameDate = 0;
  for (int k = 0, run = 0; k < n; ++k) {
    if (k > 0 && s.T[k] != s.T[k - 1]) {
      ++rank;
      sameDate += PairCount(k - run);
      run = k;
    }
    if (k == n - 1) sameDate += PairCount(n - run);
    s.DateRank[k] = rank;
    s.Tc[k] = s.T[k] - mid;
  }
  s.Pairs = PairCount(n) - sameDate;
  if (s.Pairs == 0) return;
  Impl->Series.push_back(std::move(s));
  Impl->Prepared = false;
}

int64_t TPairwiseSlopes::Count() const {
  int64_t total = 0;
  for (const auto& s : Impl->Series) total += s.Pairs;
  return total;
}

double TPairwiseSlopes::OrderStatistic(int64_t k) { return Impl->Select(k); }

void TPairwiseSlopes::TImpl::Prepare() {
  if (Prepared) return;
  JobCheckpoint();
  Prepared = true;
  HaveBand = false;
  HavePile = false;
  double minX = 0, maxX = 0;
  bool first = true;
  MinGap = 0;
  for (const auto& s : Series) {
    for (int k = 0; k < s.N(); ++k) {
      MaxAbsX = std::max(MaxAbsX, std::fabs(s.X[k]));
      MaxAbsTc = std::max(MaxAbsTc, std::fabs(s.Tc[k]));
      minX = first ? s.X[k] : std::min(minX, s.X[k]);
      maxX = first ? s.X[k] : std::max(maxX, s.X[k]);
      first = false;
      if (k > 0 && s.T[k] != s.T[k - 1]) {
        const double gap = s.T[k] - s.T[k - 1];
        MinGap = MinGap == 0 ? gap : std::min(MinGap, gap);
      }
    }
  }
  // The computed gap may exceed the true one by a rounding.
  MinGap *= 1 - 4 * kUnitRoundoff;
  // No slope is steeper than the value range over the smallest date gap.
  SlopeBound = (maxX - minX) / MinGap * (1 + 1e-6) + 1e-300;
  Exact = ToUnits(Series, &TSeries::X, &TSeries::XI) && ToUnits(Series, &TSeries::T, &TSeries::TI);
  Decimal = !Exact && ToUnits(Series, &TSeries::T, &TSeries::TI, &DateExponent) &&
            ToDecimalUnits(Series, Decimals);
  if (Exact || Decimal)
    for (auto& s : Series) {
      s.MaxXI = *std::max_element(s.XI.begin(), s.XI.end());
      s.MaxTI = *std::max_element(s.TI.begin(), s.TI.end());
      s.Units.clear();
      if (s.MaxXI < (int64_t(1) << 32) && s.MaxTI < (int64_t(1) << 32)) {
        s.Units.resize(s.XI.size());
        for (size_t p = 0; p < s.XI.size(); ++p)
          s.Units[p] = static_cast<uint64_t>(s.XI[p]) << 32 | static_cast<uint64_t>(s.TI[p]);
      }
    }
  HaveDecimalPile = false;
  Total = Negative = NonPositive = 0;
  for (const auto& s : Series) {
    Total += s.Pairs;
    CountSigns(s);
  }
}

// The negative and the non-positive slopes of one series, added to
// Negative and NonPositive: the pairs whose later value is smaller, by
// one sort of the values, and those with equal values on different dates.
void TPairwiseSlopes::TImpl::CountSigns(const TSeries& s) {
  const int n = s.N();
  if (std::any_of(s.X.begin(), s.X.end(), [](double v) { return std::isnan(v); })) {
    // No order to sort by: the thresholds' own comparisons.
    TThreshold th;
    th.Kind = TKind::ZeroMinus;
    Negative += KeyCount(s, th);
    th.Kind = TKind::ZeroPlus;
    NonPositive += KeyCount(s, th);
    return;
  }
  KeyPoints.Resize(static_cast<size_t>(n));
  KeyPointTmp.Resize(static_cast<size_t>(n));
  TKeyPoint* items = KeyPoints.data();
  TKeyPoint* tmp = KeyPointTmp.data();
  for (int p = 0; p < n; ++p) items[p] = {static_cast<int64_t>(OrderedBits(s.X[p] + 0.0)), p};
  const int64_t falling =
      SortCountingInversions(items, tmp, n, [](const TKeyPoint& a, const TKeyPoint& b) { return a.K < b.K; });
  const int64_t equal =
      EqualPairs(items, items + n, [](const TKeyPoint& a, const TKeyPoint& b) { return a.K == b.K; });
  // Points are ordered by date and value, so equal values of one date lie
  // together.
  int64_t sameDate = 0;
  for (int run = 0; run < n;) {
    int next = run + 1;
    while (next < n && s.T[next] == s.T[run] && s.X[next] == s.X[run]) ++next;
    sameDate += PairCount(next - run);
    run = next;
  }
  Negative += falling;
  NonPositive += falling + equal - sameDate;
}

TKey TPairwiseSlopes::TImpl::KeyOf(const TSeries& s, int p, const TThreshold& th) const {
  switch (th.Kind) {
    case TKind::MinusInf: return {0, 0};
    case TKind::ZeroMinus: return {s.X[p], 0};
    case TKind::ZeroPlus: return {s.X[p], -s.DateRank[p]};
    case TKind::Finite: return {s.X[p] - th.W * s.Tc[p], 0};
    case TKind::PlusInf: return {0, -s.DateRank[p]};
  }
  return {0, 0};
}

// The count of one series under a threshold of the signs or an end.
int64_t TPairwiseSlopes::TImpl::KeyCount(const TSeries& s, const TThreshold& th) {
  // Each count is a sort of the series: a long one lets a job's window
  // repaint and hear its Cancel (JobControl.h).
  JobCheckpoint();
  Keys.resize(s.N());
  for (int p = 0; p < s.N(); ++p) Keys[p] = KeyOf(s, p, th);
  return CountInversions(Keys, KeyTmp, KeyLess);
}

void TPairwiseSlopes::TImpl::Evaluate(TThreshold& th) {
  th.SeriesCounts.assign(Series.size(), 0);
  th.Count = 0;
  for (size_t b = 0; b < Series.size(); ++b) {
    const TSeries& s = Series[b];
    int64_t count = 0;
    if (th.Kind == TKind::PlusInf) {
      count = s.Pairs;
    } else if (th.Kind == TKind::Finite) {
      Doubles.resize(s.N());
      for (int p = 0; p < s.N(); ++p) Doubles[p] = s.X[p] - th.W * s.Tc[p];
      count = CountInversions(Doubles, DoubleTmp, [](double a, double c) { return a < c; });
    } else if (th.Kind != TKind::MinusInf) {
      count = KeyCount(s, th);
    }
    th.SeriesCounts[b] = count;
    th.Count += count;
  }
}

// How far from its threshold a slope may lie and still be counted on the
// wrong side: the keys x - w tc are off by at most 4u (|x| + |w| |tc|) each,
// and two keys are compared per pair over a date gap of at least MinGap.
double TPairwiseSlopes::TImpl::Margin(const TThreshold& th) const {
  if (th.Kind != TKind::Finite) return 0;
  return 10 * kUnitRoundoff * (MaxAbsX + std::fabs(th.W) * MaxAbsTc) / MinGap;
}

double TPairwiseSlopes::TImpl::Value(const TThreshold& th) const {
  switch (th.Kind) {
    case TKind::MinusInf: return -SlopeBound;
    case TKind::PlusInf: return SlopeBound;
    case TKind::Finite: return th.W;
    default: return 0;
  }
}

// Every slope counted below `low` is below v: v exceeds the largest value a
// rounded slope within the margin of low can take.
bool TPairwiseSlopes::TImpl::AboveLow(double v, const TThreshold& low) const {
  if (low.Kind != TKind::Finite) return true;
  const double edge = low.W + Margin(low);
  return v > edge + 4 * kUnitRoundoff * std::fabs(edge) + 1e-300;
}

bool TPairwiseSlopes::TImpl::BelowHigh(double v, const TThreshold& high) const {
  if (high.Kind != TKind::Finite) return true;
  const double edge = high.W - Margin(high);
  return v < edge - 4 * kUnitRoundoff * std::fabs(edge) - 1e-300;
}

// Visits the pairs of one series that two orders of its points (by the
// keys of a low and a high threshold) place differently: the pairs counted
// below high but not below low, and any counted below low but not below
// high. visit(q, first, last, count) gets a point q, the points [first,
// last) it trades places with and the pairs visited so far with those, when
// they are more than the last call returned (see CountInversionsVisiting;
// the first call comes at the first pair). Returns the number of pairs
// visited.
template <class Visit>
int64_t TPairwiseSlopes::TImpl::VisitSwapped(const int32_t* byLow, const int32_t* byHigh, size_t n, Visit visit) {
  RankHigh.Resize(n);
  Items.Resize(n);
  ItemTmp.Resize(n);
  // Each point's place in the one order, listed in the other: two passes
  // over the points in no order, split between two threads when long.
  const auto rank = [&](size_t from, size_t to) {
    for (size_t r = from; r < to; ++r) RankHigh[byHigh[r]] = static_cast<int>(r);
  };
  const auto list = [&](size_t from, size_t to) {
    for (size_t r = from; r < to; ++r) Items[r] = {RankHigh[byLow[r]], byLow[r]};
  };
  if (SortBeside(static_cast<int>(n))) {
    RunBeside([&] { rank(0, n / 2); }, [&] { rank(n / 2, n); });
    RunBeside([&] { list(0, n / 2); }, [&] { list(n / 2, n); });
  } else {
    rank(0, n);
    list(0, n);
  }
  TItem *items = Items.data(), *tmp = ItemTmp.data();
  return CountInversionsVisiting(
      items, tmp, static_cast<int>(n), [](const TItem& a, const TItem& c) { return a.Rank < c.Rank; },
      [&](const TItem& right, const TItem* first, const TItem* last, int64_t count) {
        return visit(right.Point, first, last, count);
      },
      0);
}

// Forms, with the very expression of the plain definition, the slopes of q
// with the points [first, last) into Bag.
void TPairwiseSlopes::TImpl::AddSlopes(const TSeries& s, int q, const TItem* first, const TItem* last) {
  constexpr ptrdiff_t kBatch = 256;
  double slopes[kBatch];
  while (first != last) {
    const ptrdiff_t count = std::min(kBatch, last - first);
    for (ptrdiff_t i = 0; i < count; ++i) {
      const int p = first[i].Point;
      assert(s.T[p] != s.T[q]);
      slopes[i] = (s.X[q] - s.X[p]) / (s.T[q] - s.T[p]);
    }
    Bag.Add(slopes, static_cast<size_t>(count));
    first += count;
  }
}

// Forms the slopes counted below `high` but not below `low` into Bag. False
// when some pair is counted below low but not below high (the two thresholds
// lie within each other's blur), in which case the band is not formed.
bool TPairwiseSlopes::TImpl::FormBand(const TThreshold& low, const TThreshold& high) {
  JobCheckpoint();
  HaveBand = false;
  HaveDecimalPile = false;
  Bag.Clear(high.Count - low.Count);
  std::vector<int> byLow, byHigh;
  std::vector<TKey> keysLow, keysHigh;
  for (size_t b = 0; b < Series.size(); ++b) {
    const TSeries& s = Series[b];
    const int n = s.N();
    const int64_t expected = high.SeriesCounts[b] - low.SeriesCounts[b];
    if (expected == 0) continue;
    keysLow.resize(n);
    keysHigh.resize(n);
    for (int p = 0; p < n; ++p) {
      keysLow[p] = KeyOf(s, p, low);
      keysHigh[p] = KeyOf(s, p, high);
    }
    auto order = [](const std::vector<TKey>& key) {
      return [&key](int a, int c) { return KeyLess(key[a], key[c]) || (!KeyLess(key[c], key[a]) && a < c); };
    };
    byLow.resize(n);
    byHigh.resize(n);
    std::iota(byLow.begin(), byLow.end(), 0);
    std::iota(byHigh.begin(), byHigh.end(), 0);
    std::sort(byLow.begin(), byLow.end(), order(keysLow));
    std::sort(byHigh.begin(), byHigh.end(), order(keysHigh));
    // The pairs placed differently lie between the thresholds; their count
    // tells whether all of them lie the right way.
    const int64_t visited =
        VisitSwapped(byLow.data(), byHigh.data(), byLow.size(),
                     [&](int q, const TItem* first, const TItem* last, int64_t count) {
                       AddSlopes(s, q, first, last);
                       return count;
                     });
    if (visited != expected) return false;
  }
  HaveBand = true;
  BandLow = low;
  BandHigh = high;
  return true;
}

// Slopes drawn at random from the pairs, those strictly between the values
// of low and high, sorted.
std::vector<double> TPairwiseSlopes::TImpl::Sample(const TThreshold& low, const TThreshold& high) {
  std::vector<double> sample;
  std::vector<int64_t> cumulative;
  int64_t all = 0;
  for (const auto& s : Series) cumulative.push_back(all += PairCount(s.N()));
  const double vLow = Value(low), vHigh = Value(high);
  std::uniform_int_distribution<int64_t> pick(0, all - 1);
  for (int draw = 0; draw < kSampleDraws && static_cast<int>(sample.size()) < kSampleSize; ++draw) {
    const int64_t r = pick(Random);
    const size_t b = std::upper_bound(cumulative.begin(), cumulative.end(), r) - cumulative.begin();
    const TSeries& s = Series[b];
    std::uniform_int_distribution<int> point(0, s.N() - 1);
    const int p = point(Random), q = point(Random);
    if (p == q || s.T[p] == s.T[q]) continue;
    const double slope = (s.X[q] - s.X[p]) / (s.T[q] - s.T[p]);
    const bool aboveLow = low.Kind == TKind::ZeroPlus ? slope > 0 : slope > vLow;
    const bool belowHigh = high.Kind == TKind::ZeroMinus ? slope < 0 : slope < vHigh;
    if (aboveLow && belowHigh) sample.push_back(slope);
  }
  std::sort(sample.begin(), sample.end());
  return sample;
}

// Moves low and high towards rank k until at most BandCap slopes lie
// between them, keeping every former end for widening.
void TPairwiseSlopes::TImpl::Narrow(int64_t k, TThreshold& low, TThreshold& high,
                                    std::vector<TThreshold>& lows, std::vector<TThreshold>& highs) {
  const auto tryThreshold = [&](double w) {
    const double vLow = Value(low), vHigh = Value(high);
    if (!(w > vLow && w < vHigh)) return;
    TThreshold th;
    th.Kind = TKind::Finite;
    th.W = w;
    const double blur = Margin(th);
    if (w - vLow <= 2 * (blur + Margin(low)) || vHigh - w <= 2 * (blur + Margin(high))) return;
    Evaluate(th);
    if (th.Count <= k && th.Count >= low.Count) {
      lows.push_back(low);
      low = std::move(th);
    } else if (th.Count > k && th.Count <= high.Count) {
      highs.push_back(high);
      high = std::move(th);
    }
  };
  if (high.Count - low.Count <= BandCap) return;
  const std::vector<double> sample = Sample(low, high);
  if (!sample.empty()) {
    const double m = static_cast<double>(sample.size());
    const double q = (static_cast<double>(k - low.Count) + 0.5) / static_cast<double>(high.Count - low.Count);
    const double spread = 3 * std::sqrt(q * (1 - q) * m) + 2;
    const double iLow = std::floor(q * m - spread), iHigh = std::ceil(q * m + spread);
    if (iLow >= 0) tryThreshold(sample[static_cast<size_t>(iLow)]);
    if (iHigh < m) tryThreshold(sample[static_cast<size_t>(iHigh)]);
  }
  bool interpolate = true;
  for (int step = 0; step < kMaxNarrowing && high.Count - low.Count > BandCap; ++step) {
    const double vLow = Value(low), vHigh = Value(high);
    if (vHigh - vLow <= 8 * (Margin(low) + Margin(high)) + 1e-300) break;
    const int64_t before = high.Count - low.Count;
    if (interpolate) {
      // Aim a little below and above k, assuming slopes spread evenly.
      const double span = static_cast<double>(high.Count - low.Count);
      const auto at = [&](int64_t target) {
        target = std::clamp(target, low.Count + 1, high.Count - 1);
        return vLow + (vHigh - vLow) * (static_cast<double>(target - low.Count) / span);
      };
      tryThreshold(at(k - BandCap / 4));
      tryThreshold(at(k + BandCap / 4));
    } else {
      // Uneven spread: halve, geometrically when the ends differ in scale.
      double w = vLow / 2 + vHigh / 2;
      if (vLow > 0 && vHigh > 8 * vLow) w = std::sqrt(vLow) * std::sqrt(vHigh);
      if (vHigh < 0 && vLow < 8 * vHigh) w = -std::sqrt(-vLow) * std::sqrt(-vHigh);
      tryThreshold(w);
    }
    interpolate = high.Count - low.Count <= before / 2;
  }
}

double TPairwiseSlopes::TImpl::Select(int64_t k) {
  Prepare();
  assert(k >= 0 && k < Total);
  if (k >= Negative && k < NonPositive) return 0.0;
  if (Exact) return SelectExact(k);
  double decimal = 0;
  if (Decimal && SelectDecimal(k, decimal)) return decimal;
  if (HaveBand && k >= BandLow.Count && k < BandHigh.Count) {
    const double v = Bag.Select(k - BandLow.Count);
    if (AboveLow(v, BandLow) && BelowHigh(v, BandHigh)) return v;
  }
  TThreshold low, high;
  if (k < Negative) {
    low.Kind = TKind::MinusInf;
    high.Kind = TKind::ZeroMinus;
  } else {
    low.Kind = TKind::ZeroPlus;
    high.Kind = TKind::PlusInf;
  }
  Evaluate(low);
  Evaluate(high);
  std::vector<TThreshold> lows, highs;
  Narrow(k, low, high, lows, highs);
  // Narrowing stops short of the cap at a pile of slopes within the blur of
  // the ends, and the answer then mostly lies too close to an end. Ends
  // that add at most half as many slopes are given up at once, rather than
  // visiting the pile again for each.
  const int64_t stuck = high.Count - low.Count;
  if (stuck > BandCap) {
    const auto cheap = [stuck](int64_t wider) { return wider - stuck <= stuck / 2; };
    while (!lows.empty() && cheap(high.Count - lows.back().Count)) {
      low = std::move(lows.back());
      lows.pop_back();
    }
    while (!highs.empty() && cheap(highs.back().Count - low.Count)) {
      high = std::move(highs.back());
      highs.pop_back();
    }
  }
  for (;;) {
    bool widenLow = false, widenHigh = false;
    if (!FormBand(low, high)) {
      widenLow = widenHigh = true;
    } else {
      const double v = Bag.Select(k - low.Count);
      widenLow = !AboveLow(v, low);
      widenHigh = !BelowHigh(v, high);
      if (!widenLow && !widenHigh) return v;
    }
    // The exact ends at the bottom of the stacks never fail.
    bool widened = false;
    if (widenLow && !lows.empty()) {
      low = std::move(lows.back());
      lows.pop_back();
      widened = true;
    }
    if (widenHigh && !highs.empty()) {
      high = std::move(highs.back());
      highs.pop_back();
      widened = true;
    }
    if (!widened) throw EQuillError("Slope selection found no consistent band");
  }
}

// ---------------------------------------------------------------------------
// Exact selection. When every difference of two values and of two dates is
// exact (ToUnits), a computed slope is the exact ratio of the differences
// rounded once (IEEE division rounds correctly), and rounding to nearest is
// monotone. The computed slopes in ascending order are therefore the exact
// ratios in ascending order, each rounded: the k-th computed slope is the
// computed slope of any pair whose exact ratio is the k-th. Exact ratios are
// counted below a threshold without blur (TExactThreshold), so a pile of
// equal slopes is settled by two counts, at Below and AtMost of its ratio.

TWideKey TPairwiseSlopes::TImpl::KeyOf(const TSeries& s, int p, const TExactThreshold& th) const {
  // |XI Den| and |Num TI| are below 2^106: no overflow.
  const auto key = [&] { return TWide(s.XI[p]) * th.R.Den - TWide(th.R.Num) * s.TI[p]; };
  switch (th.Kind) {
    case TExactKind::MinusInf: return {0, 0, p};
    case TExactKind::Below: return {key(), 0, p};
    case TExactKind::AtMost: return {key(), -s.DateRank[p], p};
    case TExactKind::PlusInf: return {0, -s.DateRank[p], p};
  }
  return {0, 0, p};
}

// The points of one series sorted by their first key under th (keyAt(r),
// pointAt(r) of the r-th, in point order among equal keys), with the count
// of inversions of the first keys, into the threshold's order and count.
// AtMost and PlusInf, whose second key ranks later dates first, also count
// the pairs of equal first keys and different dates, and turn each run of
// equal first keys over by date (the run is in point order, so its points
// of one date lie together).
template <class KeyAt, class PointAt>
void FinishOrder(const TSeries& s, TExactKind kind, KeyAt keyAt, PointAt pointAt, int32_t* order, int64_t& count) {
  const int n = s.N();
  if (kind != TExactKind::AtMost && kind != TExactKind::PlusInf) {
    for (int r = 0; r < n; ++r) order[r] = pointAt(r);
    return;
  }
  const int* const rank = s.DateRank.data();
  for (int run = 0; run < n;) {
    const auto first = keyAt(run);
    int next = run + 1;
    while (next < n && keyAt(next) == first) ++next;
    if (next == run + 1) {
      order[run] = pointAt(run);
      run = next;
      continue;
    }
    count += PairCount(next - run);
    int to = run;
    for (int end = next; end > run;) {
      int start = end - 1;
      const int date = rank[pointAt(start)];
      while (start > run && rank[pointAt(start - 1)] == date) --start;
      count -= PairCount(end - start);
      for (int k = start; k < end; ++k) order[to++] = pointAt(k);
      end = start;
    }
    run = next;
  }
}

// Evaluate for one series when the first keys of KeyOf fit 64 bits (data
// in units counted from 0: dates of a few centuries and values of a few
// digits, with the slope of two such differences, fit easily); false
// otherwise. Keys that fit beside the point's number are packed with it
// into one word, whose order is that of the key and then the point.
bool TPairwiseSlopes::TImpl::EvaluateNarrow(const TSeries& s, size_t b, const TExactThreshold& th,
                                            const TExactThreshold* low, const TExactThreshold* high, int32_t* order,
                                            int64_t& count) {
  const int n = s.N();
  const TWide bound = TWide(s.MaxXI) * th.R.Den + TWide(th.R.Num < 0 ? -th.R.Num : th.R.Num) * s.MaxTI;
  if (bound >= (TWide(1) << 62)) return false;
  const bool firstKey = th.Kind == TExactKind::Below || th.Kind == TExactKind::AtMost;
  const int64_t num = firstKey ? th.R.Num : 0, den = firstKey ? th.R.Den : 0;
  const int64_t* const xi = s.XI.data();
  const int64_t* const ti = s.TI.data();
  const int pointBits = std::bit_width(static_cast<uint32_t>(n));
  const bool fromLow = low && low->Kind != TExactKind::MinusInf;
  if (bound < (TWide(1) << (62 - pointBits))) {
    NarrowKeys.Resize(static_cast<size_t>(n));
    NarrowTmp.Resize(static_cast<size_t>(n));
    uint64_t* keys = NarrowKeys.data();
    uint64_t* tmp = NarrowTmp.data();
    // |key| <= bound, so key + bound lies below 2^(63 - pointBits).
    const auto offset = static_cast<int64_t>(bound);
    const uint64_t* const units = s.Units.empty() ? nullptr : s.Units.data();
    const auto packed = [&](int p) {
      int64_t x = 0, t = 0;
      if (units) {
        x = static_cast<int64_t>(units[p] >> 32);
        t = static_cast<int64_t>(units[p] & 0xffffffffu);
      } else {
        x = xi[p];
        t = ti[p];
      }
      return static_cast<uint64_t>(x * den - num * t + offset) << pointBits | static_cast<uint32_t>(p);
    };
    const int64_t band = low && high ? high->SeriesCounts[b] - low->SeriesCounts[b] : -1;
    // Listed in low's order the keys are out of order only at the pairs
    // counted below th and not below low, at most the band's: an insertion
    // sort moves each key past those alone, and a merge sort merges only
    // where they interleave. (Both orders place every pair as its count
    // says, and low's pairs are among th's, so the counts add.)
    const int32_t* const from = fromLow ? low->Orders[b].data() : nullptr;
    const auto fill = [&](int first, int last) {
      if (!from) {
        for (int p = first; p < last; ++p) keys[p] = packed(p);
        return;
      }
      // The points are met in no order: ask for each well ahead.
      constexpr int kAhead = 16;
      for (int r = first; r < last; ++r) {
        if (units && r + kAhead < last) __builtin_prefetch(units + from[r + kAhead]);
        keys[r] = packed(from[r]);
      }
    };
    const auto less = [](uint64_t a, uint64_t c) { return a < c; };
    count = fromLow ? low->SeriesCounts[b] : 0;
    if (fromLow && band >= 0 && band <= kInsertionBand * static_cast<int64_t>(n)) {
      fill(0, n);
      count += InsertionCountingInversions(keys, n);
    } else {
      count += FillAndSort(keys, tmp, n, fill, less);
    }
    const uint64_t pointMask = (uint64_t(1) << pointBits) - 1;
    FinishOrder(
        s, th.Kind, [keys, pointBits](int r) { return keys[r] >> pointBits; },
        [keys, pointMask](int r) { return static_cast<int32_t>(keys[r] & pointMask); }, order, count);
    return true;
  }
  KeyPoints.Resize(static_cast<size_t>(n));
  KeyPointTmp.Resize(static_cast<size_t>(n));
  TKeyPoint* items = KeyPoints.data();
  TKeyPoint* tmp = KeyPointTmp.data();
  // Keys tied with the point's number: listed in low's order, equal keys
  // must still end in point order.
  const auto keyLess = [](const TKeyPoint& a, const TKeyPoint& b) {
    return a.K < b.K || (a.K == b.K && a.Point < b.Point);
  };
  const int32_t* const from = fromLow ? low->Orders[b].data() : nullptr;
  const auto fill = [&](int first, int last) {
    for (int r = first; r < last; ++r) {
      const int p = from ? from[r] : r;
      items[r] = {xi[p] * den - num * ti[p], p};
    }
  };
  count = (fromLow ? low->SeriesCounts[b] : 0) + FillAndSort(items, tmp, n, fill, keyLess);
  FinishOrder(
      s, th.Kind, [items](int r) { return items[r].K; }, [items](int r) { return items[r].Point; }, order, count);
  return true;
}

// Counts, and keeps the order of the keys for VisitBand. The sorts are
// stable, so equal keys stay in position order.
void TPairwiseSlopes::TImpl::Evaluate(TExactThreshold& th, const TExactThreshold* low,
                                     const TExactThreshold* high) {
  JobCheckpoint();
  th.SeriesCounts.assign(Series.size(), 0);
  th.Orders.resize(Series.size());
  th.Count = 0;
  for (size_t b = 0; b < Series.size(); ++b) {
    const TSeries& s = Series[b];
    const int n = s.N();
    auto& order = th.Orders[b];
    order.Resize(static_cast<size_t>(n));
    int64_t count = 0;
    if (!EvaluateNarrow(s, b, th, low, high, order.data(), count)) {
      WideKeys.resize(n);
      for (int p = 0; p < n; ++p) WideKeys[p] = KeyOf(s, p, th);
      count = CountInversions(WideKeys, WideKeyTmp, WideKeyLess);
      for (int r = 0; r < n; ++r) order[r] = WideKeys[r].Point;
    }
    th.SeriesCounts[b] = count;
    th.Count += count;
  }
}

// Visits the pairs counted below high but not below low (low's pairs being
// a subset of high's, since counts are exact): visit(b, q, first, last,
// count) as in VisitSwapped, for series b.
template <class Visit>
void TPairwiseSlopes::TImpl::VisitBand(const TExactThreshold& low, const TExactThreshold& high, Visit visit) {
  for (size_t b = 0; b < Series.size(); ++b) {
    const int64_t expected = high.SeriesCounts[b] - low.SeriesCounts[b];
    if (expected == 0) continue;
    const auto visitSeries = [&](int q, const TItem* first, const TItem* last, int64_t count) {
      return visit(b, q, first, last, count);
    };
    const int64_t visited =
        VisitSwapped(low.Orders[b].data(), high.Orders[b].data(), low.Orders[b].size(), visitSeries);
    if (visited != expected) throw EQuillError("Slope selection found no consistent band");
  }
}

// count pairs drawn uniformly, with replacement, from the band between
// low and high, in ascending order of their slopes.
std::vector<TPairRef> TPairwiseSlopes::TImpl::SampleBand(const TExactThreshold& low, const TExactThreshold& high,
                                                         int count) {
  std::uniform_int_distribution<int64_t> pick(0, high.Count - low.Count - 1);
  std::vector<int64_t> ranks(count);
  for (auto& r : ranks) r = pick(Random);
  std::sort(ranks.begin(), ranks.end());
  std::vector<TPairRef> sample;
  sample.reserve(ranks.size());
  // The band pairs of the series before each.
  std::vector<int64_t> before(Series.size(), 0);
  for (size_t b = 1; b < Series.size(); ++b)
    before[b] = before[b - 1] + high.SeriesCounts[b - 1] - low.SeriesCounts[b - 1];
  size_t next = 0;
  VisitBand(low, high, [&](size_t b, int q, const TItem* first, const TItem* last, int64_t count) {
    // The pairs of q with [first, last) are band pairs start .. end - 1.
    const int64_t end = before[b] + count, start = end - (last - first);
    for (; next < ranks.size() && ranks[next] < end; ++next) {
      const TSeries& s = Series[b];
      // Points are in date order, and a band pair has two dates.
      const int p = first[ranks[next] - start].Point;
      const int early = std::min(p, q), late = std::max(p, q);
      assert(s.TI[early] < s.TI[late]);
      sample.push_back({b, early, late, {s.XI[late] - s.XI[early], s.TI[late] - s.TI[early]}});
    }
    // Called next at the pair of the next rank.
    return next < ranks.size() ? ranks[next] - before[b] : std::numeric_limits<int64_t>::max();
  });
  assert(sample.size() == ranks.size());
  std::stable_sort(sample.begin(), sample.end(),
                   [](const TPairRef& a, const TPairRef& b) { return RatioLess(a.Slope, b.Slope); });
  return sample;
}

// Counts the slopes below and at most the candidate's (the side expected to
// hold rank k first) and moves low or high onto it. True, with the answer,
// when rank k lies among the slopes equal to the candidate's.
bool TPairwiseSlopes::TImpl::TryCandidate(int64_t k, const TPairRef& pair, bool expectLow, TExactThreshold& low,
                                          TExactThreshold& high, double& answer) {
  // Only a slope strictly inside the band moves an end (an earlier
  // candidate may have moved past this one).
  if (low.Kind == TExactKind::AtMost && !RatioLess(low.R, pair.Slope)) return false;
  if (high.Kind == TExactKind::Below && !RatioLess(pair.Slope, high.R)) return false;
  TExactThreshold below, atMost;
  below.Kind = TExactKind::Below;
  atMost.Kind = TExactKind::AtMost;
  below.R = atMost.R = pair.Slope;
  bool belowDone = false;
  if (!expectLow) {
    Evaluate(below, &low, &high);
    belowDone = true;
    if (below.Count > k) {
      high = std::move(below);
      return false;
    }
  }
  Evaluate(atMost, &low, &high);
  if (atMost.Count <= k) {
    low = std::move(atMost);
    return false;
  }
  if (!belowDone) {
    Evaluate(below, &low, &high);
    if (below.Count > k) {
      high = std::move(below);
      return false;
    }
  }
  // below.Count <= k < atMost.Count: the k-th exact slope is this pair's.
  // (Either order of the pair gives the same value: rounding to nearest
  // turns both differences over exactly.)
  const TSeries& s = Series[pair.Series];
  answer = (s.X[pair.Late] - s.X[pair.Early]) / (s.T[pair.Late] - s.T[pair.Early]);
  HavePile = true;
  PileFrom = below.Count;
  PileTo = atMost.Count;
  PileValue = answer;
  PileBelow = std::move(below);
  PileAtMost = std::move(atMost);
  return true;
}

namespace {
void CopyThreshold(const TExactThreshold& from, TExactThreshold& to) {
  to.Kind = from.Kind;
  to.R = from.R;
  to.Count = from.Count;
  to.SeriesCounts = from.SeriesCounts;
  to.Orders.resize(from.Orders.size());
  for (size_t b = 0; b < from.Orders.size(); ++b) {
    to.Orders[b].Resize(from.Orders[b].size());
    std::copy(from.Orders[b].begin(), from.Orders[b].end(), to.Orders[b].begin());
  }
}
}  // namespace

void TPairwiseSlopes::TImpl::StartBracket(int64_t k, TExactThreshold& low, TExactThreshold& high) {
  // The same two ends start every selection on one side of 0 (the median
  // and both limits mostly): kept once counted.
  TBracket& kept = Brackets[k < Negative ? 0 : 1];
  if (!kept.Counted) {
    if (k < Negative) {
      kept.High.Kind = TExactKind::Below;  // below 0 / 1
    } else {
      kept.Low.Kind = TExactKind::AtMost;
      kept.High.Kind = TExactKind::PlusInf;
    }
    Evaluate(kept.Low);
    Evaluate(kept.High);
    kept.Counted = true;
  }
  CopyThreshold(kept.Low, low);
  CopyThreshold(kept.High, high);
}

double TPairwiseSlopes::TImpl::SelectExact(int64_t k) {
  if (HaveBand && k >= BandFrom && k < BandTo) return Bag.Select(k - BandFrom);
  if (HavePile && k >= PileFrom && k < PileTo) return PileValue;
  TExactThreshold low, high;
  StartBracket(k, low, high);
  const int64_t cap = std::min(BandCap, kExactBandCap);
  while (high.Count - low.Count > cap) {
    // Candidates a little below and above rank k's share of the sample. Each
    // is a slope inside the band, so the first tried moves an end past at
    // least one pair, or is the answer.
    const std::vector<TPairRef> sample = SampleBand(low, high);
    const double m = static_cast<double>(sample.size());
    const double q = (static_cast<double>(k - low.Count) + 0.5) / static_cast<double>(high.Count - low.Count);
    const double spread = 3 * std::sqrt(q * (1 - q) * m) + 2;
    const auto at = [&](double i) { return sample[static_cast<size_t>(std::clamp(i, 0.0, m - 1))]; };
    const int64_t before = high.Count - low.Count;
    double answer = 0;
    if (TryCandidate(k, at(std::floor(q * m - spread)), true, low, high, answer) ||
        TryCandidate(k, at(std::ceil(q * m + spread)), false, low, high, answer))
      return answer;
    if (high.Count - low.Count >= before) throw EQuillError("Slope selection found no consistent band");
  }
  // The band holds exactly the pairs whose exact slopes lie between the
  // ends, above the low.Count pairs below and under the rest: rank k is
  // its rank k - low.Count, and rounding keeps that order.
  HaveBand = false;
  Bag.Clear(high.Count - low.Count);
  VisitBand(low, high, [&](size_t b, int q, const TItem* first, const TItem* last, int64_t count) {
    AddSlopes(Series[b], q, first, last);
    return count;
  });
  HaveBand = true;
  BandFrom = low.Count;
  BandTo = high.Count;
  return Bag.Select(k - low.Count);
}

// ---------------------------------------------------------------------------
// Decimal values. Values read from text with d decimals are the doubles
// nearest to whole numbers of units 10^-d, so their exact slopes are ratios
// of whole numbers, counted without blur as above. A computed slope is off
// from its exact one by a few roundings only, so once rank k's exact slope
// R is known, and no other exact slope lies near R, the k-th computed slope
// is one of the computed slopes of the pairs whose exact slope is R, at its
// rank among them. Rounded data pile up many pairs on one exact slope
// (a steep daily trend in tenths puts a twentieth of all pairs on the
// median's): a pile of at most PileCap pairs is visited and ordered as
// computed, giving the plain definition's value bit for bit; a larger one
// is sampled, and the sample's slope at rank k's share of the pile is
// returned. Its computed slopes differ from each other by a few units in
// the last place, so that value is within about 1e-15 relative of the one
// the plain definition gives, without visiting the pairs one by one.

namespace {
// Pairs sampled from a pile too large to visit.
constexpr int kPileSample = 1 << 16;

// A ratio whose value is at least (up) or at most (down) w: a whole
// number over a power of two, both well inside the keys' range. False for
// a w too large to hold so.
bool RatioNear(double w, bool up, TRatio& r) {
  if (!std::isfinite(w)) return false;
  int e = 0;
  std::frexp(w, &e);  // |w| < 2^e
  const int shift = std::min(40, 60 - std::max(e, 0));
  if (shift < 0) return false;
  const double scaled = std::ldexp(w, shift);
  r.Num = static_cast<int64_t>(up ? std::ceil(scaled) : std::floor(scaled));
  r.Den = int64_t(1) << shift;
  return true;
}
}  // namespace

// The pair whose exact slope is rank k's; PileBelow and PileAtMost are left
// counting the pairs below and at most its slope.
TPairRef TPairwiseSlopes::TImpl::KthExactPair(int64_t k) {
  TExactThreshold low, high;
  StartBracket(k, low, high);
  const int64_t cap = std::min(BandCap, kExactBandCap);
  while (high.Count - low.Count > cap) {
    const std::vector<TPairRef> sample = SampleBand(low, high);
    const double m = static_cast<double>(sample.size());
    const double q = (static_cast<double>(k - low.Count) + 0.5) / static_cast<double>(high.Count - low.Count);
    const double spread = 3 * std::sqrt(q * (1 - q) * m) + 2;
    const auto at = [&](double i) { return sample[static_cast<size_t>(std::clamp(i, 0.0, m - 1))]; };
    const int64_t before = high.Count - low.Count;
    double unused = 0;
    for (const auto& [candidate, expectLow] : {std::pair{at(std::floor(q * m - spread)), true},
                                               std::pair{at(std::ceil(q * m + spread)), false}})
      if (TryCandidate(k, candidate, expectLow, low, high, unused)) return candidate;
    if (high.Count - low.Count >= before) throw EQuillError("Slope selection found no consistent band");
  }
  // Few pairs left: the one at rank k among them.
  std::vector<TPairRef> band;
  VisitBand(low, high, [&](size_t b, int q, const TItem* first, const TItem* last, int64_t count) {
    const TSeries& s = Series[b];
    for (const TItem* it = first; it != last; ++it) {
      const int early = std::min(it->Point, q), late = std::max(it->Point, q);
      band.push_back({b, early, late, {s.XI[late] - s.XI[early], s.TI[late] - s.TI[early]}});
    }
    return count;
  });
  const auto nth = band.begin() + (k - low.Count);
  std::nth_element(band.begin(), nth, band.end(),
                   [](const TPairRef& a, const TPairRef& b) { return RatioLess(a.Slope, b.Slope); });
  PileBelow = {};
  PileBelow.Kind = TExactKind::Below;
  PileAtMost = {};
  PileAtMost.Kind = TExactKind::AtMost;
  PileBelow.R = PileAtMost.R = nth->Slope;
  Evaluate(PileBelow);
  Evaluate(PileAtMost);
  return *nth;
}

double TPairwiseSlopes::TImpl::DecimalPileSlope(int64_t k) {
  if (!DecimalSampled) return Bag.Select(k - DecimalFrom);
  const double share = (static_cast<double>(k - DecimalFrom) + 0.5) / static_cast<double>(DecimalTo - DecimalFrom);
  const double m = static_cast<double>(DecimalSample.size());
  return DecimalSample[static_cast<size_t>(std::clamp(std::floor(share * m), 0.0, m - 1))];
}

// Whether r is the only exact slope from low to high, both ends excluded,
// proven without counting: low < r < high, and the span is narrower than
// 1 / (r.Den q) for every date difference q, by which any other ratio p / q
// of the data lies off r. The edges' counts are then the pile's ends.
bool TPairwiseSlopes::TImpl::IsolatedBetween(const TRatio& low, const TRatio& r, const TRatio& high) const {
  if (!RatioLess(low, r) || !RatioLess(r, high)) return false;
  int64_t maxDate = 0;
  for (const auto& s : Series) maxDate = std::max(maxDate, s.MaxTI);
  // (high - low) r.Den maxDate < 1, with the span's numerator exact and a
  // margin far above the rounding of the long doubles.
  const TWide span = TWide(high.Num) * low.Den - TWide(low.Num) * high.Den;
  const long double lhs = static_cast<long double>(span) * r.Den * maxDate;
  const long double rhs = static_cast<long double>(low.Den) * high.Den;
  return lhs * (1 + 1e-12L) < rhs;
}

// False when another exact slope lies too close to rank k's for the
// roundings to be ruled out; the blurred counts then decide.
bool TPairwiseSlopes::TImpl::SelectDecimal(int64_t k, double& answer) {
  if (HaveDecimalPile && k >= DecimalFrom && k < DecimalTo) {
    answer = DecimalPileSlope(k);
    return true;
  }
  const TPairRef pair = KthExactPair(k);
  const TSeries& s = Series[pair.Series];
  const double slope = (s.X[pair.Late] - s.X[pair.Early]) / (s.T[pair.Late] - s.T[pair.Early]);
  // How far a computed slope may lie from its exact one: each value is off
  // by at most kDecimalUlps + 1/2 units in its last place (2u |x| each),
  // their difference and the quotient round once more (dates differ
  // exactly). Exact slopes within three such distances of R on either side
  // would let computed slopes cross; the edges are set at five, in units of
  // the exact ratios.
  const double units = std::ldexp(std::pow(10.0, Decimals), DateExponent);
  const double reach =
      ((4 * kDecimalUlps + 4) * MaxAbsX / MinGap + 3 * std::fabs(slope)) * kUnitRoundoff * units;
  const double ratio = static_cast<double>(pair.Slope.Num) / static_cast<double>(pair.Slope.Den);
  TExactThreshold lowEdge, highEdge;
  lowEdge.Kind = TExactKind::AtMost;
  highEdge.Kind = TExactKind::Below;
  if (!RatioNear(ratio - 5 * reach, false, lowEdge.R) || !RatioNear(ratio + 5 * reach, true, highEdge.R)) return false;
  const int64_t from = PileBelow.Count, to = PileAtMost.Count;
  TExactThreshold below = std::move(PileBelow), atMost = std::move(PileAtMost);
  if (!IsolatedBetween(lowEdge.R, pair.Slope, highEdge.R)) {
    Evaluate(lowEdge);
    Evaluate(highEdge);
    if (lowEdge.Count != from || highEdge.Count != to) return false;
  }

  HaveBand = false;
  HavePile = false;
  HaveDecimalPile = true;
  DecimalFrom = from;
  DecimalTo = to;
  DecimalSampled = to - from > PileCap;
  if (!DecimalSampled) {
    Bag.Clear(to - from);
    VisitBand(below, atMost, [&](size_t b, int q, const TItem* first, const TItem* last, int64_t count) {
      AddSlopes(Series[b], q, first, last);
      return count;
    });
  } else {
    const std::vector<TPairRef> sample = SampleBand(below, atMost, kPileSample);
    DecimalSample.clear();
    for (const TPairRef& p : sample) {
      const TSeries& ps = Series[p.Series];
      DecimalSample.push_back((ps.X[p.Late] - ps.X[p.Early]) / (ps.T[p.Late] - ps.T[p.Early]));
    }
    std::sort(DecimalSample.begin(), DecimalSample.end());
  }
  answer = DecimalPileSlope(k);
  return true;
}
