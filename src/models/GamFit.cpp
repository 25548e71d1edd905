// Fitting of the additive model: local scoring around backfitting, the
// pivoted QR decomposition of the weighted model matrix and the
// covariances. Arrays are indexed from 1 (element 0 a spare slot; column 0
// of the model matrix holds the response), see GamArrays.h.
#include <algorithm>
#include <cmath>
#include <vector>

#include "AllDefs.h"
#include "Gam.h"
#include "GamData.h"
#include "JobControl.h"
#include "ModalUI.h"

namespace {

// A column is aliased when less than this share of its own weighted norm is
// left after the earlier columns are taken out. Relative, so that neither a
// predictor on a small scale nor a binomial fit whose means near 0 or 1
// give every weight a small value counts as aliased.
constexpr double kQrTolerance = 1e-7;
constexpr double kSmoothDFScale = 1.25;   // df asked of a term -> the smoother's target
constexpr double kSmoothDFShift = 0.5;
constexpr double kNoResidualDF = 1e-8;    // residual df used when none is left
constexpr double kZeroResidualDF = 1e-14;  // below this the smooth variances are not formed
// Quasi-complete separation: a binomial mean this close to its 0 or 1
// response counts as gone to it; a tied row whose part outside the span of
// the earlier ones is below this share of its size adds no direction; a
// linear predictor along the separating direction within the first share of
// the largest linear predictor counts as 0 (rounding), and the direction
// must move some observation by the second share of it.
constexpr double kSeparatedMean = 1e-3;
constexpr double kTiedRankTolerance = 1e-9;
constexpr double kSeparationRounding = 1e-9;
constexpr double kSeparationShare = 1e-3;
// Scaling thresholds of the Euclidean norm (the published BLAS routine).
constexpr double kNormLow = 8.232e-11;
constexpr double kNormHigh = 1.304e19;

// Euclidean norm of x[first..last]; scaled when an element is too small or
// too large to square safely.
double Dnrm2(const double* x, int first, int last) {
  const int n = last - first + 1;
  if (n < 1) return 0;
  double sum = 0;
  bool plain = true;
  const double high = kNormHigh / n;
  for (int i = first; i <= last; ++i) {
    const double a = std::fabs(x[i]);
    if (a != 0 && (a < kNormLow || a > high)) {
      plain = false;
      break;
    }
    sum += a * a;
  }
  if (plain) return std::sqrt(sum);
  double scale = 0, ssq = 1;
  for (int i = first; i <= last; ++i) {
    const double a = std::fabs(x[i]);
    if (a == 0) continue;
    if (scale < a) {
      ssq = 1 + ssq * (scale / a) * (scale / a);
      scale = a;
    } else {
      ssq += (a / scale) * (a / scale);
    }
  }
  return scale * std::sqrt(ssq);
}

double Ddot(const double* x, const double* y, int first, int last) {
  double s = 0;
  for (int i = first; i <= last; ++i) s += x[i] * y[i];
  return s;
}

void Daxpy(double a, const double* x, double* y, int first, int last) {
  if (a == 0) return;
  for (int i = first; i <= last; ++i) y[i] += a * x[i];
}

// Sum of w (a - b)^2 over sum of w, 0 without weight.
double WeightedMeanSquareDifference(int n, const double* a, const double* b, const double* w) {
  double s = 0, sw = 0;
  for (int i = 1; i <= n; ++i) {
    s += w[i] * (a[i] - b[i]) * (a[i] - b[i]);
    sw += w[i];
  }
  return sw > 0 ? s / sw : 0;
}

}  // namespace

TGam::TGam() = default;

TGam::~TGam() = default;

void TGam::AddReportLine(const TReportLine& line, TResultLineKind kind) {
  if (!Refitting) Report.Add(line, kind);
}

// --- Fit and Refit -----------------------------------------------------------------

bool TGam::PrepareAndScore(bool& scored) {
  scored = false;
  if (!Data || !CheckSpecification(*Data, NObs, NTerms, NVar, NSmooth)) return false;
  const int n = NObs, p = NTerms, k = NSmooth;
  for (auto* v : {&Response, &Denominator, &PriorWeights, &Mu, &Eta, &WorkingResponse, &WorkingWeights, &LinearFit})
    v->Resize(n);
  Censoring.Resize(n);
  for (auto* v : {&Coefficients, &TermDF}) v->Resize(p);
  TermVariable.Resize(p);
  TermKind.Resize(p);
  TermSuffix.Resize(p);
  VariableKind.Resize(NVar);
  ModelMatrix.Resize(n, p);
  Covariance.Resize(p, p);
  SmoothFits.Resize(n, k);
  SmoothVariance.Resize(n, k);
  GroupLeverage.Resize(n + 1, k);
  GroupIndex.Resize(n, k);
  SmoothDF.Resize(k);
  SmoothSpar.Resize(k);
  SmoothTermIndex.Resize(k);
  DistinctCount.Resize(k);
  Levels.clear();
  MissingCode = 9999;
  DataCopy.Resize(n, NVar);
  for (int i = 1; i <= n; ++i)
    for (int v = 1; v <= NVar; ++v) DataCopy(i, v) = Data->Data[i - 1][v - 1];
  if (!ReadModelVariables()) return false;
  if (Intercept)
    for (int i = 1; i <= n; ++i) ModelMatrix(i, TermCount + 1) = 1;
  int s = 0;
  for (int t = 1; t <= p; ++t) {
    if (TermDF[t] > 1) {
      SmoothTermIndex[++s] = t;
      SmoothDF[s] = (TermDF[t] + kSmoothDFShift) / kSmoothDFScale;
    }
  }
  for (int j = 1; j <= k; ++j) SmoothSpar[j] = 0;
  if (!SetUpSmoothers()) return false;
  ImputeMissingPredictors();
  scored = LocalScoring();
  return true;
}

void TGam::ComputeDegreesOfFreedom() {
  for (int k = 1; k <= NSmooth; ++k) {
    SmoothDF[k] = SmoothDF[k] * kSmoothDFScale - kSmoothDFShift;
    TermDF[SmoothTermIndex[k]] = SmoothDF[k];
  }
  const int terms = Intercept ? NTerms - 1 : NTerms;
  DFSum = 0;
  for (int t = 1; t <= terms; ++t) DFSum += TermDF[t];
  if (Intercept && Family != "cox ") DFSum += 1;
  ResidualDF = NObs - DFSum;
  for (int i = 1; i <= NObs; ++i)
    if (PriorWeights[i] == 0) ResidualDF -= 1;
}

void TGam::SetDispersion() {
  const bool countFamily = Family == "binom" || Family == "poiss";
  if ((countFamily || Family == "cox ") && !EstimateDispersion)
    Dispersion = 1;
  else if (!PearsonDispersion || !countFamily)
    Dispersion = ResidualDeviance / ResidualDF;
  else
    Dispersion = PearsonChiSquare(Family, Response, Mu, NObs, &PriorWeights, &Denominator) / ResidualDF;
}

bool TGam::Fit(bool copyReport) {
  bool scored = false;
  SavedDF = DF;
  if (!PrepareAndScore(scored) || !scored) return false;
  ComputeDegreesOfFreedom();
  if (ResidualDF <= 0) {
    MessageDlg("Zero degrees of freedom\rReduce degrees of freedom or number of variables", TMsgDlgType::mtError,
               mbOK);
    ResidualDF = kNoResidualDF;
  }
  SetDispersion();
  const int terms = Intercept ? NTerms - 1 : NTerms;
  TermNames.assign(terms, "");
  for (int t = 1; t <= terms; ++t) {
    TermNames[t - 1] = Names[TermVariable[t]];
    if (!TermSuffix[t].empty()) TermNames[t - 1] += " " + TermSuffix[t];
  }
  TResultLog classification;
  BuildTermResults(classification);
  BuildPartialResiduals();
  WriteReport();
  TestNonlinearity();
  if (copyReport)
    for (int i = 0; i < classification.Count(); ++i)
      AddReportLine(TReportLine::Markup(classification[i]), classification.Kind(i));
  return true;
}

double TGam::Refit() {
  bool scored = false;
  Refitting = true;
  const bool prepared = PrepareAndScore(scored);
  Refitting = false;
  if (!prepared) return 0;
  const double deviance = ResidualDeviance;
  ComputeDegreesOfFreedom();
  if (ResidualDF <= 0) ResidualDF = kNoResidualDF;
  SetDispersion();
  return deviance;
}

// --- Local scoring and backfitting --------------------------------------------------

bool TGam::LocalScoring() {
  const int n = NObs;
  const bool cox = Family == "cox ";
  if (Family == "gauss" && Link == "ident") LocalScoringMaxIter = 1;
  double dev, mean = 0;
  if (!cox) {
    double sum = 0, sumw = 0;
    for (int i = 1; i <= n; ++i) {
      sum += PriorWeights[i] * Denominator[i] * Response[i];
      sumw += PriorWeights[i] * Denominator[i];
    }
    mean = sumw != 0 ? sum / sumw : 0;
    for (int i = 1; i <= n; ++i) Mu[i] = mean;
    dev = Deviance(n, Mu, Response, PriorWeights, Denominator);
    StartValues();
  } else {
    CoxRiskSets();
    dev = CoxDeviance();
  }
  // The model without the constant is compared with the empty model (a
  // linear predictor of 0), the model with it with the constant alone.
  NullDeviance = !cox && !Intercept ? EmptyModelDeviance() : dev;
  double devOld = 10 * dev + 10;
  int j = 0;
  BackfittingIterations = 0;
  StoppedAtEdge = false;
  // The last fit inside the family's range, to step back towards when an
  // iteration of the identity link leaves it, as glm halves towards its
  // last valid coefficients. The first is the constant alone at the mean
  // response, glm's fit from start (mean, 0, ...): the start values are
  // means, not a fit, and a step cut back towards them kept their shape.
  TScoringState valid;
  const bool bounded = !cox && RangeBounded();
  bool haveValid = false;
  if (bounded && Intercept) {
    KeepScoringState(valid);
    valid.Coefficients.Resize(NTerms);
    valid.Coefficients[NTerms] = mean;
    valid.Eta.Resize(n, mean);
    valid.Linear.Resize(n, mean);
    valid.Smooth.Resize(n, NSmooth);
    const TVec1<double> startMu = Mu;
    Mu.Resize(n, mean);
    haveValid = OutsideRange() == 0;
    Mu = startMu;
  }
  while (std::fabs((devOld - dev) / devOld) > LocalScoringThreshold && j < LocalScoringMaxIter) {
    JobCheckpoint();
    ++j;
    if (!cox) {
      for (int i = 1; i <= n; ++i) {
        WorkingResponse[i] = LinkDerivative(Mu[i]) * (Response[i] - Mu[i]) + Eta[i];
        WorkingWeights[i] = WorkingWeight(Denominator[i], Mu[i], PriorWeights[i]);
      }
    } else {
      CoxWorkingValues();
    }
    Rank = 0;
    int passes = 0;
    if (!Backfit(passes)) return false;
    BackfittingIterations += passes;
    LinkInverse(n, Eta, Mu);
    if (bounded) {
      // As glm does: a step that leaves the range is halved back towards
      // the last means inside it, as often as an iteration is allowed; a
      // fit ended by such a step stopped at the range's edge.
      int outside = OutsideRange();
      const bool cut = outside > 0;
      for (int halvings = 0; haveValid && outside > 0 && halvings < LocalScoringMaxIter; ++halvings) {
        HalveTowards(valid);
        LinkInverse(n, Eta, Mu);
        outside = OutsideRange();
      }
      if (outside > 0) {
        ReportLeftRange(outside);
        return false;
      }
      StoppedAtEdge = cut;
      KeepScoringState(valid);
      haveValid = true;
    }
    devOld = dev;
    dev = cox ? CoxDeviance() : Deviance(n, Mu, Response, PriorWeights, Denominator);
  }
  if (j > 0) FactorAtFinalMeans();
  ComputeCovariance();
  ResidualDeviance = dev;
  LocalScoringIterations = j;
  // One pass is the exact fit of the normal family with the identity link.
  Converged = (Family == "gauss" && Link == "ident") || !(std::fabs((devOld - dev) / devOld) > LocalScoringThreshold);
  CheckSeparation();
  return true;
}

bool TGam::RangeBounded() const {
  // Only the identity link can leave the family's range: the others map
  // every linear predictor inside it. A mean at or below 0 (or, binomial, at
  // or above 1) has no variance to weigh its row by, and the weights that
  // follow made the design look rank-deficient.
  return Link == "ident" && (Family == "poiss" || Family == "binom" || Family == "gamma");
}

const char* TGam::RangeFamilyName() const {
  return Family == "binom" ? "binomial" : Family == "poiss" ? "Poisson" : "gamma";
}

int TGam::OutsideRange() const {
  const bool binomial = Family == "binom";
  for (int i = 1; i <= NObs; ++i)
    if (PriorWeights[i] > 0 && !(Mu[i] > 0 && (!binomial || Mu[i] < 1))) return i;
  return 0;
}

void TGam::KeepScoringState(TScoringState& state) const {
  state.Eta = Eta;
  state.Linear = LinearFit;
  state.Coefficients = Coefficients;
  state.Smooth = SmoothFits;
}

void TGam::HalveTowards(const TScoringState& state) {
  const auto halve = [](TVec1<double>& v, const TVec1<double>& old) {
    for (int i = 1; i <= v.High() && i <= old.High(); ++i) v[i] = (v[i] + old[i]) / 2;
  };
  halve(Eta, state.Eta);
  halve(LinearFit, state.Linear);
  halve(Coefficients, state.Coefficients);
  for (int k = 1; k <= SmoothFits.Cols() && k <= state.Smooth.Cols(); ++k)
    for (int i = 1; i <= SmoothFits.Rows() && i <= state.Smooth.Rows(); ++i)
      SmoothFits(i, k) = (SmoothFits(i, k) + state.Smooth(i, k)) / 2;
}

void TGam::ReportLeftRange(int i) {
  const bool binomial = Family == "binom";
  const char* family = RangeFamilyName();
  AddReportLine(TReportLine("Error: the iterations took the fitted mean of ")
                << ObservationName(i)
                << TReportLine::Markup(binomial ? " outside 0 to 1" : " to 0 or below") << ", where the "
                << TReportLine::Markup(family)
                << " family has no mean, and halving their steps found no fit inside its range: the identity link "
                   "cannot fit these data"
                << TReportLine::Markup(binomial ? " (the logistic link keeps every mean between 0 and 1)"
                                                : " (the logarithmic link keeps every mean above 0)"));
}

double TGam::EmptyModelDeviance() {
  // The mean at a linear predictor of 0; a mean outside the family's range
  // (an inverse link's infinite one, a count or gamma mean of 0, a binomial
  // one of 0 or 1) has an infinite deviance: the comparison does not exist.
  const double mean = Link == "ident" ? 0 : Link == "logit" ? 0.5 : Link == "logar" ? 1 : HUGE_VAL;
  const bool inRange = std::isfinite(mean) && (Family == "gauss" || mean > 0) && (Family != "binom" || mean < 1);
  if (!inRange) return HUGE_VAL;
  TVec1<double> empty(NObs);
  for (int i = 1; i <= NObs; ++i) empty[i] = mean;
  return Deviance(NObs, empty, Response, PriorWeights, Denominator);
}

// The last QR was taken with the working weights of the means before the
// last update; the covariance of the estimates is that of the fitted means,
// so the weighted model matrix is factored once more with their weights.
// Should those weights leave a column aliased (means all but at 0 or 1),
// the last factor is kept.
void TGam::FactorAtFinalMeans() {
  const int n = NObs;
  const TVec1<double> lastWeights = WorkingWeights;
  if (Family == "cox ") {
    const TVec1<double> lastResponse = WorkingResponse;
    CoxWorkingValues();
    WorkingResponse = lastResponse;
  } else {
    for (int i = 1; i <= n; ++i) WorkingWeights[i] = WorkingWeight(Denominator[i], Mu[i], PriorWeights[i]);
  }
  const TMat1<double> lastQ = Q;
  const TVec1<double> lastAux = QrAux, lastRoot = RootWeight, lastInverseRoot = InverseRootWeight;
  const TVec1<int> lastPivot = Pivot;
  const int lastRank = Rank;
  SetRootWeights();
  FactorWeightedModelMatrix();
  if (Rank < NTerms) {
    WorkingWeights = lastWeights;
    Q = lastQ;
    QrAux = lastAux;
    RootWeight = lastRoot;
    InverseRootWeight = lastInverseRoot;
    Pivot = lastPivot;
    Rank = lastRank;
  }
}

void TGam::SetRootWeights() {
  const int n = NObs;
  const double* w = WorkingWeights.Data();
  RootWeight.Resize(n);
  InverseRootWeight.Resize(n);
  for (int i = 1; i <= n; ++i) {
    RootWeight[i] = w[i] > 0 ? std::sqrt(w[i]) : 0;
    InverseRootWeight[i] = w[i] > 0 ? 1 / RootWeight[i] : 0;
  }
}

void TGam::FactorWeightedModelMatrix() {
  const int n = NObs, p = NTerms;
  Q.Resize(n, p);
  Pivot.Resize(p);
  for (int j = 1; j <= p; ++j) {
    Pivot[j] = j;
    const double* x = ModelMatrix.Col(j);
    double* q = Q.Col(j);
    for (int i = 1; i <= n; ++i) q[i] = x[i] * RootWeight[i];
  }
  QRDecompose(kQrTolerance);
}

void TGam::CheckSeparation() {
  Separated = QuasiSeparated = false;
  OneClass = -1;
  if (Family != "binom") return;
  double highestZero = -HUGE_VAL, lowestOne = HUGE_VAL;
  bool between = false;  // a share strictly between 0 and 1 (counts out of a denominator)
  for (int i = 1; i <= NObs; ++i) {
    if (PriorWeights[i] <= 0) continue;
    if (Response[i] == 0)
      highestZero = std::max(highestZero, Eta[i]);
    else if (Response[i] == 1)
      lowestOne = std::min(lowestOne, Eta[i]);
    else
      between = true;
  }
  const bool zeros = highestZero > -HUGE_VAL, ones = lowestOne < HUGE_VAL;
  if (!zeros && !ones) return;
  if (!between && !(zeros && ones)) {
    OneClass = ones ? 1 : 0;
    return;
  }
  // Shares between 0 and 1 are never separated: they stay tied, and the
  // rows of share 0 or 1 around them may still be split off.
  Separated = !between && highestZero < lowestOne;
  if (!Separated) Separated = QuasiSeparated = QuasiCompletelySeparated();
}

// The means at a response of 0 or 1 (within kSeparatedMean of it) are the
// candidates for separation, the others (shares between 0 and 1 among
// them) are tied. The linear estimates less
// their part in the span of the tied observations' rows give a direction b
// with Xb = 0 at every tied observation; when Xb is <= 0 at every 0 and
// >= 0 at every 1, and clearly off 0 somewhere, moving the estimates along
// b raises the likelihood of some observations without bound and lowers
// none, so it has no maximum: the estimates do not exist. The means only
// choose the direction; the direction itself is the proof, so a fit whose
// means merely come near 0 or 1 is never taken as separated. The columns
// are scaled to a largest size of 1 first, so that none counts as small by
// its units.
bool TGam::QuasiCompletelySeparated() const {
  const int p = NTerms;
  std::vector<int> rows;
  std::vector<double> scale(static_cast<size_t>(p) + 1, 0.0);
  for (int i = 1; i <= NObs; ++i) {
    if (PriorWeights[i] <= 0) continue;
    if (!std::isfinite(Mu[i])) return false;
    for (int j = 1; j <= p; ++j) {
      if (!std::isfinite(ModelMatrix(i, j))) return false;
      scale[j] = std::max(scale[j], std::fabs(ModelMatrix(i, j)));
    }
    rows.push_back(i);
  }
  for (int j = 1; j <= p; ++j)
    if (scale[j] == 0) scale[j] = 1;
  const auto scaledRow = [&](int i) {
    std::vector<double> x(static_cast<size_t>(p) + 1, 0.0);
    for (int j = 1; j <= p; ++j) x[j] = ModelMatrix(i, j) / scale[j];
    return x;
  };
  const auto dot = [p](const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (int j = 1; j <= p; ++j) s += a[j] * b[j];
    return s;
  };
  // An orthonormal basis of the tied rows (Gram-Schmidt, each row
  // orthogonalised twice).
  std::vector<std::vector<double>> basis;
  bool anySeparated = false;
  for (int i : rows) {
    if ((Response[i] == 0 || Response[i] == 1) && std::fabs(Response[i] - Mu[i]) < kSeparatedMean) {
      anySeparated = true;
      continue;
    }
    std::vector<double> v = scaledRow(i);
    const double norm0 = std::sqrt(dot(v, v));
    if (norm0 == 0) continue;
    for (int pass = 0; pass < 2; ++pass)
      for (const auto& q : basis) {
        const double c = dot(q, v);
        for (int j = 1; j <= p; ++j) v[j] -= c * q[j];
      }
    const double norm = std::sqrt(dot(v, v));
    if (norm <= kTiedRankTolerance * norm0) continue;
    for (int j = 1; j <= p; ++j) v[j] /= norm;
    basis.push_back(std::move(v));
    if (static_cast<int>(basis.size()) == p) return false;  // the tied rows span every direction
  }
  if (!anySeparated) return false;
  std::vector<double> b(static_cast<size_t>(p) + 1, 0.0);
  for (int j = 1; j <= p; ++j) b[j] = Coefficients[j] * scale[j];
  double size = 0;
  for (int i : rows) size = std::max(size, std::fabs(dot(scaledRow(i), b)));
  for (const auto& q : basis) {
    const double c = dot(q, b);
    for (int j = 1; j <= p; ++j) b[j] -= c * q[j];
  }
  const double tolerance = kSeparationRounding * size;
  bool off = false;
  for (int i : rows) {
    const double xb = dot(scaledRow(i), b);
    if (Response[i] == 0 ? xb > tolerance : xb < -tolerance) return false;
    if (std::fabs(xb) > kSeparationShare * size) off = true;
  }
  return off;
}

bool TGam::Backfit(int& passes) {
  const int n = NObs, p = NTerms, k = NSmooth;
  const double* w = WorkingWeights.Data();
  const double* z = WorkingResponse.Data();
  SetRootWeights();
  if (Rank == 0) {
    FactorWeightedModelMatrix();
    if (Rank < p) {
      AddReportLine(" WARNING: design matrix is ill-conditioned");
      AddReportLine(TReportLine(" Numerical rank is ") << Rank << " rather than " << p << " , and estimates are aliased");
      return false;
    }
  }
  double* eta = Eta.Data();
  double* linear = LinearFit.Data();
  for (int i = 1; i <= n; ++i) {
    double s = 0;
    for (int j = 1; j <= k; ++j) s += SmoothFits(i, j);
    eta[i] = s;
  }
  const int limit = k > 0 ? BackfittingMaxIter : 1;
  double criterion = 1;
  passes = 0;
  std::vector<double> y(static_cast<size_t>(n) + 1), fitted(y.size()), b(static_cast<size_t>(p) + 1),
      r(y.size()), old(y.size());
  while (criterion > BackfittingThreshold && passes < limit) {
    JobCheckpoint();  // a long fit repaints its window and may be stopped
    ++passes;
    double sum = 0;
    for (int i = 1; i <= n; ++i) y[i] = (z[i] - eta[i]) * RootWeight[i];
    QRSolve(y.data(), b.data(), fitted.data());
    for (int i = 1; i <= n; ++i) linear[i] = fitted[i] * InverseRootWeight[i];
    for (int j = 1; j <= k; ++j) {
      double* fit = SmoothFits.Col(j);
      for (int i = 1; i <= n; ++i) {
        old[i] = fit[i];
        r[i] = z[i] - linear[i] - eta[i] + old[i];
      }
      double s0 = 0;
      SmoothTerm(j, r.data(), w, s0);
      for (int i = 1; i <= n; ++i) {
        eta[i] += fit[i] - old[i];
        linear[i] += s0;
      }
      sum += WeightedMeanSquareDifference(n, old.data(), fit, w);
    }
    double norm = 0;
    for (int i = 1; i <= n; ++i) norm += w[i] * eta[i] * eta[i];
    criterion = norm > 0 ? std::sqrt(sum / norm) : 0;
  }
  for (int j = 1; j <= p; ++j) Coefficients[Pivot[j]] = b[j];
  for (int i = 1; i <= n; ++i) {
    if (w[i] <= 0) {
      double s = 0;
      for (int j = 1; j <= p; ++j) s += Coefficients[j] * ModelMatrix(i, j);
      linear[i] = s;
    }
    eta[i] += linear[i];
  }
  return true;
}

// --- QR decomposition ---------------------------------------------------------------

void TGam::QRDecompose(double tolerance) {
  // Householder QR with limited column pivoting (LINPACK's method): a
  // column whose remaining norm is below the tolerance times its first
  // norm moves to the end (a column of zeros always does).
  const int n = NObs, p = NTerms;
  QrAux.Resize(p);
  std::vector<double> work(static_cast<size_t>(p) + 1), first(work.size());
  for (int j = 1; j <= p; ++j) {
    QrAux[j] = Dnrm2(Q.Col(j), 1, n);
    work[j] = first[j] = QrAux[j];
  }
  int lup = std::min(n, p);
  int k = p;
  for (int l = 1; l <= lup;) {
    QrAux[l] = 0;
    double* ql = Q.Col(l);
    double nrm = Dnrm2(ql, l, n);
    if (nrm <= tolerance * first[l]) {
      // Move column l to position k, the later ones one place left.
      std::vector<double> saved(ql, ql + n + 1);
      const int pivot = Pivot[l];
      const double aux = QrAux[l], wk = work[l], fl = first[l];
      for (int j = l; j < k; ++j) {
        std::copy(Q.Col(j + 1), Q.Col(j + 1) + n + 1, Q.Col(j));
        Pivot[j] = Pivot[j + 1];
        QrAux[j] = QrAux[j + 1];
        work[j] = work[j + 1];
        first[j] = first[j + 1];
      }
      std::copy(saved.begin(), saved.end(), Q.Col(k));
      Pivot[k] = pivot;
      QrAux[k] = aux;
      work[k] = wk;
      first[k] = fl;
      --k;
      lup = std::min(lup, k);
      continue;
    }
    if (l == n) break;
    if (ql[l] != 0) nrm = std::copysign(nrm, ql[l]);
    for (int i = l; i <= n; ++i) ql[i] /= nrm;
    ql[l] += 1;
    for (int j = l + 1; j <= k; ++j) {
      double* qj = Q.Col(j);
      const double t = -Ddot(ql, qj, l, n) / ql[l];
      Daxpy(t, ql, qj, l, n);
      if (QrAux[j] == 0) continue;
      double tt = 1 - (std::fabs(qj[l]) / QrAux[j]) * (std::fabs(qj[l]) / QrAux[j]);
      tt = std::max(tt, 0.0);
      if (1 + 0.05 * tt * (QrAux[j] / work[j]) * (QrAux[j] / work[j]) != 1) {
        QrAux[j] *= std::sqrt(tt);
      } else {
        QrAux[j] = Dnrm2(qj, l + 1, n);
        work[j] = QrAux[j];
      }
    }
    QrAux[l] = ql[l];
    ql[l] = -nrm;
    ++l;
  }
  Rank = lup;
}

void TGam::QRSolve(const double* y, double* b, double* fitted) {
  const int n = NObs;
  const int ju = std::min(Rank, n - 1);
  if (ju == 0) {
    for (int i = 1; i <= n; ++i) fitted[i] = y[i];
    b[1] = y[1] / Q(1, 1);
    return;
  }
  std::vector<double> qty(y, y + n + 1);
  for (int j = 1; j <= ju; ++j) {
    if (QrAux[j] == 0) continue;
    double* qj = Q.Col(j);
    const double diag = qj[j];
    qj[j] = QrAux[j];
    const double t = -Ddot(qj, qty.data(), j, n) / qj[j];
    Daxpy(t, qj, qty.data(), j, n);
    qj[j] = diag;
  }
  for (int j = 1; j <= Rank; ++j) b[j] = qty[j];
  for (int j = Rank; j >= 1; --j) {
    const double* qj = Q.Col(j);
    if (qj[j] == 0) break;
    b[j] /= qj[j];
    if (j > 1) Daxpy(-b[j], qj, b, 1, j - 1);
  }
  for (int i = 1; i <= n; ++i) fitted[i] = i <= Rank ? qty[i] : 0;
  for (int j = ju; j >= 1; --j) {
    if (QrAux[j] == 0) continue;
    double* qj = Q.Col(j);
    const double diag = qj[j];
    qj[j] = QrAux[j];
    const double t = -Ddot(qj, fitted, j, n) / qj[j];
    Daxpy(t, qj, fitted, j, n);
    qj[j] = diag;
  }
}

void TGam::ComputeCovariance() {
  const int n = NObs, rank = Rank;
  // U = R^-1 by back substitution, stopping at a zero diagonal element.
  std::vector<std::vector<double>> u(static_cast<size_t>(rank) + 1, std::vector<double>(static_cast<size_t>(rank) + 1, 0));
  for (int j = 1; j <= rank; ++j) {
    if (Q(j, j) == 0) break;
    u[j][j] = 1 / Q(j, j);
    for (int i = j - 1; i >= 1; --i) {
      double s = 0;
      for (int m = i + 1; m <= j; ++m) s += Q(i, m) * u[m][j];
      u[i][j] = -s / Q(i, i);
    }
  }
  for (int a = 1; a <= rank; ++a)
    for (int b = 1; b <= rank; ++b) {
      double s = 0;
      for (int g = std::max(a, b); g <= rank; ++g) s += u[a][g] * u[b][g];
      Covariance(Pivot[a], Pivot[b]) = s;
    }
  double r = n - rank;
  for (int i = 1; i <= n; ++i)
    if (WorkingWeights[i] == 0) r -= 1;
  for (int k = 1; k <= NSmooth; ++k) r -= SmoothDF[k] - 1;
  for (int k = 1; k <= NSmooth; ++k) {
    double* var = SmoothVariance.Col(k);
    if (std::fabs(r) <= kZeroResidualDF) {
      // No residual df left: the variance factors are not defined.
      for (int i = 1; i <= n; ++i) var[i] = 0;
      continue;
    }
    const int j = SmoothTermIndex[k];
    const double* x = ModelMatrix.Col(j);
    double sum = 0, sumw = 0;
    for (int i = 1; i <= n; ++i) {
      sum += WorkingWeights[i] * x[i];
      sumw += WorkingWeights[i];
    }
    const double xbar = sumw > 0 ? sum / sumw : 0;
    const int* group = GroupIndex.Col(k);
    for (int i = 1; i <= n; ++i) {
      const double lev = group[i] <= DistinctCount[k] ? GroupLeverage(group[i], k) : 0;
      var[i] = (x[i] - xbar) * (x[i] - xbar) * Covariance(j, j) + lev;
    }
  }
}

void TGam::BuildPartialResiduals() {
  const int n = NObs;
  const int terms = Intercept ? NTerms - 1 : NTerms;
  PartialResiduals.assign(terms, {});
  for (int t = 1; t <= terms; ++t) {
    int smooth = 0;
    for (int k = 1; k <= NSmooth; ++k)
      if (SmoothTermIndex[k] == t) smooth = k;
    auto& pr = PartialResiduals[t - 1];
    pr[0].resize(n);
    pr[1].resize(n);
    for (int i = 1; i <= n; ++i) {
      const double x = ModelMatrix(i, t);
      pr[0][i - 1] = x;
      pr[1][i - 1] = Coefficients[t] * x + (WorkingResponse[i] - Eta[i]);
      if (TermDF[t] != 1 && smooth > 0) pr[1][i - 1] += SmoothFits(i, smooth);
    }
  }
  ResponseCopy.resize(n);
  for (int i = 1; i <= n; ++i) ResponseCopy[i - 1] = ModelMatrix(i, 0);
}
