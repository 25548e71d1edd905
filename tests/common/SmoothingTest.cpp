#include "ScopedSwap.h"
#include "Smoothing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "CsvFixture.h"
#include "Exceptions.h"
#include "Sorting.h"
#include "TestModalUI.h"

// Expected values: R 4.2's lowess, quantile(type = 7) and lm, produced by
// tests/reference/common/smoothing.R into tests/data/common/.

namespace {
// Lowess is the same arithmetic as R's in a different order of sorting and
// summing; only rounding separates them.
constexpr double LowessTolerance = 1e-10;
constexpr double LineTolerance = 1e-10;

TDynamicDoubleArray Column(const TCsvTable& t, const char* name) {
  TDynamicDoubleArray a(static_cast<int>(t.Rows.size()));
  const int c = t.Column(name);
  for (int i = 0; i < a.Length(); ++i) a[i] = t.Rows[i][c];
  return a;
}
}  // namespace

// R's lowess takes (int)(f n + 1e-7) points per fit where ours takes the
// whole part of f n as it is; the fixture's f values keep f n clear of whole
// numbers, so both choose the same span.
TEST(Lowess, MatchesROnNoisyDataWithOutliers) {
  const auto data = ReadCsvFixture("common/lowess_data.csv");
  const auto fits = ReadCsvFixture("common/lowess_fits.csv");
  const TDynamicDoubleArray x = Column(data, "x"), y = Column(data, "y");
  const int n = x.Length();
  ASSERT_EQ(n, 40);
  ASSERT_EQ(fits.Rows.size(), 12u * n);
  for (size_t start = 0; start < fits.Rows.size(); start += n) {
    const double f = fits.Rows[start][0];
    const int iter = static_cast<int>(fits.Rows[start][1]);
    SCOPED_TRACE("f=" + std::to_string(f) + " iter=" + std::to_string(iter));
    TDynamicDoubleArray ys, rw;
    Lowess(x, y, iter, f, ys, rw);
    ASSERT_EQ(ys.Length(), n);
    for (int i = 0; i < n; ++i) EXPECT_NEAR_REL(ys[i], fits.Rows[start + i][3], LowessTolerance) << "point " << i;
  }
}

// The interpolation span is the x range divided by 50. Here 41 * 0.02 rounds
// one step above 41 / 50 and the third point lies on that step: taken as a
// product, the span would reach it and the second point would be
// interpolated instead of fitted.
TEST(Lowess, InterpolationSpanIsTheRangeDividedByFifty) {
  const auto data = ReadCsvFixture("common/lowess_delta.csv");
  const TDynamicDoubleArray x = Column(data, "x"), y = Column(data, "y");
  TDynamicDoubleArray ys, rw;
  Lowess(x, y, 0, 0.3, ys, rw);
  ASSERT_EQ(ys.Length(), x.Length());
  const int c = data.Column("ys");
  for (int i = 0; i < x.Length(); ++i) EXPECT_NEAR_REL(ys[i], data.Rows[i][c], LowessTolerance) << "point " << i;
}

TEST(Lowess, SmallAndExactCases) {
  TDynamicDoubleArray ys, rw;
  Lowess(TDynamicDoubleArray{4}, TDynamicDoubleArray{7}, 2, 0.5, ys, rw);
  EXPECT_EQ(ys.ToVector(), (std::vector<double>{7}));

  // Two points with F = 0.3 still fit with two points: the line itself.
  Lowess(TDynamicDoubleArray{1, 3}, TDynamicDoubleArray{2, 6}, 0, 0.3, ys, rw);
  EXPECT_NEAR(ys[0], 2, 1e-12);
  EXPECT_NEAR(ys[1], 6, 1e-12);

  // A straight line, unsorted, comes back in input order for any F and steps.
  const TDynamicDoubleArray x = {5, 1, 9, 3, 7, 2, 8, 4, 6, 10};
  TDynamicDoubleArray line(x.Length());
  for (int i = 0; i < x.Length(); ++i) line[i] = 3 * x[i] - 2;
  for (double f : {0.2, 0.5, 1.0})
    for (int steps : {0, 2}) {
      Lowess(x, line, steps, f, ys, rw);
      for (int i = 0; i < x.Length(); ++i) EXPECT_NEAR(ys[i], line[i], 1e-9) << f << " " << steps;
    }

  // Tied x values share one smoothed value.
  const TDynamicDoubleArray tx = {1, 2, 2, 2, 3, 4, 5, 5, 6};
  const TDynamicDoubleArray ty = {1, 5, 2, 3, 4, 2, 6, 1, 3};
  Lowess(tx, ty, 1, 0.6, ys, rw);
  EXPECT_EQ(ys[1], ys[2]);
  EXPECT_EQ(ys[2], ys[3]);
  EXPECT_EQ(ys[6], ys[7]);
}

// Robustness weights used to be left unset for excluded points, so a reused
// weight array carried old values into the next fit.
TEST(Lowess, SetsEveryRobustnessWeight) {
  TDynamicDoubleArray x(21), y(21);
  for (int i = 0; i < 21; ++i) {
    x[i] = i;
    y[i] = 0.5 * i + ((i % 3) - 1);
  }
  y[10] += 30;  // far beyond six median absolute residuals
  TDynamicDoubleArray ys, fresh;
  Lowess(x, y, 0, 0.8, ys, fresh);
  EXPECT_TRUE(fresh.Empty()) << "working storage is not handed back";
  // Without a robustness pass the outlier pulls its neighbourhood up.
  EXPECT_GT(ys[10] - 5, 1);

  TDynamicDoubleArray stale(22);
  for (int i = 0; i < 22; ++i) stale[i] = 1234.5;
  fresh.SetLength(22);
  TDynamicDoubleArray ysFresh, ysStale;
  Lowess(x, y, 1, 0.8, ysFresh, fresh);
  Lowess(x, y, 1, 0.8, ysStale, stale);
  EXPECT_EQ(ysFresh.ToVector(), ysStale.ToVector());
  EXPECT_EQ(fresh.ToVector(), stale.ToVector());
  // A weight array of another length is resized to n + 1 and filled alike.
  TDynamicDoubleArray shortWeights = {7, 7, 7};
  TDynamicDoubleArray ysShort;
  Lowess(x, y, 1, 0.8, ysShort, shortWeights);
  EXPECT_EQ(ysShort.ToVector(), ysFresh.ToVector());
  EXPECT_EQ(shortWeights.ToVector(), fresh.ToVector());
  EXPECT_EQ(stale[0], 0);
  EXPECT_EQ(stale.At1(11), 0) << "the outlier (x = 10) is excluded";
  for (int k = 1; k <= 21; ++k) {
    EXPECT_GE(stale.At1(k), 0);
    EXPECT_LE(stale.At1(k), 1);
  }
  // With the robustness pass it hardly does.
  EXPECT_LT(std::fabs(ysStale[10] - 5), 0.5);
}

TEST(Summaries, MedianAndPercentilesMatchR) {
  const auto data = ReadCsvFixture("common/lowess_data.csv");
  const TDynamicDoubleArray y = Column(data, "y");
  EXPECT_NEAR_REL(Median(y), ReadCsvFixture("common/median.csv").Rows[0][0], 1e-15);
  const auto q = ReadCsvFixture("common/percentiles.csv");
  for (const auto& row : q.Rows) {
    TDynamicDoubleArray v = y.Copy(0, 15);
    EXPECT_NEAR_REL(Percentile(v, static_cast<int>(row[0])), row[1], 1e-14) << row[0];
  }

  EXPECT_EQ(Median(TDynamicDoubleArray{3, 1, 2}), 2);
  const TDynamicDoubleArray even = {4, 1, 3, 2};
  EXPECT_EQ(Median(even), 2.5);
  EXPECT_EQ(even.ToVector(), (std::vector<double>{4, 1, 3, 2})) << "Median leaves its argument alone";
  EXPECT_EQ(Median(TDynamicDoubleArray{}), MissingValue);

  TDynamicDoubleArray five = {5, 3, 1, 4, 2};
  EXPECT_EQ(Percentile(five, 25), 2);
  EXPECT_EQ(five.ToVector(), (std::vector<double>{1, 2, 3, 4, 5})) << "Percentile sorts in place";
  EXPECT_EQ(Percentile(five, 75), 4);
  EXPECT_EQ(Percentile(five, 100), 5);
  TDynamicDoubleArray four = {1, 2, 3, 4};
  EXPECT_EQ(Percentile(four, 25), 1.75);
  TDynamicDoubleArray one = {9};
  EXPECT_EQ(Percentile(one, 75), 9);

  EXPECT_EQ(RSquared(TDynamicDoubleArray{1, 2, 3}, TDynamicDoubleArray{1, 2, 3}), 1);
  EXPECT_EQ(RSquared(TDynamicDoubleArray{2, 2}, TDynamicDoubleArray{1, 3}), 1);
  EXPECT_NEAR(RSquared(TDynamicDoubleArray{1, 2, 3}, TDynamicDoubleArray{2, 2, 2}), 0, 1e-15);
}

TEST(LineFits, MatchLm) {
  const auto data = ReadCsvFixture("common/lowess_data.csv");
  const auto ref = ReadCsvFixture("common/linefit.csv");
  const auto& r = ref.Rows[0];
  const TDynamicDoubleArray x = Column(data, "x"), y = Column(data, "y");
  double slope = 0, intercept = 0, se = 0, p = 0;
  int n = 0;
  EXPECT_NEAR_REL(FitLine(x, y, slope, intercept, n), r[ref.Column("r2")], LineTolerance);
  EXPECT_EQ(n, 40);
  EXPECT_NEAR_REL(slope, r[ref.Column("slope")], LineTolerance);
  EXPECT_NEAR_REL(intercept, r[ref.Column("intercept")], LineTolerance);

  slope = intercept = 0;
  EXPECT_NEAR_REL(FitLineWithStatistics(x, y, slope, intercept, se, p, n), r[ref.Column("r2")], LineTolerance);
  EXPECT_NEAR_REL(slope, r[ref.Column("slope")], LineTolerance);
  EXPECT_NEAR_REL(se, r[ref.Column("se")], LineTolerance);
  // The probability comes from the t distribution's closed-form sums, whose
  // upper tail 1 - F loses digits to cancellation at p = 3e-5.
  EXPECT_NEAR_REL(p, r[ref.Column("p")], 1e-8);

  // Through the origin; R squared measured about the mean of y.
  EXPECT_NEAR_REL(FitLineThroughOrigin(x, y, slope, n), r[ref.Column("r2_0")], LineTolerance);
  EXPECT_NEAR_REL(slope, r[ref.Column("slope0")], LineTolerance);
}

TEST(LineFits, DegenerateInputs) {
  double slope = 7, intercept = 8, se = 9, p = 0.5;
  int n = 0;
  EXPECT_EQ(FitLine(TDynamicDoubleArray{1, 2, 3}, TDynamicDoubleArray{2, 4, 6}, slope, intercept, n), 1);
  EXPECT_NEAR(slope, 2, 1e-15);
  EXPECT_NEAR(intercept, 0, 1e-14);

  slope = 7, intercept = 8;
  EXPECT_EQ(FitLine(TDynamicDoubleArray{2, 2, 2}, TDynamicDoubleArray{1, 2, 3}, slope, intercept, n), 0);
  EXPECT_EQ(slope, 7);
  EXPECT_EQ(intercept, 8);
  EXPECT_EQ(FitLine(TDynamicDoubleArray{1}, TDynamicDoubleArray{1}, slope, intercept, n), MissingValue);
  EXPECT_EQ(slope, 0);
  EXPECT_EQ(n, 1);
  // n is the shorter length.
  FitLine(TDynamicDoubleArray{1, 2, 3, 4}, TDynamicDoubleArray{1, 3, 2}, slope, intercept, n);
  EXPECT_EQ(n, 3);

  slope = 7;
  EXPECT_EQ(FitLineThroughOrigin(TDynamicDoubleArray{1, 2}, TDynamicDoubleArray{5, 5}, slope, n), 0);
  EXPECT_EQ(slope, 7);
  EXPECT_EQ(FitLineThroughOrigin(TDynamicDoubleArray{}, TDynamicDoubleArray{}, slope, n), MissingValue);

  EXPECT_EQ(FitLineWithStatistics(TDynamicDoubleArray{1}, TDynamicDoubleArray{1}, slope, intercept, se, p, n),
            MissingValue);
  EXPECT_EQ(p, 1);
  EXPECT_EQ(se, 0);
  FitLineWithStatistics(TDynamicDoubleArray{1, 3}, TDynamicDoubleArray{2, 6}, slope, intercept, se, p, n);
  EXPECT_EQ(slope, 0);
  EXPECT_EQ(se, 0);
  EXPECT_EQ(p, 1);
  EXPECT_NEAR(intercept, 0, 1e-14) << "the intercept of the line through both points";

  // A perfect fit of three points: the slope is certain.
  FitLineWithStatistics(TDynamicDoubleArray{1, 2, 3}, TDynamicDoubleArray{2, 4, 6}, slope, intercept, se, p, n);
  EXPECT_NEAR(slope, 2, 1e-15);
  EXPECT_EQ(se, 0);
  EXPECT_EQ(p, 0);
}

TEST(Curves, ThreePointCurve) {
  TDynamicDoubleArray coef(8);
  ThreePointCurve(TDynamicDoubleArray{0, 1, 2}, TDynamicDoubleArray{0, 1, 2}, coef, 7, 0, 1);
  EXPECT_EQ(coef.ToVector(), (std::vector<double>{0, 0, 0, 0, 0, 0, 1, 0}));
  ThreePointCurve(TDynamicDoubleArray{9, 0, 1, 2}, TDynamicDoubleArray{9, 1, 3, 5}, coef, 7, 1, 2);
  EXPECT_EQ(coef[6], 2);
  EXPECT_EQ(coef[7], 1);

  // Steepening points, y = x^2 at 1, 2, 3: at the end a vertical parabola
  // through all three.
  const TDynamicDoubleArray px = {1, 2, 3}, py = {1, 4, 9};
  ThreePointCurve(px, py, coef, 7, 0, 2);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(coef[1] * (px[i] - coef[2]) * (px[i] - coef[2]) + coef[7], py[i], 1e-12);
  // At the start the same points give a horizontal parabola through them,
  // on the branch below its vertex (Coef[3] = -1 for a rising start).
  ThreePointCurve(px, py, coef, 7, 0, 1);
  EXPECT_EQ(coef[3], -1);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR((py[i] - coef[7]) * (py[i] - coef[7]) / coef[4] + coef[5], px[i], 1e-12);

  // A peak: vertex at the middle point, through the first (kind 1) or the
  // third point (kind 2).
  const TDynamicDoubleArray kx = {0, 1, 3}, ky = {0, 2, 0};
  ThreePointCurve(kx, ky, coef, 7, 0, 1);
  EXPECT_EQ(coef[2], 1);
  EXPECT_EQ(coef[7], 2);
  EXPECT_EQ(coef[1] * (0 - 1) * (0 - 1) + 2, 0);
  ThreePointCurve(kx, ky, coef, 7, 0, 2);
  EXPECT_NEAR(coef[1] * (3 - 1) * (3 - 1) + 2, 0, 1e-15);

  TDynamicDoubleArray shortCoef(7);
  EXPECT_THROW(ThreePointCurve(px, py, shortCoef, 7, 0, 1), EQuillError);
}

TEST(Curves, OrderLoessPredictors) {
  TTestModalUI ui;
  const TDynamicDoubleDoublearray data = {TDynamicDoubleArray{0, 0}, TDynamicDoubleArray{1, 1},
                                          TDynamicDoubleArray{2, 2}, TDynamicDoubleArray{3, 3}};
  TDynamicDoubleDoublearray ordered;
  TDynamicIntegerArray codes;
  int nonParametric = -1;
  EXPECT_TRUE(OrderLoessPredictors(2, 4, data, TDynamicIntegerArray{0, 1, 0, 0}, TDynamicIntegerArray{0, 1, 0, 1},
                                   ordered, nonParametric, codes));
  EXPECT_EQ(nonParametric, 2);
  std::vector<double> order;
  for (int q = 0; q < 4; ++q) order.push_back(ordered[q][1]);
  EXPECT_EQ(order, (std::vector<double>{0, 2, 3, 1}));
  EXPECT_EQ(codes.ToVector(), (std::vector<int32_t>{2, 2, 2, 1}));
  EXPECT_TRUE(ui.Messages.empty());

  EXPECT_FALSE(OrderLoessPredictors(2, 1, data, TDynamicIntegerArray{1}, TDynamicIntegerArray{1}, ordered,
                                    nonParametric, codes));
  EXPECT_EQ(ui.MessageTexts(),
            (std::vector<std::string>{"Specified the square of a predictor to be dropped with only one numeric predictor",
                                      "Specified parametric for all predictors"}));
  EXPECT_EQ(ui.Messages[0].Kind, TMsgDlgType::mtError);
  EXPECT_EQ(codes[0], 1);
}

namespace {
void FakeQuantileFit(const TDynamicDoubleArray&, const TDynamicDoubleArray&, double quantile, double& slope,
                     double& intercept, bool noConstant) {
  slope = quantile;
  intercept = noConstant ? 0 : -1;
}
}  // namespace

TEST(LineFits, QuantileLineGoesToTheRegisteredFit) {
  double slope = 0, intercept = 0;
  TScopedSwap<TQuantileLineFit> none(SetQuantileLineFit, nullptr);
  EXPECT_THROW(FitQuantileLine(TDynamicDoubleArray{1}, TDynamicDoubleArray{1}, slope, 0.5, intercept, false),
               EQuillError);
  TScopedSwap<TQuantileLineFit> fake(SetQuantileLineFit, FakeQuantileFit);
  EXPECT_TRUE(FitQuantileLine(TDynamicDoubleArray{1}, TDynamicDoubleArray{1}, slope, 0.9, intercept, false));
  EXPECT_EQ(slope, 0.9);
  EXPECT_EQ(intercept, -1);
}

namespace {
// Lowess as the plain loop: one local fit at a time, each where the last
// fit plus the interpolation span leaves off, then the robustness weights
// from a full sort of the absolute residuals. The oracle of the batched
// fits and of the selection of the median residual.
std::vector<double> PlainLowess(const std::vector<double>& xIn, const std::vector<double>& yIn, int nsteps,
                                double f) {
  const int n = static_cast<int>(xIn.size());
  TDynamicIntegerArray order;
  IndexSortDoubles(TDynamicDoubleArray::FromVector(xIn), order);
  TDynamicDoubleArray x(n + 1), y(n + 1), ys(n + 1), rw(n + 1), res(n + 1);
  for (int i = 0; i < n; ++i) {
    x[i + 1] = xIn[order[i]];
    y[i + 1] = yIn[order[i]];
  }
  const double delta = (x[n] - x[1]) / 50;
  const int ns = std::max(2, std::min(n, static_cast<int>(n * f)));
  for (int iter = 1; iter <= nsteps + 1; ++iter) {
    int nleft = 1, nright = ns, last = 0, i = 1;
    do {
      while (nright < n && x[i] - x[nleft] > x[nright + 1] - x[i]) ++nleft, ++nright;
      bool ok = false;
      LowessFitPoint(x, y, ys[i], x[i], nleft, nright, iter > 1, rw, ok);
      if (!ok) ys[i] = y[i];
      for (int j = last + 1; j <= i - 1; ++j) {
        const double alpha = (x[j] - x[last]) / (x[i] - x[last]);
        ys[j] = alpha * ys[i] + (1 - alpha) * ys[last];
      }
      last = i;
      for (i = last + 1; i <= n && x[i] <= x[last] + delta; ++i)
        if (x[i] == x[last]) ys[i] = ys[last], last = i;
      i = std::max(last + 1, i - 1);
    } while (last < n);
    if (iter == nsteps + 1) break;
    double mean = 0;
    for (int k = 1; k <= n; ++k) {
      res[k] = y[k] - ys[k];
      rw[k] = std::fabs(res[k]);
      mean += std::fabs(res[k]);
    }
    rw[0] = 0;
    SortDoubles(rw);
    const int m1 = n / 2 + 1;
    const double cmad = 3 * (rw[m1] + rw[n - m1 + 1]);
    if (cmad < 1e-7 * (mean / n)) break;
    for (int k = 1; k <= n; ++k) {
      const double r = std::fabs(res[k]), t = 1 - (r / cmad) * (r / cmad);
      rw[k] = r <= 0.001 * cmad ? 1 : r > 0.999 * cmad ? 0 : t * t;
    }
  }
  std::vector<double> out(n);
  for (int s = 1; s <= n; ++s) out[order[s - 1]] = ys[s];
  return out;
}
}  // namespace

// Bit for bit the plain loop's values: distinct x, x with ties (many
// points share each fit), outliers, and spans from a few points to all.
TEST(Lowess, BatchedFitsGiveThePlainLoopsValues) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> u(0, 100);
  std::normal_distribution<double> noise(0, 0.3);
  for (int n : {2, 3, 7, 50, 400, 3000}) {
    for (bool ties : {false, true}) {
      std::vector<double> x(n), y(n);
      for (int i = 0; i < n; ++i) {
        x[i] = ties ? std::floor(u(gen) / 7) : u(gen);
        y[i] = std::sin(x[i] / 10) + noise(gen) + (i % 23 == 0 ? 4 : 0);
      }
      for (double f : {0.05, 0.3, 2.0 / 3, 1.0})
        for (int nsteps : {0, 2}) {
          TDynamicDoubleArray ys, rw;
          Lowess(TDynamicDoubleArray::FromVector(x), TDynamicDoubleArray::FromVector(y), nsteps, f, ys, rw);
          EXPECT_EQ(ys.ToVector(), PlainLowess(x, y, nsteps, f))
              << "n " << n << (ties ? " with ties" : "") << ", f " << f << ", nsteps " << nsteps;
        }
    }
  }
}

// Selection gives what the full sort gives, also for -0 against +0 (which
// then falls back to the sort) and for a single value; sizes around powers
// of two place quartiles next to the median's pair and at a part's ends.
TEST(Summaries, SelectedMedianAndQuartilesEqualTheSortedOnes) {
  std::mt19937 gen(9);
  std::vector<int> sizes;
  for (int n = 1; n <= 40; ++n) sizes.push_back(n);
  for (int n : {255, 256, 257, 1023, 1024, 1025}) sizes.push_back(n);
  for (int n : sizes) {
    for (int levels : {3, 1000}) {
      std::vector<double> v(n);
      std::uniform_int_distribution<int> level(-levels / 2, levels / 2);
      for (auto& e : v) e = level(gen) / 4.0;
      if (n % 5 == 0) v[0] = -0.0;
      TDynamicDoubleArray sorted = TDynamicDoubleArray::FromVector(v);
      const double median = Median(sorted);
      std::vector<double> work = v;
      double m = 0, p25 = 0, p75 = 0;
      MedianAndQuartiles(work.data(), n, m, p25, p75);
      TDynamicDoubleArray copy = sorted.Copy();
      EXPECT_EQ(std::bit_cast<uint64_t>(m), std::bit_cast<uint64_t>(median)) << n;
      EXPECT_EQ(std::bit_cast<uint64_t>(p25), std::bit_cast<uint64_t>(Percentile(copy, 25))) << n;
      EXPECT_EQ(std::bit_cast<uint64_t>(p75), std::bit_cast<uint64_t>(Percentile(copy, 75))) << n;
      SortDoubles(sorted);
      const double sortedMedian = n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
      EXPECT_EQ(std::bit_cast<uint64_t>(median), std::bit_cast<uint64_t>(sortedMedian)) << n;
    }
  }
}

// The span is the whole part of n x F, taken as the double product gives it.
// R adds 1e-7 before truncating, so where the product falls just below a
// whole number the two differ by one point: 50 x 0.58 is 28.999999999999996,
// 28 points here and 29 in R.
TEST(Lowess, SpanTruncatesTheProductWithoutR_sAllowance) {
  ASSERT_LT(50 * 0.58, 29.0);
  std::mt19937 random(11);
  std::normal_distribution<double> noise(0, 1);
  TDynamicDoubleArray x(50), y(50);
  for (int i = 0; i < 50; ++i) {
    x[i] = i;
    y[i] = std::sin(i / 6.0) * 5 + noise(random);
  }
  TDynamicDoubleArray spanF, span28, span29, rw;
  Lowess(x, y, 0, 0.58, spanF, rw);
  Lowess(x, y, 0, 0.56, span28, rw);  // 28.000000000000004: 28 points
  Lowess(x, y, 0, 0.59, span29, rw);  // 29.5: the 29 points R would take
  EXPECT_EQ(spanF.ToVector(), span28.ToVector());
  EXPECT_NE(spanF.ToVector(), span29.ToVector());
}

// Deliberately unlike the plain robustness step (R stops there too, but
// leaves its weight array unfinished): when more than half
// the points lie on the curve to rounding, six median residuals are rounding
// noise, so weighting by them would drop every point off by a last bit. The
// robustness passes stop with every weight 1, and an outlier is kept.
TEST(Lowess, AnExactFitStopsTheRobustnessPassesWithFullWeights) {
  TDynamicDoubleArray x(30), y(30);
  for (int i = 0; i < 30; ++i) {
    x[i] = 0.1 * i;
    y[i] = 0.7 * x[i] + 0.3;
  }
  y[15] += 10;
  TDynamicDoubleArray plain, robust, rw(31);
  Lowess(x, y, 0, 0.2, plain, rw);  // six points a fit: a few feel the outlier
  Lowess(x, y, 3, 0.2, robust, rw);
  EXPECT_EQ(robust.ToVector(), plain.ToVector()) << "no robustness pass was applied";
  for (int k = 1; k <= 30; ++k) EXPECT_EQ(rw.At1(k), 1) << k;
  EXPECT_GT(plain[15] - (0.7 * x[15] + 0.3), 1) << "the outlier still pulls its neighbourhood";
}
