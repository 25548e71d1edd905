#pragma once
// The texts and attached objects of a grid's cells, addressed by column and
// row from 0, independent of the grid's column and row counts: a cell
// outside them keeps its text until it is cleared.
//
// Storage is laid out for data sets of millions of cells: a cell is an
// offset and a length (8 bytes) in a vector per column, into one space of
// text bytes; a column holds entries only up to the last row written in it,
// and object slots exist only in columns that were given an object. The
// byte space has two parts: a buffer handed over whole by a bulk load
// (Adopt: a file's text, which cells then point into without a copy) and
// a growing tail that takes every other text. Rewriting a cell with a
// longer text appends to the tail; everything is compacted into the tail
// once more than half of the bytes are no longer referenced.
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
  // Removes every row whose flag is set (rows beyond the flags stay); the
  // rows after a removed one move up, keeping their order. One pass.
  void RemoveRows(const std::vector<char>& remove);
  void ExchangeColumns(int a, int b);
  void ExchangeRows(int a, int b);

  // Bulk loading. Adopt takes bytes over and returns the offset of their
  // first byte; SetSpan then makes a cell refer to length bytes at offset.
  // Compaction waits until EndBulk, so offsets and addresses stay valid.
  uint64_t Adopt(std::string&& bytes);
  // The address of the byte at offset (stable while a bulk load runs).
  const char* DataAt(uint64_t offset) const;
  void SetSpan(int col, int row, uint64_t offset, uint32_t length);
  void BeginBulk() { ++BulkDepth; }
  void EndBulk();
  // Room for rows entries in column col, so a bulk load does not regrow.
  void ReserveRows(int col, int rows);
  void ShrinkToFit();
  // Every text and object of `from`, which is left empty, replaces this
  // store's at the same cell: the store is taken over whole, without a
  // copy, when this one holds no text and no object; otherwise cell by
  // cell. Neither may be in a bulk load.
  void TakeOver(TGridText&& from);

  // Bytes held: the buffer and the cell and object vectors.
  size_t MemoryBytes() const;

  // A cell: length bytes at offset.
  struct TCellRef {
    uint32_t Offset = 0;
    uint32_t Length = 0;
  };
  // A bulk load whose cells were found apart (on several threads) fills
  // whole columns: BulkCells is column col's vector of cells, which the
  // load may grow and write (offsets into adopted or appended bytes), and
  // AddLive then counts the bytes the new cells refer to. AppendBytes adds
  // bytes (texts made apart from the buffer) and returns the offset of the
  // first; it throws EQuillError beyond the buffer's limit.
  std::vector<TCellRef>& BulkCells(int col);
  uint64_t AppendBytes(std::string_view bytes);
  void AddLive(uint64_t bytes) { Live += bytes; }

private:
  struct TColumn {
    std::vector<TCellRef> Cells;
    std::vector<TObject*> Objects;
  };
  std::string Adopted;  // a bulk load's buffer: offsets 0 .. size - 1
  std::string Tail;     // offsets from Adopted.size() on
  std::vector<TColumn> Columns;
  uint64_t Live = 0;
  int BulkDepth = 0;

  TCellRef& Slot(int col, int row);
  void Release(TCellRef& cell);
  void MaybeCompact();
  void Compact();
  void EnsureRoom(uint64_t extra);
  uint64_t TotalBytes() const { return Adopted.size() + Tail.size(); }
  char* At(uint32_t offset);
};
