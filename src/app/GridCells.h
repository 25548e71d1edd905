#pragma once
// The data grid's cells as the data set routines read them.
#include "CellGridModel.h"
#include "DataSet.h"

class TGridCells : public TDataCells {
public:
  // asRead: the texts as they stand, "NA" included (what a save writes,
  // and so what decides which rows and columns are blank); otherwise the
  // values the analyses read (DataValue: "NA" is missing). The headers are
  // names, always as they stand ("Na" is sodium).
  explicit TGridCells(const TCellGridModel& grid, bool asRead = false) : Grid(grid), AsRead(asRead) {}
  int ColCount() const override { return Grid.ColCount(); }
  // Without the row added for typing while it is blank: not a record.
  int RowCount() const override { return Grid.DataRowCount(); }
  std::string_view Cell(int col, int row) const override {
    return AsRead || row == 0 ? Grid.CellView(col, row) : DataValue(Grid.CellView(col, row));
  }

private:
  const TCellGridModel& Grid;
  bool AsRead;
};
