/*
 * Turns the choices of a sample lists dialog into rows labelled with a sample number, from which
 * the values of one by-group and variable are then drawn. GatherSamples reads the data once, fills
 * RowSample and the sample names, and stops with a message when there is too little to compare.
 * Sample can then be called for each group and variable without reading the grid again. It depends
 * on GroupRows, which is filled last, so it may only be used after GatherSamples has returned
 * true.
 */
#include "SampleData.h"

#include <QCheckBox>
#include <QListWidget>
#include <cmath>
#include <unordered_map>

#include "DateTime.h"
#include "JobControl.h"
#include "QuilloraneMain.h"
#include "SampleListsDlg.h"
#include "SomData.h"
#include "TextUtils.h"
#include "VariableLists.h"

TSampleData::~TSampleData() = default;

void TSampleData::Sample(int g, int v, std::vector<double>& values, std::vector<int32_t>& samples,
                         bool keepMissing, bool pairRows) const {
  values.clear();
  samples.clear();
  const std::vector<int>& rows = GroupRows[g];
  const TSomData& m = *Data.Matrix;
  auto take = [&](int column, int sample, int row) {
    const double x = m.Data[row][column];
    if (x == MissingValue && !keepMissing) return;
    values.push_back(x);
    samples.push_back(sample);
  };
  if (!Grouping) {
    // All values of the first variable come before those of the second. With pairRows a row counts
    // only when both values are present, so with n such rows entries i and n + i come from the
    // same row.
    for (int s = 0; s < 2; ++s)
      for (int row : rows)
        if (!pairRows || (m.Data[row][1] != MissingValue && m.Data[row][2] != MissingValue))
          take(1 + s, s, row);
    return;
  }
  // Rows marked -1 belong to no sample and are passed over. Column 0 holds the grouping variable,
  // so variable v is in column 1 + v.
  for (int row : rows)
    if (RowSample[row] >= 0) take(1 + v, RowSample[row], row);
}

bool GatherSamples(TMain& main, TSampleListsDlg& dlg, int maxSamples, bool sortSamples, TSampleData& d,
                   std::string* refusal) {
  const auto& c = dlg.Controls();
  d.Grouping = c.Ylist->count() > 0;
  const int groupingColumn = d.Grouping ? TVariableLists::ItemColumn(c.Ylist->item(0)) : 0;
  d.GroupingName = d.Grouping ? c.Ylist->item(0)->text().toStdString() : std::string();
  d.Variables = TVariableLists::ListNames(c.XList);
  TAnalysisRequest request;
  // Without a grouping variable a 0 keeps the first place, so the variables start at matrix column
  // 1 in both cases.
  std::vector<int32_t> columns = {groupingColumn};
  for (int v : TVariableLists::ListColumns(c.XList)) columns.push_back(v);
  request.Columns = TDynamicIntegerArray::FromVector(columns);
  // Every row counts, blanks as missing values; by-groups are matched
  // without regard to letter case.
  request.KeepIncompleteRows = true;
  request.GroupsIgnoreCase = true;
  if (d.Grouping) request.RequiredColumn = groupingColumn;
  if (c.GrpList->count() > 0) request.GroupColumn = dlg.GroupColumn;
  d.Data = main.AnalysisData(request);
  auto stop = [refusal](const std::string& message) {
    if (refusal) *refusal = message;
    else MessageDlg(message, TMsgDlgType::mtError, mbOK);
    return false;
  };
  // No row left: nothing to take samples from (and no sample to divide by).
  const TDynamicIntegerArray& rows = d.Data.Rows;
  if (rows.Empty()) return stop("Insufficient data for any analysis");
  const TSomData& m = *d.Data.Matrix;
  const int n = m.NObs;
  d.RowSample.assign(n, -1);
  if (dlg.DateSplit()) {
    const TDateTime split = dlg.SplitDate();
    const std::string text = DateToStr(split);
    d.SampleNames = {"<= " + text, "> " + text};  // the first set holds the split date itself
    // The time of day is cut off before comparing: with a split at 100, a value of 100.75 still
    // falls in the first sample and 101 in the second.
    for (int i = 0; i < n; ++i) d.RowSample[i] = std::floor(m.Data[i][0]) <= split ? 0 : 1;
  } else if (d.Grouping) {
    TDynamicStringArray names;
    main.DistinctColumnValues(names, groupingColumn, sortSamples, rows);
    d.SampleNames.assign(names.begin(), names.end());
    // A row joins the first sample whose name is its trimmed cell without
    // regard to case: one hash look-up per row, however many samples.
    std::unordered_map<std::string, int> first;
    // emplace does not replace an existing key, so when two names differ only by case the rows of
    // both go to the earlier one.
    for (size_t s = 0; s < d.SampleNames.size(); ++s)
      first.emplace(FoldCase(d.SampleNames[s]), static_cast<int>(s));
    for (int i = 0; i < n; ++i) {
      if (i % 65536 == 0) JobCheckpoint();
      const auto found = first.find(FoldCase(Trim(std::string(main.Cells().Cell(groupingColumn, rows[i])))));
      if (found != first.end()) d.RowSample[i] = found->second;
    }
  } else {
    d.SampleNames = d.Variables;
  }
  const int k = static_cast<int>(d.SampleNames.size());
  if (k == 0) return stop("Insufficient data for any analysis");
  // The test for k == 0 must come first because of this division. It is in whole numbers and uses
  // the grid's row count, not the rows kept: 20 rows and 7 samples give 2 and are refused, 21 rows
  // give 3 and pass.
  if (main.Cells().RowCount() / k <= 2) return stop("Number of samples in each group <= 2");
  if (k <= 1) return stop("Only one group in " + d.GroupingName);
  // A maxSamples of 0 means no upper limit.
  if (maxSamples > 0 && k > maxSamples) return stop("More than two groups in " + d.GroupingName);
  d.GroupRows = d.Data.GroupRows();
  return true;
}
