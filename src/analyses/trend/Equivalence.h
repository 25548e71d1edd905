#pragma once
// Student t comparison of the means of two sets of values, independent or
// paired, with two one-sided tests against equivalence limits: the
// probability of no difference (H0), of equivalence (He: the difference lies
// within the limits) and of inequivalence (Hi: beyond them).
//
// A plain engine: fill the inputs, call Compute per comparison, read the
// results. MissingValue in Values is a missing value, which every step skips.
#include <cstdint>
#include <string>

#include "AllDefs.h"

class TEquivalence : public TObject {
public:
  TDynamicIntegerArray RowSet;    // the commands' scratch; not read
  TDynamicIntegerArray SetIndex;  // in: set (0 or 1) of each value
  TDynamicStringArray SetNames;   // in: one name per set
  std::string VariableName;       // carried for the commands
  // In: the values. Paired: the n values of set 0 followed by their n
  // partners of set 1 in pair order (n = half the length, rounded up); a
  // pair's difference is its other set's value less its reference's.
  TDynamicDoubleArray Values;
  TDynamicDoubleArray Means;    // out: mean of each set's present values
  TDynamicDoubleArray SDs;      // out: SD (divisor n - 1); a lone value's SD is its mean
  TDynamicDoubleArray PValues;  // out: [P0] with both bounds 0, else [P0, PHe, PHi]
  TDynamicIntegerArray Counts;  // out: present values of each set
  double UpperBound = 0;        // in: upper limit, an amount or a percentage
  double LowerBound = 0;        // in: lower limit (normally negative)
  double AlphaPercent = 0;      // carried for the commands
  double LevelH0 = 0;           // in: levels (%) at which the callers judge
  double LevelHe = 0;
  double LevelHi = 0;
  double PHe = 0;  // out: probability of equivalence
  double PHi = 0;  // out: probability of inequivalence
  double MeanDiff = 0;  // out, paired: mean of the differences other set - reference
  double SDDiff = 0;    // out, paired: their SD
  bool BoundsArePercent = false;  // in: bounds in % of the reference mean
  bool Inequivalent = false;      // out: Hi accepted: PHi > LevelHi / 100
  bool Equivalent = false;        // out: He accepted: PHe > LevelHe / 100
  int32_t ReferenceIndex = 0;     // in: 0 first set, 1 last set (rewritten to its index)
  int32_t DF = 0;                 // out: degrees of freedom
  bool Paired = false;            // in
  double SE = 0;                  // out: standard error of the difference
  double Diff = 0;                // out: other set's mean - reference mean (paired: MeanDiff)
  double LowerAbs = 0, UpperAbs = 0;  // out: the limits as amounts
  double T = 0;                   // out: |Diff| / SE
  double TLower = 0, TUpper = 0;  // out: (Diff - LowerAbs) / SE, (Diff - UpperAbs) / SE
  double P0 = 0;                  // out: two-sided probability of no difference
  double Confidence = 0;          // out: (1 - P0) x 100
  double ConfidenceLower = 0;     // out: confidence (%) that the difference exceeds LowerAbs
  double ConfidenceUpper = 0;     // out: the same for UpperAbs

  // 1 when every result was computed; 2 when the comparison is impossible
  // (paired sets with different numbers of present values, a present value
  // whose partner is missing or absent, no present pair; independent sets
  // without any present value), the results then partly updated.
  //
  // A standard error of 0 (all differences equal) has no t statistic: T,
  // TLower and TUpper are then 0 and each probability is decided by the sign
  // of its difference (P0 is 1 for no difference and 0 otherwise; a
  // confidence is 100 above its limit, 0 below it, 50 on it). One pair's
  // standard error is its difference (a lone value's SD), which may be
  // negative; the t statistics are then formed with it as they stand.
  int Compute();
};
