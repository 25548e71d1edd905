/*
 * Finds Student t quantiles by numerically inverting the regularised incomplete beta function.
 * StudentTQuantile turns its probability into a beta probability and InverseIncompleteBeta solves
 * for x, with the quick normal and beta formulas supplying only the starting guess. The root is
 * bracketed by walking outwards from that guess, narrowed by a few bisections and finished by
 * false position.
 */
#include "LoessQuantiles.h"

#include <algorithm>
#include <cmath>

#include "Distributions.h"

namespace {

// Step of the bracketing walk from the first guess.
constexpr double BracketStep = 0.05;
constexpr int BisectionSteps = 5;
constexpr int FalsePositionSteps = 40;
// Stopping tolerances: 2^-52 for the bisection, 2^-51 for false position.
constexpr double BisectionTolerance = 2.220446049250313e-16;
constexpr double FalsePositionTolerance = 4.440892098500626e-16;

}  // namespace

double QuickInverseNormal(double p) {
  if (p == 0.5) return 0;
  const double pp = p < 0.5 ? p : 1 - p;
  const double t = std::sqrt(-2 * std::log(pp));
  const double r = (2.515517 + 0.802853 * t + 0.010328 * t * t) /
                   (1 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t);
  return p < 0.5 ? r - t : t - r;
}

double QuickInverseBeta(double q, double p, double y) {
  const double sum = p + q;
  const double mean = p / sum;
  const double sd = std::sqrt(p * q / (sum * sum * (sum + 1)));
  return std::clamp(mean + QuickInverseNormal(y) * sd, 0.0, 1.0);
}

double IncompleteBetaRatio(double x, double q, double p) { return IncompleteBeta(p, q, x); }

double InverseIncompleteBeta(double q, double p, double y) {
  // This also keeps 0 and 1 away from the starting guess, where log(0) would end in NaN.
  if (y == 0 || y == 1) return y;
  auto f = [&](double x) { return IncompleteBetaRatio(x, q, p); };
  const double x0 = QuickInverseBeta(q, p, y);
  const double f0 = f(x0);
  if (f0 == y) return x0;
  double lo = x0, hi = x0, flo = f0, fhi = f0;
  // The ratio rises with x, so f0 below y puts the root to the right. From here on flo <= y <= fhi
  // holds; the ends 0 and 1 get their known values without a call.
  if (f0 < y) {
    for (;;) {
      hi += BracketStep;
      if (hi >= 1) {
        hi = 1;
        fhi = 1;
        break;
      }
      fhi = f(hi);
      if (fhi == y) return hi;
      if (fhi >= y) break;
    }
  } else {
    for (;;) {
      lo -= BracketStep;
      if (lo <= 0) {
        lo = 0;
        flo = 0;
        break;
      }
      flo = f(lo);
      if (flo == y) return lo;
      if (flo <= y) break;
    }
  }
  for (int step = 0; step < BisectionSteps; ++step) {
    const double mid = (lo + hi) / 2;
    const double fm = f(mid);
    if (hi - lo < BisectionTolerance * mid || std::fabs(fm - y) < BisectionTolerance) return mid;
    if (fm < y) {
      lo = mid;
      flo = fm;
    } else {
      hi = mid;
      fhi = fm;
    }
  }
  double x = (lo + hi) / 2;
  for (int step = 0; step < FalsePositionSteps; ++step) {
    // Equal ends cannot be interpolated; their midpoint is as good as it gets.
    if (fhi == flo) return (lo + hi) / 2;
    x = lo + (y - flo) * (hi - lo) / (fhi - flo);
    const double fx = f(x);
    if (hi - lo < FalsePositionTolerance * x || std::fabs(fx - y) < FalsePositionTolerance) return x;
    if (fx < y) {
      lo = x;
      flo = fx;
    } else {
      hi = x;
      fhi = fx;
    }
  }
  return x;
}

double StudentTQuantile(double df, double p) {
  if (p <= 0) return -HUGE_VAL;
  if (p >= 1) return HUGE_VAL;
  if (p == 0.5) return 0;
  // T^2 / (df + T^2) follows this beta distribution, and |2p - 1| is the probability between -|t|
  // and |t|; the sign is put back at the end. With df = 1 and p = 0.75, y = 0.5 gives x = 0.5 and
  // t = sqrt(1 * 0.5 / 0.5) = 1.
  const double x = InverseIncompleteBeta(df / 2, 0.5, std::fabs(2 * p - 1));
  if (x >= 1) return p > 0.5 ? HUGE_VAL : -HUGE_VAL;
  const double t = std::sqrt(df * x / (1 - x));
  return p > 0.5 ? t : -t;
}
