// Forward inclusion, backward exclusion and Efroymson's stepwise method on
// the least-squares reduction, with the F-to-enter and F-to-drop rules of
// the subset-selection companion routines of AS 274.
#include <cmath>
#include <string>

#include "Distributions.h"
#include "LeastSquares.h"
#include "NumberFormat.h"
#include "ReportLine.h"
#include "ResultLog.h"

namespace {
// A residual sum of squares below this fraction of the total counts as a
// perfect fit.
constexpr double PerfectFit = 2.22e-16;
// Larger than any increase of a residual sum of squares.
constexpr double HugeIncrease = 1.7e308;

// The refusals shared by the three methods: 1, 2, 4, 8 for the range.
int RangeFault(int first, int last, int nColumns) {
  // The codes add up, so one value carries each condition that failed: first 0 and last 1 with 5
  // columns give 2 + 4 = 6. The callers add 256 and 512 to the same sum.
  int fault = 0;
  if (first >= nColumns) fault += 1;
  if (last <= 1) fault += 2;
  if (first < 1) fault += 4;
  if (last > nColumns) fault += 8;
  return fault;
}

// Looser than RangeFault, because the selection loops shrink the range to one position. An empty
// range, as when the model already fills up to last, gives 2 and leaves the caller's jmax or jmin
// at 0.
int SelectionRangeFault(int first, int last, int nColumns) {
  int fault = 0;
  if (first > nColumns) fault += 1;
  if (last < first) fault += 2;
  if (first < 1) fault += 4;
  if (last > nColumns) fault += 8;
  return fault;
}
}  // namespace

// Large values mean a strong term in either mode, so callers compare one way only. With P limits
// the threshold is 1 - limit: a limit of 0.05 requires a statistic of at least 0.95.
double TLSQRegression::Statistic(double f, double df) const {
  return UseF ? f : 1.0 - PValue(4, f, 1, df);
}

// The step is kept in Steps even when write is false; only the report line is left out.
void TLSQRegression::RecordStep(const std::string& name, bool entered, double f, double statistic, bool write) {
  Steps.push_back({name, entered, f});
  if (!write) return;
  TReportLine line(TDataText{name});
  if (entered)
    line << " added" << (UseF ? TReportLine("  F-to-enter = ") : TReportLine("  P-to-enter = "));
  else
    line << " dropped" << (UseF ? TReportLine("  F-to-drop  = ") : TReportLine("  P-to-drop  = "));
  line << FormatNumber(UseF ? statistic : 1.0 - statistic);
  AddLine(line, rlText);
}

// Positions before first count as fitted. Summing D r r and D Rhs r over the rows from first down
// to a column's own gives its remaining sum of squares and cross-product with the response, and
// sxy^2 / sxx is the reduction. With a single row, D 4 and Rhs 0.5 give sxx 4, sxy 2 and a
// reduction of 1.
void TLSQRegression::BestToAdd(int first, int last, TOneBasedArray<double>& ss, double& smax, int& jmax,
                               int& fault) {
  jmax = 0;
  smax = 0;
  fault = SelectionRangeFault(first, last, NColumns);
  if (fault != 0) return;
  ss.Resize(NColumns);
  std::vector<double> sxx(NColumns + 1, 0.0), sxy(NColumns + 1, 0.0);
  for (int row = first; row <= last; ++row) {
    const double diag = D[row];
    const double dy = diag * Rhs[row];
    sxx[row] += diag;
    sxy[row] += dy;
    for (int col = row + 1; col <= last; ++col) {
      const double r = RAt(row, col);
      sxx[col] += diag * r * r;
      sxy[col] += dy * r;
    }
  }
  for (int j = first; j <= last; ++j) {
    // A column that nearly depends on the fitted ones has almost nothing left to divide by. Its
    // reduction of 0 can never exceed smax, so it is not chosen.
    if (std::sqrt(sxx[j]) > Tol[j]) {
      ss[j] = sxy[j] * sxy[j] / sxx[j];
      if (ss[j] > smax) {
        smax = ss[j];
        jmax = j;
      }
    } else {
      ss[j] = 0;
    }
  }
}

void TLSQRegression::BestToDrop(int first, int last, TOneBasedArray<double>& ss, double& smin, int& jmin,
                                int& fault) {
  jmin = 0;
  smin = HugeIncrease;
  fault = SelectionRangeFault(first, last, NColumns);
  if (fault != 0) return;
  ss.Resize(NColumns);
  std::vector<double> w(NColumns + 1, 0.0);
  for (int j = first; j <= last; ++j) {
    double d1 = D[j];
    // Leaving out a dependent column costs nothing, so it is the weakest term at once. No later
    // increase is below 0, but a later dependent column replaces it.
    if (std::sqrt(d1) < Tol[j]) {
      ss[j] = 0;
      smin = 0;
      jmin = j;
      continue;
    }
    double r1 = Rhs[j];
    for (int c = j + 1; c <= last; ++c) w[c] = RAt(j, c);
    // Carry row j down past the later rows of the model.
    for (int k = j + 1; k <= last; ++k) {
      // Row j is rotated past row k as if its variable moved one place later, without changing D,
      // Rhs or the stored rows. With d1 4, dk 4 and x 1, d1 becomes 16 / 8 = 2. After the last
      // row, r1 * r1 * d1 is the increase from dropping j.
      const double x = w[k];
      const double dk = D[k];
      if (std::fabs(x) * std::sqrt(d1) < Tol[k] || dk <= 0) continue;
      d1 = d1 * dk / (dk + d1 * x * x);
      for (int c = k + 1; c <= last; ++c) w[c] -= x * RAt(k, c);
      r1 -= x * Rhs[k];
    }
    ss[j] = r1 * r1 * d1;
    if (ss[j] < smin) {
      jmin = j;
      smin = ss[j];
    }
  }
}

void TLSQRegression::ForwardSelection(int first, int last, double limitToEnter, int& fault, int& size) {
  fault = RangeFault(first, last, NColumns);
  if (limitToEnter <= 0 || (!UseF && limitToEnter >= 1)) fault += 256;
  // More observations than columns keeps NObs - size - 1 at 1 or more, even when the last column
  // enters.
  if (NObs <= NColumns) fault += 512;
  if (fault != 0) return;
  if (!RssSet) ResidualSS();
  Steps.clear();
  const double threshold = UseF ? limitToEnter : 1.0 - limitToEnter;
  // Positions before first are in the model from the start and are never tested.
  size = first - 1;
  while (AddBestTerm(first, last, threshold, true, size, fault)) {
  }
}

bool TLSQRegression::AddBestTerm(int first, int last, double threshold, bool write, int& size, int& fault) {
  TOneBasedArray<double> ss;
  double smax = 0;
  int jmax = 0, addFault = 0;
  BestToAdd(size + 1, last, ss, smax, jmax, addFault);
  if (jmax == 0) return false;  // every term is in, or none reduces the residuals
  // Without positions fitted, the residuals are the response about zero.
  const double rss = size > 0 ? Rss[size] : Rss[1] + ss[1];
  // The degrees of freedom already count the candidate: 20 observations and size 3 leave 16.
  const double df = NObs - size - 1;
  const double v = (rss - smax) / df;
  // Tested before the division by v. The fault -1 ends the selection, and the term that would
  // reach the perfect fit is not entered.
  if (PerfectFit * rss > v) {
    fault = -1;
    return false;
  }
  const double statistic = Statistic(smax / v, df);
  if (statistic < threshold) return false;
  RecordStep(PositionName(jmax), true, smax / v, statistic, write);
  ++size;
  // The newest term always stands at position first.
  int moveFault = 0;
  if (jmax > first) MoveVariable(jmax, first, moveFault);
  return true;
}

void TLSQRegression::BackwardElimination(int first, int last, double limitToDrop, int& fault, int& size) {
  fault = RangeFault(first, last, NColumns);
  // Without residual degrees of freedom there is no F to judge by.
  if (NObs <= last) fault += 512;
  if (fault != 0) return;
  if (!RssSet) ResidualSS();
  Steps.clear();
  const double threshold = UseF ? limitToDrop : 1.0 - limitToDrop;
  size = last;
  bool dropping = true;
  TOneBasedArray<double> ss;
  // The loop runs down to first even after dropping ends. Each pass moves the weakest of the terms
  // first..d to position d, so the order still ranks them, while size keeps the count of the
  // settled model.
  for (int d = last; d >= first; --d) {
    double smin = 0;
    int jmin = 0, dropFault = 0;
    BestToDrop(first, d, ss, smin, jmin, dropFault);
    const double df = NObs - d;
    const double v = Rss[d] / df;
    double statistic = 0, f = 0;
    bool perfect = false;
    if (PerfectFit * Rss[d] > v) {
      fault = -1;
      perfect = true;
    } else {
      f = smin / v;
      statistic = Statistic(f, df);
    }
    if (dropping) {
      if (statistic < threshold || perfect) {
        --size;
        RecordStep(jmin > 0 ? PositionName(jmin) : std::string(), false, f, statistic, statistic < threshold);
      } else {
        dropping = false;
      }
    }
    int moveFault = 0;
    if (jmin > 0 && jmin < d) MoveVariable(jmin, d, moveFault);
  }
}

void TLSQRegression::StepwiseSelection(int first, int last, double limitToEnter, double limitToDrop, int report,
                                       int& fault, int& size) {
  fault = RangeFault(first, last, NColumns);
  if (UseF) {
    // The entry threshold may not be below the drop threshold, or a term could qualify for both. P
    // limits reverse the comparison: 0.05 to enter and 0.10 to drop become 0.95 and 0.90.
    if (limitToEnter <= 0 || limitToEnter < limitToDrop) fault += 256;
  } else if (!(limitToEnter > 0 && limitToEnter < 1 && limitToEnter <= limitToDrop)) {
    fault += 256;
  }
  if (NObs <= NColumns) fault += 512;
  if (fault != 0) return;
  if (!RssSet) ResidualSS();
  Steps.clear();
  const double enterThreshold = UseF ? limitToEnter : 1.0 - limitToEnter;
  const double dropThreshold = UseF ? limitToDrop : 1.0 - limitToDrop;
  // Entries and drops can cycle when the limits lie close; this many steps
  // is far beyond any selection that settles.
  const long maxSteps = MaxSteps > 0 ? MaxSteps : 2L * NColumns * NColumns;
  long steps = 0;
  size = first - 1;
  TOneBasedArray<double> ss;
  for (;;) {
    // The normal end: no further term qualifies, or the fit is perfect and fault is -1.
    if (!AddBestTerm(first, last, enterThreshold, report >= 0, size, fault)) return;
    if (++steps >= maxSteps) break;

    // The term just added sits at position First and is not tested.
    bool stop = false;
    while (size > first) {
      double smin = 0;
      int jmin = 0, dropFault = 0;
      BestToDrop(first + 1, size, ss, smin, jmin, dropFault);
      const double dfDrop = NObs - size;
      const double v = Rss[size] / dfDrop;
      // Without a positive residual variance there is no F ratio, so nothing is dropped in this
      // round.
      if (jmin == 0 || !(v > 0)) break;
      const double dropStatistic = Statistic(smin / v, dfDrop);
      if (dropStatistic >= dropThreshold) break;
      RecordStep(PositionName(jmin), false, smin / v, dropStatistic, report >= 0);
      int moveFault = 0;
      // The move must precede the decrement: the dropped term lands just past the shortened model,
      // where BestToAdd considers it again.
      MoveVariable(jmin, size, moveFault);
      --size;
      if (++steps >= maxSteps) {
        // The break leaves only the inner loop, so the flag carries the stop to the outer one.
        stop = true;
        break;
      }
    }
    if (stop) break;
  }
  // Reached only through the step limit; fault stays 0 and size describes the model as it stood
  // then.
  if (report >= 0)
    AddLine(TReportLine("Stepwise selection stopped after ") << steps << " steps without settling", rlText);
}
