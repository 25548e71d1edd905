#include "RegressionReport.h"

#include <vector>

#include "AllDefs.h"
#include "Distributions.h"
#include "LeastSquares.h"
#include "ModalUI.h"
#include "NumberFormat.h"
#include "ReportLine.h"
#include "ResultLog.h"

namespace {
// Significant digits of R squared, and of the coefficient table beyond
// the decimals.
constexpr int RSquarePrecision = 8;
constexpr int CoefficientExtraDigits = 11;
}  // namespace

bool WriteRegressionReport(TRegressionFit& fit, int k, TResultLog& log) {
  TLSQRegression& lsq = fit.Lsq;
  TRegressionModel& model = *fit.Model;
  const int c = lsq.ConstantCount, n = lsq.NObs;
  if (c + k >= n) {
    std::string message = std::to_string(k) + " independent variables and only " + std::to_string(n);
    message += fit.GroupCount > 1 ? " observations for group : " + fit.Group : std::string(" observations");
    MessageDlg(message, TMsgDlgType::mtError, mbOK);
    return false;
  }

  // Coefficient slotPositions grouped by variable, in the order the variables first
  // appear among the positions.
  model.PredictorNames.clear();
  model.ResponseNames.clear();
  model.TermPowers.clear();
  std::vector<int> slotPositions;
  std::vector<bool> taken(c + k + 1, false);
  for (int p = c + 1; p <= c + k; ++p) {
    if (taken[p]) continue;
    const int variable = lsq.TermVariable[c + lsq.VOrder[p]];
    model.PredictorNames.push_back(lsq.GetTermName(lsq.VOrder[p]));
    auto powers = std::make_unique<TIntegerList>();
    for (int s = p; s <= c + k; ++s)
      if (!taken[s] && lsq.TermVariable[c + lsq.VOrder[s]] == variable) {
        taken[s] = true;
        slotPositions.push_back(s);
        powers->Add(lsq.TermPower[c + lsq.VOrder[s]]);
      }
    model.TermPowers.push_back(std::move(powers));
  }
  model.ResponseNames = {lsq.DependentName};
  model.NCoefficients = k + 2;
  model.NConstants = 0;
  model.NResponses = 1;
  model.NTerms = k;
  model.Coefficients.SetLength(1);
  model.Coefficients[0].SetLength(k + 2);
  model.AuxCoefficients.SetLength(1);
  model.AuxCoefficients[0].SetLength(k + 2);
  model.ConstantTermMatrix.SetLength(0);
  model.NPredictors = static_cast<int>(model.PredictorNames.size());

  if (c + k < 1) return false;  // nothing selected and no constant: no table
  TOneBasedArray<double> b, se;
  std::vector<double> covariances;
  double variance = 0;
  int fault = 0;
  lsq.Coefficients(c + k, b, fault);
  if (fault != 0) return false;
  lsq.Covariances(c + k, variance, se, covariances, fault);
  if (fault != 0) return false;

  const double r2 = 1 - lsq.Rss[c + k] / fit.TotalSS;
  // R squared is about the mean with the constant and about 0 without it;
  // the adjustment takes the same reference: n - 1 or n degrees of freedom
  // in the total against n - c - k in the residual.
  const double adjusted = 1 - (1 - r2) * (n - c) / (n - c - k);
  log.Add("", rlText);
  log.Add(TReportLine("Dependent variable: ")
                     << lsq.DependentName << " N: " << n
                     << " R square: " << FormatNumber(r2, Decimals, RSquarePrecision)
                     << " Adjusted R square: " << FormatNumber(adjusted, Decimals, RSquarePrecision),
                 rlText);
  log.Add("BeginTable|1", rlTableStart);
  log.Add("Variable~Coefficient~Std Error~t-value~P(2 Tail)", rlTableRow);
  const int precision = Decimals + CoefficientExtraDigits;
  auto number = [precision](double v) { return FormatNumber(v, Decimals, precision); };
  for (int p = 1; p <= c + k; ++p) {
    TReportLine row(TDataText{lsq.PositionName(p)});
    row << "~" << number(b[p]) << "~" << number(se[p]) << "~";
    // A perfect fit leaves no error to divide by.
    if (se[p] > 0)
      row << number(b[p] / se[p]) << "~" << number(PValue(2, b[p] / se[p], n - k - c, 0));
    else
      row << "*~*";
    log.Add(row, rlTableRow);
  }
  log.Add("EndTable", rlTableEnd);

  if (fit.Constant) model.Coefficients[0][1] = b[1];
  for (size_t s = 0; s < slotPositions.size(); ++s) model.Coefficients[0][static_cast<int>(s) + 2] = b[slotPositions[s]];
  return true;
}
