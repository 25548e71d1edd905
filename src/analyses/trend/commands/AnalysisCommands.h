#pragma once
// The summary, rank-test, false-discovery-rate, event and equivalence
// commands of the main window, and what they share.
class TMain;

// Binds the commands' menu items to their handlers and marks them (and
// their submenus) built, so the main window enables them once a data set is
// loaded.
void BindAnalysisCommands(TMain& main);
