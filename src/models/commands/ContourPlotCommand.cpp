// Multivariate analysis > Contour plot: the model dialog, the model's
// surface over two plotting axes, and the contour graph on its own page.
#include "ContourPlotCommand.h"

#include <QAction>
#include <QList>
#include <QRadioButton>
#include <QString>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

#include "AxisScale.h"
#include "CellValues.h"
#include "Graph.h"
#include "Loess.h"
#include "ModalUI.h"
#include "Model.h"
#include "ModelList.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "SelModelDialog.h"
#include "ui_SelModelDialog.h"

namespace {
// Without an axis row the range of that axis is 0 .. this.
constexpr double UnassignedAxisMax = 0.99;
// Below this |x| (or |y|) an observation's XY value gives no partner value.
constexpr double SmallestAxisValue = 1e-10;
constexpr int ContourLabelDecimals = 2;

void SetInput(TAxes& a, int position, double value) {
  if (position >= 0 && position < a.ModelInputs.Length()) a.ModelInputs[position] = value;
}

// The range of one data row, or 0 .. 0.99 without an assigned row.
void RowRange(const TDynamicDoubleDoublearray& data, int row, double& min, double& max) {
  min = 0;
  max = UnassignedAxisMax;
  if (row < 0 || row >= data.Length() || data[row].Empty()) return;
  min = *std::min_element(data[row].begin(), data[row].end());
  max = *std::max_element(data[row].begin(), data[row].end());
}

double DataAt(const TDynamicDoubleDoublearray& data, int row, int i) {
  return row >= 0 && row < data.Length() && i < data[row].Length() ? data[row][i] : 0;
}
}  // namespace

void BindContourCommands(TMain& main) { main.BindCommand(main.N2Dplot1, &TMain::N2Dplot1Click); }

void ComputeModelSurfaceOn(TModel& model, TAxes& a, double& zmax, double& zmin) {
  TWaitCursor wait;
  const int n = SurfacePoints;
  a.XValues = TDynamicDoubleArray(n);
  a.YValues = TDynamicDoubleArray(n);
  a.YSeries = TDynamicDoubleDoublearray(n);
  for (int i = 0; i < n; ++i) {
    a.XValues[i] = a.XMin + i * (a.XMax - a.XMin) / (n - 1);
    a.YValues[i] = a.YMin + i * (a.YMax - a.YMin) / (n - 1);
    a.YSeries[i] = TDynamicDoubleArray(n);
  }
  auto setPoint = [&](int i, int j) {
    const double x = a.XValues[i], y = a.YValues[j];
    SetInput(a, a.XVariable, x);
    SetInput(a, a.YVariable, y);
    SetInput(a, a.XYVariable, x * y);
    SetInput(a, a.YFactorVariable, y * a.YFactor);
    SetInput(a, a.XFactorVariable, x * a.XFactor);
  };
  auto store = [&](int i, int j, double v) {
    a.YSeries[i][j] = v;
    zmin = std::min(zmin, v);
    zmax = std::max(zmax, v);
  };
  if (model.Kind == TModel::LoessKind && model.Loess) {
    const int d = a.ModelInputs.Length();
    TDynamicDoubleDoublearray points(d);
    for (int k = 0; k < d; ++k) points[k] = TDynamicDoubleArray(n * n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        setPoint(i, j);
        for (int k = 0; k < d; ++k) points[k][i * n + j] = a.ModelInputs[k];
      }
    TDynamicDoubleArray fit, se;
    model.Loess->Predict(points, false, fit, se);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) store(i, j, i * n + j < fit.Length() ? fit[i * n + j] : 0);
    return;
  }
  TDynamicDoubleArray output(1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (j == 0) JobCheckpoint();
      setPoint(i, j);
      output[0] = 0;
      model.Predict(a.ModelInputs, output);
      store(i, j, output[0]);
    }
}

void ClampSurfaceRange(const TDynamicDoubleArray& observed, double& zmin, double& zmax) {
  if (observed.Empty()) return;
  zmin = std::max(zmin, *std::min_element(observed.begin(), observed.end()));
  zmax = std::min(zmax, *std::max_element(observed.begin(), observed.end()));
}

void TMain::ComputeModelSurface(TModel& model, TGraph& graph, double& zmax, double& zmin) {
  ComputeModelSurfaceOn(model, *graph.Axes, zmax, zmin);
}

int TMain::ReadModelAssignments(int row) {
  const TModel* model = SelModelDialog ? SelModelDialog->CurrentModel() : nullptr;
  return model ? ModelInputsTaken(*model, SelModelDialog->Assignments(), row) : 0;
}

void TMain::N2Dplot1Click() {
  if (!ModelList || ModelList->Count() == 0 || !SelModelDialog) return;
  TSelModelDialog& dlg = *SelModelDialog;
  dlg.Models = ModelList;
  dlg.ModelFileName = OpenFileDialog.FileName;
  // A cancelled dialog changes nothing: the data file keeps its name.
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  TModel* model = dlg.CurrentModel();
  if (!model) return;
  for (QAction* a : {Save1, saveBtn, Print1, PrintBtn, Copy1, CopyButton, Graphoptions1, AxesBtn})
    SetCommandEnabled(a, true);
  const bool loess = model->Kind == TModel::LoessKind && model->Loess;
  if (loess && model->Loess->Surface == "interpolate")
    MessageDlg("The loess model has been developed for interpolation and cannot predict values outside the data "
               "range\rSelect the direct method for extrapolation beyond the data range",
               TMsgDlgType::mtInformation, mbOK);
  // What this run changes, for a Cancel to take back: the model's
  // extrapolation, the page and its tab, and the plot made before, which
  // stays (hidden) until the new one is complete.
  const bool extrapolatedLinear = model->ExtrapolateLinear;
  model->ExtrapolateLinear = dlg.Form()->LinearBtn->isChecked();
  QWidget* const pageBefore = MainPage->currentWidget();
  const int tab = MainPage->indexOf(ContourSheet);
  const bool tabWasVisible = MainPage->isTabVisible(tab);
  const QString tabTextBefore = MainPage->tabText(tab);
  MainPage->setTabVisible(tab, true);
  MainPage->setTabText(tab, "Contour plot");
  const QList<TGraph*> previousPlots = ContourSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly);
  for (TGraph* old : previousPlots) old->hide();
  const QWidget* shown = MainPage->currentWidget() ? MainPage->currentWidget() : ContourSheet;
  if (shown != ContourSheet) ContourSheet->resize(shown->size());
  auto* graph = new TGraph(ContourSheet);
  graph->GraphName = "2D plot";
  ActivateSheet(ContourSheet);
  TAxes& a = *graph->Axes;
  a.SetXTitle("X");
  a.SetYTitle("Y");
  a.GraphKind = gkContour;
  a.SetLegend(false);
  // Which of the models kept is drawn: a regression by group keeps one per
  // group, alike but for their group.
  a.SetTitle(ModelDescription(*model));
  // The name the user gave the model's response heads the predicted column
  // of the copied surface.
  a.PredictedName = dlg.Form()->VariableNameEdit->text().trimmed().toStdString();
  const int inputs = loess ? model->Loess->NVars
                           : std::max(model->NTerms, static_cast<int>(model->PredictorNames.size()));
  a.ModelInputs = TDynamicDoubleArray(inputs);
  a.XVariable = a.YVariable = a.XYVariable = a.XFactorVariable = a.YFactorVariable = -1;

  const std::vector<std::string> texts = dlg.Assignments();
  const bool gam = model->Kind == TModel::GamKind;
  for (int r = 1; r <= static_cast<int>(texts.size()); ++r) {
    const std::string& t = texts[r - 1];
    const int p = ReadModelAssignments(r) - 1;
    const std::string name = r - 1 < static_cast<int>(model->PredictorNames.size()) ? model->PredictorNames[r - 1] : "";
    switch (ClassifyAssignment(t)) {
      case TAssignment::X:
        a.XVariable = p;
        a.SetXTitle(name);
        continue;
      case TAssignment::Y:
        a.YVariable = p;
        a.SetYTitle(name);
        continue;
      case TAssignment::XY: a.XYVariable = p; continue;
      case TAssignment::ScaledX:
        a.XFactorVariable = p;
        a.XFactor = NumericPart(t);
        continue;
      case TAssignment::ScaledY:
        a.YFactorVariable = p;
        a.YFactor = NumericPart(t);
        continue;
      default: break;
    }
    if (IsFactorRow(*model, r)) {
      // Indicator inputs of the levels after the first; the first level
      // sets none.
      for (int k = 1; k < static_cast<int>(model->Labels.size()); ++k)
        SetInput(a, r - 1 + (k - 1), model->Labels[k] == t ? 1.0 : 0.0);
    } else if (ClassifyAssignment(t) == TAssignment::Value) {
      SetInput(a, gam ? p : r - 1, CensoredValue(t));
    }
  }

  TDynamicDoubleDoublearray data;
  TDynamicDoubleArray observed;
  if (loess) {
    TLoess& lo = *model->Loess;
    bool stored = lo.X.Length() == lo.NVars && lo.Y.Length() == lo.NObs;
    for (int j = 0; stored && j < lo.NVars; ++j) stored = lo.X[j].Length() == lo.NObs;
    data = TDynamicDoubleDoublearray(lo.NVars);
    if (stored) {
      // The predictors in the units of the data, d rows of n values.
      for (auto& row : data) row = TDynamicDoubleArray(lo.NObs);
      lo.UnscaleX(data);
      lo.InverseLink(lo.Y, observed);
    } else {
      // An interpolating surface read from an older model library keeps no
      // observations: its axes span the data's range recovered from its box,
      // without points.
      for (int j = 0; j < lo.NVars; ++j) {
        double low = 0, high = 0;
        data[j] = j < lo.Scales.Length() && lo.DataRange(j, low, high)
                      ? TDynamicDoubleArray{lo.Scales[j] * low, lo.Scales[j] * high}
                      : TDynamicDoubleArray();
      }
    }
  } else {
    data = model->XData;
    observed = model->YData;
  }
  double xmin, xmax, ymin, ymax;
  RowRange(data, a.XVariable, xmin, xmax);
  RowRange(data, a.YVariable, ymin, ymax);
  a.PointOffset = 0;
  a.OffsetPoints = false;
  a.SetShowPoints(false);
  int xticks = 0, yticks = 0;
  double xlo, xhi, ylo, yhi;
  ChooseAxisScale(xhi, xlo, xticks, xmax, xmin);
  ChooseAxisScale(yhi, ylo, yticks, ymax, ymin);

  const int axes = (a.XVariable >= 0) + (a.YVariable >= 0) + (a.XYVariable >= 0);
  if (axes >= 2) {
    const int n = observed.Length();
    a.DataPoints = TDynamicDoubleDoublearray(2);
    a.DataPoints[0] = TDynamicDoubleArray(n);
    a.DataPoints[1] = TDynamicDoubleArray(n);
    a.PointValues = observed.Copy();
    for (int i = 0; i < n; ++i) {
      double x = 0, y = 0;
      if (a.XVariable >= 0) {
        x = DataAt(data, a.XVariable, i);
        if (a.YVariable >= 0)
          y = DataAt(data, a.YVariable, i);
        else if (a.XYVariable >= 0 && std::fabs(x) > SmallestAxisValue)
          y = DataAt(data, a.XYVariable, i) / x;
      } else {
        y = DataAt(data, a.YVariable, i);
        if (a.XYVariable >= 0 && std::fabs(y) > SmallestAxisValue) x = DataAt(data, a.XYVariable, i) / y;
      }
      a.DataPoints[0][i] = x;
      a.DataPoints[1][i] = y;
    }
  }

  graph->SetAlignClient(true);
  graph->show();
  a.SetXMin(xlo);
  a.SetXMax(xhi);
  a.SetXTick(xticks);
  a.SetYMin(ylo);
  a.SetYMax(yhi);
  a.SetYTick(yticks);
  double zmin = 0, zmax = 0;
  // A surface of a large direct LOESS takes long: the user may stop it,
  // and then the page is as it was, with the plot made before if there
  // was one. The page is not painted with half a surface meanwhile.
  graph->hide();
  if (RunStoppableJob("Contour plot", "Computing the model surface...",
                      [&] { ComputeModelSurface(*model, *graph, zmax, zmin); }) != TJobEnd::Completed) {
    delete graph;
    model->ExtrapolateLinear = extrapolatedLinear;
    for (TGraph* old : previousPlots) old->show();
    MainPage->setTabText(tab, tabTextBefore);
    MainPage->setTabVisible(tab, tabWasVisible);
    if (pageBefore && MainPage->isTabVisible(MainPage->indexOf(pageBefore)))
      ActivateSheet(pageBefore);
    else
      MainPageChange();
    UpdateCommandStates();
    return;
  }
  for (TGraph* old : previousPlots) delete old;
  graph->show();
  ClampSurfaceRange(observed, zmin, zmax);
  a.SurfaceMin = zmin;
  a.SurfaceMax = zmax;
  double zlo, zhi;
  int zticks = 0;
  ChooseAxisScale(zhi, zlo, zticks, zmax, zmin);
  a.MakeContours(std::max(2, zticks - 1), ContourLabelDecimals, zhi, zlo);
  a.SetShowContours(true);
  a.SetShowShading(false);
  const QList<TGraph*> graphs = ContourSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly);
  for (int i = 0; i < graphs.size(); ++i) graphs[i]->PageIndex = i;
  UpdateCommandStates();
  graph->update();
}
