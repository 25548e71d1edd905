/*
 * Turns the filtered rows into an observation matrix and a group number for each matrix row.
 * GatherAnalysisData picks the rows, builds the matrix, lists the group names and then numbers the
 * rows by them. Each way out ends with FillMembers, which needs Groups and RowGroup complete.
 */
#include "AnalysisData.h"

#include <unordered_map>

#include "JobControl.h"
#include "RowSelection.h"
#include "SomData.h"
#include "Sorting.h"
#include "StringList.h"

TAnalysisData::TAnalysisData() : Groups(std::make_unique<TStringList>(false)) {}
// Defined here because the header only declares the matrix and list classes, and unique_ptr needs
// the full types to delete them.
TAnalysisData::~TAnalysisData() = default;
TAnalysisData::TAnalysisData(TAnalysisData&&) noexcept = default;
TAnalysisData& TAnalysisData::operator=(TAnalysisData&&) noexcept = default;

int TAnalysisData::GroupCount() const { return Groups->Count(); }

namespace {
void FillMembers(TAnalysisData& d) {
  d.Members.assign(d.GroupCount(), {});
  // RowGroup 0, 1, 0 gives Members {0, 2} and {1}; a group without rows keeps an empty list.
  for (size_t i = 0; i < d.RowGroup.size(); ++i) d.Members[d.RowGroup[i]].push_back(static_cast<int>(i));
}
}  // namespace

std::unique_ptr<TSomData> TAnalysisData::GroupMatrix(int group) const {
  auto m = std::make_unique<TSomData>();
  m->NVar = Matrix->NVar;
  const std::vector<int>& taken = Members[group];
  m->NObs = static_cast<int>(taken.size());
  m->Data.SetLength(m->NObs);
  for (int i = 0; i < m->NObs; ++i) m->Data[i] = Matrix->Data[taken[i]].Copy();
  return m;
}

TAnalysisData GatherAnalysisData(const TAnalysisSource& source, const TAnalysisRequest& request) {
  TAnalysisData d;
  d.Rows = CompleteRows(source.Cells, source.Kinds, source.FilteredRows, request.Columns, !request.KeepIncompleteRows,
                        d.MissingCount);
  // Runs after the count was taken, so rows dropped here do not add to MissingCount.
  if (request.RequiredColumn >= 0)
    d.Rows = RowsWithValue(source.Cells, source.Kinds, d.Rows, request.RequiredColumn);
  BuildMatrix({source.Cells, source.Kinds, request.Columns, source.ColumnNames}, request.TransformCode,
              request.Columns, d.Matrix, d.Transform, d.Rows, request.KeepIncompleteRows);
  d.RowGroup.assign(d.Matrix->NObs, 0);
  if (request.GroupColumn < 0 || d.Rows.Empty()) {
    d.Groups->Add("");
    FillMembers(d);
    return d;
  }
  TStringList& groups = *d.Groups;
  DistinctGroupValues(source.Cells, groups, d.Rows, request.GroupColumn);
  // Sorting must come before the numbering below, since a group's number is its position in this
  // list.
  if (request.SortGroups) SortStringList(groups, true);
  auto cell = [&](int i) { return std::string(source.Cells.Cell(request.GroupColumn, d.Rows[i])); };
  if (request.GroupsIgnoreCase) {
    // The first group of each folded name, so a row is matched in one
    // look-up however many groups there are.
    std::unordered_map<std::string, int> first;
    // emplace keeps the earlier entry: with "Ab" as 0 and "AB" as 1, both spellings lead to 0.
    for (int g = 0; g < groups.Count(); ++g) first.emplace(FoldCase(groups[g]), g);
    for (int i = 0; i < d.Matrix->NObs; ++i) {
      // True at rows 0, 16384, 32768 and so on, which keeps the checkpoint's cost low.
      if ((i & 0x3FFF) == 0) JobCheckpoint();
      d.RowGroup[i] = first.at(FoldCase(cell(i)));
    }
    FillMembers(d);
    return d;
  }
  std::unordered_map<std::string, int> index;
  for (int g = 0; g < groups.Count(); ++g) index.emplace(groups[g], g);
  for (int i = 0; i < d.Matrix->NObs; ++i) {
    if ((i & 0x3FFF) == 0) JobCheckpoint();
    d.RowGroup[i] = index.at(cell(i));
  }
  FillMembers(d);
  return d;
}

std::string MissingValuesText(int count) {
  return std::to_string(count) + (count == 1 ? " missing value" : " missing values");
}
