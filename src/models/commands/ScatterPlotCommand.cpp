// Analysis > X-Y plot: one X variable against Y variables on the left axis
// and optional further variables on a right-hand axis, one graph per group,
// tiled on the Scatter Plot page.
#include "ScatterPlotCommand.h"

#include <QComboBox>
#include <QListWidget>
#include <memory>

#include "Graph.h"
#include "PlotCommands.h"
#include "PlotDialogs.h"
#include "QuilloraneMain.h"
#include "SomData.h"
#include "Sorting.h"
#include "StringList.h"

void BindScatterPlotCommands(TMain& main) { main.BindCommand(main.Scatterplot1, &TMain::ScatterPlot1Click); }

namespace {
// Sorts the points by X carrying every series and the point labels along,
// so that each label stays with its point.
void SortPointsByX(TAxes& a) {
  const int n = a.XValues.Length();
  TDynamicIntegerArray order;
  // The order is taken once from X before anything moves, then applied to X, the series and the
  // labels alike. With X {5, 9, 1} it is {2, 0, 1}, so the points come out as 1, 5, 9.
  IndexSortDoubles(a.XValues, order);
  auto permute = [&](auto& values) {
    // Reads from a copy, since writing in place would overwrite values that later positions still
    // need.
    auto copy = values.Copy();
    for (int i = 0; i < n; ++i) values[i] = copy[order[i]];
  };
  permute(a.XValues);
  for (auto& series : a.YSeries) permute(series);
  for (auto& series : a.ZSeries) permute(series);
  // Labels are filled only when a label column was chosen. Without the length test the permutation
  // would index n entries of a shorter array.
  if (a.PointLabels.Length() == n) permute(a.PointLabels);
}
}  // namespace

void TMain::ScatterPlot1Click() {
  TScatterplotDlg& dlg = *ScatterplotDlg;
  // The lists are refilled and the transformation reset only after the data changed; otherwise the
  // choices of the last use stand.
  if (dlg.DataChanged) {
    dlg.DataChanged = false;
    dlg.Kinds = Kinds();
    dlg.FillLists(*ColumnList, false, false);
    dlg.TransformBox->setCurrentIndex(0);
  }
  if (ModalUI().ShowModal(dlg) != mrOk) return;

  const TDynamicIntegerArray y = TPlotVariablesDlg::ListColumns(dlg.Ylist);
  const TDynamicIntegerArray z = TPlotVariablesDlg::ListColumns(dlg.Zlist);
  const int xColumn = TPlotVariablesDlg::ListColumns(dlg.XList)[0];
  // This order fixes the layout of the matrix rows read below: X first, then the left-axis
  // variables, then the right-hand ones.
  std::vector<int32_t> columns{xColumn};
  columns.insert(columns.end(), y.begin(), y.end());
  columns.insert(columns.end(), z.begin(), z.end());
  const bool dated = xColumn >= 0 && xColumn < DateColumns.Length() && DateColumns[xColumn];
  const TAnalysisData rows = AnalysisData(TDynamicIntegerArray::FromVector(columns),
                                          GroupColumnOf(dlg.GrpList, dlg.GroupColumn), dlg.TransformBox->currentIndex());
  const TSomData* matrix = rows.Matrix.get();
  // Called before the row count is tested, so it also runs when the command then stops for want of
  // data.
  FreeScatterGraphs(*this);
  const int n = matrix->NObs;
  if (n <= 1) {
    MessageDlg("Insufficient data for any analysis", TMsgDlgType::mtError, mbOK);
    return;
  }

  const TStringList& groups = *rows.Groups;
  const std::vector<std::vector<int>> groupRows = rows.GroupRows();
  // -1 stands for no label column; the loops below test for label >= 0.
  const int label = dlg.LabelList->count() > 0 ? dlg.LabelColumn : -1;
  const int ny = y.Length(), nz = z.Length(), count = groups.Count();
  auto names = [](const QListWidget* list) {
    std::string joined;
    for (int i = 0; i < list->count(); ++i) joined += (i ? ", " : "") + list->item(i)->text().toStdString();
    return joined;
  };

  for (int g = 0; g < count; ++g) {
    TGraph* graph = NewScatterGraph(*this, g, count);
    TAxes& a = *graph->Axes;
    a.DateAxis = dated;
    a.GraphKind = gkXY;
    a.SetXTitle(dlg.XList->item(0)->text().toStdString());
    a.SetYTitle(names(dlg.Ylist));
    if (nz > 0) a.SetZTitle(names(dlg.Zlist));
    // A single Y series is already named by its axis title, so it gets no legend.
    a.SetLegend(ny > 1 || nz > 0);
    for (int i = 0; i < ny + nz; ++i) {
      const QListWidget* list = i < ny ? dlg.Ylist : dlg.Zlist;
      // One index runs through both lists, so the colours carry on from Y to Z. With two Y
      // variables, i = 2 is entry 0 of Zlist but takes colour 2.
      a.AddSeries(list->item(i < ny ? i : i - ny)->text().toStdString(), a.SeriesLineColor(i),
                  a.SeriesFillColor(i), i);
    }
    const std::string title = count < 2 ? std::string() : "Group " + groups[g];
    a.SetTitle(title);
    a.GroupTitle = title;
    a.GroupNames = TDynamicStringArray(count);
    for (int k = 0; k < count; ++k) a.GroupNames[k] = groups[k];

    std::vector<double> xs;
    std::vector<std::vector<double>> ys(ny), zs(nz);
    std::vector<std::string> labels;
    for (int r : groupRows[g]) {
      const TDynamicDoubleArray& row = matrix->Data[r];
      xs.push_back(row[0]);
      // With ny = 2 and nz = 1 a row holds X, Y0, Y1, Z0, so the Z value is at 1 + 2 + 0 = 3.
      for (int i = 0; i < ny; ++i) ys[i].push_back(row[1 + i]);
      for (int j = 0; j < nz; ++j) zs[j].push_back(row[1 + ny + j]);
      // The label column is not part of the matrix, so its text comes from the cells; rows.Rows[r]
      // turns the matrix row into the row there.
      if (label >= 0) labels.emplace_back(Cells().Cell(label, rows.Rows[r]));
    }
    const int k = static_cast<int>(xs.size());
    a.XValues = TDynamicDoubleArray::FromVector(xs);
    a.YSeries = TDynamicDoubleDoublearray(ny);
    for (int i = 0; i < ny; ++i) a.YSeries[i] = TDynamicDoubleArray::FromVector(ys[i]);
    a.ZSeries = TDynamicDoubleDoublearray(nz);
    for (int j = 0; j < nz; ++j) a.ZSeries[j] = TDynamicDoubleArray::FromVector(zs[j]);
    a.PointGroups = TDynamicIntegerArray(k);
    if (label >= 0) {
      a.PointLabels = TDynamicStringArray(k);
      for (int i = 0; i < k; ++i) a.PointLabels[i] = labels[i];
      a.SetShowPointValues(true);
    }
    // Dated graphs are drawn as lines, which would run back and forth if the points were not in
    // date order. This must follow the filling of the series and labels, which it reorders too.
    if (dated) SortPointsByX(a);
    bool zero = false;
    // One exact zero in X or in a series on either axis sets NoLogLog, since zero has no
    // logarithm. The unsorted vectors serve as well here, as order does not matter.
    for (double v : xs) zero = zero || v == 0;
    for (const auto& s : ys)
      for (double v : s) zero = zero || v == 0;
    for (const auto& s : zs)
      for (double v : s) zero = zero || v == 0;
    a.NoLogLog = zero;
    a.AutoScale();
    if (dated) {
      a.SeriesLines = true;
      a.SetShowPoints(false);
    } else {
      a.SetShowPoints(true);
    }
  }
  ShowScatterPage(*this, "Scatter plot");
}
