#pragma once
// Adjusting a series for a covariate such as river flow before a trend test:
// the values are fitted against the covariate and the residuals (observed
// minus fitted, in the units of the values) replace them.
#include <functional>
#include <string>

#include "AllDefs.h"
#include "ResultLog.h"

// Covariate adjustment methods, with the text forms reports print.
enum TCovariateMethod : int {
  cmNone = 0,
  cmLogLog = 1,  // least-squares line of ln value on ln covariate, back-transformed
  cmLowess = 2,  // lowess smooth of value on covariate
  cmGam = 3,     // additive model with one smoothing-spline term
  cmLinear = 4,  // least-squares line of value on covariate
};

// The GAM smoothing service of the model engines (GamSmoothWithTests of
// src/models/GamSmooth.h, in its argument order): fit Y on a spline of X
// with DF degrees of freedom; on success Fitted holds the fit at X and
// Predicted the fit at NewX. The program installs it at start-up; until one
// is installed every GAM adjustment fails as a failed fit does.
using TGamSmoothWithTests = std::function<bool(
    const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, TDynamicDoubleArray& fitted, int df,
    const TDynamicDoubleArray& newX, TDynamicDoubleArray& predicted, double& linearP, double& nonlinearP,
    bool copyReport)>;
// Installs the service (an empty function removes it); returns the previous.
TGamSmoothWithTests SetGamSmoothService(TGamSmoothWithTests service);

// Where the trend engines write their result-log lines (the main window's
// result log; text and line kind). Without a writer the lines are dropped.
// Lines are TReportLine, so text from the data is escaped (ReportLine.h).
using TResultLogWriter = std::function<void(const TReportLine& line, TResultLineKind kind)>;
TResultLogWriter SetResultLogWriter(TResultLogWriter writer);
// Writes one line through the installed writer.
void WriteResultLogLine(const TReportLine& line, TResultLineKind kind);

// The line written when a GAM adjustment yields no fit.
inline constexpr char GamAdjustmentNotApplied[] = "GAM flow adjustment not applied";

// Fits values against covariate (paired by position, equal lengths) by
// method and returns true with one residual per value, in the order of
// values, and the fraction of the values' variance the fit explains (1 for
// values without spread; below 0 for a fit worse than their mean).
//
// Returns false, leaving residuals and varianceExplained alone, when no
// adjustment can be made: lowess giving fewer than three values, or GAM
// without a fit (which also writes GamAdjustmentNotApplied, kind 0, to the
// result log). Values are never changed; covariate may be: the log-log method
// takes its logarithms in place. The log-log method needs every value and
// covariate above zero; the commands check that before choosing it.
//
// A covariate or value without spread has no line to fit: the linear and
// log-log fits then use slope 0 and the mean as intercept (on their own
// scale). A covariate without spread explains nothing (varianceExplained 0);
// values without spread give the linear fit's R squared of 0, but 1 for the
// log-log method, whose R squared is taken on the scale of the values.
bool AdjustForCovariate(const TDynamicDoubleArray& values, TDynamicDoubleArray& covariate, int method,
                        double lowessSpan, int lowessIterations, int gamDF, TDynamicDoubleArray& residuals,
                        double& varianceExplained);
