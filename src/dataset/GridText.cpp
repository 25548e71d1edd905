/*
 * Keeps cell texts as offset and length references into one byte space made of two strings,
 * Adopted followed by Tail, so moving a row or column shifts references and leaves the text bytes
 * alone. Set rewrites a cell in place or appends to Tail, while a bulk load brings bytes in with
 * Adopt or AppendBytes and points cells at them. Live counts the referenced bytes, and
 * MaybeCompact weighs it against the total to decide when to rebuild the space. An open bulk load
 * holds compaction back, because compaction changes offsets.
 */
#include "GridText.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Exceptions.h"
#include "SparseEntries.h"

namespace {
// Offsets and lengths are stored in 32 bits, so both strings together may hold at most
// 4,294,967,295 bytes, dead ones included.
constexpr uint64_t MaxBufferBytes = std::numeric_limits<uint32_t>::max();
// Dead bytes tolerated before a compaction, so small edits never trigger one.
constexpr uint64_t CompactionSlack = 64 * 1024;

// Moves element from to position to, shifting those in between by one.
template <class V>
void MoveElement(V& v, int from, int to) {
  // Moving 1 to 3 turns A B C D into A C D B; moving 3 to 1 gives A D B C. Both indices must exist
  // in v.
  const auto b = v.begin();
  if (from < to)
    std::rotate(b + from, b + from + 1, b + to + 1);
  else
    std::rotate(b + to, b + from, b + from + 1);
}

// Moves within a per-column vector that holds entries only up to its last
// used index; a vector that ends before both indices is left alone.
template <class V>
void MoveInSparse(V& v, int from, int to) {
  if (from == to) return;
  const size_t need = static_cast<size_t>(std::max(from, to)) + 1;
  if (v.size() <= static_cast<size_t>(std::min(from, to))) return;
  // With entries a b c, moving 1 to 4 first grows the vector to five, then gives a c - - b: the
  // empty places must take part in the shift.
  if (v.size() < need) v.resize(need);
  MoveElement(v, from, to);
}
}  // namespace

// The view points into the store's own bytes, so a later change to the store may overwrite or move
// them.
std::string_view TGridText::Get(int col, int row) const {
  if (col < 0 || row < 0 || col >= static_cast<int>(Columns.size())) return {};
  const auto& cells = Columns[col].Cells;
  if (row >= static_cast<int>(cells.size())) return {};
  const TCellRef c = cells[row];
  return std::string_view(DataAt(c.Offset), c.Length);
}

// With 1000 adopted bytes, offset 1200 is byte 200 of Tail. A cell's span must lie wholly in one
// string, since Get reads Length bytes onward from this address.
const char* TGridText::DataAt(uint64_t offset) const {
  return offset < Adopted.size() ? Adopted.data() + offset : Tail.data() + (offset - Adopted.size());
}

char* TGridText::At(uint32_t offset) {
  return offset < Adopted.size() ? Adopted.data() + offset : Tail.data() + (offset - Adopted.size());
}

// Creates the column and empty entries up to row as needed. Both indices must be 0 or more, and
// the reference holds only until the vectors grow again.
TGridText::TCellRef& TGridText::Slot(int col, int row) {
  if (col >= static_cast<int>(Columns.size())) Columns.resize(col + 1);
  auto& cells = Columns[col].Cells;
  const int size = static_cast<int>(cells.size());
  // Appending one row at a time is the bulk load's path: keep it cheap.
  if (row == size)
    return cells.emplace_back();
  if (row > size) cells.resize(row + 1);
  return cells[row];
}

void TGridText::Release(TCellRef& cell) {
  Live -= cell.Length;
  cell = TCellRef{};
}

void TGridText::Set(int col, int row, std::string_view text) {
  if (col < 0 || row < 0) return;
  // An empty text creates no column or entry; it only releases a cell that exists.
  if (text.empty()) {
    if (col < static_cast<int>(Columns.size()) && row < static_cast<int>(Columns[col].Cells.size()))
      Release(Columns[col].Cells[row]);
    return;
  }
  if (text.size() > MaxBufferBytes) throw EQuillError("Cell text too long for the grid");
  TCellRef& cell = Slot(col, row);
  const auto length = static_cast<uint32_t>(text.size());
  // A new or emptied cell has length 0 and text is not empty here, so such a cell takes the append
  // path below.
  if (length <= cell.Length) {
    // No other cell refers to these bytes: rewrite them in place.
    std::memmove(At(cell.Offset), text.data(), length);
    // Writing 3 bytes over 5 lowers Live by 2; the two left over become dead bytes.
    Live -= cell.Length - length;
    cell.Length = length;
    return;
  }
  // text may point into the store itself; copy it before the tail can move.
  auto within = [&](const std::string& part) {
    return !part.empty() && text.data() >= part.data() && text.data() < part.data() + part.size();
  };
  const std::string copy = within(Adopted) || within(Tail) ? std::string(text) : std::string();
  const std::string_view source = copy.empty() ? text : std::string_view(copy);
  // Released first, so that a compaction in EnsureRoom does not carry the old text along.
  Release(cell);
  EnsureRoom(length);
  // The tail grows by an eighth rather than doubling, so a large table
  // that gets one more short text per row does not double its memory.
  if (Tail.size() + length > Tail.capacity())
    Tail.reserve(Tail.size() + std::max<size_t>({length, TotalBytes() / 8, CompactionSlack}));
  TCellRef& slot = Slot(col, row);
  // Taken before the append, while the total is still where the new text will start. EnsureRoom
  // has kept it within 32 bits.
  slot.Offset = static_cast<uint32_t>(TotalBytes());
  slot.Length = length;
  Tail.append(source);
  Live += length;
  MaybeCompact();
}

TObject* TGridText::Object(int col, int row) const {
  if (col < 0 || row < 0 || col >= static_cast<int>(Columns.size())) return nullptr;
  const auto& objects = Columns[col].Objects;
  return row < static_cast<int>(objects.size()) ? objects[row] : nullptr;
}

void TGridText::SetObject(int col, int row, TObject* object) {
  if (col < 0 || row < 0) return;
  // Clearing an object that is not there must not create slots.
  if (!object && Object(col, row) == nullptr) return;
  if (col >= static_cast<int>(Columns.size())) Columns.resize(col + 1);
  auto& objects = Columns[col].Objects;
  if (row >= static_cast<int>(objects.size())) objects.resize(row + 1, nullptr);
  objects[row] = object;
}

void TGridText::ClearTexts() {
  for (auto& column : Columns) {
    column.Cells.clear();
    column.Cells.shrink_to_fit();
  }
  Live = 0;
  // During a bulk load the buffers stay, since the load may still hold offsets into them. Swapping
  // with a temporary gives the memory back, which clear() need not do.
  if (BulkDepth == 0) {
    std::string().swap(Adopted);
    std::string().swap(Tail);
  }
}

void TGridText::ClearColumnTexts(int col) {
  if (col < 0 || col >= static_cast<int>(Columns.size())) return;
  // Dropping the entries without releasing them would leave their bytes counted in Live.
  for (auto& cell : Columns[col].Cells) Release(cell);
  Columns[col].Cells.clear();
}

void TGridText::ClearRowTexts(int row) {
  if (row < 0) return;
  for (auto& column : Columns)
    if (row < static_cast<int>(column.Cells.size())) Release(column.Cells[row]);
}

void TGridText::MoveColumn(int from, int to) {
  if (from == to || from < 0 || to < 0) return;
  MoveInSparse(Columns, from, to);
}

void TGridText::MoveRow(int from, int to) {
  if (from == to || from < 0 || to < 0) return;
  for (auto& column : Columns) {
    MoveInSparse(column.Cells, from, to);
    MoveInSparse(column.Objects, from, to);
  }
}

void TGridText::RemoveRows(const std::vector<char>& remove) {
  for (auto& column : Columns) {
    // Release takes a removed cell's bytes out of Live; object slots refer to no bytes and need no
    // such step.
    CompactRows(column.Cells, remove, [this](TCellRef& cell) { Release(cell); });
    CompactRows(column.Objects, remove);
  }
  MaybeCompact();
}

void TGridText::ExchangeColumns(int a, int b) {
  if (a == b || a < 0 || b < 0) return;
  ExchangeInSparse(Columns, a, b);
}

void TGridText::ExchangeRows(int a, int b) {
  if (a == b || a < 0 || b < 0) return;
  for (auto& column : Columns) {
    ExchangeInSparse(column.Cells, a, b);
    ExchangeInSparse(column.Objects, a, b);
  }
}

uint64_t TGridText::Adopt(std::string&& bytes) {
  // Depth 1 is the caller's own load; at a greater depth an outer load may hold offsets that
  // replacing the buffers would break.
  if (Live == 0 && BulkDepth <= 1) {
    // Nothing refers to the old bytes (empty cells have offset 0): take the
    // new buffer over as it is.
    if (bytes.size() > MaxBufferBytes) throw EQuillError("The data are too large for the grid");
    Adopted = std::move(bytes);
    std::string().swap(Tail);
    return 0;
  }
  EnsureRoom(bytes.size());
  const uint64_t base = TotalBytes();
  Tail.append(bytes);
  return base;
}

// Cells written through this reference bypass Live, so AddLive must follow before anything relies
// on that count. Asking for a column beyond the last one may move the columns and invalidate
// references returned earlier.
std::vector<TGridText::TCellRef>& TGridText::BulkCells(int col) {
  if (col >= static_cast<int>(Columns.size())) Columns.resize(col + 1);
  return Columns[col].Cells;
}

uint64_t TGridText::AppendBytes(std::string_view bytes) {
  EnsureRoom(bytes.size());
  const uint64_t offset = TotalBytes();
  Tail.append(bytes);
  return offset;
}

void TGridText::SetSpan(int col, int row, uint64_t offset, uint32_t length) {
  TCellRef& cell = Slot(col, row);
  Live -= cell.Length;
  // Empty cells keep offset 0, so none points past the end when Adopt swaps in a shorter buffer.
  cell.Offset = length ? static_cast<uint32_t>(offset) : 0;
  cell.Length = length;
  Live += length;
}

// Bulk loads nest: only the outermost end may compact.
void TGridText::EndBulk() {
  if (BulkDepth > 0) --BulkDepth;
  if (BulkDepth == 0) MaybeCompact();
}

void TGridText::ReserveRows(int col, int rows) {
  if (col < 0 || rows <= 0) return;
  if (col >= static_cast<int>(Columns.size())) Columns.resize(col + 1);
  Columns[col].Cells.reserve(rows);
}

void TGridText::ShrinkToFit() {
  for (auto& column : Columns) {
    // Spare room up to a sixteenth is kept, as shrinking copies the vector: 1,600 entries may keep
    // a capacity of 1,700.
    if (column.Cells.capacity() > column.Cells.size() + column.Cells.size() / 16)
      column.Cells.shrink_to_fit();
  }
  MaybeCompact();
}

void TGridText::TakeOver(TGridText&& from) {
  const bool bare = Live == 0 && std::all_of(Columns.begin(), Columns.end(), [](const TColumn& c) {
                      return std::all_of(c.Objects.begin(), c.Objects.end(), [](TObject* o) { return !o; });
                    });
  if (bare) {
    *this = std::move(from);
  } else {
    for (int col = 0; col < static_cast<int>(from.Columns.size()); ++col) {
      const TColumn& column = from.Columns[col];
      for (int row = 0; row < static_cast<int>(column.Cells.size()); ++row)
        if (column.Cells[row].Length) Set(col, row, from.Get(col, row));
      for (int row = 0; row < static_cast<int>(column.Objects.size()); ++row)
        if (column.Objects[row]) SetObject(col, row, column.Objects[row]);
    }
  }
  // Moving copies plain counters such as Live, so from is reset explicitly to be consistently
  // empty.
  from = TGridText();
}

size_t TGridText::MemoryBytes() const {
  size_t n = Adopted.capacity() + Tail.capacity() + Columns.capacity() * sizeof(TColumn);
  for (const auto& column : Columns)
    n += column.Cells.capacity() * sizeof(TCellRef) + column.Objects.capacity() * sizeof(TObject*);
  return n;
}

void TGridText::MaybeCompact() {
  // With 100,000 live bytes, compaction starts once the total exceeds 265,536.
  if (BulkDepth == 0 && TotalBytes() > 2 * Live + CompactionSlack) Compact();
}

// Copies the referenced bytes column by column into a new string and rewrites each offset to
// match. Offsets handed out earlier become invalid. The old strings must stay until the loop ends,
// as DataAt still reads from them.
void TGridText::Compact() {
  std::string fresh;
  fresh.reserve(Live);
  for (auto& column : Columns)
    for (auto& cell : column.Cells) {
      if (cell.Length == 0) {
        cell.Offset = 0;
        continue;
      }
      const auto offset = static_cast<uint32_t>(fresh.size());
      fresh.append(DataAt(cell.Offset), cell.Length);
      cell.Offset = offset;
    }
  // Adopted must end up empty: the new offsets count from 0, which is the start of Tail only then.
  std::string().swap(Adopted);
  Tail.swap(fresh);
}

void TGridText::EnsureRoom(uint64_t extra) {
  if (TotalBytes() + extra <= MaxBufferBytes) return;
  // Dead bytes are dropped before giving up; within a bulk load offsets must hold, so the limit
  // then counts them too.
  if (BulkDepth == 0) Compact();
  if (TotalBytes() + extra > MaxBufferBytes) throw EQuillError("The data are too large for the grid");
}
