#pragma once
// One generalised additive model: a response, an error family and a link,
// and additive terms (linear predictors, factors coded as indicator
// columns, smoothing-spline terms and an optional constant), fitted by
// local scoring around backfitting.
//
// The engine's per-observation and per-column arrays are indexed from 1
// (GamArrays.h): element 0 is a spare slot, except column 0 of the model
// matrix, which holds the response. Names, Types and DF are indexed from 1
// too (element 0 unused); Labels and the result arrays that the reports and
// the model store read (TermNames, LinearCoefs, ColumnMeans, TermCurves,
// Constant, PartialResiduals, ResponseCopy) are indexed from 0.
//
// The methods are spread over units by concern: GamFamily.cpp (families,
// links, Cox), SmoothingSpline.cpp (grouping and the smoother), GamFit.cpp
// (local scoring, backfitting, QR, covariance), GamModelSetup.cpp
// (checking the terms and settings, reading the data), GamReport.cpp (results and report), Classification.cpp.
#include <array>
#include <string>
#include <vector>

#include "GamArrays.h"
#include "Object.h"
#include "ResultLog.h"

class TGamData;

// A fitted term as a curve over its distinct x values, ascending.
struct TTermCurve {
  std::vector<double> X, F, SE;
};

class TGam : public TObject {
public:
  TGam();
  ~TGam() override;
  TGam(const TGam&) = delete;
  TGam& operator=(const TGam&) = delete;

  // --- Inputs, set by the caller before Fit -------------------------------
  // Family "gauss", "binom", "poiss", "gamma" or "cox " (four characters);
  // link "ident", "logit", "logar", "inver" or "cox ".
  std::string Family = "gauss";
  std::string Link = "ident";
  double LocalScoringThreshold = 1e-5;  // relative change of the deviance
  double BackfittingThreshold = 1e-5;   // relative change of the smooth part
  int LocalScoringMaxIter = 30;
  int BackfittingMaxIter = 40;
  bool Intercept = true;
  bool EstimateDispersion = false;  // binomial and Poisson: estimate instead of 1
  bool PearsonDispersion = false;   // ... from the Pearson chi-square instead of the deviance
  // Per variable, from 1: name, role ("response ", "predictor ", "factor ",
  // "weight ", "denom ", "censoring ") and degrees of freedom.
  std::vector<std::string> Names;
  std::vector<std::string> Types;
  std::vector<int> DF;
  // Labels of factor levels in ascending level order (one array for every
  // factor of the model), from 0.
  std::vector<std::string> Labels;
  const TGamData* Data = nullptr;  // not owned
  int MissingExcluded = 0;         // only reported
  // Rows whose weight is 0 (a missing response aside): they stay in the
  // arrays but take no part in the fit; the report says how many.
  int ZeroWeightCount = 0;
  // Binomial rows out of a denominator of 0 (no trials): they take no part
  // in the fit, as rows of weight 0, and the report says how many.
  int NoTrialsCount = 0;

  // --- Sizes and bookkeeping -------------------------------------------------
  int NObs = 0, NVar = 0;
  int NTerms = 0;     // model columns, the constant included (last)
  int NSmooth = 0;    // predictors with DF > 1
  int TermCount = 0;  // columns filled from variables
  int ResponseVar = 0, DenominatorVar = 0;
  double MissingCode = 9999;
  std::vector<int> SavedDF;  // copy of DF made by Fit
  TVec1<int> TermVariable, TermKind, VariableKind;
  TVec1<std::string> TermSuffix;
  std::vector<double> Levels;  // level values of the coded factors

  // --- Fitting arrays -----------------------------------------------------------
  TMat1<double> ModelMatrix;  // N x NTerms, column 0 the response
  TVec1<double> Response, Denominator, PriorWeights;
  TVec1<int> Censoring;
  TVec1<double> Mu, Eta, WorkingResponse, WorkingWeights, LinearFit;
  TVec1<double> Coefficients;  // per model column (model-column order)
  TMat1<double> SmoothFits;    // [observation][smooth term]
  TMat1<double> SmoothVariance;  // [observation][smooth term], times the dispersion: variance
  TMat1<double> GroupLeverage;   // [group][smooth term], corrected leverages of the last smoother calls
  TVec1<double> SmoothDF, SmoothSpar;
  TVec1<int> SmoothTermIndex, DistinctCount;
  TMat1<int> GroupIndex;  // [observation][smooth term]
  double GroupTolerance = 0;
  TMat1<double> Covariance;  // (X'WX)^-1, [column][column]
  int Rank = 0;

  // --- Results -----------------------------------------------------------------
  // The null deviance is that of the constant alone, or without the
  // constant that of the empty model (infinite when its mean is outside the
  // family's range, as with an inverse link).
  double NullDeviance = 0, ResidualDeviance = 0;
  TVec1<double> TermDF;  // per model column
  double DFSum = 0, ResidualDF = 0, Dispersion = 1;
  int LocalScoringIterations = 0, BackfittingIterations = 0;
  // False when local scoring stopped at its iteration limit with the
  // deviance still changing by more than its threshold.
  bool Converged = true;
  // True when the last local-scoring step left the family's range (identity
  // link) and was halved back into it: the fit lies at the range's edge.
  bool StoppedAtEdge = false;
  // Binomial fits of 0/1 responses whose linear predictor puts every 0
  // below every 1 (complete separation), or every 0 below every 1 but those
  // of tied observations, whose linear predictor a separating direction
  // leaves unchanged (quasi-complete separation, QuasiSeparated too): the
  // estimates do not exist (they grow without bound). Shares out of a
  // denominator strictly between 0 and 1 count as tied observations, so
  // rows of share 0 or 1 split off around them are quasi-complete
  // separation too.
  bool Separated = false;
  bool QuasiSeparated = false;
  // Binomial fits in which every trial is a success (OneClass 1) or every
  // one a failure (OneClass 0), -1 otherwise: the fitted means run to 1 or
  // 0, the null deviance is 0 and the estimates do not exist, so there is no
  // F ratio, r squared, standard error or P value.
  int OneClass = -1;
  std::vector<std::string> TermNames;  // per non-constant column
  // Per non-constant column: [0] the x values, [1] the partial residuals.
  std::vector<std::array<std::vector<double>, 2>> PartialResiduals;
  std::vector<double> ResponseCopy;
  // Error and warning lines and the report sections, in the result log's
  // format; data texts (names, labels) are escaped as they go in.
  TResultLog Report;

  // Results of the report step, per non-constant column from 0.
  std::vector<double> LinearCoefs;
  std::vector<double> ColumnMeans;
  std::vector<TTermCurve> TermCurves;
  std::vector<double> Constant;  // one entry: the intercept (0 without)
  double LinearP = 0;
  double NonlinearP = 0;

  // --- Operations ----------------------------------------------------------------
  // Checks, reads, fits and reports. False after an error in the terms, the
  // settings or the data read, or a rank-deficient model matrix (their lines are in Report).
  // With copyReport the classification tables of a binomial fit are
  // appended to Report.
  bool Fit(bool copyReport);
  // Refits after the caller changed DF or Types and returns the residual
  // deviance (0 when the check of the terms or the reading fails). No message,
  // no report section.
  double Refit();
  // GamAic of the fit, with the model's own degrees of freedom (DFSum).
  double Aic() const;
  // Rows that take part in the fit (prior weight above 0).
  int ObservationsUsed() const;
  // The F test of the model against the constant alone (without the
  // constant: against the empty model), computed once for the report's "F
  // ratio" row and the subsets table: F = ((null deviance - residual
  // deviance) / model df) / FDispersion(), the model df being the terms'
  // df without the constant, and P from the F distribution
  // on the model df and the residual df rounded to a whole number. Model df
  // is 0 after a fit of the constant alone; F and P are not numbers when
  // the null deviance is infinite, the residual deviance 0, the estimates
  // do not exist (Separated, OneClass) or the ratio would be below 0.
  void ModelFTest(double& modelDF, double& f, double& p) const;
  // The dispersion an F ratio divides by: the one the fit estimated (by
  // Pearson's chi-square or the deviance, as the user chose), and the
  // residual deviance / residual df where the scale is fixed at 1.
  double FDispersion() const;

  // Families and links (GamFamily.cpp).
  double LinkFunction(double mu);
  void LinkInverse(int n, const TVec1<double>& eta, TVec1<double>& mu);
  double LinkDerivative(double mu);
  double WorkingWeight(double d, double mu, double w);
  double Deviance(int n, const TVec1<double>& mu, const TVec1<double>& y, const TVec1<double>& w,
                  const TVec1<double>& d);
  void StartValues();
  void CoxRiskSets();
  double CoxDeviance();
  void CoxWorkingValues();

  // Checking the terms and settings, and reading the data (GamModelSetup.cpp).
  bool CheckSpecification(const TGamData& data, int& n, int& nTerms, int& nVar, int& nSmooth);
  bool ReadModelVariables();
  // "record <n>" of the grid for observation i (from 1), else place + i.
  std::string ObservationName(int i, const char* place = "observation ") const;
  bool PrepareTerm(int v);
  bool CodeFactor(int v);
  void ImputeMissingPredictors();

  // Smoother (SmoothingSpline.cpp).
  // False, after the report line, for a smooth term whose predictor has
  // fewer than two distinct values.
  bool SetUpSmoothers();
  // Groups column x[1..N] into distinct points; returns G (without the
  // missing group) and fills group[1..N] with 1..G+1.
  int GroupPredictorValues(const double* x, int* group);
  // One smoother call for smooth term k on partial residuals r with weights
  // w; writes the term's fit column and its group leverages, updates
  // SmoothDF[k] and SmoothSpar[k]; s0 := the weighted mean of r. Returns
  // the criterion of the last evaluation.
  double SmoothTerm(int k, const double* r, const double* w, double& s0);

  // Fitting (GamFit.cpp).
  bool LocalScoring();
  bool Backfit(int& passes);
  void QRDecompose(double tolerance);
  void QRSolve(const double* y, double* b, double* fitted);
  void ComputeCovariance();
  void BuildPartialResiduals();

  // Results and report (GamReport.cpp, Classification.cpp).
  void BuildTermResults(TResultLog& classification);
  void WriteReport();
  void TestNonlinearity();
  void WriteClassificationTable(TResultLog& list, double cutoff);
  // The table at 0.5, the kappa of the cut-offs 0.1..0.9 and the table at
  // the best of them (binomial fits).
  void WriteCutoffSearch(TResultLog& list);
  // The denominators that make the binomial responses shares of trials
  // (null without a denominator variable), for the classification counts.
  const TVec1<double>* TrialDenominators() const;

  // Appends to Report, except while a refit runs (a refit reports nothing).
  void AddReportLine(const TReportLine& line, TResultLineKind kind = rlText);

private:
  // The shared part of Fit and Refit up to the end of local scoring;
  // sets failedStep to the step that failed (0 none).
  bool PrepareAndScore(bool& scored);
  void ComputeDegreesOfFreedom();
  // The identity link of the binomial, Poisson and gamma families, whose
  // linear predictor may leave the family's range of means.
  bool RangeBounded() const;
  // The family's name as the messages about its range write it.
  const char* RangeFamilyName() const;
  // The first row of weight above 0 whose mean lies outside the family's
  // range, 0 when none does.
  int OutsideRange() const;
  // What local scoring steps back towards: the last state inside the range.
  struct TScoringState {
    TVec1<double> Eta, Linear, Coefficients;
    TMat1<double> Smooth;
  };
  void KeepScoringState(TScoringState& state) const;
  // Halves the step from state: the linear predictor, its linear part,
  // the coefficients and the smooth fits (the means are the caller's).
  void HalveTowards(const TScoringState& state);
  // The error of a fit whose iterations left the range for good.
  void ReportLeftRange(int row);
  // Sets Separated and QuasiSeparated from the fitted linear predictor.
  void CheckSeparation();
  // Whether a direction of the linear estimates leaves the linear predictor
  // of the tied observations (fitted means not at 0 or 1) unchanged and
  // lowers it at no 1 and raises it at no 0, moving some: along it the
  // likelihood rises without bound.
  bool QuasiCompletelySeparated() const;
  // sqrt(W) and 1 / sqrt(W) of the working weights (0 where W <= 0).
  void SetRootWeights();
  // Q := the model matrix with rows times sqrt(W), pivots 1..NTerms, QR-decomposed.
  void FactorWeightedModelMatrix();
  // Factors the weighted model matrix with the working weights of the final
  // means, for the covariance.
  void FactorAtFinalMeans();
  void SetDispersion();
  // The deviance of the model without any term, not even the constant
  // (every linear predictor 0); infinite when that mean is outside the
  // family's range.
  double EmptyModelDeviance();

  bool Refitting = false;
  // 1-based copy of the data: DataCopy(i, v) for variable v.
  TMat1<double> DataCopy;
  // Householder QR of the weighted model matrix.
  TMat1<double> Q;
  TVec1<double> QrAux;
  TVec1<int> Pivot;
  TVec1<double> RootWeight, InverseRootWeight;
  // Cox risk sets: block start, events per block, risk-set sums.
  TVec1<int> CoxStart, CoxEvents;
  TVec1<double> CoxRisk;
  int CoxBlocks = 0;
};

// The log-likelihood of a fit for the model comparison in the report;
// false (after a warning) when a Poisson mean is not above 0. Each
// observation's log density counts times its prior weight (weight 0, a
// missing response, takes no part). Binomial responses are shares y out of
// denominators d (1 for 0/1 data): Σ w [ln C(d, d y) + d y ln p + d (1 - y)
// ln(1 - p)], the binomial coefficients included as R's glm includes them,
// so that -2 times it is R's -2 log-likelihood and the AIC below R's AIC;
// for 0/1 data the coefficients are 0 and -2 times it is the deviance.
// Binomial and Poisson fits take it at the dispersion given (the whole
// log-likelihood divided by it; 1 unless overdispersion is estimated; the
// Poisson one with ln y!), normal and gamma fits at the scale's
// maximum-likelihood estimate from the deviance, so that -2 times it is
// the AIC less twice the parameters counted there.
bool GamLogLikelihood(const std::string& family, const TVec1<double>& weights, const TVec1<double>& denominators,
                      const TVec1<double>& y, const TVec1<double>& mu, int n, double dispersion, double deviance,
                      double& logLik);
// Akaike's information criterion of a fit whose linear predictor spends
// modelDF degrees of freedom (the terms' df, the constant included; not n
// less the residual df, which rows of weight 0 would inflate): -2 log-likelihood
// (as above, at a dispersion of 1) plus twice the parameters. The normal
// and gamma families have a scale to estimate, which counts as one
// parameter more. Observations of weight 0 take no part.
double GamAic(const std::string& family, const TVec1<double>& weights, const TVec1<double>& denominators,
              const TVec1<double>& y, const TVec1<double>& mu, int n, double deviance, double modelDF);
// Pearson's chi-square Σ w (y - mu)^2 / V(mu), each term times the prior
// weight w when weights are given (rows of weight 0, missing responses,
// take no part). Binomial terms are those of the counts out of their
// denominators when given, d (y - p)^2 / (p (1 - p)) for shares y, as R's
// glm sums them; Poisson V = mu, normal V = 1, gamma V = mu^2.
double PearsonChiSquare(const std::string& family, const TVec1<double>& y, const TVec1<double>& mu, int n,
                        const TVec1<double>* weights = nullptr, const TVec1<double>* denominators = nullptr);
// Singleton's quicksort of values[lower..upper] with the same exchanges
// applied to index; equal values keep no particular order.
void SortWithIndex(double* values, int* index, int lower, int upper);
