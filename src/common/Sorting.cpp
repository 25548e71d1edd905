#include "Sorting.h"

#include <cmath>

#include "NumberFormat.h"
#include "Exceptions.h"
#include "StringList.h"

namespace {

// The Shell sort of every numeric sort: `less(i, j)` compares positions,
// `exchange(i, j)` swaps them.
template <class Less, class Exchange>
void ShellSort(int n, Less less, Exchange exchange) {
  if (n <= 0) return;
  // 1.442695022 rather than the exact 1/ln 2; the small term keeps exact
  // powers of two from losing their last pass.
  const int passes = static_cast<int>(std::log(static_cast<double>(n)) * 1.442695022 + 0.00001);
  int gap = n;
  for (int pass = 0; pass < passes; ++pass) {
    gap /= 2;
    for (int i = 0; i <= n - gap - 1; ++i) {
      int j = i;
      while (j >= 0 && less(j + gap, j)) {
        exchange(j, j + gap);
        j -= gap;
      }
    }
  }
}

template <class T>
void SortInPlace(TDynArray<T>& a) {
  ShellSort(
      a.Length(), [&](int i, int j) { return a[i] < a[j]; }, [&](int i, int j) { std::swap(a[i], a[j]); });
}

// new[i] = old[index[i]] in the array's own storage; an empty array is left
// alone.
template <class T>
void Permute(TDynArray<T>& a, const TDynamicIntegerArray& index) {
  if (a.Empty()) return;
  if (a.Length() != index.Length())
    throw EQuillError("Companion array of length " + std::to_string(a.Length()) +
                      " sorted with a key of length " + std::to_string(index.Length()));
  const TDynArray<T> old = a.Copy();
  for (int i = 0; i < a.Length(); ++i) a[i] = old[index[i]];
}

// Sorts key and applies the same order to each companion, the key last;
// returns the order.
template <class... Companions>
TDynamicIntegerArray SortWithCompanions(TDynamicDoubleArray& key, Companions&... companions) {
  TDynamicIntegerArray index;
  IndexSortDoubles(key, index);
  (Permute(companions, index), ...);
  Permute(key, index);
  return index;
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
  for (int i = 0; i < n; ++i) index[i] = i;
  ShellSort(
      n, [&](int i, int j) { return key[index[i]] < key[index[j]]; },
      [&](int i, int j) { std::swap(index[i], index[j]); });
}

void IndexSortDates(const TDynamicDateArray& key, TDynamicIntegerArray& index) { IndexSortDoubles(key, index); }

void SortDoubles(TDynamicDoubleArray& a) { SortInPlace(a); }

void SortIntegers(TDynamicIntegerArray& a) { SortInPlace(a); }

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
  const TDynamicIntegerArray order = SortWithCompanions(key, a, b, c, d);
  if (index.Length() < order.Length()) index.SetLength(order.Length());
  for (int i = 0; i < order.Length(); ++i) index[i] = order[i];
}

void SortDoublesWithSeries(TDynamicDoubleArray& key, TDynamicDoubleDoublearray& s1,
                           TDynamicDoubleDoublearray& s2) {
  TDynamicIntegerArray index;
  IndexSortDoubles(key, index);
  for (int s = 0; s < s1.Length(); ++s) Permute(s1[s], index);
  for (int s = 0; s < s2.Length(); ++s) Permute(s2[s], index);
  Permute(key, index);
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
