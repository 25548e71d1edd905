#pragma once
// Seasons of the year and per-season summaries.
//
// A season definition is a non-empty TDynamicIntegerArray with one start code
// month x 100 + day per season, in season order (season 1 first), negated
// when the season is excluded. Season s runs from its start up to, but not
// including, the start of season s + 1; the last season runs up to the
// start of season 1, past the year end. Codes compare as numbers, so a start
// that names a day its month lacks (431) behaves as the next day (501).
//
// A date's day code is month x 100 + day (1 January 101, 31 December 1231);
// its season year is its calendar year, less one when its day code lies
// before the start of season 1.
//
// Arrays of dates given here are in ascending order and the parallel arrays
// have the dates' length (the commands sort first). MissingValue (-99998)
// fills empty cells of the summaries. No routine shows a message.
#include "AllDefs.h"

// True when start = stop (the whole year); for stop > start when
// start <= code < stop; for stop < start (wrapping) when code >= start or
// code < stop.
bool InCodeRange(int code, int start, int stop);
// True when the date lies in season s (1-based) and season s is not
// excluded: the first season whose range holds the date must be s.
bool InSeason(const TDynamicIntegerArray& seasons, int s, TDateTime date);
int SeasonYear(const TDynamicIntegerArray& seasons, TDateTime date);
// True when some season of some season year holds two or more of the values.
bool HasMultipleValuesPerSeason(const TDynamicIntegerArray& seasons, const TDynamicDateArray& dates,
                                const TDynamicDoubleArray& values);
// Reduces every run of consecutive values in one season of one season year
// to their median, kept at the run's first position with that position's own
// date and covariate; the other positions of the run are deleted from dates,
// values and, when it is not empty, covariate. Returns false: afterwards no
// season of a season year holds more than one value.
bool MedianPerSeason(const TDynamicIntegerArray& seasons, TDynamicDateArray& dates, TDynamicDoubleArray& values,
                     TDynamicDoubleArray& covariate);
// With more than one season: one entry per season of each output array
// (count, minimum, maximum, 25th and 75th percentile, mean of the values in
// that season; MissingValue everywhere, count too, for a season without
// values; MissingValue values are not skipped), and values is replaced by the
// per-season medians.
// With one season: one entry per season year from the first to the last
// value's (MissingValue values skipped; nothing changes when no other value
// is left), empty years MissingValue throughout, and values is replaced by
// the per-year medians. Dates are left as they are.
void SeasonalSummary(const TDynamicIntegerArray& seasons, TDynamicDateArray& dates, TDynamicDoubleArray& values,
                     TDynamicDoubleArray& maximum, TDynamicDoubleArray& minimum, TDynamicDoubleArray& p25,
                     TDynamicDoubleArray& p75, TDynamicDoubleArray& mean, TDynamicIntegerArray& count);
// The lag correlation of a series with itself: N / D with
// D = sum x^2 - (sum x)^2 / n (taken as 0 below 1e-16) and N the sum of
// products of deviations from the mean of the pairs lag apart (step <= 0),
// or, for step > 0, of each value with whichever of its next lag neighbours
// lies exactly step x lag months later (month index months + 12 years).
// 0 when D <= 0, when no pair exists (lag >= n) or lag < 0.
double LagCorrelation(const TDynamicDoubleArray& values, const TDynamicIntegerArray& months,
                      const TDynamicIntegerArray& years, int lag, int step);
