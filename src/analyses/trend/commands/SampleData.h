#pragma once
// The rows, samples and by-groups of the Kruskal-Wallis and equivalence
// commands: every filtered row (with a value in the grouping variable when
// there is one), the observation matrix with blanks as missing values, the
// sample of every row, and the rows of every by-group.
#include <memory>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "AnalysisData.h"
#include "StringList.h"

class TMain;
class TSampleListsDlg;

struct TSampleData {
  // The rows, their matrix (column 0 the grouping variable, then the
  // variables) and the by-groups.
  TAnalysisData Data;
  std::vector<std::string> Variables;  // the variables' names, in list order
  bool Grouping = false;               // the samples come from a grouping variable (or date split)
  std::string GroupingName;
  std::vector<std::string> SampleNames;
  std::vector<int> RowSample;  // sample of every matrix row; -1 for none
  std::vector<std::vector<int>> GroupRows;  // matrix rows of every by-group, in order

  const TStringList& Groups() const { return *Data.Groups; }

  // The values of variable v (0-based) over the rows of by-group g that are
  // present (all of them with keepMissing): without a grouping variable
  // variable 0 is sample 0 and variable 1 sample 1, each variable's values
  // in turn; with pairRows only the rows that hold both, so that the n-th
  // values of the two samples come from one row.
  void Sample(int g, int v, std::vector<double>& values, std::vector<int32_t>& samples, bool keepMissing = false,
              bool pairRows = false) const;
  ~TSampleData();
};

// Gathers the data after the dialog closed with OK. False (after its error
// box, or with its text in refusal when one is given, for the caller to show
// once its progress window is gone) when no row is left or the samples do
// not allow a test; maxSamples 0 sets no upper limit. A grouping
// variable's values are sorted with sortSamples, else in order of first
// appearance. The work passes job checkpoints (JobControl.h).
bool GatherSamples(TMain& main, TSampleListsDlg& dlg, int maxSamples, bool sortSamples, TSampleData& d,
                   std::string* refusal = nullptr);
