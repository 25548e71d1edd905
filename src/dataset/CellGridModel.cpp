/*
 * Holds the state of a cell grid (texts, sizes, scroll position, current cell, property records)
 * and answers geometry and lookup questions about it. Sizes, records and hints sit in lists that
 * may be shorter than the grid; an index past the end means nothing was set there. Inserting,
 * removing and exchanging rows or columns first tells the change trackers, then shifts records,
 * texts and current cell together, hiding and reshowing an affected editor around that. Repaints
 * and scroll range updates are held back while UpdateDepth is above 0, and the outermost EndUpdate
 * settles them once.
 */
#include "CellGridModel.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>

#include "SparseEntries.h"

namespace {
// Grows a list of records (or lists) so that index is inside it.
template <class V>
void GrowTo(V& v, int index) {
  // New entries are value-initialised, so pointers come out null and numbers 0. With 3 entries and
  // index 5 the list grows to 6. A list that already reaches the index is left alone.
  if (index >= static_cast<int>(v.size())) v.resize(index + 1);
}

// Inserts an empty entry at index when the list already reaches it.
template <class V>
void InsertIfReaching(V& v, int index) {
  // An index at or past the end already reads as empty, so shifting would change nothing: with 3
  // entries, inserting at 3 leaves the list as it is.
  if (index < static_cast<int>(v.size())) v.insert(v.begin() + index, typename V::value_type{});
}

// Counterpart of InsertIfReaching: the entries behind index move down by one, and a list too short
// to hold the index has nothing to lose.
template <class V>
void EraseIfReaching(V& v, int index) {
  if (index < static_cast<int>(v.size())) v.erase(v.begin() + index);
}

// Takes the entry at from out and inserts it at to (padding first).
template <class V>
void MoveEntry(V& v, int from, int to) {
  // Returning before GrowTo keeps a short list short when nothing moves.
  if (from == to) return;
  GrowTo(v, std::max(from, to));
  // The entry is taken out before the erase, so to is its index in the finished list. Moving 0 to
  // 2 in A B C D leaves B C D after the erase and B C A D after the insert.
  auto item = std::move(v[from]);
  v.erase(v.begin() + from);
  v.insert(v.begin() + to, std::move(item));
}

// The index an element ends up at when the element at from moves to to.
int MovedIndex(int i, int from, int to) {
  // With from 1 and to 3, index 1 becomes 3, 2 becomes 1, 3 becomes 2, and 0 and 4 stay. An index
  // of -1, used for no cell, also stays, as it lies outside both ranges.
  if (i == from) return to;
  if (from < to && i > from && i <= to) return i - 1;
  if (to < from && i >= to && i < from) return i + 1;
  return i;
}
}  // namespace

TCellGridModel::TCellGridModel() {
  // The hook captures this, as SortEntry does below, so both are tied to the address of this
  // object.
  auto repaint = [this] { Invalidate(); };
  FFont.OnChange = repaint;
  FBrush.SetColor(clWindow);
  // Changed is cleared after the colour is set and the hook comes last, so setting the defaults
  // neither counts as a change nor asks for a repaint. The fixed font and fixed brush follow the
  // same order.
  FBrush.Changed = false;
  FBrush.OnChange = repaint;
  FFixedFont.Assign(FFont);
  FFixedFont.Changed = false;
  FFixedFont.OnChange = repaint;
  FFixedBrush.SetColor(FFixedColor);
  FFixedBrush.Changed = false;
  FFixedBrush.OnChange = repaint;
  // Every mark starts from the row count of the new grid, so ChangedSinceMark can be asked before
  // SetChangeMark was ever called from outside.
  for (int mark = 0; mark < ChangeMarks; ++mark) SetChangeMark(mark);
  // Sorting goes through this callable, which by default forwards to QuickSortColRow; assigning
  // another one replaces the sort without touching its callers.
  SortEntry = [this](int key, int first, int last, bool rows, bool ascending) {
    QuickSortColRow(key, first, last, rows, ascending);
  };
}

TCellGridModel::~TCellGridModel() {
  // Records hold hooks into this grid; make sure none fires while the lists go.
  FFont.OnChange = nullptr;
  FBrush.OnChange = nullptr;
  FFixedFont.OnChange = nullptr;
  FFixedBrush.OnChange = nullptr;
}

// --- Cells ---------------------------------------------------------------------

void TCellGridModel::SetCells(int col, int row, std::string_view text) {
  // Only negative indexes are turned away here. A cell beyond the current counts is still passed
  // on to Text.
  if (col < 0 || row < 0) return;
  // The old text is held as a view, so the trackers must see it before Text.Set replaces what it
  // may point at. Writing an equal text raises no version and reports nothing, though the write
  // and the repaint request still happen.
  const std::string_view before = Text.Get(col, row);
  if (before != text) {
    ++FContentVersion;
    for (TCellChanges& c : Changes) c.CellChanging(col, row, before, text);
  }
  Text.Set(col, row, text);
  Invalidate();
}

// The mark starts over with the present number of data rows; ChangedSinceMark later passes the
// number of its own moment for comparison.
void TCellGridModel::SetChangeMark(int mark) { Changes.at(mark).Reset(DataRowCount()); }

bool TCellGridModel::ChangedSinceMark(int mark) const { return Changes.at(mark).Changed(DataRowCount()); }

// The coarse report, for changes that can touch cells anywhere, such as column moves or a whole
// new set of texts. Changes that leave the rows above some row alone use RowsChanging instead.
void TCellGridModel::CellsReplaced() {
  ++FContentVersion;
  for (TCellChanges& c : Changes) c.Replaced();
}

// row is the first row whose content or position may differ afterwards; callers pass the lowest
// one involved. Exchanging rows 7 and 3 reports 3. It is called before the texts move.
void TCellGridModel::RowsChanging(int row) {
  ++FContentVersion;
  for (TCellChanges& c : Changes) c.RowsChanging(row);
}

// Swaps in a complete set of texts without touching counts, widths or records, so a caller with a
// table of another size sets the counts as well.
void TCellGridModel::TakeTexts(TGridText&& texts) {
  CellsReplaced();
  Text.TakeOver(std::move(texts));
  Invalidate();
}

// --- Structure -------------------------------------------------------------------

void TCellGridModel::SetColCount(int value) {
  // The version rises even when the count turns out to be unchanged, so an equal version means no
  // such call was made in between.
  ++FContentVersion;
  value = std::max(1, value);
  if (value == FColCount) return;
  CellsReplaced();
  // At least one column stays outside the fixed ones: cutting a grid with 3 fixed columns to 2
  // leaves 1 fixed. The clamps on FLeftCol below rely on this.
  if (value <= FFixedCols) FFixedCols = value - 1;
  // Columns cut off are gone: the file's fields they showed are no
  // column's, and a column that grows back is new.
  if (static_cast<size_t>(value) < FFileColumns.size()) FFileColumns.resize(static_cast<size_t>(value));
  FColCount = value;
  if (FLeftCol < FFixedCols) FLeftCol = FFixedCols;
  // Called after the new count and fixed count are in place, because the limits for Current,
  // Anchor and the scroll position come from them.
  ClampCurrent();
  Invalidate();
  ScrollRangeChanged();
}

void TCellGridModel::SetRowCount(int value) {
  ++FContentVersion;
  value = std::max(1, value);
  if (value == FRowCount) return;
  // Rows below the smaller of both counts are untouched. Going from 10 rows to 6 and from 6 to 10
  // both report row 6.
  RowsChanging(std::min(value, FRowCount));
  if (value <= FFixedRows) FFixedRows = value - 1;
  const bool shrink = value < FRowCount;
  FRowCount = value;
  // Any change of the count ends the typing row, so a later MoveCurrent finds none to take back.
  FTypingRow = -1;
  if (FTopRow < FFixedRows) FTopRow = FFixedRows;
  if (shrink) ClampCurrent();
  Invalidate();
  ScrollRangeChanged();
}

void TCellGridModel::SetFixedCols(int value) {
  // The upper limit keeps one column that is not fixed. FColCount is never set below 1 by
  // SetColCount, so the range is not inverted.
  value = std::clamp(value, 0, FColCount - 1);
  if (value == FFixedCols) return;
  FFixedCols = value;
  FLeftCol = std::max(FLeftCol, FFixedCols);
  // A current cell that the fixed area has swallowed moves to the first column after it. The test
  // for 0 or more keeps -1, no cell, from turning into a real one.
  if (Current.X >= 0 && Current.X < FFixedCols) Current.X = FFixedCols;
  if (Anchor.X >= 0 && Anchor.X < FFixedCols) Anchor.X = FFixedCols;
  Invalidate();
  ScrollRangeChanged();
}

void TCellGridModel::SetFixedRows(int value) {
  value = std::clamp(value, 0, FRowCount - 1);
  if (value == FFixedRows) return;
  FFixedRows = value;
  FTopRow = std::max(FTopRow, FFixedRows);
  if (Current.Y >= 0 && Current.Y < FFixedRows) Current.Y = FFixedRows;
  if (Anchor.Y >= 0 && Anchor.Y < FFixedRows) Anchor.Y = FFixedRows;
  Invalidate();
  ScrollRangeChanged();
}

void TCellGridModel::SetDefaultColWidth(int value) {
  FDefaultColWidth = std::max(0, value);
  // Dropping the list makes every column follow the new default, including those that had a width
  // of their own.
  FColWidths.clear();
  Invalidate();
  ScrollRangeChanged();
  if (OnColWidthsChanged) OnColWidthsChanged(this);
}

void TCellGridModel::SetDefaultRowHeight(int value) {
  FDefaultRowHeight = std::max(0, value);
  FRowHeights.clear();
  Invalidate();
  ScrollRangeChanged();
  if (OnRowHeightsChanged) OnRowHeightsChanged(this);
}

// An entry of -1 and an index past the list both mean no width of its own, and both give the
// default. A stored 0 is a real width.
int TCellGridModel::ColWidths(int index) const {
  if (index >= 0 && index < static_cast<int>(FColWidths.size()) && FColWidths[index] >= 0)
    return FColWidths[index];
  return FDefaultColWidth;
}

int TCellGridModel::RowHeights(int index) const {
  if (index >= 0 && index < static_cast<int>(FRowHeights.size()) && FRowHeights[index] >= 0)
    return FRowHeights[index];
  return FDefaultRowHeight;
}

void TCellGridModel::SetColWidths(int index, int width) {
  if (index < 0) return;
  if (index >= static_cast<int>(FColWidths.size())) {
    // The default need not be stored for a column the list does not reach. Once the list covers
    // the index, a width equal to the default is stored and no longer follows a change of it,
    // except that SetDefaultColWidth clears the list.
    if (width == FDefaultColWidth) return;
    // Columns skipped over get -1 and stay at the default: with 2 entries, setting column 4 gives
    // columns 2 and 3 the value -1.
    FColWidths.resize(index + 1, -1);
  }
  // Without this a negative width would be read back as the -1 marker and show the default width
  // instead of none.
  width = std::max(0, width);
  if (FColWidths[index] == width) return;
  FColWidths[index] = width;
  Invalidate();
  ScrollRangeChanged();
  if (OnColWidthsChanged) OnColWidthsChanged(this);
}

// Works as SetColWidths does: -1 pads the skipped rows, the default is not stored past the list,
// and negative heights become 0.
void TCellGridModel::SetRowHeights(int index, int height) {
  if (index < 0) return;
  if (index >= static_cast<int>(FRowHeights.size())) {
    if (height == FDefaultRowHeight) return;
    FRowHeights.resize(index + 1, -1);
  }
  height = std::max(0, height);
  if (FRowHeights[index] == height) return;
  FRowHeights[index] = height;
  Invalidate();
  ScrollRangeChanged();
  if (OnRowHeightsChanged) OnRowHeightsChanged(this);
}

// An index the list does not cover is a tab stop, so the list is needed only once some column has
// been switched off.
bool TCellGridModel::TabStops(int index) const {
  return index < 0 || index >= static_cast<int>(FTabStops.size()) || FTabStops[index];
}

void TCellGridModel::SetTabStops(int index, bool value) {
  if (index < 0) return;
  if (index >= static_cast<int>(FTabStops.size())) {
    if (value) return;
    // The padding is true to match what TabStops already answered for these columns.
    FTabStops.resize(index + 1, true);
  }
  FTabStops[index] = value;
}

void TCellGridModel::SetOptions(TGridOptions value) {
  // Row selection and an always visible editor exclude each other, and row selection wins. The bit
  // is dropped before the comparison, so a value that differs in nothing else counts as no change.
  if (value & goRowSelect) value &= ~static_cast<TGridOptions>(goAlwaysShowEditor);
  if (value == FOptions) return;
  FOptions = value;
  if (!FEditorMode && !FLoading) {
    if (FOptions & goAlwaysShowEditor)
      ShowEditor();
    else
      HideEditor();
  }
  Invalidate();
  // Grid lines on or off change the room the rows and columns take.
  ScrollRangeChanged();
}

// --- Current cell, selection, scrolling ---------------------------------------------

void TCellGridModel::ClampCurrent() {
  // Only the upper end is limited, so -1, the mark for no current cell or selection, survives.
  auto clampPoint = [this](TPoint& p) {
    if (p.X >= FColCount) p.X = FColCount - 1;
    if (p.Y >= FRowCount) p.Y = FRowCount - 1;
  };
  clampPoint(Current);
  clampPoint(Anchor);
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  FTopRow = std::clamp(FTopRow, FFixedRows, std::max(FFixedRows, FRowCount - 1));
  FLeftCol = std::clamp(FLeftCol, FFixedCols, std::max(FFixedCols, FColCount - 1));
}

void TCellGridModel::MoveCurrent(int col, int row, bool moveAnchor, bool show) {
  if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount) return;
  bool canSelect = true;
  // The handler can refuse the move. It is asked before anything changes, so a refusal leaves
  // current cell, anchor, editor and scroll position as they were.
  if (OnSelectCell) OnSelectCell(this, col, row, canSelect);
  if (!canSelect) return;
  Current = TPoint{col, row};
  // Leaving the typing row takes it back. Current is already set by then, so it is the new cell
  // that is current while the row goes.
  if (FTypingRow >= 0 && row != FTypingRow) TakeBackTypingRow();
  if (!(FOptions & goAlwaysShowEditor)) HideEditor();
  // Without range selection the anchor follows in every case, so the selection stays a single
  // cell. With it, moveAnchor false leaves the anchor behind and stretches the selection.
  if (moveAnchor || !(FOptions & goRangeSelect)) Anchor = Current;
  if (show) ScrollIntoView(col, row);
  Invalidate();
}

// UpdateEdit runs even when the move was refused or out of range, since MoveCurrent does not
// report that.
void TCellGridModel::FocusCell(int col, int row, bool moveAnchor) {
  MoveCurrent(col, row, moveAnchor, true);
  UpdateEdit();
}

void TCellGridModel::SetCol(int value) { FocusCell(value, Current.Y, true); }

void TCellGridModel::SetRow(int value) { FocusCell(Current.X, value, true); }

// Puts the two corners in order, as the anchor can lie on either side of the current cell. Anchor
// 4,2 and current 1,5 give Left 1, Top 2, Right 4, Bottom 5.
TGridRect TCellGridModel::Selection() const {
  TGridRect r{std::min(Anchor.X, Current.X), std::min(Anchor.Y, Current.Y),
              std::max(Anchor.X, Current.X), std::max(Anchor.Y, Current.Y)};
  // Row selection widens the result to all columns that are not fixed. The check on Top keeps a
  // cleared selection, all -1, from becoming a row.
  if ((FOptions & goRowSelect) && r.Top >= 0) {
    r.Left = FFixedCols;
    r.Right = FColCount - 1;
  }
  return r;
}

// Sets both corners directly: OnSelectCell is not asked, nothing is clamped to the counts and the
// view does not scroll. ClearSelection depends on this to store -1.
void TCellGridModel::SetSelection(const TGridRect& rect) {
  Anchor = TPoint{rect.Left, rect.Top};
  Current = TPoint{rect.Right, rect.Bottom};
  Invalidate();
}

void TCellGridModel::ClearSelection() { SetSelection(TGridRect{-1, -1, -1, -1}); }

void TCellGridModel::SetTopRow(int value) {
  // The upper bound is the top row at which the last row just fits, so scrolling does not run on
  // into empty space.
  value = std::clamp(value, FFixedRows, std::max(FFixedRows, MaxTopRow()));
  if (value == FTopRow) return;
  FTopRow = value;
  Invalidate();
  ScrollChanged();
  // Scrolling while editing tells the editor to follow.
  if (FEditorMode && EditorVisible()) PostGridMessage(gmEditorShown, Current.X, Current.Y);
}

void TCellGridModel::SetLeftCol(int value) {
  value = std::clamp(value, FFixedCols, std::max(FFixedCols, MaxLeftCol()));
  if (value == FLeftCol) return;
  FLeftCol = value;
  Invalidate();
  ScrollChanged();
  if (FEditorMode && EditorVisible()) PostGridMessage(gmEditorShown, Current.X, Current.Y);
}

void TCellGridModel::ScrollRangeChanged() {
  // Skipped during an update because counts and sizes may still change; EndUpdate calls this again
  // at depth 0.
  if (UpdateDepth > 0) return;
  const int top = std::clamp(FTopRow, FFixedRows, std::max(FFixedRows, MaxTopRow()));
  const int left = std::clamp(FLeftCol, FFixedCols, std::max(FFixedCols, MaxLeftCol()));
  if (top != FTopRow || left != FLeftCol) {
    FTopRow = top;
    FLeftCol = left;
    Invalidate();
    if (FEditorMode && EditorVisible()) PostGridMessage(gmEditorShown, Current.X, Current.Y);
  }
  // Called even when the position stays, as the range itself may have changed.
  ScrollChanged();
}

namespace {
int LineWidthIf(bool on, int width) { return on ? width : 0; }

// The first index from which the columns (rows) up to index fit in room
// together with the fixed ones; fixedLine and line are the widths of the
// line after a fixed one and after any other. From uniformFrom on every
// size is uniformSize (no size of its own was set), so those are counted by
// the run, not one by one: a grid of a billion columns costs no more than
// one of the sizes set. Sizes are summed in 64 bits: a stored size can be
// anything an int holds.
template <class Size>
int FirstFitting(int index, int fixedCount, int room, int fixedLine, int line, Size size, int uniformFrom,
                 int uniformSize) {
  int64_t left = room;
  // Fixed lines with a stored size are subtracted one at a time; those past uniformFrom share one
  // size and go in a single product below.
  for (int i = 0; i < std::min(fixedCount, uniformFrom); ++i) left -= int64_t{size(i)} + fixedLine;
  if (fixedCount > uniformFrom) left -= int64_t{fixedCount - uniformFrom} * (int64_t{uniformSize} + fixedLine);
  int first = index;
  // The line at index counts without a grid line after it and without a test, so index itself is
  // returned even when it alone is too large for the room.
  int64_t used = size(index);
  while (first - 1 >= fixedCount) {
    if (first - 1 >= uniformFrom) {
      const int64_t run = first - std::max(fixedCount, uniformFrom);
      const int64_t step = int64_t{uniformSize} + line;
      const int64_t fit = step <= 0 ? run : std::clamp<int64_t>((left - used) / step, 0, run);
      used += fit * step;
      first -= int(fit);
      // A run that did not fit completely has used up the room. If it did fit, first now stands at
      // uniformFrom or at the fixed lines, and the loop goes on with stored sizes or ends.
      if (fit < run) break;
      continue;
    }
    const int64_t more = int64_t{size(first - 1)} + line;
    if (used + more > left) break;
    used += more;
    --first;
  }
  return first;
}
}  // namespace

// Counts the rows that fit completely. A row is tested before its grid line is added, so a line
// falling outside does not cost the row. Height 100 with rows of 20 and lines of 1 reaches 20, 41,
// 62, 83, then 104, which gives 4.
int TCellGridModel::VisibleRowCount() const {
  int64_t y = 0;
  for (int r = 0; r < FFixedRows; ++r)
    y += RowHeights(r) + LineWidthIf(FOptions & goFixedHorzLine, FGridLineWidth);
  int n = 0;
  for (int r = FTopRow; r < FRowCount; ++r) {
    y += RowHeights(r);
    if (y > FClientHeight) break;
    ++n;
    y += LineWidthIf(FOptions & goHorzLine, FGridLineWidth);
  }
  return n;
}

int TCellGridModel::VisibleColCount() const {
  int64_t x = 0;
  for (int c = 0; c < FFixedCols; ++c)
    x += ColWidths(c) + LineWidthIf(FOptions & goFixedVertLine, FGridLineWidth);
  int n = 0;
  for (int c = FLeftCol; c < FColCount; ++c) {
    x += ColWidths(c);
    if (x > FClientWidth) break;
    ++n;
    x += LineWidthIf(FOptions & goVertLine, FGridLineWidth);
  }
  return n;
}

// No row from FRowHeights.size() on has a height of its own, so that size serves as the start of
// the uniform part.
int TCellGridModel::FirstFittingRow(int row) const {
  return FirstFitting(row, FFixedRows, FClientHeight, LineWidthIf(FOptions & goFixedHorzLine, FGridLineWidth),
                      LineWidthIf(FOptions & goHorzLine, FGridLineWidth), [this](int i) { return RowHeights(i); },
                      int(FRowHeights.size()), FDefaultRowHeight);
}

int TCellGridModel::FirstFittingCol(int col) const {
  return FirstFitting(col, FFixedCols, FClientWidth, LineWidthIf(FOptions & goFixedVertLine, FGridLineWidth),
                      LineWidthIf(FOptions & goVertLine, FGridLineWidth), [this](int i) { return ColWidths(i); },
                      int(FColWidths.size()), FDefaultColWidth);
}

// The top row that puts the last row at the bottom of the view. The max guards the limit from
// below, so the result is not a fixed row.
int TCellGridModel::MaxTopRow() const { return std::max(FFixedRows, FirstFittingRow(FRowCount - 1)); }

int TCellGridModel::MaxLeftCol() const { return std::max(FFixedCols, FirstFittingCol(FColCount - 1)); }

// Fixed cells are skipped, since scrolling does not move them. A row above the view becomes the
// top row; one below scrolls just far enough to be the last that fits. Columns work the same way.
void TCellGridModel::ScrollIntoView(int col, int row) {
  if (row >= FFixedRows && row < FRowCount) {
    if (row < FTopRow)
      SetTopRow(row);
    else if (row >= FTopRow + VisibleRowCount())
      SetTopRow(FirstFittingRow(row));
  }
  if (col >= FFixedCols && col < FColCount) {
    if (col < FLeftCol)
      SetLeftCol(col);
    else if (col >= FLeftCol + VisibleColCount())
      SetLeftCol(FirstFittingCol(col));
  }
}

void TCellGridModel::SetClientSize(int width, int height) {
  if (width == FClientWidth && height == FClientHeight) return;
  FClientWidth = width;
  FClientHeight = height;
  // The last column is fitted first, so that the scroll range below is worked out with its final
  // width.
  if (FAutoAdjustLastCol) AdjustLastCol();
  ScrollRangeChanged();
}

// --- Geometry ----------------------------------------------------------------------

TRect TCellGridModel::CellRect(int col, int row) const {
  // A cell outside the grid gives an empty rectangle, and so does one scrolled out of view, so
  // callers can test for that instead of checking the scroll position.
  if (col < 0 || row < 0 || col >= FColCount || row >= FRowCount) return TRect{};
  auto axis = [this](int index, int fixedCount, int first, bool fixedLine, bool line, int limit,
                     auto size, int& start) {
    int64_t pos = 0;
    // Walks the fixed lines before index first. A fixed cell is finished after this; any other
    // goes on from the scroll position, not from the first line after the fixed ones.
    for (int i = 0; i < std::min(index, fixedCount); ++i)
      pos += size(i) + LineWidthIf(fixedLine, FGridLineWidth);
    if (index >= fixedCount) {
      if (index < first) return false;
      for (int i = first; i < index; ++i) {
        pos += size(i) + LineWidthIf(line, FGridLineWidth);
        // Stopping here keeps a far away cell from costing a walk over all lines before it, and
        // keeps pos small enough for the int it becomes.
        if (pos > limit) return false;
      }
    }
    if (pos > limit) return false;
    start = int(pos);
    return true;
  };
  int x = 0, y = 0;
  if (!axis(col, FFixedCols, FLeftCol, FOptions & goFixedVertLine, FOptions & goVertLine,
            FClientWidth, [this](int i) { return ColWidths(i); }, x))
    return TRect{};
  if (!axis(row, FFixedRows, FTopRow, FOptions & goFixedHorzLine, FOptions & goHorzLine,
            FClientHeight, [this](int i) { return RowHeights(i); }, y))
    return TRect{};
  // A cell wider than the room left ends at the int range, not past it.
  auto end = [](int start, int size) { return int(std::min<int64_t>(int64_t{start} + size, INT_MAX)); };
  return TRect{x, y, end(x, ColWidths(col)), end(y, RowHeights(row))};
}

// Reverse of CellRect: finds the column and the row under a point by adding up sizes until the
// point lies before an end.
TPoint TCellGridModel::MouseCoord(int x, int y) const {
  auto find = [this](int p, int count, int fixedCount, int first, bool fixedLine, bool line,
                     auto size) {
    int64_t pos = 0;
    for (int i = 0; i < fixedCount; ++i) {
      // The grid line belongs to the cell before it. With a width of 64 and a line of 1, x 64 is
      // still the first column and x 65 the next. A column of width 0 without a line can not be
      // hit.
      const int64_t end = pos + size(i) + LineWidthIf(fixedLine, FGridLineWidth);
      if (p < end) return i;
      pos = end;
    }
    for (int i = first; i < count; ++i) {
      const int64_t end = pos + size(i) + LineWidthIf(line, FGridLineWidth);
      if (p < end) return i;
      pos = end;
    }
    return -1;
  };
  if (x < 0 || y < 0) return TPoint{-1, -1};
  const int c = find(x, FColCount, FFixedCols, FLeftCol, FOptions & goFixedVertLine,
                     FOptions & goVertLine, [this](int i) { return ColWidths(i); });
  const int r = find(y, FRowCount, FFixedRows, FTopRow, FOptions & goFixedHorzLine,
                     FOptions & goHorzLine, [this](int i) { return RowHeights(i); });
  // A point past the last column or the last row is no cell at all, so both parts become -1
  // together.
  if (c < 0 || r < 0) return TPoint{-1, -1};
  return TPoint{c, r};
}

// --- Published properties ---------------------------------------------------------

void TCellGridModel::SetAlignment(TMyAlign value) {
  if (value == FAlignment) return;
  FAlignment = value;
  Invalidate();
}

void TCellGridModel::SetWordwrap(T_Wordwrap value) {
  if (value == FWordwrap) return;
  FWordwrap = value;
  Invalidate();
}

void TCellGridModel::SetFixedColor(TColor value) {
  FFixedColor = value;
  // CellBrush hands out the brush, not FFixedColor, so the two must be set together.
  FFixedBrush.SetColor(value);
  Invalidate();
}

void TCellGridModel::SetSelectedCellColor(TColor value) {
  FSelectedCellColor = value;
  Invalidate();
}

void TCellGridModel::SetSelectedFontColor(TColor value) {
  FSelectedFontColor = value;
  Invalidate();
}

void TCellGridModel::SetHCol(const TStringList& lines) {
  FHCol.Assign(lines);
  ApplyHCol();
  Invalidate();
}

void TCellGridModel::SetHRow(const TStringList& lines) {
  FHRow.Assign(lines);
  ApplyHRow();
  Invalidate();
}

// Line i goes to row 0 of column i. Columns without a line are written empty, which removes
// headings left from a longer list.
void TCellGridModel::ApplyHCol() {
  for (int i = 0; i < FColCount; ++i) SetCells(i, 0, i < FHCol.Count() ? FHCol[i] : std::string());
}

// Starts at row 1, since row 0 belongs to ApplyHCol: the first line of FHRow goes to row 1. Rows
// without a line are emptied.
void TCellGridModel::ApplyHRow() {
  for (int i = 1; i < FRowCount; ++i)
    SetCells(0, i, i - 1 < FHRow.Count() ? FHRow[i - 1] : std::string());
}

void TCellGridModel::SetDrawSelection(bool value) {
  FDrawSelection = value;
  Invalidate();
}

void TCellGridModel::SetAutoAdjustLastCol(bool value) {
  FAutoAdjustLastCol = value;
  // Switching this off leaves the last column at the width it had been given.
  if (value) AdjustLastCol();
}

void TCellGridModel::SetGridLineWidth(int value) {
  if (value != FGridLineWidth) {
    FGridLineWidth = std::max(0, value);
    Invalidate();
    ScrollRangeChanged();
  }
  if (FAutoAdjustLastCol) AdjustLastCol();
}

// Gives the last column the room the others leave. With a client width of 300, three columns of 50
// before it and lines of 1, s is 150 and l is 4, so it gets 146. If the others already fill the
// client width, it is left alone.
void TCellGridModel::AdjustLastCol() {
  if (FColCount < 1) return;
  int64_t s = 0;
  for (int c = 0; c < FColCount - 1; ++c) s += ColWidths(c);
  // One line is counted per column as soon as either kind of vertical line is on.
  const int64_t l = (FOptions & (goVertLine | goFixedVertLine)) ? int64_t{FColCount} * FGridLineWidth : 0;
  // A client narrower than the lines would give a negative width.
  if (s < FClientWidth) SetColWidths(FColCount - 1, int(std::max<int64_t>(0, FClientWidth - s - l)));
}

// --- Property records --------------------------------------------------------------

TCellProperties* TCellGridModel::RecordAt(const TPropList& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
  return list[index].get();
}

// PropCell is a list of columns, each with its own list of rows, and both levels may be short.
TCellProperties* TCellGridModel::CellRecord(int col, int row) const {
  if (col < 0 || col >= static_cast<int>(PropCell.size())) return nullptr;
  return RecordAt(PropCell[col], row);
}

// Creates the record on first use through PropertiesClass. The list holds pointers, so a returned
// reference outlives growth of the list, but not removal of its row or column. index must be 0 or
// more, because GrowTo ignores a negative one.
TCellProperties& TCellGridModel::RecordSlot(TPropList& list, int index) {
  GrowTo(list, index);
  if (!list[index]) list[index] = PropertiesClass(this);
  return *list[index];
}

// Only the list of this one column grows to reach row; the other columns keep their lengths.
TCellProperties& TCellGridModel::CellRecordSlot(int col, int row) {
  GrowTo(PropCell, col);
  return RecordSlot(PropCell[col], row);
}

void TCellGridModel::AlignCell(int col, int row, TMyAlign value) {
  CellRecordSlot(col, row).Alignment = value;
  Invalidate();
}

void TCellGridModel::AlignCol(int col, TMyAlign value) {
  RecordSlot(PropCol, col).Alignment = value;
  Invalidate();
}

// The fixed lists are consulted for fixed cells and the plain ones for the rest, so a column's
// heading can be aligned differently from the cells under it.
void TCellGridModel::FixedAlignCol(int col, TMyAlign value) {
  RecordSlot(PropFixedCol, col).Alignment = value;
  Invalidate();
}

void TCellGridModel::AlignRow(int row, TMyAlign value) {
  RecordSlot(PropRow, row).Alignment = value;
  Invalidate();
}

void TCellGridModel::FixedAlignRow(int row, TMyAlign value) {
  RecordSlot(PropFixedRow, row).Alignment = value;
  Invalidate();
}

void TCellGridModel::EditCell(int col, int row, bool value) {
  // Editable has three states: 0 is not set and lets the next record decide, 1 is no and 2 is yes.
  // Writing false therefore forbids editing and does not return the cell to the default.
  CellRecordSlot(col, row).Editable = value ? 2 : 1;
}

void TCellGridModel::EditCol(int col, bool value) { RecordSlot(PropCol, col).Editable = value ? 2 : 1; }

void TCellGridModel::EditRow(int row, bool value) { RecordSlot(PropRow, row).Editable = value ? 2 : 1; }

namespace {
void SetSelectedBrush(TCellProperties& record, TColor color) {
  TMyBrush brush;
  brush.SetColor(color);
  record.AssignBrush(record.SelectedBrush, &brush);
}

// The first request gives the record a font of its own, started from the grid's. From then on
// CellFont finds it and changes to the grid font no longer reach these cells, even if the caller
// just wanted to read it.
TMyFont& FontOf(TCellProperties& record, const TMyFont& gridFont) {
  if (!record.Font) {
    record.Font = std::make_unique<TMyFont>();
    record.Font->Assign(gridFont);
    // The flag is cleared and the hook set after the copy, so taking over the grid font does not
    // count as a change of this record.
    record.Font->Changed = false;
    record.HookFont(*record.Font);
  }
  return *record.Font;
}

// Same scheme as FontOf: asking for the brush creates it and detaches the cells from the grid's
// brush.
TMyBrush& BrushOf(TCellProperties& record, const TMyBrush& gridBrush) {
  if (!record.Brush) {
    record.Brush = std::make_unique<TMyBrush>();
    record.Brush->Assign(gridBrush);
    record.Brush->Changed = false;
    record.HookBrush(*record.Brush);
  }
  return *record.Brush;
}
}  // namespace

void TCellGridModel::SelectedColorCell(int col, int row, TColor color) {
  SetSelectedBrush(CellRecordSlot(col, row), color);
  Invalidate();
}

void TCellGridModel::SelectedColorCol(int col, TColor color) {
  SetSelectedBrush(RecordSlot(PropCol, col), color);
  Invalidate();
}

void TCellGridModel::SelectedColorRow(int row, TColor color) {
  SetSelectedBrush(RecordSlot(PropRow, row), color);
  Invalidate();
}

TMyFont& TCellGridModel::FontCell(int col, int row) { return FontOf(CellRecordSlot(col, row), FFont); }
TMyFont& TCellGridModel::FontCol(int col) { return FontOf(RecordSlot(PropCol, col), FFont); }
TMyFont& TCellGridModel::FontFixedCol(int col) { return FontOf(RecordSlot(PropFixedCol, col), FFont); }
TMyFont& TCellGridModel::FontRow(int row) { return FontOf(RecordSlot(PropRow, row), FFont); }
TMyFont& TCellGridModel::FontFixedRow(int row) { return FontOf(RecordSlot(PropFixedRow, row), FFont); }
TMyBrush& TCellGridModel::BrushCell(int col, int row) { return BrushOf(CellRecordSlot(col, row), FBrush); }
TMyBrush& TCellGridModel::BrushCol(int col) { return BrushOf(RecordSlot(PropCol, col), FBrush); }
TMyBrush& TCellGridModel::BrushFixedCol(int col) { return BrushOf(RecordSlot(PropFixedCol, col), FBrush); }
TMyBrush& TCellGridModel::BrushRow(int row) { return BrushOf(RecordSlot(PropRow, row), FBrush); }
TMyBrush& TCellGridModel::BrushFixedRow(int row) { return BrushOf(RecordSlot(PropFixedRow, row), FBrush); }

// --- Resolution ----------------------------------------------------------------------
// The cell's own record, then its column's, then its row's (the fixed lists
// for a fixed cell); the first that has the field set decides.

namespace {
// fixedLists: the column and row records come from the fixed lists.
template <class Has>
const TCellProperties* ResolveRecord(const TCellGridModel& g, int col, int row, bool fixedLists, Has has) {
  const TCellProperties* order[3] = {
      g.CellRecord(col, row),
      TCellGridModel::RecordAt(fixedLists ? g.PropFixedCol : g.PropCol, col),
      TCellGridModel::RecordAt(fixedLists ? g.PropFixedRow : g.PropRow, row)};
  // A record without the wanted field does not end the search. If the cell's record has just
  // Editable set, an alignment from its column still applies.
  for (const TCellProperties* p : order)
    if (p && has(*p)) return p;
  return nullptr;
}
}  // namespace

TMyAlign TCellGridModel::CellAlignment(int col, int row) const {
  if (auto p = ResolveRecord(*this, col, row, IsFixed(col, row), [](auto& r) { return r.Alignment != alDefault; }))
    return p->Alignment;
  // alDefault is resolved here, so callers always get an actual alignment, left when nobody set
  // one.
  return FAlignment == alDefault ? alLeft : FAlignment;
}

T_Wordwrap TCellGridModel::CellWordwrap(int col, int row) const {
  if (auto p = ResolveRecord(*this, col, row, IsFixed(col, row), [](auto& r) { return r.Wordwrap != ww_default; }))
    return p->Wordwrap;
  return FWordwrap == ww_default ? ww_none : FWordwrap;
}

bool TCellGridModel::CellEditable(int col, int row) const {
  if (auto p = ResolveRecord(*this, col, row, IsFixed(col, row), [](auto& r) { return r.Editable != 0; }))
    return p->Editable == 2;
  return FEditable;
}

// The reference leads into a record or into the grid itself, so it must not be kept across changes
// that remove records.
const TMyFont& TCellGridModel::CellFont(int col, int row) const {
  if (auto p = ResolveRecord(*this, col, row, IsFixed(col, row), [](auto& r) { return r.Font != nullptr; }))
    return *p->Font;
  return IsFixed(col, row) ? FFixedFont : FFont;
}

const TMyBrush& TCellGridModel::CellBrush(int col, int row) const {
  if (auto p = ResolveRecord(*this, col, row, IsFixed(col, row), [](auto& r) { return r.Brush != nullptr; }))
    return *p->Brush;
  return IsFixed(col, row) ? FFixedBrush : FBrush;
}

// The selection colours look at the cell, column and row records only.
TColor TCellGridModel::CellSelectedColor(int col, int row) const {
  if (auto p = ResolveRecord(*this, col, row, false, [](auto& r) { return r.SelectedBrush != nullptr; }))
    return p->SelectedBrush->Color();
  return FSelectedCellColor;
}

TColor TCellGridModel::CellSelectedFontColor(int col, int row) const {
  if (auto p = ResolveRecord(*this, col, row, false, [](auto& r) { return r.SelectedFont != nullptr; }))
    return p->SelectedFont->Color();
  return FSelectedFontColor;
}

// Hints are stored by column and then by row like PropCell; a missing column, row or entry reads
// as an empty hint.
std::string TCellGridModel::CellHint(int col, int row) const {
  if (col < 0 || row < 0 || col >= static_cast<int>(HintCell.size())) return {};
  const auto& column = HintCell[col];
  if (row >= static_cast<int>(column.size()) || !column[row]) return {};
  return *column[row];
}

// --- Structural operations ---------------------------------------------------------

void TCellGridModel::InsertCol(int index) {
  CellsReplaced();
  // An index inside the fixed area is moved to the first column after it, so the number of fixed
  // columns keeps its meaning.
  index = std::max(index, FFixedCols);
  const bool reshow = EditorVisible() && Ed.Col >= index;
  if (reshow) EditorHide();
  // The grid grows first, because the texts of the new column are prepared in the last position
  // and then moved into place.
  SetColCount(FColCount + 1);
  InsertIfReaching(PropCol, index);
  InsertIfReaching(PropCell, index);
  InsertIfReaching(HintCell, index);
  if (static_cast<size_t>(index) < FFileColumns.size()) FFileColumns.insert(FFileColumns.begin() + index, -1);
  // SetColCount does not drop texts when it cuts columns, so the regained last column may still
  // hold old ones. With 4 columns grown to 5 and index 1, column 4 is emptied and moved to 1, and
  // the old 1 to 3 become 2 to 4.
  Text.ClearColumnTexts(FColCount - 1);
  Text.MoveColumn(FColCount - 1, index);
  if (Current.X >= index) ++Current.X;
  if (Anchor.X >= index) ++Anchor.X;
  // The edited cell moved with the others; the edit goes on there.
  if (Ed.Col >= index) ++Ed.Col;
  if (reshow) EditorShow(false);
  Invalidate();
}

void TCellGridModel::InsertRow(int index) {
  index = std::max(index, FFixedRows);
  // The index is limited before the report, so the trackers hear of the row where the insertion
  // really takes place. SetRowCount reports again, but for a row no lower in the usual case of
  // inserting within the grid.
  RowsChanging(index);
  const bool reshow = EditorVisible() && Ed.Row >= index;
  if (reshow) EditorHide();
  SetRowCount(FRowCount + 1);
  InsertIfReaching(PropRow, index);
  for (auto& column : PropCell) InsertIfReaching(column, index);
  for (auto& column : HintCell) InsertIfReaching(column, index);
  InsertIfReaching(FFileRecords, index);
  Text.ClearRowTexts(FRowCount - 1);
  Text.MoveRow(FRowCount - 1, index);
  if (Current.Y >= index) ++Current.Y;
  if (Anchor.Y >= index) ++Anchor.Y;
  if (Ed.Row >= index) ++Ed.Row;
  if (reshow) EditorShow(false);
  Invalidate();
}

void TCellGridModel::RemoveCol(int index) {
  ++FContentVersion;
  // Fixed columns can not be removed, nor can the last one that is not fixed.
  if (index < FFixedCols || index >= FColCount || FFixedCols + 1 == FColCount) return;
  CellsReplaced();
  bool reshow = false;
  if (EditorVisible()) {
    if (Ed.Col == index) {
      // The edited cell itself goes, so the edit ends. An editor to the right is just put aside
      // and comes back once Ed.Col has followed its cell.
      HideEditor();
    } else if (Ed.Col > index) {
      EditorHide();
      reshow = true;
    }
  }
  EraseIfReaching(PropCol, index);
  EraseIfReaching(PropCell, index);
  EraseIfReaching(HintCell, index);
  if (static_cast<size_t>(index) < FFileColumns.size()) FFileColumns.erase(FFileColumns.begin() + index);
  const bool widthsChange = index < static_cast<int>(FColWidths.size());
  if (widthsChange) FColWidths.erase(FColWidths.begin() + index);
  // The texts go to the end and are emptied before the count drops, so nothing is left behind to
  // reappear when the grid grows again.
  Text.MoveColumn(index, FColCount - 1);
  Text.ClearColumnTexts(FColCount - 1);
  // A current cell on the removed column keeps its index and so lands on the next column. If it
  // was on the last of 5 columns, index 4, SetColCount clamps it to 3.
  if (index < Current.X) --Current.X;
  if (index < Anchor.X) --Anchor.X;
  if (Ed.Col > index) --Ed.Col;
  SetColCount(FColCount - 1);
  if (reshow) EditorShow(false);
  Invalidate();
  // The event comes last, when counts, records and editor agree again and a handler may query the
  // grid.
  if (widthsChange && OnColWidthsChanged) OnColWidthsChanged(this);
}

void TCellGridModel::RemoveRow(int index) {
  ++FContentVersion;
  if (index < FFixedRows || index >= FRowCount || FFixedRows + 1 == FRowCount) return;
  RowsChanging(index);
  bool reshow = false;
  if (EditorVisible()) {
    if (Ed.Row == index) {
      HideEditor();
    } else if (Ed.Row > index) {
      EditorHide();
      reshow = true;
    }
  }
  EraseIfReaching(PropRow, index);
  for (auto& column : PropCell) EraseIfReaching(column, index);
  for (auto& column : HintCell) EraseIfReaching(column, index);
  EraseIfReaching(FFileRecords, index);
  // As in RemoveCol, the texts are moved to the end and cleared there before SetRowCount gives the
  // row up.
  Text.MoveRow(index, FRowCount - 1);
  Text.ClearRowTexts(FRowCount - 1);
  if (index < Current.Y) --Current.Y;
  if (index < Anchor.Y) --Anchor.Y;
  if (Ed.Row > index) --Ed.Row;
  SetRowCount(FRowCount - 1);
  if (reshow) EditorShow(false);
  Invalidate();
}

void TCellGridModel::RemoveRows(std::vector<char> remove, bool keepLines) {
  CellsReplaced();
  // A short list is padded with 0, which keeps the rows it does not mention, and extra entries are
  // cut off. The list is a copy, so the corrections below do not reach the caller.
  remove.resize(FRowCount, 0);
  int removed = 0;
  for (int r = 0; r < FRowCount; ++r) {
    if (r < FFixedRows) remove[r] = 0;
    removed += remove[r] != 0;
  }
  // Removing row by row stops at the last non-fixed row: the topmost one stays.
  if (removed > 0 && removed == FRowCount - FFixedRows) {
    remove[FFixedRows] = 0;
    --removed;
  }
  if (removed == 0) return;
  // Rows above an index that go, which is how far that index moves up.
  std::vector<int> before(FRowCount + 1, 0);
  // Removing rows 1 and 3 of 5 gives 0 0 1 1 2 2, so row 4 becomes 2. A removed row maps to the
  // kept row after it: 3 also becomes 2. If none follows, SetRowCount clamps the current cell.
  for (int r = 0; r < FRowCount; ++r) before[r + 1] = before[r] + (remove[r] != 0);
  auto shifted = [&](int row) { return row >= 0 && row < FRowCount ? row - before[row] : row; };

  bool reshow = false;
  if (EditorVisible()) {
    if (Ed.Row >= 0 && Ed.Row < FRowCount && remove[Ed.Row]) {
      HideEditor();
    } else {
      EditorHide();
      reshow = true;
    }
  }
  CompactRows(PropRow, remove);
  for (auto& column : PropCell) CompactRows(column, remove);
  for (auto& column : HintCell) CompactRows(column, remove);
  // Must come before FFileRecords is compacted, while the entries of the removed rows are still in
  // their places.
  if (keepLines) KeepRemovedLines(remove);
  CompactRows(FFileRecords, remove);
  Text.RemoveRows(remove);
  Current.Y = shifted(Current.Y);
  Anchor.Y = shifted(Anchor.Y);
  Ed.Row = shifted(Ed.Row);
  SetRowCount(FRowCount - removed);
  if (reshow) EditorShow(false);
  Invalidate();
}

void TCellGridModel::ExchangeRows(int a, int b) {
  ++FContentVersion;
  if (a == b) return;
  // Everything above the upper of the two rows stays as it was.
  RowsChanging(std::min(a, b));
  const bool reshow = EditorVisible() && (Ed.Row == a || Ed.Row == b);
  if (reshow) EditorHide();
  ExchangeInSparse(PropRow, a, b);
  for (auto& column : PropCell) ExchangeInSparse(column, a, b);
  for (auto& column : HintCell) ExchangeInSparse(column, a, b);
  ExchangeInSparse(FFileRecords, a, b);
  Text.ExchangeRows(a, b);
  // The current cell goes along with the content it stood on.
  if (Current.Y == a)
    Current.Y = b;
  else if (Current.Y == b)
    Current.Y = a;
  if (reshow) EditorShow(true);
  Invalidate();
}

void TCellGridModel::ExchangeCols(int a, int b) {
  ++FContentVersion;
  if (a == b) return;
  CellsReplaced();
  const bool reshow = EditorVisible() && (Ed.Col == a || Ed.Col == b);
  if (reshow) EditorHide();
  ExchangeInSparse(PropCol, a, b);
  ExchangeInSparse(PropCell, a, b);
  ExchangeInSparse(HintCell, a, b);
  // If both columns are covered the entries are swapped. If just one is, the list is padded with
  // -1 first: with 3 entries, exchanging 1 and 5 leaves -1 at 1 and puts the old entry at 5. If
  // neither is, there is nothing to exchange.
  if (static_cast<size_t>(std::max(a, b)) < FFileColumns.size()) {
    std::swap(FFileColumns[static_cast<size_t>(a)], FFileColumns[static_cast<size_t>(b)]);
  } else if (static_cast<size_t>(std::min(a, b)) < FFileColumns.size()) {
    FFileColumns.resize(static_cast<size_t>(std::max(a, b)) + 1, -1);
    std::swap(FFileColumns[static_cast<size_t>(a)], FFileColumns[static_cast<size_t>(b)]);
  }
  Text.ExchangeColumns(a, b);
  if (Current.X == a)
    Current.X = b;
  else if (Current.X == b)
    Current.X = a;
  if (reshow) EditorShow(true);
  Invalidate();
}

void TCellGridModel::MoveColumn(int from, int to) {
  ++FContentVersion;
  if (from == to || from < 0 || to < 0 || from >= FColCount || to >= FColCount) return;
  CellsReplaced();
  if (Ed.Col == from)
    Ed.Col = to;
  else if (to < from && Ed.Col == to)
    Ed.Col = to + 1;
  MoveEntry(PropCol, from, to);
  MoveEntry(PropCell, from, to);
  MoveEntry(HintCell, from, to);
  if (static_cast<size_t>(std::min(from, to)) < FFileColumns.size()) {
    // The padding is done here with -1 because MoveEntry would pad with 0, which is a different
    // value from the -1 given to new columns.
    if (static_cast<size_t>(std::max(from, to)) >= FFileColumns.size())
      FFileColumns.resize(static_cast<size_t>(std::max(from, to)) + 1, -1);
    MoveEntry(FFileColumns, from, to);
  }
  Text.MoveColumn(from, to);
  // An empty list means that every column has the default width, so moving one changes no width.
  if (!FColWidths.empty()) {
    // Padded with -1 before MoveEntry for the same reason: its 0 would be a stored width and make
    // the columns vanish.
    if (std::max(from, to) >= static_cast<int>(FColWidths.size()))
      FColWidths.resize(std::max(from, to) + 1, -1);
    MoveEntry(FColWidths, from, to);
  }
  Current.X = MovedIndex(Current.X, from, to);
  Anchor.X = MovedIndex(Anchor.X, from, to);
  Invalidate();
  // Moving a column changes what fits in the view only if some widths are stored.
  if (!FColWidths.empty()) ScrollRangeChanged();
}

void TCellGridModel::MoveRow(int from, int to) {
  ++FContentVersion;
  if (from == to || from < 0 || to < 0 || from >= FRowCount || to >= FRowCount) return;
  RowsChanging(std::min(from, to));
  if (Ed.Row == from)
    Ed.Row = to;
  else if (to < from && Ed.Row == to)
    Ed.Row = to + 1;
  MoveEntry(PropRow, from, to);
  for (auto& column : PropCell) MoveEntry(column, from, to);
  for (auto& column : HintCell) MoveEntry(column, from, to);
  // Moved only when the list reaches one of the two rows. Empty records are the right padding
  // here, so MoveEntry can do it alone.
  if (static_cast<size_t>(std::min(from, to)) < FFileRecords.size()) MoveEntry(FFileRecords, from, to);
  Text.MoveRow(from, to);
  if (!FRowHeights.empty()) {
    // As with the widths, -1 keeps the padded rows at the default height where 0 would hide them.
    if (std::max(from, to) >= static_cast<int>(FRowHeights.size()))
      FRowHeights.resize(std::max(from, to) + 1, -1);
    MoveEntry(FRowHeights, from, to);
  }
  Current.Y = MovedIndex(Current.Y, from, to);
  Anchor.Y = MovedIndex(Anchor.Y, from, to);
  Invalidate();
  if (!FRowHeights.empty()) ScrollRangeChanged();
}

void TCellGridModel::ClearCells() {
  // Empties the texts and resets what was remembered about the file along with them. Counts,
  // sizes, property records and hints stay.
  CellsReplaced();
  FFileEncoding = TTextFileEncoding::Utf8;
  FFileDelimiter = ',';
  FFileTrailingFields = 0;
  FFileTextFields = 0;
  FFileWidestRecord = 0;
  FUndecodedTexts.clear();
  FFileChoice = TDelimiterChoice();
  FFileRecordText.clear();
  FFileRecords.clear();
  FFileEndLines.clear();
  FFileRecordsKept = false;
  FFileSemicolonLines = false;
  FFileColumns.clear();
  FFileExtension.clear();
  FCutLine = -1;
  FCutColumns = kMaxDataColumns;
  FFileHeaderShown.clear();
  FFileHeaderRead.clear();
  Text.ClearTexts();
  Invalidate();
}

TSize TCellGridModel::CellTextExtent(int col, int row) const {
  // Measures the text as it is shown, in the font the cell resolves to, so a font set for a cell,
  // column or row counts in the column width.
  const std::string_view text = ShownCellText(Text.Get(col, row));
  TSize e = GetMetrics().TextExtent(CellFont(col, row).ToFont(), std::string(text));
  e.cx += 4;
  e.cy += 4;
  // The 4 added above is margin. An extent that was 0 before it goes back to 0, while a text 30
  // wide keeps 34.
  if (e.cx <= 4) e.cx = 0;
  if (e.cy <= 4) e.cy = 0;
  return e;
}

void TCellGridModel::AutoSizeCol(int index) {
  if (index < 0 || index >= FColCount) return;
  int widest = 0;
  for (int r = 0; r < FRowCount; ++r) {
    if (Text.Get(index, r).empty()) continue;  // an empty cell measures 0 wide
    widest = std::max(widest, CellTextExtent(index, r).cx);
  }
  // A column without texts ends at width 0.
  SetColWidths(index, std::min(widest, AutoSizeLimit(index)));
}

int TCellGridModel::AutoSizeLimit(int col) const {
  // Fixed columns have no limit, nor has any column while the client width is not known yet.
  if (col < FFixedCols || FClientWidth <= 0) return std::numeric_limits<int>::max();
  // The limit is the room beside the fixed columns. A client width of 400, one fixed column of 50
  // and lines of 1 leave 400 - 1 - 51 = 348, so the widest column can still be shown whole.
  int64_t room = int64_t{FClientWidth} - LineWidthIf(FOptions & goVertLine, FGridLineWidth);
  for (int c = 0; c < FFixedCols; ++c)
    room -= int64_t{ColWidths(c)} + LineWidthIf(FOptions & goFixedVertLine, FGridLineWidth);
  // A view narrower than its fixed columns still leaves a column some width.
  return int(std::max<int64_t>(room, FDefaultColWidth));
}

void TCellGridModel::AutoSizeColumns() {
  // The scroll range is settled once, for the widths all columns end with.
  BeginUpdate();
  // Measuring may throw. Without the matching EndUpdate, UpdateDepth would stay above 0 and hold
  // back repaints and scroll updates for good.
  try {
    // The fixed columns first: the others' limit is the room they leave.
    for (int c = std::min(FFixedCols, FColCount) - 1; c >= 0; --c) AutoSizeCol(c);
    // The limit depends on the fixed columns alone, which are done by now, so the order among
    // these does not affect the widths.
    for (int c = FColCount - 1; c >= FFixedCols; --c) AutoSizeCol(c);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// --- Misc ------------------------------------------------------------------------------

size_t TCellGridModel::MemoryBytes() const {
  // An estimate based on capacity, the memory really reserved, not on size. FTabStops is divided
  // by 8 as it packs one flag to a bit.
  size_t n = Text.MemoryBytes() + FColWidths.capacity() * sizeof(int) +
             FRowHeights.capacity() * sizeof(int) + FTabStops.capacity() / 8;
  auto records = [](const TPropList& list) {
    // sizeof does not evaluate its operand, so naming list[0] is fine for an empty list.
    size_t bytes = list.capacity() * sizeof(list[0]);
    for (const auto& p : list)
      if (p) bytes += sizeof(TCellProperties) + (p->Font ? sizeof(TMyFont) : 0) +
                      (p->SelectedFont ? sizeof(TMyFont) : 0) + (p->Brush ? sizeof(TMyBrush) : 0) +
                      (p->SelectedBrush ? sizeof(TMyBrush) : 0);
    return bytes;
  };
  n += records(PropCol) + records(PropRow) + records(PropFixedCol) + records(PropFixedRow);
  for (const auto& column : PropCell) n += records(column);
  // Counts the slots for hints, not the hint texts behind them.
  for (const auto& column : HintCell) n += column.capacity() * sizeof(column[0]);
  return n;
}

void TCellGridModel::Invalidate() {
  // Remembered instead of passed on; EndUpdate turns any number of these into one call.
  if (UpdateDepth > 0) {
    InvalidatePending = true;
    return;
  }
  // One request until the next paint: a million cell writes cost one repaint.
  if (RepaintRequested) return;
  RepaintRequested = true;
  DoInvalidate();
}

void TCellGridModel::EndUpdate() {
  // Nested updates just count down. The test keeps an unmatched call from taking the depth below
  // 0, where later updates would no longer hold anything back.
  if (UpdateDepth > 0) --UpdateDepth;
  if (UpdateDepth == 0) {
    // The current cell and the scroll position are brought into range before the repaint is
    // requested, so painting sees settled values.
    ClampCurrent();
    ScrollRangeChanged();
    if (InvalidatePending) {
      // Cleared first, so that a request from this point on belongs to the next update.
      InvalidatePending = false;
      Invalidate();
    }
  }
}

TFontMetrics& TCellGridModel::GetMetrics() const {
  // Lets texts be measured before any Metrics is assigned. The object is created on first use and
  // shared by all grids.
  static TFixedFontMetrics fallback;
  return Metrics ? *Metrics : fallback;
}
