// Analysis > Kruskal-Wallis Test: the values of variables compared across
// the values of a grouping variable, the two sides of a split date, or two
// variables, per by-group, with probabilities adjusted by the false
// discovery rate when asked.
#include <QCheckBox>
#include <memory>
#include <string>

#include "FalseDiscoveryRate.h"
#include "JobControl.h"
#include "Kruskal.h"
#include "KruskalDlg.h"
#include "KruskalReport.h"
#include "NumEdits.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "SampleData.h"
#include "SomData.h"

namespace {
// Fills the test for variable v of by-group g; false when it has no value.
bool ComputeTest(const TSampleData& d, int g, int v, TKruskal& test) {
  std::vector<double> values;
  std::vector<int32_t> samples;
  d.Sample(g, v, values, samples);
  test.Values = TDynamicDoubleArray::FromVector(values);
  test.CategoryIndex = TDynamicIntegerArray::FromVector(samples);
  return test.Compute() == 1;
}
}  // namespace

void TMain::KruskalWallisClick() {
  TKruskalDlg& dlg = *KruskalDlg;
  if (dlg.DataChanged) {
    dlg.DataChanged = false;
    dlg.Kinds = Kinds();
    dlg.FillLists(*ColumnList);
  }
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  // The whole run is one job with a Cancel button: gathering the samples of
  // a large file takes seconds of its own. A stop before the report starts
  // leaves the report as it was; a stop while it is written ends it with a
  // line saying how far it came.
  TSampleData d;
  std::string refusal;
  bool gathered = false, titled = false;
  int done = 0, groups = 0;
  try {
    TProgressJob progress("Kruskal-Wallis test", TJobStop::Anywhere);
    if (Progress) {
      Progress->SetDescription("Kruskal-Wallis: gathering the samples");
      Progress->SetRange(0, 0);
      Progress->SetPosition(0);
    }
    gathered = GatherSamples(*this, dlg, 0, true, d, &refusal);
    // A refusal is shown once the window is gone.
    if (!gathered) throw EJobCancelled();
    auto engine = std::make_unique<TKruskal>();
    TKruskal& test = *engine;
    test.CategoryNames = TDynamicStringArray(static_cast<int>(d.SampleNames.size()));
    for (size_t s = 0; s < d.SampleNames.size(); ++s) test.CategoryNames[static_cast<int>(s)] = d.SampleNames[s];
    if (d.Grouping) test.CategoryName = d.GroupingName;
    // One test of the two variables without a grouping variable, else one per variable.
    const int tests = d.Grouping ? static_cast<int>(d.Variables.size()) : 1;
    groups = d.Groups().Count();
    const auto step = [groups, &d](int position, const char* pass, int g) {
      if (Progress) {
        // The group's name with its place: which group a slow run is at.
        Progress->SetDescription(groups > 1 ? std::string("Kruskal-Wallis: ") + pass + "group " +
                                                  std::to_string(g + 1) + " of " + std::to_string(groups) +
                                                  ": " + d.Groups()[g]
                                            : std::string("Kruskal-Wallis test..."));
        Progress->SetPosition(position);
      }
      JobCheckpoint();  // the window's Cancel counts between two groups
    };
    if (Progress) Progress->SetRange(0, 2 * groups);
    // The first pass gathers every probability for the false discovery rate.
    TDynamicDoubleArray adjusted;
    if (dlg.chkFdR->isChecked()) {
      std::vector<double> p;
      for (int g = 0; g < groups; ++g) {
        step(g, "probabilities, ", g);
        for (int v = 0; v < tests; ++v)
          if (ComputeTest(d, g, v, test)) p.push_back(test.P);
      }
      if (p.size() >= 2) {
        int count = 0;
        AdjustPValues(TDynamicDoubleArray::FromVector(p), count, adjusted,
                      static_cast<double>(dlg.edtAlpha->Value()));
      }
    }
    MainPage->setTabVisible(MainPage->indexOf(ResultSheet), true);
    const int categories = static_cast<int>(d.SampleNames.size());
    WriteKruskalTitle(categories, adjusted.Length(), *ResultLog, [this] { AddFilterLines(); });
    titled = true;
    const std::string pairName = d.Grouping ? std::string() : d.Variables[0] + "/" + d.Variables[1];
    int computed = 0;
    for (int g = 0; g < groups; ++g) {
      step(groups + g, "", g);
      TKruskalGroupTables tables(d.Grouping, !adjusted.Empty());
      for (int v = 0; v < tests; ++v) {
        if (!ComputeTest(d, g, v, test)) continue;
        tables.Add(test, d.Grouping ? d.Variables[v] : pairName, adjusted.Empty() ? 0 : adjusted[computed]);
        ++computed;
      }
      tables.Write(d.Groups()[g], *ResultLog);
      done = g + 1;
    }
  } catch (const EJobCancelled&) {
    if (titled)
      ResultLog->Add(TReportLine() << "Stopped by the user after " + std::to_string(done) + " of " +
                                          std::to_string(groups) + (groups == 1 ? " group" : " groups"),
                     rlText);
  }
  if (!refusal.empty()) MessageDlg(refusal, TMsgDlgType::mtError, mbOK);
  if (titled) ActivateSheet(ResultSheet);
}
