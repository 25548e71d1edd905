#include "Distributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "CsvFixture.h"
#include "PNormal.h"
#include "TestModalUI.h"

// Expected values: R 4.2 (pchisq, pt, pf, lgamma, pgamma, pnorm), produced by
// tests/reference/common/distributions.R into tests/data/common/.

namespace {
// The six-term log-gamma series is good to about 2e-10 and the gamma series
// and continued fraction stop at a relative change of 3e-10.
constexpr double ChiSquareTolerance = 1e-9;
// The t sums are exact but for rounding; 2 (1 - F) loses digits to
// cancellation when F is near 1, so p-values are compared in absolute terms.
constexpr double StudentTTolerance = 1e-9;
// The incomplete beta continued fraction stops at a relative change of 3e-7.
constexpr double FTolerance = 1e-6;
// The extended-precision routines are good to double precision.
constexpr double ExtendedTolerance = 1e-13;

double Col(const TCsvTable& t, const std::vector<double>& row, const char* name) { return row[t.Column(name)]; }
}  // namespace

TEST(Distributions, ChiSquareMatchesR) {
  const auto t = ReadCsvFixture("common/chisq.csv");
  ASSERT_FALSE(t.Rows.empty());
  for (const auto& r : t.Rows) {
    const double x = Col(t, r, "x"), df = Col(t, r, "df");
    SCOPED_TRACE("x=" + std::to_string(x) + " df=" + std::to_string(df));
    EXPECT_NEAR_REL(ChiSquareProbability(x, df), Col(t, r, "lower"), ChiSquareTolerance);
    EXPECT_NEAR_REL(PValue(1, x, df, 0), Col(t, r, "upper"), 1e-9);  // as the t tails
  }
}

TEST(Distributions, StudentTMatchesR) {
  const auto t = ReadCsvFixture("common/t.csv");
  ASSERT_FALSE(t.Rows.empty());
  for (const auto& r : t.Rows) {
    const double x = Col(t, r, "t"), df = Col(t, r, "df");
    SCOPED_TRACE("t=" + std::to_string(x) + " df=" + std::to_string(df));
    EXPECT_NEAR_REL(StudentTProbability(static_cast<int>(df), x), Col(t, r, "cdf"), StudentTTolerance);
    EXPECT_NEAR(PValue(2, x, df, 0), Col(t, r, "p2"), StudentTTolerance);
  }
}

TEST(Distributions, FMatchesRToTheContinuedFractionsPrecision) {
  const auto t = ReadCsvFixture("common/f.csv");
  ASSERT_FALSE(t.Rows.empty());
  for (const auto& r : t.Rows) {
    const double f = Col(t, r, "f"), d1 = Col(t, r, "df1"), d2 = Col(t, r, "df2");
    SCOPED_TRACE("f=" + std::to_string(f) + " df1=" + std::to_string(d1) + " df2=" + std::to_string(d2));
    EXPECT_NEAR(FProbability(f, d1, d2), Col(t, r, "cdf"), FTolerance);
    EXPECT_NEAR(PValue(4, f, d1, d2), Col(t, r, "upper"), FTolerance);
  }
}

// PValue kind 2 gave -8.9e-16 at t = 12 with 1000 df (1 - a distribution
// function that rounds above 1) and 1.1e-15 at 5000 df where the truth is
// about 1e-32. Small upper tails now keep their relative accuracy, against
// scipy's t.sf, chi2.sf and f.sf (tests/reference/common/tails.py).
TEST(Distributions, SmallUpperTailsKeepTheirDigits) {
  const auto t = ReadCsvFixture("common/tails.csv");
  ASSERT_FALSE(t.Rows.empty());
  constexpr double kTailTolerance = 1e-9;   // t and chi-square
  constexpr double kFTailTolerance = 1e-6;  // F: the incomplete beta's own tolerance
  for (const auto& r : t.Rows) {
    const int kind = static_cast<int>(Col(t, r, "kind"));
    const double a = Col(t, r, "stat"), b = Col(t, r, "df1"), c = Col(t, r, "df2");
    SCOPED_TRACE(std::to_string(kind) + ": " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    EXPECT_NEAR_REL(PValue(kind, a, b, c), Col(t, r, "upper"), kind == 4 ? kFTailTolerance : kTailTolerance);
  }
}

TEST(Distributions, PValuesStayWithinZeroAndOne) {
  for (int kind = 1; kind <= 4; ++kind)
    for (double a : {-1e6, -40.0, -3.0, 0.0, 1e-8, 0.5, 3.0, 12.0, 40.0, 1e3, 1e6, 1e300})
      for (double b : {0.4, 1.0, 2.0, 7.0, 1000.0, 5000.0, 2e6}) {
        const double p = PValue(kind, a, b, 30);
        EXPECT_GE(p, 0) << kind << " " << a << " " << b;
        EXPECT_LE(p, 1) << kind << " " << a << " " << b;
      }
}

TEST(Distributions, ExtendedLogGammaGammaAndNormalMatchR) {
  const auto lg = ReadCsvFixture("common/lgamma.csv");
  for (const auto& r : lg.Rows) {
    SCOPED_TRACE("x=" + std::to_string(r[0]));
    EXPECT_NEAR_REL(static_cast<double>(LogGammaExtended(r[0])), r[1], ExtendedTolerance);
  }
  const auto pg = ReadCsvFixture("common/pgamma.csv");
  for (const auto& r : pg.Rows) {
    const double a = Col(pg, r, "a"), x = Col(pg, r, "x");
    SCOPED_TRACE("a=" + std::to_string(a) + " x=" + std::to_string(x));
    EXPECT_NEAR_REL(static_cast<double>(IncompleteGammaLower(a, x)), Col(pg, r, "P"), ExtendedTolerance);
    EXPECT_NEAR_REL(static_cast<double>(IncompleteGammaUpper(a, x)), Col(pg, r, "Q"), ExtendedTolerance);
  }
  const auto pn = ReadCsvFixture("common/pnorm2.csv");
  for (const auto& r : pn.Rows) {
    SCOPED_TRACE("z=" + std::to_string(r[0]));
    EXPECT_NEAR_REL(static_cast<double>(NormalTwoTailProbability(r[0])), r[1], ExtendedTolerance);
  }
}

TEST(Distributions, PValueEdgeCases) {
  EXPECT_NEAR(PValue(1, 3.841459, 1, 0), 0.05, 1e-7);
  EXPECT_NEAR(PValue(2, 2.228139, 10, 0), 0.05, 1e-7);
  EXPECT_NEAR(PValue(4, 4.964603, 1, 10), 0.05, 1e-6);
  // Halves round to even: 2.5 degrees of freedom are 2, 3.5 are 4.
  EXPECT_DOUBLE_EQ(PValue(2, 1.3, 2.5, 0), PValue(2, 1.3, 2, 0));
  EXPECT_DOUBLE_EQ(PValue(2, 1.3, 3.5, 0), PValue(2, 1.3, 4, 0));
  EXPECT_DOUBLE_EQ(PValue(4, 0, 3, 10), 1);
  EXPECT_DOUBLE_EQ(PValue(4, 2, 0, 10), 1);
  EXPECT_DOUBLE_EQ(PValue(4, 2, -1, 10), 1);
  // Kind 3 is the 26.2.17 polynomial, whose error in Q is below 7.5e-8.
  EXPECT_NEAR(PValue(3, 1.959964, 0, 0), 0.05, 1.5e-7);
}

// A t test with no residual degrees of freedom used to report P = 2, and one
// with more than a million the same: neither is a probability.
TEST(Distributions, StudentPValueOutsideTheSumsRangeIsAProbability) {
  EXPECT_DOUBLE_EQ(PValue(2, 1.5, 0, 0), 1);
  EXPECT_DOUBLE_EQ(PValue(2, 1.5, 0.4, 0), 1);
  EXPECT_DOUBLE_EQ(PValue(2, 1.5, -3, 0), 1);
  EXPECT_NEAR_REL(PValue(2, 1.959964, 2e6, 0), 0.05, 1e-6);
  EXPECT_NEAR_REL(PValue(2, -4, 5e6, 0), static_cast<double>(NormalTwoTailProbability(4)), 1e-15);
  // Just inside the range the sums and the normal limit agree.
  EXPECT_NEAR(PValue(2, 1.5, 1e6, 0), PValue(2, 1.5, 1e6 + 1, 0), 1e-6);
}

TEST(Distributions, ClosedFormsAndSigns) {
  EXPECT_DOUBLE_EQ(StudentTProbability(1, 1), 0.75);
  EXPECT_DOUBLE_EQ(StudentTProbability(2, 0), 0.5);
  EXPECT_EQ(StudentTProbability(0, 1), 0);
  EXPECT_EQ(IncompleteGammaP(2, 0), 0);
  for (double x : {0.1, 1.0, 3.0, 20.0}) EXPECT_NEAR_REL(IncompleteGammaP(1, x), 1 - std::exp(-x), 1e-9);
  EXPECT_EQ(NormalTwoTailProbability(0), 1);
  EXPECT_EQ(NormalTwoTailProbability(-1), NormalTwoTailProbability(1));
  EXPECT_NEAR_REL(static_cast<double>(NormalTwoTailProbability(1.959964)), 0.05, 1e-6);
  EXPECT_EQ(LogGammaExtended(1), 0);
  EXPECT_NEAR_REL(static_cast<double>(LogGammaExtended(0.5)), std::log(std::sqrt(std::numbers::pi)), 1e-15);
  EXPECT_EQ(LogGammaExtended(-2), LogGammaSingular);
  EXPECT_EQ(LogGammaExtended(0), LogGammaSingular);
  EXPECT_EQ(LogGammaExtended(3e305), LogGammaSingular);
  EXPECT_NEAR_REL(static_cast<double>(ErfExtended(-0.5)), std::erf(-0.5), 1e-15);
  EXPECT_NEAR_REL(static_cast<double>(ErfcExtended(-0.5)), std::erfc(-0.5), 1e-15);
  EXPECT_EQ(NormalTwoTailProbability(INFINITY), 0);
  EXPECT_EQ(CompareSign(1, 2), -1);
  EXPECT_EQ(CompareSign(2, 1), 1);
  EXPECT_EQ(CompareSign(2, 2), 0);
  EXPECT_EQ(ApplySign(-3, 1), -3);
  EXPECT_EQ(ApplySign(3, -0.5), -3);
  EXPECT_EQ(SignOf(0), 0);
  EXPECT_EQ(SignOf(-2), -1);
  EXPECT_FALSE(IsNonZero(1e-9));
  EXPECT_TRUE(IsNonZero(-2e-8));
}

TEST(Distributions, NonConvergingGammaSeriesWarnsAndGivesZero) {
  TTestModalUI ui;
  double gamSer = -1, gLn = 0;
  // With a huge shape the series needs far more than 1000 terms.
  GammaSeries(gamSer, gLn, 1e7, 9.9e6);
  EXPECT_EQ(gamSer, 0);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "A too large, ITMAX too small in calculation of chisq");
  EXPECT_EQ(ui.Messages[0].Kind, TMsgDlgType::mtWarning);
}
