/*
 * Turns test statistics into probabilities, with PValue choosing the distribution. The chi-square,
 * t and F cases first compute 1 minus a distribution function; when that falls below TailSwitch
 * they switch to a continued fraction that yields the small tail itself. The incomplete gamma and
 * beta functions each choose between two expansions by where x lies, as each converges fast only
 * on its own side. Scale factors are built from logarithms so that large arguments do not
 * overflow.
 */
#include "Distributions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ModalUI.h"
#include "PNormal.h"

namespace {

// Reaching this limit shows the warning; the beta fraction and the direct tails return their last
// estimate silently at theirs.
constexpr int GammaMaxIterations = 1000;
constexpr double GammaEpsilon = 3e-10;  // relative change that ends the series or fraction
constexpr int BetaMaxIterations = 100;
constexpr double BetaEpsilon = 3e-7;
// Above this many degrees of freedom the t distribution is the normal one
// to the precision of the closed-form sums.
constexpr double MaxStudentDf = 1000000;

void WarnNoConvergence() {
  MessageDlg("A too large, ITMAX too small in calculation of chisq", TMsgDlgType::mtWarning, mbOK);
}

// Upper tail Q(z) of the standard normal, Abramowitz and Stegun 26.2.17.
// Below this probability 1 - P has lost digits to cancellation (and can
// even come out below zero), so small upper tails are computed directly
// from the complementary functions below; above it the classical sums keep
// their ten digits and are used as they are.
constexpr double TailSwitch = 1e-3;
// The direct tails: modified Lentz continued fractions to full double
// precision, with the standard library's log-gamma.
constexpr double TailEpsilon = 1e-15;
constexpr int TailMaxIterations = 10000;
constexpr double TailTiny = 1e-300;  // keeps the Lentz denominators off zero

// Q(a, x) = 1 - P(a, x) for x >= a + 1 by its continued fraction.
double UpperGammaTail(double a, double x) {
  // The huge starting c stands for an infinite first ratio. Since x >= a + 1, b starts at 2 or
  // more and 1 / b is finite.
  double b = x + 1 - a, c = 1 / TailTiny, d = 1 / b, h = d;
  for (int i = 1; i <= TailMaxIterations; ++i) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < TailTiny) d = TailTiny;
    c = b + an / c;
    if (std::fabs(c) < TailTiny) c = TailTiny;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < TailEpsilon) break;
  }
  // The factor x^a e^-x / Gamma(a) is formed in logarithms, because x^a and Gamma(a) can each
  // overflow while their quotient is ordinary. For a = 1 and x = 10 the fraction is 0.1 and the
  // result e^-10.
  return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

// The continued fraction of the incomplete beta function.
double BetaFraction(double a, double b, double x) {
  const double qab = a + b, qap = a + 1, qam = a - 1;
  double c = 1, d = 1 - qab * x / qap;
  if (std::fabs(d) < TailTiny) d = TailTiny;
  d = 1 / d;
  double h = d;
  for (int m = 1; m <= TailMaxIterations; ++m) {
    const int m2 = 2 * m;
    // Each round applies two coefficients, this one and the negative one below, and only the
    // second is tested for convergence.
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < TailTiny) d = TailTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < TailTiny) c = TailTiny;
    d = 1 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < TailTiny) d = TailTiny;
    c = 1 + aa / c;
    if (std::fabs(c) < TailTiny) c = TailTiny;
    d = 1 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < TailEpsilon) break;
  }
  return h;
}

// I_x(a, b) to full precision, for the small tails (x near 0).
double IncompleteBetaTail(double a, double b, double x) {
  // The end points are answered here because the logarithms below would be infinite.
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  const double front =
      std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
  // Past this point the fraction converges slowly, so the mirrored form 1 - I_{1-x}(b, a) is used.
  if (x < (a + 1) / (a + b + 2)) return front * BetaFraction(a, b, x) / a;
  return 1 - front * BetaFraction(b, a, 1 - x) / b;
}

double Probability(double p) { return std::clamp(p, 0.0, 1.0); }

// Holds for z >= 0 only, so PValue passes the magnitude. At z = 0, t is 1 and the result is about
// 0.5, which doubles to a p-value of about 1.
double NormalUpperTailApprox(double z) {
  constexpr double b1 = 0.3193815, b2 = -0.356563782, b3 = 1.781478, b4 = -1.821256, b5 = 1.330274;
  const double t = 1 / (1 + 0.2316419 * z);
  const double phi = 0.3989423 * std::exp(-z * z / 2);
  return phi * t * (b1 + t * (b2 + t * (b3 + t * (b4 + t * b5))));
}

}  // namespace

double LogGamma(double x) {
  static constexpr double c[6] = {76.18009173, -86.50532033, 24.01409822, -1.231739516, 0.00120858003,
                                  -0.00000536382};
  // y is raised before each division, so the six terms are divided by x, x + 1 and so on up to x +
  // 5.
  double y = x - 1;
  double tmp = y + 5.5;
  tmp = (y + 0.5) * std::log(tmp) - tmp;
  double ser = 1;
  for (double cj : c) {
    y += 1;
    ser += cj / y;
  }
  return tmp + std::log(2.50662827465 * ser);
}

void GammaSeries(double& gamSer, double& gLn, double a, double x) {
  gLn = LogGamma(a);
  gamSer = 0;
  // gLn is already set here, and the logarithm of x further down needs x > 0.
  if (x <= 0) return;
  double ap = a;
  double sum = 1 / a;
  double del = sum;
  for (int n = 1; n <= GammaMaxIterations; ++n) {
    ap += 1;
    // Each term is the last one times x / (a + n), so no power or factorial is formed.
    del = del * x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * GammaEpsilon) {
      gamSer = sum * std::exp(a * std::log(x) - x - gLn);
      return;
    }
  }
  WarnNoConvergence();
}

void GammaContinuedFraction(double& gammCF, double& gLn, double a, double x) {
  gLn = LogGamma(a);
  double gold = 0, a0 = 1, a1 = x, b0 = 0, b1 = 1, fac = 1;
  for (int n = 1; n <= GammaMaxIterations; ++n) {
    const double ana = n - a;
    // Numerators and denominators grow quickly, so fac scales them by the last a1 to keep them in
    // range; the ratio b1 / a1 is unaffected.
    a0 = (a1 + a0 * ana) * fac;
    b0 = (b1 + b0 * ana) * fac;
    const double anf = n * fac;
    a1 = x * a0 + anf * a1;
    b1 = x * b0 + anf * b1;
    // With a1 at 0 there is no estimate this round, and the old fac stays in use.
    if (a1 != 0) {
      fac = 1 / a1;
      const double g = b1 * fac;
      if (std::fabs((g - gold) / g) < GammaEpsilon) {
        gammCF = std::exp(a * std::log(x) - x - gLn) * g;
        return;
      }
      gold = g;
    }
  }
  WarnNoConvergence();
  gammCF = std::exp(a * std::log(x) - x - gLn) * gold;
}

double IncompleteGammaP(double a, double x) {
  if (x < 0 || a <= 0) return 0;
  double result = 0, gLn = 0;
  // The series gives P directly; the fraction gives Q, hence the 1 - result below.
  if (x < a + 1) {
    GammaSeries(result, gLn, a, x);
    return result;
  }
  GammaContinuedFraction(result, gLn, a, x);
  return 1 - result;
}

double ChiSquareProbability(double chi2, double df) { return IncompleteGammaP(df / 2, chi2 / 2); }

double StudentTProbability(int df, double t) {
  if (df < 1 || df > MaxStudentDf) return 0;
  // The odd sum below starts with f = 1, a term that belongs to df >= 3, so df = 1 needs its own
  // formula.
  if (df == 1) return 0.5 + std::atan(t) / std::numbers::pi;
  const double b = df / (df + t * t);
  const double c = t / std::sqrt(static_cast<double>(df));
  double f = 1, g = 1;
  if (df % 2 == 1) {
    for (int i = 3; i <= df - 2; i += 2) {
      g = g * b * (i - 1) / i;
      f += g;
    }
    return 0.5 + (std::atan(c) + f * b * c) / std::numbers::pi;
  }
  // For df = 2 the loop does not run and the result is (1 + t / sqrt(2 + t^2)) / 2; t = sqrt(2)
  // gives about 0.854.
  for (int i = 2; i <= df - 2; i += 2) {
    g = g * b * (i - 1) / i;
    f += g;
  }
  return (1 + f * c * std::sqrt(b)) / 2;
}

double BetaContinuedFraction(double a, double b, double x) {
  double am = 1, bm = 1, az = 1;
  const double qab = a + b, qap = a + 1, qam = a - 1;
  double bz = 1 - qab * x / qap;
  for (int m = 1; m <= BetaMaxIterations; ++m) {
    const double em = m, tem = 2.0 * m;
    double d = em * (b - m) * x / ((qam + tem) * (a + tem));
    const double ap = az + d * am;
    const double bp = bz + d * bm;
    d = -(a + em) * (qab + em) * x / ((a + tem) * (qap + tem));
    const double app = ap + d * az;
    const double bpp = bp + d * bz;
    const double aold = az;
    // Dividing by bpp each round keeps the recurrence in range and makes the new bz exactly 1.
    am = ap / bpp;
    bm = bp / bpp;
    az = app / bpp;
    bz = 1;
    if (std::fabs(az - aold) < BetaEpsilon * std::fabs(az)) break;
  }
  return az;
}

double IncompleteBeta(double a, double b, double x) {
  if (x < 0 || x > 1) return 0;
  // bt stays 0 at the end points, where the logarithms would be infinite; the branches below then
  // give 0 for x = 0 and 1 for x = 1.
  double bt = 0;
  if (x != 0 && x != 1)
    bt = std::exp(LogGamma(a + b) - LogGamma(a) - LogGamma(b) + a * std::log(x) + b * std::log(1 - x));
  if (x < (a + 1) / (a + b + 2)) return bt * BetaContinuedFraction(a, b, x) / a;
  return 1 - bt * BetaContinuedFraction(b, a, 1 - x) / b;
}

double FProbability(double f, double df1, double df2) {
  return IncompleteBeta(df1 / 2, df2 / 2, df1 * f / (df1 * f + df2));
}

double PValue(int kind, double a, double b, double c) {
  switch (kind) {
    case 1: {
      const double p = 1 - ChiSquareProbability(a, b);
      // The negated comparison also takes a NaN p to the direct tail. The last condition is what
      // UpperGammaTail needs, x >= a + 1. A statistic of 20 with 2 degrees of freedom gives e^-10,
      // about 4.5e-5.
      if (!(p >= TailSwitch) && b > 0 && a / 2 >= b / 2 + 1) return Probability(UpperGammaTail(b / 2, a / 2));
      return Probability(p);
    }
    case 2: {
      // nearbyint rounds halves to even in the default rounding mode.
      const double df = std::nearbyint(b);
      if (!(df >= 1)) return 1;
      // Must come before the sums: StudentTProbability returns 0 above this limit, which would
      // make p equal to 2.
      if (df > MaxStudentDf) return static_cast<double>(NormalTwoTailProbability(a));
      const double p = 2 * (1 - StudentTProbability(static_cast<int>(df), std::fabs(a)));
      // Two-sided t tail: I_{df / (df + t^2)}(df / 2, 1 / 2).
      if (!(p >= TailSwitch)) return Probability(IncompleteBetaTail(df / 2, 0.5, df / (df + a * a)));
      return Probability(p);
    }
    case 3:
      return 2 * NormalUpperTailApprox(std::fabs(a));
    case 4: {
      const double df1 = std::max(b, 0.0);
      // With df1 = 0 the incomplete beta function would divide 0 by 0.
      if (df1 * df1 * a == 0) return 1;
      // With 2 and 2 degrees of freedom and f = 1999, p is 0.0005, so the direct tail is used,
      // with x = 2 / 4000.
      const double p = 1 - FProbability(a, df1, c);
      // Upper F tail: I_{df2 / (df2 + df1 f)}(df2 / 2, df1 / 2).
      if (!(p >= TailSwitch) && c > 0 && a > 0)
        return Probability(IncompleteBetaTail(c / 2, df1 / 2, c / (c + df1 * a)));
      return Probability(p);
    }
    default:
      return 1;
  }
}

double Logistic(double x) {
  const double e = std::exp(x);
  // A very negative x needs no such case: e becomes 0 and so does the result.
  return std::isinf(e) ? 1.0 : e / (e + 1);
}

// ApplySign(-3, -1) is 3, since a negative s flips x whatever its own sign.
double ApplySign(double x, double s) { return s >= 0 ? x : -x; }

int CompareSign(double a, double b) { return a > b ? 1 : (a < b ? -1 : 0); }

int SignOf(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }

// The limit is absolute, so 1e-9 counts as zero whatever the scale of the data.
bool IsNonZero(double x) { return std::fabs(x) > 1e-8; }
