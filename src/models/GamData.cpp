/*
 * Sizes a fit's data block before values are filled in.
 */
#include "GamData.h"

void TGamData::Size(int nObs, int nVar) {
  NObs = nObs;
  NVar = nVar;
  Data.SetLength(nObs);
  // Replaces every row, so values filled earlier are lost.
  for (int i = 0; i < nObs; ++i) Data[i] = TDynamicDoubleArray(nVar);
}
