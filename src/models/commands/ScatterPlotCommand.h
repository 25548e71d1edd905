#pragma once
// The X-Y plot command (a TMain member in ScatterPlotCommand.cpp).

class TMain;

// Binds Analysis > X-Y plot to its handler.
void BindScatterPlotCommands(TMain& main);
