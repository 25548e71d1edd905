// Analysis > Kruskal-Wallis Test: the values of variables compared across
// the values of a grouping variable, the two sides of a split date, or two
// variables, per by-group, with probabilities adjusted by the false
// discovery rate when asked.
#include <QCheckBox>
#include <memory>

#include "FalseDiscoveryRate.h"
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
  TSampleData d;
  if (!GatherSamples(*this, dlg, 0, true, d)) return;
  auto engine = std::make_unique<TKruskal>();
  TKruskal& test = *engine;
  test.CategoryNames = TDynamicStringArray(static_cast<int>(d.SampleNames.size()));
  for (size_t s = 0; s < d.SampleNames.size(); ++s) test.CategoryNames[static_cast<int>(s)] = d.SampleNames[s];
  if (d.Grouping) test.CategoryName = d.GroupingName;
  MainPage->setTabVisible(MainPage->indexOf(ResultSheet), true);
  // One test of the two variables without a grouping variable, else one per variable.
  const int tests = d.Grouping ? static_cast<int>(d.Variables.size()) : 1;
  const int groups = d.Groups().Count();
  TProgressJob progress("Kruskal-Wallis test");
  if (Progress) Progress->SetRange(0, 2 * groups);
  // The first pass gathers every probability for the false discovery rate.
  TDynamicDoubleArray adjusted;
  if (dlg.chkFdR->isChecked()) {
    std::vector<double> p;
    for (int g = 0; g < groups; ++g) {
      for (int v = 0; v < tests; ++v)
        if (ComputeTest(d, g, v, test)) p.push_back(test.P);
      if (Progress) Progress->SetPosition(g + 1);
    }
    if (p.size() >= 2) {
      int count = 0;
      AdjustPValues(TDynamicDoubleArray::FromVector(p), count, adjusted, static_cast<double>(dlg.edtAlpha->Value()));
    }
  }
  const int categories = static_cast<int>(d.SampleNames.size());
  WriteKruskalTitle(categories, adjusted.Length(), *ResultLog, [this] { AddFilterLines(); });
  const std::string pairName = d.Grouping ? std::string() : d.Variables[0] + "/" + d.Variables[1];
  int computed = 0;
  for (int g = 0; g < groups; ++g) {
    TKruskalGroupTables tables(d.Grouping, !adjusted.Empty());
    for (int v = 0; v < tests; ++v) {
      if (!ComputeTest(d, g, v, test)) continue;
      tables.Add(test, d.Grouping ? d.Variables[v] : pairName, adjusted.Empty() ? 0 : adjusted[computed]);
      ++computed;
    }
    tables.Write(d.Groups()[g], *ResultLog);
    if (Progress) Progress->SetPosition(groups + g + 1);
  }
  engine.reset();
  ActivateSheet(ResultSheet);
}
