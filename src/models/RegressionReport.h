#pragma once
// The results block of one linear regression fit: the dependent variable
// with N and the R squares, the coefficient table, and the regression model
// the block describes. Qt-free: the regression command writes through it
// into the main window's result log, a test into a log of its own.
#include <memory>
#include <string>

#include "RegressionModel.h"

class TLSQRegression;
class TResultLog;

// One fit of the regression command: the engine after its selection and
// the model that the results block fills.
struct TRegressionFit {
  TLSQRegression& Lsq;
  std::unique_ptr<TRegressionModel> Model;
  int GroupCount = 1;
  std::string Group;
  bool Constant = true;
  double TotalSS = 0;  // about the mean with a constant, about zero without
};

// Writes the block of fit's first ConstantCount + k positions into log,
// numbers with the Decimals preference, and fills fit.Model's terms and
// coefficients (the model stays fit's). False when nothing was written:
// k + ConstantCount not below the observations (an error box says so, with
// the group when there are several), no position at all, or a failed solve.
bool WriteRegressionReport(TRegressionFit& fit, int k, TResultLog& log);
