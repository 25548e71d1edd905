#pragma once
// The seasonally adjusted trend and equivalence tests and the seasonal
// variation plot (TMain members in SeasonalCommands.cpp).

class TMain;

// Marks the three commands built.
void MarkSeasonalCommandsBuilt(TMain& main);
