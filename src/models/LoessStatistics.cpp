// The statistics of a LOESS surface: the operator trace, delta1 and delta2,
// exact from the operator matrix or approximated from the trace.
#include <algorithm>
#include <cmath>

#include "JobControl.h"
#include "Loess.h"
#include "MemoryBudget.h"
#include "ModalUI.h"
#include "StringList.h"

namespace {

// Coefficients of the delta approximations: rows of three (c1, c2, c3) for
// d = 1..4; delta1 degree 1, delta1 degree 2, delta2 degree 1, delta2 degree 2.
constexpr double DeltaCoefficients[49] = {
    0,  // element 0 unused
    0.297162,  0.380266,  0.5886043, 0.4263766, 0.3346498, 0.6271053, 0.5241198, 0.3484836, 0.6687687,
    0.6338795, 0.4076457, 0.7207693, 0.1611761, 0.3091323, 0.4401023, 0.2939609, 0.3580278, 0.5555741,
    0.397239,  0.4171278, 0.6293196, 0.4675173, 0.469907,  0.6674802, 0.2848308, 0.2254512, 0.2914126,
    0.5393624, 0.251723,  0.389897,  0.7603231, 0.2969113, 0.474013,  0.9664956, 0.3629838, 0.5348889,
    0.207567,  0.2822574, 0.2369957, 0.3911566, 0.2981154, 0.3623232, 0.5508869, 0.3501989, 0.4371032,
    0.7002667, 0.4291632, 0.493037};

// Knots of the correction exponent's cubic Hermite interpolant: position,
// value, slope.
struct TKnot {
  double X, Value, Slope;
};
// Positions must rise, as DeltaCorrection searches them in order. They reach just past 0 and 1, so
// a z clamped to 0..1 stays inside them.
constexpr TKnot CorrectionKnots[10] = {
    {-0.005, -0.090572, 4.4844},    {0.1204, 0.095807, -0.7978},  {0.2017, 0.026152, -0.7286},
    {0.2815, -0.031926, -0.4457},   {0.3705, -0.053718, -0.3495}, {0.4536, -0.06417, 0.032813},
    {0.5591, -0.058387, 0.1611},    {0.7132, -0.020636, 0.335},   {0.8751, 0.040172, -0.041032},
    {1.005, -0.010856, -0.7736}};

// Number of terms of a full polynomial in d variables: 1, 3 and 6 for degrees 0, 1 and 2 when d =
// 2.
int FullCoefficients(int degree, int d) { return degree == 0 ? 1 : degree == 1 ? d + 1 : (d + 2) * (d + 1) / 2; }

}  // namespace

// Joins the three settings into the mode string that FitSurface branches on. The trace method
// counts only for an interpolated surface with approximate statistics; an unrecognised setting
// leaves mode as the caller passed it.
void TLoess::SurfaceStatistics(const std::string& surface, const std::string& statistics,
                               const std::string& traceMethod, std::string& mode) {
  if (SameText(surface, "interpolate")) {
    if (SameText(statistics, "none"))
      mode = "interpolate/none";
    else if (SameText(statistics, "exact"))
      mode = "interpolate/exact";
    else if (SameText(statistics, "approximate")) {
      if (SameText(traceMethod, "approximate"))
        mode = "interpolate/2.approx";
      else if (SameText(traceMethod, "exact"))
        mode = "interpolate/1.approx";
    }
  } else if (SameText(surface, "direct")) {
    if (SameText(statistics, "none"))
      mode = "direct/none";
    else if (SameText(statistics, "exact"))
      mode = "direct/exact";
    else if (SameText(statistics, "approximate"))
      mode = "direct/approximate";
  }
}

// The none modes and interpolate/2.approx fit with w; the others need the operator or its trace,
// use the prior weights in Weights and ignore w. A string that matches no mode does nothing.
void TLoess::FitSurface(const TDynamicDoubleArray& w, const std::string& mode, TDynamicDoubleArray& fitted) {
  const int n = NObs, d = NVars;
  TLoessOperator l;
  if (mode == "interpolate/none") {
    BuildKdTree(w, false, false);
    if (!Failed) EvaluateSurface(X, fitted);
  } else if (mode == "direct/none") {
    FitDirect(w, n, fitted, 0, l, X);
  } else if (mode == "interpolate/1.approx") {
    BuildKdTree(Weights, true, true);
    if (Failed) return;
    EvaluateSurface(X, fitted);
    ApproximateDeltas(n, d, PassTrace, LocalParameters, 0);
  } else if (mode == "interpolate/2.approx") {
    BuildKdTree(w, false, false);
    if (Failed) return;
    EvaluateSurface(X, fitted);
    double trace = 0;
    ApproximateTrace(LocalParameters, d, Span, trace);
    PassTrace = trace;
    ApproximateDeltas(n, d, trace, LocalParameters, 0);
  } else if (mode == "interpolate/exact") {
    BuildKdTree(Weights, true, true);
    if (Failed) return;
    OperatorAtPoints(n, X, l);
    ExactDeltas(n, l);
    EvaluateSurface(X, fitted);
  } else if (mode == "direct/exact") {
    FitDirect(Weights, n, fitted, 2, l, X);
    if (Failed) return;
    ExactDeltas(n, l);
  } else if (mode == "direct/approximate") {
    FitDirect(Weights, n, fitted, 1, l, X);
    if (Failed) return;
    double trace = 0;
    // In this mode element 0 of each row is that row's share of the trace, unlike the full rows of
    // the exact mode.
    for (int i = n - 1; i >= 0; --i) trace += l[i][0];
    PassTrace = trace;
    ApproximateDeltas(n, d, trace, LocalParameters, 0);
  }
}

void TLoess::ApproximateDeltas(int n, int d, double trace, int tau, int singularFits) {
  int dk1 = 0, dk2 = 0;
  double d1a = 0, d2a = 0, d1b = 0, d2b = 0;
  DeltaApproximation(trace, n, 1, tau, d, singularFits, dk1, d1a, d2a);
  DeltaApproximation(trace, n, 2, tau, d, singularFits, dk2, d1b, d2b);
  // The results for degrees 1 and 2 are blended by where tau lies between their term counts. For d
  // = 2 these are 3 and 6, so tau = 5 gives alpha = 2/3. The divisor equals d (d + 1) / 2 and is
  // not 0 for d >= 1.
  const double alpha = static_cast<double>(tau - dk1) / (dk2 - dk1);
  OneDelta = (1 - alpha) * d1a + alpha * d1b;
  TwoDelta = (1 - alpha) * d2a + alpha * d2b;
}

void TLoess::DeltaApproximation(double trace, int n, int degree, int tau, int d, int singularFits, int& dk,
                                double& delta1, double& delta2) {
  dk = FullCoefficients(degree, d);
  const double corx = std::sqrt(static_cast<double>(tau) / n);
  double z;
  if (trace <= 0) {
    // No trace to approximate from: the limit of a vanishing trace.
    z = 1;
  } else if (corx >= 1) {
    // As many local parameters as observations: no smoothing at all.
    z = 0;
  } else {
    // z is 1 when the trace equals tau and 0 when it equals n. With n = 100, tau = 4 and trace =
    // 16, corx is 0.2 and z = (0.5 - 0.2) / 0.8 = 0.375. The messages do not stop the computation;
    // it goes on with the clamped z.
    z = (std::sqrt(tau / trace) - corx) / (1 - corx);
    if (singularFits == 0 && z > 1) ShowMessage("Trace out of range: trL<k");
    if (z < 0) ShowMessage("Trace out of range: trL>n");
  }
  z = std::min(std::max(z, 0.0), 1.0);
  const double c4 = std::exp(DeltaCorrection(z));
  // At z = 0 or z = 1 one of the powers is 0 and the result is n - trace. Beyond d = 4 each
  // coefficient continues linearly by the step from the d = 3 row to the d = 4 row, so d = 6 adds
  // that step twice.
  auto delta = [&](int i) {
    double c[3];
    for (int j = 0; j < 3; ++j) {
      c[j] = DeltaCoefficients[i + j];
      if (d > 4) c[j] += (d - 4) * (DeltaCoefficients[i + j] - DeltaCoefficients[i + j - 3]);
    }
    return n - trace * std::exp(c[0] * std::pow(z, c[1]) * std::pow(1 - z, c[2]) * c4);
  };
  // Each block holds four rows of three, so degree 2 starts 12 elements after degree 1, and delta2
  // lies 24 after delta1. For d = 2 and degree 2, i = 1 + 3 * 5 = 16 and delta2 reads from 40.
  const int i = 1 + 3 * (std::min(d, 4) - 1 + 4 * (degree - 1));
  delta1 = delta(i);
  delta2 = delta(i + 24);
}

double TLoess::DeltaCorrection(double z) {
  // The cubic Hermite interpolant through the knots; outside them the end
  // pieces are held at their ends, as the one-dimensional tree would.
  int i = 0;
  while (i < 8 && z > CorrectionKnots[i + 1].X) ++i;
  const TKnot& a = CorrectionKnots[i];
  const TKnot& b = CorrectionKnots[i + 1];
  const double width = b.X - a.X;
  const double h = std::clamp((z - a.X) / width, 0.0, 1.0);
  const double phi0 = (1 - h) * (1 - h) * (1 + 2 * h), phi1 = h * h * (3 - 2 * h);
  const double psi0 = h * (1 - h) * (1 - h), psi1 = h * h * (h - 1);
  // Slopes are per unit of z while h runs over 0..1, hence the factor width. At a knot only its
  // value remains: z = 0.1204 gives h = 1 and the result 0.095807.
  return phi0 * a.Value + phi1 * b.Value + (psi0 * a.Slope + psi1 * b.Slope) * width;
}

void TLoess::ApproximateTrace(int tau, int d, double span, double& trace) const {
  int dk1 = 0, dk2 = 0;
  double t1 = 0, t2 = 0;
  TraceForDegree(1, d, span, dk1, t1);
  TraceForDegree(2, d, span, dk2, t2);
  const double alpha = static_cast<double>(tau - dk1) / (dk2 - dk1);
  trace = (1 - alpha) * t1 + alpha * t2;
}

void TLoess::TraceForDegree(int degree, int d, double span, int& dk, double& trace) {
  dk = FullCoefficients(degree, d);
  const double g1 = (-0.08125 * d + 0.13) * d + 1.05;
  // This is dk * g1 / span for a span below g1, and plain dk from there on. For d = 2, g1 = 0.985,
  // so degree 1 with span 0.5 gives 3 * 1.97 = 5.91.
  trace = dk * (1 + std::max(0.0, (g1 - span) / span));
}

void TLoess::ExactDeltas(int n, TLoessOperator& l) {
  // With A = L - I (formed in place) and C = A A^T: delta1 = trace(C) and,
  // C being symmetric, delta2 = trace(C^2) = the sum of its squared
  // entries. C is summed entry by entry, never stored: the operator is the
  // only n x n matrix a fit holds.
  double trace = 0;
  // The trace must be read before 1 is taken off the diagonal. Afterwards l no longer holds the
  // operator, so a caller that needs L must use it first.
  for (int i = 0; i < n; ++i) {
    trace += l[i][i];
    l[i][i] -= 1;
  }
  double delta1 = 0, delta2 = 0;
  for (int i = 0; i < n; ++i) {
    JobCheckpoint();
    const double* ai = l[i];
    double offDiagonal = 0;
    // Only entries of C left of the diagonal are computed; doubling their squares below covers the
    // other half. For L with rows (0.75, 0.25) and (0.25, 0.75), the entries of C are 0.125 or
    // -0.125, delta1 is 0.25 and delta2 is 0.0625.
    for (int j = 0; j < i; ++j) {
      const double* aj = l[j];
      double sum = 0;
      for (int t = 0; t < n; ++t) sum += ai[t] * aj[t];
      offDiagonal += sum * sum;
    }
    double diagonal = 0;
    for (int t = 0; t < n; ++t) diagonal += ai[t] * ai[t];
    delta1 += diagonal;
    delta2 += diagonal * diagonal + 2 * offDiagonal;
  }
  PassTrace = trace;
  OneDelta = delta1;
  TwoDelta = delta2;
}

uint64_t TLoess::OperatorBytes(uint64_t rows, uint64_t columns) {
  // One block (TLoessOperator): the matrix and its allocation's header.
  constexpr uint64_t header = 16;
  const uint64_t matrix = MatrixBytes(rows, columns);
  // Saturates instead of wrapping round, so that adding the header cannot make a huge need look
  // small to the memory check.
  return matrix > UINT64_MAX - header ? UINT64_MAX : matrix + header;
}

bool TLoess::OperatorFitsInMemory(int n, const std::string& mode) {
  if (mode != "direct/exact" && mode != "interpolate/exact") return true;
  const uint64_t need = OperatorBytes(static_cast<uint64_t>(n), static_cast<uint64_t>(n));
  if (MemoryAllows(need)) return true;
  MessageDlg("Exact statistics for " + std::to_string(n) + " observations need " + MemorySizeText(need) +
                 " of memory, more than the " + MemorySizeText(AvailableMemoryBytes()) +
                 " this computer has free\rChoose Approximate statistics for data of this size",
             TMsgDlgType::mtError, mbOK);
  return false;
}

// Turns a refusal into the Failed state that the fitting steps test; the message has already been
// shown by then.
bool TLoess::OperatorFits(const std::string& mode) {
  if (OperatorFitsInMemory(NObs, mode)) return true;
  Failed = true;
  return false;
}
