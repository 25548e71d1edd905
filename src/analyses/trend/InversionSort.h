#pragma once
// Counting inversions (pairs i < j with v[j] before v[i]) by sorting: the
// kernels of the slope counts of PairwiseSlopes.cpp.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

// Halves at least this wide are merged only where they interleave (see
// MergeSpan).
inline constexpr int kGallopWidth = 64;

// Where two sorted halves v[lo, mid) and v[mid, hi) interleave: the left
// entries before `from` are not above v[mid], the right ones from `to` on are
// not below v[mid - 1]. A merge takes the first before any right entry and
// the second after the whole left half, so they are copied, and only
// [from, to) is merged, overtaking exactly as the whole merge would. Keys
// listed in a nearly right order (another threshold's) interleave little.
template <class T, class LessFn>
void MergeSpan(const T* v, T* tmp, int lo, int mid, int hi, LessFn less, int& from, int& to) {
  from = lo;
  to = hi;
  if (mid - lo < kGallopWidth) return;
  from = static_cast<int>(std::upper_bound(v + lo, v + mid, v[mid], less) - v);
  to = static_cast<int>(std::lower_bound(v + mid, v + hi, v[mid - 1], less) - v);
  std::copy(v + lo, v + from, tmp + lo);
  std::copy(v + to, v + hi, tmp + to);
}

// The passes of a bottom-up merge sort between v and tmp, from runs of
// `width`: merge(from, mid, to) merges v[from, mid) and v[mid, to) into
// tmp[from, to), MergeSpan having copied the rest of each pair of runs.
// v is left pointing at the sorted entries.
template <class T, class LessFn, class MergeFn>
void MergePasses(T*& v, T*& tmp, int n, int width, LessFn less, MergeFn merge) {
  for (; width < n; width *= 2) {
    for (int lo = 0; lo < n; lo += 2 * width) {
      const int mid = std::min(lo + width, n);
      if (mid == n) {
        std::copy(v + lo, v + n, tmp + lo);
        break;
      }
      int from = 0, to = 0;
      MergeSpan(v, tmp, lo, mid, std::min(lo + 2 * width, n), less, from, to);
      merge(from, mid, to);
    }
    std::swap(v, tmp);
  }
}

// Calls f outside the caller's loop, whose registers it would otherwise take.
template <class F, class... Args>
[[gnu::noinline]] auto CallApart(F& f, Args... args) {
  return f(args...);
}

// Pairs i < j of v[0..n) (in the order given) with less(v[j], v[i]), by a
// merge sort between v and tmp (n entries each); v is left pointing at the
// sorted entries. Each time an element overtakes the rest of its left half,
// it and the overtaken elements (the pairs themselves) can be visited, in an
// order that callers rely on (the slopes sampled from a band): the plain
// bottom-up merge's.
//
// The count so far, when an overtaking brings it past `stop`, goes to
// visit(element, first, last, count), which returns the count the next
// call waits for: the count itself to be called at every overtaking, more
// to skip those it does not need. (Keys listed in another threshold's
// order are mostly in order: a branch predicts them better than a select.)
template <class T, class LessFn, class VisitFn>
int64_t CountInversionsVisiting(T*& v, T*& tmp, int n, LessFn less, VisitFn visit, int64_t stop) {
  int64_t inversions = 0;
  MergePasses(v, tmp, n, 1, less, [&](int from, int mid, int to) {
    int i = from, j = mid, k = from;
    while (i < mid && j < to) {
      if (less(v[j], v[i])) {
        inversions += mid - i;
        if (inversions > stop) stop = CallApart(visit, v[j], v + i, v + mid, inversions);
        tmp[k++] = v[j++];
      } else {
        tmp[k++] = v[i++];
      }
    }
    while (i < mid) tmp[k++] = v[i++];
    while (j < to) tmp[k++] = v[j++];
  });
  return inversions;
}

// The same on vectors, v left holding the sorted entries.
template <class T, class LessFn, class VisitFn>
int64_t CountInversionsVisiting(std::vector<T>& v, std::vector<T>& tmp, LessFn less, VisitFn visit, int64_t stop) {
  tmp.resize(v.size());
  T *a = v.data(), *b = tmp.data();
  const int64_t inversions = CountInversionsVisiting(a, b, static_cast<int>(v.size()), less, visit, stop);
  if (a != v.data()) v.swap(tmp);
  return inversions;
}

// onOvertake(element, first, last) at every overtaking.
template <class T, class LessFn, class OvertakeFn>
int64_t CountInversions(std::vector<T>& v, std::vector<T>& tmp, LessFn less, OvertakeFn onOvertake) {
  return CountInversionsVisiting(
      v, tmp, less,
      [&](const T& element, const T* first, const T* last, int64_t count) {
        onOvertake(element, first, last);
        return count;
      },
      0);
}

template <class T, class LessFn>
int64_t CountInversions(std::vector<T>& v, std::vector<T>& tmp, LessFn less) {
  return CountInversionsVisiting(
      v, tmp, less, [](const T&, const T*, const T*, int64_t) { return int64_t(0); },
      std::numeric_limits<int64_t>::max());
}

// Merges a[i, endA) and b[j, endB) into out as the whole merge of a[0, na)
// and b would (a first among equal keys), and returns the inversions the
// b entries add: each passes the a entries still behind it.
template <class Item, class LessFn>
int64_t MergeCountingPart(const Item* a, int i, int endA, int na, const Item* b, int j, int endB, Item* out,
                          LessFn less) {
  int64_t inversions = 0;
  while (i < endA && j < endB) {
    const Item x = a[i], y = b[j];
    const bool right = less(y, x);
    *out++ = right ? y : x;
    inversions += right ? na - i : 0;
    j += right;
    i += !right;
  }
  while (i < endA) *out++ = a[i++];
  inversions += static_cast<int64_t>(endB - j) * (na - i);
  while (j < endB) *out++ = b[j++];
  return inversions;
}

// Pairs i < j of v[0..n) with less(v[j], v[i]), by a stable sort between v
// and tmp: short runs by insertion, then branch-free merges. v is left pointing at
// the sorted keys. Only the count and the order are kept, so the pairs may
// be met in any order.
template <class Item, class LessFn>
int64_t SortCountingInversions(Item*& v, Item*& tmp, int n, LessFn less) {
  constexpr int kRun = 16;
  int64_t inversions = 0;
  for (int lo = 0; lo < n; lo += kRun) {
    const int hi = std::min(lo + kRun, n);
    for (int k = lo + 1; k < hi; ++k) {
      const Item key = v[k];
      int m = k;
      for (; m > lo && less(key, v[m - 1]); --m) v[m] = v[m - 1];
      v[m] = key;
      inversions += k - m;
    }
  }
  MergePasses(v, tmp, n, kRun, less, [&](int from, int mid, int to) {
    inversions += MergeCountingPart(v, from, mid, mid, v, mid, to, tmp + from, less);
  });
  return inversions;
}

// Pairs i < j of v[0..n) with v[j] < v[i], sorting v by insertion: time
// n plus the count, for keys nearly in order.
inline int64_t InsertionCountingInversions(uint64_t* v, int n) {
  int64_t inversions = 0;
  for (int k = 1; k < n; ++k) {
    const uint64_t key = v[k];
    if (!(key < v[k - 1])) continue;
    int m = k;
    for (; m > 0 && key < v[m - 1]; --m) v[m] = v[m - 1];
    v[m] = key;
    inversions += k - m;
  }
  return inversions;
}

// Runs a and b at once, b on a thread of its own (one after the other when
// no thread can be started). Neither may throw.
template <class A, class B>
void RunBeside(A a, B b) {
  std::thread other;
  try {
    other = std::thread(b);
  } catch (...) {
    a();
    b();
    return;
  }
  a();
  other.join();
}

// SortCountingInversions on two threads: fill(from, to) writes the keys
// v[from, to); each half is filled and sorted on a thread of its own, then
// the halves are merged in two parts at once. The same order and count as
// the one-thread sort (a stable sort has one result).
template <class Item, class Fill, class LessFn>
int64_t SortCountingInversionsBeside(Item*& v, Item*& tmp, int n, Fill fill, LessFn less) {
  const int h = n / 2, nb = n - h;
  Item *va = v, *ta = tmp, *vb = v + h, *tb = tmp + h;
  int64_t countA = 0, countB = 0;
  RunBeside(
      [&] {
        fill(0, h);
        countA = SortCountingInversions(va, ta, h, less);
      },
      [&] {
        fill(h, n);
        countB = SortCountingInversions(vb, tb, nb, less);
      });
  // The halves may end in different buffers (their passes differ by one).
  const bool aInV = va == v;
  if (aInV != (vb == v + h)) {
    Item* const to = aInV ? v + h : tmp + h;
    std::copy(vb, vb + nb, to);
    vb = to;
  }
  Item* const out = aInV ? tmp : v;
  // The first m entries of the merge are a[0, i) and b[0, m - i).
  const int m = n / 2;
  int lo = std::max(0, m - nb), hi = std::min(h, m);
  while (lo < hi) {
    const int i = lo + (hi - lo) / 2;
    if (m - i > 0 && !less(vb[m - i - 1], va[i]))
      lo = i + 1;
    else
      hi = i;
  }
  int64_t crossFirst = 0, crossSecond = 0;
  RunBeside([&] { crossFirst = MergeCountingPart(va, 0, lo, h, vb, 0, m - lo, out, less); },
            [&] { crossSecond = MergeCountingPart(va, lo, h, h, vb, m - lo, nb, out + m, less); });
  tmp = out == v ? tmp : v;
  v = out;
  return countA + countB + crossFirst + crossSecond;
}
