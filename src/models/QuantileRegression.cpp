#include "QuantileRegression.h"

#include <algorithm>
#include <cassert>
#include <cmath>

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
// vertex. A scan of the list for each of those steps made a pass through
// thousands of vertices quadratic in the observations; this heap gives the
// same choices in the same order, ties included, in logarithmic time. Its
// key is (ratio, position), and an entry moved into a freed place gets its
// new, lower position.
class TRatioQueue {
public:
  // Takes the ratios b[1..k]; entries that could never be chosen (not
  // below Big, or NaN) keep their places in the list but never enter.
  void Build(const TOneBasedArray<double>& b, int k) {
    // Every entry 1..k is written below: the arrays only grow, never
    // cleared, since the simplex builds a queue for every pivot.
    if (Ratio.size() < static_cast<size_t>(k) + 1) {
      Ratio.resize(k + 1);
      Position.resize(k + 1);
      Entry.resize(k + 1);
      Slot.resize(k + 1);
      Heap.reserve(k);
    }
    Heap.clear();
    for (int p = 1; p <= k; ++p) {
      Ratio[p] = b[p];
      Position[p] = p;
      Entry[p] = p;
      if (b[p] < Big) {
        Slot[p] = static_cast<int>(Heap.size());
        Heap.push_back(p);
      } else {
        Slot[p] = -1;
      }
    }
    for (int h = static_cast<int>(Heap.size()) / 2 - 1; h >= 0; --h) Down(h);
    Count = k;
  }
  // The position of the first smallest ratio, 0 when no entry can be
  // chosen; removes it from the list as the simplex does.
  int Take() {
    if (Heap.empty()) return 0;
    const int taken = Heap[0];
    const int at = Position[taken];
    Remove(0);
    const int last = Entry[Count];
    if (last != taken) {
      Entry[at] = last;
      Position[last] = at;
      if (Slot[last] >= 0) Up(Slot[last]);
    }
    --Count;
    return at;
  }

private:
  bool Less(int u, int v) const {
    if (Ratio[u] < Ratio[v]) return true;
    if (Ratio[v] < Ratio[u]) return false;
    return Position[u] < Position[v];
  }
  void Place(int h, int e) {
    Heap[h] = e;
    Slot[e] = h;
  }
  void Up(int h) {
    const int e = Heap[h];
    while (h > 0) {
      const int parent = (h - 1) / 2;
      if (!Less(e, Heap[parent])) break;
      Place(h, Heap[parent]);
      h = parent;
    }
    Place(h, e);
  }
  void Down(int h) {
    const int size = static_cast<int>(Heap.size());
    const int e = Heap[h];
    for (;;) {
      int child = 2 * h + 1;
      if (child >= size) break;
      if (child + 1 < size && Less(Heap[child + 1], Heap[child])) ++child;
      if (!Less(Heap[child], e)) break;
      Place(h, Heap[child]);
      h = child;
    }
    Place(h, e);
  }
  void Remove(int h) {
    const int e = Heap[h];
    Slot[e] = -1;
    const int back = Heap.back();
    Heap.pop_back();
    if (back == e) return;
    Place(h, back);
    Down(h);
    Up(Slot[back]);
  }

  // By entry (its position when the ratios were taken): its ratio, its
  // current position in the list and its place in the heap (-1: none).
  std::vector<double> Ratio;
  std::vector<int> Position, Slot;
  // By current position: the entry there.
  std::vector<int> Entry;
  std::vector<int> Heap;
  int Count = 0;
};
}  // namespace

void TL1Matrix::Resize(int rows, int columns) {
  Rows = rows;
  Columns = columns;
  Cells.assign(static_cast<size_t>(rows + 1) * (columns + 1), 0.0);
}

size_t TL1Matrix::Index(int i, int j) const {
  assert(i >= 1 && i <= Rows && j >= 1 && j <= Columns);
  return static_cast<size_t>(i) * (Columns + 1) + j;
}

bool SolveL1(int m, int n, bool lad, double t, TOneBasedArray<int>& s, TOneBasedArray<double>& e,
             TOneBasedArray<double>& x, double toler, TOneBasedArray<double>& b, TL1Matrix& a) {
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
  // below it, so switching sides always costs 2, as in the L1 case.
  for (int j = 1; j <= n1; ++j) {
    double sum = 0;
    for (int i = 1; i <= m; ++i) {
      const double w = lad ? 1.0 : (a(i, n2) > 0 ? 2 * t : 2 * (1 - t));
      sum += w * a(i, j);
    }
    a(m1, j) = sum;
  }

  auto negateColumn = [&](int j) {
    for (int i = 1; i <= m2; ++i) a(i, j) = -a(i, j);
  };
  enum TStep { ChooseStageI, Ratios, PickRow, StageTest, ChooseStageII, Output, Results };
  bool stageOne = true;
  TRatioQueue queue;
  int kount = 0, kr = 1, kl = 1, in = 0, out = 0, k = 0;
  TStep step = ChooseStageI;
  for (;;) {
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
          MessageDlg(StoppedMessage, TMsgDlgType::mtError, mbOK);
          return false;
        }
        if (a(m1, in) < 0) negateColumn(in);
        step = Ratios;
        break;
      }
      case Ratios:
        k = 0;
        for (int i = kl; i <= m; ++i) {
          const double d = a(i, in);
          if (d <= toler) continue;
          ++k;
          b[k] = a(i, n1) / d;
          s[k] = i;
        }
        queue.Build(b, k);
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
          MessageDlg(StoppedMessage, TMsgDlgType::mtError, mbOK);
          return false;
        }
        out = s[chosen];
        b[chosen] = b[k];
        s[chosen] = s[k];
        --k;
        const double pivot = a(out, in);
        if (a(m1, in) - pivot - pivot > toler) {
          // Pass through this vertex: the residual changes sides.
          for (int j = kr; j <= n1; ++j) {
            const double d = a(out, j);
            a(m1, j) -= d + d;
            a(out, j) = -d;
          }
          a(out, n2) = -a(out, n2);
          break;  // the next smallest ratio
        }
        for (int j = kr; j <= n1; ++j)
          if (j != in) a(out, j) /= pivot;
        for (int i = 1; i <= m1; ++i) {
          if (i == out) continue;
          const double d = a(i, in);
          for (int j = kr; j <= n1; ++j)
            if (j != in) a(i, j) -= d * a(out, j);
        }
        for (int i = 1; i <= m1; ++i)
          if (i != out) a(i, in) = -a(i, in) / pivot;
        a(out, in) = 1.0 / pivot;
        std::swap(a(out, n2), a(m2, in));
        ++kount;
        if (!stageOne) {
          step = ChooseStageII;
          break;
        }
        ++kl;
        for (int j = kr; j <= n2; ++j) std::swap(a(out, j), a(kount, j));
        step = StageTest;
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
        double max = -Big;
        for (int j = kr; j <= n; ++j) {
          double d = a(m1, j);
          if (d < 0) {
            if (d > -2) continue;
            d = -d - 2;
          }
          if (d > max) {
            max = d;
            in = j;
          }
        }
        if (max <= toler) {
          step = Output;
          break;
        }
        if (a(m1, in) <= 0) {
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

void TQuantileRegression::Fit(const TSomData& data, const std::vector<std::string>& names, double quantile,
                              double constant) {
  const int n = data.NVar;
  const int m = data.NObs;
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
    add(TReportLine(" Quantile regression for exceedence of ")
            << FormatNumber(quantile, Decimals, QuantilePrecision) << HeadingSuffix,
        rlText);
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
  add("BeginTable|1", rlTableStart);
  add("Variable~Coefficient", rlTableRow);
  for (int j = 1; j <= n; ++j) {
    const std::string name = j == 1                                     ? std::string("Constant")
                             : j - 2 < static_cast<int>(names.size()) ? names[j - 2]
                                                                      : std::string();
    add(TReportLine(TDataText{name}) << "~" << FormatNumber(problem.X[j]), rlTableRow);
  }
  add("EndTable", rlTableEnd);
  const double status = problem.A(m + 2, n + 1);
  if (status == static_cast<double>(l1Unique))
    add("Successful solution", rlText);
  else if (status == static_cast<double>(l1RoundingErrors))
    add("Rounding errors", rlText);
  else if (status == static_cast<double>(l1NonUnique))
    add("Optimal but non-unique solution", rlText);
  add(TReportLine("N = ") << m << " Sum of absolute residuals = " << FormatNumber(problem.A(m + 1, n + 1)),
      rlText);
}

bool TQuantileRegression::FitLine(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double quantile,
                                  double& slope, double& intercept, bool noConstant) {
  const int m = std::min(x.Length(), y.Length());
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
