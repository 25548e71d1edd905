// Results and report of a fitted additive model. The engine's arrays are
// indexed from 1 (element 0 a spare slot), see GamArrays.h; the result
// arrays written here are indexed from 0.
#include <algorithm>
#include <cmath>

#include "Gam.h"

void TGam::BuildTermResults(TResultLog& classification) {
  (void)classification;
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
      // Sort (x, se) by x, keeping the order of equal x, and keep the first
      // of each run of equal x.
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

void TGam::WriteReport() {}

void TGam::TestNonlinearity() {}

void TGam::WriteClassificationTable(TResultLog& list, double cutoff) {
  (void)list;
  (void)cutoff;
}
