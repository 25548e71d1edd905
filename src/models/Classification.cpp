// Classification statistics. Observations are indexed from 1 (element 0 a
// spare slot), see GamArrays.h.
#include "Classification.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "AllDefs.h"
#include "Gam.h"
#include "NumberFormat.h"
#include "PNormal.h"

// Turns one row into weighted successes and failures, the unit that both the tables and the ROC
// area add up. With denominators the response is a share of successes: share 0.3, denominator 10
// and weight 2 give 6 and 14. Without them a positive response counts as successes only, rounded
// up, and any other as one failure, each times the weight.
TTrialCounts ObservationTrials(const TVec1<double>& observed, int i, const TVec1<double>* weights,
                               const TVec1<double>* denominators) {
  const double w = weights ? (*weights)[i] : 1;
  // Also catches a NaN weight. A missing response needs weight 0 to stop here: without
  // denominators a NaN fails y > 0 below and would count as a failure.
  if (!(w > 0)) return {};
  const double y = observed[i];
  if (denominators) {
    const double share = std::clamp(y, 0.0, 1.0), trials = w * (*denominators)[i];
    return {trials * share, trials * (1 - share)};
  }
  return y > 0 ? TTrialCounts{w * std::ceil(y), 0} : TTrialCounts{0, w};
}

// Rows of the table are observed classes, columns predicted ones. A row of data has a single
// prediction, so its successes and failures land in the same column: 6 and 14 predicted above the
// cutoff add 6 to [1][1] and 14 to [0][1]. A prediction equal to the cutoff is class 0, unlike in
// RocArea.
void BuildClassificationTable(const TVec1<double>& observed, const TVec1<double>& predicted,
                              TClassificationTable& table, double cutoff, const TVec1<double>* weights,
                              const TVec1<double>* denominators) {
  table = {};
  for (int i = 1; i <= observed.High(); ++i) {
    const TTrialCounts c = ObservationTrials(observed, i, weights, denominators);
    const int predictedClass = predicted[i] > cutoff ? 1 : 0;
    table[0][predictedClass] += c.Failures;
    table[1][predictedClass] += c.Successes;
  }
}

bool CohenKappa(const std::vector<std::vector<double>>& table, double& kappa, double& ase, double& t) {
  const size_t k = table.size();
  double total = 0;
  for (const auto& row : table)
    for (double c : row) total += c;
  if (total == 0) return false;
  std::vector<double> rows(k, 0), cols(k, 0);
  for (size_t i = 0; i < k; ++i)
    for (size_t j = 0; j < k; ++j) {
      rows[i] += table[i][j] / total;
      cols[j] += table[i][j] / total;
    }
  double t1 = 0, t2 = 0, t3 = 0, t4 = 0;
  for (size_t i = 0; i < k; ++i) {
    const double pii = table[i][i] / total;
    t1 += pii;
    t2 += cols[i] * rows[i];
    t3 += pii * (cols[i] + rows[i]);
    for (size_t j = 0; j < k; ++j) t4 += table[i][j] / total * (cols[i] + rows[j]) * (cols[i] + rows[j]);
  }
  // All counts sit in one diagonal cell; kappa would be 0 / 0.
  if (t2 == 1) return false;
  kappa = (t1 - t2) / (1 - t2);
  const double v = t1 * (1 - t1) + 2 * (1 - t1) * (2 * t1 * t2 - t3) / (1 - t2) +
                   (1 - t1) * (1 - t1) * (t4 - 4 * t2 * t2) / ((1 - t2) * (1 - t2));
  // Perfect agreement makes v zero, and rounding can push it just below, where the square root
  // would give NaN.
  ase = v > 0 ? std::sqrt(v) / (std::sqrt(total) * (1 - t2)) : 0;
  double s = 0;
  for (size_t i = 0; i < k; ++i) s += cols[i] * rows[i] * (cols[i] + rows[i]);
  // The variance under the hypothesis that kappa is 0, which differs from v; t is therefore not
  // kappa / ase. The example above has v0 = 0.24 and t about 4.08. When one margin lies wholly in
  // one class v0 is 0 and no test is possible.
  const double v0 = t2 + t2 * t2 - s;
  if (!(v0 > 0)) {
    t = 0;
    return false;
  }
  t = kappa / (std::sqrt(v0) / (std::sqrt(total) * (1 - t2)));
  return true;
}

// Trapezoid area under the curve traced by the 21 cutoffs 0, 0.05 to 1, over the rows from First
// on. Predictions that no cutoff separates count as ties.
double RocArea(const TVec1<double>& observed, const TVec1<double>& predicted, int first,
               const TVec1<double>* weights, const TVec1<double>* denominators) {
  constexpr int kSteps = 20;
  double area = 0, lastSens = 0, lastFpr = 0;
  for (int s = 0; s <= kSteps; ++s) {
    const double c = static_cast<double>(s) / kSteps;
    double tp = 0, fn = 0, fp = 0, tn = 0;
    for (int i = first; i <= observed.High(); ++i) {
      const TTrialCounts n = ObservationTrials(observed, i, weights, denominators);
      const bool positive = predicted[i] >= c;
      (positive ? tp : fn) += n.Successes;
      (positive ? fp : tn) += n.Failures;
    }
    // Without successes there is no sensitivity, without failures no
    // false-positive rate: no curve.
    if (!(tp + fn > 0) || !(fp + tn > 0)) return std::numeric_limits<double>::quiet_NaN();
    const double sens = tp / (tp + fn);
    const double fpr = fp / (fp + tn);
    if (s > 0) area += (lastSens + sens) / 2 * (fpr - lastFpr);
    lastSens = sens;
    lastFpr = fpr;
  }
  // Rising cutoffs move the false-positive rate from right to left, so the sum comes out negative.
  return std::fabs(area);
}

// --- The classification tables of a binomial fit -----------------------------------

namespace {

// A count of trials: whole counts as integers, counts made fractional by
// weights to the report's decimals.
std::string ClassificationCountText(double count) {
  const double whole = std::nearbyint(count);
  // The tolerance grows with the count, so rounding noise from summed shares does not turn a whole
  // count into a decimal one.
  if (std::fabs(count - whole) <= 1e-9 * std::max(1.0, std::fabs(count)))
    return std::to_string(static_cast<long long>(whole));
  return FormatNumber(count, Decimals, Decimals + 9);
}

}  // namespace

// Null makes ObservationTrials read the response as a plain count instead of a share.
const TVec1<double>* TGam::TrialDenominators() const { return DenominatorVar > 0 ? &Denominator : nullptr; }

void TGam::WriteClassificationTable(TResultLog& list, double cutoff) {
  // Trials as the fit counts them: a row's successes and failures out of
  // its denominator, times its weight; rows of weight 0 (a missing
  // response among them) take no part.
  TClassificationTable table;
  BuildClassificationTable(Response, Mu, table, cutoff, &PriorWeights, TrialDenominators());
  // A class without observed trials has no percentage and shows "*".
  auto percent = [](double good, double total) {
    return !(total > 0) ? std::string("*") : FormatNumber(100.0 * good / total, 1, 9);
  };
  const double n = table[0][0] + table[0][1] + table[1][0] + table[1][1];
  const auto count = ClassificationCountText;
  list.Add("", rlText);
  list.Add(TReportLine("Classification Table - Logistic regression for cutoff level of ") << FormatNumber(cutoff, 2, 5),
           rlText);
  list.Add("BeginTable|1", rlTableStart);
  list.Add("~~Observed~Predicted", rlTableRow);
  list.Add("~~0~1~% correct", rlTableRow);
  list.Add(TReportLine(TDataText(Names[ResponseVar])) << "~0~" << count(table[0][0]) << "~" << count(table[0][1]) << "~"
                                                     << percent(table[0][0], table[0][0] + table[0][1]),
           rlTableRow);
  list.Add(TReportLine("~1~") << count(table[1][0]) << "~" << count(table[1][1]) << "~"
                              << percent(table[1][1], table[1][0] + table[1][1]),
           rlTableRow);
  // Four separators put the figure in the fifth column, under "% correct". Counts 40, 10, 20 and
  // 30 give 80 and 60 percent for the rows and 70 overall.
  list.Add(TReportLine("Overall percentage~~~~") << percent(table[0][0] + table[1][1], n), rlTableRow);
  list.Add("EndTable", rlTableEnd);
}

// Writes the table for 0.5, then tries the cutoffs 0.1 to 0.9 and repeats the table for the one
// with the highest kappa, provided that kappa is above 0.
void TGam::WriteCutoffSearch(TResultLog& list) {
  // Kappa cannot fall below -1, so this value marks that no cutoff has given one.
  constexpr double kNoKappa = -99998;
  constexpr double kPositiveKappa = 1e-14;  // rows of kappa at or below this are left out (but 0.5's)
  const int d = Decimals;
  WriteClassificationTable(list, 0.5);
  list.Add("Testing for best cutoff level using Cohen's overall kappa", rlText);
  std::vector<TReportLine> rows;
  double best = kNoKappa, bestCutoff = 0.5;
  for (int s = 0; s <= 8; ++s) {
    const double c = 0.1 * s + 0.1;
    TClassificationTable table;
    BuildClassificationTable(Response, Mu, table, c, &PriorWeights, TrialDenominators());
    double kappa = 0, ase = 0, t = 0;
    if (!CohenKappa({{table[0][0], table[0][1]}, {table[1][0], table[1][1]}}, kappa, ase, t)) continue;
    // The strict comparison keeps the lowest cutoff on a tie. Kappas whose rows are left out take
    // part too.
    if (kappa > best) {
      best = kappa;
      bestCutoff = c;
    }
    // Step 4 is cutoff 0.5, listed even when its kappa is zero or negative, but not when
    // CohenKappa failed. Rows are collected first because the table heading is written only once
    // some kappa exists.
    if (kappa > kPositiveKappa || s == 4)
      rows.push_back(TReportLine() << FormatNumber(c, 2, 6) << "~" << FormatNumber(kappa, d, d + 7) << "~"
                                   << FormatNumber(ase, d, d + 7) << "~" << FormatNumber(t, d, d + 7) << "~"
                                   << FormatNumber(static_cast<double>(NormalTwoTailProbability(t)), d, d + 7));
  }
  // Without any kappa the table is left out, and the report says why.
  if (best == kNoKappa) {
    list.Add("No kappa can be computed: at every cutoff level the observed or the predicted responses are all of "
             "one class",
             rlText);
    return;
  }
  list.Add("BeginTable|1", rlTableStart);
  list.Add("Cutoff level~Kappa~Asym.S.E.~Approx. t~Approx.sig.", rlTableRow);
  for (const TReportLine& row : rows) list.Add(row, rlText);
  list.Add("EndTable", rlTableEnd);
  if (best > 0) WriteClassificationTable(list, bestCutoff);
}
