#pragma once
// Multivariate analysis > Contour plot: a stored model drawn as a contour
// graph over two chosen variables (ContourPlotCommand.cpp).
#include "AllDefs.h"

class TAxes;
class TMain;
class TModel;

// Marks the contour plot command built.
void BindContourCommands(TMain& main);

// Side of the model surface grid: SurfacePoints x SurfacePoints values.
constexpr int SurfacePoints = 101;

// Evaluates the model on the 101 x 101 grid of the graph's current X and Y
// ranges into XValues, YValues and YSeries[i][j], with the inputs of the
// assignment fields (ModelInputs, XVariable, YVariable, XYVariable,
// XFactorVariable, YFactorVariable with XFactor, YFactor); the other inputs
// keep their fixed values. zmin and zmax are widened by every value.
void ComputeModelSurfaceOn(TModel& model, TAxes& axes, double& zmax, double& zmin);

// zmin := max(zmin, the smallest observed value), zmax := min(zmax, the
// largest): the shading's range. Unchanged without observed values.
void ClampSurfaceRange(const TDynamicDoubleArray& observed, double& zmin, double& zmax);
