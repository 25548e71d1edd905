#include "Sorting.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "NumberFormat.h"
#include "Exceptions.h"
#include "Scratch.h"
#include "StringList.h"

namespace {

// Every numeric sort gives the order of this procedure, a Shell sort with
// the halving gaps n/2, n/4, ..., 1:
//   for each gap: for i = 0 .. n - gap - 1: j = i; while j >= 0 and
//   a[j + gap] < a[j]: exchange them, j -= gap.
// Results with ties depend on where it puts equal keys, but run literally
// it is quadratic on some inputs (n a power of two, or two levels
// alternating), so it is computed here in ways that give the very same
// permutation:
// - With no two keys equal, every sort gives the one ascending order.
// - Otherwise each pass is an insertion sort of every chain of positions
//   i, i + gap, i + 2 gap, ..., and insertion with a strict comparison is
//   stable: a pass is a stable sort of each chain. A pass runs literally
//   while its exchanges stay within a budget; beyond it the chains are
//   sorted stably instead. (Its first exchanges only sorted prefixes of the
//   chains stably, which a stable sort of each chain does not undo.)
// - When the previous gap was twice this one, each chain is two sorted
//   chains of the previous pass interleaved, so it is merged in one sweep.
// Keys with NaN have no order the stable sorts could follow and are sorted
// literally.

// Passes of the procedure for n keys: 1.442695022 rather than the exact
// 1/ln 2; the small term keeps exact powers of two from losing their last
// pass.
int ShellPasses(int n) { return static_cast<int>(std::log(static_cast<double>(n)) * 1.442695022 + 0.00001); }

// A key as its rank among the distinct keys, with its position in the input.
struct TRanked {
  uint32_t Rank;
  int32_t Position;
};

// Chains this short are cheaper to insert literally whatever their order.
constexpr int kShortChain = 8;
// Exchanges a pass may make, per key and per halving of its chain length,
// before the chains are sorted stably instead.
constexpr int64_t kExchangesPerLevel = 3;

// Stable sort of each chain of `gap`: gathered, sorted, scattered back.
// When the previous gap was 2 gap, the two halves of a chain (its even and
// its odd places) are each sorted already and are merged.
void SortChains(TRanked* a, int n, int gap, bool halves, std::vector<TRanked>& chain,
                std::vector<TRanked>& merged) {
  for (int r = 0; r < gap; ++r) {
    chain.clear();
    for (int p = r; p < n; p += gap) chain.push_back(a[p]);
    const auto byRank = [](const TRanked& x, const TRanked& y) { return x.Rank < y.Rank; };
    if (halves) {
      // Even places first, then odd places, each in place order.
      merged.clear();
      for (size_t k = 0; k < chain.size(); k += 2) merged.push_back(chain[k]);
      const size_t evens = merged.size();
      for (size_t k = 1; k < chain.size(); k += 2) merged.push_back(chain[k]);
      // Equal keys go in place order: even place 2i before odd place
      // 2j + 1 exactly when i <= j.
      const size_t odds = merged.size() - evens;
      size_t i = 0, j = 0, k = 0;
      while (i < evens && j < odds) {
        const TRanked& e = merged[i];
        const TRanked& o = merged[evens + j];
        if (o.Rank < e.Rank || (o.Rank == e.Rank && j < i)) {
          chain[k++] = o;
          ++j;
        } else {
          chain[k++] = e;
          ++i;
        }
      }
      while (i < evens) chain[k++] = merged[i++];
      while (j < odds) chain[k++] = merged[evens + j++];
    } else {
      std::stable_sort(chain.begin(), chain.end(), byRank);
    }
    size_t k = 0;
    for (int p = r; p < n; p += gap) a[p] = chain[k++];
  }
}

// Counters a counting pass may use (one per chain and rank), so that they
// stay in the cache: keys of few distinct values (two sites, tenths) sort
// every long chain by counting, in two sweeps in place order.
constexpr int64_t kCountingCells = int64_t(1) << 18;

// Stable sort of each chain of `gap` by counting its ranks: the first sweep
// counts each chain's keys of each rank, the second puts every key at the
// next free place of its rank in its chain. Both walk the array in place
// order, so every chain is visited in its own order (stable). The result
// goes to `out`, which is then swapped with the array's storage.
void CountChains(std::vector<TRanked>& a, int gap, uint32_t ranks, std::vector<uint32_t>& next,
                 std::vector<TRanked>& out) {
  const int n = static_cast<int>(a.size());
  next.assign(static_cast<size_t>(gap) * ranks, 0);
  for (int p = 0, c = 0; p < n; ++p) {
    ++next[static_cast<size_t>(c) * ranks + a[p].Rank];
    if (++c == gap) c = 0;
  }
  // Each chain's counts become the row where each of its ranks starts.
  for (size_t c = 0; c < static_cast<size_t>(gap); ++c) {
    uint32_t start = 0;
    for (uint32_t* slot = &next[c * ranks]; slot != &next[c * ranks] + ranks; ++slot)
      start += std::exchange(*slot, start);
  }
  out.resize(a.size());
  for (int p = 0, c = 0; p < n; ++p) {
    uint32_t& row = next[static_cast<size_t>(c) * ranks + a[p].Rank];
    out[static_cast<size_t>(row++) * gap + c] = a[p];
    if (++c == gap) c = 0;
  }
  a.swap(out);
}

// The procedure on ranks (all comparable) below `ranks`.
void ShellSortRanks(std::vector<TRanked>& keys, uint32_t ranks) {
  const int n = static_cast<int>(keys.size());
  const int passes = ShellPasses(n);
  std::vector<TRanked> chain, merged;
  std::vector<uint32_t> next;
  int gap = n;
  for (int pass = 0; pass < passes; ++pass) {
    const int previous = gap;
    gap /= 2;
    const int64_t chainLength = n / gap;
    if (chainLength > kShortChain && static_cast<int64_t>(gap) * ranks <= kCountingCells) {
      CountChains(keys, gap, ranks, next, chain);
      continue;
    }
    TRanked* const a = keys.data();
    if (chainLength > kShortChain && previous == 2 * gap && pass > 0) {
      SortChains(a, n, gap, true, chain, merged);
      continue;
    }
    const int64_t budget = kExchangesPerLevel * n * (std::bit_width(static_cast<uint64_t>(chainLength)) + 1);
    int64_t exchanges = 0;
    bool finished = true;
    for (int i = 0; i <= n - gap - 1; ++i) {
      int j = i;
      while (j >= 0 && a[j + gap].Rank < a[j].Rank) {
        std::swap(a[j], a[j + gap]);
        j -= gap;
        ++exchanges;
      }
      if (exchanges > budget && chainLength > kShortChain) {
        finished = false;
        break;
      }
    }
    if (!finished) SortChains(a, n, gap, false, chain, merged);
  }
}

// The procedure itself, for keys that may not be ordered (NaN).
void LiteralShellSort(const double* key, int n, int32_t* index) {
  int gap = n;
  for (int pass = 0, passes = ShellPasses(n); pass < passes; ++pass) {
    gap /= 2;
    for (int i = 0; i <= n - gap - 1; ++i)
      for (int j = i; j >= 0 && key[index[j + gap]] < key[index[j]]; j -= gap) std::swap(index[j], index[j + gap]);
  }
}

// A key as an integer in the same order (-0 taken as +0, which it equals),
// with its position in the input.
struct TKeyed {
  uint64_t Key;
  int32_t Position;
};

uint64_t OrderedBits(double v) {
  const auto bits = std::bit_cast<uint64_t>(v + 0.0);
  return bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
}

// Sorted by key, then position: a radix sort, least significant digit
// first (stable, so equal keys stay in position order), skipping digits
// that every key shares. `other` is the second buffer; the result may end
// in either, and `a` is swapped to hold it.
void SortKeyed(TScratch<TKeyed>& a, TScratch<TKeyed>& other, size_t n) {
  constexpr int kBits = 11, kDigits = 6;
  constexpr uint64_t kMask = (uint64_t(1) << kBits) - 1;
  if (n < 256) {
    std::sort(a.data(), a.data() + n, [](const TKeyed& x, const TKeyed& y) {
      return x.Key < y.Key || (x.Key == y.Key && x.Position < y.Position);
    });
    return;
  }
  uint32_t counts[kDigits << kBits] = {};
  for (size_t i = 0; i < n; ++i)
    for (int d = 0; d < kDigits; ++d) ++counts[(d << kBits) + ((a[i].Key >> (d * kBits)) & kMask)];
  for (int d = 0; d < kDigits; ++d) {
    uint32_t* const count = counts + (d << kBits);
    if (count[(a[0].Key >> (d * kBits)) & kMask] == n) continue;
    other.Resize(n);
    uint32_t start = 0;
    for (uint64_t b = 0; b <= kMask; ++b) start += std::exchange(count[b], start);
    for (size_t i = 0; i < n; ++i) other[count[(a[i].Key >> (d * kBits)) & kMask]++] = a[i];
    a.Swap(other);
  }
}

// index[i] := the position of the i-th key in the procedure's order.
void ShellOrder(const double* key, int n, int32_t* index) {
  for (int i = 0; i < n; ++i) index[i] = i;
  if (n <= 1) return;
  if (std::any_of(key, key + n, [](double v) { return std::isnan(v); })) {
    LiteralShellSort(key, n, index);
    return;
  }
  // Working arrays come from the scratch pool, uninitialised: every entry
  // is written before it is read.
  TScratch<TKeyed> sorted(n), other;
  for (int i = 0; i < n; ++i) sorted[i] = {OrderedBits(key[i]), i};
  SortKeyed(sorted, other, n);
  bool ties = false;
  for (int i = 1; i < n && !ties; ++i) ties = sorted[i].Key == sorted[i - 1].Key;
  if (!ties) {
    // The only ascending order.
    for (int i = 0; i < n; ++i) index[i] = sorted[i].Position;
    return;
  }
  std::vector<TRanked> ranked(n);
  uint32_t rank = 0;
  for (int i = 0; i < n; ++i) {
    if (i > 0 && sorted[i].Key != sorted[i - 1].Key) ++rank;
    ranked[sorted[i].Position] = {rank, sorted[i].Position};
  }
  ShellSortRanks(ranked, rank + 1);
  for (int i = 0; i < n; ++i) index[i] = ranked[i].Position;
}

// Values alone: equal values cannot be told apart, so any sort gives the
// procedure's result, except where it places -0 against +0, or NaN.
void SortValues(TDynamicIntegerArray& a) { std::sort(a.begin(), a.end()); }

void SortValues(TDynamicDoubleArray& a) {
  bool negativeZero = false, positiveZero = false, nan = false;
  for (double v : a) {
    if (v == 0) (std::signbit(v) ? negativeZero : positiveZero) = true;
    nan = nan || std::isnan(v);
  }
  if (!nan && !(negativeZero && positiveZero)) {
    std::sort(a.begin(), a.end());
    return;
  }
  const int n = a.Length();
  std::vector<int32_t> index(n);
  ShellOrder(a.data(), n, index.data());
  const std::vector<double> old(a.begin(), a.end());
  for (int i = 0; i < n; ++i) a[i] = old[index[i]];
}

// new[i] = old[index[i]] in the array's own storage; an empty array is left
// alone.
template <class T>
void Permute(TDynArray<T>& a, const int32_t* index, int n) {
  if (a.Empty()) return;
  if (a.Length() != n)
    throw EQuillError("Companion array of length " + std::to_string(a.Length()) + " sorted with a key of length " +
                      std::to_string(n));
  if constexpr (std::is_trivially_copyable_v<T>) {
    TScratch<T> old(static_cast<size_t>(n));
    std::copy(a.begin(), a.end(), old.begin());
    for (int i = 0; i < n; ++i) a[i] = old[index[i]];
  } else {
    const TDynArray<T> old = a.Copy();
    for (int i = 0; i < n; ++i) a[i] = old[index[i]];
  }
}

// Sorts key and applies the same order to each companion, the key last;
// `index` receives the order.
template <class... Companions>
void SortWithCompanions(TScratch<int32_t>& index, TDynamicDoubleArray& key, Companions&... companions) {
  const int n = key.Length();
  index.Resize(static_cast<size_t>(n));
  if (n > 0) ShellOrder(key.data(), n, index.data());
  (Permute(companions, index.data(), n), ...);
  Permute(key, index.data(), n);
}

template <class... Companions>
void SortWithCompanions(TDynamicDoubleArray& key, Companions&... companions) {
  TScratch<int32_t> index;
  SortWithCompanions(index, key, companions...);
}

template <class T>
void DeleteAt(TDynArray<T>& a, int index) {
  const int n = a.Length();
  if (index < 0 || index >= n) throw EListError("Array index out of bounds (" + std::to_string(index) + ")");
  for (int i = index; i < n - 1; ++i) a[i] = a[i + 1];
  a.SetLength(n - 1);
}

// Idamax over the vector whose first element is x[first].
int IdamaxFrom(int first, int n, const TDynamicDoubleArray& x, int incx) {
  if (n < 1 || incx <= 0) return 0;
  if (n == 1) return 1;
  int best = 1;
  double largest = std::fabs(x[first]);
  for (int k = 2; k <= n; ++k) {
    const double v = std::fabs(x[first + (k - 1) * incx]);
    if (v > largest) {
      best = k;
      largest = v;
    }
  }
  return best;
}

// First element of the strided walk of a vector of n elements (1-based).
int StartOf(int n, int inc) { return inc < 0 ? (1 - n) * inc + 1 : 1; }

}  // namespace

void IndexSortDoubles(const TDynamicDoubleArray& key, TDynamicIntegerArray& index) {
  const int n = key.Length();
  index = TDynamicIntegerArray(n);
  if (n > 0) ShellOrder(key.data(), n, index.data());
}

void IndexSortDoubles(const double* key, int n, int32_t* index) {
  if (n > 0) ShellOrder(key, n, index);
}

void IndexSortDates(const TDynamicDateArray& key, TDynamicIntegerArray& index) { IndexSortDoubles(key, index); }

void SortDoubles(TDynamicDoubleArray& a) { SortValues(a); }

void SortIntegers(TDynamicIntegerArray& a) { SortValues(a); }

void SortDoublesWithDoubles(TDynamicDoubleArray& key, TDynamicDoubleArray& companion) {
  SortWithCompanions(key, companion);
}

void SortDoublesWithIntegers(TDynamicDoubleArray& key, TDynamicIntegerArray& companion) {
  SortWithCompanions(key, companion);
}

void SortDatesWithValues(TDynamicDateArray& dates, TDynamicDoubleArray& values) {
  SortDoublesWithDoubles(dates, values);
}

void SortDatesWithValuesAndCovariate(TDynamicDateArray& dates, TDynamicDoubleArray& values,
                                     TDynamicDoubleArray& covariate) {
  SortWithCompanions(dates, values, covariate);
}

void SortByKeyWithCompanions(TDynamicDoubleArray& key, TDynamicIntegerArray& a, TDynamicIntegerArray& b,
                             TDynamicIntegerArray& c, TDynamicDoubleArray& d, TDynamicIntegerArray& index) {
  TScratch<int32_t> order;
  SortWithCompanions(order, key, a, b, c, d);
  const int n = key.Length();
  if (index.Length() < n) index.SetLength(n);
  for (int i = 0; i < n; ++i) index[i] = order[i];
}

void SortDoublesWithSeries(TDynamicDoubleArray& key, TDynamicDoubleDoublearray& s1,
                           TDynamicDoubleDoublearray& s2) {
  const int n = key.Length();
  TScratch<int32_t> index(static_cast<size_t>(n));
  if (n > 0) ShellOrder(key.data(), n, index.data());
  for (int s = 0; s < s1.Length(); ++s) Permute(s1[s], index.data(), n);
  for (int s = 0; s < s2.Length(); ++s) Permute(s2[s], index.data(), n);
  Permute(key, index.data(), n);
}

void SortDatesWithSeries(TDynamicDateArray& dates, TDynamicDoubleDoublearray& m) { SortWithCompanions(dates, m); }

void SortStringList(TStringList& list, bool ascending) {
  const int count = list.Count();
  auto exchangeTexts = [&](int q) {
    const std::string t = list.Strings(q);
    list.SetString(q, list.Strings(q + 1));
    list.SetString(q + 1, t);
  };
  for (int p = 0; p <= count - 2; ++p)
    for (int q = 0; q <= count - p - 2; ++q) {
      const int cmp = list.Strings(q).compare(list.Strings(q + 1));
      if ((ascending && cmp > 0) || (!ascending && cmp < 0)) exchangeTexts(q);
    }
  for (int p = 0; p <= count - 2; ++p)
    for (int q = 0; q <= count - p - 2; ++q) {
      double first = 0, second = 0;
      if (!TryTextToFloat(list.Strings(q), first) || !TryTextToFloat(list.Strings(q + 1), second)) continue;
      if ((ascending && second < first) || (!ascending && second > first)) exchangeTexts(q);
    }
}

bool FindDuplicateDate(const TDynamicDateArray& dates, double& date) {
  for (int i = 1; i < dates.Length(); ++i)
    if (dates[i] == dates[i - 1]) {
      date = dates[i];
      return true;
    }
  return false;
}

void DeleteDate(TDynamicDateArray& dates, int index) { DeleteAt(dates, index); }

void DeleteDouble(TDynamicDoubleArray& values, int index) { DeleteAt(values, index); }

int Idamax(int n, const TDynamicDoubleArray& x, int incx) { return IdamaxFrom(1, n, x, incx); }

int IdamaxZeroBased(int n, const TDynamicDoubleArray& x, int incx) { return IdamaxFrom(0, n, x, incx); }

void Dswap(int n, TDynamicDoubleArray& x, int incx, TDynamicDoubleArray& y, int incy) {
  if (n <= 0) return;
  int ix = StartOf(n, incx), iy = StartOf(n, incy);
  for (int k = 0; k < n; ++k, ix += incx, iy += incy) std::swap(x.At1(ix), y.At1(iy));
}

void Dcopy(int n, const TDynamicDoubleArray& x, int incx, TDynamicDoubleArray& y, int incy) {
  if (n <= 0) return;
  int ix = StartOf(n, incx), iy = StartOf(n, incy);
  for (int k = 0; k < n; ++k, ix += incx, iy += incy) y.At1(iy) = x.At1(ix);
}

double Ddot(int n, const TDynamicDoubleArray& x, int incx, const TDynamicDoubleArray& y, int incy) {
  double sum = 0;
  if (n <= 0) return sum;
  if (incx == 1 && incy == 1) {
    const int m = n % 5;
    for (int i = 1; i <= m; ++i) sum = sum + x.At1(i) * y.At1(i);
    for (int i = m + 1; i <= n; i += 5)
      sum = sum + x.At1(i) * y.At1(i) + x.At1(i + 1) * y.At1(i + 1) + x.At1(i + 2) * y.At1(i + 2) +
            x.At1(i + 3) * y.At1(i + 3) + x.At1(i + 4) * y.At1(i + 4);
    return sum;
  }
  int ix = StartOf(n, incx), iy = StartOf(n, incy);
  for (int k = 0; k < n; ++k, ix += incx, iy += incy) sum = sum + x.At1(ix) * y.At1(iy);
  return sum;
}
