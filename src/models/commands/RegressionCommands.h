#pragma once
// The regression commands of the main window (RegressionCommands.cpp).
class TMain;

// Marks linear, least-absolute-deviation and quantile regression and
// Pearson correlation built.
void BindRegressionCommands(TMain& main);
