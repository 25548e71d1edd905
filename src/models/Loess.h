#pragma once
// Local regression (LOESS) of one response on one to eight predictors: a
// k-d tree over the predictors, weighted local polynomial fits at the tree's
// vertices (or at every point for a direct surface), blended cubic Hermite
// interpolation between the vertices, bisquare robustness iterations, and
// exact or approximate statistics (operator trace, delta1, delta2).
//
// Indexing: the data and result arrays (X [variable][observation], Y,
// Weights, RobustnessWeights, Fitted, Scales, DropSquare, Parametric,
// SquareOrders) are 0-based. The tree and the local-fit arrays (vertices,
// cells, corners, neighbours, vertex values, the operator, and every local
// vector) are 1-based: element 0 is allocated and carries no data.
//
// The engine shows its messages through ModalUI() from inside the
// computation and reports failure by Failed and by Fit's result; it throws
// nothing of its own. A fit whose statistics need the n x n operator is
// refused before it starts when that cannot fit in memory. Its local fits
// are checkpoints of a running job (JobControl.h): a stopped job ends the
// fit with EJobCancelled. The units are split by concern: Loess.cpp (driver,
// set-up, robustness, links), LoessKdTree.cpp (tree, interpolation,
// selection), LoessFit.cpp (local fits and operator rows with their matrix
// kernels), LoessStatistics.cpp (statistics modes and approximations) and
// LoessPredict.cpp (prediction and confidence limits).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AllDefs.h"

// An operator of m rows by n columns, [row][column] from 0, row-major in
// one block. The exact statistics hold an n x n one: as one allocation it
// is the system's own mapping, given back whole when it is released, also
// when a fit is stopped or fails. As n rows of their own it stayed in the
// program's heap after a stopped fit (606 MB of 8,700 observations), and
// the next exact fit was refused the room it held.
class TLoessOperator {
public:
  // Zero-filled rows x columns; what it held is released first.
  void Assign(int rows, int columns) {
    Release();
    Values.reset(new double[static_cast<size_t>(rows) * static_cast<size_t>(columns)]());
    RowCount = rows;
    ColumnCount = columns;
  }
  void Release() {
    Values.reset();
    RowCount = ColumnCount = 0;
  }
  double* operator[](int row) { return Values.get() + static_cast<size_t>(row) * ColumnCount; }
  const double* operator[](int row) const { return Values.get() + static_cast<size_t>(row) * ColumnCount; }
  int Rows() const { return RowCount; }
  int Columns() const { return ColumnCount; }

private:
  std::unique_ptr<double[]> Values;
  int RowCount = 0, ColumnCount = 0;
};

// State codes of a fit.
constexpr int LoessStateSetUp = 171;
constexpr int LoessStateDirect = 172;
constexpr int LoessStateTreeBuilt = 173;

class TLoess {
public:
  TLoess() = default;

  // --- Fields (kept public: the model store writes and reads them) ---------
  double RCond = 0;
  // On entry to a tree build: non-zero asks for the operator diagonal. After a
  // surface computation: the trace of its operator.
  double PassTrace = 0;
  int Kernel = 0;  // 1 tricube, 2 zero-one
  int CellCapacity = 0;
  int LocalParameters = 0;
  int NonParametricCount = 0;
  int SingularFits = 0;
  // Robustness updates of the symmetric family (4); after a fit, those the
  // fit used: fewer, with RobustnessCutShort set, when an update left every
  // observation near some fitting point without weight (the fit is then
  // that of the update before).
  int Iterations = 0;
  bool RobustnessCutShort = false;
  std::string TraceMethod;
  TDynamicIntegerArray SquareOrders;  // 2 keeps the square term, 1 drops it
  int NVars = 0;
  int LinkIndex = 0;  // 0 identity, 1 logistic, 2 logarithmic, 3 inverse
  TDynamicDoubleDoublearray X;
  TDynamicDoubleArray Y;
  TDynamicIntegerArray DropSquare;
  TDynamicIntegerArray Parametric;
  // [vertex 1..nv][1..q] observation numbers (1-based) of each neighbourhood.
  std::vector<std::vector<int>> VertexNeighbours;
  // [0..d][vertex 1..nv][1..q] weight of each neighbour in the vertex value
  // (row 0) and its slopes.
  std::vector<std::vector<std::vector<double>>> VertexOperator;
  double Cell = 0;
  int NeighbourCount = 0;
  int CellCount = 0;
  int CellVertexCount = 0;
  int VertexCount = 0;
  bool OperatorStored = false;
  bool Failed = false;
  // [vertex 1..nv][dimension 0..d-1].
  std::vector<std::vector<double>> Vertices;
  // [cell 1..nc].
  std::vector<double> CutValue;
  std::vector<int> CutDimension;  // 1-based predictor, 0 for a leaf
  std::vector<int> CellHigh;      // upper child, or a leaf's last point position
  std::vector<int> CellLow;       // lower child, or a leaf's first point position
  // [0..d][vertex 1..nv].
  std::vector<std::vector<double>> VertexValues;
  double Trace = 0;
  double OneDelta = 0;
  double TwoDelta = 0;
  int NObs = 0;
  int CoefficientCount = 0;
  int State = 0;
  TDynamicDoubleArray Scales;
  TDynamicDoubleArray Weights;  // prior weights, 1 unless Fit was given some
  TDynamicDoubleArray RobustnessWeights;  // of the last pass: bisquare times prior weights
  TDynamicDoubleArray Fitted;
  double Span = 0;
  int Degree = 0;
  bool Normalize = false;
  std::string Family;
  std::string Surface;
  std::string Statistics;
  double ResidualScale = 0;
  double ENP = 0;

  // Vertex at corner r (1..2^d) of cell c (1..nc).
  int& CellCorner(int r, int c) { return CellCorners[static_cast<size_t>(c) * CornerStride() + r]; }
  int CellCorner(int r, int c) const { return CellCorners[static_cast<size_t>(c) * CornerStride() + r]; }

  // --- Fitting (Loess.cpp) --------------------------------------------------
  // Y has n values, X d rows of n values ([variable][observation]). DropSquare
  // and Parametric give the entries of the first predictors (an empty array
  // leaves them all 0). weights are the observations' prior weights (n
  // values, each at least 0); empty gives every observation weight 1. They
  // enter every local fit (times the robustness weights), the residual
  // scale and the standard errors of predictions. Set LinkIndex first.
  // True when the fit completed.
  bool Fit(const TDynamicDoubleArray& y, const TDynamicDoubleDoublearray& x, double span, int degree,
           bool normalize, const TDynamicIntegerArray& dropSquare, const TDynamicIntegerArray& parametric,
           bool gaussian, const std::string& surface, const std::string& statistics,
           const TDynamicDoubleArray& weights = TDynamicDoubleArray());
  void LoadData(const TDynamicDoubleDoublearray& x, const TDynamicDoubleArray& y);
  bool SetUp();
  void ComputeRobustnessWeights(const TDynamicDoubleArray& residuals, int n, TDynamicDoubleArray& weights);
  // robustnessWeights: the bisquare weights of the last pass, without the
  // prior weights.
  bool ComputePseudovalues(const TDynamicDoubleArray& fitted, const TDynamicDoubleArray& priorWeights,
                           TDynamicDoubleArray& pseudovalues, const TDynamicDoubleArray& robustnessWeights);
  // The link of LinkIndex applied in place.
  void LinkTransform(TDynamicDoubleArray& values) const;
  // The inverse link of a copy of values.
  void InverseLink(const TDynamicDoubleArray& values, TDynamicDoubleArray& result) const;

  // --- Statistics (LoessStatistics.cpp) -------------------------------------
  // Leaves mode unchanged for a combination it does not know.
  static void SurfaceStatistics(const std::string& surface, const std::string& statistics,
                                const std::string& traceMethod, std::string& mode);
  void FitSurface(const TDynamicDoubleArray& robustnessWeights, const std::string& mode,
                  TDynamicDoubleArray& fitted);
  void ApproximateDeltas(int n, int d, double trace, int tau, int singularFits);
  static void DeltaApproximation(double trace, int n, int degree, int tau, int d, int singularFits, int& dk,
                                 double& delta1, double& delta2);
  static double DeltaCorrection(double z);
  void ApproximateTrace(int tau, int d, double span, double& trace) const;
  static void TraceForDegree(int degree, int d, double span, int& dk, double& trace);
  // L is n x n, [row][column]; sets PassTrace, OneDelta and TwoDelta. L is
  // left as L - I.
  void ExactDeltas(int n, TLoessOperator& l);
  // Bytes of a rows x columns operator as the fits hold it.
  static uint64_t OperatorBytes(uint64_t rows, uint64_t columns);
  // Whether the operator that the statistics mode (SurfaceStatistics) keeps
  // for n observations fits in memory; when it does not, the message says
  // how much it needs and what to choose instead.
  static bool OperatorFitsInMemory(int n, const std::string& mode);
  // The same for this fit's data; Failed is set when it does not fit.
  bool OperatorFits(const std::string& mode);

  // --- k-d tree (LoessKdTree.cpp) -------------------------------------------
  void BuildKdTree(const TDynamicDoubleArray& robustnessWeights, bool computeDiagonal, bool keepOperator);
  // points: d rows of m values in the normalised, fitting-order space.
  void EvaluateSurface(const TDynamicDoubleDoublearray& points, TDynamicDoubleArray& values);
  // One interpolated value at z (z[0..d-1]) with the given vertex values
  // ([0..d][vertex]).
  double Interpolate(const double* z, const std::vector<std::vector<double>>& vertexValues) const;
  // Every leaf whose box contains z (a point on a cut plane collects both
  // sides).
  void FindLeaves(const double* z, std::vector<int>& leaves) const;
  // Rearranges perm[first..last] (1-based positions) so that position k holds
  // the index of the k-th smallest of value(index).
  template <class V>
  static void SelectKth(int first, int last, std::vector<int>& perm, const V& value, int k);
  // The range of predictor j (0-based; normalised, fitting order) of the
  // data fitted: from X when it holds the observations, else recovered from
  // the k-d tree's box, which adds a margin on each side (an interpolating
  // surface read from an older library). False without either.
  bool DataRange(int j, double& lo, double& hi) const;
  // Rebuilds the other box corners, the corner lists and the children of a
  // stored tree from vertices 1 and 2^d and the cuts of cells 1..nc.
  void RebuildKdTree();

  // --- Local fits (LoessFit.cpp) --------------------------------------------
  // m points [variable][point]. ihat 0 values only, 1 also the operator
  // diagonal (l[p][0]), 2 the full operator rows (l is m x n).
  void FitDirect(const TDynamicDoubleArray& robustnessWeights, int m, TDynamicDoubleArray& values, int ihat,
                 TLoessOperator& l, const TDynamicDoubleDoublearray& points);
  // m x n operator rows of the interpolated surface at m points.
  void OperatorAtPoints(int m, const TDynamicDoubleDoublearray& points, TLoessOperator& l);

  // --- Prediction (LoessPredict.cpp) ----------------------------------------
  // points: d rows of m values in input units and input order. fit gets m
  // values on the response scale; se (withSE) m standard errors on the link
  // scale.
  void Predict(const TDynamicDoubleDoublearray& points, bool withSE, TDynamicDoubleArray& fit,
               TDynamicDoubleArray& se);
  void ConfidenceLimits(const TDynamicDoubleArray& fit, const TDynamicDoubleArray& se, int n, double level,
                        TDynamicDoubleArray& upper, TDynamicDoubleArray& lower) const;
  // x (d rows of n values) := Scales[j] * X[j][i].
  void UnscaleX(TDynamicDoubleDoublearray& x);
  // For an interpolated surface whose tree was built without the vertex
  // operator: rebuilds the operator from the prior weights while keeping the
  // fitted vertex values. False when the rebuild failed.
  bool EnsureVertexOperator();

private:
  std::vector<int> CellCorners;  // [cell * stride + corner]
  size_t CornerStride() const { return static_cast<size_t>(CellVertexCount) + 1; }
  std::vector<int> PointOrder;  // [1..n] point positions of the tree build
  // Set by a local fit that failed because all its neighbours had weight 0.
  bool WeightlessNeighbourhood = false;

  // Workspace of the latest local fit, shared with the diagonal and operator
  // computations that reuse its factors.
  struct TLocalFit {
    std::vector<int> Psi;          // [1..n]
    std::vector<double> Dist;      // [1..n]
    std::vector<double> W;         // [1..q]
    std::vector<double> B;         // q x k column-major, 1-based
    std::vector<double> QrAux;     // [1..k]
    std::vector<double> Eta;       // [1..q]
    std::vector<double> Sigma;     // [1..k+1]
    std::vector<double> U;         // k x k
    std::vector<double> E;         // k x k
    std::vector<double> Gamma;     // [1..k]
    std::vector<double> Work;      // [1..max(q, k)]
    std::vector<double> SvdE;      // [1..k]
    double Tol = 0;
    int Q = 0;
    int K = 0;
  } Lf;

  void BoundingBox();
  void SplitCells(int dd, double fd);
  void AddCutVertices(int p, int k, double t, int lowChild, int highChild);
  void CoordinateRanges(int first, int last, std::vector<double>& ranges, int dd) const;
  int DescendToLeaf(const double* z, int start, std::vector<int>* path) const;
  void EnsureCellCapacity(int nc);

  void LocalFit(const double* z, int dd, const TDynamicDoubleArray& rw, int od, std::vector<double>& s);
  void SolveUnit(int i);
  void FitVertices(int dd, const TDynamicDoubleArray& rw);
  void DirectFits(const TDynamicDoubleArray& rw, int m, TDynamicDoubleArray& values, int ihat,
                  TLoessOperator& l, const TDynamicDoubleDoublearray& points);
  // Row c of the operator contribution: column c of U taken back through Q,
  // scaled, into t[1..q].
  void OperatorColumn(int c, std::vector<double>& t);
};

template <class V>
void TLoess::SelectKth(int first, int last, std::vector<int>& perm, const V& value, int k) {
  // Floyd and Rivest's selection without its sampling step: linear on average.
  int l = first, r = last;
  while (l < r) {
    const double t = value(perm[k]);
    int i = l, j = r;
    std::swap(perm[l], perm[k]);
    if (t < value(perm[r])) std::swap(perm[l], perm[r]);
    while (i < j) {
      std::swap(perm[i], perm[j]);
      ++i;
      --j;
      while (value(perm[i]) < t) ++i;
      while (t < value(perm[j])) --j;
    }
    if (value(perm[l]) == t) {
      std::swap(perm[l], perm[j]);
    } else {
      ++j;
      std::swap(perm[r], perm[j]);
    }
    if (j <= k) l = j + 1;
    if (k <= j) r = j - 1;
  }
}
