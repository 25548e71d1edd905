#pragma once
// The penalised cubic B-spline smoother of the additive model's smooth
// terms, and its numerical kernels (de Boor's B-spline routines, the band
// Cholesky factorisation and solve of LINPACK).
//
// Every array here is indexed from 1: element 0 is a spare slot, and the
// pointers the kernels take point at that slot, so p[1] is the first
// element. Band matrices are stored as in LINPACK: abd[(r) + 4 (j)] is row
// r = 1..4 of column j (row 4 the diagonal, rows 1..3 the super-diagonals
// from the third up); see BandAt.
#include <vector>

// Index i with t[i] <= x < t[i+1] among the knots t[1..n]; mflag -1 (and 1)
// when x < t[1], 1 (and n) when x >= t[n], else 0.
int LocateInterval(const double* t, int n, double x, int& mflag);
// The values (column 1) and derivatives up to nderiv - 1 (columns 2..) of
// the k B-splines of order k that are non-zero at x in the interval left:
// dbiatx[i + k (m - 1)] for i = 1..k, m = 1..nderiv (element 0 spare).
void BSplineDerivatives(const double* t, int k, double x, int left, double* dbiatx, int nderiv);
// The value at x of the spline of order k with coefficients coef[1..n] on
// the knots t[1..n+k].
double SplineValue(const double* t, const double* coef, int n, int k, double x);

// One smoothing problem on G distinct points. Fill G, Xs (scaled to 0..1),
// Ys, Ws (weight sums) and the knots with Setup, then search or fit.
struct TSplineProblem {
  int G = 0;   // points
  int NK = 0;  // B-splines (interior knots + 2)
  std::vector<double> Xs, Ys, Ws, Knots;
  std::vector<double> Coef, Sz, Lev;
  std::vector<double> Hs0, Hs1, Hs2, Hs3, Sg0, Sg1, Sg2, Sg3, Xwy;
  std::vector<double> Abd, P1ip;  // 4 x NK each
  double Ratio = 1;
  double DofOff = 0;  // target of the smoother's trace
  int Info = 0;       // non-zero: the last factorisation failed at that column
  // Sizes the arrays for g points and places the knots from Xs.
  void Setup(int g);
};

// The number of interior knots for n distinct points.
int SelectKnots(int n);
// Penalty gram matrix of the second derivatives over the knots.
void SplineGram(TSplineProblem& p);
// X'WX and X'Wz with the weights Ws (already square roots) squared.
void SplineCrossProducts(TSplineProblem& p);
// One penalised fit at spar: coefficients, smoothed values, leverages and
// the df-matching criterion 3 + (DofOff - trace)^2 (returned). A failed
// factorisation sets Info and leaves Sz, Lev and the criterion as they were
// (the previous criterion is returned).
double SplineFit(TSplineProblem& p, double spar, double previousCriterion);
// Builds the band matrices (Ws replaced by their square roots first) and
// either fits at the given spar (> 0) or searches spar on [1e-10, upper]
// by golden section with parabolic steps so that the trace matches DofOff.
// spar := the spar fitted (searched); returns the criterion.
double SplineSearch(TSplineProblem& p, double& spar, double upper);

// LINPACK's band Cholesky (m super-diagonals) of abd (columns 1..n, rows
// 1..m+1); info := 0, or the column of a non-positive pivot.
void BandCholesky(double* abd, int lda, int n, int m, int& info);
void BandSolve(const double* abd, int lda, int n, int m, double* b);
// The band (diagonal and three super-diagonals) of the inverse of the band
// matrix from its Cholesky factor.
void SplineLeverageProducts(const double* abd, int nk, double* p1ip);

// The smoother on G grouped points: xs raw x values ascending, ys weighted
// mean responses, ws weight sums (all [1..G]). With spar 0 the smoothing
// parameter is searched so that 1 + the trace without the constant and the
// linear part matches df; spar is then set. Returns in sz[1..G] the fit
// with the weighted mean and line removed and in lev[1..G] the corrected
// leverages; df := the achieved df. G must be at least 2 with xs[G] > xs[1].
double SmoothGroups(int g, const double* xs, const double* ys, const double* ws, double& df, double& spar,
                    double* sz, double* lev);
