// The local weighted polynomial fits of a LOESS surface (at the k-d tree's
// vertices or at given points), the operator diagonal, the vertex operator
// and operator rows at points. Local vectors are 1-based (Loess.h).
#include <algorithm>
#include <cmath>

#include "JobControl.h"
#include "Loess.h"
#include "LoessLinpack.h"
#include "ModalUI.h"

using loess_linpack::Mat;

namespace {

// Singular values at or below this fraction of the largest are dropped from
// the local fit's pseudo-inverse: 100 times the double precision epsilon.
constexpr double PseudoInverseTolerance = 2.220446049250313e-14;
// Local designs with more columns than this were beyond the original
// workspace; they still work, with a notice.
constexpr int LargeDesign = 15;

}  // namespace

// Fits a weighted polynomial around z and returns its value there in s[0] and its slopes in
// s[1..od]. Distances use the first dd predictors, while the design takes in all d. The
// factorisation stays in Lf, so SolveUnit and OperatorColumn always refer to the latest call. Psi
// must already hold a permutation of 1..NObs. When Failed is set, s is not filled.
void TLoess::LocalFit(const double* z, int dd, const TDynamicDoubleArray& rw, int od, std::vector<double>& s) {
  // Every surface is made of local fits: the place where a long fit
  // repaints its progress window and may be stopped.
  JobCheckpoint();
  const int n = NObs, d = NVars, q = NeighbourCount;
  TLocalFit& f = Lf;
  f.Dist.resize(n + 1);
  for (int i = 1; i <= n; ++i) f.Dist[i] = 0;
  for (int j = 0; j < dd; ++j) {
    const TDynamicDoubleArray& col = X[j];
    const double zj = z[j];
    for (int i = 1; i <= n; ++i) {
      const double t = col[i - 1] - zj;
      f.Dist[i] += t * t;
    }
  }
  auto dist = [&f](int i) { return f.Dist[i]; };
  // The steps below take Psi[1..q] as the q observations nearest to z, with the farthest of them
  // at Psi[q].
  SelectKth(1, n, f.Psi, dist, q);
  // Dist and rho are squared distances, so a Span above 1 widens the squared radius. When q or
  // more observations coincide with z, rho is 0 and the weights below would divide by it.
  const double rho = std::max(Span, 1.0) * f.Dist[f.Psi[q]];
  if (rho <= 0) {
    ShowMessage("zero - width neighborhood. make alpha bigger");
    Failed = true;
    return;
  }
  f.W.assign(q + 1, 0.0);
  double largest = 0;
  for (int i = 1; i <= q; ++i) {
    const int o = f.Psi[i];
    if (Kernel == 2) {
      f.W[i] = f.Dist[o] < rho ? std::sqrt(rw[o - 1]) : 0;
    } else {
      const double u = std::sqrt(f.Dist[o] / rho);
      const double c = 1 - u * u * u;
      // The root of the robustness weight times the tricube weight. A squared distance of 1 with
      // rho 4 gives u = 0.5, c = 0.875 and a cube of about 0.67. At a distance equal to rho the
      // weight is 0, so with Span at most 1 the farthest neighbour adds nothing.
      f.W[i] = std::sqrt(rw[o - 1] * (c * c * c));
    }
    largest = std::max(largest, std::fabs(f.W[i]));
  }
  if (largest == 0) {
    // Every neighbour has weight 0: Fit says what to do about it.
    WeightlessNeighbourhood = true;
    Failed = true;
    return;
  }

  // Design matrix, each row scaled by its root weight.
  const int kMax = Degree == 0 ? 1 : Degree == 1 ? d + 1 : (d + 2) * (d + 1) / 2;
  // Sized for the full polynomial: a quadratic in two predictors has at most 4 * 3 / 2 = 6
  // columns. Fewer are filled where SquareOrders leaves a square out.
  f.B.assign(static_cast<size_t>(q) * kMax + 1, 0.0);
  int k = 0;
  auto column = [&](auto value) {
    ++k;
    for (int i = 1; i <= q; ++i) Mat(f.B.data(), q, i, k) = value(i);
  };
  // The predictors are centred on z, so the constant's coefficient is the fitted value at z and
  // the linear ones are the slopes. Constant and linear columns must come first, because s and the
  // vertex rows pick coefficients by position.
  column([&](int i) { return f.W[i]; });
  if (Degree >= 1)
    for (int j = 0; j < d; ++j)
      column([&](int i) { return f.W[i] * (X[j][f.Psi[i] - 1] - z[j]); });
  if (Degree >= 2) {
    for (int j = 0; j < d; ++j) {
      if (SquareOrders[j] >= 2)
        column([&](int i) {
          const double t = X[j][f.Psi[i] - 1] - z[j];
          return f.W[i] * (t * t);
        });
      for (int jj = j + 1; jj < d; ++jj)
        column([&](int i) {
          return f.W[i] * (X[j][f.Psi[i] - 1] - z[j]) * (X[jj][f.Psi[i] - 1] - z[jj]);
        });
    }
    CoefficientCount = k;
  }
  f.K = k;
  f.Q = q;
  f.Eta.assign(q + 1, 0.0);
  for (int i = 1; i <= q; ++i) f.Eta[i] = f.W[i] * Y[f.Psi[i] - 1];

  // Equilibrate the columns.
  std::vector<double> colNorm(k + 1, 1.0);
  for (int j = 1; j <= k; ++j) {
    double ss = 0;
    for (int i = 1; i <= q; ++i) ss += Mat(f.B.data(), q, i, j) * Mat(f.B.data(), q, i, j);
    const double norm = std::sqrt(ss);
    // A column of zeros, such as a predictor that is constant over the neighbourhood, keeps the
    // factor 1 instead of being divided by 0. The pseudo-inverse deals with the lost rank.
    if (norm > 0) {
      for (int i = 1; i <= q; ++i) Mat(f.B.data(), q, i, j) /= norm;
      colNorm[j] = norm;
    }
  }

  f.QrAux.assign(k + 1, 0.0);
  loess_linpack::Dqrdc(f.B.data(), q, q, k, f.QrAux.data());
  // Job 1000 replaces Eta by Q transposed times the weighted response. Its first k entries are
  // what the solve needs.
  loess_linpack::Dqrsl(f.B.data(), q, q, k, f.QrAux.data(), f.Eta.data(), 1000);
  f.U.assign(static_cast<size_t>(k) * k + 1, 0.0);
  for (int i = 1; i <= k; ++i)
    for (int j = i; j <= k; ++j) Mat(f.U.data(), k, i, j) = Mat(f.B.data(), q, i, j);
  f.E.assign(static_cast<size_t>(k) * k + 1, 0.0);
  f.Sigma.assign(k + 2, 0.0);
  f.SvdE.assign(k + 2, 0.0);
  f.Work.assign(std::max(q, k) + 2, 0.0);
  // Decomposing the small triangle R gives the same singular values as the q by k design. U is
  // both input and output here, so R is overwritten by the left singular vectors.
  const int info = loess_linpack::Dsvdc(f.U.data(), k, k, k, f.Sigma.data(), f.SvdE.data(), f.U.data(), k,
                                        f.E.data(), k, f.Work.data());
  if (info != 0) ShowMessage("SVD failed in the local fit.");
  // Dsvdc returns the singular values in descending order, so Sigma[1] is the largest and Sigma[k]
  // the smallest.
  f.Tol = f.Sigma[1] * PseudoInverseTolerance;
  RCond = std::min(RCond, f.Sigma[k] / f.Sigma[1]);
  if (f.Sigma[k] <= f.Tol) ++SingularFits;
  // Undo the equilibration in the right singular vectors.
  for (int j = 1; j <= k; ++j)
    for (int i = 1; i <= k; ++i) Mat(f.E.data(), k, j, i) /= colNorm[j];

  // Gamma holds the solution in the basis of the right singular vectors. Directions at or below
  // Tol get 0 instead of a division by a tiny number.
  f.Gamma.assign(k + 1, 0.0);
  for (int j = 1; j <= k; ++j)
    f.Gamma[j] = f.Tol < f.Sigma[j] ? loess_linpack::Ddot(k, &Mat(f.U.data(), k, 1, j), 1, &f.Eta[1], 1) / f.Sigma[j]
                                    : 0.0;
  s.assign(od + 1, 0.0);
  // Stride k walks along row j + 1 of E. Coefficients the design lacks, such as the slopes when
  // Degree is 0, come out as 0.
  for (int j = 0; j <= od; ++j)
    s[j] = j < k ? loess_linpack::Ddot(k, &Mat(f.E.data(), k, j + 1, 1), k, &f.Gamma[1], 1) : 0.0;
}

// Repeats the solve of LocalFit for another right-hand side, reusing its factorisation. The index
// i is a position in Psi, not an observation number. Eta and Gamma are overwritten; the caller
// multiplies a row of E by Gamma to get a coefficient.
void TLoess::SolveUnit(int i) {
  // Coefficients of the local fit to the unit response at neighbour i.
  TLocalFit& f = Lf;
  std::fill(f.Eta.begin(), f.Eta.end(), 0.0);
  f.Eta[i] = f.W[i];
  loess_linpack::Dqrsl(f.B.data(), f.Q, f.Q, f.K, f.QrAux.data(), f.Eta.data(), 1000);
  for (int j = 1; j <= f.K; ++j)
    f.Gamma[j] = f.Tol < f.Sigma[j]
                     ? loess_linpack::Ddot(f.K, &Mat(f.U.data(), f.K, 1, j), 1, &f.Eta[1], 1) / f.Sigma[j]
                     : 0.0;
}

// Fills t[i] with W[i] times entry i of Q * U(., c), divided by Sigma[c]. Summing E(j + 1, c) *
// t[i] over c gives the weight of neighbour i's response in coefficient j. One pass over the
// columns thus serves every neighbour, where SolveUnit handles one at a time.
void TLoess::OperatorColumn(int c, std::vector<double>& t) {
  TLocalFit& f = Lf;
  t.assign(f.Q + 1, 0.0);
  for (int i = 1; i <= f.K; ++i) t[i] = Mat(f.U.data(), f.K, i, c);
  loess_linpack::Dqrsl(f.B.data(), f.Q, f.Q, f.K, f.QrAux.data(), t.data(), 10000);
  const double scale = f.Tol < f.Sigma[c] ? 1.0 / f.Sigma[c] : 0.0;
  for (int i = 1; i <= f.Q; ++i) t[i] *= scale * f.W[i];
}

// Runs LocalFit at each vertex and keeps the value and slopes that Interpolate reads. The tree
// must be complete, since its vertices, leaves and point order are used here.
void TLoess::FitVertices(int dd, const TDynamicDoubleArray& rw) {
  const int n = NObs, d = NVars, q = NeighbourCount, nv = VertexCount;
  const int k0 = CoefficientCount;
  // One neighbour is discounted because the farthest has weight 0 when Span is at most 1. With 6
  // coefficients, q = 7 passes and q = 6 fails.
  if (q - 1 < k0) {
    ShowMessage("alpha too small. fewer data values than degrees of freedom.");
    Failed = true;
    return;
  }
  if (k0 > LargeDesign) ShowMessage("k>d2MAX in the point fits. Need to recompile with increased dimension.");
  Lf.Psi.assign(n + 1, 0);
  for (int i = 1; i <= n; ++i) Lf.Psi[i] = i;
  if (OperatorStored) {
    VertexNeighbours.assign(nv + 1, std::vector<int>(q + 1, 0));
    // Indexed by row (value, then slopes), vertex and neighbour position; VertexNeighbours turns
    // the position into an observation number.
    VertexOperator.assign(d + 1, std::vector<std::vector<double>>(nv + 1, std::vector<double>(q + 1, 0.0)));
  }
  // On entry a nonzero PassTrace asks for the operator diagonal; at the end it is replaced by the
  // sum of that diagonal.
  const bool wantDiagonal = PassTrace != 0;
  std::vector<double> diag;
  std::vector<std::vector<double>> unitValues;
  std::vector<int> phi, leaves;
  if (wantDiagonal) {
    diag.assign(n + 1, 0.0);
    unitValues.assign(d + 1, std::vector<double>(nv + 1, 0.0));
    phi.assign(n + 1, 0);
  }
  VertexValues.assign(d + 1, std::vector<double>(nv + 1, 0.0));
  std::vector<double> s, t, z(d);
  bool warnedDegree = false;
  for (int l = 1; l <= nv; ++l) {
    LocalFit(Vertices[l].data(), dd, rw, d, s);
    if (Failed) return;
    for (int j = 0; j <= d; ++j) VertexValues[j][l] = s[j];
    const int k = Lf.K;

    if (wantDiagonal) {
      std::fill(phi.begin(), phi.end(), 0);
      for (int i = 1; i <= q; ++i) phi[Lf.Psi[i]] = i;
      // A vertex affects the surface in the leaves that touch it, so the observations in those
      // leaves are the ones to visit.
      FindLeaves(Vertices[l].data(), leaves);
      for (int leaf : leaves) {
        // In a leaf, CellLow and CellHigh bound positions in PointOrder; in a cut cell they are
        // the numbers of its children.
        for (int pos = CellLow[leaf]; pos <= CellHigh[leaf]; ++pos) {
          const int o = PointOrder[pos];
          const int i = phi[o];
          // The response of o has no part in the fit at this vertex, so it adds nothing to the
          // diagonal here.
          if (i == 0) continue;
          if (Lf.Psi[i] != o) ShowMessage("trouble in the local fit / the trace step");
          SolveUnit(i);
          for (int j = 0; j <= d; ++j)
            unitValues[j][l] =
                j < k ? loess_linpack::Ddot(k, &Mat(Lf.E.data(), k, j + 1, 1), k, &Lf.Gamma[1], 1) : 0.0;
          for (int j = 0; j < d; ++j) z[j] = X[j][o - 1];
          // Vertex l alone has nonzero unitValues, so this is its share of the effect of response
          // o on the surface at o. Interpolation is linear in the vertex values, so the shares add
          // up over l to the diagonal element.
          diag[o] += Interpolate(z.data(), unitValues);
          // Without this reset the values would still be there when l moves on, and would be
          // counted again.
          for (int j = 0; j <= d; ++j) unitValues[j][l] = 0;
        }
      }
    }

    if (OperatorStored) {
      if (k < d + 1 && !warnedDegree) {
        ShowMessage("degree must be at least 1 for vertex influence matrix");
        warnedDegree = true;
      }
      for (int i = 1; i <= q; ++i) VertexNeighbours[l][i] = Lf.Psi[i];
      for (int c = 1; c <= k; ++c) {
        OperatorColumn(c, t);
        for (int j = 0; j <= d && j < k; ++j) {
          const double e = Mat(Lf.E.data(), k, j + 1, c);
          std::vector<double>& row = VertexOperator[j][l];
          for (int i = 1; i <= q; ++i) row[i] += e * t[i];
        }
      }
    }
  }
  if (wantDiagonal) {
    double sum = 0;
    for (int i = n; i >= 1; --i) sum += diag[i];
    PassTrace = sum;
  }
}

void TLoess::FitDirect(const TDynamicDoubleArray& robustnessWeights, int m, TDynamicDoubleArray& values, int ihat,
                       TLoessOperator& l, const TDynamicDoubleDoublearray& points) {
  if (State < LoessStateSetUp || State > LoessStateSetUp + 3)
    MessageDlg("The setup must be called first.", TMsgDlgType::mtError, mbOK);
  // After this, EvaluateSurface refuses to run until a tree is built again.
  State = LoessStateDirect;
  Kernel = 1;
  CellCapacity = static_cast<int>(std::floor(NObs * Cell));
  RCond = 1;
  SingularFits = 0;
  DirectFits(robustnessWeights, m, values, ihat, l, points);
}

void TLoess::DirectFits(const TDynamicDoubleArray& rw, int m, TDynamicDoubleArray& values, int ihat,
                        TLoessOperator& l, const TDynamicDoubleDoublearray& points) {
  const int n = NObs, d = NVars, q = NeighbourCount;
  const int k0 = CoefficientCount;
  if (q - 1 < k0) MessageDlg("alpha too small. fewer data values than degrees of freedom.", TMsgDlgType::mtError, mbOK);
  if (q == 0) {
    Failed = true;
    return;
  }
  if (k0 > LargeDesign)
    MessageDlg("k>d2MAX in the point fits. Need to recompile with increased dimension.", TMsgDlgType::mtError, mbOK);
  if (values.Length() != m) values = TDynamicDoubleArray(m);
  // Only the diagonal is wanted with ihat 1: one column per row.
  if (ihat == 1) l.Assign(m, 1);
  if (ihat == 2) l.Assign(m, n);
  if (ihat == 1 && m != n)
    MessageDlg("ihat := 1 (diag L) in the local fit only makes sense if z = x (eval = data).", TMsgDlgType::mtError,
               mbOK);
  // LocalFit reorders Psi in place and the order carries over from point to point, so the identity
  // is set up once.
  Lf.Psi.assign(n + 1, 0);
  for (int i = 1; i <= n; ++i) Lf.Psi[i] = i;
  std::vector<double> s, z(d), t;
  for (int p = 0; p < m; ++p) {
    for (int j = 0; j < d; ++j) z[j] = points[j][p];
    LocalFit(z.data(), d, rw, 0, s);
    if (Failed) return;
    values[p] = s[0];
    const int k = Lf.K;
    if (ihat == 1) {
      int i = 0;
      // Psi holds 1-based observation numbers, so point p is matched with observation p + 1.
      for (int pos = 1; pos <= q && !i; ++pos)
        if (Lf.Psi[pos] == p + 1) i = pos;
      if (i == 0) {
        MessageDlg("ihat := 1 (diag L) in the local fit only makes sense if z = x (eval = data).",
                   TMsgDlgType::mtError, mbOK);
        continue;
      }
      SolveUnit(i);
      l[p][0] = loess_linpack::Ddot(k, &Mat(Lf.E.data(), k, 1, 1), k, &Lf.Gamma[1], 1);
    } else if (ihat == 2) {
      for (int c = 1; c <= k; ++c) {
        OperatorColumn(c, t);
        const double e = Mat(Lf.E.data(), k, 1, c);
        // Neighbour positions are spread to observation columns. The terms accumulate over c, so
        // the row has to start at zero.
        for (int i = 1; i <= q; ++i) l[p][Lf.Psi[i] - 1] += e * t[i];
      }
    }
  }
}

// Builds the operator column by column: column j is the surface that results when response j is 1
// and the others are 0. It needs the vertex weights that FitVertices keeps when OperatorStored is
// set.
void TLoess::OperatorAtPoints(int m, const TDynamicDoubleDoublearray& points, TLoessOperator& l) {
  if (State == LoessStateDirect)
    MessageDlg(
        "The direct fit must not come between the build step and the surface evaluation, the refit, or the "
        "operator computation.",
        TMsgDlgType::mtInformation, mbOK);
  else if (State != LoessStateTreeBuilt)
    MessageDlg("The build step must come before the surface evaluation, the refit, or the operator computation.",
               TMsgDlgType::mtInformation, mbOK);
  const int n = NObs, d = NVars, nv = VertexCount, q = NeighbourCount;
  l.Assign(m, n);
  if (VertexOperator.size() < static_cast<size_t>(d + 1) || VertexNeighbours.size() < static_cast<size_t>(nv + 1))
    return;
  // Where each observation stands in each vertex's neighbourhood (0: not a
  // neighbour), found once instead of searched for every observation. Like
  // the operator, one block each.
  const size_t stride = static_cast<size_t>(n) + 1;
  // With n = 100 the stride is 101, so vertex 2 and observation 5 meet at 2 * 101 + 5 = 207.
  std::vector<int> position((static_cast<size_t>(nv) + 1) * stride, 0);
  for (int v = 1; v <= nv; ++v)
    for (int i = q; i >= 1; --i) {
      const int o = VertexNeighbours[v][i];
      if (o >= 1 && o <= n) position[v * stride + o] = i;
    }
  std::vector<std::vector<double>> unitValues(d + 1, std::vector<double>(nv + 1, 0.0));
  std::vector<double> zs(static_cast<size_t>(m) * d);
  for (int p = 0; p < m; ++p)
    for (int j = 0; j < d; ++j) zs[static_cast<size_t>(p) * d + j] = points[j][p];
  for (int j = 1; j <= n; ++j) {
    if (j % 64 == 0) JobCheckpoint();
    bool any = false;
    for (int v = 1; v <= nv; ++v) {
      const int i = position[v * stride + j];
      for (int r = 0; r <= d; ++r) unitValues[r][v] = i ? VertexOperator[r][v][i] : 0.0;
      any = any || i;
    }
    // An observation that is in no vertex's neighbourhood cannot affect the surface, so the
    // interpolation is skipped.
    if (!any) continue;
    for (int p = 0; p < m; ++p) l[p][j - 1] = Interpolate(&zs[static_cast<size_t>(p) * d], unitValues);
  }
}
