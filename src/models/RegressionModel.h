#pragma once
// A fitted linear regression as the model list keeps it: the equation's
// coefficients grouped by predictor with the powers of each predictor's
// terms, and the data it was fitted to.
#include "AllDefs.h"
#include "Model.h"

// The stored fields are those of TModel; a regression model starts as kind
// 1 with one response row.
class TRegressionModel : public TModel {
public:
  TRegressionModel() {
    Kind = RegressionKind;
    NResponses = 1;
  }
};

// The moment now as a day count (days since 30 December 1899, local time).
TDateTime CurrentMoment();
