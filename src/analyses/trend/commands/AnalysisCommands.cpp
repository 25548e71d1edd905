/*
 * Connects the menu actions of the analysis commands to TMain's click handlers, then marks the two
 * submenus as built.
 */
#include "AnalysisCommands.h"

#include <QAction>
#include <QMenu>

#include "QuilloraneMain.h"

void BindAnalysisCommands(TMain& main) {
  main.BindCommand(main.Falsediscoveryrate1, &TMain::Falsediscoveryrate1Click);
  main.BindCommand(main.Seasonalannual1, &TMain::Statistics1Click);
  main.BindCommand(main.OverallStatistics1, &TMain::OverallStatistics1Click);
  main.BindCommand(main.KruskalWallis, &TMain::KruskalWallisClick);
  // Both sample layouts share one handler, which tells them apart by comparing sender() with
  // Pairedsamples1.
  main.BindCommand(main.Independentsamples1, &TMain::EquivalenceTest1Click);
  main.BindCommand(main.Pairedsamples1, &TMain::EquivalenceTest1Click);
  main.BindCommand(main.Eventanalysis1, &TMain::Eventanalysis1Click);
  // The submenus open once their items are built.
  for (QMenu* menu : {main.Statistics1, main.EquivalenceTest1}) main.MarkCommandBuilt(menu->menuAction());
}
