#pragma once
// Rounded axis limits. Steps are 1, 2, 5, 10 and 20 times a power of ten;
// comparisons allow 2e-15 for the rounding of the divisions.

// Limits for n intervals (2..7) covering min..max (max > min, which
// ChooseAxisScale ensures): step, lower and upper are multiples of the
// chosen nice step, widened so the range holds min and max. When the range
// is non-negative the lower limit is not pushed below 0; the number of
// intervals then grows instead, so upper = lower + (intervals) x step may
// lie beyond n steps.
void ScaleForIntervals(int n, double& lower, double& upper, double min, double max, double& step);
// The scale of 2 to 7 intervals with the lowest upper limit (of equal upper
// limits, the most intervals); ticks = intervals + 1. When max <= min:
// upper 1, lower 0, ticks 6.
void ChooseAxisScale(double& upper, double& lower, int& ticks, double max, double min);
// The largest k in 5..1 for which (max - min)/k is a nice step (1, 2, 5 or
// 10 times a power of ten); 0 when none is or max <= min.
int NiceIntervalCount(double max, double min);
