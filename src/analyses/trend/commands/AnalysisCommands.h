#pragma once
// The summary, rank-test, false-discovery-rate, event and equivalence
// commands of the main window, and what they share.
class TMain;

// Marks the commands built (their menu items and submenus), so the main
// window enables them once a data set is loaded.
void MarkAnalysisCommandsBuilt(TMain& main);
