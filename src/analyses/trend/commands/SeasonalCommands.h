#pragma once
// The seasonally adjusted trend and equivalence tests and the seasonal
// variation plot (TMain members in SeasonalCommands.cpp).

class TMain;

// Binds the three commands' menu items to their handlers.
void BindSeasonalCommands(TMain& main);
