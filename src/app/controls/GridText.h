#pragma once
// The texts and attached objects of a grid's cells, addressed by column and
// row from 0, independent of the grid's column and row counts: a cell
// outside them keeps its text until it is cleared.
//
// Storage is laid out for data sets of millions of cells: every text lives
// in one byte buffer and a cell is an offset and a length (8 bytes) in a
// vector per column; a column holds entries only up to the last row written
// in it, and object slots exist only in columns that were given an object.
// Rewriting a cell with a longer text appends to the buffer; the buffer is
// compacted once more than half of it is no longer referenced. A bulk load
// can hand a whole file buffer over (Adopt) and point cells into it, so the
// texts are not copied at all.
//
// Texts are UTF-8. Objects are not owned. The buffer holds at most 4 GiB of
// live text; beyond that Set and Adopt throw EQuillError.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TObject;

class TGridText {
public:
  std::string_view Get(int col, int row) const;
  void Set(int col, int row, std::string_view text);
  TObject* Object(int col, int row) const;
  void SetObject(int col, int row, TObject* object);

  // Empties every text (objects stay).
  void ClearTexts();
  void ClearColumnTexts(int col);
  void ClearRowTexts(int row);

  // Texts and objects of a whole column (row) move from one index to the
  // other; those in between shift by one towards from.
  void MoveColumn(int from, int to);
  void MoveRow(int from, int to);
  void ExchangeColumns(int a, int b);
  void ExchangeRows(int a, int b);

  // Bulk loading. Adopt appends bytes to the buffer and returns the offset
  // of its first byte; SetSpan then makes a cell refer to length bytes at
  // offset. Compaction waits until EndBulk, so offsets stay valid between.
  uint64_t Adopt(std::string&& bytes);
  // The first byte of the buffer; stable while a bulk load runs.
  const char* BufferData() const { return Buffer.data(); }
  void SetSpan(int col, int row, uint64_t offset, uint32_t length);
  void BeginBulk() { ++BulkDepth; }
  void EndBulk();
  // Room for rows entries in column col, so a bulk load does not regrow.
  void ReserveRows(int col, int rows);
  void ShrinkToFit();

  // Bytes held: the buffer and the cell and object vectors.
  size_t MemoryBytes() const;
  // Columns that have (or had) a stored cell.
  int StoredColumns() const { return static_cast<int>(Columns.size()); }
  // Bytes of text referenced by cells.
  uint64_t LiveBytes() const { return Live; }

private:
  struct TCellRef {
    uint32_t Offset = 0;
    uint32_t Length = 0;
  };
  struct TColumn {
    std::vector<TCellRef> Cells;
    std::vector<TObject*> Objects;
  };
  std::string Buffer;
  std::vector<TColumn> Columns;
  uint64_t Live = 0;
  int BulkDepth = 0;

  TCellRef& Slot(int col, int row);
  void Release(TCellRef& cell);
  void MaybeCompact();
  void Compact();
  void EnsureRoom(uint64_t extra);
};
