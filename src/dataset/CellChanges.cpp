/*
 * Remembers the first text of each cell changed since Reset. Past MaxFollowedCells, or when
 * existing rows shift, it gives up the single cells and reports a lasting change until the next
 * Reset.
 */
#include "CellChanges.h"

void TCellChanges::Reset(int dataRows) {
  Original.clear();
  Lasting = false;
  DataRows = dataRows;
}

void TCellChanges::CellChanging(int col, int row, std::string_view before, std::string_view after) {
  if (Lasting || row >= DataRows || before == after) return;
  // An existing entry keeps its text: "a" to "b" and back to "a" removes it again.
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

bool TCellChanges::Cells(std::vector<std::pair<int, int>>& cells, int& dataRows) const {
  cells.clear();
  dataRows = DataRows;
  if (Lasting) return false;
  // The key holds the column in its upper 32 bits and the row in its lower.
  for (const auto& [key, text] : Original) cells.emplace_back(static_cast<int>(key >> 32), static_cast<int>(uint32_t(key)));
  return true;
}
