#pragma once
// What the plot commands share: the Scatter Plot page's graphs freed,
// made, tiled and shown.
#include <QPointer>
#include <QWidget>

#include "AllDefs.h"

class QComboBox;
class QListWidget;
class TGraph;
class TGroupJob;
class TMain;
class TPlotVariablesDlg;

// Holds back the painting of a graph page while a run adds its graphs one
// group after the other: the page is drawn once, when the run ends (the
// progress window serves paint events between groups, and a page of many
// panels painted after each would cost the square of their number).
// Before group g of a run by group: false, after the report's word that the
// user stopped the run, when the run ends here.
bool NextGroup(TMain& main, TGroupJob& job, int g);

class TDeferPageDrawing {
public:
  explicit TDeferPageDrawing(QWidget* page);
  ~TDeferPageDrawing();
  TDeferPageDrawing(const TDeferPageDrawing&) = delete;
  TDeferPageDrawing& operator=(const TDeferPageDrawing&) = delete;

private:
  QPointer<QWidget> Page;
  bool Deferred = false;
};

// Binds the box, CuSum and seasonal box plot commands.
void BindPlotCommands(TMain& main);
// The grid column of a dialog's group entry: -1 when its group list is
// empty.
int GroupColumnOf(const QListWidget* groupList, int column);
// Frees every graph of the Scatter Plot page.
void FreeScatterGraphs(TMain& main);
// A new graph on the Scatter Plot page: filling the page when it is the
// only one (count < 2), otherwise in tile index of count (GraphTiling.h).
TGraph* NewScatterGraph(TMain& main, int index, int count);
// Numbers the page's graphs, shows its tab with the caption, activates it,
// updates the command states and tiles the page again.
void ShowScatterPage(TMain& main, const char* caption);
// The season-year labels of the dates' span (dates not empty): the year
// when the seasons start in January, else "1999/2000" for the season year
// that begins in 1999.
TDynamicStringArray YearLabels(const TDynamicIntegerArray& seasons, const TDynamicDateArray& dates);
// Refills a dialog with a date list after a data review (its flag raised):
// dates into DateList, every other column into VarList, the transform (when
// given) back to "None". False, after the error box, when the data set has
// no date column; the flag then stays raised, so the next use looks at the
// data again rather than showing empty lists.
bool RefillDated(TMain& main, TPlotVariablesDlg& dlg, QComboBox* transform);
