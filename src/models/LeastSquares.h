#pragma once
// Least-squares regression by row-wise orthogonal reduction: every
// observation is rotated into a unit upper-triangular factor R with row
// multipliers D by planar rotations without square roots (Applied
// Statistics AS 274, the reduction of AS 75), so the data are never kept.
// From the reduction come the coefficients and residual sums of squares of
// every leading set of positions, standard errors, correlations, and the
// moves of terms between positions on which stepwise selection works.
//
// Every array of the reduction is indexed from 1 (element 0 carries
// nothing). A "position" is a column of the reduction (1..NColumns); a
// "term" is an entry of the term list, numbered from 1 after the constant,
// which is term 0. The terms are the powers 1..k of each predictor, in the
// order of the predictors, and on request a constant at position 1.
//
// The engine shows no messages and throws nothing: faults are integers
// returned to the caller. It writes the variable summary table, the
// correlation table and the stepwise lines into ResultLog (when set), each
// line with its result-log kind.
#include <string>
#include <vector>

#include "AllDefs.h"
#include "OneBasedArray.h"

class TReportLine;
class TResultLog;
class TSomData;

class TLSQRegression {
public:
  // --- Set by the caller -----------------------------------------------------
  // Highest power (1 to 9) of each predictor, 0-based, before LoadData.
  TDynamicIntegerArray PolynomialOrders;
  // The names of the observation matrix's columns in order (predictors,
  // then responses), as the data set writes them (not escaped).
  std::vector<std::string> ColumnNames;
  // Where the report blocks go (not owned); null writes nothing.
  TResultLog* ResultLog = nullptr;
  // Stepwise limits are F values (true) or P values (false).
  bool UseF = true;

  // Every term that entered or left during the last selection, in order,
  // with its F value.
  struct TSelectionStep {
    std::string Name;
    bool Entered = false;
    double F = 0;
  };
  std::vector<TSelectionStep> Steps;
  long MaxSteps = 0;

  // --- The reduction ---------------------------------------------------------
  int NObs = 0;
  int NColumns = 0;
  int RLength = 0;
  int FirstPosition = 1;
  int LastPosition = 0;
  int ConstantCount = 0;
  int NTerms = 0;
  bool HasConstant = false;
  bool Initialized = false;
  bool TolSet = false;
  bool RssSet = false;
  TOneBasedArray<double> D;    // row multipliers, never negative
  TOneBasedArray<double> R;    // strict upper triangle by rows
  TOneBasedArray<int> RowPtr;  // index in R of element (i, i+1)
  TOneBasedArray<double> Rhs;  // projections of the response
  double SSErr = 0;            // residual sum of squares of the full model
  TOneBasedArray<double> Tol;  // singularity tolerance per position
  TOneBasedArray<double> Rss;  // Rss[i]: residual SS with positions 1..i
  TOneBasedArray<int> VOrder;  // term at each position
  // Indexed by ConstantCount + term number (TermNames[1] is "Constant" with
  // a constant).
  TOneBasedArray<std::string> TermNames;
  TOneBasedArray<int> TermPower;
  TOneBasedArray<int> TermVariable;  // 1-based predictor, 0 for the constant
  std::string DependentName;

  // Builds the term list from the first nPred matrix columns, starts the
  // reduction and includes every row with column nPred + response as the
  // response. With showStatistics the variable summary table is written.
  void LoadData(const TSomData& data, int nPred, int response, bool hasConstant, bool showStatistics,
                int& firstPosition, int& lastPosition);
  // Sizes and clears the reduction for the given number of terms.
  void StartUp(int terms, bool withConstant);
  // Adds one observation: x[1..NColumns] (overwritten) with its weight and
  // response.
  void Include(TOneBasedArray<double>& x, double weight, double y);
  // Tolerances from factor f (min(|f|, 1e-5) when f > 0, else 1e-5).
  void SetTolerances(double factor);
  // Zeroes positions that are linear combinations of earlier ones;
  // lindep[i] is 1 for each such position; fault is minus their number.
  void CheckSingularities(TOneBasedArray<int>& lindep, int& fault);
  void ResidualSS();
  void PrepareSubsets(bool hasConstant);
  // b[1..nReq] by position. Fault 4 for a bad nReq, -i for the lowest
  // position below its tolerance (its coefficient and multiplier become 0).
  void Coefficients(int nReq, TOneBasedArray<double>& b, int& fault);
  // Residual variance and standard errors of the first nReq positions;
  // covariances packed by rows, diagonal included. Fault -i for a
  // multiplier below vsmall (the highest such i), 2 without residual
  // degrees of freedom.
  void Covariances(int nReq, double& variance, TOneBasedArray<double>& standardErrors,
                   std::vector<double>& covariances, int& fault);
  // The inverse of the leading nReq x nReq unit triangle, packed like R.
  void InvertR(int nReq, std::vector<double>& inverse) const;
  // Correlations of positions fixed+1..NColumns after regression on
  // positions 1..fixed: correlations[(i, j)] by rows over fixed < i < j,
  // responseCorrelations[i - fixed]. Fault 4 for a bad count, -i for a
  // position without residual variation (its correlations are 0).
  void PartialCorrelations(int fixed, std::vector<double>& correlations,
                           TOneBasedArray<double>& responseCorrelations, int& fault);
  // Carries the term at position from to position to by adjacent swaps;
  // faults 4 and 8 for positions out of range.
  void MoveVariable(int from, int to, int& fault);
  // The column header of the predictor that term t belongs to; empty beyond
  // the last term.
  std::string GetTermName(int term) const;
  // The name of the term at a position.
  const std::string& PositionName(int position) const;
  // Writes the correlation table of the current reduction.
  void WriteCorrelations();

  // --- Stepwise selection (Stepwise.cpp) --------------------------------------
  // Reductions ss[first..last] of the residual SS by adding each position
  // after positions 1..first-1; jmax (0 when none) has the largest, smax.
  void BestToAdd(int first, int last, TOneBasedArray<double>& ss, double& smax, int& jmax, int& fault);
  // Increases ss[first..last] of the residual SS of positions 1..last when
  // each leaves; jmin has the smallest, smin.
  void BestToDrop(int first, int last, TOneBasedArray<double>& ss, double& smin, int& jmin, int& fault);
  // Each returns the selected terms in positions 1..size. A refused call
  // (fault > 0: 1, 2, 4, 8 for the range, 256 for the limits, 512 for too
  // few observations) writes nothing and leaves size; fault -1 follows a
  // perfect fit.
  void ForwardSelection(int first, int last, double limitToEnter, int& fault, int& size);
  void BackwardElimination(int first, int last, double limitToDrop, int& fault, int& size);
  // Efroymson's method; lines are written while report is not negative. It
  // stops after MaxSteps entries and drops (0: 2 NColumns^2) with a line
  // saying so, so that it cannot cycle.
  void StepwiseSelection(int first, int last, double limitToEnter, double limitToDrop, int report, int& fault,
                         int& size);

  // Below this a value counts as zero (ten-fold the smallest normal double).
  static constexpr double VSmall = 2.22e-307;

private:
  double& RAt(int i, int j) { return R[RowPtr[i] + j - i - 1]; }
  double RAt(int i, int j) const { return R[RowPtr[i] + j - i - 1]; }
  void AddLine(const TReportLine& line, int kind) const;
  // The selection statistic for F with df residual degrees of freedom: F
  // itself, or 1 - P.
  double Statistic(double f, double df) const;
  // One adding step of forward inclusion and Efroymson's method: the best
  // term after positions 1..size enters when its statistic reaches
  // threshold (size grows, the term moves to position first); false when
  // none does, or after a perfect fit (fault -1).
  bool AddBestTerm(int first, int last, double threshold, bool write, int& size, int& fault);
  // Records one entry or drop and, with write, its line.
  void RecordStep(const std::string& name, bool entered, double f, double statistic, bool write);
};
