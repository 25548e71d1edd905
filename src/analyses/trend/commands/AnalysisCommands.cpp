#include "AnalysisCommands.h"

#include <QAction>
#include <QMenu>

#include "QuilloraneMain.h"

void MarkAnalysisCommandsBuilt(TMain& main) {
  for (QAction* a : {main.Falsediscoveryrate1, main.Seasonalannual1, main.OverallStatistics1,
                     main.Statistics1->menuAction(), main.KruskalWallis,
                     main.Independentsamples1, main.Pairedsamples1, main.EquivalenceTest1->menuAction(),
                     main.Eventanalysis1})
    main.MarkCommandBuilt(a);
}
