#pragma once
// The one path from the data set to an analysis: the filtered rows that are
// complete in the analysis' columns, their observation matrix, the count of
// rows dropped for a missing value, and the groups of an optional grouping
// column. Commands name their columns here; nothing goes through the main
// window's column arrays.
#include <memory>
#include <string>
#include <vector>

#include "AllDefs.h"
#include "DataSet.h"

class TSomData;
class TStringList;

// The data set as an analysis reads it.
struct TAnalysisSource {
  const TDataCells& Cells;
  const TColumnKinds& Kinds;
  // The rows passing the filter, in order (grid rows, from 1).
  const TDynamicIntegerArray& FilteredRows;
  // The column list, which names the variables in the transform's messages.
  const TStringList& ColumnNames;
};

// What an analysis asks for.
struct TAnalysisRequest {
  // Grid columns of the matrix's variables, in their order.
  TDynamicIntegerArray Columns;
  // Grid column whose cell texts split the rows into groups; -1 for one
  // group with an empty name.
  int GroupColumn = -1;
  // Groups sorted by text (ascending) instead of in order of first appearance.
  bool SortGroups = false;
  // A row joins the first group whose name equals its cell without regard
  // to letter case (so of two names differing only in case the second gets
  // no row), instead of the group whose name is its cell exactly.
  bool GroupsIgnoreCase = false;
  // Every filtered row stays, blank cells (after trimming) becoming the
  // missing value -99998, instead of only the complete rows.
  bool KeepIncompleteRows = false;
  // Rows without a value in this column (a number in a numeric column, a
  // non-blank cell in a date column) are left out; -1 for none.
  int RequiredColumn = -1;
  // Transform of the non-date variables (TransformSomData's codes); 0 none.
  int TransformCode = 0;
};

struct TAnalysisData {
  TAnalysisData();
  ~TAnalysisData();
  TAnalysisData(TAnalysisData&&) noexcept;
  TAnalysisData& operator=(TAnalysisData&&) noexcept;

  // Grid rows of the matrix's observations, in filter order.
  TDynamicIntegerArray Rows;
  // Filtered rows dropped because a chosen numeric cell is not a number or
  // a chosen date cell is blank; each row counts once.
  int MissingCount = 0;
  // Rows.Length() observations by Columns.Length() variables.
  std::unique_ptr<TSomData> Matrix;
  // The transform's record; null with transform code 0.
  std::unique_ptr<TTransformdata> Transform;
  // The group names (one empty name without a grouping column or without
  // rows) and the group of every matrix row.
  std::unique_ptr<TStringList> Groups;
  std::vector<int> RowGroup;
  // The matrix rows of every group, in order: RowGroup turned around once,
  // so that an analysis by group costs each group its own rows instead of a
  // pass over the whole file.
  std::vector<std::vector<int>> Members;

  int GroupCount() const;
  // The matrix rows of every group, in order (Members).
  const std::vector<std::vector<int>>& GroupRows() const { return Members; }
  // The matrix rows of one group in order, as a matrix of their own.
  std::unique_ptr<TSomData> GroupMatrix(int group) const;
};

// Selects the rows of the request among the filtered rows (in their
// order), builds their matrix and splits it into groups.
TAnalysisData GatherAnalysisData(const TAnalysisSource& source, const TAnalysisRequest& request);

// The notice of rows dropped for missing values: "1 missing value",
// "<n> missing values".
std::string MissingValuesText(int count);
