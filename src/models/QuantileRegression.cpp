#include "QuantileRegression.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include "JobControl.h"
#include "ModalUI.h"
#include "NumberFormat.h"
#include "ReportLine.h"
#include "Smoothing.h"
#include "SomData.h"

namespace {
// Larger than any ratio of the simplex.
constexpr double Big = 1e300;
// Significant digits of the quantile in the heading.
constexpr int QuantilePrecision = 8;
const char* const StoppedMessage = "Unspecified value - analysis stopped";
const char* const NoResponseMessage = "No variables selected for regression analysis";

// The candidate rows of one ratio test, smallest ratio first. The simplex
// takes the first row (lowest position in the list b[1..k], s[1..k]) of the
// smallest ratio below Big, removes it by moving the last entry into its
// place, and may take the next one at once when it passes through a
// vertex, thousands of times in one step on a large problem. The first
// choice is found by the pass that computes the ratios. Further ones come
// from a heap of the entries up to a threshold (about twice as many as the
// last step took, read from a sample of the ratios), refilled with a
// higher threshold when they are used up; all entries beyond it have
// larger ratios, so the heap's first is the list's. Its key is (ratio,
// position): an entry moved into a freed place is pushed again with its
// new, lower position, and the copy left behind lies beyond the end of the
// list from then on, which is how it is known and dropped. The same
// choices as a scan of the list for each step, ties included.
class TRatioQueue {
public:
  // A new list b[1..k] of the ratios of rows s[1..k] of the work matrix
  // (the simplex's own arrays, which it keeps current as it removes
  // entries), whose first choice is at position first, 0 when no entry can
  // be chosen.
  void Start(const TOneBasedArray<double>& b, const TOneBasedArray<int>& s, const TL1Matrix& a, int k, int first) {
    List = &b;
    Rows = &s;
    Matrix = &a;
    Count = k;
    First = first;
    Heap.clear();
    Filled = first == 0;
    Threshold = Big;
    Budget = std::max(MinBudget, 2 * Taken);
    Taken = 0;
  }
  // The position of the first smallest ratio, 0 when no entry can be
  // chosen; the simplex then moves the last entry into it.
  int Take() {
    int at = First;
    First = 0;
    while (at == 0) {
      if (Heap.empty() && !Fill()) return 0;
      const TNode node = Heap.front();
      Heap.front() = Heap.back();
      Heap.pop_back();
      if (!Heap.empty()) Down(0);
      if (node.Position <= Count) at = node.Position;
    }
    if (at != Count && Filled) {
      const double moved = (*List)[Count];
      if (Holds(moved)) {
        Heap.push_back({moved, at, (*Rows)[Count]});
        Up(Heap.size() - 1);
      }
    }
    --Count;
    ++Taken;
    // The next choices are among the first nodes of the heap: their rows
    // and their places in the list are fetched while this one is worked.
    for (size_t h = 0; h < std::min<size_t>(Heap.size(), 5); ++h) {
      const double* row = Matrix->Row(Heap[h].Row);
      __builtin_prefetch(row);
      __builtin_prefetch(row + Matrix->ColumnCount() - 1);
      __builtin_prefetch(&(*Rows)[Heap[h].Position], 1);
      __builtin_prefetch(&(*List)[Heap[h].Position], 1);
    }
    return at;
  }

private:
  struct TNode {
    double Ratio;
    int Position;
    int Row;  // the row of the work matrix, s[Position]
  };
  // The heap has four children to a node (Heap[4h + 1..4h + 4]): half as
  // many levels as a binary one, its children side by side in memory.
  static bool Before(const TNode& u, const TNode& v) {
    return u.Ratio < v.Ratio || (u.Ratio == v.Ratio && u.Position < v.Position);
  }
  void Down(size_t h) {
    const size_t size = Heap.size();
    const TNode node = Heap[h];
    for (;;) {
      const size_t child = 4 * h + 1;
      if (child >= size) break;
      size_t least = child;
      const size_t end = std::min(child + 4, size);
      for (size_t c = child + 1; c < end; ++c)
        if (Before(Heap[c], Heap[least])) least = c;
      if (!Before(Heap[least], node)) break;
      Heap[h] = Heap[least];
      h = least;
    }
    Heap[h] = node;
  }
  void Up(size_t h) {
    const TNode node = Heap[h];
    while (h > 0) {
      const size_t parent = (h - 1) / 4;
      if (!Before(node, Heap[parent])) break;
      Heap[h] = Heap[parent];
      h = parent;
    }
    Heap[h] = node;
  }
  bool Holds(double ratio) const { return ratio < Big && ratio <= Threshold; }
  // Puts the entries up to a new threshold into the heap; false when none
  // is left that could be chosen. Every entry up to the old threshold has
  // been taken, so the new one is higher.
  bool Fill() {
    if (Filled && !(Threshold < Big)) return false;
    if (Filled) Budget *= 4;
    Filled = true;
    const TOneBasedArray<double>& b = *List;
    Threshold = Big;
    if (Count > 2 * Budget) {
      Sample.clear();
      const int size = std::min(Count, SampleSize);
      for (int q = 0; q < size; ++q) {
        const double ratio = b[1 + static_cast<int>(static_cast<long long>(q) * Count / size)];
        if (ratio < Big) Sample.push_back(ratio);
      }
      if (!Sample.empty()) {
        const size_t rank = std::min(Sample.size() - 1, static_cast<size_t>(static_cast<double>(Budget) / Count *
                                                                              static_cast<double>(Sample.size())));
        std::nth_element(Sample.begin(), Sample.begin() + static_cast<std::ptrdiff_t>(rank), Sample.end());
        Threshold = Sample[rank];
      }
    }
    Heap.clear();
    Heap.reserve(static_cast<size_t>(std::min(Count, 3 * Budget)));
    const double* ratios = &b[1];
    const int* rows = &(*Rows)[1];
    for (int p = 0; p < Count; ++p)
      if (Holds(ratios[p])) Heap.push_back({ratios[p], p + 1, rows[p]});
    for (size_t h = Heap.size() / 4 + 1; h-- > 0;)
      if (h < Heap.size()) Down(h);
    return !Heap.empty();
  }

  static constexpr int MinBudget = 64, SampleSize = 256;
  const TOneBasedArray<double>* List = nullptr;
  const TOneBasedArray<int>* Rows = nullptr;
  const TL1Matrix* Matrix = nullptr;
  int Count = 0, First = 0, Taken = 0, Budget = MinBudget;
  // Whether the heap has been filled for this list, and up to which ratio.
  bool Filled = true;
  double Threshold = Big;
  std::vector<TNode> Heap;
  std::vector<double> Sample;
};
}  // namespace

void TL1Matrix::TFree::operator()(double* cells) const { std::free(cells); }

void TL1Matrix::Resize(int rows, int columns) {
  // From this size on the cells lie on whole huge pages (2 MB), which the
  // kernel is asked to use: far fewer page faults when they are first
  // written and far fewer misses of the address cache afterwards.
  constexpr size_t HugePage = size_t{2} << 20;
  Cells.reset();
  Rows = rows;
  Columns = columns;
  const size_t count = static_cast<size_t>(std::max(rows, 0)) * static_cast<size_t>(std::max(columns, 0));
  if (count == 0) return;
  size_t bytes = count * sizeof(double);
  void* cells = nullptr;
  if (bytes >= 2 * HugePage) {
    bytes = (bytes + HugePage - 1) / HugePage * HugePage;
    cells = std::aligned_alloc(HugePage, bytes);
#ifdef MADV_HUGEPAGE
    if (cells) madvise(cells, bytes, MADV_HUGEPAGE);
#endif
  } else {
    cells = std::malloc(bytes);
  }
  if (!cells) throw std::bad_alloc();
  Cells.reset(static_cast<double*>(cells));
  std::fill_n(Cells.get(), count, 0.0);
}

size_t TL1Matrix::Index(int i, int j) const {
  assert(i >= 1 && i <= Rows && j >= 1 && j <= Columns);
  return static_cast<size_t>(i - 1) * Columns + (j - 1);
}

namespace {
// Row operation of a pivot on column in, whose row (divided by the pivot)
// is pivotRow: every other column loses d times the pivot row's entry, and
// column in becomes -d / pivot, with d the row's entry in column in.
inline void Eliminate(double* row, const double* pivotRow, int in, double pivot, int kr, int n1) {
  const double d = row[in - 1];
  for (int j = kr - 1; j < in - 1; ++j) row[j] -= d * pivotRow[j];
  for (int j = in; j < n1; ++j) row[j] -= d * pivotRow[j];
  row[in - 1] = -d / pivot;
}

// The simplex itself; quiet leaves out the error box (a reduced problem
// that breaks off only sends the fit back to the full one).
bool RunSimplex(int m, int n, bool lad, double t, TOneBasedArray<int>& s, TOneBasedArray<double>& e,
                TOneBasedArray<double>& x, double toler, TOneBasedArray<double>& b, TL1Matrix& a, bool quiet) {
  const int m1 = m + 1, m2 = m + 2, n1 = n + 1, n2 = n + 2;
  for (int j = 1; j <= n; ++j) {
    a(m2, j) = j;
    x[j] = 0;
  }
  for (int i = 1; i <= m; ++i) {
    a(i, n2) = n + i;
    a(i, n1) = b[i];
    if (b[i] < 0)
      for (int j = 1; j <= n2; ++j) a(i, j) = -a(i, j);
    e[i] = 0;
  }
  // Marginal costs: each basic residual costs 2t above the fit and 2(1 - t)
  // below it, so switching sides always costs 2, as in the L1 case. Each
  // column's sum runs down the rows in order, all columns in one pass.
  {
    std::vector<double> sum(n1, 0.0);
    for (int i = 1; i <= m; ++i) {
      const double* row = a.Row(i);
      const double w = lad ? 1.0 : (row[n2 - 1] > 0 ? 2 * t : 2 * (1 - t));
      for (int j = 0; j < n1; ++j) sum[j] += w * row[j];
    }
    for (int j = 1; j <= n1; ++j) a(m1, j) = sum[j - 1];
  }

  enum TStep { ChooseStageI, Ratios, PickRow, StageTest, ChooseStageII, Output, Results };
  bool stageOne = true;
  TRatioQueue queue;
  int kount = 0, kr = 1, kl = 1, in = 0, out = 0, k = 0;
  auto negateColumn = [&](int j) {
    for (int i = 1; i <= m2; ++i) a(i, j) = -a(i, j);
  };
  // Stage II's entering column, from the marginal costs: 0 at the optimum.
  // flip: its column must first change sign (and its cost by 2).
  auto chooseStageII = [&](bool& flip) {
    double max = -Big;
    int chosen = 0;
    for (int j = kr; j <= n; ++j) {
      double d = a(m1, j);
      if (d < 0) {
        if (d > -2) continue;
        d = -d - 2;
      }
      if (d > max) {
        max = d;
        chosen = j;
      }
    }
    if (max <= toler) return 0;
    flip = a(m1, chosen) <= 0;
    return chosen;
  };
  // The ratio test of row i for the entering column: a candidate when its
  // entry there is above the tolerance (or NaN); the first smallest ratio
  // so far is remembered.
  double least = Big;
  int first = 0;
  double* const ratios = m > 0 ? &b[1] : nullptr;  // ratios[k - 1] is b[k]
  int* const rows = m > 0 ? &s[1] : nullptr;
  auto addRatio = [&](int i, const double* row) {
    const double d = row[in - 1];
    if (d <= toler) return;
    const double ratio = row[n1 - 1] / d;
    ratios[k] = ratio;
    rows[k] = i;
    ++k;
    if (ratio < least) {
      least = ratio;
      first = k;
    }
  };
  // Rows 1..m + 2 lie one after the other, n + 2 cells each.
  double* const cells = a.Row(1);
  auto rowAt = [cells, n2](int i) { return cells + static_cast<size_t>(i - 1) * n2; };
  std::vector<double> pivotRow(n1);
  TStep step = ChooseStageI;
  for (;;) {
    JobCheckpoint();  // a pivot of a large problem: repaint, and stop when asked
    switch (step) {
      case ChooseStageI: {
        double max = -1;
        in = 0;
        for (int j = kr; j <= n; ++j) {
          if (std::fabs(a(m2, j)) > n) continue;
          const double d = std::fabs(a(m1, j));
          if (d > max) {
            max = d;
            in = j;
          }
        }
        if (in == 0) {
          if (!quiet) MessageDlg(StoppedMessage, TMsgDlgType::mtError, mbOK);
          return false;
        }
        if (a(m1, in) < 0) negateColumn(in);
        step = Ratios;
        break;
      }
      case Ratios:
        k = 0;
        least = Big;
        first = 0;
        for (int i = kl; i <= m; ++i) addRatio(i, rowAt(i));
        queue.Start(b, s, a, k, first);
        step = PickRow;
        break;
      case PickRow: {
        if (k == 0) {
          if (stageOne) {
            // The entering coefficient depends linearly on those in the
            // basis: move it aside.
            for (int i = 1; i <= m2; ++i) std::swap(a(i, kr), a(i, in));
            ++kr;
            step = StageTest;
          } else {
            a(m2, n1) = l1RoundingErrors;
            step = Results;
          }
          break;
        }
        const int chosen = queue.Take();
        if (chosen == 0) {
          if (!quiet) MessageDlg(StoppedMessage, TMsgDlgType::mtError, mbOK);
          return false;
        }
        out = s[chosen];
        b[chosen] = b[k];
        s[chosen] = s[k];
        --k;
        double* rowOut = a.Row(out);
        const double pivot = rowOut[in - 1];
        if (a(m1, in) - pivot - pivot > toler) {
          // Pass through this vertex: the residual changes sides.
          double* costs = a.Row(m1);
          for (int j = kr - 1; j < n1; ++j) {
            const double d = rowOut[j];
            costs[j] -= d + d;
            rowOut[j] = -d;
          }
          rowOut[n2 - 1] = -rowOut[n2 - 1];
          break;  // the next smallest ratio
        }
        // The pivot: every cell is computed exactly as by the textbook
        // order of the loops (pivot row, then the others column by column),
        // one row at a time.
        for (int j = kr - 1; j < n1; ++j)
          if (j != in - 1) rowOut[j] /= pivot;
        std::copy(rowOut, rowOut + n1, pivotRow.begin());
        Eliminate(a.Row(m1), pivotRow.data(), in, pivot, kr, n1);
        rowOut[in - 1] = 1.0 / pivot;
        std::swap(rowOut[n2 - 1], a(m2, in));
        ++kount;
        if (stageOne) {
          for (int i = 1; i <= m; ++i)
            if (i != out) Eliminate(rowAt(i), pivotRow.data(), in, pivot, kr, n1);
          ++kl;
          for (int j = kr; j <= n2; ++j) std::swap(a(out, j), a(kount, j));
          step = StageTest;
          break;
        }
        // Stage II goes on with the next entering column, chosen from the
        // updated costs; the same pass over the rows finishes the pivot,
        // changes the sign of that column where needed and takes its
        // ratios, in the order of the rows.
        bool flip = false;
        const int next = chooseStageII(flip);
        const int previous = in;
        if (next != 0 && flip) {
          rowOut[next - 1] = -rowOut[next - 1];
          a(m2, next) = -a(m2, next);
          a(m1, next) = -a(m1, next);
          a(m1, next) -= 2;
        }
        in = next;
        k = 0;
        least = Big;
        first = 0;
        for (int i = 1; i <= m; ++i) {
          double* row = rowAt(i);
          if (i != out) {
            Eliminate(row, pivotRow.data(), previous, pivot, kr, n1);
            if (flip) row[next - 1] = -row[next - 1];
          }
          if (next != 0 && i >= kl) addRatio(i, row);
        }
        if (next == 0) {
          step = Output;
          break;
        }
        queue.Start(b, s, a, k, first);
        step = PickRow;
        break;
      }
      case StageTest:
        if (kount + kr != n1) {
          step = ChooseStageI;
        } else {
          stageOne = false;
          step = ChooseStageII;
        }
        break;
      case ChooseStageII: {
        bool flip = false;
        in = chooseStageII(flip);
        if (in == 0) {
          step = Output;
          break;
        }
        if (flip) {
          negateColumn(in);
          a(m1, in) -= 2;
        }
        step = Ratios;
        break;
      }
      case Output: {
        for (int i = 1; i < kl; ++i)
          if (a(i, n1) < 0)
            for (int j = kr; j <= n2; ++j) a(i, j) = -a(i, j);
        a(m2, n1) = l1NonUnique;
        if (kr == 1) {
          bool unique = true;
          for (int j = 1; j <= n && unique; ++j) {
            const double d = std::fabs(a(m1, j));
            unique = d > toler && 2 - d > toler;
          }
          if (unique) a(m2, n1) = l1Unique;
        }
        step = Results;
        break;
      }
      case Results: {
        double sum = 0;
        for (int i = 1; i <= m; ++i) {
          int label = static_cast<int>(std::lround(a(i, n2)));
          double d = a(i, n1);
          if (label <= 0) {
            label = -label;
            d = -d;
          }
          if (i < kl)
            x[label] = d;
          else
            e[label - n] = d;
          if (i >= kl) sum += a(i, n1);
        }
        a(m1, n1) = sum;
        return true;
      }
    }
  }
}
}  // namespace

bool SolveL1(int m, int n, bool lad, double t, TOneBasedArray<int>& s, TOneBasedArray<double>& e,
             TOneBasedArray<double>& x, double toler, TOneBasedArray<double>& b, TL1Matrix& a) {
  return RunSimplex(m, n, lad, t, s, e, x, toler, b, a, false);
}


namespace {
// Rounds of moving wrongly placed observations back into a reduced problem
// before the full simplex takes over.
constexpr int ReducedFitRounds = 6;
// A residual this small against the size of its terms counts as zero: the
// vertex may be degenerate, and the full simplex might settle on another
// basis of it.
constexpr double ZeroResidual = 1e-9;
// How far inside its bounds every dual value of the basis must lie: the
// full simplex's own reduced costs carry rounding errors of roughly this
// size on a million rows, so nearer the bounds its status is in doubt.
constexpr double DualMargin = 1e-6;
// Observations beyond the basis that may lie on the optimal fit, and the
// ways the full simplex could end on that vertex (n of the n + d for its
// basis, either side for each other one), each of which is checked.
constexpr int MaxDegenerate = 12;
constexpr double MaxEndings = 1 << 16;
// Their work (an n x n factorisation each) stays within about 0.1 s.
constexpr double MaxEndingWork = 1e8;

// A small dense system (row-major, n x n) factored with partial pivoting.
class TSmallLU {
public:
  // Singular: a pivot is zero but for rounding (no basis of the simplex);
  // nearly singular: small enough to leave the simplex's view in doubt.
  enum TKind { Regular, Singular, NearlySingular };
  TKind Factor(const std::vector<double>& matrix, int n) {
    N = n;
    LU = matrix;
    Perm.resize(n);
    for (int k = 0; k < n; ++k) Perm[k] = k;
    std::vector<double> scale(n, 0.0);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) scale[j] = std::max(scale[j], std::fabs(LU[i * n + j]));
    for (int k = 0; k < n; ++k) {
      int best = k;
      for (int i = k + 1; i < n; ++i)
        if (std::fabs(LU[i * n + k]) > std::fabs(LU[best * n + k])) best = i;
      const double pivot = std::fabs(LU[best * n + k]);
      if (!(pivot > 1e-13 * scale[k])) return Singular;
      if (!(pivot > 1e-10 * scale[k])) return NearlySingular;
      if (best != k) {
        for (int j = 0; j < n; ++j) std::swap(LU[k * n + j], LU[best * n + j]);
        std::swap(Perm[k], Perm[best]);
      }
      for (int i = k + 1; i < n; ++i) {
        const double f = LU[i * n + k] /= LU[k * n + k];
        for (int j = k + 1; j < n; ++j) LU[i * n + j] -= f * LU[k * n + j];
      }
    }
    return Regular;
  }
  // Solves A v = c in place.
  void Solve(std::vector<double>& c) const {
    std::vector<double> v(N);
    for (int i = 0; i < N; ++i) {
      double d = c[Perm[i]];
      for (int j = 0; j < i; ++j) d -= LU[i * N + j] * v[j];
      v[i] = d;
    }
    for (int i = N - 1; i >= 0; --i) {
      double d = v[i];
      for (int j = i + 1; j < N; ++j) d -= LU[i * N + j] * v[j];
      v[i] = d / LU[i * N + i];
    }
    c = std::move(v);
  }
  // Solves A' v = c in place.
  void SolveTransposed(std::vector<double>& c) const {
    std::vector<double> w(N);
    for (int i = 0; i < N; ++i) {
      double d = c[i];
      for (int j = 0; j < i; ++j) d -= LU[j * N + i] * w[j];
      w[i] = d / LU[i * N + i];
    }
    for (int i = N - 1; i >= 0; --i) {
      double d = w[i];
      for (int j = i + 1; j < N; ++j) d -= LU[j * N + i] * w[j];
      w[i] = d;
    }
    for (int i = 0; i < N; ++i) c[Perm[i]] = w[i];
  }

private:
  int N = 0;
  std::vector<double> LU;
  std::vector<int> Perm;
};

// A fixed-seed generator (splitmix64), so a sample never depends on the
// run; the sample only decides how fast the answer is found, never which.
class TSampler {
public:
  double Next() {
    std::uint64_t z = (State += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }

private:
  std::uint64_t State = 0x51a7ea51a7ea51a7ULL;
};

// The observations of a fit as the reduced problems read them: the
// constant column (one value on every row), then the predictors X(i, j)
// for j = 1..n-1 and the response Y(i), all 0-based.
struct TMatrixRows {
  const TSomData& Data;
  int Response;
  double X(int i, int j) const { return Data.Data[i][j - 1]; }
  double Y(int i) const { return Data.Data[i][Response]; }
};
struct TLineRows {
  const TDynamicDoubleArray &Xs, &Ys;
  double X(int i, int) const { return Xs[i]; }
  double Y(int i) const { return Ys[i]; }
};

// Portnoy and Koenker's preprocessing for the quantile fit of a large
// problem: a fit on a sample of about (m n)^(2/3) observations; the
// observations whose residuals from it, scaled by their leverage, lie far
// below or far above the quantile are assumed to stay on their side, and
// each side joins the reduced problem as one observation of their sums
// (which costs the same as they do while they stay there). Observations
// found on the wrong side of the reduced fit go back into it, and the
// answer is kept only when it is proved on all the observations.
template <class TRows>
class TReducedFit {
public:
  TReducedFit(int m, int n, double quantile, double constant, const TRows& rows)
      : M(m), N(n), Tau(quantile < 0 ? 0.5 : quantile), Constant(constant), Rows(rows) {}

  // True with coefficients[0..n-1], residuals[0..m-1] and the sum of
  // absolute residuals filled when the optimum found is unique and every
  // way the full simplex could end on its vertex calls it so: then it is
  // the full simplex's answer, status "unique", but for rounding. False
  // when anything is in doubt (the buffers then hold scratch values).
  bool Solve(double* coefficients, double* residuals, double& sum);

private:
  double X(int i, int j) const { return j == 0 ? Constant : Rows.X(i, j); }
  // The simplex (quietly) on the observations listed, and with side given
  // on the groups below (-1) and above (1) the fit; its coefficients, and
  // its basis as positions in the list (a group: past the list's end).
  bool SolveRows(const std::vector<int>& list, const std::vector<signed char>* side, std::vector<double>& beta,
                 std::vector<int>& basis) const;
  double Residual(int i, const std::vector<double>& beta, double* size = nullptr) const {
    double fit = 0, total = std::fabs(Rows.Y(i));
    for (int j = 0; j < N; ++j) {
      const double term = X(i, j) * beta[j];
      fit += term;
      total += std::fabs(term);
    }
    if (size) *size = total;
    return Rows.Y(i) - fit;
  }
  bool Certify(const std::vector<int>& basis, std::vector<signed char>& onFit, double* coefficients,
               double* residuals, double& sum) const;

  const int M, N;
  const double Tau, Constant;
  const TRows& Rows;
};

template <class TRows>
bool TReducedFit<TRows>::SolveRows(const std::vector<int>& list, const std::vector<signed char>* side,
                                   std::vector<double>& beta, std::vector<int>& basis) const {
  std::vector<long double> group[2];
  if (side) {
    for (auto& g : group) g.assign(N + 1, 0.0L);
    for (int i = 0; i < M; ++i) {
      if ((*side)[i] == 0) continue;
      std::vector<long double>& g = group[(*side)[i] > 0];
      for (int j = 0; j < N; ++j) g[j] += X(i, j);
      g[N] += Rows.Y(i);
    }
  }
  const int listed = static_cast<int>(list.size());
  int m = listed;
  for (const auto& g : group)
    if (!g.empty() && std::any_of(g.begin(), g.end(), [](long double v) { return v != 0; })) ++m;
  TOneBasedArray<int> s(m);
  TOneBasedArray<double> e(m), x(N), b(m);
  TL1Matrix a;
  a.Resize(m + 2, N + 2);
  for (int i = 1; i <= listed; ++i) {
    for (int j = 1; j <= N; ++j) a(i, j) = X(list[i - 1], j - 1);
    b[i] = Rows.Y(list[i - 1]);
  }
  int i = listed;
  for (const auto& g : group)
    if (!g.empty() && std::any_of(g.begin(), g.end(), [](long double v) { return v != 0; })) {
      ++i;
      for (int j = 1; j <= N; ++j) a(i, j) = static_cast<double>(g[j - 1]);
      b[i] = static_cast<double>(g[N]);
    }
  if (!RunSimplex(m, N, false, Tau, s, e, x, TQuantileRegression::Toler, b, a, true)) return false;
  beta.assign(N, 0.0);
  for (int j = 1; j <= N; ++j) beta[j - 1] = x[j];
  basis.clear();
  for (int j = 1; j <= N; ++j) {
    const long label = std::labs(std::lround(a(m + 2, j)));
    if (label <= N) return false;  // an unknown never entered: dependent columns
    basis.push_back(static_cast<int>(label) - N - 1);
  }
  return true;
}

template <class TRows>
bool TReducedFit<TRows>::Certify(const std::vector<int>& basis, std::vector<signed char>& onFit,
                                 double* coefficients, double* residuals, double& sum) const {
  // The fit through the basis observations, with one step of refinement.
  std::vector<double> matrix(static_cast<size_t>(N) * N);
  std::fill(onFit.begin(), onFit.end(), 0);
  for (int k = 0; k < N; ++k) {
    if (onFit[basis[k]]) return false;
    onFit[basis[k]] = 1;
    for (int j = 0; j < N; ++j) matrix[k * N + j] = X(basis[k], j);
  }
  TSmallLU lu;
  if (lu.Factor(matrix, N) != TSmallLU::Regular) return false;
  std::vector<double> beta(N);
  for (int k = 0; k < N; ++k) beta[k] = Rows.Y(basis[k]);
  lu.Solve(beta);
  std::vector<double> correction(N);
  for (int k = 0; k < N; ++k) {
    long double d = Rows.Y(basis[k]);
    for (int j = 0; j < N; ++j) d -= static_cast<long double>(X(basis[k], j)) * beta[j];
    correction[k] = static_cast<double>(d);
  }
  lu.Solve(correction);
  for (int j = 0; j < N; ++j) beta[j] += correction[j];

  // The residuals; those that are zero but for rounding make the vertex
  // degenerate: they join the basis observations in the set the full
  // simplex may end its basis in.
  std::vector<int> zero = basis;
  for (int i = 0; i < M; ++i) {
    double size = 0;
    residuals[i] = Residual(i, beta, &size);
    if (!std::isfinite(residuals[i])) return false;
    if (onFit[i] || std::fabs(residuals[i]) > ZeroResidual * size) continue;
    if (zero.size() >= static_cast<size_t>(N + MaxDegenerate)) return false;
    onFit[i] = 1;
    zero.push_back(i);
  }
  // The subgradient of the quantile loss over the other observations (in
  // the simplex's units: 2t above the fit, 2(1 - t) below).
  const double above = 2 * Tau, below = 2 * (1 - Tau);
  std::vector<long double> gradient(N, 0.0L);
  long double total = 0;
  for (int i = 0; i < M; ++i) {
    if (onFit[i]) continue;
    const double w = residuals[i] > 0 ? above : -below;
    for (int j = 0; j < N; ++j) gradient[j] += w * X(i, j);
    total += std::fabs(residuals[i]);
  }
  // The full simplex ends on some basis H of n of these observations, the
  // others of the set carrying the weight of the side its labels give
  // them, where every dual value (X_H' v = -g) lies in [-2(1 - t), 2t];
  // it calls the solution unique when they lie strictly inside. Every such
  // ending is tried: the answer is certain when at least one is feasible
  // and none is near a bound.
  const int degenerate = static_cast<int>(zero.size()) - N;
  double endings = std::ldexp(1.0, degenerate);
  for (int k = 1; k <= degenerate; ++k) endings *= static_cast<double>(N + k) / k;  // C(n + d, d) 2^d
  if (endings > MaxEndings || endings * N * N * N > MaxEndingWork) return false;
  std::vector<int> chosen(N);
  for (int k = 0; k < N; ++k) chosen[k] = k;
  bool feasible = false;
  std::vector<char> inH(zero.size());
  std::vector<double> dual(N);
  for (;;) {
    std::fill(inH.begin(), inH.end(), 0);
    for (int k = 0; k < N; ++k) {
      inH[chosen[k]] = 1;
      for (int j = 0; j < N; ++j) matrix[k * N + j] = X(zero[chosen[k]], j);
    }
    const TSmallLU::TKind kind = lu.Factor(matrix, N);
    if (kind == TSmallLU::NearlySingular) return false;
    if (kind == TSmallLU::Regular)
      for (int signs = 0; signs < (1 << degenerate); ++signs) {
        for (int j = 0; j < N; ++j) {
          long double g = gradient[j];
          for (size_t z = 0, bit = 0; z < zero.size(); ++z)
            if (!inH[z]) g += ((signs >> bit++) & 1 ? above : -below) * X(zero[z], j);
          dual[j] = -static_cast<double>(g);
        }
        lu.SolveTransposed(dual);
        bool strict = true, outside = false;
        for (double v : dual) {
          if (!std::isfinite(v)) return false;
          strict = strict && v < above - DualMargin && v > -below + DualMargin;
          outside = outside || v > above + DualMargin || v < -below - DualMargin;
        }
        if (outside) continue;
        if (!strict) return false;
        feasible = true;
      }
    // The next n of the set, in lexicographic order.
    int k = N - 1;
    while (k >= 0 && chosen[k] == static_cast<int>(zero.size()) - N + k) --k;
    if (k < 0) break;
    ++chosen[k];
    for (int l = k + 1; l < N; ++l) chosen[l] = chosen[l - 1] + 1;
  }
  if (!feasible) return false;
  for (int j = 0; j < N; ++j) coefficients[j] = beta[j];
  for (int k : basis) residuals[k] = 0;
  sum = static_cast<double>(total);
  return true;
}

template <class TRows>
bool TReducedFit<TRows>::Solve(double* coefficients, double* residuals, double& sum) {
  if (N < 1 || !(Tau > 0 && Tau < 1) || !std::isfinite(Constant)) return false;
  for (int i = 0; i < M; ++i) {
    if (!std::isfinite(Rows.Y(i))) return false;
    for (int j = 1; j < N; ++j)
      if (!std::isfinite(Rows.X(i, j))) return false;
  }
  const int sampleSize =
      std::min(M / 2, std::max(1000, static_cast<int>(std::ceil(std::pow(static_cast<double>(M) * N, 2.0 / 3)))));
  std::vector<int> list;
  list.reserve(sampleSize);
  TSampler sampler;
  for (int i = 0, need = sampleSize; i < M && need > 0; ++i)
    if (sampler.Next() * (M - i) < need) {
      list.push_back(i);
      --need;
    }
  std::vector<double> beta;
  std::vector<int> basis;
  if (!SolveRows(list, nullptr, beta, basis)) return false;

  // The leverage scale sqrt(x' (X_S' X_S)^-1 x), by a Cholesky factor of
  // the sample's cross products; the scaled residuals go into residuals[].
  std::vector<double> chol(static_cast<size_t>(N) * N, 0.0);
  for (int i : list)
    for (int j = 0; j < N; ++j)
      for (int k = 0; k <= j; ++k) chol[j * N + k] += X(i, j) * X(i, k);
  for (int j = 0; j < N; ++j) {
    for (int k = 0; k < j; ++k) {
      double d = chol[j * N + k];
      for (int l = 0; l < k; ++l) d -= chol[j * N + l] * chol[k * N + l];
      chol[j * N + k] = d / chol[k * N + k];
    }
    double d = chol[j * N + j];
    for (int l = 0; l < j; ++l) d -= chol[j * N + l] * chol[j * N + l];
    if (!(d > 0)) return false;
    chol[j * N + j] = std::sqrt(d);
  }
  std::vector<double> w(N);
  for (int i = 0; i < M; ++i) {
    double length = 0;
    for (int j = 0; j < N; ++j) {
      double d = X(i, j);
      for (int l = 0; l < j; ++l) d -= chol[j * N + l] * w[l];
      w[j] = d / chol[j * N + j];
      length += w[j] * w[j];
    }
    residuals[i] = Residual(i, beta) / std::sqrt(std::max(length, 1e-300));
  }
  // Keep about half a sample on either side of the quantile of the scaled
  // residuals, its cut points read from every k-th observation.
  const int step = std::max(1, M / 100000);
  std::vector<double> spaced;
  for (int i = 0; i < M; i += step) spaced.push_back(residuals[i]);
  const int count = static_cast<int>(spaced.size());
  const double half = 0.5 * sampleSize / M;
  const int low = static_cast<int>(std::floor((Tau - half) * count)),
            high = static_cast<int>(std::ceil((Tau + half) * count));
  double lowCut = -HUGE_VAL, highCut = HUGE_VAL;
  if (low > 0) {
    std::nth_element(spaced.begin(), spaced.begin() + low, spaced.end());
    lowCut = spaced[low];
  }
  if (high < count - 1) {
    std::nth_element(spaced.begin(), spaced.begin() + high, spaced.end());
    highCut = spaced[high];
  }
  std::vector<signed char> side(M);
  for (int i = 0; i < M; ++i) side[i] = residuals[i] < lowCut ? -1 : residuals[i] > highCut ? 1 : 0;

  for (int round = 0; round < ReducedFitRounds; ++round) {
    list.clear();
    for (int i = 0; i < M; ++i)
      if (side[i] == 0) list.push_back(i);
    if (!SolveRows(list, &side, beta, basis)) return false;
    // Observations on the wrong side of this fit (or on it) go back into
    // the reduced problem.
    int moved = 0;
    for (int i = 0; i < M; ++i) {
      if (side[i] == 0) continue;
      const double r = Residual(i, beta);
      if ((side[i] < 0 && !(r < 0)) || (side[i] > 0 && !(r > 0))) {
        side[i] = 0;
        ++moved;
      }
    }
    if (moved > 0) continue;
    for (int& k : basis) {
      if (k >= static_cast<int>(list.size())) return false;  // a group in the basis
      k = list[k];
    }
    return Certify(basis, side, coefficients, residuals, sum);
  }
  return false;
}
}  // namespace


// The simplex's arrays for m equations in n unknowns.
struct TL1Problem {
  int M = 0, N = 0;
  TOneBasedArray<int> S;
  TOneBasedArray<double> E, X, B;
  TL1Matrix A;
  TL1Problem(int m, int n) : M(m), N(n), S(m), E(m), X(n), B(m) { A.Resize(m + 2, n + 2); }
  bool Solve(double quantile) {
    return SolveL1(M, N, quantile < 0, quantile, S, E, X, TQuantileRegression::Toler, B, A);
  }
};

bool TQuantileRegression::Keep(bool solved, const TL1Problem& problem) {
  Solved = solved;
  Coefficients.SetLength(problem.N);
  for (int j = 1; j <= problem.N; ++j) Coefficients[j - 1] = problem.X[j];
  Residuals.SetLength(problem.M);
  for (int i = 1; i <= problem.M; ++i) Residuals[i - 1] = problem.E[i];
  Status = static_cast<int>(std::lround(problem.A(problem.M + 2, problem.N + 1)));
  SumAbsResiduals = problem.A(problem.M + 1, problem.N + 1);
  return solved;
}

template <class TRows>
bool TQuantileRegression::SolveReduced(int m, int n, double quantile, double constant, const TRows& rows) {
  ReducedFit = false;
  if (m < ReducedFitFrom || m < 1) return false;
  Coefficients.SetLength(n);
  Residuals.SetLength(m);
  double sum = 0;
  if (!TReducedFit<TRows>(m, n, quantile, constant, rows).Solve(Coefficients.data(), Residuals.data(), sum))
    return false;
  ReducedFit = Solved = true;
  Status = l1Unique;
  SumAbsResiduals = sum;
  return true;
}

void TQuantileRegression::Fit(const TSomData& data, const std::vector<std::string>& names, double quantile,
                              double constant) {
  const int n = data.NVar;
  const int m = data.NObs;
  ReducedFit = false;
  if (n < 1) {
    // Without a response column there is nothing to fit (the dialog asks
    // for one; a caller that gives none is told so, not answered).
    Solved = false;
    Coefficients.SetLength(0);
    Residuals.SetLength(0);
    MessageDlg(NoResponseMessage, TMsgDlgType::mtError, mbOK);
    return;
  }
  auto add = [this](const TReportLine& line, TResultLineKind kind) { Report.Add(line, kind); };
  if (quantile < 0)
    add(TReportLine("Least absolute deviation regression") << HeadingSuffix, rlText);
  else
    // The t quantile is exceeded by 1 - t of the values: the heading names
    // the quantile itself.
    add(TReportLine(" Quantile regression for quantile ")
            << FormatNumber(quantile, Decimals, QuantilePrecision) << HeadingSuffix,
        rlText);
  if (!SolveReduced(m, n, quantile, constant, TMatrixRows{data, n - 1})) {
    TL1Problem problem(m, n);
    for (int i = 1; i <= m; ++i) {
      const TDynamicDoubleArray& row = data.Data[i - 1];
      problem.A(i, 1) = constant;
      for (int j = 2; j <= n; ++j) problem.A(i, j) = row[j - 2];
      problem.B[i] = row[n - 1];
    }
    if (!Keep(problem.Solve(quantile), problem)) {
      // The simplex broke off: its arrays hold no solution to report.
      add("Analysis stopped - no solution", rlText);
      return;
    }
  }
  add("BeginTable|1", rlTableStart);
  add("Variable~Coefficient", rlTableRow);
  for (int j = 1; j <= n; ++j) {
    const std::string name = j == 1                                     ? std::string("Constant")
                             : j - 2 < static_cast<int>(names.size()) ? names[j - 2]
                                                                      : std::string();
    add(TReportLine(TDataText{name}) << "~" << FormatNumber(Coefficients[j - 1]), rlTableRow);
  }
  add("EndTable", rlTableEnd);
  if (Status == l1Unique)
    add("Successful solution", rlText);
  else if (Status == l1RoundingErrors)
    add("Rounding errors", rlText);
  else if (Status == l1NonUnique)
    add("Optimal but non-unique solution", rlText);
  add(TReportLine("N = ") << m << " Sum of absolute residuals = " << FormatNumber(SumAbsResiduals), rlText);
}

bool TQuantileRegression::FitLine(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double quantile,
                                  double& slope, double& intercept, bool noConstant) {
  const int m = std::min(x.Length(), y.Length());
  if (SolveReduced(m, 2, quantile, noConstant ? 0.0 : 1.0, TLineRows{x, y})) {
    intercept = Coefficients[0];
    slope = Coefficients[1];
    return true;
  }
  TL1Problem problem(m, 2);
  for (int i = 1; i <= m; ++i) {
    problem.A(i, 1) = noConstant ? 0.0 : 1.0;
    problem.A(i, 2) = x[i - 1];
    problem.B[i] = y[i - 1];
  }
  Keep(problem.Solve(quantile), problem);
  intercept = problem.X[1];
  slope = problem.X[2];
  return true;
}

void QuantileLineFit(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double quantile, double& slope,
                     double& intercept, bool noConstant) {
  TQuantileRegression engine;
  engine.FitLine(x, y, quantile, slope, intercept, noConstant);
}

void InstallQuantileLineFit() { SetQuantileLineFit(QuantileLineFit); }
