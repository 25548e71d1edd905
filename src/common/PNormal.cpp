#include "PNormal.h"

#include <cmath>

namespace {

// Beyond this Gamma overflows even in extended precision as the callers use it.
constexpr long double MaxLogGammaArgument = 2.556348e305L;
// Series and fraction stop at double precision's relative step (2^-52).
constexpr long double MachineEpsilon = 2.220446049250313e-16L;
// exp(x) underflows a double below this; such terms are taken as 0.
constexpr long double MinLogArgument = -708.3964185322641L;
// The continued fraction's terms are rescaled when they pass 2^52.
constexpr long double Big = 4503599627370496.0L;
constexpr long double SqrtHalf = 0.7071067811865475244L;

// a ln x - x - ln Gamma(a): the log of the common factor of P and Q.
long double LogPrefactor(long double a, long double x) { return a * std::log(x) - x - LogGammaExtended(a); }

}  // namespace

long double LogGammaExtended(long double x) {
  if (x == 0 || x > MaxLogGammaArgument) return LogGammaSingular;
  if (x < 0 && std::floor(x) == x) return LogGammaSingular;
  // The C library's extended-precision log-gamma is accurate to well beyond
  // double precision over the whole remaining domain.
  return std::lgamma(x);
}

long double IncompleteGammaLower(long double a, long double x) {
  if (x <= 0 || a <= 0) return 0;
  if (x > 1 && x > a) return 1 - IncompleteGammaUpper(a, x);
  const long double ax = LogPrefactor(a, x);
  if (ax < MinLogArgument) return 0;
  long double r = a, c = 1, s = 1;
  do {
    r += 1;
    c *= x / r;
    s += c;
  } while (c / s > MachineEpsilon);
  return s * std::exp(ax) / a;
}

long double IncompleteGammaUpper(long double a, long double x) {
  if (x <= 0 || a <= 0) return 1;
  if (std::isinf(x)) return 0;
  if (x < 1 || x < a) return 1 - IncompleteGammaLower(a, x);
  const long double ax = LogPrefactor(a, x);
  if (ax < MinLogArgument) return 0;
  long double y = 1 - a, z = x + y + 1, c = 0;
  long double pkm2 = 1, qkm2 = x, pkm1 = x + 1, qkm1 = z * x;
  long double ans = pkm1 / qkm1, t = 0;
  do {
    c += 1;
    y += 1;
    z += 2;
    const long double yc = y * c;
    const long double pk = pkm1 * z - pkm2 * yc;
    const long double qk = qkm1 * z - qkm2 * yc;
    if (qk != 0) {
      const long double r = pk / qk;
      t = std::fabs((ans - r) / r);
      ans = r;
    } else {
      t = 1;
    }
    pkm2 = pkm1;
    pkm1 = pk;
    qkm2 = qkm1;
    qkm1 = qk;
    if (std::fabs(pk) > Big) {
      pkm2 *= MachineEpsilon;
      pkm1 *= MachineEpsilon;
      qkm2 *= MachineEpsilon;
      qkm1 *= MachineEpsilon;
    }
  } while (t > MachineEpsilon);
  return ans * std::exp(ax);
}

long double ErfExtended(long double x) {
  const long double p = IncompleteGammaLower(0.5L, x * x);
  return x >= 0 ? p : -p;
}

long double ErfcExtended(long double x) {
  if (x >= 0) return IncompleteGammaUpper(0.5L, x * x);
  return 1 + IncompleteGammaLower(0.5L, x * x);
}

long double NormalTwoTailProbability(long double z) {
  if (z == 0) return 1;
  const long double b = std::fabs(z) * SqrtHalf;
  if (std::fabs(z) >= 1) return ErfcExtended(b);
  return 1 - ErfExtended(b);
}
