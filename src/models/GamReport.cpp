// Results and report of a fitted additive model. The engine's arrays are
// indexed from 1 (element 0 a spare slot), see GamArrays.h; the result
// arrays written here are indexed from 0.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "AllDefs.h"
#include "Classification.h"
#include "Distributions.h"
#include "Gam.h"
#include "NumberFormat.h"
#include "PNormal.h"
#include "TextUtils.h"

namespace {

// Whole number nearest to v, halves to the even neighbour.
double RoundHalfEven(double v) { return std::nearbyint(v); }

std::string Fixed(double v, int precision, int decimals) { return FormatNumber(v, decimals, precision); }

}  // namespace

void TGam::BuildTermResults(TResultLog& classification) {
  if (Family == "binom") WriteCutoffSearch(classification);
  const int n = NObs;
  const int terms = Intercept ? NTerms - 1 : NTerms;
  LinearCoefs.assign(terms, 0);
  ColumnMeans.assign(terms, 0);
  TermCurves.assign(terms, {});
  for (int j = 1; j <= terms; ++j) {
    double sum = 0, sumw = 0;
    for (int i = 1; i <= n; ++i) {
      sum += PriorWeights[i] * ModelMatrix(i, j);
      sumw += PriorWeights[i];
    }
    ColumnMeans[j - 1] = sumw > 0 ? sum / sumw : 0;
    LinearCoefs[j - 1] = Coefficients[j];
    TTermCurve& curve = TermCurves[j - 1];
    if (TermDF[j] != 1) {
      int k = 1;
      while (k < NSmooth && SmoothTermIndex[k] != j) ++k;
      const int g = DistinctCount[k];
      curve.X.assign(g, 0);
      curve.F.assign(g, 0);
      curve.SE.assign(g, 0);
      for (int i = 1; i <= n; ++i) {
        const int gi = GroupIndex(i, k);
        if (gi > g) continue;  // the missing group has no point
        curve.X[gi - 1] = ModelMatrix(i, j);
        curve.F[gi - 1] = SmoothFits(i, k);
        curve.SE[gi - 1] = std::sqrt(Dispersion * SmoothVariance(i, k));
      }
    } else {
      // (x, se) by ascending x, equal x in observation order; the first of
      // each run of equal x is kept.
      std::vector<std::pair<double, double>> pairs(n);
      const double scale = std::sqrt(Dispersion * Covariance(j, j));
      for (int i = 1; i <= n; ++i) pairs[i - 1] = {ModelMatrix(i, j), scale * ModelMatrix(i, j)};
      std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (size_t i = 0; i < pairs.size(); ++i) {
        if (i > 0 && !(pairs[i].first > curve.X.back())) continue;
        curve.X.push_back(pairs[i].first);
        curve.F.push_back(0);
        curve.SE.push_back(pairs[i].second);
      }
    }
  }
  Constant.assign(1, Intercept ? Coefficients[NTerms] : 0);
}

void TGam::ModelFTest(double& modelDF, double& f, double& p) const {
  modelDF = 0;
  const int terms = Intercept ? NTerms - 1 : NTerms;
  for (int j = 1; j <= terms && j <= TermDF.High(); ++j) modelDF += TermDF[j];
  const double dev = ResidualDeviance, rdf = ResidualDF;
  f = p = std::numeric_limits<double>::quiet_NaN();
  // No null deviance to compare with, a deviance of 0, or estimates that do
  // not exist (separation, every trial of one class: both deviances are
  // where local scoring stopped): no F ratio. Nor is one below 0 (a fit
  // that ended worse than the constant alone).
  if (!std::isfinite(NullDeviance) || dev == 0 || Separated || OneClass >= 0) return;
  const double ratio = ((NullDeviance - dev) / modelDF) / FDispersion();
  if (!(ratio >= 0)) return;
  f = ratio;
  p = PValue(4, f, modelDF, RoundHalfEven(rdf));
}

double TGam::FDispersion() const {
  // With the scale estimated, Dispersion is that estimate (Pearson's for
  // binomial and Poisson fits when chosen): a ratio by the deviance's
  // beside t values by Pearson's read as another test than R's quasi F.
  const bool fixedScale = (Family == "binom" || Family == "poiss" || Family == "cox ") && !EstimateDispersion;
  return fixedScale ? ResidualDeviance / ResidualDF : Dispersion;
}

double TGam::Aic() const {
  return GamAic(Family, PriorWeights, Denominator, Response, Mu, NObs, ResidualDeviance, DFSum);
}

int TGam::ObservationsUsed() const {
  int used = 0;
  for (int i = 1; i <= NObs && i <= PriorWeights.High(); ++i)
    if (PriorWeights[i] > 0) ++used;
  return used;
}

void TGam::WriteReport() {
  const int d = Decimals;
  const int n = NObs;
  const int terms = Intercept ? NTerms - 1 : NTerms;
  auto name = [&](int column) { return TDataText(column >= 1 && column <= NTerms ? Names[TermVariable[column]] : ""); };

  // Input summary.
  AddReportLine("");
  AddReportLine("BeginTable|1", rlTableStart);
  AddReportLine("Summary of Input Data Set~");
  AddReportLine(TReportLine("Number of Observations~") << ObservationsUsed(), rlTableRow);
  if (ZeroWeightCount > 0)
    AddReportLine(TReportLine("Observations of weight 0 (not used)~") << ZeroWeightCount, rlTableRow);
  if (NoTrialsCount > 0)
    AddReportLine(TReportLine("Observations of denominator 0 (no trials, not used)~") << NoTrialsCount, rlTableRow);
  AddReportLine(TReportLine("Number of Missing Observations excluded~") << MissingExcluded, rlTableRow);
  AddReportLine("~", rlTableRow);
  AddReportLine(TReportLine("Dependent variable~") << TDataText(Names[ResponseVar]), rlTableRow);
  // Every predictor of the model, linear, smooth or a factor (whose
  // indicator columns share its name), then the weight and the denominator.
  std::vector<int> predictors;
  for (int v = 1; v < static_cast<int>(Names.size()) && v < static_cast<int>(Types.size()); ++v)
    if ((Types[v] == "predictor " || Types[v] == "factor ") && v < static_cast<int>(DF.size()) && DF[v] != 0)
      predictors.push_back(v);
  if (predictors.size() <= 1) {
    AddReportLine(TReportLine("Independent variable~") << (predictors.empty() ? name(1) : TDataText(Names[predictors[0]])),
                  rlTableRow);
  } else {
    AddReportLine(TReportLine("Independent variables~") << TDataText(Names[predictors[0]]), rlTableRow);
    for (size_t k = 1; k < predictors.size(); ++k) AddReportLine(TReportLine("~") << TDataText(Names[predictors[k]]), rlTableRow);
  }
  for (int v = 1; v < static_cast<int>(Names.size()) && v < static_cast<int>(Types.size()); ++v) {
    if (Types[v] == "weight ") AddReportLine(TReportLine("Weight~") << TDataText(Names[v]), rlTableRow);
    if (Types[v] == "denom " && Family == "binom") AddReportLine(TReportLine("Denominator~") << TDataText(Names[v]), rlTableRow);
  }
  const char* distribution = Family == "binom"   ? "Binomial"
                             : Family == "gauss" ? "Normal (gaussian)"
                             : Family == "cox "  ? "Proportional hazards (Cox)"
                             : Family == "gamma" ? "Gamma"
                             : Family == "poiss" ? "Poisson"
                                                 : nullptr;
  if (!distribution) {
    AddReportLine("EndTable", rlTableEnd);
    AddReportLine("Distribution~Error in specification");
    return;
  }
  AddReportLine(TReportLine("Distribution~") << TReportLine::Markup(distribution), rlTableRow);
  if (Link != "cox ") {
    const char* link = Link == "ident"   ? "Identity"
                       : Link == "logit" ? "Logit"
                       : Link == "logar" ? "Logarithmic"
                       : Link == "inver" ? "Inverse"
                                         : nullptr;
    if (!link) {
      AddReportLine("EndTable", rlTableEnd);
      AddReportLine("Link function~Error in specification");
      return;
    }
    AddReportLine(TReportLine("Link function~") << TReportLine::Markup(link), rlTableRow);
  }
  AddReportLine("EndTable", rlTableEnd);

  // Factor categories.
  for (int v = 1; v < static_cast<int>(Names.size()); ++v) {
    if (Types[v] != "factor " || Levels.empty()) continue;
    AddReportLine("");
    AddReportLine(TReportLine("The following categories are considered for the variable ") << TDataText(Names[v]));
    for (size_t l = 0; l < Labels.size(); ++l)
      if (!Trim(Labels[l]).empty()) AddReportLine(TReportLine() << static_cast<int>(l + 1) << " " << TDataText(Labels[l]));
  }

  // Iteration summary.
  AddReportLine("");
  AddReportLine("");
  AddReportLine("BeginTable|1", rlTableStart);
  AddReportLine("Iteration Summary~", rlTableRow);
  AddReportLine(TReportLine("Number of local scoring iterations~") << LocalScoringIterations, rlTableRow);
  AddReportLine(TReportLine("Local score convergence criterion~") << Fixed(LocalScoringThreshold, 10, d), rlTableRow);
  const double average =
      LocalScoringIterations > 0 ? RoundHalfEven(static_cast<double>(BackfittingIterations) / LocalScoringIterations) : 0;
  AddReportLine(TReportLine("Average number of backfitting iterations~") << static_cast<int>(average), rlTableRow);
  AddReportLine(TReportLine("Backfitting criterion~") << Fixed(BackfittingThreshold, 10, d), rlTableRow);
  // One meaning for every family, named in the row: the gamma family's
  // was the dispersion itself beside the others' square root.
  AddReportLine(TReportLine("Scale parameter (square root of the dispersion)~") << Fixed(std::sqrt(Dispersion), 10, d),
                rlTableRow);
  AddReportLine("EndTable", rlTableEnd);
  if (!Converged)
    AddReportLine(TReportLine("Local scoring stopped after ") << LocalScoringIterations
                                                              << " iterations without converging");
  if (StoppedAtEdge)
    AddReportLine(TReportLine("Local scoring stopped at the edge of the ")
                  << TReportLine::Markup(RangeFamilyName())
                  << " family's range: its last step left the range and was halved back into it, so some fitted "
                     "means lie at the edge");
  bool shares = false;  // a response between 0 and 1: counts out of a denominator
  for (int i = 1; i <= n && !shares; ++i)
    shares = PriorWeights[i] > 0 && Response[i] != 0 && Response[i] != 1;
  if (QuasiSeparated && shares)
    AddReportLine(TReportLine("Fitted proportions of ")
                  << TDataText(Names[ResponseVar])
                  << " reach 0 or 1 for some rows (quasi-complete separation): the estimates do not exist, and no "
                     "standard errors or P values are given");
  else if (QuasiSeparated)
    AddReportLine(TReportLine("The model separates the 0 and 1 responses of ")
                  << TDataText(Names[ResponseVar])
                  << " completely except at tied observations (quasi-complete separation): the estimates do not "
                     "exist, and no standard errors or P values are given");
  else if (Separated)
    AddReportLine(TReportLine("The model separates the 0 and 1 responses of ")
                  << TDataText(Names[ResponseVar])
                  << " completely: the estimates do not exist, and no standard errors or P values are given");
  else if (OneClass >= 0)
    AddReportLine(TReportLine("Every trial of ")
                  << TDataText(Names[ResponseVar]) << (OneClass == 1 ? " is a success" : " is a failure")
                  << " (one class only): the null deviance is 0, the estimates do not exist, and no F ratio, r\u00b2, "
                     "standard errors or P values are given");
  AddReportLine("");

  double m = 0, f = 0, modelP = 1;
  ModelFTest(m, f, modelP);
  if (m == 0) return;
  const double dev = ResidualDeviance, null = NullDeviance, rdf = ResidualDF;
  // Without the constant the null deviance is that of the empty model
  // (uncentred, as R's); an empty model whose mean lies outside the
  // family's range (an inverse link's) has none to compare with: "*".
  const bool nullKnown = std::isfinite(null);
  // Every trial of one class: both deviances are rounding at means run to
  // 0 or 1, so neither F nor r squared exists.
  const bool oneClass = OneClass >= 0;
  // A null deviance or a deviance of 0 leaves r squared or F undefined: "*".
  // So does a fit that ends worse than the constant alone (one that did not
  // converge): an r squared outside [0, 1] or an F below 0 is no value.
  const double r2Value = null != 0 && nullKnown && !oneClass ? (null - dev) / null : -1;
  const std::string r2 = r2Value >= 0 && r2Value <= 1 ? Fixed(r2Value, 10, d) : "*";
  const bool noF = !std::isfinite(f);
  const std::string fText = noF ? "*" : Fixed(f, 10, d);

  // Analysis of deviance: sums of squares for the normal family, deviances
  // for the others.
  AddReportLine("Analysis of Deviance");
  AddReportLine("BeginTable|1", rlTableStart);
  if (Family == "gauss")
    AddReportLine("Source of variation~Sum of squares~df~Mean square", rlTableRow);
  else
    AddReportLine("Source of variation~Deviance~df~Mean square", rlTableRow);
  AddReportLine(TReportLine("Residual~") << Fixed(dev, 20, d) << "~" << Fixed(rdf, 20, d) << "~"
                                         << Fixed(dev / rdf, 20, d),
                rlTableRow);
  AddReportLine(TReportLine("Model~") << (nullKnown ? Fixed(null - dev, 20, d) : "*") << "~" << Fixed(m, 20, d) << "~"
                                      << (nullKnown ? Fixed((null - dev) / m, 20, d) : "*"),
                rlTableRow);
  AddReportLine(TReportLine("Total ~") << (nullKnown ? Fixed(null, 20, d) : "*") << "~" << Fixed(m + rdf, 20, d) << "~",
                rlTableRow);
  AddReportLine("EndTable", rlTableEnd);
  AddReportLine("");

  // Fit statistics.
  AddReportLine("Fit Statistics");
  AddReportLine("BeginTable|1", rlTableStart);
  AddReportLine("Statistic~Value~df~P", rlTableRow);
  const double rdfRounded = RoundHalfEven(rdf);
  TReportLine fRow = TReportLine("F ratio~") << fText << "~" << Fixed(m, 8, 2) << ", " << Fixed(rdf, 6, 2) << "~";
  if (rdfRounded > 0 && m > 0) {
    // The subsets table prints the same P, to as many digits.
    AddReportLine(fRow << (noF ? std::string("*") : Fixed(modelP, 10, d)), rlTableRow);
    AddReportLine(TReportLine("Dispersion estimate(Chi2/res. df)~")
                      << Fixed(PearsonChiSquare(Family, Response, Mu, n, &PriorWeights, &Denominator) / rdf, 10, d) << "~~",
                  rlTableRow);
    AddReportLine(TReportLine("Dispersion estimate (Res. Dev./res. df)~") << Fixed(dev / rdf, 10, d) << "~~",
                  rlTableRow);
  } else {
    AddReportLine(fRow << " ***", rlTableRow);
  }
  AddReportLine(TReportLine("r\u00b2~") << r2 << "~~", rlTableRow);
  double logLik = 0;
  if (GamLogLikelihood(Family, PriorWeights, Denominator, Response, Mu, n, Dispersion, ResidualDeviance, logLik)) {
    AddReportLine(TReportLine("-2*Log-likelihood (G)~") << Fixed(-2 * logLik, 10, d) << "~~", rlTableRow);
    if (Family == "binom") {
      // The likelihood ratio against the model without the terms: the
      // constant alone (every mean the pooled share, the counts out of
      // their denominators times their weights) when the model has one, a
      // mean of 0.5 for every observation when it has none.
      double share = 0.5;
      if (Intercept) {
        double successes = 0, trials = 0;
        for (int i = 1; i <= n; ++i) {
          successes += PriorWeights[i] * Denominator[i] * Response[i];
          trials += PriorWeights[i] * Denominator[i];
        }
        if (trials > 0) share = successes / trials;
      }
      TVec1<double> constant(n);
      for (int i = 1; i <= n; ++i) constant[i] = share;
      double l0 = 0;
      GamLogLikelihood(Family, PriorWeights, Denominator, Response, constant, n, Dispersion, ResidualDeviance, l0);
      const double g2 = 2 * std::fabs(l0 - logLik);
      AddReportLine(TReportLine("Chi2~") << Fixed(g2, 10, d) << "~" << Fixed(m, 8, 2) << "~"
                                         << (oneClass ? std::string("*") : Fixed(PValue(1, g2, m, 0), 6, d)),
                    rlTableRow);
    }
  }
  AddReportLine(TReportLine("Akaike information criterion (AIC)~ ") << Fixed(Aic(), 10, d) << "~~", rlTableRow);
  const double auc = Family == "binom" ? RocArea(Response, Mu, 1, &PriorWeights, TrialDenominators()) : 0;
  if (Family == "binom") {
    AddReportLine(TReportLine("Area under ROC curve (AUC)~ ") << (std::isnan(auc) ? std::string("*") : Fixed(auc, 10, d))
                                                              << "~~",
                  rlTableRow);
  }
  AddReportLine("EndTable", rlTableEnd);
  if (Family == "binom" && std::isnan(auc))
    AddReportLine("The area under the ROC curve needs observed 0s and 1s (failures and successes): it is not given");
  AddReportLine("");

  // Linear component.
  const bool binomial = Family == "binom";
  // With the scale fixed at 1 (Poisson, Cox, no overdispersion estimated)
  // the ratio of a coefficient to its standard error is normal (for a
  // binomial fit its square, Wald's chi-square on 1 df); with an estimated
  // scale it is Student's t on the residual df, binomial fits included.
  const bool fixedScale = (Family == "poiss" || Family == "cox ") && !EstimateDispersion;
  const bool wald = binomial && !EstimateDispersion;
  AddReportLine("Regression Model Analysis (linear component) ");
  AddReportLine("BeginTable|1", rlTableStart);
  AddReportLine(wald         ? TReportLine("Parameter~Coefficient~Standard error~Wald statistic~P")
                : fixedScale ? TReportLine("Parameter~Coefficient~Standard error~z-value~P")
                             : TReportLine("Parameter~Coefficient~Standard error~t-value~P"),
                rlTableRow);
  const int p = d + 9;
  auto row = [&](const TReportLine& label, double b, double c, bool constant) {
    const double v = Dispersion * c;
    // Every trial of one class: the estimates do not exist, and the
    // numbers are only where local scoring stopped (32 for a constant).
    TReportLine line = TReportLine(label) << "~" << (binomial && oneClass ? "*" : Fixed(b, p, d)) << "~";
    if (binomial && (Separated || oneClass)) {
      LinearP = 1;
      line << "*~*~*";  // estimates that do not exist have no spread
    } else if (wald) {
      line << (constant ? Fixed(std::sqrt(v), 9, d) : Fixed(std::sqrt(v), p, d)) << "~";
      if (v > 0) {
        const double w = b * b / v;
        LinearP = PValue(1, w, 1, 0);
        line << Fixed(w, p, d) << "~" << Fixed(LinearP, p, d);
      } else {
        line << "*~*";  // no Wald statistic without a variance
      }
    } else {
      const double t = v == 0 ? 0 : b / std::sqrt(v);
      line << Fixed(std::sqrt(v), p, d) << "~" << Fixed(t, p, d) << "~";
      if (fixedScale && v > 0) {
        LinearP = static_cast<double>(NormalTwoTailProbability(t));
        line << Fixed(LinearP, p, d);
      } else if (RoundHalfEven(rdf) >= 1) {  // below one residual df there is no t distribution
        LinearP = PValue(2, t, rdf, 0);
        line << Fixed(LinearP, p, d);
      } else {
        LinearP = 1;
        line << "***";
      }
    }
    AddReportLine(line, rlTableRow);
  };
  if (Intercept && Family != "cox ") {
    if (Constant[0] == 0)
      AddReportLine(TReportLine("Constant~") << Fixed(0, p, d) << "~" << Fixed(0, p, d) << "~" << Fixed(0, p, d) << "~"
                                             << Fixed(1, p, d),
                    rlTableRow);
    else
      row("Constant", Constant[0], Covariance(NTerms, NTerms), true);
  }
  for (int j = 1; j <= terms; ++j)
    row(TReportLine(TDataText(Names[TermVariable[j]])) << Trim(TermSuffix[j]), Coefficients[j], Covariance(j, j),
        false);
  AddReportLine("EndTable", rlTableEnd);
  AddReportLine("");
}

void TGam::TestNonlinearity() {
  const int d = Decimals;
  const int terms = Intercept ? NTerms - 1 : NTerms;
  double m = 0;
  for (int j = 1; j <= terms; ++j) m += TermDF[j];
  if (!(m > terms)) return;
  const double dev0 = ResidualDeviance, rdf0 = ResidualDF;
  // Under separation (or with a residual deviance of 0) both deviances only
  // reflect where local scoring stopped: as for the model, no F ratio.
  const bool noF = dev0 == 0 || Separated || OneClass >= 0;
  AddReportLine("Smoothed Model Analysis (cubic spline)");
  AddReportLine("BeginTable|1", rlTableStart);
  AddReportLine("Parameter~Deviance gain~df~MS~F~P(F)", rlTableRow);
  const int p = d + 9;
  for (int q = 1; q <= terms; ++q) {
    if (!(TermDF[q] > 1)) continue;
    // The model with this term linear is refitted as a model of its own,
    // so that this fit keeps its fitted values, coefficients and curves.
    const int variable = TermVariable[q];
    TGam linear;
    linear.Family = Family;
    linear.Link = Link;
    linear.LocalScoringThreshold = LocalScoringThreshold;
    linear.BackfittingThreshold = BackfittingThreshold;
    linear.LocalScoringMaxIter = LocalScoringMaxIter;
    linear.BackfittingMaxIter = BackfittingMaxIter;
    linear.Intercept = Intercept;
    linear.EstimateDispersion = EstimateDispersion;
    linear.PearsonDispersion = PearsonDispersion;
    linear.Names = Names;
    linear.Types = Types;
    linear.DF = SavedDF;
    linear.DF[variable] = 1;
    linear.Labels = Labels;
    linear.Data = Data;
    const double dev1 = linear.Refit();
    const double rdf1 = linear.ResidualDF;
    const double gainDF = std::max(rdf1 - rdf0, 0.0), gain = std::max(dev1 - dev0, 0.0);
    const double f = gainDF > 0 && !noF ? (gain / gainDF) / FDispersion() : 0;
    NonlinearP = noF ? 1 : PValue(4, f, gainDF, rdf0);
    TReportLine line = TReportLine(TDataText(Names[variable]))
                       << "~" << Fixed(gain, p, d) << "~" << Fixed(gainDF, p, d) << "~"
                       << (gainDF > 0 ? Fixed(gain / gainDF, p, d) : std::string("*")) << "~";
    if (noF)
      line << "*~*";
    else
      line << Fixed(f, p, d) << "~" << Fixed(NonlinearP, p, d);
    AddReportLine(line);
  }
  AddReportLine("EndTable", rlTableEnd);
  AddReportLine("");
  AddReportLine(
      "This tests whether a function estimate is non-linear by comparing the full non-linear model (i.e. parameter "
      "df>1) with a model developed with the parameter linear (df=1).");
  AddReportLine("The degrees of freedom of other parameters are unchanged.");
  AddReportLine("");
}
