// Multivariate analysis > GAMs: one additive model of a response on the
// chosen predictors, or one per subset of them with a comparison table;
// the report, a partial-effect graph per smooth predictor on a common Y
// scale, and the model kept in the model list.
#include "GamCommand.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <map>

#include "AnalysisData.h"
#include "AxisScale.h"
#include "CellValues.h"
#include "DateTime.h"
#include "Distributions.h"
#include "Gam.h"
#include "GamData.h"
#include "GamsDlg.h"
#include "Graph.h"
#include "GraphOptions.h"
#include "GraphTiling.h"
#include "ModalUI.h"
#include "Model.h"
#include "ModelList.h"
#include "NumberFormat.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "RegressionModel.h"
#include "SomData.h"
#include "StringList.h"
#include "TextUtils.h"
#include "ui_GamsDlg.h"

namespace {

// Best residual deviance before any candidate of a size.
constexpr double NoCandidate = 1e14;
// Start of the X and Y ranges that the partial-effect points widen.
constexpr double RangeStart = 1e14;
constexpr int CurvePoints = 101;
constexpr double GammaFloor = 0.001;

struct TPredictor {
  std::string Name;
  int Column = 0;
  bool Categorical = false;
  int DF = 1;
};

// A row of the comparison table: its numbers (with their cell marks) and
// the model's terms, which come from the data.
struct TTableRow {
  std::string Numbers, Terms;
};

// One report line kept for the result log.
struct TKeptLine {
  std::string Text;
  TResultLineKind Kind;
};

std::vector<TKeptLine> TakeReport(TResultLog& report) {
  std::vector<TKeptLine> lines;
  for (int i = 0; i < report.Count(); ++i) lines.push_back({report[i], report.Kind(i)});
  report.Clear();
  return lines;
}

std::string Fixed(double v, int decimals) { return FormatNumber(v, decimals, 10); }
// The same without the scientific form: a deviance of ten digits or more
// (sums of squares of large values) keeps its every digit, as the rows
// beside it are written, and as the fit's own report writes it.
std::string WholeFixed(double v, int decimals) {
  const double whole = std::fabs(v) >= 1 ? std::floor(std::log10(std::fabs(v))) + 1 : 1;
  return std::isfinite(v) && whole > 10 ? FormatNumber(v, decimals, static_cast<int>(whole) + decimals)
                                        : Fixed(v, decimals);
}

}  // namespace

void BindGamCommands(TMain& main) { main.BindCommand(main.GAMs1, &TMain::GAMs1Click); }

std::vector<std::vector<int>> PredictorSubsets(int n, bool subsets) {
  std::vector<std::vector<int>> list;
  if (!subsets) {
    list.emplace_back();
    for (int i = 0; i < n; ++i) list.back().push_back(i);
    return list;
  }
  // Lexicographic order of positions: {0}, {0,1}, {0,1,2}, ..., {0,2}, ...
  std::vector<int> current;
  auto extend = [&](auto&& self, int from) -> void {
    for (int i = from; i < n; ++i) {
      current.push_back(i);
      list.push_back(current);
      self(self, i + 1);
      current.pop_back();
    }
  };
  extend(extend, 0);
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
  return list;
}

void TMain::ListPredictorSubsets(const std::vector<int>& predictors, std::vector<std::vector<int>>& list,
                                 bool subsets) {
  list.clear();
  for (const std::vector<int>& s : PredictorSubsets(static_cast<int>(predictors.size()), subsets)) {
    list.emplace_back();
    for (int p : s) list.back().push_back(predictors[p]);
  }
}

bool TMain::PrepareGamData(const std::string& family, std::vector<std::string>& labels,
                           const TDynamicIntegerArray& columns, std::unique_ptr<TGamData>& data,
                           const TDynamicIntegerArray& rows) {
  data.reset();
  const TAnalysisData source = AnalysisData(columns, -1);
  const int nvar = columns.Length();
  auto isText = [&](int c) {
    return !(c < NumericColumns.Length() && NumericColumns[c]) && !(c < DateColumns.Length() && DateColumns[c]);
  };
  // Factor labels in the order of their first occurrence in the rows.
  std::vector<std::string> ordered;
  for (int v = 0; v < nvar; ++v)
    if (isText(columns[v]))
      for (int r : rows) {
        const std::string text(Cells().Cell(columns[v], r));
        if (std::find(labels.begin(), labels.end(), text) != labels.end() &&
            std::find(ordered.begin(), ordered.end(), text) == ordered.end())
          ordered.push_back(text);
      }
  for (const std::string& l : labels)
    if (std::find(ordered.begin(), ordered.end(), l) == ordered.end()) ordered.push_back(l);
  labels = ordered;

  // The matrix rows of the chosen rows (both in filter order).
  std::map<int, int> matrixRow;
  for (int i = 0; i < source.Rows.Length(); ++i) matrixRow[source.Rows[i]] = i;
  std::vector<std::vector<double>> out;
  std::vector<int> records;
  const bool numericResponse = !isText(columns[0]);
  // With a denominator the binomial response is a count out of it: the
  // engine divides the two and checks the share, so a count above 1 is no
  // cue to make rows of 1 (those would each be divided by the denominator).
  const bool countsOutOfDenominator =
      family == "binom" && GamsDlg && GamsDlg->Form()->DenomList->count() > 0;
  long long total = 0;
  for (int r : rows) {
    std::vector<double> values(nvar);
    for (int v = 0; v < nvar; ++v) {
      if (isText(columns[v])) {
        const std::string text(Cells().Cell(columns[v], r));
        values[v] = static_cast<double>(std::find(labels.begin(), labels.end(), text) - labels.begin());
      } else {
        const auto at = matrixRow.find(r);
        values[v] = at == matrixRow.end() ? 0 : source.Matrix->Data[at->second][v];
      }
    }
    int copies = 1;
    double& y = values[0];
    if (numericResponse && family == "binom" && y != 0 && y != 1 && !(countsOutOfDenominator && y > 0)) {
      const bool above = y > 1;
      if (!GamDataMessageShown) {
        GamDataMessageShown = true;
        const int answer = MessageDlg(
            above ? "Binomial data should be either 0 or 1\rExtra binary values created for data > 1, data < 0 set to 0"
                  : "Binomial data should be either 0 or 1\rAll data > 0 set to 1 , data < 0 set to 0",
            TMsgDlgType::mtInformation, mbOKCancel);
        if (answer == mrCancel) return false;
      }
      if (above) {
        const double c = std::ceil(y);
        // A huge count would build that many rows: refuse before allocating.
        if (c > double(MaxBinomialObservations) || total + static_cast<long long>(c) > MaxBinomialObservations) {
          MessageDlg("Binomial data > 1 would create more than " + std::to_string(MaxBinomialObservations) +
                         " observations",
                     TMsgDlgType::mtError, mbOK);
          return false;
        }
        copies = static_cast<int>(c);
        y = 1;
      } else {
        y = y < 0 ? 0 : 1;
      }
    } else if (numericResponse && family == "gamma" && y <= 0) {
      if (!GamDataMessageShown) {
        GamDataMessageShown = true;
        MessageDlg("Gamma data should be > 0\rAll data <= 0 set to 0.001", TMsgDlgType::mtInformation, mbOK);
      }
      y = GammaFloor;
    } else if (numericResponse && family == "poiss" && y < 0) {
      if (!GamDataMessageShown) {
        GamDataMessageShown = true;
        MessageDlg("Poisson data should be >= 0\rAll data < 0 set to 0", TMsgDlgType::mtInformation, mbOK);
      }
      y = 0;
    }
    total += copies;
    for (int k = 0; k < copies; ++k) {
      out.push_back(values);
      records.push_back(r);
    }
  }
  data = std::make_unique<TGamData>();
  data->Size(static_cast<int>(out.size()), nvar);
  for (size_t i = 0; i < out.size(); ++i)
    for (int v = 0; v < nvar; ++v) data->Data[static_cast<int>(i)][v] = out[i][v];
  data->Records = std::move(records);
  return true;
}

void TMain::BuildGamModel(TGam& gam, int levels, std::vector<int>& termTypes, std::unique_ptr<TModel>& model) {
  const int terms = static_cast<int>(gam.LinearCoefs.size());
  if (terms == 0) return;
  if (!model) model = std::make_unique<TModel>();
  TModel& m = *model;
  m.Kind = TModel::GamKind;
  m.EffectsExist = gam.OneClass < 0;
  const TGamsDlg& dlg = *GamsDlg;
  const Ui::TGamsDlg& f = *dlg.Form();
  m.LinkCode = f.IdentBtn->isChecked() ? 0 : f.LogitBtn->isChecked() ? 1 : f.LogarBtn->isChecked() ? 2 : 3;
  m.Name = DataFileName;
  m.Created = CurrentMoment();
  m.NResponses = 0;
  m.NTerms = terms;
  m.NCoefficients = 1;
  m.NConstants = 1;
  m.StoredFlag2 = false;
  m.Constants = TDynamicDoubleArray{gam.Constant.empty() ? 0.0 : gam.Constant[0]};
  m.LinearCoefs = TDynamicDoubleArray(terms);
  m.TermMeans = TDynamicDoubleArray(terms);
  m.TermCurves.clear();
  m.XData = TDynamicDoubleDoublearray(terms);
  for (int t = 0; t < terms; ++t) {
    m.LinearCoefs[t] = gam.LinearCoefs[t];
    m.TermMeans[t] = t < static_cast<int>(gam.ColumnMeans.size()) ? gam.ColumnMeans[t] : 0;
    TDynamicDoubleDoublearray curve(3);
    if (t < static_cast<int>(gam.TermCurves.size())) {
      curve[0] = TDynamicDoubleArray::FromVector(gam.TermCurves[t].X);
      curve[1] = TDynamicDoubleArray::FromVector(gam.TermCurves[t].F);
      curve[2] = TDynamicDoubleArray::FromVector(gam.TermCurves[t].SE);
    }
    m.TermCurves.push_back(curve);
    if (t < static_cast<int>(gam.PartialResiduals.size()))
      m.XData[t] = TDynamicDoubleArray::FromVector(gam.PartialResiduals[t][0]);
  }
  m.YData = TDynamicDoubleArray::FromVector(gam.ResponseCopy);
  m.Labels.clear();
  for (const std::string& l : gam.Labels)
    if (!Trim(l).empty()) m.Labels.push_back(l);
  m.PredictorNames.clear();
  m.ResponseNames.clear();
  std::vector<int> types;
  termTypes.clear();
  for (size_t v = 1; v < gam.Names.size(); ++v) {
    const std::string& type = gam.Types[v];
    if (type == "response ") m.ResponseNames.push_back(gam.Names[v]);
    if (type != "predictor " && type != "factor ") continue;
    m.PredictorNames.push_back(gam.Names[v]);
    types.push_back(type == "factor " ? 0 : 1);
    if (type == "factor ")
      termTypes.insert(termTypes.end(), levels + 1, 0);
    else
      termTypes.push_back(1);
  }
  m.TermTypes = TDynamicIntegerArray::FromVector(types);
}

void TMain::AlignGamGraphScales() {
  const QList<TGraph*> graphs = GAMSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly);
  if (graphs.isEmpty()) return;
  const TAxes* widest = nullptr;
  for (int i = graphs.size() - 1; i >= 0; --i) {
    const TAxes& a = *graphs[i]->Axes;
    if (!widest || a.YMax - a.YMin > widest->YMax - widest->YMin) widest = &a;
  }
  const double top = widest->YMax, bottom = widest->YMin;
  const int ticks = widest->YTick, decimals = widest->YDecimals;
  for (TGraph* g : graphs) {
    TAxes& a = *g->Axes;
    if (a.YMax - a.YMin == top - bottom) continue;
    const double shift = CommonScaleShift(a.YMin, a.YMax, bottom, top, decimals);
    a.SetYMax(top + shift);
    a.SetYMin(bottom + shift);
    a.SetYTick(ticks);
    a.SetYDecimals(decimals);
  }
}

void TMain::GAMs1Click() {
  TGamsDlg& dlg = *GamsDlg;
  Ui::TGamsDlg& f = *dlg.Form();
  dlg.Kinds = Kinds();
  // Refill the lists: wholly after a data review, else keep what still
  // names columns of the data set. Emptying the predictor list is no click
  // of the user's: it would check the old predictors against the new
  // columns and warn "Changing predictor type".
  QSignalBlocker quiet(f.Xlist);
  if (dlg.DataChanged) {
    dlg.DataChanged = false;
    for (QListWidget* l : {f.VarList, f.Xlist, f.YList, f.WeightList, f.DenomList}) l->clear();
    dlg.IsCategorical.clear();
    dlg.PredictorDF.clear();
    // The options chosen for the other data go with its variables.
    dlg.ResetDataOptions();
    for (int r = 1; r < ColumnList->Count(); ++r)
      TVariableLists::AddEntry(f.VarList, ColumnList->Strings(r), static_cast<TInteger*>(ColumnList->Objects(r)));
  } else {
    f.VarList->clear();
    if (!TVariableLists::StillNamesAColumn(f.Xlist, *ColumnList)) {
      f.Xlist->clear();
      dlg.IsCategorical.clear();
      dlg.PredictorDF.clear();
    }
    // The weight and the denominator stay with the response and the
    // predictors: a second run on the same data fits the same model.
    for (QListWidget* l : {f.YList, f.WeightList, f.DenomList})
      if (!TVariableLists::StillNamesAColumn(l, *ColumnList)) l->clear();
    for (int r = 1; r < ColumnList->Count(); ++r) {
      const QString name = QString::fromStdString(ColumnList->Strings(r));
      auto* column = static_cast<TInteger*>(ColumnList->Objects(r));
      bool listed = false;
      for (const QListWidget* l : {f.YList, f.Xlist, f.WeightList, f.DenomList})
        listed = listed || !TVariableLists::NotListed(l, name, column->Value);
      if (!listed) TVariableLists::AddEntry(f.VarList, ColumnList->Strings(r), column);
    }
  }
  quiet.unblock();
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  TWaitCursor wait;
  GamDataMessageShown = false;

  auto gam = std::make_unique<TGam>();
  gam->Intercept = f.InterceptChk->isChecked();
  gam->Family = f.GaussBtn->isChecked() ? "gauss" : f.BinomialBtn->isChecked() ? "binom" : f.PoissonBtn->isChecked() ? "poiss" : "gamma";
  gam->Link = f.LogarBtn->isChecked() ? "logar" : f.IdentBtn->isChecked() ? "ident" : f.InverseBtn->isChecked() ? "inver" : "logit";
  gam->LocalScoringThreshold = dlg.LocalScoringThreshold;
  gam->BackfittingThreshold = dlg.BackfittingThreshold;
  gam->LocalScoringMaxIter = dlg.LocalScoringIterations;
  gam->BackfittingMaxIter = dlg.BackfittingIterations;
  if (f.OverdispersionChk->isEnabled()) {
    gam->EstimateDispersion = f.OverdispersionChk->isChecked();
    gam->PearsonDispersion = f.PearsonBtn->isChecked();
  }

  // Numerical predictors first: the first categorical one (other than the
  // last) moves to the end with its flag and degrees of freedom.
  std::vector<TPredictor> predictors;
  for (int i = 0; i < f.Xlist->count(); ++i)
    predictors.push_back({f.Xlist->item(i)->text().toStdString(), TVariableLists::ItemColumn(f.Xlist->item(i)),
                          i < static_cast<int>(dlg.IsCategorical.size()) && dlg.IsCategorical[i],
                          i < static_cast<int>(dlg.PredictorDF.size()) ? dlg.PredictorDF[i] : 1});
  for (size_t i = 0; i + 1 < predictors.size(); ++i)
    if (predictors[i].Categorical) {
      const TPredictor moved = predictors[i];
      predictors.erase(predictors.begin() + static_cast<std::ptrdiff_t>(i));
      predictors.push_back(moved);
      break;
    }
  std::vector<TPredictor> roles;  // response, weight, denominator
  roles.push_back({f.YList->item(0)->text().toStdString(), TVariableLists::ItemColumn(f.YList->item(0)), false, 0});
  // A denominator kept from a binomial run takes no part in another family
  // (its list is disabled there).
  const bool weighted = f.WeightList->count() > 0, denominated = f.BinomialBtn->isChecked() && f.DenomList->count() > 0;
  if (weighted) roles.push_back({f.WeightList->item(0)->text().toStdString(), TVariableLists::ItemColumn(f.WeightList->item(0)), false, 0});
  if (denominated) roles.push_back({f.DenomList->item(0)->text().toStdString(), TVariableLists::ItemColumn(f.DenomList->item(0)), false, 0});

  const bool subsetMode = f.AllSubsetsChk->isChecked() || f.BestSubSetsChk->isChecked();
  const bool best = f.BestSubSetsChk->isChecked();
  const int maxSize = f.MaxEdit->value();
  std::vector<int> positions(predictors.size());
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = static_cast<int>(i);
  std::vector<std::vector<int>> subsets;
  ListPredictorSubsets(positions, subsets, subsetMode);

  std::vector<TTableRow> tableRows;

  std::vector<TKeptLine> kept, sinceCandidate;
  std::unique_ptr<TModel> model;
  std::vector<int> termTypes;
  double bestDeviance = NoCandidate;
  int candidateSize = -1;
  bool lastFitOk = false, stopped = false;
  std::unique_ptr<TGamData> data;
  // The fits run as one job that the user may stop: nothing of a stopped
  // job reaches the report, the graphs or the model list.
  const TJobEnd end = RunStoppableJob("GAM", "Fitting GAM...", [&] {
  if (Progress) Progress->SetRange(0, static_cast<int>(subsets.size()));
  int done = 0;
  for (const std::vector<int>& subset : subsets) {
    const int size = static_cast<int>(subset.size());
    if (subsetMode && maxSize >= 1 && size > maxSize) break;
    if (Progress) Progress->SetPosition(done++);
    // The variables: response, weight, denominator, then the predictors.
    gam->Names = {""};
    gam->Types = {""};
    gam->DF = {0};
    ModelColumns = TDynamicIntegerArray(static_cast<int>(roles.size()) + size);
    const char* roleTypes[] = {"response ", weighted ? "weight " : "denom ", "denom "};
    for (size_t k = 0; k < roles.size(); ++k) {
      gam->Names.push_back(roles[k].Name);
      gam->Types.push_back(roleTypes[k]);
      gam->DF.push_back(0);
      ModelColumns[static_cast<int>(k)] = roles[k].Column;
    }
    int factorColumn = -1;
    for (int k = 0; k < size; ++k) {
      const TPredictor& p = predictors[subset[k]];
      gam->Names.push_back(p.Name);
      gam->Types.push_back(p.Categorical ? "factor " : "predictor ");
      gam->DF.push_back(p.DF);
      ModelColumns[static_cast<int>(roles.size()) + k] = p.Column;
      if (p.Categorical) factorColumn = p.Column;
    }
    // Complete rows: a number or date in every such column, a non-blank
    // cell in a factor's.
    const TAnalysisData rows = AnalysisData(ModelColumns, -1);
    TDynamicIntegerArray complete;
    std::vector<int> kept_rows;
    for (int r : rows.Rows)
      if (factorColumn < 0 || !Trim(std::string(Cells().Cell(factorColumn, r))).empty()) kept_rows.push_back(r);
    complete = TDynamicIntegerArray::FromVector(kept_rows);
    gam->MissingExcluded = rows.MissingCount + (rows.Rows.Length() - complete.Length());
    gam->Labels.clear();
    int levels = 0;
    if (factorColumn >= 0) {
      TDynamicStringArray values;
      DistinctColumnValues(values, factorColumn, false, complete);
      for (const std::string& v : values) gam->Labels.push_back(v);
      levels = std::max(0, static_cast<int>(gam->Labels.size()) - 2);
      for (size_t v = 1; v < gam->Types.size(); ++v)
        if (gam->Types[v] == "factor ") gam->DF[v] = static_cast<int>(gam->Labels.size()) - 1;
    }
    if (!PrepareGamData(gam->Family, gam->Labels, ModelColumns, data, complete)) {
      stopped = true;
      break;
    }
    if (data->NObs < ModelColumns.Length() + 1) {
      MessageDlg("Insufficient data", TMsgDlgType::mtError, mbOK);
      stopped = true;
      break;
    }
    gam->Data = data.get();
    const bool all = size == static_cast<int>(predictors.size()) || size == maxSize;
    lastFitOk = gam->Fit(all);
    gam->Data = nullptr;
    std::vector<TKeptLine> lines = TakeReport(gam->Report);
    if (!lastFitOk || !subsetMode) {
      kept.insert(kept.end(), lines.begin(), lines.end());
      if (lastFitOk && !subsetMode) BuildGamModel(*gam, levels, termTypes, model);
      continue;
    }
    const double resDev = gam->ResidualDeviance, resDF = gam->ResidualDF;
    // The F test the fit's own report prints, computed there once.
    double s = 0, F = 0, p = 1;
    gam->ModelFTest(s, F, p);
    const double aic = gam->Aic();
    std::string terms;
    for (const std::string& t : gam->TermNames) terms += (terms.empty() ? "" : " + ") + t;
    // F and P do not exist without a null deviance to compare with (a
    // model without the constant whose empty model has no finite one) or
    // where the fit's estimates do not exist.
    const auto statistic = [](double v) { return std::isfinite(v) ? Fixed(v, Decimals) : std::string("*"); };
    const std::string numbers = WholeFixed(resDev, Decimals) + "~" + Fixed(resDF, 2) + "~" +
                                WholeFixed(aic, Decimals) + "~" + statistic(F) + "~" + statistic(p) + "~";
    const TTableRow row{numbers, terms};
    if (!best) {
      tableRows.push_back(row);
      kept.insert(kept.end(), lines.begin(), lines.end());
      BuildGamModel(*gam, levels, termTypes, model);
      continue;
    }
    // Best subsets: every fit competes, the first one too.
    if (size != candidateSize) bestDeviance = NoCandidate;
    if (resDev < bestDeviance) {
      if (size == candidateSize && !tableRows.empty()) tableRows.pop_back();
      tableRows.push_back(row);
      sinceCandidate.clear();
      kept.insert(kept.end(), lines.begin(), lines.end());
      BuildGamModel(*gam, levels, termTypes, model);
      bestDeviance = resDev;
      candidateSize = size;
    } else {
      sinceCandidate.insert(sinceCandidate.end(), lines.begin(), lines.end());
    }
  }
  });
  if (end != TJobEnd::Completed) {
    gam->Data = nullptr;
    ModelColumns = TDynamicIntegerArray();
    SelectedColumns = TDynamicIntegerArray();
    return;
  }
  kept.insert(kept.end(), sinceCandidate.begin(), sinceCandidate.end());
  if (subsetMode) {
    ActivateSheet(ResultSheet);
    std::string head = std::string("Analysis of ") + (best ? "best" : "all") + " possible subsets of ";
    head += maxSize >= 1 ? "up to " + std::to_string(maxSize) + " variables" : "variables";
    ResultLog->Add(TReportLine::Markup(head), rlText);
    ResultLog->Add("BeginTable|1", rlTableStart);
    ResultLog->Add("Residual deviance~Residual df~AIC~F ratio~Pr(F)~Model", rlTableRow);
    for (const TTableRow& row : tableRows) ResultLog->Add(TReportLine::Markup(row.Numbers) << TDataText(row.Terms), rlTableRow);
    ResultLog->Add("EndTable", rlTableEnd);
  }

  if (!stopped && lastFitOk && model) {
    SetCommandEnabled(N2Dplot1, model->NTerms >= 2);
    SetCommandEnabled(Savemodel1, model->NTerms >= 1);
    for (TGraph* g : GAMSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly)) delete g;
    int count = 0;
    for (int t : termTypes) count += t == 1;
    const QWidget* shown = MainPage->currentWidget() ? MainPage->currentWidget() : GAMSheet;
    if (shown != GAMSheet) GAMSheet->resize(shown->size());
    const QRect client = GAMSheet->contentsRect();
    const TTiling tiles = TileGraphs(std::max(count, 1), client.width(), client.height());
    const TModel& m = *model;
    int k = 0;
    for (int t = 0; t < static_cast<int>(termTypes.size()) && t < m.NTerms; ++t) {
      if (termTypes[t] != 1) continue;
      auto* graph = new TGraph(GAMSheet);
      TAxes& a = *graph->Axes;
      a.GraphKind = gkGamPartial;
      a.SetShowlimits(false);
      a.SetLegend(false);
      a.SetXTitle(t < static_cast<int>(m.PredictorNames.size()) ? m.PredictorNames[t] : "");
      a.SetYTitle(m.ResponseNames.empty() ? "" : m.ResponseNames[0]);
      a.SetTitle("");
      a.SetShowlines(true);
      a.SetShowPoints(false);
      const double b = m.LinearCoefs[t];
      const TDynamicDoubleDoublearray& curve = m.TermCurves[t];
      const int np = curve[0].Length();
      a.XValues = curve[0].Copy();
      double xmin = RangeStart, xmax = -RangeStart, ymin = RangeStart, ymax = -RangeStart;
      for (int i = 0; i < np; ++i) {
        xmin = std::min(xmin, a.XValues[i]);
        xmax = std::max(xmax, a.XValues[i]);
      }
      if (m.EffectsExist) {
        a.YValues = TDynamicDoubleArray(np);
        a.YErrors = curve[2].Length() == np ? curve[2].Copy() : TDynamicDoubleArray(np);
        for (int i = 0; i < np; ++i) {
          a.YValues[i] = b * curve[0][i] + curve[1][i];
          ymin = std::min(ymin, a.YValues[i]);
          ymax = std::max(ymax, a.YValues[i]);
        }
        a.SortByX();
        a.CurveX = TDynamicDoubleArray(CurvePoints);
        a.CurveY = TDynamicDoubleArray(CurvePoints);
        for (int i = 0; i < CurvePoints; ++i) {
          const double x = xmin + i * (xmax - xmin) / (CurvePoints - 1);
          a.CurveX[i] = x;
          a.CurveY[i] = InterpolateTermCurve(m, t, x) + b * x;
        }
      } else {
        // The numbers are where local scoring stopped, no effect to draw:
        // the frame keeps the term's x and says why it is empty.
        a.SortByX();
        a.SetTitle("No effect: the estimates do not exist (one class only)");
      }
      double lo, hi;
      int ticks;
      ChooseAxisScale(hi, lo, ticks, ymax, ymin);
      a.SetYMax(hi);
      a.SetYMin(lo);
      a.SetYTick(ticks);
      ChooseAxisScale(hi, lo, ticks, xmax, xmin);
      a.SetXMax(hi);
      a.SetXMin(lo);
      a.SetXTick(ticks);
      if (count > 1) {
        const TRect& r = tiles.Graphs[k];
        graph->setGeometry(r.Left, r.Top, r.Width(), r.Height());
      } else {
        graph->SetAlignClient(true);
      }
      graph->show();
      ++k;
    }
    AlignGamGraphScales();
    ModelList->Clear();
    ModelList->Add(std::move(model));
    SetCommandEnabled(AxesBtn, true);
    const int tab = MainPage->indexOf(GAMSheet);
    MainPage->setTabVisible(tab, true);
    ActivateSheet(GAMSheet);
    const QList<TGraph*> graphs = GAMSheet->findChildren<TGraph*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i < graphs.size(); ++i) graphs[i]->PageIndex = i;
  } else if (!lastFitOk && !stopped) {
    ResultLog->Add("", rlText);
    ActivateSheet(ResultSheet);
  }
  data.reset();
  for (const TKeptLine& line : kept) ResultLog->Add(TReportLine::Markup(line.Text), line.Kind);
  ModelColumns = TDynamicIntegerArray();
  SelectedColumns = TDynamicIntegerArray();
  // The page was shown before the report reached the log: show the Results
  // tab now that the log holds it, and the report if that page is current.
  MainPageChange();
}
