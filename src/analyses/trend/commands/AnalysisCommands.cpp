#include "AnalysisCommands.h"

#include <QAction>
#include <QMenu>

#include "QuilloraneMain.h"
#include "Sorting.h"
#include "StringList.h"

void MarkAnalysisCommandsBuilt(TMain& main) {
  for (QAction* a : {main.Falsediscoveryrate1, main.Seasonalannual1, main.OverallStatistics1,
                     main.Statistics1->menuAction(), main.KruskalWallis,
                     main.Independentsamples1, main.Pairedsamples1, main.EquivalenceTest1->menuAction(),
                     main.Eventanalysis1})
    main.MarkCommandBuilt(a);
}

void SplitIntoGroups(TMain& main, int column, const TDynamicIntegerArray& rows, TStringList& groups,
                     std::vector<int>& rowGroup, bool ignoreCase) {
  groups.Clear();
  rowGroup.assign(rows.Length(), 0);
  if (column < 0 || rows.Empty()) {
    groups.Add("");
    return;
  }
  main.DistinctGroupValues(groups, rows, column);
  if (main.SetGroupSort->isChecked()) SortStringList(groups, true);
  for (int i = 0; i < rows.Length(); ++i) {
    const std::string cell(main.Cells().Cell(column, rows[i]));
    for (int g = 0; g < groups.Count(); ++g)
      if (ignoreCase ? SameText(groups[g], cell) : groups[g] == cell) {
        rowGroup[i] = g;
        break;
      }
  }
}
