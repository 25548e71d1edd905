#pragma once
// Routines of the trend commands that other commands share.
#include <string>

#include "AllDefs.h"

class TMain;

// Binds the Mann-Kendall, seasonal Kendall and autocorrelation commands.
void BindTrendCommands(TMain& main);

// "Period analysed <duration>", followed for a season definition by the
// calendar or water years of first and last date ("... for water years
// 2000 to 2009 beginning October"). Days are ignored in the duration.
void PeriodDescription(const TDynamicIntegerArray& seasons, std::string& text, TDateTime firstDate,
                       TDateTime lastDate);

// The index of the first element equal to key; the last index when none is;
// 0 for an empty array.
int IndexOfInteger(const TDynamicIntegerArray& values, int key);

// The graph page's tiling for count graphs on a page of the given client
// size: the side of each graph's square cell and the column count.
void TrendPlotTiling(int count, int pageWidth, int pageHeight, double& size, int& columns);
