/*
 * Screens an observation matrix for columns that add nothing to a regression and removes them. One
 * check rotates every row into a triangular factor and reads small pivots as dependence; the two
 * others compare a column's values with its first row. All three scan from the last column back,
 * so a removal never shifts a position still to be visited. The matrix, columns, orders and
 * dependents share positions and must shrink together.
 */
#include "SingularCheck.h"

#include <cmath>
#include <vector>

#include "ModalUI.h"
#include "SomData.h"
#include "TextUtils.h"

namespace {
// A weight or value below this counts as zero.
constexpr double Negligible = 2.22e-307;
// A pivot at or below this after all rows marks a singular model column.
constexpr double SingularPivot = 1e-6;

// Removes entry index of an array, the later entries moving up.
void DeleteEntry(TDynamicIntegerArray& a, int index) {
  for (int i = index; i + 1 < a.Length(); ++i) a[i] = a[i + 1];
  a.SetLength(a.Length() - 1);
}

// Removes a matrix column, the later columns moving one place left.
void DeleteColumn(TSomData& data, int column) {
  const int width = data.NVar;
  for (int i = 0; i < data.NObs; ++i) {
    TDynamicDoubleArray& row = data.Data[i];
    for (int j = column; j + 1 < width && j + 1 < row.Length(); ++j) row[j] = row[j + 1];
  }
  data.SetVarCount(width - 1);
  data.NVar = width - 1;
}

// One information box naming every excluded term; the same notice on one
// line for the caller's report.
void ReportSingularTerms(int count, const std::string& names, std::vector<std::string>* notices) {
  // Callers append a space after each name, so the notice uses the trimmed list. Names arrive last
  // term first.
  if (count == 0) return;
  const std::string listed = Trim(names);
  if (count == 1) {
    MessageDlg("The variable \r" + names + "\r is singular and has been excluded", TMsgDlgType::mtInformation, mbOK);
    if (notices) notices->push_back("The variable " + listed + " is singular and has been excluded");
  } else {
    MessageDlg("The variables \r" + names + "\r are singular and have been excluded", TMsgDlgType::mtInformation,
               mbOK);
    if (notices) notices->push_back("The variables " + listed + " are singular and have been excluded");
  }
}

void ReportConstantDependent(const std::string& name, std::vector<std::string>* notices) {
  const std::string text = "No variability in dependent variable " + name;
  MessageDlg(text, TMsgDlgType::mtError, mbOK);
  if (notices) notices->push_back(text);
}
}  // namespace

// Each row is expanded to k values: a predictor of order 3 gives v, v^2 and v^3, and the
// dependents follow. After all rows d[j] is what is left of column j's sum of squares once the
// columns before it are accounted for. A 0/1 predictor of order 2 has v^2 = v, so its second pivot
// is 0 and its order drops to 1.
bool CheckSingularColumns(TSomData& data, const TStringList& columnNames, TDynamicIntegerArray& columns,
                          TDynamicIntegerArray& orders, TDynamicIntegerArray& dependents,
                          std::vector<std::string>* notices) {
  const int predictors = orders.Length();
  const int nDependents = dependents.Length();
  int k = nDependents;
  for (int t = 0; t < predictors; ++t) k += orders[t];

  // Square-root-free Givens rows: pivots d and the strict upper triangle r.
  std::vector<double> d(k, 0.0), r(static_cast<size_t>(k) * (k > 0 ? k - 1 : 0) / 2, 0.0), x(k);
  for (int i = 0; i < data.NObs; ++i) {
    const TDynamicDoubleArray& row = data.Data[i];
    int pos = 0;
    for (int t = 0; t < predictors + nDependents; ++t) {
      const double v = row[t];
      x[pos++] = v;
      if (t < predictors) {
        double power = v;
        for (int p = 2; p <= orders[t]; ++p) {
          power *= v;
          x[pos++] = power;
        }
      }
    }
    // The weight the rest of the row still carries. Where d[j] is 0 the pivot takes all of it: x =
    // 2 gives d = 4 and cbar = 0, so w becomes 0 and the row is used up.
    double w = 1.0;
    size_t n = 0;
    for (int j = 0; j < k; ++j) {
      if (std::fabs(w) < Negligible) break;
      const double xj = x[j];
      if (std::fabs(xj) < Negligible) {
        // A zero changes nothing here, but n must still step over the k - 1 - j entries of r that
        // belong to this pivot.
        n += k - 1 - j;
        continue;
      }
      const double dNew = d[j] + w * xj * xj;
      const double cbar = d[j] / dNew;
      const double sbar = w * xj / dNew;
      w *= cbar;
      d[j] = dNew;
      for (int c = j + 1; c < k; ++c, ++n) {
        const double t = x[c];
        x[c] = t - xj * r[n];
        r[n] = cbar * r[n] + sbar * t;
      }
    }
  }

  int j = k - 1;
  // Dependents go first, while predictors + e still points at their matrix columns; j steps back
  // through the pivots in parallel, whether or not anything is removed.
  for (int e = nDependents - 1; e >= 0; --e, --j) {
    if (d[j] > SingularPivot) continue;
    ReportConstantDependent(ColumnName(columnNames, dependents[e]), notices);
    DeleteEntry(dependents, e);
    DeleteEntry(columns, predictors + e);
    DeleteColumn(data, predictors + e);
  }
  int singular = 0;
  std::string names;
  for (int t = predictors - 1; t >= 0; --t) {
    const int grid = columns[t];
    for (int power = orders[t]; power >= 1; --power, --j) {
      if (d[j] > SingularPivot) continue;
      ++singular;
      if (power > 1) {
        names += ColumnName(columnNames, grid) + "^" + std::to_string(power) + " ";
        orders[t] = orders[t] - 1;
      } else {
        names += ColumnName(columnNames, grid) + " ";
        DeleteEntry(columns, t);
        DeleteEntry(orders, t);
        DeleteColumn(data, t);
      }
    }
  }
  ReportSingularTerms(singular, names, notices);
  return singular == 0;
}

int DropPredictorsWithoutSpread(TSomData& data, const TStringList& columnNames, TDynamicIntegerArray& columns,
                                TDynamicIntegerArray& orders, std::vector<std::string>* notices) {
  int dropped = 0;
  std::string names;
  // One observation has nothing to differ from, so its columns count as constant; with no
  // observations nothing is removed.
  for (int t = orders.Length() - 1; t >= 0; --t) {
    bool spread = false;
    for (int i = 1; i < data.NObs && !spread; ++i) spread = data.Data[i][t] != data.Data[0][t];
    if (spread || data.NObs == 0) continue;
    ++dropped;
    names += ColumnName(columnNames, columns[t]) + " ";
    DeleteEntry(columns, t);
    DeleteEntry(orders, t);
    DeleteColumn(data, t);
  }
  ReportSingularTerms(dropped, names, notices);
  return dropped;
}

int DropDependentsWithoutSpread(TSomData& data, const TStringList& columnNames, TDynamicIntegerArray& columns,
                                const TDynamicIntegerArray& orders, TDynamicIntegerArray& dependents,
                                std::vector<std::string>* notices) {
  const int predictors = orders.Length();
  int dropped = 0;
  // No predictor is removed here, so predictors + e stays the right column throughout.
  for (int e = dependents.Length() - 1; e >= 0; --e) {
    const int column = predictors + e;
    bool spread = false;
    for (int i = 1; i < data.NObs && !spread; ++i) spread = data.Data[i][column] != data.Data[0][column];
    if (spread || data.NObs == 0) continue;
    ++dropped;
    ReportConstantDependent(ColumnName(columnNames, dependents[e]), notices);
    DeleteEntry(dependents, e);
    DeleteEntry(columns, column);
    DeleteColumn(data, column);
  }
  return dropped;
}
