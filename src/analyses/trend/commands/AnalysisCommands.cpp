#include "AnalysisCommands.h"

#include <QAction>
#include <QMenu>

#include "QuilloraneMain.h"

void MarkAnalysisCommandsBuilt(TMain& main) {
  for (QAction* a : {main.Falsediscoveryrate1}) main.MarkCommandBuilt(a);
}
