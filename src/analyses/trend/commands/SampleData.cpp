#include "SampleData.h"

#include <QCheckBox>
#include <QListWidget>
#include <cmath>

#include "AnalysisCommands.h"
#include "DateTime.h"
#include "QuilloraneMain.h"
#include "SampleListsDlg.h"
#include "SomData.h"
#include "TextUtils.h"
#include "VariableListDlg.h"

TSampleData::~TSampleData() = default;

void TSampleData::Sample(int g, int v, std::vector<double>& values, std::vector<int32_t>& samples,
                         bool keepMissing, bool pairRows) const {
  values.clear();
  samples.clear();
  const std::vector<int>& rows = GroupRows[g];
  auto take = [&](int column, int sample, int row) {
    const double x = Matrix->Data[row][column];
    if (x == MissingValue && !keepMissing) return;
    values.push_back(x);
    samples.push_back(sample);
  };
  if (!Grouping) {
    for (int s = 0; s < 2; ++s)
      for (int row : rows)
        if (!pairRows || (Matrix->Data[row][1] != MissingValue && Matrix->Data[row][2] != MissingValue))
          take(1 + s, s, row);
    return;
  }
  for (int row : rows)
    if (RowSample[row] >= 0) take(1 + v, RowSample[row], row);
}

bool GatherSamples(TMain& main, TSampleListsDlg& dlg, int maxSamples, bool sortSamples, TSampleData& d) {
  const auto& c = dlg.Controls();
  d.Grouping = c.Ylist->count() > 0;
  const int groupingColumn = d.Grouping ? TVariableListDlg::ItemColumn(c.Ylist->item(0)) : 0;
  d.GroupingName = d.Grouping ? c.Ylist->item(0)->text().toStdString() : std::string();
  d.Variables = TVariableListDlg::ListNames(c.XList);
  std::vector<int32_t> columns = {groupingColumn};
  for (int v : TVariableListDlg::ListColumns(c.XList)) columns.push_back(v);
  main.SelectedColumns = TDynamicIntegerArray::FromVector(columns);
  auto stop = [&main](const std::string& message) {
    MessageDlg(message, TMsgDlgType::mtError, mbOK);
    main.SelectedColumns.SetLength(0);
    return false;
  };
  int missing = 0;
  main.SelectCompleteRows(main.SelectedColumns, false, missing, d.Rows);
  if (d.Grouping) {
    TDynamicIntegerArray withValue;
    main.SelectRowsWithValue(d.Rows, groupingColumn, withValue);
    d.Rows = withValue;
  }
  // No row left: nothing to take samples from (and no sample to divide by).
  if (d.Rows.Empty()) return stop("Insufficient data for any analysis");
  main.BuildObservationMatrixWithBlanks(0, main.SelectedColumns, d.Matrix, main.TransformData, d.Rows);
  const int n = d.Matrix->NObs;
  d.RowSample.assign(n, -1);
  if (dlg.DateSplit()) {
    const TDateTime split = dlg.SplitDate();
    const std::string text = DateToStr(split);
    d.SampleNames = {"< " + text, "> " + text};
    for (int i = 0; i < n; ++i) d.RowSample[i] = std::floor(d.Matrix->Data[i][0]) <= split ? 0 : 1;
  } else if (d.Grouping) {
    TDynamicStringArray names;
    main.DistinctColumnValues(names, groupingColumn, sortSamples, d.Rows);
    d.SampleNames.assign(names.begin(), names.end());
    for (int i = 0; i < n; ++i) {
      const std::string cell = Trim(std::string(main.Cells().Cell(groupingColumn, d.Rows[i])));
      for (size_t s = 0; s < d.SampleNames.size(); ++s)
        if (SameText(d.SampleNames[s], cell)) {
          d.RowSample[i] = static_cast<int>(s);
          break;
        }
    }
  } else {
    d.SampleNames = d.Variables;
  }
  const int k = static_cast<int>(d.SampleNames.size());
  if (k == 0) return stop("Insufficient data for any analysis");
  if (main.Cells().RowCount() / k <= 2) return stop("Number of samples in each group <= 2");
  if (k <= 1) return stop("Only one group in " + d.GroupingName);
  if (maxSamples > 0 && k > maxSamples) return stop("More than two groups in " + d.GroupingName);
  std::vector<int> rowGroup;
  SplitIntoGroups(main, dlg.GroupColumn && c.GrpList->count() > 0 ? dlg.GroupColumn->Value : -1, d.Rows, d.Groups,
                  rowGroup);
  d.GroupRows.assign(d.Groups.Count(), {});
  for (int i = 0; i < n; ++i) d.GroupRows[rowGroup[i]].push_back(i);
  return true;
}
