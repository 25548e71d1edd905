// Families and links of the additive model, and the Cox family. Arrays are
// indexed from 1 (element 0 spare), see GamArrays.h.
#include <cmath>
#include <limits>

#include "Distributions.h"
#include "Gam.h"
#include "ModalUI.h"

namespace {

// Clamps that keep every logarithm and division of the links, weights and
// deviances finite for means at the edges of their range. They must be no
// tighter than that: a fit whose means pass a clamp no longer solves the
// likelihood equations (a logit variance held at 0.01 gave standard errors
// of a quarter of the true ones once fitted means passed 0.01 or 0.99).
// Binomial means are held this far from 0 and 1, where mu (1 - mu) and
// 1 - mu are still distinct from 0 and 1; log-link means and the binomial
// variance are held at least this large.
constexpr double kMeanEdge = std::numeric_limits<double>::epsilon();
constexpr double kInverseFloor = 1e-4;     // an inverse-link eta below this ...
constexpr double kInverseCeiling = 10000;  // ... gives this mean
constexpr double kGammaFloor = 1e-5;
constexpr double kPoissonZeroStart = 0.167;  // start value of a zero count

bool IsCox(const std::string& code) { return code == "cox "; }

// A binomial mean held within kMeanEdge of 0 and 1, so that its logarithms
// and variance stay finite.
double BoundedBinomialMean(double mu) {
  constexpr double low = kMeanEdge, high = 1 - kMeanEdge;
  return mu < low ? low : mu > high ? high : mu;
}

double BinomialVariance(double mu) {
  const double v = mu * (1 - mu);
  return v < kMeanEdge ? kMeanEdge : v;
}

double LogLinkMean(double mu) { return mu < kMeanEdge ? kMeanEdge : mu; }

}  // namespace

double TGam::LinkFunction(double mu) {
  if (Link == "ident") return mu;
  if (Link == "logit") {
    const double m = BoundedBinomialMean(mu);
    return std::log(m / (1 - m));
  }
  if (Link == "logar") return std::log(LogLinkMean(mu));
  if (Link == "inver") return 1 / mu;
  if (!IsCox(Link)) AddReportLine("Error in link specification");
  return 0;
}

void TGam::LinkInverse(int n, const TVec1<double>& eta, TVec1<double>& mu) {
  if (Link == "ident") {
    for (int i = 1; i <= n; ++i) mu[i] = eta[i];
  } else if (Link == "logit") {
    for (int i = 1; i <= n; ++i) mu[i] = Logistic(eta[i]);
  } else if (Link == "logar") {
    for (int i = 1; i <= n; ++i) mu[i] = std::exp(eta[i]);
  } else if (Link == "inver") {
    for (int i = 1; i <= n; ++i) mu[i] = eta[i] < kInverseFloor ? kInverseCeiling : 1 / eta[i];
  } else if (!IsCox(Link)) {
    AddReportLine("Error in link specification");
  }
}

double TGam::LinkDerivative(double mu) {
  if (Link == "ident") return 1;
  if (Link == "logit") return 1 / BinomialVariance(mu);
  if (Link == "logar") return 1 / LogLinkMean(mu);
  if (Link == "inver") return -1 / (mu * mu);
  if (!IsCox(Link)) AddReportLine("Error in link specification");
  return 0;
}

double TGam::WorkingWeight(double d, double mu, double w) {
  const double e = LinkDerivative(mu);
  if (Family == "gauss") return w / (e * e);
  // The variances take the same floors as the link derivatives, so that a
  // canonical link's weight is w d v (binomial) or w mu (Poisson) exactly.
  if (Family == "binom") return w * d / (BinomialVariance(mu) * e * e);
  if (Family == "gamma") return w / (mu * mu * e * e);
  if (Family == "poiss") return w / (LogLinkMean(mu) * e * e);
  if (!IsCox(Family)) AddReportLine("Error in family specification");
  return 0;
}

double TGam::Deviance(int n, const TVec1<double>& mu, const TVec1<double>& y, const TVec1<double>& w,
                      const TVec1<double>& d) {
  double dev = 0;
  if (Family == "gauss") {
    for (int i = 1; i <= n; ++i) dev += w[i] * (y[i] - mu[i]) * (y[i] - mu[i]);
  } else if (Family == "binom") {
    for (int i = 1; i <= n; ++i) {
      // The mean the log-likelihood takes too, so that the deviance of 0/1
      // data is -2 log-likelihood.
      const double m = BoundedBinomialMean(mu[i]);
      const double yi = y[i];
      const double s = yi * (1 - yi) > 0 ? yi * std::log(yi) + (1 - yi) * std::log(1 - yi) : 0;
      dev += 2 * d[i] * w[i] * (s - yi * std::log(m) - (1 - yi) * std::log(1 - m));
    }
  } else if (Family == "gamma") {
    for (int i = 1; i <= n; ++i) {
      const double yp = y[i] < kGammaFloor ? kGammaFloor : y[i];
      const double m = mu[i] < kGammaFloor ? kGammaFloor : mu[i];
      dev += 2 * w[i] * ((y[i] - mu[i]) / m - std::log(yp / m));
    }
  } else if (Family == "poiss") {
    for (int i = 1; i <= n; ++i) {
      const double m = LogLinkMean(mu[i]);
      const double ylogy = y[i] <= 0 ? 0 : y[i] * std::log(y[i] / m);
      dev += 2 * w[i] * (ylogy - (y[i] - mu[i]));
    }
  } else if (!IsCox(Family)) {
    AddReportLine("Error in family specification");
  }
  return dev;
}

void TGam::StartValues() {
  for (int i = 1; i <= NObs; ++i) {
    const double y = Response[i];
    if (Link == "ident" && Family == "poiss") {
      // A count of 0 starts inside the family's range, as with the log link.
      Mu[i] = y == 0 ? kPoissonZeroStart : y;
    } else if (Link == "ident" && Family != "binom") {
      Mu[i] = y;
    } else if (Link == "logit" || Link == "ident") {  // a binomial start strictly between 0 and 1
      Mu[i] = (Denominator[i] * y + 0.5 - y) / Denominator[i];
    } else if (Link == "logar" || Link == "inver") {
      Mu[i] = y == 0 ? kPoissonZeroStart : y;
    }
    Eta[i] = LinkFunction(Mu[i]);
  }
  if (NSmooth > 0) {
    for (int i = 1; i <= NObs; ++i) {
      SmoothFits(i, 1) = Eta[i];
      for (int k = 2; k <= NSmooth; ++k) SmoothFits(i, k) = 0;
    }
  }
}

// --- Cox proportional hazards --------------------------------------------------
// The observations are in time order, events before censored times within
// ties. Block k holds the events at event time t_k and every observation up
// to the next block's start; its risk set is every observation from its
// start to the end.

void TGam::CoxRiskSets() {
  const int n = NObs;
  for (int i = 1; i <= n; ++i) {
    Eta[i] = 0;
    Mu[i] = 0;
    for (int k = 1; k <= NSmooth; ++k) SmoothFits(i, k) = 0;
  }
  CoxStart.Resize(n + 1);
  CoxEvents.Resize(n + 1);
  CoxRisk.Resize(n + 1);
  CoxBlocks = 0;
  int first = 1;
  while (first <= n && Censoring[first] != 1) ++first;
  if (first > n) return;  // no event: no risk set, a deviance of 0
  CoxBlocks = 1;
  CoxStart[1] = first;
  for (int i = first + 1; i <= n; ++i)
    if (Censoring[i] == 1 && Response[i] != Response[i - 1]) CoxStart[++CoxBlocks] = i;
  CoxStart[CoxBlocks + 1] = n + 1;
  for (int k = 1; k <= CoxBlocks; ++k) {
    int d = 0;
    for (int i = CoxStart[k]; i < CoxStart[k + 1]; ++i) d += Censoring[i];
    CoxEvents[k] = d;
  }
}

namespace {

// Risk-set sums R_k of e^eta, from the first block's start to the end,
// reduced by the observations before each next block's start.
void CoxRiskSums(int n, const TVec1<double>& eta, const TVec1<int>& start, int blocks, TVec1<double>& risk) {
  if (blocks == 0) return;
  double r = 0;
  for (int i = start[1]; i <= n; ++i) r += std::exp(eta[i]);
  for (int k = 1; k <= blocks; ++k) {
    risk[k] = r;
    for (int i = start[k]; i < start[k + 1]; ++i) r -= std::exp(eta[i]);
  }
}

}  // namespace

double TGam::CoxDeviance() {
  CoxRiskSums(NObs, Eta, CoxStart, CoxBlocks, CoxRisk);
  double sum = 0;
  for (int k = 1; k <= CoxBlocks; ++k) {
    double s = 0;
    for (int i = CoxStart[k]; i < CoxStart[k + 1]; ++i)
      if (Censoring[i] == 1) s += Eta[i];
    sum += s - CoxEvents[k] * std::log(CoxRisk[k]);
  }
  return -2 * sum;
}

void TGam::CoxWorkingValues() {
  CoxRiskSums(NObs, Eta, CoxStart, CoxBlocks, CoxRisk);
  double a = 0, b = 0;
  int k = 1;
  for (int i = 1; i <= NObs; ++i) {
    while (k <= CoxBlocks && CoxStart[k] <= i) {
      a += CoxEvents[k] / CoxRisk[k];
      b += CoxEvents[k] / (CoxRisk[k] * CoxRisk[k]);
      ++k;
    }
    const double e = std::exp(Eta[i]);
    const double u = Censoring[i] - e * a;
    const double w = e * a - e * e * b;
    WorkingWeights[i] = w;
    // An observation before the first event carries no information.
    WorkingResponse[i] = w > 0 ? Eta[i] + u / w : Eta[i];
  }
}

// --- Likelihood and Pearson chi-square ------------------------------------------

namespace {
// The log-likelihood of a normal or gamma fit at the scale's maximum-
// likelihood estimate (normal: deviance / n; gamma: deviance / sum of the
// prior weights, each observation's log density times its weight). The
// report's dispersion (over the residual df) is not that estimate: taken
// there, -2 log-likelihood and the AIC printed beside it disagreed, and
// neither matched what other statistics programs give. Observations of
// weight 0 (missing responses) take no part.
double ScaledLogLikelihood(bool gauss, const TVec1<double>& weights, const TVec1<double>& y, const TVec1<double>& mu,
                           int n, double deviance) {
  double count = 0;
  for (int i = 1; i <= n; ++i)
    if (weights[i] > 0) count += gauss ? 1 : weights[i];
  if (count <= 0) return 0;
  const double phi = deviance / count;
  double logLik = 0;
  for (int i = 1; i <= n; ++i) {
    if (weights[i] <= 0) continue;
    if (gauss) {
      logLik -= 0.5 * (std::log(2 * M_PI) + std::log(phi / weights[i]) +
                       weights[i] * (y[i] - mu[i]) * (y[i] - mu[i]) / phi);
    } else {
      const double shape = 1 / phi, scale = mu[i] * phi;
      logLik +=
          weights[i] * (-LogGamma(shape) - shape * std::log(scale) + (shape - 1) * std::log(y[i]) - y[i] / scale);
    }
  }
  return logLik;
}

// The Poisson log-likelihood, ln y! included, each observation's log
// density times its prior weight (weight 0, a missing response, takes no
// part); false when a mean is not above 0.
bool PoissonLogLikelihood(const TVec1<double>& weights, const TVec1<double>& y, const TVec1<double>& mu, int n,
                          double phi, double& logLik) {
  logLik = 0;
  for (int i = 1; i <= n; ++i) {
    if (weights[i] <= 0) continue;
    if (mu[i] <= 0) return false;
    logLik += weights[i] * (y[i] * std::log(mu[i]) - mu[i] - std::lgamma(y[i] + 1)) / phi;
  }
  return true;
}

// The binomial log-likelihood of shares y out of denominators d: each row's
// ln C(d, d y) + d y ln p + d (1 - y) ln(1 - p), times its prior weight.
// The binomial coefficients are included, as R's glm includes them in its
// log-likelihood and AIC; they are 0 for 0/1 data (d = 1), where -2 times
// the sum is the deviance. Under perfect separation the fitted means reach
// 0 or 1 exactly; they are held inside the range the logit link takes, and
// a row adds nothing for an outcome it does not have.
double BinomialLogLikelihood(const TVec1<double>& weights, const TVec1<double>& denominators, const TVec1<double>& y,
                             const TVec1<double>& mu, int n) {
  double logLik = 0;
  for (int i = 1; i <= n; ++i) {
    if (weights[i] <= 0) continue;
    const double m = BoundedBinomialMean(mu[i]);
    const double trials = denominators[i], successes = trials * y[i], failures = trials - successes;
    double l = 0;
    if (trials != 1) l += std::lgamma(trials + 1) - std::lgamma(successes + 1) - std::lgamma(failures + 1);
    if (successes > 0) l += successes * std::log(m);
    if (failures > 0) l += failures * std::log(1 - m);
    logLik += weights[i] * l;
  }
  return logLik;
}
}  // namespace

bool GamLogLikelihood(const std::string& family, const TVec1<double>& weights, const TVec1<double>& denominators,
                      const TVec1<double>& y, const TVec1<double>& mu, int n, double dispersion, double deviance,
                      double& logLik) {
  logLik = 0;
  const double phi = dispersion;
  if (family == "binom") {
    logLik = BinomialLogLikelihood(weights, denominators, y, mu, n) / phi;
  } else if (family == "poiss") {
    if (!PoissonLogLikelihood(weights, y, mu, n, phi, logLik)) {
      MessageDlg("Cannot increase likelihood. Model type is probably incorrect", TMsgDlgType::mtWarning, mbOK);
      return false;
    }
  } else if (family == "gauss" || family == "gamma") {
    logLik = ScaledLogLikelihood(family == "gauss", weights, y, mu, n, deviance);
  }
  return true;
}

double GamAic(const std::string& family, const TVec1<double>& weights, const TVec1<double>& denominators,
              const TVec1<double>& y, const TVec1<double>& mu, int n, double deviance, double modelDF) {
  const bool gauss = family == "gauss", gamma = family == "gamma";
  double logLik = 0;
  if (family == "poiss" && PoissonLogLikelihood(weights, y, mu, n, 1, logLik)) return -2 * logLik + 2 * modelDF;
  if (family == "binom") return -2 * BinomialLogLikelihood(weights, denominators, y, mu, n) + 2 * modelDF;
  if (!gauss && !gamma) return deviance + 2 * modelDF;
  bool weighted = false;
  for (int i = 1; i <= n && !weighted; ++i) weighted = weights[i] > 0;
  if (!weighted) return deviance + 2 * modelDF;
  // The scale counts as one parameter more.
  return -2 * ScaledLogLikelihood(gauss, weights, y, mu, n, deviance) + 2 * (modelDF + 1);
}

double PearsonChiSquare(const std::string& family, const TVec1<double>& y, const TVec1<double>& mu, int n,
                        const TVec1<double>* weights, const TVec1<double>* denominators) {
  double x2 = 0;
  for (int i = 1; i <= n; ++i) {
    const double w = weights ? (*weights)[i] : 1.0;
    if (w <= 0) continue;
    double r2 = 0;
    if (family == "binom") {
      // (d y - d p)^2 / (d p (1 - p)) of the counts out of d.
      const double m = BoundedBinomialMean(mu[i]);
      const double d = denominators ? (*denominators)[i] : 1.0;
      r2 = d * (y[i] - m) * (y[i] - m) / (m * (1 - m));
    } else if (family == "poiss") {
      r2 = (y[i] - mu[i]) * (y[i] - mu[i]) / mu[i];
    } else if (family == "gauss") {
      r2 = (y[i] - mu[i]) * (y[i] - mu[i]);
    } else if (family == "gamma") {
      r2 = (y[i] - mu[i]) / mu[i] * ((y[i] - mu[i]) / mu[i]);
    } else {
      return 0;
    }
    x2 += w * r2;
  }
  return x2;
}
