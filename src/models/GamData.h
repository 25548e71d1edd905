#pragma once
// The data block of one additive-model fit.
#include <vector>

#include "AllDefs.h"

// Data[i][j] is observation i of the model's variable j + 1 (both indexed
// from 0). The filler sets NObs and NVar and sizes Data itself. A missing
// value is the engine's missing-value code 9999 (TGam::MissingCode). A TGam
// only reads the block; the caller that filled it frees it after the fit.
class TGamData : public TObject {
public:
  TGamData() = default;
  int NObs = 0;
  int NVar = 0;
  TDynamicDoubleDoublearray Data;
  // The grid's record of each row (from 1), which messages about a row
  // name; empty when the rows come from no grid (messages then name the
  // row's place in the block, from 1).
  std::vector<int> Records;
  // NObs rows of NVar zeros.
  void Size(int nObs, int nVar);
};
