#pragma once
// The summary the LOESS command shows after a fit with statistics. Qt-free:
// the command shows it in a message box, a test reads it.
#include <string>

class TLoess;

// "Number of observations: n", the equivalent number of parameters, then
// for a gaussian fit the residual standard error, otherwise the residual
// scale estimate and the percentage of variance explained (each
// observation counted with its prior weight), and a line that says so when
// the robustness iterations stopped early; lines end in "\r", numbers carry
// the Decimals preference.
std::string LoessSummaryText(const TLoess& lo, int n, bool gaussian);
