// Fits that the graph offers to others besides drawing them.
#include "Axes.h"
#include "Loess.h"

bool TAxes::LoessCurve(const TDynamicDoubleArray& x, const TDynamicDoubleArray& y, double span, int /*iterations*/,
                       TDynamicDoubleArray& fitted, TDynamicDoubleArray& xOut) {
  xOut = x;
  TDynamicDoubleDoublearray predictors(1);
  predictors[0] = x;
  TLoess engine;
  if (engine.Fit(y, predictors, span, 1, false, TDynamicIntegerArray(), TDynamicIntegerArray(), false,
                 "interpolate", "approximate"))
    fitted = engine.Fitted;
  else
    ShowLoess = false;
  return true;
}
