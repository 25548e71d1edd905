#include "CellChanges.h"

void TCellChanges::Reset(int dataRows) {
  Original.clear();
  Lasting = false;
  DataRows = dataRows;
}

void TCellChanges::CellChanging(int col, int row, std::string_view before, std::string_view after) {
  if (Lasting || row >= DataRows || before == after) return;
  const auto [it, added] = Original.try_emplace(Key(col, row), before);
  if (!added && it->second == after) {
    Original.erase(it);
  } else if (added && Original.size() > MaxFollowedCells) {
    Replaced();
  }
}

void TCellChanges::RowsChanging(int row) {
  if (row < DataRows) Replaced();
}

void TCellChanges::Replaced() {
  Lasting = true;
  Original.clear();
}

bool TCellChanges::Changed(int dataRows) const { return Lasting || !Original.empty() || dataRows != DataRows; }
