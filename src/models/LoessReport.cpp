#include "LoessReport.h"

#include "AllDefs.h"
#include "Loess.h"
#include "NumberFormat.h"

namespace {
// Significant digits of the summary's numbers.
constexpr int SummaryPrecision = 8;

// The share of the variation of y about its mean that the fit explains,
// each observation counted with its prior weight (all 1 without weights):
// 1 - sum w (y - fit)^2 / sum w (y - mean_w)^2.
double LoessWeightedRSquared(const TLoess& lo) {
  const int n = lo.Y.Length();
  auto weight = [&](int i) { return i < lo.Weights.Length() ? lo.Weights[i] : 1.0; };
  double sw = 0, swy = 0;
  for (int i = 0; i < n; ++i) {
    sw += weight(i);
    swy += weight(i) * lo.Y[i];
  }
  if (n == 0 || !(sw > 0)) return 1;
  const double mean = swy / sw;
  double total = 0, residual = 0;
  for (int i = 0; i < n; ++i) {
    total += weight(i) * (lo.Y[i] - mean) * (lo.Y[i] - mean);
    residual += weight(i) * (lo.Y[i] - lo.Fitted[i]) * (lo.Y[i] - lo.Fitted[i]);
  }
  return total > 0 ? 1 - residual / total : 1;
}
}  // namespace

std::string LoessSummaryText(const TLoess& lo, int n, bool gaussian) {
  auto number = [](double v) { return FormatNumber(v, Decimals, SummaryPrecision); };
  std::string text =
      "Number of observations: " + std::to_string(n) + "\rEquivalent number of parameters: " + number(lo.ENP);
  if (gaussian)
    text += "\rResidual standard error: " + number(lo.ResidualScale);
  else
    text += "\rResidual scale estimate: " + number(lo.ResidualScale) + "\r% Variance explained: " +
            number(LoessWeightedRSquared(lo) * 100);
  if (lo.RobustnessCutShort)
    text += (lo.Iterations == 0 ? std::string("\rFitted without robustness iterations: the first")
                                : "\rFitted with " + std::to_string(lo.Iterations) + " robustness iterations: the next") +
            " gave every observation near some fitting point a weight of 0";
  return text;
}
