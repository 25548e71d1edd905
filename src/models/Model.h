#pragma once
// A stored fitted model: a regression (kind 1), an additive model (kind 2) or
// a LOESS surface (kind 3), as the model commands leave it in the main
// window's model list and as model-library files (".mod") keep it. The
// library file format is in ModelFile.cpp; the fields below are written in
// the order that file lays down.
//
// Arrays are 0-based. Which fields a kind fills:
//  - regression: NResponses 1, NTerms (each power of a predictor is a term),
//    NPredictors (distinct predictors), NCoefficients = NTerms + 2;
//    Coefficients[0] holds 0, the constant, then the term coefficients grouped
//    by predictor in the order of TermPowers; XData one row per predictor
//    column of the analysis, YData the response.
//  - additive model: NTerms model terms, NCoefficients 1, NConstants 1
//    (Constants[0] the intercept), LinkCode, LinearCoefs, TermMeans,
//    TermTypes (0 factor, 1 predictor), TermCurves per term: [0] the sorted
//    distinct x, [1] the fitted term values, [2] (only in a model built in
//    this run) their standard errors; XData one row per term, YData.
//  - LOESS: NTerms predictors, NCoefficients 1, and the fitted TLoess.
#include <memory>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "Object.h"

class TLoess;
class TReader;
class TWriter;

namespace Model {
// The variable transforms of a stored model: its own class, with the fields
// of the shared one, so that files name it apart.
class TTransformdata : public ::TTransformdata {};
}  // namespace Model

class TModel : public TObject {
public:
  static constexpr int RegressionKind = 1;
  static constexpr int GamKind = 2;
  static constexpr int LoessKind = 3;

  TModel();
  ~TModel() override;
  TModel(const TModel&) = delete;
  TModel& operator=(const TModel&) = delete;

  std::string Name;  // the data file's name when the model was built
  int Kind = 0;      // 0 only after an unrecognised kind was read
  TDateTime Created = 0;
  int NResponses = 0;
  int NTerms = 0;
  int NPredictors = 0;
  int NCoefficients = 0;
  int NConstants = 0;
  int LinkCode = 0;  // inverse link of an additive model: 0 identity, 1 logistic, 2 log, 3 inverse
  TDynamicDoubleArray ResponseVector;             // [NResponses]
  TDynamicDoubleDoublearray ResponseConstantMatrix;  // [NResponses][NConstants]
  TDynamicDoubleDoublearray Coefficients;         // [NResponses][NCoefficients]
  TDynamicDoubleDoublearray AuxCoefficients;      // [NResponses][NCoefficients]
  TDynamicDoubleDoublearray ConstantTermMatrix;   // [NConstants][NTerms]
  TDynamicDoubleArray Constants;                  // [NConstants]
  std::unique_ptr<Model::TTransformdata> Transform;
  std::vector<std::string> PredictorNames;
  std::vector<std::string> ResponseNames;  // entry 0: the modelled variable
  // Carried through the library file. An entry "Group: <name>" names the
  // group of a model fitted by group (GroupName, SetGroupName).
  std::vector<std::string> ExtraNames;
  // Regression: one list per distinct predictor, the powers of its terms.
  std::vector<std::unique_ptr<TIntegerList>> TermPowers;
  bool StoredFlag1 = false;
  bool StoredFlag2 = false;
  // Additive models outside a term's data: true continues the term curve,
  // false holds its end value.
  bool ExtrapolateLinear = true;
  std::vector<std::string> Labels;
  std::vector<TDynamicDoubleDoublearray> TermCurves;  // [term][0..2][point]
  TDynamicDoubleDoublearray XData;
  TDynamicDoubleArray YData;
  TDynamicDoubleArray LinearCoefs;  // [NTerms]
  TDynamicDoubleArray TermMeans;    // [NTerms]
  TDynamicIntegerArray TermTypes;   // 0 factor, 1 predictor
  std::unique_ptr<TLoess> Loess;    // LOESS only
  // Not in the file: false for an additive model of this run whose
  // estimates do not exist (a binomial fit of one class only), whose
  // partial-effect graphs then draw no effect.
  bool EffectsExist = true;

  // The model's value at one point, written to output[0] (output is
  // lengthened to 1 when empty):
  //  - regression: values[p] is the value of distinct predictor p (the order
  //    of PredictorNames and TermPowers); the constant plus each term's
  //    coefficient times its predictor to its power;
  //  - additive model: values[j] is term j's predictor value (NTerms
  //    values); the intercept plus each term curve plus its linear part,
  //    then the inverse link of LinkCode;
  //  - LOESS: values[j] is predictor j's value in input units and order; the
  //    surface on the response scale.
  // A kind without a model (0) leaves output unchanged.
  void Predict(const TDynamicDoubleArray& values, TDynamicDoubleArray& output);

  // The group a model was fitted for by a command run by group; "" for a
  // model of all the data.
  std::string GroupName() const;
  void SetGroupName(const std::string& group);

  // The model-library body of this model (ModelFile.cpp). Reading throws
  // EReadError on a malformed or inconsistent body; the messages the format
  // itself defines (unknown kind, a nested list without its signature) are
  // shown and reading goes on.
  void WriteToWriter(TWriter& writer);
  void ReadFromReader(TReader& reader);
};

// The value of the additive model's term curve number term at x.
double InterpolateTermCurve(const TModel& model, int term, double x);
