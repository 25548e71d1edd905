#pragma once
// The data grid's cells as the data set routines read them.
#include "CellGridModel.h"
#include "DataSet.h"

class TGridCells : public TDataCells {
public:
  explicit TGridCells(const TCellGridModel& grid) : Grid(grid) {}
  int ColCount() const override { return Grid.ColCount(); }
  // Without the row added for typing while it is blank: not a record.
  int RowCount() const override { return Grid.DataRowCount(); }
  std::string_view Cell(int col, int row) const override { return Grid.CellView(col, row); }

private:
  const TCellGridModel& Grid;
};
