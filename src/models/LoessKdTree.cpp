// The k-d tree of an interpolated LOESS surface: the cells, their shared
// vertices, blended cubic Hermite interpolation, the leaf search and the
// rebuilding of a stored tree. Tree arrays are 1-based (Loess.h).
#include <algorithm>
#include <cmath>

#include "Loess.h"
#include "ModalUI.h"

namespace {

// Largest number of predictors the tree is meant for (the dialogs and the
// overlays never pass more).
constexpr int MaxTreeDimensions = 8;
// Descent paths are at most this long on sensible data; longer ones are
// reported once per evaluation but followed.
constexpr int LongDescentPath = 20;
// Beyond this fraction of a cell's width outside it, the surface is held at
// the cell's boundary value in that dimension.
constexpr double HoldMargin = 0.001;

struct THermite {
  double Phi0, Phi1, Psi0, Psi1;
  explicit THermite(double h)
      : Phi0((1 - h) * (1 - h) * (1 + 2 * h)),
        Phi1(h * h * (3 - 2 * h)),
        Psi0(h * (1 - h) * (1 - h)),
        Psi1(h * h * (h - 1)) {}
};

// (z - lo) / (hi - lo), 0 for a box of zero width.
double Fraction(double z, double lo, double hi) { return hi != lo ? (z - lo) / (hi - lo) : 0.0; }

}  // namespace

void TLoess::EnsureCellCapacity(int nc) {
  const size_t need = static_cast<size_t>(nc) + 1;
  if (CutValue.size() < need) {
    const size_t grown = std::max(need, CutValue.size() * 2);
    CutValue.resize(grown, 0.0);
    CutDimension.resize(grown, 0);
    CellLow.resize(grown, 0);
    CellHigh.resize(grown, 0);
    CellCorners.resize(grown * CornerStride(), 0);
  }
}

void TLoess::BuildKdTree(const TDynamicDoubleArray& robustnessWeights, bool computeDiagonal, bool keepOperator) {
  State = LoessStateTreeBuilt;
  PassTrace = computeDiagonal ? 1 : 0;
  OperatorStored = keepOperator;
  Kernel = 1;
  CellCapacity = static_cast<int>(std::floor(NObs * Cell));
  RCond = 1;
  SingularFits = 0;

  const int d = NVars, n = NObs;
  if (d > MaxTreeDimensions)
    ShowMessage("NVariables>dMAX in the tree build. Need to recompile with increased: dimension  .");
  CellVertexCount = 1 << d;
  BoundingBox();
  const int vc = CellVertexCount;
  CellCount = 1;
  CutValue.clear();
  CutDimension.clear();
  CellLow.clear();
  CellHigh.clear();
  CellCorners.clear();
  EnsureCellCapacity(1);
  for (int r = 1; r <= vc; ++r) CellCorner(r, 1) = r;
  PointOrder.assign(n + 1, 0);
  for (int i = 1; i <= n; ++i) PointOrder[i] = i;
  CellLow[1] = 1;
  CellHigh[1] = n;
  SplitCells(NonParametricCount, 0.0);
  FitVertices(NonParametricCount, robustnessWeights);
}

namespace {
// What the box adds on each side of a predictor's range lo .. hi.
double BoxMargin(double lo, double hi) {
  return 0.005 * std::max(hi - lo, 2 - 10 * std::max(std::fabs(lo), std::fabs(hi)));
}

bool BoxOf(double lo, double hi, double boxLow, double boxHigh) {
  const double margin = BoxMargin(lo, hi);
  return lo - margin == boxLow && hi + margin == boxHigh;
}
}  // namespace

void TLoess::BoundingBox() {
  const int d = NVars, vc = CellVertexCount;
  Vertices.assign(vc + 1, std::vector<double>(d, 0.0));
  for (int j = 0; j < d; ++j) {
    double lo = 0, hi = 0;
    DataRange(j, lo, hi);
    const double margin = BoxMargin(lo, hi);
    Vertices[1][j] = lo - margin;
    Vertices[vc][j] = hi + margin;
  }
  VertexCount = vc;
  for (int i = 2; i < vc; ++i)
    for (int j = 0; j < d; ++j) Vertices[i][j] = ((i - 1) >> j) & 1 ? Vertices[vc][j] : Vertices[1][j];
}

bool TLoess::DataRange(int j, double& lo, double& hi) const {
  if (j < 0 || j >= NVars) return false;
  if (j < X.Length() && X[j].Length() == NObs && NObs > 0) {
    lo = hi = X[j][0];
    for (int i = 1; i < NObs; ++i) {
      lo = std::min(lo, X[j][i]);
      hi = std::max(hi, X[j][i]);
    }
    return true;
  }
  const int vc = CellVertexCount;
  if (vc < 1 || vc >= static_cast<int>(Vertices.size()) || j >= static_cast<int>(Vertices[1].size()) ||
      j >= static_cast<int>(Vertices[vc].size()))
    return false;
  // Without the observations: undo the margin. It is a share of the range
  // (a), or, for a range small beside 0.2, a share of 2 - 10 times the
  // largest magnitude, which is hi (b) or -lo (c).
  const double boxLow = Vertices[1][j], boxHigh = Vertices[vc][j];
  double estimates[3][2];
  const double range = (boxHigh - boxLow) / 1.01;
  estimates[0][0] = boxLow + 0.005 * range;
  estimates[0][1] = boxHigh - 0.005 * range;
  estimates[1][1] = (boxHigh - 0.01) / 0.95;
  estimates[1][0] = boxLow + (0.01 - 0.05 * estimates[1][1]);
  estimates[2][0] = (boxLow + 0.01) / 0.95;
  estimates[2][1] = boxHigh - (0.01 + 0.05 * estimates[2][0]);
  // The estimate is off by rounding; the values a few steps of the last
  // digit around it that give the stored box back are the data's range.
  constexpr int Steps = 4;
  auto step = [](double v, int k) {
    for (; k > 0; --k) v = std::nextafter(v, HUGE_VAL);
    for (; k < 0; ++k) v = std::nextafter(v, -HUGE_VAL);
    return v;
  };
  for (const auto& e : estimates) {
    if (!(e[0] <= e[1])) continue;
    for (int radius = 0; radius <= Steps; ++radius)
      for (int a = -radius; a <= radius; ++a)
        for (int b = -radius; b <= radius; ++b) {
          if (std::max(std::abs(a), std::abs(b)) != radius) continue;
          const double l = step(e[0], a), h = step(e[1], b);
          if (l <= h && BoxOf(l, h, boxLow, boxHigh)) {
            lo = l;
            hi = h;
            return true;
          }
        }
  }
  // A box no range gives exactly: the nearest estimate that fits inside it.
  lo = std::max(estimates[0][0], boxLow);
  hi = std::min(estimates[0][1], boxHigh);
  if (lo > hi) lo = hi = (boxLow + boxHigh) / 2;
  return true;
}

void TLoess::CoordinateRanges(int first, int last, std::vector<double>& ranges, int dd) const {
  ranges.assign(dd + 1, 0.0);
  for (int k = 1; k <= dd; ++k) {
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    const TDynamicDoubleArray& col = X[k - 1];
    for (int i = first; i <= last; ++i) {
      const double v = col[PointOrder[i] - 1];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    ranges[k] = hi - lo;
  }
}

void TLoess::SplitCells(int dd, double fd) {
  const int vc = CellVertexCount;
  std::vector<double> ranges;
  for (int p = 1; p <= CellCount; ++p) {
    const int l = CellLow[p], u = CellHigh[p];
    double diam = 0;
    for (int i = 0; i < dd; ++i) {
      const double side = Vertices[CellCorner(vc, p)][i] - Vertices[CellCorner(1, p)][i];
      diam += side * side;
    }
    diam = std::sqrt(diam);
    bool leaf = u - l + 1 <= CellCapacity || diam <= fd;
    int k = 0, m = 0;
    double t = 0;
    if (!leaf) {
      CoordinateRanges(l, u, ranges, dd);
      k = 1;
      for (int i = 2; i <= dd; ++i)
        if (std::fabs(ranges[i]) > std::fabs(ranges[k])) k = i;
      const TDynamicDoubleArray& col = X[k - 1];
      auto value = [&col](int obs) { return col[obs - 1]; };
      m = (l + u) / 2;
      SelectKth(l, u, PointOrder, value, m);
      // Tied values must not straddle the cut: look for the split position
      // nearest the middle, alternately above and below it, whose value
      // differs from the next one, so that every point at the cut value lies
      // in the lower cell (where evaluation sends it).
      int offset = 0;
      while (m + offset < u && m + offset >= l) {
        int lower, check, upper;
        if (offset < 0) {
          lower = l;
          check = m + offset;
          upper = check;
        } else {
          lower = m + offset + 1;
          check = lower;
          upper = u;
        }
        SelectKth(lower, upper, PointOrder, value, check);
        if (value(PointOrder[m + offset]) == value(PointOrder[m + offset + 1])) {
          offset = -offset;
          if (offset >= 0) ++offset;
        } else {
          m += offset;
          break;
        }
      }
      t = value(PointOrder[m]);
      leaf = t == Vertices[CellCorner(1, p)][k - 1] || t == Vertices[CellCorner(vc, p)][k - 1];
    }
    if (leaf) {
      CutDimension[p] = 0;
      continue;
    }
    EnsureCellCapacity(CellCount + 2);
    CutDimension[p] = k;
    CutValue[p] = t;
    const int low = CellCount + 1, high = CellCount + 2;
    CellCount += 2;
    CellLow[low] = l;
    CellHigh[low] = m;
    CellLow[high] = m + 1;
    CellHigh[high] = u;
    CellLow[p] = low;
    CellHigh[p] = high;
    AddCutVertices(p, k, t, low, high);
  }
}

void TLoess::AddCutVertices(int p, int k, double t, int lowChild, int highChild) {
  const int d = NVars, vc = CellVertexCount;
  const int r = 1 << (k - 1), s = 1 << (d - k);
  const int existing = VertexCount;
  for (int c = 1; c <= vc; ++c) {
    CellCorner(c, lowChild) = CellCorner(c, p);
    CellCorner(c, highChild) = CellCorner(c, p);
  }
  for (int i = 1; i <= r; ++i) {
    for (int j = 1; j <= s; ++j) {
      const int lowerCorner = i + 2 * r * (j - 1);
      const int upperCorner = lowerCorner + r;
      std::vector<double> fresh = Vertices[CellCorner(lowerCorner, p)];
      fresh[k - 1] = t;
      int found = 0;
      for (int v = 1; v <= existing && !found; ++v)
        if (Vertices[v] == fresh) found = v;
      if (!found) {
        Vertices.push_back(std::move(fresh));
        found = ++VertexCount;
      }
      CellCorner(upperCorner, lowChild) = found;
      CellCorner(lowerCorner, highChild) = found;
    }
  }
}

int TLoess::DescendToLeaf(const double* z, int start, std::vector<int>* path) const {
  int j = start;
  if (path) path->push_back(j);
  while (CutDimension[j] != 0) {
    // Points on the cut plane belong to the lower cell, which holds the
    // observations at the cut value.
    j = z[CutDimension[j] - 1] <= CutValue[j] ? CellLow[j] : CellHigh[j];
    if (path) path->push_back(j);
  }
  return j;
}

double TLoess::Interpolate(const double* z, const std::vector<std::vector<double>>& vval) const {
  const int d = NVars, vc = CellVertexCount;
  std::vector<int> path;
  const int leaf = DescendToLeaf(z, 1, &path);
  if (static_cast<int>(path.size()) > LongDescentPath) ShowMessage("nt>20 in the evaluation.");

  // g[i][c]: row i (value, then slopes) at corner c of the leaf.
  std::vector<double> g(static_cast<size_t>(d + 1) * (vc + 1));
  auto G = [&](int i, int c) -> double& { return g[static_cast<size_t>(i) * (vc + 1) + c]; };
  for (int c = 1; c <= vc; ++c)
    for (int i = 0; i <= d; ++i) G(i, c) = vval[i][CellCorner(c, leaf)];
  const std::vector<double>& ll = Vertices[CellCorner(1, leaf)];
  const std::vector<double>& ur = Vertices[CellCorner(vc, leaf)];
  int lg = vc;
  for (int i = d; i >= 1; --i) {
    double h = Fraction(z[i - 1], ll[i - 1], ur[i - 1]);
    if (h < -HoldMargin) h = 0;
    if (h > 1 + HoldMargin) h = 1;
    lg /= 2;
    const THermite b(h);
    const double width = ur[i - 1] - ll[i - 1];
    for (int c = 1; c <= lg; ++c) {
      G(0, c) = b.Phi0 * G(0, c) + b.Phi1 * G(0, c + lg) + (b.Psi0 * G(i, c) + b.Psi1 * G(i, c + lg)) * width;
      for (int ii = 1; ii < i; ++ii) G(ii, c) = b.Phi0 * G(ii, c) + b.Phi1 * G(ii, c + lg);
    }
  }
  const double s = G(0, 1);
  if (d != 2) return s;

  // Two predictors: blend along the four edges with the vertices of finer
  // neighbouring leaves, so the surface stays continuous across hanging
  // vertices.
  auto vertexRow = [&](int v) {
    std::vector<double> r(d + 1);
    for (int i = 0; i <= d; ++i) r[i] = vval[i][v];
    return r;
  };
  // Finds the neighbour leaf across the edge at `bound` in dimension `dim`
  // (1-based) on the side `upperSide`.
  auto neighbour = [&](int dim, double bound, bool upperSide) {
    for (int m = static_cast<int>(path.size()) - 2; m >= 0; --m) {
      const int cell = path[m];
      if (CutDimension[cell] == dim && CutValue[cell] == bound)
        return DescendToLeaf(z, upperSide ? CellHigh[cell] : CellLow[cell], nullptr);
    }
    return 0;
  };
  // One edge: along dimension `along` (1-based) between corners cf and cg of
  // the leaf, refined by the neighbour's corners nf and ng.
  auto edge = [&](int along, int cf, int cg, int across, double bound, bool upperSide, int nf, int ng,
                  double& value, double& slope) {
    const int a = along - 1;
    double v0 = ll[a], v1 = ur[a];
    std::vector<double> f = vertexRow(CellCorner(cf, leaf)), gg = vertexRow(CellCorner(cg, leaf));
    const int nb = neighbour(across, bound, upperSide);
    if (nb) {
      const int vf = CellCorner(nf, nb), vg = CellCorner(ng, nb);
      if (v0 < Vertices[vf][a]) {
        v0 = Vertices[vf][a];
        f = vertexRow(vf);
      }
      if (Vertices[vg][a] < v1) {
        v1 = Vertices[vg][a];
        gg = vertexRow(vg);
      }
    }
    const THermite b(Fraction(z[a], v0, v1));
    value = b.Phi0 * f[0] + b.Phi1 * gg[0] + (b.Psi0 * f[along] + b.Psi1 * gg[along]) * (v1 - v0);
    slope = b.Phi0 * f[across] + b.Phi1 * gg[across];
  };
  double gn, gpn, gs, gps, ge, gpe, gw, gpw;
  edge(1, 3, 4, 2, ur[1], true, 1, 2, gn, gpn);
  edge(1, 1, 2, 2, ll[1], false, 3, 4, gs, gps);
  edge(2, 2, 4, 1, ur[0], true, 1, 3, ge, gpe);
  edge(2, 1, 3, 1, ll[0], false, 2, 4, gw, gpw);
  const THermite bns(Fraction(z[1], ll[1], ur[1]));
  const double sns = bns.Phi0 * gs + bns.Phi1 * gn + (bns.Psi0 * gps + bns.Psi1 * gpn) * (ur[1] - ll[1]);
  const THermite bew(Fraction(z[0], ll[0], ur[0]));
  const double sew = bew.Phi0 * gw + bew.Phi1 * ge + (bew.Psi0 * gpw + bew.Psi1 * gpe) * (ur[0] - ll[0]);
  return sns + sew - s;
}

void TLoess::EvaluateSurface(const TDynamicDoubleDoublearray& points, TDynamicDoubleArray& values) {
  if (State == LoessStateDirect) {
    ShowMessage(
        "The direct fit must not come between the build step and the surface evaluation, the refit, or the "
        "operator computation.");
    Failed = true;
    return;
  }
  if (State != LoessStateTreeBuilt) {
    ShowMessage("The build step must come before the surface evaluation, the refit, or the operator computation.");
    Failed = true;
    return;
  }
  if (points.Length() != NVars) {
    MessageDlg("Model error in number of variables", TMsgDlgType::mtError, mbOK);
    Failed = true;
    return;
  }
  const int d = NVars;
  const int m = d > 0 ? points[0].Length() : 0;
  if (values.Length() != m) values = TDynamicDoubleArray(m);
  std::vector<double> z(d);
  for (int p = 0; p < m; ++p) {
    for (int j = 0; j < d; ++j) z[j] = points[j][p];
    values[p] = Interpolate(z.data(), VertexValues);
  }
}

void TLoess::FindLeaves(const double* z, std::vector<int>& leaves) const {
  // The pending stack and the leaf list grow as needed: a point on many cut
  // planes of a deep tree may touch many leaves.
  leaves.clear();
  std::vector<int> pending;
  int p = 1;
  while (p > 0) {
    if (CutDimension[p] == 0) {
      leaves.push_back(p);
      if (pending.empty()) {
        p = 0;
      } else {
        p = pending.back();
        pending.pop_back();
      }
    } else {
      const double v = z[CutDimension[p] - 1];
      if (v == CutValue[p]) {
        pending.push_back(CellHigh[p]);
        p = CellLow[p];
      } else {
        p = v < CutValue[p] ? CellLow[p] : CellHigh[p];
      }
    }
  }
}

void TLoess::RebuildKdTree() {
  const int d = NVars, vc = CellVertexCount;
  for (int i = 2; i < vc; ++i) {
    Vertices[i].assign(d, 0.0);
    for (int j = 0; j < d; ++j) Vertices[i][j] = ((i - 1) >> j) & 1 ? Vertices[vc][j] : Vertices[1][j];
  }
  const int nc = CellCount;
  CellCorners.assign((static_cast<size_t>(nc) + 1) * CornerStride(), 0);
  CellLow.assign(nc + 1, 0);
  CellHigh.assign(nc + 1, 0);
  for (int r = 1; r <= vc; ++r) CellCorner(r, 1) = r;
  const int storedVertices = VertexCount;
  Vertices.resize(vc + 1);
  VertexCount = vc;
  int cells = 1;
  for (int p = 1; p <= nc; ++p) {
    const int k = CutDimension[p];
    if (k == 0) continue;
    const int low = cells + 1, high = cells + 2;
    cells += 2;
    // A tree whose cuts name more cells than it holds cannot be rebuilt.
    if (high > nc) {
      Failed = true;
      break;
    }
    CellLow[p] = low;
    CellHigh[p] = high;
    AddCutVertices(p, k, CutValue[p], low, high);
  }
  // The vertex values were stored for the vertices the fit made; a rebuild
  // that makes others cannot be evaluated.
  if (VertexCount != storedVertices) Failed = true;
}
