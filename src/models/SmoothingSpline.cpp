// The smoothing-spline smoother. Arrays are indexed from 1 (element 0 a
// spare slot), as the published B-spline and LINPACK routines are written;
// see SmoothingSpline.h and GamArrays.h.
#include "SmoothingSpline.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "Gam.h"

namespace {

constexpr int kMaxOrder = 20;  // B-spline order the kernels allow
constexpr int kOrder = 4;      // cubic splines
// Search settings of the smoothing parameter.
constexpr double kSparLow = 1e-10;
constexpr double kSparHigh = 1.5;
constexpr double kSparTolerance = 1e-3;
constexpr double kSparEps = 2.44e-4;  // relative precision of the minimiser
constexpr double kGolden = 0.38196601125010515;  // (3 - sqrt(5)) / 2
constexpr int kSearchRetries = 7;
constexpr double kEndNudge = 1e-11;   // keeps leverage evaluation inside the end intervals
constexpr double kLastKnotSlack = 1e-10;  // a point this close to the last knot still counts

// Row r (1..4) of column j (1..nk) of a band matrix of 4 rows.
inline double& BandAt(std::vector<double>& a, int r, int j) { return a[static_cast<size_t>(j - 1) * 4 + r]; }

// de Boor's BSPLVB: values of the B-splines of rising order at x, keeping
// its state between calls for BSPLVD.
struct TBSplineState {
  int J = 1;
  double DeltaL[kMaxOrder + 1] = {};
  double DeltaR[kMaxOrder + 1] = {};
};

// Fills biatx[1..jhigh] with the B-splines that are non-zero between t[left] and t[left + 1],
// which must differ. Index 1 starts at order 1; index 2 continues from s and raises the order by
// at least one. Each pass splits every value between two neighbours: with x a quarter into a unit
// interval, the single 1 of order 1 becomes 0.75 and 0.25.
void BSplineValues(const double* t, int jhigh, int index, double x, int left, double* biatx, TBSplineState& s) {
  if (index == 1) {
    s.J = 1;
    biatx[1] = 1;
    if (s.J >= jhigh) return;
  }
  do {
    const int jp1 = s.J + 1;
    s.DeltaR[s.J] = t[left + s.J] - x;
    s.DeltaL[s.J] = x - t[left + 1 - s.J];
    double saved = 0;
    for (int i = 1; i <= s.J; ++i) {
      const double term = biatx[i] / (s.DeltaR[i] + s.DeltaL[jp1 - i]);
      biatx[i] = saved + s.DeltaR[i] * term;
      saved = s.DeltaL[jp1 - i] * term;
    }
    biatx[jp1] = saved;
    s.J = jp1;
  } while (s.J < jhigh);
}

double WeightedMean(int n, const double* v, const double* w) {
  double sum = 0, sumw = 0;
  for (int i = 1; i <= n; ++i) {
    sum += w[i] * v[i];
    sumw += w[i];
  }
  return sumw > 0 ? sum / sumw : 0;
}

}  // namespace

// Bisects ascending knots. Of equal knots the last is returned, so the interval found has positive
// width: for 0, 0, 0, 0, 0.5, 1 and x = 0 the answer is 4. A point at t[n] itself gets mflag 1,
// which callers must handle.
int LocateInterval(const double* t, int n, double x, int& mflag) {
  if (x < t[1]) {
    mflag = -1;
    return 1;
  }
  if (x >= t[n]) {
    mflag = 1;
    return n;
  }
  mflag = 0;
  // The largest i < n with t[i] <= x, so that t[i] <= x < t[i + 1].
  int lo = 1, hi = n;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (x >= t[mid])
      lo = mid;
    else
      hi = mid;
  }
  return lo;
}

// Column m of dbiatx, k entries long, receives derivative m - 1 of the k B-splines live at x.
// Lower orders are computed first and put aside: for k = 4 and nderiv = 3, order 2 goes to column
// 3, order 3 to column 2, and order 4 stays in column 1.
void BSplineDerivatives(const double* t, int k, double x, int left, double* dbiatx, int nderiv) {
  assert(k <= kMaxOrder);
  auto d = [&](int i, int m) -> double& { return dbiatx[i + k * (m - 1)]; };
  const int mhigh = std::max(std::min(nderiv, k), 1);
  const int kp1 = k + 1;
  TBSplineState state;
  BSplineValues(t, kp1 - mhigh, 1, x, left, dbiatx, state);
  if (mhigh == 1) return;
  // Values of the lower orders go into the later columns, then each column
  // becomes a derivative by differencing the B-coefficients.
  int ideriv = mhigh;
  for (int m = 2; m <= mhigh; ++m) {
    int jp1mid = 1;
    for (int j = ideriv; j <= k; ++j) d(j, ideriv) = d(jp1mid++, 1);
    --ideriv;
    BSplineValues(t, kp1 - ideriv, 2, x, left, dbiatx, state);
  }
  double a[kMaxOrder + 1][kMaxOrder + 1];
  int jlow = 1;
  for (int i = 1; i <= k; ++i) {
    // The zeroing starts one row above the diagonal because the differencing below reads a[i -
    // 1][i].
    for (int j = jlow; j <= k; ++j) a[j][i] = 0;
    jlow = i;
    a[i][i] = 1;
  }
  for (int m = 2; m <= mhigh; ++m) {
    const int kp1mm = kp1 - m;
    const double fkp1mm = kp1mm;
    int il = left;
    int i = k;
    for (int step = 1; step <= kp1mm; ++step) {
      const double factor = fkp1mm / (t[il + kp1mm] - t[il]);
      // Rows are taken from k downwards so that a[i - 1] still holds the coefficients of the
      // previous derivative.
      for (int j = 1; j <= i; ++j) a[i][j] = (a[i][j] - a[i - 1][j]) * factor;
      --il;
      --i;
    }
    for (int ii = 1; ii <= k; ++ii) {
      double sum = 0;
      for (int j = std::max(ii, m); j <= k; ++j) sum += a[j][ii] * d(j, m);
      d(ii, m) = sum;
    }
  }
}

// De Boor's recurrence: takes the k coefficients acting on x's interval and blends neighbours k -
// 1 times until one value is left. For k = 2, coefficients 10 and 20 and x a quarter into the
// interval, that is 20 * 0.25 + 10 * 0.75 = 12.5.
double SplineValue(const double* t, const double* coef, int n, int k, double x) {
  assert(k <= kMaxOrder);
  int i;
  if (x != t[n + 1] || t[n + 1] != t[n + k]) {
    int mflag;
    i = LocateInterval(t, n + k, x, mflag);
    if (mflag != 0) return 0;  // outside the spline's support
  } else {
    i = n;  // the right end belongs to the last interval
  }
  const int km1 = k - 1;
  if (km1 <= 0) return coef[i];
  double aj[kMaxOrder + 2] = {}, dm[kMaxOrder + 1] = {}, dp[kMaxOrder + 1] = {};
  int jcmin = 1;
  const int imk = i - k;
  // Near an end fewer than k coefficients may exist, and the absent ones count as 0. The fourfold
  // end knots from Setup keep this from arising here.
  if (imk >= 0) {
    for (int j = 1; j <= km1; ++j) dm[j] = x - t[i + 1 - j];
  } else {
    jcmin = 1 - imk;
    for (int j = 1; j <= i; ++j) dm[j] = x - t[i + 1 - j];
    for (int j = i; j <= km1; ++j) {
      aj[k - j] = 0;
      dm[j] = dm[i];
    }
  }
  int jcmax = k;
  const int nmi = n - i;
  if (nmi >= 0) {
    for (int j = 1; j <= km1; ++j) dp[j] = t[i + j] - x;
  } else {
    jcmax = k + nmi;
    for (int j = 1; j <= jcmax; ++j) dp[j] = t[i + j] - x;
    for (int j = jcmax; j <= km1; ++j) {
      aj[j + 1] = 0;
      dp[j] = dp[jcmax];
    }
  }
  for (int jc = jcmin; jc <= jcmax; ++jc) aj[jc] = coef[imk + jc];
  for (int j = 1; j <= km1; ++j) {
    const int kmj = k - j;
    int ilo = kmj;
    for (int jj = 1; jj <= kmj; ++jj) {
      aj[jj] = (aj[jj + 1] * dm[ilo] + aj[jj] * dp[jj]) / (dm[ilo] + dp[jj]);
      --ilo;
    }
  }
  return aj[1];
}

// Interpolates the logarithm of the knot count between 50, 100, 140 and 200 knots at 50, 200, 800
// and 3200 points. For n = 125, halfway along the first stretch, that is sqrt(50 * 100) = 70.7,
// cut to 70.
int SelectKnots(int n) {
  if (n < 50) return n;
  const double a1 = std::log2(50.0), a2 = std::log2(100.0), a3 = std::log2(140.0), a4 = std::log2(200.0);
  double m;
  if (n < 200)
    m = std::pow(2.0, a1 + (a2 - a1) * (n - 50) / 150);
  else if (n < 800)
    m = std::pow(2.0, a2 + (a3 - a2) * (n - 200) / 600);
  else if (n < 3200)
    m = std::pow(2.0, a3 + (a4 - a3) * (n - 800) / 2400);
  else
    m = 200 + std::pow(static_cast<double>(n - 3200), 0.2);
  return static_cast<int>(m);
}

// Xs must already be filled, ascending, with g at least 2, since m - 1 divides. The m knots sit on
// data points at evenly spaced ranks, from Xs[1] to Xs[g], and three more copies of each end
// complete the cubic basis at the boundary: m + 6 knots for m + 2 coefficients.
void TSplineProblem::Setup(int g) {
  G = g;
  const int m = SelectKnots(g);
  NK = m + 2;
  const size_t nk = static_cast<size_t>(NK) + 1;
  Knots.assign(nk + 4, 0);
  for (int i = 1; i <= 3; ++i) Knots[i] = Xs[1];
  for (int i = 0; i < m; ++i) Knots[4 + i] = Xs[1 + static_cast<int>(static_cast<long long>(i) * (g - 1) / (m - 1))];
  for (int i = m + 4; i <= m + 6; ++i) Knots[i] = Xs[g];
  for (auto* v : {&Coef, &Hs0, &Hs1, &Hs2, &Hs3, &Sg0, &Sg1, &Sg2, &Sg3, &Xwy}) v->assign(nk, 0);
  Sz.assign(static_cast<size_t>(g) + 1, 0);
  Lev.assign(static_cast<size_t>(g) + 1, 0);
  Abd.assign(4 * nk + 1, 0);
  P1ip.assign(4 * nk + 1, 0);
  Info = 0;
}

// Sums over the knot intervals the integrals of products of second derivatives, which form the
// roughness penalty. Sg0 is the main diagonal and Sg1 to Sg3 the three above it, indexed by row.
// The repeated first knots give wpt = 0, so those passes add nothing.
void SplineGram(TSplineProblem& p) {
  const int nb = p.NK;
  const double* tb = p.Knots.data();
  for (int i = 1; i <= nb; ++i) p.Sg0[i] = p.Sg1[i] = p.Sg2[i] = p.Sg3[i] = 0;
  double vnikx[3 * kOrder + 1], yw1[kOrder + 1], yw2[kOrder + 1];
  for (int i = 1; i <= nb; ++i) {
    // The second derivatives of the four B-splines are linear on [tb(i), tb(i+1)].
    int mflag;
    const int ileft = LocateInterval(tb, nb + 1, tb[i], mflag);
    BSplineDerivatives(tb, kOrder, tb[i], ileft, vnikx, 3);
    for (int ii = 1; ii <= 4; ++ii) yw1[ii] = vnikx[ii + 2 * kOrder];
    // Keeps ileft from the left end: looked up afresh, tb[i + 1] would belong to the next interval
    // and its cubic pieces.
    BSplineDerivatives(tb, kOrder, tb[i + 1], ileft, vnikx, 3);
    for (int ii = 1; ii <= 4; ++ii) yw2[ii] = vnikx[ii + 2 * kOrder] - yw1[ii];
    const double wpt = tb[i + 1] - tb[i];
    // 0.333 rather than 1/3, as the published smoother has it.
    auto term = [&](int a, int b) {
      return wpt * (yw1[a] * yw1[b] + (yw2[a] * yw1[b] + yw2[b] * yw1[a]) * 0.5 + yw2[a] * yw2[b] * 0.333);
    };
    const int lo = std::min(ileft, 4);  // B-splines that exist left of the interval
    const int base = ileft - lo;
    for (int ii = 1; ii <= lo; ++ii) {
      p.Sg0[base + ii] += term(ii, ii);
      if (ii + 1 <= lo) p.Sg1[base + ii] += term(ii, ii + 1);
      if (ii + 2 <= lo) p.Sg2[base + ii] += term(ii, ii + 2);
      if (ii + 3 <= lo) p.Sg3[base + ii] += term(ii, ii + 3);
    }
  }
}

// Builds the weighted normal equations without the penalty, with Hs0 to Hs3 laid out like Sg0 to
// Sg3 so that SplineFit can add them entry by entry. Ws must already hold square roots of the
// weights, because it is squared here.
void SplineCrossProducts(TSplineProblem& p) {
  const int nk = p.NK;
  for (int i = 1; i <= nk; ++i) p.Xwy[i] = p.Hs0[i] = p.Hs1[i] = p.Hs2[i] = p.Hs3[i] = 0;
  double v[kOrder + 1];
  for (int g = 1; g <= p.G; ++g) {
    int mflag;
    int ileft = LocateInterval(p.Knots.data(), nk + 1, p.Xs[g], mflag);
    if (mflag == 1) {
      // The largest point equals the last knot and is moved into the last real interval; a point
      // further out ends the accumulation.
      if (p.Xs[g] <= p.Knots[ileft] + kLastKnotSlack)
        --ileft;
      else
        return;
    }
    BSplineDerivatives(p.Knots.data(), kOrder, p.Xs[g], ileft, v, 1);
    const double ww = p.Ws[g] * p.Ws[g];
    const double zw = p.Ys[g] * ww;
    const int j = ileft - 4;
    for (int a = 1; a <= 4; ++a) {
      p.Xwy[j + a] += zw * v[a];
      p.Hs0[j + a] += ww * v[a] * v[a];
      if (a + 1 <= 4) p.Hs1[j + a] += ww * v[a] * v[a + 1];
      if (a + 2 <= 4) p.Hs2[j + a] += ww * v[a] * v[a + 2];
      if (a + 3 <= 4) p.Hs3[j + a] += ww * v[a] * v[a + 3];
    }
  }
}

// Factors A = R'R in place. Element (i, j) lies in row m + 1 + i - j of column j, so with m = 3
// the diagonal is row 4 and (2, 4) is in row 2. info takes the column number before the pivot is
// tested, so a return at a non-positive pivot names that column, and 0 means the factor is
// complete.
void BandCholesky(double* abd, int lda, int n, int m, int& info) {
  auto a = [&](int r, int c) -> double& { return abd[static_cast<size_t>(c - 1) * lda + r]; };
  for (int j = 1; j <= n; ++j) {
    info = j;
    double s = 0;
    int ik = m + 1;
    int jk = std::max(j - m, 1);
    const int mu = std::max(m + 2 - j, 1);
    for (int k = mu; k <= m; ++k) {
      double dot = 0;
      for (int q = 0; q < k - mu; ++q) dot += a(ik + q, jk) * a(mu + q, j);
      const double t = (a(k, j) - dot) / a(m + 1, jk);
      a(k, j) = t;
      s += t * t;
      --ik;
      ++jk;
    }
    s = a(m + 1, j) - s;
    if (s <= 0) return;
    a(m + 1, j) = std::sqrt(s);
  }
  info = 0;
}

// Needs a complete factor from BandCholesky; b enters as the right-hand side and leaves as the
// solution.
void BandSolve(const double* abd, int lda, int n, int m, double* b) {
  auto a = [&](int r, int c) { return abd[static_cast<size_t>(c - 1) * lda + r]; };
  for (int k = 1; k <= n; ++k) {  // R'y = b
    const int lm = std::min(k - 1, m);
    const int la = m + 1 - lm, lb = k - lm;
    double t = 0;
    for (int q = 0; q < lm; ++q) t += a(la + q, k) * b[lb + q];
    b[k] = (b[k] - t) / a(m + 1, k);
  }
  for (int kb = 1; kb <= n; ++kb) {  // R x = y
    const int k = n + 1 - kb;
    const int lm = std::min(k - 1, m);
    const int la = m + 1 - lm, lb = k - lm;
    b[k] /= a(m + 1, k);
    const double t = -b[k];
    for (int q = 0; q < lm; ++q) b[lb + q] += t * a(la + q, k);
  }
}

// Computes the inverse of R'R only within three places of the diagonal, enough for leverages
// because just four neighbouring B-splines overlap at a point. Row 4 of p1ip holds element (j, j),
// row 3 (j, j + 1), row 2 (j, j + 2) and row 1 (j, j + 3). Each column needs the three after it,
// so the work runs backwards.
void SplineLeverageProducts(const double* abd, int nk, double* p1ip) {
  auto a = [&](int r, int c) { return abd[static_cast<size_t>(c - 1) * 4 + r]; };
  auto p = [&](int r, int c) -> double& { return p1ip[static_cast<size_t>(c - 1) * 4 + r]; };
  double wjm3[3] = {0, 0, 0}, wjm2[2] = {0, 0}, wjm1 = 0;
  for (int i = 1; i <= nk; ++i) {
    const int j = nk - i + 1;
    const double c0 = 1 / a(4, j);
    double c1 = 0, c2 = 0, c3 = 0;
    if (j <= nk - 3) {
      c1 = a(1, j + 3) * c0;
      c2 = a(2, j + 2) * c0;
      c3 = a(3, j + 1) * c0;
    } else if (j == nk - 2) {
      c2 = a(2, j + 2) * c0;
      c3 = a(3, j + 1) * c0;
    } else if (j == nk - 1) {
      c3 = a(3, j + 1) * c0;
    }
    p(1, j) = -(c1 * wjm3[0] + c2 * wjm3[1] + c3 * wjm3[2]);
    p(2, j) = -(c1 * wjm3[1] + c2 * wjm2[0] + c3 * wjm2[1]);
    p(3, j) = -(c1 * wjm3[2] + c2 * wjm2[1] + c3 * wjm1);
    p(4, j) = c0 * c0 + c1 * c1 * wjm3[0] + 2 * c1 * c2 * wjm3[1] + 2 * c1 * c3 * wjm3[2] + c2 * c2 * wjm2[0] +
              2 * c2 * c3 * wjm2[1] + c3 * c3 * wjm1;
    // The window moves one column, oldest values first, so that each is read before it is
    // overwritten.
    wjm3[0] = wjm2[0];
    wjm3[1] = wjm2[1];
    wjm3[2] = p(2, j);
    wjm2[0] = wjm1;
    wjm2[1] = p(3, j);
    wjm1 = p(4, j);
  }
}

// Makes one penalised fit. Adding a sixth to spar multiplies lambda by 16: spar = 1/3 gives Ratio
// itself, 0.5 gives 16 times Ratio. The result is smallest, 3, when the trace equals DofOff. If
// the factorisation fails, Info is non-zero, previousCriterion comes back, and Sz and Lev keep
// their old contents.
double SplineFit(TSplineProblem& p, double spar, double previousCriterion) {
  const int nk = p.NK;
  const double lambda = p.Ratio * std::pow(16.0, 6 * spar - 2);
  for (int i = 1; i <= nk; ++i) {
    // Coef starts as the right-hand side, and Abd is refilled on each call because factorising
    // overwrites it.
    p.Coef[i] = p.Xwy[i];
    BandAt(p.Abd, 4, i) = p.Hs0[i] + lambda * p.Sg0[i];
  }
  for (int i = 1; i <= nk - 1; ++i) BandAt(p.Abd, 3, i + 1) = p.Hs1[i] + lambda * p.Sg1[i];
  for (int i = 1; i <= nk - 2; ++i) BandAt(p.Abd, 2, i + 2) = p.Hs2[i] + lambda * p.Sg2[i];
  for (int i = 1; i <= nk - 3; ++i) BandAt(p.Abd, 1, i + 3) = p.Hs3[i] + lambda * p.Sg3[i];
  BandCholesky(p.Abd.data(), 4, nk, 3, p.Info);
  if (p.Info != 0) return previousCriterion;
  BandSolve(p.Abd.data(), 4, nk, 3, p.Coef.data());
  const double* t = p.Knots.data();
  for (int g = 1; g <= p.G; ++g) p.Sz[g] = SplineValue(t, p.Coef.data(), nk, kOrder, p.Xs[g]);
  SplineLeverageProducts(p.Abd.data(), nk, p.P1ip.data());
  double trace = 0;
  double b[kOrder + 1];
  auto q = [&](int r, int c) { return p.P1ip[static_cast<size_t>(c - 1) * 4 + r]; };
  for (int g = 1; g <= p.G; ++g) {
    double xv = p.Xs[g];
    int mflag;
    int ileft = LocateInterval(t, nk + 1, xv, mflag);
    if (mflag == -1) {
      ileft = 4;
      xv = t[4] + kEndNudge;
    } else if (mflag == 1) {
      ileft = nk;
      xv = t[nk + 1] - kEndNudge;
    }
    const int j = ileft - 3;
    BSplineDerivatives(t, kOrder, xv, ileft, b, 1);
    const double b0 = b[1], b1 = b[2], b2 = b[3], b3 = b[4];
    // The quadratic form of the four live B-spline values with the banded inverse, off-diagonal
    // terms counted twice. Times the weight, it is this point's diagonal entry of the smoother
    // matrix, and their sum is the trace.
    p.Lev[g] = (q(4, j) * b0 * b0 + 2 * q(3, j) * b0 * b1 + 2 * q(2, j) * b0 * b2 + 2 * q(1, j) * b0 * b3 +
                q(4, j + 1) * b1 * b1 + 2 * q(3, j + 1) * b1 * b2 + 2 * q(2, j + 1) * b1 * b3 +
                q(4, j + 2) * b2 * b2 + 2 * q(3, j + 2) * b2 * b3 + q(4, j + 3) * b3 * b3) *
               p.Ws[g] * p.Ws[g];
    trace += p.Lev[g];
  }
  return 3 + (p.DofOff - trace) * (p.DofOff - trace);
}

// Turns Ws into square roots in place, so callers must reload the weights before another call. A
// non-zero spar means a single fit at that value; zero starts a search up to upper, and spar then
// returns the chosen point.
double SplineSearch(TSplineProblem& p, double& spar, double upper) {
  for (int g = 1; g <= p.G; ++g)
    if (p.Ws[g] > 0) p.Ws[g] = std::sqrt(p.Ws[g]);
  SplineGram(p);
  SplineCrossProducts(p);
  double t1 = 0, t2 = 0;
  for (int i = 3; i <= p.NK - 3; ++i) {
    t1 += p.Hs0[i];
    t2 += p.Sg0[i];
  }
  // Puts the data and penalty matrices on a common scale. With two or three groups NK is 4 or 5,
  // both sums are empty and Ratio is 1.
  p.Ratio = t1 == 0 && t2 == 0 ? 1 : t1 / t2;
  if (spar != 0) return SplineFit(p, spar, 0);

  // Golden-section search with parabolic interpolation (Forsythe, Malcolm
  // and Moler's minimiser) of the df-matching criterion.
  double a = kSparLow, b = upper;
  // x is the best point so far, w the next best and v the previous w. With upper at 1.5 the first
  // probe is about 0.573.
  double v = a + kGolden * (b - a);
  double w = v, x = v;
  double d = 0, e = 0;
  double fx = SplineFit(p, x, 0);
  double fv = fx, fw = fx;
  for (;;) {
    const double xm = (a + b) * 0.5;
    const double tol1 = kSparEps * std::fabs(x) + kSparTolerance / 3;
    const double tol2 = tol1 * 2;
    if (std::fabs(x - xm) <= tol2 - (b - a) * 0.5) break;
    bool parabolic = false;
    if (std::fabs(e) > tol1) {
      double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double pp = (x - v) * q - (x - w) * r;
      q = (q - r) * 2;
      if (q > 0) pp = -pp;
      q = std::fabs(q);
      r = e;
      e = d;
      // The parabola's step counts only if it stays inside the bracket and is shorter than half
      // the step before last; otherwise a golden-section step is taken.
      parabolic = std::fabs(pp) < std::fabs(0.5 * q * r) && q * (a - x) < pp && pp < q * (b - x);
      if (parabolic) {
        d = pp / q;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2) d = std::copysign(tol1, xm - x);
      }
    }
    if (!parabolic) {
      e = x >= xm ? a - x : b - x;
      d = kGolden * e;
    }
    const double u = x + (std::fabs(d) >= tol1 ? d : std::copysign(tol1, d));
    const double fu = SplineFit(p, u, fx);
    if (fu <= fx) {
      if (u >= x)
        a = x;
      else
        b = x;
      v = w;
      fv = fw;
      w = x;
      fw = fx;
      x = u;
      fx = fu;
    } else {
      if (u < x)
        a = u;
      else
        b = u;
      if (fu <= fw || w == x) {
        v = w;
        fv = fw;
        w = u;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  spar = x;
  return fx;
}

// Returns only the curved part of the fit: the weighted straight line is taken out of sz and its
// share out of lev. df counts the line's slope but not the constant, hence DofOff = df + 1. For a
// target of 4 the search aims at a trace of 5; without constant and slope 3 remains, and df comes
// back as 4. xs[g] must exceed xs[1], since span divides.
double SmoothGroups(int g, const double* xs, const double* ys, const double* ws, double& df, double& spar,
                    double* sz, double* lev) {
  TSplineProblem p;
  p.Xs.assign(static_cast<size_t>(g) + 1, 0);
  p.Ys.assign(p.Xs.size(), 0);
  p.Ws.assign(p.Xs.size(), 0);
  const double span = xs[g] - xs[1];
  for (int i = 1; i <= g; ++i) {
    p.Xs[i] = (xs[i] - xs[1]) / span;
    p.Ys[i] = ys[i];
  }
  p.Setup(g);
  const bool search = spar == 0;
  p.DofOff = search ? df + 1 : 0;
  double upper = kSparHigh;
  double crit = 0;
  for (int attempt = 0;; ++attempt) {
    for (int i = 1; i <= g; ++i) p.Ws[i] = ws[i];
    crit = SplineSearch(p, spar, upper);
    if (p.Info == 0 || attempt == kSearchRetries) break;
    // A failed factorisation: search again below a lower upper end.
    spar = 0;
    // Halves the distance to 0.9, so the upper end runs 1.5, 1.2, 1.05, 0.975 and on. After the
    // eighth attempt the loop ends whatever Info says.
    upper = (upper - 0.9) * 0.5 + 0.9;
  }
  double sumw = 0;
  for (int i = 1; i <= g; ++i) sumw += ws[i];
  const double* x = p.Xs.data();
  const double sbar = WeightedMean(g, p.Sz.data(), ws);
  const double xbar = WeightedMean(g, x, ws);
  double sxy = 0, sxx = 0;
  for (int i = 1; i <= g; ++i) {
    sxy += ws[i] * (x[i] - xbar) * p.Sz[i];
    sxx += ws[i] * (x[i] - xbar) * (x[i] - xbar);
  }
  sxy /= sumw;
  sxx /= sumw;
  double trace = 0;
  for (int i = 1; i <= g; ++i) {
    // p.Lev includes the weight, so the division gives leverage per unit of weight; the terms
    // subtracted are those of a weighted straight line.
    lev[i] = ws[i] > 0 ? p.Lev[i] / ws[i] - 1 / sumw - (x[i] - xbar) * (x[i] - xbar) / (sumw * sxx) : 0;
    trace += lev[i] * ws[i];
  }
  df = 1 + trace;
  for (int i = 1; i <= g; ++i) sz[i] = p.Sz[i] - sbar - (x[i] - xbar) * sxy / sxx;
  return crit;
}

// --- The smoother of the model's smooth terms ---------------------------------------

int TGam::GroupPredictorValues(const double* x, int* group) {
  const int n = NObs;
  const double c = MissingCode;
  // Only a value equal to the code is missing: dates as day numbers and
  // flows lie above it, and their largest values are data like any other.
  // The present values, carrying their observation numbers, are grouped;
  // the missing ones form the group after the last.
  std::vector<double> v(1);
  std::vector<int> index(1);
  for (int i = 1; i <= n; ++i) {
    if (x[i] == c) continue;
    v.push_back(x[i]);
    index.push_back(i);
  }
  const int m = static_cast<int>(v.size()) - 1;
  int g = 0;
  if (m > 0) {
    const auto [lo, hi] = std::minmax_element(v.begin() + 1, v.end());
    double range = *hi - *lo;
    if (range == 0) range = std::fabs(*hi);
    GroupTolerance = range / 1000;
    SortWithIndex(v.data(), index.data(), 1, m);
    g = 1;
    double opener = v[1];
    group[index[1]] = 1;
    for (int j = 2; j <= m; ++j) {
      // For values from 0 to 10 the tolerance is 0.01: 3.004 joins a group opened at 3.000, and
      // 3.012 opens the next. Measuring from the opener, not the previous value, keeps a chain of
      // close values from stretching a group.
      if (v[j] - opener >= GroupTolerance) {
        ++g;
        opener = v[j];
      }
      group[index[j]] = g;
    }
  }
  for (int i = 1; i <= n; ++i)
    if (x[i] == c) group[i] = g + 1;
  return g;
}

// Smooths r on the groups' weighted means and spreads the curve back to the observations. Missing
// values count in the mean s0 but not in the curve, where their fit is 0. SmoothGroups writes
// through SmoothDF[k] and SmoothSpar[k], so a spar found by the first search is kept, and later
// calls refit with it unless it is set back to 0.
double TGam::SmoothTerm(int k, const double* r, const double* w, double& s0) {
  const int n = NObs;
  const int g = DistinctCount[k];
  const double* x = ModelMatrix.Col(SmoothTermIndex[k]);
  const int* group = GroupIndex.Col(k);
  std::vector<double> xs(static_cast<size_t>(g) + 2, 0), ys(xs.size(), 0), ws(xs.size(), 0), sz(xs.size(), 0),
      lev(xs.size(), 0);
  double sum = 0, sumw = 0;
  for (int i = 1; i <= n; ++i) {
    sum += w[i] * r[i];
    sumw += w[i];
    const int gi = group[i];
    if (gi > g) continue;  // the missing group
    ws[gi] += w[i];
    ys[gi] += w[i] * r[i];
    xs[gi] = x[i];
  }
  s0 = sumw > 0 ? sum / sumw : 0;
  for (int i = 1; i <= g; ++i) ys[i] = ws[i] > 0 ? ys[i] / ws[i] : 0;
  const double crit = SmoothGroups(g, xs.data(), ys.data(), ws.data(), SmoothDF[k], SmoothSpar[k], sz.data(), lev.data());
  for (int i = 1; i <= g; ++i) GroupLeverage(i, k) = lev[i];
  double* fit = SmoothFits.Col(k);
  for (int i = 1; i <= n; ++i) fit[i] = group[i] <= g ? sz[group[i]] : 0;
  return crit;
}

// Must run before SmoothTerm, which reads the DistinctCount and GroupIndex filled here. The first
// term that fails ends the loop, leaving later terms ungrouped.
bool TGam::SetUpSmoothers() {
  for (int k = 1; k <= NSmooth; ++k) {
    DistinctCount[k] = GroupPredictorValues(ModelMatrix.Col(SmoothTermIndex[k]), GroupIndex.Col(k));
    // The knots and the scaling to 0..1 need two distinct points.
    if (DistinctCount[k] < 2) {
      AddReportLine(TReportLine("Error: variable ") << Names[TermVariable[SmoothTermIndex[k]]]
                                                    << " has fewer than two distinct values");
      return false;
    }
  }
  return true;
}
