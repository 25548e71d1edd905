// Prediction from a fitted or stored LOESS surface, with standard errors
// and pointwise confidence limits.
#include <cmath>

#include "Loess.h"
#include "LoessQuantiles.h"
#include "MemoryBudget.h"
#include "ModalUI.h"
#include "Smoothing.h"
#include "StringList.h"

void TLoess::Predict(const TDynamicDoubleDoublearray& points, bool withSE, TDynamicDoubleArray& fit,
                     TDynamicDoubleArray& se) {
  const int d = NVars, n = NObs;
  const int m = points.Length() > 0 ? points[0].Length() : 0;
  se = TDynamicDoubleArray();
  TDynamicDoubleDoublearray scaled(points.Length());
  for (int j = 0; j < points.Length(); ++j) {
    scaled[j] = points[j].Copy();
    if (j < Scales.Length())
      for (double& v : scaled[j]) v /= Scales[j];
  }
  if (withSE && !MemoryAllows(OperatorBytes(static_cast<uint64_t>(m), static_cast<uint64_t>(n)))) {
    MessageDlg("Standard errors at " + std::to_string(m) + " points of " + std::to_string(n) + " observations need " +
                   MemorySizeText(OperatorBytes(static_cast<uint64_t>(m), static_cast<uint64_t>(n))) +
                   " of memory, more than this computer has free",
               TMsgDlgType::mtError, mbOK);
    Failed = true;
    return;
  }
  TDynamicDoubleDoublearray ordered;
  int nonParametric = 0;
  TDynamicIntegerArray squareOrders;
  TLoessOperator l;
  bool haveOperator = false;
  if (points.Length() == d &&
      OrderLoessPredictors(m, d, scaled, DropSquare, Parametric, ordered, nonParametric, squareOrders)) {
    // A model read from a file keeps no fitting order; the ordering gives it.
    SquareOrders = squareOrders;
    NonParametricCount = nonParametric;
    if (SameText(Surface, "interpolate")) {
      EvaluateSurface(ordered, fit);
      if (withSE && !Failed) {
        if (!EnsureVertexOperator()) return;
        OperatorAtPoints(m, ordered, l);
        haveOperator = true;
      }
    } else {
      if (withSE) {
        FitDirect(Weights, m, fit, 2, l, ordered);
        haveOperator = !Failed;
        if (SameText(Family, "symmetric")) FitDirect(RobustnessWeights, m, fit, 0, l, ordered);
      } else {
        FitDirect(RobustnessWeights, m, fit, 0, l, ordered);
      }
    }
  } else if (points.Length() != d) {
    MessageDlg("Model error in number of variables", TMsgDlgType::mtError, mbOK);
    Failed = true;
  }
  if (haveOperator) {
    // An observation of prior weight w has variance sigma^2 / w: the
    // prediction's variance is sigma^2 times the sum of L_pj^2 / w_j. One of
    // weight 0 has no say in any local fit (its column of L is 0) and adds
    // nothing.
    se = TDynamicDoubleArray(m);
    for (int p = 0; p < m; ++p) {
      double sum = 0;
      for (int j = 0; j < n; ++j)
        if (Weights[j] > 0) sum += l[p][j] * l[p][j] / Weights[j];
      se[p] = ResidualScale * std::sqrt(sum);
    }
  }
  TDynamicDoubleArray onResponseScale;
  InverseLink(fit, onResponseScale);
  fit = onResponseScale;
}

bool TLoess::EnsureVertexOperator() {
  if (OperatorStored || !SameText(Surface, "interpolate")) return true;
  // The operator comes from a build with the prior weights; the surface keeps
  // the vertex values of the fit (robust ones for the symmetric family).
  const std::vector<std::vector<double>> fitted = VertexValues;
  BuildKdTree(Weights, false, true);
  VertexValues = fitted;
  return !Failed;
}

void TLoess::ConfidenceLimits(const TDynamicDoubleArray& fit, const TDynamicDoubleArray& se, int n, double level,
                              TDynamicDoubleArray& upper, TDynamicDoubleArray& lower) const {
  upper = TDynamicDoubleArray(n);
  lower = TDynamicDoubleArray(n);
  // Without statistics there are no degrees of freedom: the band has no width.
  const double t =
      TwoDelta > 0 ? StudentTQuantile(OneDelta * OneDelta / TwoDelta, 1 - (1 - level) / 2) : 0.0;
  for (int i = 0; i < n; ++i) {
    const double half = i < se.Length() ? t * se[i] : 0.0;
    upper[i] = fit[i] + half;
    lower[i] = fit[i] - half;
  }
}

void TLoess::UnscaleX(TDynamicDoubleDoublearray& x) {
  if (x.Length() != NVars) {
    ShowMessage("Error in number of variables set");
    Failed = true;
    return;
  }
  if (NVars > 0 && x[0].Length() != NObs) {
    ShowMessage("Error in array size");
    Failed = true;
    return;
  }
  for (int j = 0; j < NVars; ++j)
    for (int i = 0; i < NObs; ++i) x[j][i] = Scales[j] * X[j][i];
}
