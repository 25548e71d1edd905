/*
 * Reduces a regression to a small triangular system one observation at a time and answers
 * questions from that system alone. LoadData names the terms, calls StartUp and feeds each row to
 * Include, which updates D, R, Rhs and SSErr. PrepareSubsets then sets tolerances, removes
 * dependent positions and builds the residual sums of squares. Coefficients, Covariances and
 * PartialCorrelations read the reduced form, and MoveVariable reorders it without going back to
 * the data. TolSet and RssSet record whether Tol and Rss have been computed, and several methods
 * build them on demand.
 */
#include "LeastSquares.h"

#include <algorithm>
#include <cmath>

#include "JobControl.h"
#include "NumberFormat.h"
#include "ReportLine.h"
#include "ResultLog.h"
#include "SomData.h"

namespace {
// Tolerance factor when none was set: relative to the size of a column.
constexpr double DefaultTolerance = 1e-5;
// Significant digits of the variable summary table.
constexpr int SummaryPrecision = 15;

// Running minimum, maximum, mean and sum of squared deviations (Welford).
struct TRunningSummary {
  double Min = 0, Max = 0, Mean = 0, SumSq = 0;
  // Here n is the count including x, so it must run 1, 2, 3 and so on; n = 1 restarts the summary.
  void Add(double x, int n) {
    if (n == 1) {
      Min = Max = Mean = x;
      SumSq = 0;
      return;
    }
    if (x < Min)
      Min = x;
    else if (x > Max)
      Max = x;
    // The deviation from the old mean is multiplied by the one from the new mean. For 2 then 4,
    // delta is 2, the mean becomes 3 and SumSq grows by 2 * 1 = 2.
    const double delta = x - Mean;
    Mean += delta / n;
    SumSq += delta * (x - Mean);
  }
};
}  // namespace

void TLSQRegression::AddLine(const TReportLine& line, int kind) const {
  if (ResultLog) ResultLog->Add(line, static_cast<TResultLineKind>(kind));
}

void TLSQRegression::StartUp(int terms, bool withConstant) {
  NObs = 0;
  NColumns = terms + (withConstant ? 1 : 0);
  // The strict triangle of 4 columns needs 6 elements. The lower bound of NColumns only matters
  // for one or two columns, whose triangles have 0 and 1.
  RLength = std::max(NColumns, NColumns * (NColumns - 1) / 2);
  D.Resize(NColumns);
  Rhs.Resize(NColumns);
  R.Resize(RLength);
  Tol.Resize(NColumns);
  Rss.Resize(NColumns);
  SSErr = 0;
  VOrder.Resize(NColumns);
  RowPtr.Resize(NColumns);
  for (int i = 1; i <= NColumns; ++i) VOrder[i] = withConstant ? i - 1 : i;
  if (NColumns >= 1) RowPtr[1] = 1;
  // Row i holds NColumns - i elements, so with 4 columns the rows start at 1, 4 and 6. The last
  // row has none, and its pointer is a mere placeholder.
  for (int i = 2; i <= NColumns - 1; ++i) RowPtr[i] = RowPtr[i - 1] + NColumns - i + 1;
  if (NColumns >= 1) RowPtr[NColumns] = 0;
  Initialized = true;
  TolSet = false;
  RssSet = false;
}

void TLSQRegression::LoadData(const TSomData& data, int nPred, int response, bool hasConstant,
                              bool showStatistics, int& firstPosition, int& lastPosition) {
  HasConstant = hasConstant;
  ConstantCount = hasConstant ? 1 : 0;
  int terms = 0;
  for (int p = 0; p < nPred; ++p) terms += PolynomialOrders[p];

  auto name = [this](int column) {
    return column < static_cast<int>(ColumnNames.size()) ? ColumnNames[column] : std::string();
  };
  const int n = terms + ConstantCount;
  TermNames.Resize(n);
  TermPower.Resize(n);
  TermVariable.Resize(n);
  int index = 1;
  if (hasConstant) {
    TermNames[index] = "Constant";
    TermPower[index] = 0;
    TermVariable[index] = 0;
    ++index;
  }
  // This order must match the one in which the row loop below fills x, since names are looked up
  // by the same term numbers.
  for (int p = 0; p < nPred; ++p)
    for (int k = 1; k <= PolynomialOrders[p]; ++k, ++index) {
      TermNames[index] = k == 1 ? name(p) : name(p) + "^" + std::to_string(k);
      TermPower[index] = k;
      TermVariable[index] = p + 1;
    }
  DependentName = name(nPred + response);

  StartUp(terms, hasConstant);
  JobCheckpoint();
  // One summary for each predictor and a last one for the response; none when no table is wanted.
  std::vector<TRunningSummary> summaries(showStatistics ? nPred + 1 : 0);
  TOneBasedArray<double> x(NColumns);
  const int yColumn = nPred + response;
  for (int row = 0; row < data.NObs; ++row) {
    const TDynamicDoubleArray& values = data.Data[row];
    int pos = 1;
    // Include overwrites x, so every element, the constant's 1 included, is set again for each
    // row.
    if (hasConstant) x[pos++] = 1.0;
    for (int p = 0; p < nPred; ++p) {
      const double v = values[p];
      // Powers come from repeated multiplication: v = 3 with order 3 fills 3, 9, 27.
      double power = v;
      for (int k = 1; k <= PolynomialOrders[p]; ++k) {
        x[pos++] = power;
        power *= v;
      }
      if (showStatistics) summaries[p].Add(v, row + 1);
    }
    if (showStatistics) summaries[nPred].Add(values[yColumn], row + 1);
    Include(x, 1.0, values[yColumn]);
    if (row % 1024 == 1023) JobCheckpoint();
  }
  // The range handed back leaves out the constant, which sits at position 1.
  firstPosition = FirstPosition = hasConstant ? 2 : 1;
  lastPosition = LastPosition = NColumns;

  if (!showStatistics) return;
  AddLine("", rlText);
  AddLine("BeginTable|1", rlTableStart);
  AddLine("Variable~Minimum~Maximum~Mean~Std.devn.~Range/stddev", rlTableRow);
  auto number = [](double v) { return FormatNumber(v, Decimals, SummaryPrecision); };
  for (int p = 0; p <= nPred; ++p) {
    const TRunningSummary& s = summaries[p];
    const double sd = NObs > 1 ? std::sqrt(s.SumSq / (NObs - 1)) : 0.0;
    // A constant variable (one the singular check keeps) has no spread to
    // divide the range by.
    const std::string ratio = sd > 0 ? number((s.Max - s.Min) / sd) : std::string("*");
    const std::string label = p < nPred ? name(p) : DependentName;
    TReportLine line(TDataText{label});
    line << "~" << number(s.Min) << "~" << number(s.Max) << "~" << number(s.Mean) << "~" << number(sd) << "~"
         << ratio;
    AddLine(line, rlTableRow);
  }
  AddLine("EndTable", rlTableEnd);
}

// Rotates the observation into the triangle column by column. After each column x and y hold what
// the positions so far do not explain, and w is the weight still left to that remainder.
void TLSQRegression::Include(TOneBasedArray<double>& x, double weight, double y) {
  ++NObs;
  RssSet = false;
  double w = weight;
  for (int i = 1; i <= NColumns; ++i) {
    // A column whose D was zero absorbs the whole observation: with D = 0, w = 1 and xi = 2, D
    // becomes 4, cbar 0 and sbar 0.5, so w drops to 0 and nothing remains for later columns or
    // SSErr.
    if (std::fabs(w) < VSmall) return;
    const double xi = x[i];
    if (std::fabs(xi) < VSmall) continue;
    const double di = D[i];
    const double dpi = di + w * xi * xi;
    const double cbar = di / dpi;
    const double sbar = w * xi / dpi;
    w = cbar * w;
    D[i] = dpi;
    int next = RowPtr[i];
    for (int k = i + 1; k <= NColumns; ++k, ++next) {
      const double xk = x[k];
      // Both updates need the old x[k] and the old R[next], so xk is saved and x[k] is written
      // before R[next].
      x[k] = xk - xi * R[next];
      R[next] = cbar * R[next] + sbar * xk;
    }
    const double yk = y;
    y = yk - xi * Rhs[i];
    Rhs[i] = cbar * Rhs[i] + sbar * yk;
  }
  // What is left of y after all the columns is the part that no position explains.
  SSErr += w * y * y;
}

void TLSQRegression::SetTolerances(double factor) {
  const double e = factor > 0 ? std::min(std::fabs(factor), DefaultTolerance) : DefaultTolerance;
  std::vector<double> s(NColumns + 1);
  for (int j = 1; j <= NColumns; ++j) s[j] = std::sqrt(D[j]);
  for (int j = 1; j <= NColumns; ++j) {
    // The total measures the size of column j over all the rows it reaches. With D = (4, 9) and
    // R(1,2) = 0.5, column 2 gives 3 + 0.5 * 2 = 4, so the default tolerance is 4e-5.
    double total = s[j];
    for (int i = 1; i < j; ++i) total += std::fabs(RAt(i, j)) * s[i];
    Tol[j] = e * total;
  }
  TolSet = true;
}

void TLSQRegression::CheckSingularities(TOneBasedArray<int>& lindep, int& fault) {
  fault = 0;
  lindep.Resize(NColumns);
  if (!TolSet) SetTolerances(0);
  std::vector<double> s(NColumns + 1);
  for (int i = 1; i <= NColumns; ++i) s[i] = std::sqrt(D[i]);
  TOneBasedArray<double> x(NColumns);
  for (int col = 1; col <= NColumns; ++col) {
    if (s[col] > Tol[col]) continue;
    lindep[col] = 1;
    --fault;
    if (col < NColumns) {
      // Carry the row of the dependent position down into the later ones.
      for (int k = 1; k <= NColumns; ++k) x[k] = 0;
      for (int k = col + 1; k <= NColumns; ++k) {
        x[k] = RAt(col, k);
        RAt(col, k) = 0;
      }
      // The response part and the weight are saved before the row is cleared, because Include
      // needs them to fold the row into the later positions.
      const double y = Rhs[col];
      const double weight = D[col];
      D[col] = 0;
      Rhs[col] = 0;
      Include(x, weight, y);
      // Include counted the carried row as an observation, but it is not a new one.
      --NObs;
    } else {
      SSErr += D[col] * Rhs[col] * Rhs[col];
    }
  }
}

// Leaving out position i adds D[i] * Rhs[i]^2 to the residual. With SSErr = 10, D[3] = 2 and
// Rhs[3] = 3, Rss[3] is 10 and Rss[2] is 28. It works downwards because each entry builds on the
// next.
void TLSQRegression::ResidualSS() {
  if (NColumns < 1) return;
  Rss[NColumns] = SSErr;
  for (int i = NColumns; i >= 2; --i) Rss[i - 1] = Rss[i] + D[i] * Rhs[i] * Rhs[i];
  RssSet = true;
}

void TLSQRegression::PrepareSubsets(bool hasConstant) {
  HasConstant = hasConstant;
  NTerms = NColumns - ConstantCount;
  if (!TolSet) SetTolerances(0);
  TOneBasedArray<int> lindep;
  int fault = 0;
  CheckSingularities(lindep, fault);
  // This comes last because carrying a dependent row down changes the reduction and clears RssSet.
  ResidualSS();
}

void TLSQRegression::Coefficients(int nReq, TOneBasedArray<double>& b, int& fault) {
  fault = 0;
  if (nReq < 1 || nReq > NColumns) {
    fault = 4;
    return;
  }
  if (!TolSet) SetTolerances(0);
  b.Resize(nReq);
  // Back substitution over the leading positions only, so the result is the fit on positions
  // 1..nReq. With Rhs = (5, 2) and R(1,2) = 1.5, b[2] is 2 and b[1] is 5 - 3 = 2.
  for (int i = nReq; i >= 1; --i) {
    if (std::sqrt(D[i]) < Tol[i]) {
      b[i] = 0;
      D[i] = 0;
      fault = -i;
      continue;
    }
    double v = Rhs[i];
    for (int k = i + 1; k <= nReq; ++k) v -= RAt(i, k) * b[k];
    b[i] = v;
  }
}

namespace {
// Index in a packed unit triangle of n columns of element (i, j), i < j.
int PackedIndex(int i, int j, int n) { return (i - 1) * (2 * n - i) / 2 + (j - i) - 1; }
}  // namespace

// Rows are solved from the bottom up, since element (i, j) needs the inverse's elements below it
// in column j. The unit diagonal is not stored. With R(1,2) = 2, R(1,3) = 1 and R(2,3) = 3,
// inverse (2,3) is -3 and (1,3) is -1 + 6 = 5.
void TLSQRegression::InvertR(int nReq, std::vector<double>& inverse) const {
  inverse.assign(std::max(0, nReq * (nReq - 1) / 2), 0.0);
  for (int i = nReq - 1; i >= 1; --i)
    for (int j = nReq; j > i; --j) {
      double v = -RAt(i, j);
      for (int k = i + 1; k < j; ++k) v -= RAt(i, k) * inverse[PackedIndex(k, j, nReq)];
      inverse[PackedIndex(i, j, nReq)] = v;
    }
}

void TLSQRegression::Covariances(int nReq, double& variance, TOneBasedArray<double>& standardErrors,
                                 std::vector<double>& covariances, int& fault) {
  fault = 0;
  // The multipliers are divisors below, so this test comes before any output is written; on a
  // fault the caller's variance, errors and covariances stay as they were.
  for (int i = 1; i <= nReq; ++i)
    if (std::fabs(D[i]) < VSmall) fault = -i;
  if (fault != 0) return;
  if (NObs <= nReq) {
    fault = 2;
    return;
  }
  if (!RssSet) ResidualSS();
  variance = Rss[nReq] / (NObs - nReq);
  std::vector<double> inverse;
  InvertR(nReq, inverse);
  auto rinv = [&](int i, int j) { return i == j ? 1.0 : inverse[PackedIndex(i, j, nReq)]; };
  standardErrors.Resize(nReq);
  covariances.clear();
  for (int i = 1; i <= nReq; ++i)
    for (int j = i; j <= nReq; ++j) {
      // Element (i, j) of inverse(R) * inverse(D) * transposed inverse(R). The sum starts at k = j
      // because the inverse is zero below its diagonal.
      double total = rinv(i, j) / D[j];
      for (int k = j + 1; k <= nReq; ++k) total += rinv(i, k) * rinv(j, k) / D[k];
      covariances.push_back(total * variance);
      if (i == j) standardErrors[i] = std::sqrt(total * variance);
    }
}

void TLSQRegression::PartialCorrelations(int fixed, std::vector<double>& correlations,
                                         TOneBasedArray<double>& responseCorrelations, int& fault) {
  fault = 0;
  if (fixed < 0 || fixed > NColumns - 1) {
    fault = 4;
    return;
  }
  const int free = NColumns - fixed;
  std::vector<double> scale(NColumns + 1, 0.0);
  for (int i = fixed + 1; i <= NColumns; ++i) {
    // The sum of squares of position i left after the fixed ones, rebuilt from rows fixed+1..i
    // with the diagonal of R taken as 1. With fixed = 0, D = (4, 9) and R(1,2) = 0.5, position 2
    // has 9 + 1 = 10, the cross product is 2 and the correlation 2 / sqrt(40), about 0.316.
    double sumsq = D[i];
    for (int r = fixed + 1; r < i; ++r) sumsq += D[r] * RAt(r, i) * RAt(r, i);
    if (sumsq > 0)
      scale[i] = 1.0 / std::sqrt(sumsq);
    else if (i > fixed + 1)
      fault = -i;
  }
  double sumyy = SSErr;
  for (int r = fixed + 1; r <= NColumns; ++r) sumyy += D[r] * Rhs[r] * Rhs[r];
  const double yscale = sumyy > 0 ? 1.0 / std::sqrt(sumyy) : 0.0;

  responseCorrelations.Resize(free);
  correlations.assign(std::max(0, free * (free - 1) / 2), 0.0);
  int pos = 0;
  for (int i = fixed + 1; i <= NColumns; ++i) {
    double sumxy = D[i] * Rhs[i];
    for (int r = fixed + 1; r < i; ++r) sumxy += D[r] * RAt(r, i) * Rhs[r];
    responseCorrelations[i - fixed] = sumxy * scale[i] * yscale;
    for (int j = i + 1; j <= NColumns; ++j) {
      double cross = D[i] * RAt(i, j);
      for (int r = fixed + 1; r < i; ++r) cross += D[r] * RAt(r, i) * RAt(r, j);
      correlations[pos++] = cross * scale[i] * scale[j];
    }
  }
}

// Reorders by exchanging neighbours m and m + 1 and repairing the triangle after each exchange.
// Tol must already be set, as PrepareSubsets does, while Rss is built here when needed.
void TLSQRegression::MoveVariable(int from, int to, int& fault) {
  JobCheckpoint();  // every step of a stepwise selection moves a variable
  fault = 0;
  if (from < 1 || from > NColumns) fault += 4;
  if (to < 1 || to > NColumns) fault += 8;
  if (fault != 0 || from == to) return;
  if (!RssSet) ResidualSS();
  int first, last, step;
  // Moving 2 to 5 exchanges the pairs starting at 2, 3, 4; moving 5 to 2 those starting at 4, 3,
  // 2.
  if (from < to) {
    first = from;
    last = to - 1;
    step = 1;
  } else {
    first = from - 1;
    last = to;
    step = -1;
  }
  for (int m = first;; m += step) {
    const double d1 = D[m], d2 = D[m + 1];
    // With both multipliers zero the two rows carry no weight, so only the column swap and
    // bookkeeping below are done.
    if (!(d1 < VSmall && d2 < VSmall)) {
      double x = RAt(m, m + 1);
      // A negligible link between the two columns is treated as none, which turns the rotation
      // into a plain exchange of rows.
      if (std::fabs(x) * std::sqrt(d1) < Tol[m + 1]) x = 0;
      if (d1 < VSmall || std::fabs(x) < VSmall) {
        D[m] = d2;
        D[m + 1] = d1;
        RAt(m, m + 1) = 0;
        for (int c = m + 2; c <= NColumns; ++c) std::swap(RAt(m, c), RAt(m + 1, c));
        std::swap(Rhs[m], Rhs[m + 1]);
      } else if (d2 < VSmall) {
        // The lower row has no weight, so rescaling the upper one by x is enough and no rotation
        // is needed.
        D[m] = d1 * x * x;
        RAt(m, m + 1) = 1.0 / x;
        for (int c = m + 2; c <= NColumns; ++c) RAt(m, c) /= x;
        Rhs[m] /= x;
      } else {
        // The general rotation. With d1 = 4, d2 = 9 and x = 0.5, the new multipliers are 10 and
        // 3.6 and the new link is 0.2; the product of the multipliers stays 36.
        const double newD = d2 + d1 * x * x;
        const double cbar = d2 / newD;
        const double sbar = x * d1 / newD;
        D[m] = newD;
        D[m + 1] = d1 * cbar;
        RAt(m, m + 1) = sbar;
        for (int c = m + 2; c <= NColumns; ++c) {
          const double y = RAt(m, c);
          RAt(m, c) = cbar * RAt(m + 1, c) + sbar * y;
          RAt(m + 1, c) = y - x * RAt(m + 1, c);
        }
        const double y = Rhs[m];
        Rhs[m] = cbar * Rhs[m + 1] + sbar * y;
        Rhs[m + 1] = y - x * Rhs[m + 1];
      }
    }
    // Rows above m only see their two columns change places.
    for (int row = 1; row < m; ++row) std::swap(RAt(row, m), RAt(row, m + 1));
    std::swap(VOrder[m], VOrder[m + 1]);
    std::swap(Tol[m], Tol[m + 1]);
    // Only Rss[m] changes: positions 1..m+1 still hold the same terms, so Rss[m + 1] stands and
    // the others are unaffected.
    Rss[m] = Rss[m + 1] + D[m + 1] * Rhs[m + 1] * Rhs[m + 1];
    if (m == last) break;
  }
}

// Adds up the orders until they reach the term: with orders 2 and 3, terms 1 and 2 belong to the
// first predictor and 3 to 5 to the second.
std::string TLSQRegression::GetTermName(int term) const {
  int count = 0;
  for (int p = 0; p < PolynomialOrders.Length(); ++p) {
    count += PolynomialOrders[p];
    if (count >= term) return p < static_cast<int>(ColumnNames.size()) ? ColumnNames[p] : std::string();
  }
  return std::string();
}

const std::string& TLSQRegression::PositionName(int position) const {
  // VOrder follows every move, so the name stays with its term; with a constant, term 0 maps to
  // entry 1.
  return TermNames[ConstantCount + VOrder[position]];
}

void TLSQRegression::WriteCorrelations() {
  std::vector<double> correlations;
  TOneBasedArray<double> withResponse;
  int fault = 0;
  const int fixed = ConstantCount;
  PartialCorrelations(fixed, correlations, withResponse, fault);
  // The table needs at least two positions besides the constant. A negative fault does not stop
  // it, as the correlations concerned are simply 0.
  if (fault != 4 && NColumns - 1 >= ConstantCount + 1) {
    auto number = [](double v) { return FormatNumber(v, Decimals, ReportPrecision); };
    AddLine("", rlText);
    AddLine("Pearson correlation between variables", rlText);
    if (!HasConstant) AddLine("No constant term (intercept of zero)", rlText);
    AddLine("BeginTable|1", rlTableStart);
    TReportLine heading;
    for (int p = fixed + 1; p <= NColumns; ++p) heading << "~" << PositionName(p);
    AddLine(heading << "~" << DependentName, rlTableRow);
    const int free = NColumns - fixed;
    int pos = 0;
    for (int i = 1; i <= free; ++i) {
      TReportLine row(TDataText{PositionName(fixed + i)});
      // Empty cells stand in for the lower triangle, so pos can run straight through the
      // correlations in the row order PartialCorrelations packs them.
      for (int k = 1; k < i; ++k) row << "~";
      row << "~" << number(1.0);
      for (int j = i + 1; j <= free; ++j) row << "~" << number(correlations[pos++]);
      row << "~" << number(withResponse[i]);
      AddLine(row, rlTableRow);
    }
    AddLine("EndTable", rlTableEnd);
  }
  AddLine("", rlText);
}
