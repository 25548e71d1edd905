#include "Loess.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Distributions.h"
#include "ModalUI.h"
#include "Smoothing.h"
#include "Sorting.h"
#include "StringList.h"

namespace {

// The smallest normal double: a median absolute residual below it means the
// fit is exact and every observation keeps full weight.
constexpr double SmallestNormal = std::numeric_limits<double>::min();
// A trimmed spread below this is taken as a constant predictor.
constexpr double NormaliseSpreadFloor = 0.0001;
// Below this many observations an interpolated fit computes the operator
// trace exactly; from it on the trace is approximated.
constexpr int ApproximateTraceFrom = 500;
// Link transforms keep their arguments inside this range.
constexpr double LinkFloor = 0.0001;
constexpr double LinkOddsCeiling = 9999;

}  // namespace

bool TLoess::Fit(const TDynamicDoubleArray& y, const TDynamicDoubleDoublearray& x, double span, int degree,
                 bool normalize, const TDynamicIntegerArray& dropSquare, const TDynamicIntegerArray& parametric,
                 bool gaussian, const std::string& surface, const std::string& statistics,
                 const TDynamicDoubleArray& weights) {
  Failed = false;
  LoadData(x, y);
  if (!weights.Empty()) {
    if (weights.Length() != NObs) {
      ShowMessage("Weights must be given for every observation");
      Failed = true;
      return false;
    }
    for (double w : weights)
      if (!(w >= 0) || !std::isfinite(w)) {
        ShowMessage("Weights must be numbers of at least 0");
        Failed = true;
        return false;
      }
    Weights = weights.Copy();
  }
  Span = span;
  Degree = degree;
  Cell = span * 0.2;
  Normalize = normalize;
  Surface = surface;
  Statistics = statistics;
  for (int j = 0; j < NVars; ++j) {
    DropSquare[j] = j < dropSquare.Length() ? dropSquare[j] : 0;
    Parametric[j] = j < parametric.Length() ? parametric[j] : 0;
  }
  if (gaussian) {
    Family = "gaussian";
    Iterations = 0;
  } else {
    Family = "symmetric";
  }
  if (SameText(TraceMethod, "wait.to.decide")) {
    if (!SameText(Surface, "interpolate"))
      TraceMethod = "exact";
    else
      TraceMethod = NObs >= ApproximateTraceFrom ? "approximate" : "exact";
  }
  CellVertexCount = 1 << NVars;
  if (!(Span > 0)) {
    ShowMessage("zero - width neighborhood. make alpha bigger");
    Span = 0.001;
  }
  NeighbourCount = std::min(NObs, static_cast<int>(std::floor(NObs * Span)));
  if (Degree < 0 || Degree > 2) {
    ShowMessage("only constant, linear, or quadratic local models allowed");
    Degree = 2;
  }
  CoefficientCount = Degree == 0 ? 1 : Degree == 1 ? NVars + 1 : (NVars + 2) * (NVars + 1) / 2;
  if (!SetUp()) {
    ShowMessage("Error normalising data");
    return false;
  }

  const int n = NObs;
  TDynamicDoubleArray residuals(n);
  std::string mode;
  SurfaceStatistics(Surface, Statistics, TraceMethod, mode);
  if (!OperatorFits(mode)) return false;
  // Each pass fits with the prior weights times the bisquare weights of the
  // pass before (1 in the first); RobustnessWeights keeps that product.
  TDynamicDoubleArray bisquare(n);
  for (int i = 0; i < n; ++i) bisquare[i] = 1;
  TDynamicDoubleArray previous;
  RobustnessCutShort = false;
  for (int j = 0; j <= Iterations; ++j) {
    SurfaceStatistics(Surface, j == 0 ? Statistics : "none", TraceMethod, mode);
    for (int i = 0; i < n; ++i) RobustnessWeights[i] = bisquare[i] * Weights[i];
    State = LoessStateSetUp;
    WeightlessNeighbourhood = false;
    FitSurface(RobustnessWeights, mode, Fitted);
    if (Failed && WeightlessNeighbourhood && j > 0) {
      // The bisquare weights of this pass left every observation near some
      // fitting point without weight (a response that grows by orders of
      // magnitude puts the whole of one end beyond six median absolute
      // residuals): there is nothing to fit there, and no robust fit to be
      // had from more passes. The fit stays that of the pass before.
      Failed = false;
      RobustnessCutShort = true;
      Iterations = j - 1;
      bisquare = previous;
      for (int i = 0; i < n; ++i) RobustnessWeights[i] = bisquare[i] * Weights[i];
      State = LoessStateSetUp;
      FitSurface(RobustnessWeights, mode, Fitted);
      if (Failed) return false;
      for (int i = 0; i < n; ++i) residuals[i] = Y[i] - Fitted[i];
      break;
    }
    if (Failed) {
      if (WeightlessNeighbourhood)
        ShowMessage("Every observation near a fitting point has weight 0: make the span bigger");
      return false;
    }
    if (j == 0) Trace = PassTrace;
    for (int i = 0; i < n; ++i) residuals[i] = Y[i] - Fitted[i];
    if (j < Iterations) {
      previous = bisquare.Copy();
      ComputeRobustnessWeights(residuals, n, bisquare);
    }
  }

  TDynamicDoubleArray e = residuals;
  if (Iterations > 0) {
    // The statistics of a robust fit come from a fit to its pseudovalues; the
    // stored surface stays the robust one.
    const TDynamicDoubleArray savedY = Y;
    const std::vector<std::vector<double>> savedValues = VertexValues;
    TDynamicDoubleArray pseudo;
    // The pseudovalues take the bisquare weights alone: the prior weights
    // enter through the scaled residuals (with them twice, a weighted fit's
    // residual scale grew with the size of its weights).
    if (!ComputePseudovalues(Fitted, Weights, pseudo, bisquare)) return false;
    State = LoessStateSetUp;
    Y = pseudo;
    TDynamicDoubleArray pseudoFit(n);
    FitSurface(Weights, mode, pseudoFit);
    Y = savedY;
    VertexValues = savedValues;
    if (Failed) return false;
    e = TDynamicDoubleArray(n);
    for (int i = 0; i < n; ++i) e[i] = pseudo[i] - pseudoFit[i];
  }
  double ss = 0;
  for (int i = 0; i < n; ++i) ss += Weights[i] * e[i] * e[i];
  ENP = 2 * Trace + OneDelta - n;
  ResidualScale = OneDelta > 0 ? std::sqrt(ss / OneDelta) : 0;
  return true;
}

void TLoess::LoadData(const TDynamicDoubleDoublearray& x, const TDynamicDoubleArray& y) {
  NObs = y.Length();
  NVars = x.Length();
  Y = y.Copy();
  LinkTransform(Y);
  X = TDynamicDoubleDoublearray(NVars);
  for (int j = 0; j < NVars; ++j) X[j] = x[j].Copy(0, NObs);
  Weights = TDynamicDoubleArray(NObs);
  for (int i = 0; i < NObs; ++i) Weights[i] = 1;
  Span = 0.75;
  Degree = 2;
  Normalize = true;
  DropSquare = TDynamicIntegerArray(NVars);
  Parametric = TDynamicIntegerArray(NVars);
  Family = "gaussian";
  Surface = "interpolate";
  Statistics = "approximate";
  Cell = 0.2;
  TraceMethod = "wait.to.decide";
  Iterations = 4;
}

bool TLoess::SetUp() {
  const int n = NObs, d = NVars;
  if (SameText(Family, "gaussian")) Iterations = 0;
  if (SameText(TraceMethod, "wait.to.decide")) {
    if (!SameText(Surface, "interpolate"))
      TraceMethod = "exact";
    else
      TraceMethod = n >= ApproximateTraceFrom ? "approximate" : "exact";
  }
  OneDelta = 0;
  TwoDelta = 0;
  RobustnessWeights = TDynamicDoubleArray(n);
  for (int i = 0; i < n; ++i) RobustnessWeights[i] = 1;

  if (Scales.Empty()) {
    Scales = TDynamicDoubleArray(d);
    for (int j = 0; j < d; ++j) {
      double s = 1;
      const int cut = static_cast<int>(std::ceil(0.1 * n));
      // The trimmed spread needs at least two values between the cuts; with
      // fewer (n <= 3) the predictor keeps its units.
      if (Normalize && d > 1 && n - 2 * cut >= 2) {
        TDynamicDoubleArray sorted = X[j].Copy();
        SortDoubles(sorted);
        double sum = 0;
        for (int i = cut; i <= n - cut - 1; ++i) sum += sorted[i];
        const double mean = sum / (n - 2 * cut);
        double ss = 0;
        for (int i = cut; i <= n - cut - 1; ++i) ss += (sorted[i] - mean) * (sorted[i] - mean);
        s = std::sqrt(ss / (n - 2 * cut - 1));
        if (std::fabs(s) < NormaliseSpreadFloor) {
          MessageDlg("Variable not normalised because mean value is zero", TMsgDlgType::mtInformation, mbOK);
          s = 1;
        }
        for (int i = 0; i < n; ++i) X[j][i] /= s;
      }
      Scales[j] = s;
    }
  }

  TDynamicDoubleDoublearray ordered;
  int nonParametric = 0;
  TDynamicIntegerArray squareOrders;
  const bool ok = OrderLoessPredictors(n, d, X, DropSquare, Parametric, ordered, nonParametric, squareOrders);
  X = ordered;
  SquareOrders = squareOrders;
  NonParametricCount = nonParametric;
  if (!ok) return false;
  int dropSum = 0;
  for (int j = 0; j < d; ++j) dropSum += DropSquare[j];
  if (Degree == 1 && dropSum == 1) {
    MessageDlg("Specified the square of a factor predictor to be dropped when degree = 1", TMsgDlgType::mtError,
               mbOK);
    return false;
  }
  LocalParameters = (Degree <= 1 ? d + 1 : (d + 2) * (d + 1) / 2) - dropSum;
  State = LoessStateSetUp;
  return true;
}

namespace {

// The median of a[perm[1..n]] as the robustness steps take it: h-th smallest,
// averaged with the (h-1)-th when n is even. Returns the two order
// statistics' sum and whether there were two.
double MedianOfAbsolute(std::vector<double>& a, int n, bool& twoMiddle) {
  std::vector<int> perm(n + 1);
  for (int i = 1; i <= n; ++i) perm[i] = i;
  auto value = [&](int i) { return a[i]; };
  const int h = n / 2 + 1;
  TLoess::SelectKth(1, n, perm, value, h);
  twoMiddle = n - h + 1 < h;
  if (twoMiddle) {
    TLoess::SelectKth(1, h - 1, perm, value, h - 1);
    return a[perm[h]] + a[perm[h - 1]];
  }
  return a[perm[h]];
}

}  // namespace

void TLoess::ComputeRobustnessWeights(const TDynamicDoubleArray& residuals, int n, TDynamicDoubleArray& weights) {
  if (weights.Length() < n) weights.SetLength(n);
  if (n <= 0) return;
  std::vector<double> a(n + 1);
  for (int i = 1; i <= n; ++i) a[i] = std::fabs(residuals[i - 1]);
  bool two = false;
  const double m = MedianOfAbsolute(a, n, two);
  const double cmad = two ? 3 * m : 6 * m;
  if (cmad < SmallestNormal) {
    for (int i = 0; i < n; ++i) weights[i] = 1;
    return;
  }
  for (int i = 0; i < n; ++i) {
    const double r = a[i + 1];
    if (r > 0.999 * cmad)
      weights[i] = 0;
    else if (r > 0.001 * cmad) {
      const double u = r / cmad;
      weights[i] = (1 - u * u) * (1 - u * u);
    } else
      weights[i] = 1;
  }
}

bool TLoess::ComputePseudovalues(const TDynamicDoubleArray& fitted, const TDynamicDoubleArray& priorWeights,
                                 TDynamicDoubleArray& pseudovalues, const TDynamicDoubleArray& robustnessWeights) {
  const int n = NObs;
  pseudovalues = TDynamicDoubleArray(n);
  if (n <= 0) return false;
  std::vector<double> a(n + 1);
  for (int i = 1; i <= n; ++i) a[i] = std::fabs(Y[i - 1] - fitted[i - 1]) * std::sqrt(priorWeights[i - 1]);
  bool two = false;
  double mad = MedianOfAbsolute(a, n, two);
  if (two) mad /= 2;
  if (mad == 0) mad = 1e-8;
  const double c = (6 * mad) * (6 * mad) / 5;
  std::vector<double> t(n);
  for (int i = 0; i < n; ++i) {
    const double r = Y[i] - fitted[i];
    t[i] = (1 - r * r * priorWeights[i] / c) * std::sqrt(robustnessWeights[i]);
  }
  double sum = 0;
  for (int i = n - 1; i >= 0; --i) sum += t[i];
  if (sum == 0) return false;
  const double ratio = n / sum;
  for (int i = 0; i < n; ++i)
    pseudovalues[i] = fitted[i] + (ratio * robustnessWeights[i]) * (Y[i] - fitted[i]);
  return true;
}

void TLoess::LinkTransform(TDynamicDoubleArray& values) const {
  for (double& y : values) {
    switch (LinkIndex) {
      case 1: {
        const double rest = std::max(1 - y, LinkFloor);
        const double odds = std::clamp(y / rest, LinkFloor, LinkOddsCeiling);
        y = std::log(odds);
        break;
      }
      case 2:
        y = std::log(std::max(y, LinkFloor));
        break;
      case 3:
        y = 1 / y;
        break;
      default:
        break;
    }
  }
}

void TLoess::InverseLink(const TDynamicDoubleArray& values, TDynamicDoubleArray& result) const {
  result = values.Copy();
  for (double& v : result) {
    switch (LinkIndex) {
      case 1:
        v = Logistic(v);
        break;
      case 2:
        v = std::exp(v);
        break;
      case 3:
        v = v < LinkFloor ? 10000 : 1 / v;
        break;
      default:
        break;
    }
  }
}
