#include "SomData.h"

#include <cmath>

#include "ModalUI.h"
#include "StringList.h"

std::string ColumnName(const TStringList& names, int column) {
  for (int i = 0; i < names.Count(); ++i) {
    const auto* index = dynamic_cast<const TInteger*>(names.Objects(i));
    if (index && index->Value == column) return names[i];
  }
  return column >= 0 && column < names.Count() ? names[column] : std::string();
}

void TSomData::SetVarCount(int n) {
  Data.SetLength(NObs);
  for (int i = 0; i < NObs; ++i) Data[i].SetLength(n);
}

namespace {
// Codes of the "Transform by" lists.
enum TTransformCode {
  tcLogistic = 1,
  tcSquareRoot = 2,
  tcCubeRoot = 3,
  tcStandardise = 4,
  tcMaximum = 5,
  tcRange = 6,
  tcSquare = 7,
  tcCube = 8
};

// Roots of values at or below zero are 0, never an error.
long double Root(long double x, long double power) { return x > 0 ? std::pow(x, power) : 0.0L; }
}  // namespace

void TransformSomData(const TDynamicBooleanArray& isDate, const TDynamicIntegerArray& columns,
                      const TStringList& columnNames, TSomData& data, int nVar, int code,
                      TTransformdata& transform) {
  transform.Resize(nVar);
  const int nObs = data.NObs;
  if (nObs <= 0) return;  // nothing to describe or to change
  auto dateVariable = [&](int j) {
    const int c = columns[j];
    return c >= 0 && c < isDate.Length() && isDate[c];
  };

  // Statistics in extended precision, stored as doubles.
  for (int j = 0; j < nVar; ++j) {
    if (dateVariable(j)) continue;
    long double sum = data.Data[0][j];
    double lo = data.Data[0][j], hi = lo;
    for (int i = 1; i < nObs; ++i) {
      const double x = data.Data[i][j];
      sum += x;
      lo = std::min(lo, x);
      hi = std::max(hi, x);
    }
    transform.Mean[j] = static_cast<double>(sum / nObs);
    transform.Minimum[j] = lo;
    transform.Maximum[j] = hi;
  }

  // Every variable is checked before any value changes.
  for (int j = 0; j < nVar; ++j) {
    if (dateVariable(j)) continue;
    const bool constant = transform.Minimum[j] == transform.Maximum[j];
    // x / maximum has no meaning for a maximum of 0; it is refused the same way.
    if (constant || (code == tcMaximum && transform.Maximum[j] == 0)) {
      MessageDlg("No variation in " + ColumnName(columnNames, columns[j]) + " data\rData not transformed",
                 TMsgDlgType::mtError, mbOK);
      return;
    }
  }

  // Codes 1 and 4 scale by the sample standard deviation and leave a date
  // variable's entry as it is; every other code scales every variable by 1.
  const bool scaled = code == tcLogistic || code == tcStandardise;
  for (int j = 0; j < nVar; ++j) {
    if (!scaled) {
      transform.SD[j] = 1;
    } else if (!dateVariable(j)) {
      long double ss = 0;
      for (int i = 0; i < nObs; ++i) {
        const long double d = data.Data[i][j] - static_cast<long double>(transform.Mean[j]);
        ss += d * d;
      }
      transform.SD[j] = static_cast<double>(std::sqrt(ss / (nObs - 1)));
    }
  }

  for (int j = 0; j < nVar; ++j) {
    if (dateVariable(j)) continue;
    const long double mean = transform.Mean[j], sd = transform.SD[j];
    const long double lo = transform.Minimum[j], hi = transform.Maximum[j];
    for (int i = 0; i < nObs; ++i) {
      const long double x = data.Data[i][j];
      long double y = x;
      switch (code) {
        case tcLogistic: y = 1.0L / (1.0L + std::exp(-(x - mean) / sd)); break;
        case tcSquareRoot: y = Root(x, 0.5L); break;
        case tcCubeRoot: y = Root(x, 1.0L / 3.0L); break;
        case tcStandardise: y = (x - mean) / sd; break;
        case tcMaximum: y = x / hi; break;
        case tcRange: y = (x - lo) / (hi - lo); break;
        case tcSquare: y = x * x; break;
        case tcCube: y = x * x * x; break;
        default: break;
      }
      data.Data[i][j] = static_cast<double>(y);
    }
  }
}
