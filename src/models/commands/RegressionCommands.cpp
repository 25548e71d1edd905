// The main window's regression commands: linear (and stepwise) regression,
// Pearson correlation, and least-absolute-deviation and quantile
// regression. Each opens its dialog, selects the complete rows, builds the
// observation matrix, fits per group (and per dependent variable) and
// writes its report into the result log.
#include "RegressionCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <algorithm>
#include <memory>

#include "CellPropGrid.h"
#include "CellValues.h"
#include "Distributions.h"
#include "LADDlg.h"
#include "LSQDlg.h"
#include "LeastSquares.h"
#include "ModelList.h"
#include "NumberFormat.h"
#include "PearsonDlg.h"
#include "ProgressHook.h"
#include "QuantileRegression.h"
#include "QuilloraneMain.h"
#include "RegressionModel.h"
#include "RegressionReport.h"
#include "SingularCheck.h"
#include "Sorting.h"
#include "StringList.h"

namespace {
// Groups smaller than this are skipped.
constexpr int MinimumGroupRows = 3;

// The rows complete in the columns, their matrix and groups, after the
// missing-value notice; false (after "Insufficient data without missing
// values") with fewer than 2 rows.
bool GatherData(TMain& main, const TDynamicIntegerArray& columns, int groupColumn, TAnalysisData& d) {
  d = main.AnalysisData(columns, groupColumn);
  if (d.MissingCount != 0) MessageDlg(MissingValuesText(d.MissingCount), TMsgDlgType::mtInformation, mbOK);
  if (d.Matrix->NObs < 2) {
    MessageDlg("Insufficient data without missing values", TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}

std::vector<std::string> ColumnNames(const TMain& main, const TDynamicIntegerArray& columns) {
  std::vector<std::string> names;
  for (int c : columns) names.push_back(ColumnName(*main.ColumnList, c));
  return names;
}

TDynamicIntegerArray Join(const TDynamicIntegerArray& a, const TDynamicIntegerArray& b) {
  TDynamicIntegerArray joined(a.Length() + b.Length());
  for (int i = 0; i < a.Length(); ++i) joined[i] = a[i];
  for (int i = 0; i < b.Length(); ++i) joined[a.Length() + i] = b[i];
  return joined;
}

// The Results page with the result log, once it holds lines; otherwise
// "No valid results".
void ShowResults(TMain& main) {
  if (main.ResultLog->Count() == 0) {
    MessageDlg("No valid results", TMsgDlgType::mtInformation, mbOK);
    return;
  }
  // Through the page change, which rebuilds the page also when it is in
  // front already.
  main.ActivateSheet(main.ResultSheet);
}

// The model's data rows in the order of its predictors, which the report
// names in the order their terms hold: after a stepwise selection that need
// not be the order of the columns, and a variable left out has no row. The
// contour plot takes each axis's range from the row of its predictor.
void OrderModelData(TRegressionModel& model, const TLSQRegression& lsq, int k) {
  const int c = lsq.ConstantCount;
  std::vector<int> variables;
  for (int p = c + 1; p <= c + k; ++p) {
    const int v = lsq.TermVariable[c + lsq.VOrder[p]];
    if (v >= 1 && std::find(variables.begin(), variables.end(), v) == variables.end()) variables.push_back(v);
  }
  TDynamicDoubleDoublearray ordered(static_cast<int>(variables.size()));
  for (size_t i = 0; i < variables.size(); ++i)
    if (variables[i] - 1 < model.XData.Length()) ordered[static_cast<int>(i)] = model.XData[variables[i] - 1];
  model.XData = ordered;
}

// "Show statistics" of the least-absolute-deviation and quantile
// regressions: the summary table of every variable (the independents, then
// the dependent) that the linear regression writes, into the report.
void WriteVariableSummary(const TSomData& data, const std::vector<std::string>& names, bool constant,
                          TResultLog& report) {
  const int predictors = static_cast<int>(names.size()) - 1;
  if (predictors < 1) return;
  TLSQRegression summary;
  summary.PolynomialOrders = TDynamicIntegerArray(predictors);
  for (int& order : summary.PolynomialOrders) order = 1;
  summary.ColumnNames = names;
  summary.ResultLog = &report;
  int first = 0, last = 0;
  summary.LoadData(data, predictors, 0, constant, true, first, last);
}

void AddGroupHeading(TResultLog& log, const TAnalysisData& d, int group) {
  if (d.Groups->Count() > 1) log.Add(TReportLine("Group: ") << (*d.Groups)[group] << HeadingSuffix, rlText);
}
}  // namespace

void BindRegressionCommands(TMain& main) {
  main.BindCommand(main.Linearregression1, &TMain::Multipleregression1Click);
  main.BindCommand(main.PearsoncCorrelation1, &TMain::PearsoncCorrelation1Click);
  main.BindCommand(main.Leastabsolutedeviationregression1, &TMain::Leastabsolutedeviationregression1Click);
  main.BindCommand(main.Quantileregression1, &TMain::Leastabsolutedeviationregression1Click);
}

bool TMain::CheckSingularPredictors(TSomData& data, TDynamicIntegerArray& columns, TDynamicIntegerArray& orders,
                                    TDynamicIntegerArray& dependents, std::vector<std::string>* notices) {
  return CheckSingularColumns(data, *ColumnList, columns, orders, dependents, notices);
}

void TMain::Multipleregression1Click() {
  TLSQRegression lsq;
  LSQDlg->FillLists(*ColumnList, Kinds());
  if (ModalUI().ShowModal(*LSQDlg) != mrOk) return;
  const bool constant = LSQDlg->Fit_Const->isChecked();
  const TDynamicIntegerArray independents = TVariableListDlg::ListColumns(LSQDlg->Xlist);
  const TDynamicIntegerArray dependents = TVariableListDlg::ListColumns(LSQDlg->YList);
  const TDynamicIntegerArray allColumns = Join(independents, dependents);
  const TDynamicIntegerArray orders = LSQDlg->PolynomialOrders.Copy();

  TWaitCursor wait;
  TAnalysisData d;
  const int groupColumn =
      LSQDlg->GrpList->count() > 0 ? LSQDlg->GroupColumn : -1;
  if (!GatherData(*this, allColumns, groupColumn, d)) return;
  // A run the user stops, or that runs out of memory, leaves the report and
  // the model list as they were.
  const int logMark = ResultLog->Count();
  std::vector<std::unique_ptr<TModel>> previous;
  while (ModelList->Count() > 0) previous.push_back(ModelList->Extract(0));

  const TJobEnd end = RunStoppableJob("Multiple regression", "Fitting regressions...", [&] {
    for (int g = 0; g < d.Groups->Count(); ++g) {
      // The singular check of an earlier group may have shortened the lists;
      // every group starts from the full ones, as its matrix does.
      TDynamicIntegerArray columns = allColumns.Copy(), groupDependents = dependents.Copy();
      lsq.PolynomialOrders = orders.Copy();
      std::unique_ptr<TSomData> data = d.GroupMatrix(g);
      // The notices of the checks (also shown in boxes) go into the report
      // under the group's heading, and a group left out says why.
      std::vector<std::string> notices;
      auto leaveOut = [&](const std::string& why) {
        ResultLog->Add("", rlText);
        AddGroupHeading(*ResultLog, d, g);
        for (const std::string& notice : notices) ResultLog->Add(TReportLine() << notice, rlText);
        ResultLog->Add(TReportLine("Not fitted: ") << why, rlText);
      };
      if (data->NObs < MinimumGroupRows) {
        leaveOut(std::to_string(data->NObs) + (data->NObs == 1 ? " row" : " rows") + ", at least " +
                 std::to_string(MinimumGroupRows) + " are needed");
        continue;
      }
      // A predictor without spread in this group is left out of its fit
      // only; stepwise selection would otherwise take it for a term.
      if (constant) DropPredictorsWithoutSpread(*data, *ColumnList, columns, lsq.PolynomialOrders, &notices);
      if (lsq.PolynomialOrders.Length() == 0) {
        leaveOut("no independent variable varies");
        continue;
      }
      if (constant)
        DropDependentsWithoutSpread(*data, *ColumnList, columns, lsq.PolynomialOrders, groupDependents, &notices);
      if (groupDependents.Length() == 0) {
        leaveOut("no dependent variable varies");
        continue;
      }
      if (!CheckSingularPredictors(*data, columns, lsq.PolynomialOrders, groupDependents, &notices)) {
        leaveOut("an independent variable is singular");
        continue;
      }
      const int nPred = lsq.PolynomialOrders.Length();
      lsq.ColumnNames = ColumnNames(*this, columns);
      lsq.ResultLog = ResultLog;

      for (int q = 0; q < groupDependents.Length(); ++q) {
        TRegressionFit fit{lsq, std::make_unique<TRegressionModel>(), d.Groups->Count(), (*d.Groups)[g], constant};
        TRegressionModel& model = *fit.Model;
        model.Name = DataFileName;
        if (d.Groups->Count() > 1) model.SetGroupName((*d.Groups)[g]);
        model.ResponseVector.SetLength(1);
        model.AuxCoefficients.SetLength(1);
        model.AuxCoefficients[0].SetLength(1);
        model.Created = CurrentMoment();

        // The group's heading comes first: the statistics of its variables
        // that LoadData writes used to stand above it, under the group before.
        ResultLog->Add("", rlText);
        AddGroupHeading(*ResultLog, d, g);
        if (q == 0)
          for (const std::string& notice : notices) ResultLog->Add(TReportLine() << notice, rlText);
        int first = 0, last = 0;
        lsq.LoadData(*data, nPred, q, constant, LSQDlg->Showstatistics->isChecked(), first, last);
        model.YData.SetLength(data->NObs);
        model.XData.SetLength(nPred);
        for (int p = 0; p < nPred; ++p) model.XData[p].SetLength(data->NObs);
        for (int i = 0; i < data->NObs; ++i) {
          model.YData[i] = data->Data[i][nPred + q];
          for (int p = 0; p < nPred; ++p) model.XData[p][i] = data->Data[i][p];
        }
        lsq.PrepareSubsets(constant);
        fit.TotalSS = constant ? lsq.Rss[1] : lsq.D[1] * lsq.Rhs[1] * lsq.Rhs[1] + lsq.Rss[1];
        if (LSQDlg->ShowCorrelation->isChecked()) lsq.WriteCorrelations();
        lsq.SetTolerances(1e-11);
        lsq.ResidualSS();
        lsq.UseF = LSQDlg->Fbutton->isChecked();
        AddFilterLines();

        if (!LSQDlg->StepwiseChk->isChecked() || lsq.NTerms <= 1) {
          WriteRegressionResults(fit, lsq.NTerms);
          continue;
        }
        const std::string inclusion = LSQDlg->IncludeEdit->text().toStdString();
        const std::string exclusion = LSQDlg->ExcludeEdit->text().toStdString();
        const double enter = CensoredValue(inclusion), drop = CensoredValue(exclusion);
        const bool useF = lsq.UseF;
        ResultLog->Add("", rlText);
        int fault = 0, size = 0;
        if (LSQDlg->BackwardBtn->isChecked()) {
          ResultLog->Add((useF ? TReportLine("Stepwise removal: F to drop = ") : TReportLine("Stepwise removal: P to drop = "))
                             << exclusion,
                         rlText);
          lsq.BackwardElimination(lsq.FirstPosition, lsq.LastPosition, drop, fault, size);
        } else if (LSQDlg->ForwardBtn->isChecked()) {
          ResultLog->Add((useF ? TReportLine("Stepwise addition: F to enter = ") : TReportLine("Stepwise addition: P to enter = "))
                             << inclusion,
                         rlText);
          lsq.ForwardSelection(lsq.FirstPosition, lsq.LastPosition, enter, fault, size);
        } else {
          ResultLog->Add((useF ? TReportLine("Stepwise selection: F to enter = ") : TReportLine("Stepwise selection: P to enter = "))
                             << inclusion << (useF ? TReportLine(", F to drop = ") : TReportLine(", P to drop = "))
                             << exclusion,
                         rlText);
          lsq.StepwiseSelection(lsq.FirstPosition, lsq.LastPosition, enter, drop, 1, fault, size);
        }
        if (fault <= 0) WriteRegressionResults(fit, size - lsq.ConstantCount);
      }
    }
  });
  if (end != TJobEnd::Completed) {
    ResultLog->Truncate(logMark);
    ModelList->Clear();
    for (std::unique_ptr<TModel>& model : previous) ModelList->Add(std::move(model));
    return;
  }
  // The fitted models are kept for the contour plot (which needs two
  // predictors) and for Save model.
  bool plottable = false;
  for (int i = 0; i < ModelList->Count(); ++i) plottable = plottable || ModelList->Items(i)->PredictorNames.size() >= 2;
  SetCommandEnabled(N2Dplot1, plottable);
  SetCommandEnabled(Savemodel1, ModelList->Count() > 0);
  ShowResults(*this);
}

bool TMain::WriteRegressionResults(TRegressionFit& fit, int k) {
  if (!WriteRegressionReport(fit, k, *ResultLog)) return false;
  OrderModelData(*fit.Model, fit.Lsq, k);
  ModelList->Add(std::move(fit.Model));
  return true;
}

void TMain::PearsoncCorrelation1Click() {
  TLSQRegression lsq;
  PearsonDlg->FillLists(*ColumnList, Kinds());
  if (ModalUI().ShowModal(*PearsonDlg) != mrOk) return;
  const TDynamicIntegerArray chosen = TVariableListDlg::ListColumns(PearsonDlg->Xlist);
  const int m = chosen.Length();
  // The dependent last.
  TDynamicIntegerArray columns(m);
  for (int i = 1; i < m; ++i) columns[i - 1] = chosen[i];
  columns[m - 1] = chosen[0];
  lsq.PolynomialOrders.SetLength(m - 1);
  for (int i = 0; i < m - 1; ++i) lsq.PolynomialOrders[i] = 1;
  lsq.ColumnNames = ColumnNames(*this, columns);
  lsq.ResultLog = ResultLog;

  TWaitCursor wait;
  TAnalysisData d;
  const int groupColumn =
      PearsonDlg->GrpList->count() > 0 ? PearsonDlg->GroupColumn : -1;
  if (!GatherData(*this, columns, groupColumn, d)) return;
  for (int g = 0; g < d.Groups->Count(); ++g) {
    std::unique_ptr<TSomData> data = d.GroupMatrix(g);
    if (data->NObs <= 2) continue;
    int first = 0, last = 0;
    lsq.LoadData(*data, m - 1, 0, true, false, first, last);
    lsq.PrepareSubsets(true);
    ResultLog->Add("", rlText);
    AddGroupHeading(*ResultLog, d, g);
    lsq.WriteCorrelations();
    AddFilterLines();
  }
  ShowResults(*this);
}

void TMain::Leastabsolutedeviationregression1Click() {
  const bool quantile = sender() == Quantileregression1;
  LADDlg->FillLists(*ColumnList, Kinds());
  LADDlg->QuantileChk->setVisible(quantile);
  LADDlg->QuantileLabel->setVisible(quantile);
  // One dialog serves both commands: its title names the one that runs.
  LADDlg->setWindowTitle(quantile ? "Quantile regression" : "Least absolute deviation regression");
  if (ModalUI().ShowModal(*LADDlg) != mrOk) return;
  const TDynamicIntegerArray columns =
      Join(TVariableListDlg::ListColumns(LADDlg->Xlist), TVariableListDlg::ListColumns(LADDlg->YList));
  const std::vector<std::string> names = ColumnNames(*this, columns);

  TWaitCursor wait;
  TAnalysisData d;
  const int groupColumn = LADDlg->GrpList->count() > 0 ? LADDlg->GroupColumn : -1;
  if (!GatherData(*this, columns, groupColumn, d)) return;
  TQuantileRegression engine;
  const double t = quantile ? static_cast<double>(LADDlg->QuantileChk->Value()) : -0.5;
  const double constant = LADDlg->Fit_Const->isChecked() ? 1.0 : 0.0;
  const bool statistics = LADDlg->Showstatistics->isChecked();
  // The engine's report reaches the log only when every group was fitted.
  if (RunStoppableJob(quantile ? "Quantile regression" : "Least absolute deviation regression", "Fitting...", [&] {
        for (int g = 0; g < d.Groups->Count(); ++g) {
          const std::unique_ptr<TSomData> data = d.GroupMatrix(g);
          // Each group's block is named as in the linear regression.
          if (d.Groups->Count() > 1) {
            engine.Report.Add("", rlText);
            AddGroupHeading(engine.Report, d, g);
          }
          if (statistics) WriteVariableSummary(*data, names, constant != 0, engine.Report);
          engine.Fit(*data, names, t, constant);
        }
      }) != TJobEnd::Completed)
    return;
  for (int i = 0; i < engine.Report.Count(); ++i)
    // The engine's lines are complete, escaped report lines already.
    ResultLog->Add(TReportLine::Markup(engine.Report[i]), engine.Report.Kind(i));
  if (ResultLog->Count() > 0) ShowResults(*this);
}
