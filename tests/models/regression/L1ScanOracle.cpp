#include "L1ScanOracle.h"

#include <cmath>
#include <utility>

#include "ModalUI.h"

namespace {
constexpr double Big = 1e300;
const char* const StoppedMessage = "Unspecified value - analysis stopped";
}  // namespace

// Expects the predictors in the top left m by n block of a and the responses in b, and overwrites
// both. On false a message has been shown and x and e are still zero, since only the last step
// fills them.
bool SolveL1ByScan(int m, int n, bool lad, double t, TOneBasedArray<int>& s, TOneBasedArray<double>& e,
             TOneBasedArray<double>& x, double toler, TOneBasedArray<double>& b, TL1Matrix& a) {
  const int m1 = m + 1, m2 = m + 2, n1 = n + 1, n2 = n + 2;
  for (int j = 1; j <= n; ++j) {
    a(m2, j) = j;
    x[j] = 0;
  }
  for (int i = 1; i <= m; ++i) {
    a(i, n2) = n + i;
    a(i, n1) = b[i];
    // Flipping the row together with its label makes the right-hand side non-negative, and the
    // label's sign remembers the flip: b = -3 in row 2 with n = 4 is stored as 3 under label -6.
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
        double min = Big;
        int chosen = 0;
        for (int i = 1; i <= k; ++i)
          if (b[i] < min) {
            chosen = i;
            min = b[i];
            out = s[i];
          }
        if (chosen == 0) {
          MessageDlg(StoppedMessage, TMsgDlgType::mtError, mbOK);
          return false;
        }
        // The last candidate fills the gap, so the list order changes, and with it which of
        // several equal ratios the strict comparison picks next.
        b[chosen] = b[k];
        s[chosen] = s[k];
        --k;
        const double pivot = a(out, in);
        // Crossing a vertex lowers the entering cost by twice the pivot: cost 5 with pivot 1
        // leaves 3 and the step goes on, while cost 1.5 would leave -0.5, so the pivot is made
        // here.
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
        // The entering column must keep its old values until now, because they were the
        // multipliers for all the other columns.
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
            // A cost below -2 gains when the column enters reversed: -3 counts as 1, which is also
            // what negating it and subtracting 2 gives below.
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
          // A negative label marks a flipped row, so the sign is undone here; the objective below
          // adds the unsigned values instead.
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
