// Analysis > Equivalence tests > Independent samples and Paired samples:
// the means of two sets (two values of a variable, the sides of a split
// date, or two variables) compared with Student t tests and, with limits,
// two one-sided tests of equivalence, per by-group, with levels from the
// false discovery rate when asked.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <memory>

#include "Equivalence.h"
#include "EquivalenceDlg.h"
#include "EquivalenceReport.h"
#include "NumEdits.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"
#include "SampleData.h"

namespace {
// Fills and computes comparison v of by-group g; false when impossible.
bool Compare(const TSampleData& d, bool dateSplit, int g, int v, bool keepMissing, TEquivalence& e) {
  std::vector<double> values;
  std::vector<int32_t> sets;
  // Paired values of two variables are paired by row: a blank in one
  // variable must not shift the later pairs.
  d.Sample(g, v, values, sets, dateSplit && keepMissing, e.Paired);
  e.Values = TDynamicDoubleArray::FromVector(values);
  e.SetIndex = TDynamicIntegerArray::FromVector(sets);
  return e.Compute() == 1;
}
}  // namespace

void TMain::EquivalenceTest1Click() {
  const bool paired = sender() == Pairedsamples1;
  TEquivalenceDlg& dlg = *EquivalenceDlg;
  if (dlg.DataChanged) {
    dlg.DataChanged = false;
    dlg.Kinds = Kinds();
    dlg.FillLists(*ColumnList);
  }
  dlg.setWindowTitle(paired ? "Equivalence test of paired samples" : "Equivalence test of independent samples");
  if (ModalUI().ShowModal(dlg) != mrOk) return;
  TSampleData d;
  if (!GatherSamples(*this, dlg, 2, false, d)) return;
  auto engine = std::make_unique<TEquivalence>();
  TEquivalence& e = *engine;
  e.Paired = paired;
  e.UpperBound = dlg.UpperBound;
  e.LowerBound = dlg.LowerBound;
  e.BoundsArePercent = dlg.BoundsArePercent;
  const double alpha = static_cast<double>(dlg.edtAlpha->Value());
  e.AlphaPercent = alpha * 100;
  e.ReferenceIndex = dlg.ReferenceSite->currentIndex() == 1 ? 1 : 0;
  e.SetNames = TDynamicStringArray(static_cast<int>(d.SampleNames.size()));
  for (size_t s = 0; s < d.SampleNames.size(); ++s) e.SetNames[static_cast<int>(s)] = d.SampleNames[s];
  if (d.Grouping) e.VariableName = d.GroupingName;
  MainPage->setTabVisible(MainPage->indexOf(ResultSheet), true);
  const bool dateSplit = dlg.DateSplit();
  const bool boundsSet = e.UpperBound != 0 || e.LowerBound != 0;
  const int comparisons = d.Grouping ? static_cast<int>(d.Variables.size()) : 1;
  const int groups = d.Groups().Count();
  TProgressJob progress("Equivalence test");
  if (Progress) Progress->SetRange(0, 2 * groups);

  TEquivalenceHeading h;
  h.Paired = paired;
  h.BoundsSet = boundsSet;
  h.BoundsArePercent = e.BoundsArePercent;
  h.LowerBound = e.LowerBound;
  h.UpperBound = e.UpperBound;
  h.ReferenceName = e.SetNames[e.ReferenceIndex == 1 ? e.SetNames.Length() - 1 : 0];
  h.AlphaText = dlg.edtAlpha->text().toStdString();
  e.LevelH0 = e.LevelHe = e.LevelHi = e.AlphaPercent;
  if (dlg.chkFdR->isChecked()) {
    std::vector<double> p0, pe, pi;
    for (int g = 0; g < groups; ++g) {
      for (int v = 0; v < comparisons; ++v) {
        e.LevelH0 = e.LevelHe = e.LevelHi = e.AlphaPercent;
        if (!Compare(d, dateSplit, g, v, false, e)) continue;
        p0.push_back(e.P0);
        if (e.PValues.Length() == 3) {
          pe.push_back(e.PHe);
          pi.push_back(e.PHi);
        }
      }
      if (Progress) Progress->SetPosition(g + 1);
    }
    if (p0.size() >= 2) {
      h.FdrLevels = true;
      h.Comparisons = static_cast<int>(p0.size());
      TDynamicDoubleArray l0 = TDynamicDoubleArray::FromVector(p0);
      h.H0 = FdrLevel(l0, alpha);
      e.LevelH0 = h.H0.Percent;
      if (boundsSet && !pi.empty()) {
        // Each hypothesis by the step-up rule on its own P values, as H0:
        // a He or Hi that the adjustment does not reject is kept, and where
        // both are kept the reading says the evidence is short.
        TDynamicDoubleArray le = TDynamicDoubleArray::FromVector(pe), li = TDynamicDoubleArray::FromVector(pi);
        h.He = FdrLevel(le, alpha);
        h.Hi = FdrLevel(li, alpha);
        e.LevelHe = h.He.Percent;
        e.LevelHi = h.Hi.Percent;
      }
    }
  }
  WriteEquivalenceHeading(h, *ResultLog, [this] { AddFilterLines(); });
  TEquivalenceComparison c;
  c.Paired = paired;
  c.BoundsSet = boundsSet;
  c.SetVariable = d.Grouping;
  for (int g = 0; g < groups; ++g) {
    WriteEquivalenceGroup(d.Groups()[g], *ResultLog);
    for (int v = 0; v < comparisons; ++v) {
      c.VariableName = d.Variables[v];
      if (Compare(d, dateSplit, g, v, true, e)) WriteEquivalenceComparison(e, c, *ResultLog);
      else WriteNoEquivalenceData(d.Variables[v], *ResultLog);
    }
    if (Progress) Progress->SetPosition(groups + g + 1);
  }
  engine.reset();
  ActivateSheet(ResultSheet);
}
