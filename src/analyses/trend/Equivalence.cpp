#include "Equivalence.h"

#include <algorithm>
#include <cmath>

#include "Distributions.h"

namespace {

bool Present(double v) { return v != MissingValue; }

// The Student t distribution function at t with d degrees of freedom, in %.
double ConfidenceAt(double t, double d) {
  if (t == 0) return 50;
  const double p2 = PValue(2, t, d, 0);
  return 100 * (t > 0 ? 1 - p2 / 2 : p2 / 2);
}

// The same without a standard error: the whole distribution sits on the
// difference, so only its sign counts.
double ConfidenceBySign(double difference) {
  if (difference == 0) return 50;
  return difference > 0 ? 100 : 0;
}

}  // namespace

int TEquivalence::Compute() {
  const int k = SetNames.Length();
  int other;
  if (ReferenceIndex == 1) {
    ReferenceIndex = k - 1;
    other = 0;
  } else {
    other = k - 1;
  }
  const int reference = ReferenceIndex;

  Counts.SetLength(k);
  Means.SetLength(k);
  SDs.SetLength(k);
  for (int c = 0; c < k; ++c) {
    Counts[c] = 0;
    Means[c] = 0;
    SDs[c] = 0;
  }
  const int length = Values.Length();
  for (int i = 0; i < length; ++i)
    if (Present(Values[i])) ++Counts[SetIndex[i]];

  const int half = (length + 1) / 2;
  // Each pair's difference is the other set's value less the reference's,
  // as the limits are: taken as set 0 - set 1 whatever the reference, a
  // fall of 14.6 % tested against -5 % and 30 % of set 0 read as a rise
  // within them.
  const double toOther = other == 0 ? 1 : -1;
  if (Paired) {
    if (k < 2 || Counts[0] != Counts[1]) return 2;
    MeanDiff = 0;
    for (int i = 0; i < half; ++i) {
      if (!Present(Values[i])) continue;
      if (half + i >= length || !Present(Values[half + i])) return 2;
      MeanDiff += toOther * (Values[i] - Values[half + i]);
    }
    if (Counts[0] == 0) return 2;
  }

  for (int i = 0; i < length; ++i)
    if (Present(Values[i])) Means[SetIndex[i]] += Values[i];
  if (Paired) MeanDiff /= Counts[0];
  for (int c = 0; c < k; ++c)
    if (Counts[c] > 0) Means[c] /= Counts[c];

  if (Paired) {
    SDDiff = 0;
    for (int i = 0; i < half; ++i) {
      if (!Present(Values[i])) continue;
      const double d = MeanDiff - toOther * (Values[i] - Values[half + i]);
      SDDiff += d * d;
    }
  }
  for (int i = 0; i < length; ++i) {
    if (!Present(Values[i])) continue;
    const double d = Means[SetIndex[i]] - Values[i];
    SDs[SetIndex[i]] += d * d;
  }
  if (Paired) SDDiff = Counts[0] >= 2 ? std::sqrt(SDDiff / (Counts[0] - 1)) : MeanDiff;
  for (int c = 0; c < k; ++c) SDs[c] = Counts[c] >= 2 ? std::sqrt(SDs[c] / (Counts[c] - 1)) : Means[c];

  int m;
  if (Paired) {
    SE = SDDiff / std::sqrt(static_cast<double>(Counts[0]));
    Diff = MeanDiff;
    m = Counts[0] + 1;
  } else {
    m = 0;
    double inverseCounts = 0, weightedVariance = 0, squares = 0;
    for (int c = 0; c < k; ++c) {
      m += Counts[c];
      if (Counts[c] > 0) inverseCounts += 1.0 / Counts[c];
      weightedVariance += Counts[c] * SDs[c] * SDs[c];
      if (Counts[c] >= 2) squares += (Counts[c] - 1) * SDs[c] * SDs[c];
    }
    if (m <= 0) return 2;
    // The pooled variance of the t test: each set's squares about its own
    // mean over the m - 2 degrees of freedom. Weighing SD squared by the
    // count over m instead agrees with it only for sets of equal size, and
    // brought in a lone value's stand-in SD (its mean). Two values in all
    // leave no degree of freedom; the t probability then decides nothing.
    SE = std::sqrt(inverseCounts) * std::sqrt(m > 2 ? squares / (m - 2) : weightedVariance / m);
    Diff = Means[other] - Means[reference];
  }

  if (BoundsArePercent) {
    UpperAbs = Means[reference] * UpperBound / 100;
    LowerAbs = Means[reference] * LowerBound / 100;
  } else {
    UpperAbs = UpperBound;
    LowerAbs = LowerBound;
  }

  const double d = m - 2;
  if (SE != 0) {
    T = std::fabs(Diff) / SE;
    TLower = (Diff - LowerAbs) / SE;
    TUpper = (Diff - UpperAbs) / SE;
    P0 = T == 0 ? 1 : PValue(2, T, d, 0);
    ConfidenceLower = ConfidenceAt(TLower, d);
    ConfidenceUpper = ConfidenceAt(TUpper, d);
  } else {
    // Every difference equal: no t statistic exists.
    T = TLower = TUpper = 0;
    P0 = Diff == 0 ? 1 : 0;
    ConfidenceLower = ConfidenceBySign(Diff - LowerAbs);
    ConfidenceUpper = ConfidenceBySign(Diff - UpperAbs);
  }
  Confidence = (1 - P0) * 100;
  DF = m - 2;
  const double pHe = std::min((100 - ConfidenceUpper) / 100, ConfidenceLower / 100);
  const double pHi = std::max((100 - ConfidenceLower) / 100, ConfidenceUpper / 100);
  // One rule for every hypothesis, as the callers judge H0: rejected at
  // P <= level. He was kept at a P exactly at alpha where Hi was rejected.
  Inequivalent = !(LevelHi / 100 >= pHi);
  Equivalent = !(LevelHe / 100 >= pHe);

  if (UpperBound == 0 && LowerBound == 0) {
    PValues = {P0};
    return 1;
  }
  PHe = pHe;
  PHi = pHi;
  PValues = {P0, PHe, PHi};
  return 1;
}
