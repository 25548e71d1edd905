/*
 * Fits a smoothing spline of y on x through TGam and returns fitted values, predictions, linear
 * coefficients or test probabilities. The entry points share one path: lower df to what the number
 * of points allows, let FitSmooth build and fit a temporary model, and copy results out only after
 * a successful fit. Curve rebuilds the function from the model's constant, its linear coefficient
 * and the non-linear curve that EvaluateSmoothTerm interpolates.
 */
#include "GamSmooth.h"

#include <cmath>
#include <memory>
#include <string>

#include "Gam.h"
#include "GamData.h"
#include "Smoothing.h"

namespace {

constexpr double kSameX = 1e-12;  // curve points closer than this in x are one point

// The additive model of y on a spline of x with df degrees of freedom,
// fitted; nullptr when the fit failed.
std::unique_ptr<TGam> FitSmooth(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, int df, bool copyReport) {
  const int n = x.Length();
  auto gam = std::make_unique<TGam>();
  gam->Intercept = true;
  gam->Family = "gauss";
  gam->Link = "ident";
  gam->LocalScoringThreshold = gam->BackfittingThreshold = 1e-5;
  gam->LocalScoringMaxIter = 30;
  gam->BackfittingMaxIter = 40;
  gam->Labels.clear();
  // Entry 1 of these lists is the response and entry 2 the predictor, so df goes to index 2; the
  // data matrix below has y in column 0 and x in column 1.
  gam->Names = {"", "", ""};
  gam->Types = {"", "response ", "predictor "};
  gam->DF = {0, 0, df};
  gam->MissingExcluded = 0;
  gam->EstimateDispersion = false;
  gam->PearsonDispersion = false;
  auto data = std::make_unique<TGamData>();
  data->Size(n, 2);
  for (int i = 0; i < n; ++i) {
    data->Data[i][0] = y[i];
    data->Data[i][1] = x[i];
  }
  gam->Data = data.get();
  const bool ok = gam->Fit(copyReport);
  // The matrix dies with this function, so the pointer is cleared before the model is returned and
  // cannot dangle.
  gam->Data = nullptr;
  if (!ok) return nullptr;
  return gam;
}

double Curve(const TGam& gam, double x) {
  return EvaluateSmoothTerm(gam.TermCurves[0], x) + gam.Constant[0] + gam.LinearCoefs[0] * x;
}

void Evaluate(const TGam& gam, const TDynamicDoubleArray& x, TDynamicDoubleArray& fitted,
              const TDynamicDoubleArray& newX, TDynamicDoubleArray& predicted) {
  const int n = x.Length();
  // Both results are built in locals first, so fitted or predicted may be the same array as x or
  // newX.
  TDynamicDoubleArray f(n), p(newX.Length());
  for (int i = 0; i < n; ++i) f[i] = Curve(gam, x[i]);
  for (int j = 0; j < newX.Length(); ++j) p[j] = Curve(gam, newX[j]);
  fitted = f;
  predicted = p;
}

}  // namespace

double EvaluateSmoothTerm(const TTermCurve& curve, double x) {
  const int m = static_cast<int>(curve.X.size());
  TDynamicDoubleArray xs(m), fs(m);
  int c = 0;
  for (int k = 0; k < m; ++k) {
    // Of a run of near-equal neighbours only the last is kept, so with ascending X the two-point
    // line below never divides by zero.
    if (k + 1 < m && !(curve.X[k + 1] - curve.X[k] > kSameX)) continue;
    xs[c] = curve.X[k];
    fs[c] = curve.F[k];
    ++c;
  }
  if (c == 0) return 0;
  if (c == 1) return fs[0];
  if (c == 2) return fs[0] + (fs[1] - fs[0]) / (xs[1] - xs[0]) * (x - xs[0]);
  int first = 0, side = 1;
  // The window is the three points from first. With points 0, 1, 2, 3, x = 0.5 gives first 0 and
  // side 1, 1.5 gives first 0 and side 2, and 2.5 gives first 1 and side 2.
  if (!(x < xs[1])) {
    side = 2;
    while (!(first + 3 == c || x <= xs[first + 2])) ++first;
  }
  TDynamicDoubleArray coef(8);
  ThreePointCurve(xs, fs, coef, 8, first, side);
  const double root = (x - coef[5]) * coef[4];
  return coef[3] * std::sqrt(std::max(root, 0.0)) + coef[1] * (x - coef[2]) * (x - coef[2]) + coef[6] * x + coef[7];
}

bool GamSmooth(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, TDynamicDoubleArray& fitted, int df,
               const TDynamicDoubleArray& newX, TDynamicDoubleArray& predicted, bool copyReport) {
  const int n = x.Length();
  if (n < 2) return false;
  // The constant takes one of the n points: a df of 10 with 5 points becomes 4.
  df = std::min(df, n - 1);
  if (df < 1) return false;  // no term to fit
  const auto gam = FitSmooth(x, y, df, copyReport);
  if (!gam) return false;
  Evaluate(*gam, x, fitted, newX, predicted);
  return true;
}

bool GamSmoothWithTests(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, TDynamicDoubleArray& fitted,
                        int df, const TDynamicDoubleArray& newX, TDynamicDoubleArray& predicted, double& linearP,
                        double& nonlinearP, bool copyReport) {
  linearP = nonlinearP = 1;
  const int n = x.Length();
  // Two points leave no df for the term once one is kept for the tests.
  if (n < 3) return false;
  df = std::min(df, n - 2);
  if (df < 1) return false;
  const auto gam = FitSmooth(x, y, df, copyReport);
  if (!gam) return false;
  Evaluate(*gam, x, fitted, newX, predicted);
  linearP = gam->LinearP;
  nonlinearP = gam->NonlinearP;
  return true;
}

// On a false return slope and intercept keep the caller's values, while both probabilities are
// already 1.
bool GamSmoothTests(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, int df, double& slope,
                    double& intercept, double& linearP, double& nonlinearP, bool copyReport) {
  linearP = nonlinearP = 1;
  const int n = x.Length();
  if (n < 3) return false;
  df = std::min(df, n - 2);
  if (df < 1) return false;
  const auto gam = FitSmooth(x, y, df, copyReport);
  if (!gam) return false;
  slope = gam->LinearCoefs[0];
  intercept = gam->Constant[0];
  linearP = gam->LinearP;
  nonlinearP = gam->NonlinearP;
  return true;
}
