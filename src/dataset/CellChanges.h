#pragma once
// Whether a grid's data differ from what they were at a mark (the last
// save, the last question about saving): the cells whose text differs from
// the text they had then, and whether rows or columns changed in a way no
// later edit can take back. A cell typed back to its old text, or an edit
// cancelled, is no change; rows added at the end count only while they are
// records (the caller's count of data rows says so), so a blank row added
// for typing and taken back again is no change either.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class TCellChanges {
public:
  // Starts afresh: the data are as they are now, with dataRows rows
  // (header included).
  void Reset(int dataRows);
  // A cell's text goes from before to after. Rows from the mark's data
  // rows on are not followed cell by cell: they count through Changed's
  // dataRows.
  void CellChanging(int col, int row, std::string_view before, std::string_view after);
  // Rows from row on were inserted, removed or moved.
  void RowsChanging(int row);
  // Anything else that moves or replaces cells (columns, a load, a bulk
  // import): a change until the next Reset.
  void Replaced();
  // Whether the data, now of dataRows rows, differ from the mark.
  bool Changed(int dataRows) const;
  // The cells (col, row) whose text differs from the mark's, and the rows
  // the mark followed cell by cell (those from dataRows on were added);
  // false when the changes are not known cell by cell.
  bool Cells(std::vector<std::pair<int, int>>& cells, int& dataRows) const;

private:
  // Cells followed one by one at most; beyond, the changes count for good,
  // so a paste of a whole data set holds no copy of its old texts.
  static constexpr size_t MaxFollowedCells = 65536;
  static uint64_t Key(int col, int row) { return (uint64_t(uint32_t(col)) << 32) | uint32_t(row); }
  std::unordered_map<uint64_t, std::string> Original;  // the texts at the mark of the cells now different
  bool Lasting = false;
  int DataRows = 0;
};
