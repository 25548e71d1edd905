#include "LoessReport.h"

#include "AllDefs.h"
#include "Loess.h"
#include "NumberFormat.h"
#include "Smoothing.h"

namespace {
// Significant digits of the summary's numbers.
constexpr int SummaryPrecision = 8;
}  // namespace

std::string LoessSummaryText(const TLoess& lo, int n, bool gaussian) {
  auto number = [](double v) { return FormatNumber(v, Decimals, SummaryPrecision); };
  std::string text =
      "Number of observations: " + std::to_string(n) + "\rEquivalent number of parameters: " + number(lo.ENP);
  if (gaussian)
    text += "\rResidual standard error: " + number(lo.ResidualScale);
  else
    text += "\rResidual scale estimate: " + number(lo.ResidualScale) + "\r% Variance explained: " +
            number(RSquared(lo.Y, lo.Fitted) * 100);
  return text;
}
