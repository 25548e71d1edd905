#include "Smoothing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "Distributions.h"
#include "Exceptions.h"
#include "Scratch.h"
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


// Selection gives the values a full sort puts at the positions asked for
// unless which of two equal values lands there can be seen: -0 against +0,
// or NaN, which has no order. Then the values are sorted as always.
bool SelectionGivesSortedValues(const double* v, int n) {
  bool negativeZero = false, positiveZero = false;
  for (int i = 0; i < n; ++i) {
    if (std::isnan(v[i])) return false;
    if (v[i] == 0) (std::signbit(v[i]) ? negativeZero : positiveZero) = true;
  }
  return !(negativeZero && positiveZero);
}

// The positions [first, last) (ascending, inside [lo, hi)) of v[lo..hi)
// given the values a full sort of that range puts there, each with no
// greater value before it and no smaller after it. The middle one first,
// then each side within its own part; a position at either end of its part
// only needs the part's smallest or largest value.
void PlaceWithin(double* v, int lo, int hi, const int* first, const int* last) {
  while (first != last) {
    if (*first == lo) {
      std::iter_swap(v + lo, std::min_element(v + lo, v + hi));
      ++lo;
      ++first;
    } else if (last[-1] == hi - 1) {
      std::iter_swap(v + hi - 1, std::max_element(v + lo, v + hi));
      --hi;
      --last;
    } else {
      const int* const middle = first + (last - first) / 2;
      std::nth_element(v + lo, v + *middle, v + hi);
      PlaceWithin(v, lo, *middle, first, middle);
      lo = *middle + 1;
      first = middle + 1;
    }
  }
}

// Puts at each of the positions the value a full sort would put there.
void PlaceSorted(double* v, int n, std::initializer_list<int> wanted) {
  if (!SelectionGivesSortedValues(v, n)) {
    TDynamicDoubleArray sorted = TDynamicDoubleArray(n);
    std::copy(v, v + n, sorted.begin());
    SortDoubles(sorted);
    std::copy(sorted.begin(), sorted.end(), v);
    return;
  }
  std::vector<int> positions;
  for (int p : wanted)
    if (p >= 0 && p < n) positions.push_back(p);
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  PlaceWithin(v, 0, n, positions.data(), positions.data() + positions.size());
}

double MedianOfPlaced(const double* s, int n) { return n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2; }

// The two order statistics the p-th percentile interpolates between: the
// position of the lower one, which may be n - 1.
int PercentileFloor(int n, int p) {
  const double pos = static_cast<double>(p * (n - 1)) / 100;
  return std::clamp(static_cast<int>(std::floor(pos)), 0, n - 1);
}

double PercentileOfPlaced(const double* s, int n, int p) {
  if (n == 1) return s[0];
  const double pos = static_cast<double>(p * (n - 1)) / 100;
  const int i = static_cast<int>(std::floor(pos));
  if (i >= n - 1) return s[n - 1];
  if (i < 0) return s[0];
  return s[i] + (s[i + 1] - s[i]) * (pos - i);
}

}  // namespace

namespace {

// One local fit of lowess: the point, its window, and what the fit finds.
struct TLocalFit {
  int I = 0, NLeft = 0, NRight = 0;
  double Xs = 0;
  double Sum = 0;  // the fitted value, when Ok
  bool Ok = false;
  double* W = nullptr;  // weights, 1-based like x
};

// Runs step(s, j) for j = first[s] .. last[s] of each of the K fits of a
// batch. Each fit's sums keep their own order, element by element, but the
// fits advance in lockstep, so that their additions, each waiting on the
// one before, overlap.
template <class Step, int... S>
inline void StepEach(Step& step, const int* first, int k, std::integer_sequence<int, S...>) {
  (step(S, first[S] + k), ...);
}

template <int K, class Step>
void Sweep(const int (&first)[K], const int (&last)[K], Step step) {
  int common = last[0] - first[0] + 1;
  for (int s = 1; s < K; ++s) common = std::min(common, last[s] - first[s] + 1);
  common = std::max(common, 0);
  // The fits spelt out one by one, so that each running sum stays in a
  // register.
  for (int k = 0; k < common; ++k) StepEach(step, first, k, std::make_integer_sequence<int, K>());
  for (int s = 0; s < K; ++s)
    for (int j = first[s] + common; j <= last[s]; ++j) step(s, j);
}

// The element-wise steps of a fit, in loops without a running sum, which
// the compiler may run several elements at a time: each element's value is
// the same either way.
// Where the processor has AVX2 a second copy runs four lanes at once (no
// fused multiply-add: every operation rounds as in the plain copy).
#define QUILL_VECTORIZE \
  __attribute__((optimize("-fvect-cost-model=dynamic"), target_clones("avx2", "default")))

// Tricube weights about xs (1 within h1, 0 beyond h9), times the robustness
// weights when given (finite, so a weight of 0 stays 0). Four at a time in
// vector arithmetic, each lane the same operations as the scalar tail.
QUILL_VECTORIZE void TricubeWeights(const double* x, int first, int last, double xs, double h, double h1,
                                    double h9, const double* rw, double* w) {
  using TVector = double __attribute__((vector_size(32)));
  using TMask = int64_t __attribute__((vector_size(32)));
  const TMask magnitude = {INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX};
  const TVector one = {1, 1, 1, 1}, zero = {0, 0, 0, 0};
  int j = first;
  for (; j + 3 <= last; j += 4) {
    TVector xv;
    std::memcpy(&xv, x + j, sizeof xv);
    const TVector r = reinterpret_cast<TVector>(reinterpret_cast<TMask>(xv - xs) & magnitude);
    const TVector q = r / h, t = one - q * q * q;
    const TVector inside = r <= h1 ? one : t * t * t;
    const TVector wv = r <= h9 ? inside : zero;
    std::memcpy(w + j, &wv, sizeof wv);
  }
  for (; j <= last; ++j) {
    const double r = std::fabs(x[j] - xs);
    const double q = r / h, t = 1 - q * q * q;
    const double inside = r <= h1 ? 1.0 : t * t * t;
    w[j] = r <= h9 ? inside : 0.0;
  }
  if (rw)
    for (j = first; j <= last; ++j) w[j] *= rw[j];
}

QUILL_VECTORIZE void DivideWeights(int first, int last, double total, double* w) {
  for (int j = first; j <= last; ++j) w[j] /= total;
}

QUILL_VECTORIZE void SlopeWeights(const double* x, int first, int last, double factor, double mean, double* w) {
  for (int j = first; j <= last; ++j) w[j] *= factor * (x[j] - mean) + 1;
}

template <int K>
void FitBatch(const double* x, const double* y, int n, bool userw, const double* rw, TLocalFit* fits) {
  const double range = x[n] - x[1];
  // Locals rather than the fits' fields, so that the compiler keeps the
  // running sums in registers (a store through a weight pointer could
  // otherwise reach a field).
  int first[K], last[K], none[K];
  double xs[K], h[K], total[K], sum[K], mean[K], spread[K], factor[K];
  double* w[K];
  for (int s = 0; s < K; ++s) {
    const TLocalFit& f = fits[s];
    first[s] = f.NLeft;
    none[s] = f.NLeft - 1;
    last[s] = none[s];
    xs[s] = f.Xs;
    w[s] = f.W;
    h[s] = total[s] = sum[s] = mean[s] = spread[s] = factor[s] = 0;
    if (f.I == 0) continue;
    h[s] = std::max(xs[s] - x[f.NLeft], x[f.NRight] - xs[s]);
    const double h9 = WindowOuter * h[s], h1 = WindowInner * h[s];
    // The window ends before the first point right of xs beyond h9; a
    // point left of xs beyond it has weight 0.
    int j = f.NLeft;
    while (j <= n && !(!(std::fabs(x[j] - xs[s]) <= h9) && x[j] > xs[s])) ++j;
    last[s] = j - 1;
    TricubeWeights(x, first[s], last[s], xs[s], h[s], h1, h9, userw ? rw : nullptr, w[s]);
  }
  // Adding a weight of 0 leaves the sum as it is (it is never -0).
  Sweep<K>(first, last, [&](int s, int j) { total[s] += w[s][j]; });
  int meanLast[K], flatLast[K];
  for (int s = 0; s < K; ++s) {
    TLocalFit& f = fits[s];
    f.Ok = f.I != 0 && !(total[s] <= 0);
    if (f.Ok) DivideWeights(first[s], last[s], total[s], w[s]);
    meanLast[s] = f.Ok && h[s] > 0 ? last[s] : none[s];
    flatLast[s] = f.Ok && !(h[s] > 0) ? last[s] : none[s];
  }
  // The weighted mean of x and the spread about it (a window of one x
  // value has no slope), then the local slope's factor.
  Sweep<K>(first, meanLast, [&](int s, int j) { mean[s] += w[s][j] * x[j]; });
  Sweep<K>(first, meanLast,
           [&](int s, int j) { spread[s] += w[s][j] * (x[j] - mean[s]) * (x[j] - mean[s]); });
  int sumLast[K];
  for (int s = 0; s < K; ++s) {
    const bool slope = meanLast[s] != none[s] && std::sqrt(spread[s]) > MinSpreadFraction * range;
    if (slope) {
      factor[s] = (xs[s] - mean[s]) / spread[s];
      SlopeWeights(x, first[s], last[s], factor[s], mean[s], w[s]);
    }
    sumLast[s] = meanLast[s] != none[s] ? last[s] : flatLast[s];
  }
  Sweep<K>(first, sumLast, [&](int s, int j) { sum[s] += w[s][j] * y[j]; });
  for (int s = 0; s < K; ++s) fits[s].Sum = sum[s];
}

}  // namespace

void LowessFitPoint(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double& ys, double xs, int nleft,
                    int nright, bool userw, const TDynamicDoubleArray& rw, bool& ok) {
  const int n = x.Length() - 1;
  TScratch<double> w(static_cast<size_t>(n) + 1);
  TLocalFit fit;
  fit.I = 1;
  fit.Xs = xs;
  fit.NLeft = nleft;
  fit.NRight = nright;
  fit.W = w.data();
  FitBatch<1>(x.data(), y.data(), n, userw, userw ? rw.data() : nullptr, &fit);
  ok = fit.Ok;
  if (ok) ys = fit.Sum;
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

  // 1-based copies sorted by x, y carried along, in one scratch block
  // with the fit. Element 0 of each is spare. Every working array comes
  // from the scratch pool, uninitialised: each entry is written before it
  // is read.
  const size_t length = static_cast<size_t>(n) + 1;
  TScratch<int32_t> order(static_cast<size_t>(n));
  IndexSortDoubles(xIn.data(), n, order.data());
  TScratch<double> block(3 * length);
  double* const x = block.data();
  double* const y = x + length;
  double* const ys = y + length;
  x[0] = y[0] = ys[0] = 0;
  for (int i = 0; i < n; ++i) {
    x[i + 1] = xIn[order[i]];
    y[i + 1] = yIn[order[i]];
  }

  const double delta = (x[n] - x[1]) / LowessDeltaDivisor;
  const int ns = std::max(2, std::min(n, static_cast<int>(n * f)));
  if (!rwInOut.Empty() && rwInOut.Length() != n + 1) rwInOut.SetLength(n + 1);
  TScratch<double> rwScratch(rwInOut.Empty() ? length : 0);
  double* const rw = rwInOut.Empty() ? rwScratch.data() : rwInOut.data();
  // The first fit reads no weights; they are all written before the second.

  // Where the fits are made, and over which windows, depends on x alone:
  // fits at points more than delta beyond the last fitted one, and points
  // tied in x with a fitted one take its value.
  std::vector<TLocalFit> plan;
  {
    int nleft = 1, nright = ns, last = 0, i = 1;
    do {
      while (nright < n && x[i] - x[nleft] > x[nright + 1] - x[i]) {
        ++nleft;
        ++nright;
      }
      TLocalFit fit;
      fit.I = i;
      fit.Xs = x[i];
      fit.NLeft = nleft;
      fit.NRight = nright;
      plan.push_back(fit);
      last = i;
      const double cut = x[last] + delta;
      for (i = last + 1; i <= n; ++i) {
        if (x[i] > cut) break;
        if (x[i] == x[last]) last = i;
      }
      i = std::max(last + 1, i - 1);
    } while (last < n);
  }
  // The fits are independent, so they run a batch at a time (FitBatch).
  constexpr int kBatch = 4;
  TScratch<double> weights(kBatch * length);

  for (int iter = 1; iter <= nsteps + 1; ++iter) {
    const bool userw = iter > 1;
    for (size_t b = 0; b < plan.size(); b += kBatch) {
      TLocalFit batch[kBatch];
      for (int s = 0; s < kBatch; ++s) {
        if (b + s < plan.size()) batch[s] = plan[b + s];
        batch[s].NLeft = std::max(batch[s].NLeft, 1);
        batch[s].W = weights.data() + s * length;
      }
      FitBatch<kBatch>(x, y, n, userw, rw, batch);
      for (int s = 0; s < kBatch && b + s < plan.size(); ++s) plan[b + s] = batch[s];
    }
    // The fitted values in order, with interpolation between fits and
    // ties taking the value of their fitted point.
    int last = 0;
    for (const TLocalFit& fit : plan) {
      const int i = fit.I;
      ys[i] = fit.Ok ? fit.Sum : y[i];
      if (last < i - 1) {
        const double denom = x[i] - x[last];
        for (int j = last + 1; j <= i - 1; ++j) {
          const double alpha = (x[j] - x[last]) / denom;
          ys[j] = alpha * ys[i] + (1 - alpha) * ys[last];
        }
      }
      last = i;
      const double cut = x[last] + delta;
      for (int k = last + 1; k <= n; ++k) {
        if (x[k] > cut) break;
        if (x[k] == x[last]) {
          ys[k] = ys[last];
          last = k;
        }
      }
    }

    if (iter == nsteps + 1) break;
    for (int k = 1; k <= n; ++k) {
      rw[k] = std::fabs(y[k] - ys[k]);
    }
    // Element 0 is the spare slot: it holds 0 so that it sorts first and the
    // median positions below count the n residuals only. Only the two
    // middle values are needed, in their sorted places.
    rw[0] = 0;
    const int m1 = n / 2 + 1;
    PlaceSorted(rw, n + 1, {m1, n - m1 + 1});
    const double cmad = 3 * (rw[m1] + rw[n - m1 + 1]);
    rw[0] = 0;
    // When most points lie on the curve to rounding, six median residuals
    // measure rounding, not spread: weighting by it would drop points that
    // fit perfectly well. Every point keeps full weight and the fit stands.
    double meanResidual = 0;
    for (int k = 1; k <= n; ++k) meanResidual += std::fabs(y[k] - ys[k]);
    meanResidual /= n;
    if (cmad < NegligibleScale * meanResidual) {
      for (int k = 1; k <= n; ++k) rw[k] = 1;
      break;
    }
    const double c9 = RobustOuter * cmad, c1 = RobustInner * cmad;
    for (int k = 1; k <= n; ++k) {
      const double r = std::fabs(y[k] - ys[k]);
      if (r <= c1) rw[k] = 1;
      else if (r > c9) rw[k] = 0;
      else {
        const double t = 1 - (r / cmad) * (r / cmad);
        rw[k] = t * t;
      }
    }
  }

  for (int s = 1; s <= n; ++s) ysOut[order[s - 1]] = ys[s];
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
  std::vector<double> v(values.begin(), values.end());
  return MedianInPlace(v.data(), n);
}

double MedianInPlace(double* values, int n) {
  if (n == 0) return MissingValue;
  PlaceSorted(values, n, {n / 2 - 1, n / 2});
  return MedianOfPlaced(values, n);
}

void MedianAndQuartiles(double* values, int n, double& median, double& p25, double& p75) {
  const int i25 = PercentileFloor(n, 25), i75 = PercentileFloor(n, 75);
  PlaceSorted(values, n, {i25, i25 + 1, n / 2 - 1, n / 2, i75, i75 + 1});
  median = MedianOfPlaced(values, n);
  p25 = PercentileOfPlaced(values, n, 25);
  p75 = PercentileOfPlaced(values, n, 75);
}

double Percentile(TDynamicDoubleArray& values, int p) {
  const int n = values.Length();
  if (n == 0) return MissingValue;
  if (n == 1) return values[0];
  SortDoubles(values);
  return PercentileOfPlaced(values.data(), n, p);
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
