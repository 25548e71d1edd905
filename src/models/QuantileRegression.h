#pragma once
// Least-absolute-deviation and quantile regression by the simplex method of
// Barrodale and Roberts for L1 approximation of an overdetermined system:
// stage I pivots the unknowns into the basis, stage II improves the
// objective, both passing through several vertices in one step where they
// can. For a quantile t the marginal costs start weighted by 2t for
// observations above the start (zero) fit and 2(1 - t) for those below, so
// the method minimises the quantile criterion; t = 0.5 is plain least
// absolute deviations.
//
// Fits of many observations first solve a reduced problem (a sample, then
// the observations near its fit with those far below and far above taken
// as two groups) and keep its optimum only when a check on every
// observation proves it unique and the vertex the simplex itself would end
// on, with status "unique"; otherwise the simplex runs on the whole
// problem, so which of several optima is reported never changes.
//
// The arrays of the simplex are indexed from 1 (element 0 carries nothing).
// The messages shown are the errors "Unspecified value - analysis stopped"
// when the simplex finds no column or row to pivot on, and "No variables
// selected for regression analysis" for a matrix without a response.
#include <memory>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "OneBasedArray.h"
#include "ResultLog.h"

class TSomData;
struct TL1Problem;

// Status of a solution (the entry the simplex leaves in its work matrix).
enum TL1Status { l1NonUnique = 0, l1Unique = 1, l1RoundingErrors = 2 };

// The work matrix of the simplex: (m + 2) rows by (n + 2) columns, both
// from 1, stored row by row without gaps (a pivot that passes through a
// vertex touches one row, and a whole pivot is one pass down the rows).
// A large one asks for huge pages: the steps through vertices reach rows
// all over it.
class TL1Matrix {
public:
  // Every cell 0.
  void Resize(int rows, int columns);
  double& operator()(int i, int j) { return Cells[Index(i, j)]; }
  double operator()(int i, int j) const { return Cells[Index(i, j)]; }
  // Row i from its column 1: Row(i)[j - 1] is (i, j).
  double* Row(int i) { return &Cells[Index(i, 1)]; }
  const double* Row(int i) const { return &Cells[Index(i, 1)]; }
  int ColumnCount() const { return Columns; }

private:
  size_t Index(int i, int j) const;
  struct TFree {
    void operator()(double* cells) const;
  };
  int Rows = 0, Columns = 0;
  std::unique_ptr<double[], TFree> Cells;
};

// Solves min sum w_i |e_i| for the m equations in rows 1..m, columns 1..n
// of a, right-hand sides b[1..m]: with lad every weight is 1, otherwise the
// quantile weights of t. On return x[1..n] holds the coefficients,
// e[1..m] the residuals, a(m+2, n+1) the status (TL1Status) and a(m+1,
// n+1) the sum of absolute residuals. b and s are work space. Returns false
// after the "Unspecified value - analysis stopped" box, with x, e and the
// status as they stood.
bool SolveL1(int m, int n, bool lad, double t, TOneBasedArray<int>& s, TOneBasedArray<double>& e,
             TOneBasedArray<double>& x, double toler, TOneBasedArray<double>& b, TL1Matrix& a);

class TQuantileRegression {
public:
  // Report lines with their result-log kinds; successive fits accumulate.
  TResultLog Report;

  // The solution of the last Fit or FitLine: the coefficients (constant
  // first, 0-based), the residuals, the status (TL1Status) and the sum of
  // absolute residuals. Solved is false after the simplex broke off.
  TDynamicDoubleArray Coefficients;
  TDynamicDoubleArray Residuals;
  int Status = l1NonUnique;
  double SumAbsResiduals = 0;
  bool Solved = false;
  // True when the last fit came from a reduced problem: a large one whose
  // optimum was proved unique and non-degenerate on all the observations,
  // which is the vertex the full simplex ends on. Otherwise the full
  // simplex ran.
  bool ReducedFit = false;
  // Observations from which a reduced problem is tried first (below it the
  // full simplex is always faster).
  int ReducedFitFrom = 20000;

  // Fits the last matrix column on a constant column of value constant
  // (1.0 with a constant, 0.0 without) and the other columns, and appends
  // the report: heading, coefficient table, status and sum of absolute
  // residuals. names are the matrix columns' names (not escaped). A
  // negative quantile asks for least absolute deviations. A matrix without
  // columns has no response: the error box, no report, Solved false. With
  // the response alone the constant is the sample quantile.
  void Fit(const TSomData& data, const std::vector<std::string>& names, double quantile, double constant);
  // The line y = intercept + slope x over the shorter of the two arrays; a
  // negative quantile asks for least absolute deviations. Writes no report.
  bool FitLine(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double quantile, double& slope,
               double& intercept, bool noConstant);

private:
  // Keeps the solution in the fields above; returns solved.
  bool Keep(bool solved, const TL1Problem& problem);
  // From ReducedFitFrom observations: the fit of a reduced problem when it
  // is proved to be the full simplex's, kept in the fields above; false
  // when the full simplex must run.
  template <class TRows>
  bool SolveReduced(int m, int n, double quantile, double constant, const TRows& rows);

public:
  // The machine epsilon of doubles to the power 2/3: the pivot tolerance.
  static constexpr double Toler = 3.66685286250103e-11;
};

// The line fit of a new engine, in the form the shared routines call.
void QuantileLineFit(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double quantile, double& slope,
                     double& intercept, bool noConstant);
// Registers QuantileLineFit with the shared routines (FitQuantileLine).
void InstallQuantileLineFit();
