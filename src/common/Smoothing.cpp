#include "Smoothing.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "Distributions.h"
#include "Exceptions.h"
#include "ModalUI.h"
#include "Sorting.h"

namespace {

// Lowess fits anew only beyond the x range divided by this from the last
// fitted point (divided: multiplying by 0.02 can round one step higher).
constexpr double LowessDeltaDivisor = 50;
// Tricube window: points within 0.001 h count fully, beyond 0.999 h not at all.
constexpr double WindowInner = 0.001, WindowOuter = 0.999;
// The local slope is used only when the weighted spread of x exceeds this
// fraction of the range.
constexpr double MinSpreadFraction = 0.001;
// Robustness: residuals within 0.001 of six median absolute residuals keep
// weight 1, beyond 0.999 of it get weight 0.
constexpr double RobustInner = 0.001, RobustOuter = 0.999;
// Six median absolute residuals below this fraction of the mean absolute
// residual count as zero.
constexpr double NegligibleScale = 1e-7;
// Sums of squares below this count as no spread in the line fits.
constexpr double NoSpread = 1e-10;
constexpr double ZeroDenominator = 1e-15;
// Slope ratio within these bounds counts as a straight continuation.
constexpr double StraightLow = 0.99995, StraightHigh = 1.00005;

TQuantileLineFit QuantileLineFit = nullptr;

struct TLineSums {
  int N = 0;
  double Sx = 0, Sy = 0, Sxx = 0, Syy = 0, Sxy = 0;
};

TLineSums SumsOf(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y) {
  TLineSums s;
  s.N = std::min(x.Length(), y.Length());
  for (int i = 0; i < s.N; ++i) {
    s.Sx += x[i];
    s.Sy += y[i];
    s.Sxx += x[i] * x[i];
    s.Syy += y[i] * y[i];
    s.Sxy += x[i] * y[i];
  }
  return s;
}

bool HasNoSpread(const TLineSums& s) {
  return std::fabs(s.Sxx - s.Sx * s.Sx / s.N) < NoSpread || std::fabs(s.Syy - s.Sy * s.Sy / s.N) < NoSpread;
}

// R squared of y against slope x + intercept over the n points.
double LineRSquared(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, const TLineSums& s, double slope,
                    double intercept) {
  const double mean = s.Sy / s.N;
  double residual = 0, total = 0;
  for (int i = 0; i < s.N; ++i) {
    const double r = y[i] - slope * x[i] - intercept;
    residual += r * r;
    total += (y[i] - mean) * (y[i] - mean);
  }
  return 1 - residual / total;
}

// Slope and intercept of the least-squares line from the sums.
void LineFromSums(const TLineSums& s, double& slope, double& intercept) {
  const double sxy = s.Sxy - s.Sx * s.Sy / s.N;
  const double sxx = s.Sxx - s.Sx * s.Sx / s.N;
  slope = std::fabs(sxx) <= ZeroDenominator ? 0 : sxy / sxx;
  intercept = s.Sy / s.N - (s.Sx / s.N) * slope;
}

}  // namespace

void LowessFitPoint(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& ys, double xs, int nleft,
                    int nright, bool userw, const TDynamicDoubleArray& rw, bool& ok) {
  const int n = x.Length() - 1;
  const double range = x.At1(n) - x.At1(1);
  const double h = std::max(xs - x.At1(nleft), x.At1(nright) - xs);
  const double h9 = WindowOuter * h, h1 = WindowInner * h;
  std::vector<double> w(n + 1, 0.0);

  double a = 0;
  int j = nleft;
  for (; j <= n; ++j) {
    const double r = std::fabs(x.At1(j) - xs);
    if (r <= h9) {
      if (r <= h1) {
        w[j] = 1;
      } else {
        const double q = r / h, t = 1 - q * q * q;
        w[j] = t * t * t;
      }
      if (userw) w[j] *= rw.At1(j);
      a += w[j];
    } else if (x.At1(j) > xs) {
      break;
    }
    // A point left of xs beyond the window keeps weight 0.
  }
  const int nrt = j - 1;
  if (a <= 0) {
    ok = false;
    return;
  }
  ok = true;
  for (j = nleft; j <= nrt; ++j) w[j] /= a;

  if (h > 0) {
    a = 0;
    for (j = nleft; j <= nrt; ++j) a += w[j] * x.At1(j);
    double b = xs - a;
    double c = 0;
    for (j = nleft; j <= nrt; ++j) c += w[j] * (x.At1(j) - a) * (x.At1(j) - a);
    if (std::sqrt(c) > MinSpreadFraction * range) {
      b /= c;
      for (j = nleft; j <= nrt; ++j) w[j] *= b * (x.At1(j) - a) + 1;
    }
  }
  double sum = 0;
  for (j = nleft; j <= nrt; ++j) sum += w[j] * y.At1(j);
  ys = sum;
}

void Lowess(const TDynamicDoubleArray& xIn, const TDynamicDoubleArray& yIn, int nsteps, double f,
            TDynamicDoubleArray& ysOut, TDynamicDoubleArray& rwInOut) {
  const int n = xIn.Length();
  if (yIn.Length() < n) throw EQuillError("Lowess: fewer y values than x values");
  ysOut.SetLength(n);
  if (n == 0) return;
  if (n == 1) {
    ysOut[0] = yIn[0];
    return;
  }

  // 1-based copies sorted by x, y carried along.
  TDynamicIntegerArray order;
  IndexSortDoubles(xIn, order);
  TDynamicDoubleArray x(n + 1), y(n + 1), ys(n + 1), res(n + 1);
  for (int i = 0; i < n; ++i) {
    x[i + 1] = xIn[order[i]];
    y[i + 1] = yIn[order[i]];
  }

  const double delta = (x.At1(n) - x.At1(1)) / LowessDeltaDivisor;
  const int ns = std::max(2, std::min(n, static_cast<int>(n * f)));
  if (!rwInOut.Empty() && rwInOut.Length() != n + 1) rwInOut.SetLength(n + 1);
  TDynamicDoubleArray rw = rwInOut.Empty() ? TDynamicDoubleArray(n + 1) : rwInOut;

  for (int iter = 1; iter <= nsteps + 1; ++iter) {
    int nleft = 1, nright = ns, last = 0, i = 1;
    do {
      while (nright < n && x.At1(i) - x.At1(nleft) > x.At1(nright + 1) - x.At1(i)) {
        ++nleft;
        ++nright;
      }
      bool ok = false;
      LowessFitPoint(x, y, ys.At1(i), x.At1(i), nleft, nright, iter > 1, rw, ok);
      if (!ok) ys.At1(i) = y.At1(i);
      if (last < i - 1) {
        const double denom = x.At1(i) - x.At1(last);
        for (int j = last + 1; j <= i - 1; ++j) {
          const double alpha = (x.At1(j) - x.At1(last)) / denom;
          ys.At1(j) = alpha * ys.At1(i) + (1 - alpha) * ys.At1(last);
        }
      }
      last = i;
      const double cut = x.At1(last) + delta;
      for (i = last + 1; i <= n; ++i) {
        if (x.At1(i) > cut) break;
        if (x.At1(i) == x.At1(last)) {
          ys.At1(i) = ys.At1(last);
          last = i;
        }
      }
      i = std::max(last + 1, i - 1);
    } while (last < n);

    if (iter == nsteps + 1) break;
    for (int k = 1; k <= n; ++k) {
      res.At1(k) = y.At1(k) - ys.At1(k);
      rw.At1(k) = std::fabs(res.At1(k));
    }
    // Element 0 is the spare slot: it holds 0 so that it sorts first and the
    // median positions below count the n residuals only.
    rw[0] = 0;
    SortDoubles(rw);
    const int m1 = n / 2 + 1;
    const double cmad = 3 * (rw.At1(m1) + rw.At1(n - m1 + 1));
    // When most points lie on the curve to rounding, six median residuals
    // measure rounding, not spread: weighting by it would drop points that
    // fit perfectly well. Every point keeps full weight and the fit stands.
    double meanResidual = 0;
    for (int k = 1; k <= n; ++k) meanResidual += std::fabs(res.At1(k));
    meanResidual /= n;
    if (cmad < NegligibleScale * meanResidual) {
      for (int k = 1; k <= n; ++k) rw.At1(k) = 1;
      break;
    }
    const double c9 = RobustOuter * cmad, c1 = RobustInner * cmad;
    for (int k = 1; k <= n; ++k) {
      const double r = std::fabs(res.At1(k));
      if (r <= c1) rw.At1(k) = 1;
      else if (r > c9) rw.At1(k) = 0;
      else {
        const double t = 1 - (r / cmad) * (r / cmad);
        rw.At1(k) = t * t;
      }
    }
  }

  for (int s = 1; s <= n; ++s) ysOut[order[s - 1]] = ys.At1(s);
}

double RSquared(const TDynamicDoubleArray& observed, const TDynamicDoubleArray& fitted) {
  const int n = observed.Length();
  if (fitted.Length() < n) throw EQuillError("RSquared: fewer fitted than observed values");
  if (n == 0) return 1;
  double mean = 0;
  for (int i = 0; i < n; ++i) mean += observed[i];
  mean /= n;
  double total = 0, residual = 0;
  for (int i = 0; i < n; ++i) {
    total += (observed[i] - mean) * (observed[i] - mean);
    residual += (observed[i] - fitted[i]) * (observed[i] - fitted[i]);
  }
  return total > 0 ? 1 - residual / total : 1;
}

double Median(const TDynamicDoubleArray& values) {
  const int n = values.Length();
  if (n == 0) return MissingValue;
  TDynamicDoubleArray sorted = values.Copy();
  SortDoubles(sorted);
  return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double Percentile(TDynamicDoubleArray& values, int p) {
  const int n = values.Length();
  if (n == 0) return MissingValue;
  if (n == 1) return values[0];
  SortDoubles(values);
  const double pos = static_cast<double>(p * (n - 1)) / 100;
  const int i = static_cast<int>(std::floor(pos));
  if (i >= n - 1) return values[n - 1];
  if (i < 0) return values[0];
  return values[i] + (values[i + 1] - values[i]) * (pos - i);
}

double FitLine(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& slope, double& intercept,
               int& n) {
  const TLineSums s = SumsOf(x, y);
  n = s.N;
  if (n <= 1) {
    slope = 0;
    intercept = 0;
    return MissingValue;
  }
  if (HasNoSpread(s)) return 0;
  LineFromSums(s, slope, intercept);
  return LineRSquared(x, y, s, slope, intercept);
}

double FitLineThroughOrigin(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& slope, int& n) {
  const TLineSums s = SumsOf(x, y);
  n = s.N;
  if (n <= 1) {
    slope = 0;
    return MissingValue;
  }
  if (s.Sx * s.Sx / n == s.Sxx || s.Sy * s.Sy / n == s.Syy) return 0;
  slope = std::fabs(s.Sxx) <= ZeroDenominator ? 0 : s.Sxy / s.Sxx;
  return LineRSquared(x, y, s, slope, 0);
}

double FitLineWithStatistics(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& slope,
                             double& intercept, double& slopeSE, double& p, int& n) {
  const TLineSums s = SumsOf(x, y);
  n = s.N;
  if (n <= 1) {
    slope = intercept = slopeSE = 0;
    p = 1;
    return MissingValue;
  }
  if (HasNoSpread(s)) return 0;
  LineFromSums(s, slope, intercept);
  const double r2 = LineRSquared(x, y, s, slope, intercept);
  if (n == 2) {
    slope = 0;
    slopeSE = 0;
    p = 1;
    return r2;
  }
  const double s2 = (n * s.Syy - s.Sy * s.Sy - slope * slope * (n * s.Sxx - s.Sx * s.Sx)) / (n * (n - 2.0));
  const double v = n * s2 / (n * s.Sxx - s.Sx * s.Sx);
  if (v > 0) {
    slopeSE = std::sqrt(v);
    p = PValue(2, slope / slopeSE, n - 2, 0);
  } else {
    // A perfect fit: the slope is known exactly (rounding may even push the
    // variance estimate below 0, which is no standard error).
    slopeSE = 0;
    p = 0;
  }
  return r2;
}

TQuantileLineFit SetQuantileLineFit(TQuantileLineFit fit) { return std::exchange(QuantileLineFit, fit); }

bool FitQuantileLine(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& slope, double quantile,
                     double& intercept, bool noConstant) {
  if (!QuantileLineFit) throw EQuillError("No quantile regression line fit is registered");
  QuantileLineFit(x, y, quantile, slope, intercept, noConstant);
  return true;
}

void ThreePointCurve(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, const TDynamicDoubleArray& coef,
                     int nCoef, int index, int kind) {
  (void)nCoef;
  if (coef.Length() < 8) throw EQuillError("ThreePointCurve needs 8 coefficient entries");
  const double x1 = x[index], y1 = y[index], x2 = x[index + 1], y2 = y[index + 1], x3 = x[index + 2],
               y3 = y[index + 2];
  for (int k = 1; k <= 7; ++k) coef[k] = 0;
  const double s1 = (y2 - y1) / (x2 - x1), s2 = (y3 - y2) / (x3 - x2);
  if (s1 * s2 > 0) {
    const double u = s2 / s1;
    if (u >= StraightLow && u <= StraightHigh) {
      if (kind == 1) {
        coef[6] = s1;
        coef[7] = y1 - s1 * x1;
      } else {
        coef[6] = s2;
        coef[7] = y3 - s2 * x3;
      }
    } else if ((u < StraightLow && kind == 1) || (u > StraightHigh && kind == 2)) {
      coef[1] = (s2 - s1) / (x3 - x1);
      coef[2] = ((x3 + x2) * s1 - (x2 + x1) * s2) / (2 * (s1 - s2));
      coef[7] = y2 - coef[1] * (x2 - coef[2]) * (x2 - coef[2]);
    } else {
      coef[4] = (y3 - y1) / (1 / s2 - 1 / s1);
      coef[7] = ((y3 + y2) * s2 - (y2 + y1) * s1) / (2 * (s2 - s1));
      coef[5] = x2 - (y2 - coef[7]) * (y2 - coef[7]) / coef[4];
      if (kind == 1) coef[3] = s1 >= 0 ? -1 : 1;
      else if (kind == 2) coef[3] = s1 >= 0 ? 1 : -1;
    }
  } else {
    coef[2] = x2;
    coef[7] = y2;
    coef[1] = kind == 1 ? s1 / (x1 - x2) : s2 / (x3 - x2);
  }
}

bool OrderLoessPredictors(int nObs, int nPred, const TDynamicDoubleDoublearray& data,
                          const TDynamicIntegerArray& dropSquare, const TDynamicIntegerArray& parametric,
                          TDynamicDoubleDoublearray& ordered, int& nNonParametric, TDynamicIntegerArray& squareCodes) {
  std::vector<int> placed(nPred, 0);
  nNonParametric = 0;
  int front = 0, back = nPred - 1, dropSum = 0, parametricSum = 0;
  for (int p = 0; p < nPred; ++p) {
    if (parametric[p] == 1) {
      placed[back--] = p;
    } else {
      placed[front++] = p;
      ++nNonParametric;
    }
    dropSum += dropSquare[p];
    parametricSum += parametric[p];
  }
  if (squareCodes.Length() < nPred) squareCodes.SetLength(nPred);
  if (ordered.Length() < nPred) ordered.SetLength(nPred);
  for (int q = 0; q < nPred; ++q) {
    squareCodes[q] = 2 - dropSquare[placed[q]];
    if (ordered[q].Length() < nObs) ordered[q].SetLength(nObs);
    for (int i = 0; i < nObs; ++i) ordered[q][i] = data[placed[q]][i];
  }
  bool ok = true;
  if (nPred == 1 && dropSum == 1) {
    MessageDlg("Specified the square of a predictor to be dropped with only one numeric predictor",
               TMsgDlgType::mtError, mbOK);
    ok = false;
  }
  if (parametricSum == nPred) {
    MessageDlg("Specified parametric for all predictors", TMsgDlgType::mtError, mbOK);
    ok = false;
  }
  return ok;
}
