/*
 * Evaluates a stored model at a single point and keeps the model's group name. TModel::Predict
 * branches on Kind: a polynomial from its coefficient row, a sum of term curves and linear parts
 * passed through the inverse link, or a call into the Loess surface. InterpolateTermCurve supplies
 * the curve values for the second of these. The group name is kept as a prefixed entry of
 * ExtraNames.
 */
#include "Model.h"

#include <cmath>

#include "Distributions.h"
#include "Loess.h"
#include "Smoothing.h"

namespace {

// Curve points closer than this in x are one point.
constexpr double CurvePointGap = 1e-12;
// The inverse link's stand-in for 1/v at and below this v.
constexpr double InverseLinkFloor = 0.0001;

}  // namespace

TModel::TModel() : Transform(std::make_unique<Model::TTransformdata>()) {}

TModel::~TModel() = default;

double InterpolateTermCurve(const TModel& model, int term, double x) {
  const TDynamicDoubleArray& xs = model.TermCurves[term][0];
  const TDynamicDoubleArray& fs = model.TermCurves[term][1];
  const int m = xs.Length();
  // Thin out points closer than the gap: of two such points the first goes;
  // when the last two are that close, both go.
  std::vector<double> kx, ky;
  // The difference is signed, so the x values must be in rising order. Of x = 0, 1, 1, 2 the
  // second 1 is the one kept.
  for (int k = 0; k < m - 1; ++k)
    if (xs[k + 1] - xs[k] > CurvePointGap) {
      kx.push_back(xs[k]);
      ky.push_back(fs[k]);
    }
  if (m > 1 && xs[m - 1] - xs[m - 2] > CurvePointGap) {
    kx.push_back(xs[m - 1]);
    ky.push_back(fs[m - 1]);
  }
  const int s = static_cast<int>(kx.size());
  if (s == 0) return m > 0 ? fs[m - 1] : 0.0;
  if (s == 1) return ky[0];
  if (s == 2) return ky[0] + (ky[1] - ky[0]) * (x - kx[0]) / (kx[1] - kx[0]);
  int start = 0, kind = 1;
  // Left of kx[1] the window is the first three knots; otherwise it is chosen so that x lies
  // between its middle and last knot. With knots 0, 1, 2, 3, 4 and x = 2.5, p = 2 and start = 1,
  // giving 1, 2, 3. An x past the end keeps p = s - 2, so start + 2 stays in range.
  if (x >= kx[1]) {
    int p = s - 2;
    for (int i = 1; i <= s - 2; ++i)
      if (x <= kx[i + 1]) {
        p = i;
        break;
      }
    start = p - 1;
    kind = 2;
  }
  const TDynamicDoubleArray px = TDynamicDoubleArray::FromVector(kx);
  const TDynamicDoubleArray py = TDynamicDoubleArray::FromVector(ky);
  TDynamicDoubleArray c(8);
  ThreePointCurve(px, py, c, 7, start, kind);
  double value = c[1] * (x - c[2]) * (x - c[2]) + c[6] * x + c[7];
  // The horizontal parabola's branch; beyond its vertex the root has no real
  // value and the branch is held at the vertex.
  if (c[3] != 0) value += c[3] * std::sqrt(std::max(0.0, (x - c[5]) * c[4]));
  return value;
}

void TModel::Predict(const TDynamicDoubleArray& values, TDynamicDoubleArray& output) {
  // Results go into element 0 alone; a Kind without a case, or a missing Loess surface, leaves its
  // value unchanged.
  if (output.Empty()) output.SetLength(1);
  switch (Kind) {
    case RegressionKind: {
      // A model without a coefficient row (only a damaged file gives one)
      // has nothing to add to the constant 0.
      const TDynamicDoubleArray coefficients = Coefficients.Length() > 0 ? Coefficients[0] : TDynamicDoubleArray();
      double v = coefficients.Length() > 1 ? coefficients[1] : 0.0;
      int slot = 2;
      for (size_t p = 0; p < TermPowers.size(); ++p) {
        const TIntegerList* powers = TermPowers[p].get();
        const int count = powers ? powers->Count() : 0;
        // The slot advances even when a term is skipped, which keeps later coefficients matched to
        // their powers. Powers {1, 2} and {1} take slots 2, 3 and 4, after the constant in slot 1.
        for (int t = 0; t < count; ++t, ++slot) {
          if (slot >= coefficients.Length() || static_cast<int>(p) >= values.Length()) continue;
          v += coefficients[slot] * std::pow(values[static_cast<int>(p)], powers->GetValue(t));
        }
      }
      output[0] = v;
      break;
    }
    case GamKind: {
      double v = Constants.Length() > 0 ? Constants[0] : 0.0;
      for (int j = 0; j < values.Length() && j < static_cast<int>(TermCurves.size()); ++j) {
        const double x = values[j];
        const TDynamicDoubleArray& xs = TermCurves[j][0];
        const TDynamicDoubleArray& fs = TermCurves[j][1];
        const double b = j < LinearCoefs.Length() ? LinearCoefs[j] : 0.0;
        const int last = xs.Length() - 1;
        // Without ExtrapolateLinear, both the curve and the linear part are held at the nearest
        // end of the range. An empty curve has last = -1 and adds just b * x.
        if (last >= 0 && x < xs[0] && !ExtrapolateLinear)
          v += fs[0] + b * xs[0];
        else if (last >= 0 && x > xs[last] && !ExtrapolateLinear)
          v += fs[last] + b * xs[last];
        else
          v += InterpolateTermCurve(*this, j, x) + b * x;
      }
      switch (LinkCode) {
        case 1:
          v = Logistic(v);
          break;
        case 2:
          v = std::exp(v);
          break;
        case 3:
          // 10000 is 1 / 0.0001, so the result does not jump at the floor; zero and negative v
          // give it too.
          v = v < InverseLinkFloor ? 10000 : 1 / v;
          break;
        default:
          break;
      }
      output[0] = v;
      break;
    }
    case LoessKind: {
      if (!Loess) break;
      TDynamicDoubleDoublearray point(values.Length());
      for (int j = 0; j < values.Length(); ++j) point[j] = TDynamicDoubleArray{values[j]};
      TDynamicDoubleArray fit, se;
      Loess->Predict(point, false, fit, se);
      if (fit.Length() > 0) output[0] = fit[0];
      break;
    }
    default:
      break;
  }
}

namespace {
const char* const ModelGroupPrefix = "Group: ";
}  // namespace

std::string TModel::GroupName() const {
  const std::string prefix = ModelGroupPrefix;
  for (const std::string& entry : ExtraNames)
    if (entry.rfind(prefix, 0) == 0) return entry.substr(prefix.size());
  return "";
}

void TModel::SetGroupName(const std::string& group) {
  const std::string prefix = ModelGroupPrefix;
  // All earlier group entries go first, so at most one remains. An empty name only removes them,
  // and GroupName then returns an empty string.
  std::erase_if(ExtraNames, [&](const std::string& entry) { return entry.rfind(prefix, 0) == 0; });
  if (!group.empty()) ExtraNames.push_back(prefix + group);
}
