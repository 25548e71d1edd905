/*
 * Fits rounded axis limits around a data range by trying nice steps. ChooseAxisScale starts from
 * the two-interval fit, then calls ScaleForIntervals for three to seven intervals and keeps the
 * tightest top. ScaleForIntervals gets its starting step from Decompose, which NiceIntervalCount
 * also uses to test even divisions.
 */
#include "AxisScale.h"

#include <cmath>
#include <initializer_list>

namespace {
constexpr double NiceSteps[5] = {1, 2, 5, 10, 20};
// Slack for the rounding of the divisions that decide a step.
constexpr double StepTolerance = 2e-15;

// d = mantissa x 10^exponent with the mantissa in [1, 10) (10 itself for
// exact powers below 1, as the truncated logarithm gives).
void Decompose(double d, int& exponent, double& mantissa) {
  // Truncation goes toward zero, so values below 1 need one more decrement: 0.03 has logarithm
  // -1.52, cut to -1, lowered to -2, mantissa 3.
  exponent = static_cast<int>(std::trunc(std::log10(d)));
  if (d < 1) --exponent;
  mantissa = d / std::pow(10.0, exponent);
}
}  // namespace

void ScaleForIntervals(int n, double& lower, double& upper, double min, double max, double& step) {
  int h = 0;
  double r = 0;
  Decompose((max - min) / n, h, r);
  int pos = 3;
  for (int k = 0; k < 3; ++k)
    if (NiceSteps[k] + StepTolerance > r) {
      pos = k;
      break;
    }
  double t = 0, v = 0;
  for (;;) {
    step = std::pow(10.0, h) * NiceSteps[pos];
    t = std::floor(min / step);
    if (std::fabs(t + 1 - min / step) <= StepTolerance) t += 1;
    lower = t * step;
    v = std::floor(max / step + 1);
    // A maximum already on a step multiple gets no extra interval: 10 with step 5 gives 3, reduced
    // to 2.
    if (std::fabs(max / step + 1 - v) < StepTolerance) v -= 1;
    upper = v * step;
    if (v - t <= n || pos == 4) break;
    ++pos;
  }
  // Half of the spare intervals, rounded down, go below the data.
  double m = std::floor((n - (v - t)) / 2);
  if (lower - m * step < 0 && min >= 0)
    while (lower - m * step < 0) {
      m -= 1;
      n += 1;
    }
  lower -= m * step;
  upper = lower + n * step;
  if (min < lower) lower = min;
  if (upper < max) upper = max;
}

void ChooseAxisScale(double& upper, double& lower, int& ticks, double max, double min) {
  if (max <= min) {
    upper = 1;
    lower = 0;
    ticks = 6;
    return;
  }
  double step = 0;
  ScaleForIntervals(2, lower, upper, min, max, step);
  ticks = 3;
  for (int k = 3; k <= 7; ++k) {
    double l = 0, u = 0;
    ScaleForIntervals(k, l, u, min, max, step);
    // For 0..7 the upper limit falls from 10 to 8 to 7, ending with 8 ticks.
    if (u <= upper) {
      upper = u;
      lower = l;
      ticks = k + 1;
    }
  }
}

int NiceIntervalCount(double max, double min) {
  if (max <= min) return 0;
  for (int k = 5; k >= 1; --k) {
    int h = 0;
    double r = 0;
    Decompose((max - min) / k, h, r);
    for (double nice : {1.0, 2.0, 5.0, 10.0})
      if (std::fabs(r - nice) <= StepTolerance) return k;
  }
  return 0;
}
