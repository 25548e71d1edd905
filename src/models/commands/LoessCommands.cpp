// The main window's LOESS command and the model-library commands Save model
// and Merge models.
#include "LoessCommands.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ComponentStream.h"
#include "Exceptions.h"
#include "Loess.h"
#include "LoessDlg.h"
#include "LoessReport.h"
#include "ModalUI.h"
#include "Model.h"
#include "ModelList.h"
#include "NumberFormat.h"
#include "POverwriteDialog.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "RegressionModel.h"
#include "RowSelection.h"
#include "SingularCheck.h"
#include "Smoothing.h"
#include "SomData.h"
#include "Streams.h"
#include "StringList.h"
#include "ui_LoessDlg.h"

namespace {

// The local fits and the k-d tree are built for at most this many predictors.
constexpr int MaxLoessPredictors = 8;

// Libraries of either letter case are listed; a name typed without an
// extension gets ".mod", which the list shows.
const char* const ModelFileFilter = "Model file (*.mod)|*.mod;*.MOD|";
const char* const ModelFileExtension = "mod";

std::string ModelFileName(const std::string& dataFile) {
  std::filesystem::path p(dataFile);
  p.replace_extension(".mod");
  return p.string();
}

}  // namespace

void BindLoessCommands(TMain& main) {
  main.BindCommand(main.Loess1, &TMain::Loess1Click);
  main.BindCommand(main.Savemodel1, &TMain::Savemodel1Click);
  main.BindCommand(main.Mergemodels1, &TMain::Mergemodels1Click);
}

void TMain::Loess1Click() {
  Ui::TLoessDlg& f = *LoessDlg->Form();
  if (LoessDlg->DataChanged) {
    LoessDlg->DataChanged = false;
    // The kinds are those of the grid column (the list leaves out hidden
    // columns, so its index is not one).
    const auto usable = [this](int c) { return ColumnIs(NumericColumns, c) || ColumnIs(DateColumns, c); };
    f.VarList->clear();
    // The variables chosen stay for other data only where it has them (the
    // same name at the same place, of numbers or dates): the fit takes the
    // columns the lists show.
    TLoessDlg::KeepNamedColumns(f.Xlist, *ColumnList, usable);
    TLoessDlg::KeepNamedColumns(f.YList, *ColumnList, usable);
    f.WeightList->clear();
    for (int r = 1; r < ColumnList->Count(); ++r) {
      const auto* column = dynamic_cast<const TInteger*>(ColumnList->Objects(r));
      if (!column || !usable(column->Value)) continue;
      const QString name = QString::fromStdString(ColumnList->Strings(r));
      if (TLoessDlg::NotListed(f.YList, name, column->Value) && TLoessDlg::NotListed(f.Xlist, name, column->Value))
        TLoessDlg::AddEntry(f.VarList, ColumnList->Strings(r), column->Value);
    }
  }
  if (ModalUI().ShowModal(*LoessDlg) != mrOk) return;
  TWaitCursor wait;

  TDynamicIntegerArray predictors = TLoessDlg::ListColumns(f.Xlist);
  TDynamicIntegerArray dependents = TLoessDlg::ListColumns(f.YList);
  // The weight column, when one is chosen, comes last: a row without a
  // weight is left out like one without a value.
  const TDynamicIntegerArray weightColumns = TLoessDlg::ListColumns(f.WeightList);
  const bool weighted = !weightColumns.Empty();
  TDynamicIntegerArray columns(predictors.Length() + dependents.Length() + (weighted ? 1 : 0));
  for (int j = 0; j < predictors.Length(); ++j) columns[j] = predictors[j];
  for (int j = 0; j < dependents.Length(); ++j) columns[predictors.Length() + j] = dependents[j];
  if (weighted) columns[columns.Length() - 1] = weightColumns[0];
  const TAnalysisData rows = AnalysisData(columns, -1);
  const std::unique_ptr<TSomData>& data = rows.Matrix;
  TDynamicDoubleArray weights;
  if (weighted) {
    const int column = columns.Length() - 1;
    const std::string name = ColumnName(*ColumnList, weightColumns[0]);
    weights = TDynamicDoubleArray(data->NObs);
    bool positive = false;
    for (int i = 0; i < data->NObs; ++i) {
      weights[i] = data->Data[i][column];
      if (weights[i] < 0) {
        MessageDlg("Weight variable " + name + " has negative values: weights must be at least 0",
                   TMsgDlgType::mtError, mbOK);
        return;
      }
      positive = positive || weights[i] > 0;
    }
    if (!positive && data->NObs > 0) {
      MessageDlg("Weight variable " + name + " is 0 for every observation: nothing to fit", TMsgDlgType::mtError,
                 mbOK);
      return;
    }
  }
  TDynamicIntegerArray orders(predictors.Length());
  for (int& o : orders) o = 1;
  CheckSingularColumns(*data, *ColumnList, predictors, orders, dependents);
  // Without a response (it had no variability) there is nothing to fit.
  if (dependents.Empty() || predictors.Empty()) return;
  const int d = predictors.Length(), n = data->NObs;
  if (d > MaxLoessPredictors) {
    MessageDlg("LOESS takes at most 8 independent variables", TMsgDlgType::mtError, mbOK);
    return;
  }
  TDynamicDoubleDoublearray x(d);
  for (int j = 0; j < d; ++j) {
    x[j] = TDynamicDoubleArray(n);
    for (int i = 0; i < n; ++i) x[j][i] = data->Data[i][j];
  }
  TDynamicDoubleArray y(n);
  for (int i = 0; i < n; ++i) y[i] = data->Data[i][d];

  const std::string surface = f.DirectBtn->isChecked() ? "direct" : "interpolate";
  const int statisticsItem = TLoessDlg::ItemIndex(f.RadioGroup3);
  std::string statistics = statisticsItem == 0 ? "approximate" : statisticsItem == 1 ? "exact" : "none";
  const int link = TLoessDlg::ItemIndex(f.Linkfunction);
  if (link != 0) statistics = "none";
  if (link == 1) {
    for (double v : y)
      if (v < 0 || v > 1) {
        MessageDlg("Dependent variable must be between 0 and 1", TMsgDlgType::mtInformation, mbOK);
        return;
      }
  }
  if (link == 3) {
    for (double v : y)
      if (v == 0) {
        MessageDlg("Dependent variable must not be zero with the inverse link", TMsgDlgType::mtInformation, mbOK);
        return;
      }
  }

  auto model = std::make_unique<TModel>();
  model->Loess = std::make_unique<TLoess>();
  TLoess& lo = *model->Loess;
  lo.LinkIndex = link;
  const bool gaussian = f.GaussianBtn->isChecked();
  // What cannot fit in memory is refused before the progress window opens
  // (the fit would refuse it too).
  std::string mode;
  TLoess::SurfaceStatistics(surface, statistics, "exact", mode);
  if (!TLoess::OperatorFitsInMemory(n, mode)) return;
  bool fitted = false;
  const TJobEnd end = RunStoppableJob("LOESS fit", "Fitting " + std::to_string(n) + " observations...", [&] {
    fitted = lo.Fit(y, x, f.AlphaEdit->value() / 100.0, TLoessDlg::ItemIndex(f.DegreeGrp) + 1,
                    f.NormaliseChk->isChecked(), {}, {}, gaussian, surface, statistics, weights);
  });
  if (end != TJobEnd::Completed || !fitted) return;
  if (statistics != "none")
    MessageDlg(LoessSummaryText(lo, n, gaussian), TMsgDlgType::mtInformation, mbOK);

  model->Kind = TModel::LoessKind;
  model->LinkCode = 0;
  model->Name = DataFileName;
  model->Created = CurrentMoment();
  model->NResponses = 0;
  model->NTerms = d;
  model->NCoefficients = 1;
  model->StoredFlag2 = false;
  model->NConstants = 0;
  for (int j = 0; j < d; ++j) model->PredictorNames.push_back(ColumnName(*ColumnList, predictors[j]));
  model->ResponseNames.push_back(ColumnName(*ColumnList, dependents[0]));
  if (d > 1) {
    SetCommandEnabled(N2Dplot1, true);
    SetCommandEnabled(Savemodel1, true);
  }
  ModelList->Clear();
  ModelList->Add(std::move(model));
}

namespace {
// A model as the library file stores it: two models stored alike are the
// same model.
std::string StoredModelForm(TModel& model) {
  TMemoryStream stream;
  TWriter writer(stream);
  model.WriteToWriter(writer);
  return stream.DataString();
}
}  // namespace

void TMain::Savemodel1Click() {
  TFileDialogRequest request;
  request.Filter = ModelFileFilter;
  request.DefaultExt = ModelFileExtension;
  request.FileName = ModelFileName(DataFileName);
  // After a save the dialog opens in that library's folder.
  if (!ModelLibraryFolder.empty()) {
    request.InitialDir = ModelLibraryFolder;
    const std::filesystem::path proposed(request.FileName);
    request.FileName = (std::filesystem::path(ModelLibraryFolder) / proposed.filename()).string();
  }
  // A save dialog, so a new name is taken (an open dialog refused it with
  // "File not found"); the library prompt below asks about an existing one.
  // A library that cannot be replaced is refused before that prompt, and
  // the name written is the one asked about: "lib" typed for an existing
  // "lib.mod" must not replace that library unasked.
  request.OverwritePrompt = false;
  if (!AskSaveFileName(request)) return;
  const std::string target = request.FileName;
  if (std::filesystem::exists(target)) {
    // Made once, as a child of the main window: the guard forgets it when a
    // main window (and with it the prompt) has gone.
    static QPointer<TPOverwriteDialog> prompt;
    if (!prompt) prompt = new TPOverwriteDialog(this);
    const int answer = ModalUI().ShowModal(*prompt);
    if (answer == mrCancel) return;
    if (answer == mrYes) {
      // A library that cannot be read whole is not replaced by an "add to"
      // (its message has been shown): Overwrite does that when meant.
      TModelList library;
      try {
        if (!library.LoadFromFile(target)) return;
      } catch (const EStreamError& e) {
        MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
        return;
      }
      // Each in file order goes to the front: the library ends up reversed
      // ahead of the current models. A model the list holds already (saved
      // to this library before, or read from it at an earlier "add to") is
      // not taken twice: each add used to double the library.
      std::set<std::string> held;
      for (int i = 0; i < ModelList->Count(); ++i) held.insert(StoredModelForm(*ModelList->Items(i)));
      while (library.Count() > 0) {
        std::unique_ptr<TModel> model = library.Extract(0);
        if (held.insert(StoredModelForm(*model)).second) ModelList->Insert(0, std::move(model));
      }
    }
  }
  try {
    ModelList->SaveToFile(target);
    ModelLibraryFolder = std::filesystem::absolute(target).parent_path().string();
  } catch (const EStreamError& e) {
    MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
  }
}

void TMain::Mergemodels1Click() {
  TFileDialogRequest request;
  request.Filter = ModelFileFilter;
  if (ModelLibraryFolder.empty()) {
    if (DataFileName != NoFileName) request.InitialDir = std::filesystem::path(DataFileName).parent_path().string();
  } else {
    request.InitialDir = ModelLibraryFolder;
  }
  if (!AskOpenFileName(request)) return;
  // A damaged library has shown its message; the complete models read
  // before the damage are still offered.
  TModelList library;
  bool whole = false;
  try {
    whole = library.LoadFromFile(request.FileName);
  } catch (const EStreamError& e) {
    MessageDlg(e.what(), TMsgDlgType::mtError, mbOK);
    return;
  }
  if (library.Count() == 0) {
    if (whole) MessageDlg("No valid models found", TMsgDlgType::mtError, mbOK);
    return;
  }
  // The library's models are compared with the models the list held before
  // the merge, not with those just taken from the same library: the models
  // of a regression by group share their response, and a library of them
  // used to come back with its first model only.
  const int before = ModelList->Count();
  bool clash = false;
  // Each output variable that clashes is named once, in one box after the
  // merge: a library of many models used to show a box per model and pair.
  std::vector<std::string> clashing;
  int index = 0;
  while (index < library.Count()) {
    const TModel& candidate = *library.Items(index);
    // From the first clash on, later models are compared with the first
    // model of the list only.
    const int compareWith = clash ? std::min(1, before) : before;
    bool clashes = false;
    for (const std::string& name : candidate.ResponseNames)
      for (int m = 0; m < compareWith; ++m)
        for (const std::string& other : ModelList->Items(m)->ResponseNames)
          if (name == other) {
            clashes = true;
            if (std::find(clashing.begin(), clashing.end(), name) == clashing.end()) clashing.push_back(name);
          }
    clash = clash || clashes;
    if (!clash) {
      ModelList->Add(library.Extract(index));
    } else {
      ++index;
    }
  }
  if (clashing.size() == 1) {
    MessageDlg("Output variable " + clashing[0] + " occurs in both models", TMsgDlgType::mtError, mbOK);
  } else if (!clashing.empty()) {
    std::string names;
    for (const std::string& name : clashing) names += (names.empty() ? "" : ", ") + name;
    MessageDlg("Output variables " + names + " occur in both models", TMsgDlgType::mtError, mbOK);
  }
  ModelLibraryFolder = std::filesystem::absolute(request.FileName).parent_path().string();
  if (!clash) SetCommandEnabled(Savemodel1, true);
  // The models read can be drawn at once, as after a fit.
  if (ModelList->Count() > before) SetCommandEnabled(N2Dplot1, true);
}
