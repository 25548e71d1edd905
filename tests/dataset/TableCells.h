#pragma once
// A data set given row by row for the data set tests; row 0 holds the
// headers, column 0 "Record".
#include <string>
#include <string_view>
#include <vector>

#include "DataSet.h"

class TTableCells : public TDataCells {
public:
  explicit TTableCells(std::vector<std::vector<std::string>> rows) : Rows(std::move(rows)) {}
  int ColCount() const override { return Rows.empty() ? 0 : static_cast<int>(Rows[0].size()); }
  int RowCount() const override { return static_cast<int>(Rows.size()); }
  std::string_view Cell(int col, int row) const override {
    if (row < 0 || row >= RowCount() || col < 0 || col >= static_cast<int>(Rows[row].size())) return {};
    return Rows[row][col];
  }
  std::vector<std::vector<std::string>> Rows;
};
