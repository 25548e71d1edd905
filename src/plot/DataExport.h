#pragma once
// Text exports of the data behind a graph object. TAxes::GetDataTable (a
// member, declared in Axes.h) gives the TAB-separated table of an X-Y or
// seasonal graph; WriteSmoothedCurve writes a graph's smoothed curve.
#include "Axes.h"

class TStream;

// Writes the smoothed curve of the graph as text lines (CR LF) to stream:
// X-Y and seasonal graphs the lowess of YValues (of the first series when
// YValues does not cover XValues) on XValues under the header
// "<XTitle><sep>Smoothed <YTitle>"; a partial-effect graph its term curve
// (CurveX, CurveY) under "<XTitle><sep>Function"; other kinds an empty line
// and the CurveX values. Numbers fixed with 2 decimals, 6 significant digits.
void WriteSmoothedCurve(TAxes& axes, TStream& stream, char separator);
