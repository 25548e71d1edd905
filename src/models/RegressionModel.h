#pragma once
// A fitted linear regression as the model list keeps it: the equation's
// coefficients grouped by predictor with the powers of each predictor's
// terms, and the data it was fitted to.
#include <memory>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "Model.h"

class TRegressionModel : public TModel {
public:
  static constexpr int RegressionKind = 1;

  std::string Name;          // the data file's name when the model was built
  int Kind = RegressionKind;
  TDateTime Created = 0;     // the moment the model was built
  int NResponses = 1;
  int NTerms = 0;            // terms of the equation (each power is a term)
  int NPredictors = 0;       // distinct predictor variables
  int NCoefficients = 0;     // NTerms + 2
  int NConstants = 0;
  int LinkCode = 0;
  TDynamicDoubleArray ResponseVector;          // NResponses zeros
  TDynamicDoubleDoublearray Coefficients;      // row 0: 0, the constant (0 without), then by slot
  TDynamicDoubleDoublearray AuxCoefficients;   // NResponses x NCoefficients zeros
  TDynamicDoubleDoublearray ConstantTermMatrix;  // NConstants x NTerms
  std::vector<std::string> PredictorNames;     // distinct predictors in term order
  std::vector<std::string> ResponseNames;      // entry 0: the response
  // One list per predictor of PredictorNames: the powers of its terms, in
  // the order of the coefficient slots.
  std::vector<std::unique_ptr<TIntegerList>> TermPowers;
  TDynamicDoubleDoublearray XData;  // one row per predictor variable of the analysis
  TDynamicDoubleArray YData;        // the response at every observation
};

// The moment now as a day count (days since 30 December 1899, local time).
TDateTime CurrentMoment();
