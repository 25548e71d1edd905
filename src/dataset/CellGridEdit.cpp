// In-place editing, navigation, keys, mouse, focus, hints, clipboard and
// sorting of the grid.
#include <algorithm>

#include "CellGridModel.h"
#include "DelimitedText.h"
#include "ModalUI.h"
#include "Streams.h"

namespace {
constexpr char32_t CharEnter = 13;
constexpr char32_t CharEscape = 27;
constexpr char32_t CharTab = 9;
constexpr char32_t CharBackspace = 8;
// How near a column's or row's edge a press starts sizing it, in pixels.
constexpr int SizingMargin = 3;

T_nextcell Reversed(T_nextcell d) {
  switch (d) {
    case nc_rightdown: return nc_leftup;
    case nc_leftup: return nc_rightdown;
    case nc_downright: return nc_upleft;
    case nc_upleft: return nc_downright;
    case nc_leftdown: return nc_rightup;
    case nc_rightup: return nc_leftdown;
    case nc_downleft: return nc_upright;
    case nc_upright: return nc_downleft;
  }
  return d;
}

// The number of line ends of a text: CR LF, a lone LF and a lone CR each
// count one, as the paste splits lines.
int CountLineEnds(std::string_view text) {
  int k = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      ++k;
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (text[i] == '\n') {
      ++k;
    }
  }
  return k;
}

// A pasted text: its lines, taken as records of TAB-separated fields. A
// spreadsheet puts a cell that holds a TAB, a line end or a quote in double
// quotes, its quotes doubled; such a field is read as the delimited reader
// reads a quoted field (its TABs and line ends become blanks, as a cell
// holds neither). A text whose quotes do not close is no spreadsheet's:
// it is taken as it stands, every TAB and line end separating.
class TPastedText {
public:
  explicit TPastedText(std::string_view text) : Lines(std::string(text)) {
    if (text.find('"') == std::string_view::npos) return;
    bool inside = false;
    for (int k = 0; k < Lines.Count(); ++k) inside = EndsInsideQuotes(Lines.Line(k), inside, '\t');
    Quoted = !inside;
  }
  // Calls onRecord(text) for each record (a line, or the lines a quoted
  // field spans), in order.
  template <class OnRecord>
  void ForEachPastedRecord(OnRecord&& onRecord) const {
    ForEachRecord(Lines, 0, Lines.Count(), '\t', Quoted, [&](int, std::string_view record) {
      onRecord(record);
      return true;
    });
  }
  // The TABs and line ends that separate fields and records.
  void CountSeparators(long long& tabs, long long& lineEnds, std::string_view text) const {
    tabs = std::count(text.begin(), text.end(), '\t');
    lineEnds = CountLineEnds(text);
    if (!Quoted) return;
    tabs = 0;
    ForEachPastedRecord([&](std::string_view record) {
      tabs += CountCommaFields(record, '\t');
      lineEnds -= CountLineEnds(record);
    });
  }
  // Calls field(text) for each field of a record, in order.
  template <class OnField>
  void ForEachField(std::string_view record, OnField&& onField) const {
    std::string scratch;
    for (size_t pos = 0;;) {
      if (!Quoted) {
        const size_t tab = record.find('\t', pos);
        onField(record.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos));
        if (tab == std::string_view::npos) return;
        pos = tab + 1;
        continue;
      }
      const TCsvField field = ReadCommaField(record, pos, scratch, '\t');
      onField(field.Text);
      if (field.Next > record.size()) return;
      pos = field.Next;
    }
  }

private:
  TTextLines Lines;
  bool Quoted = false;
};
}  // namespace

namespace {
// A pasted field as a cell holds it. A spreadsheet's quoted cell brings its
// TABs and line ends along ("2.5" copied with a line break after it),
// which no cell can hold (the data are saved TAB-separated, a row a line)
// and which left a number "not numeric": they become blanks, and the
// blanks they leave at the ends go.
std::string PastedCell(std::string_view field) {
  if (field.find_first_of("\t\r\n") == std::string_view::npos) return std::string(field);
  std::string cell = WithoutFieldBreaks(std::string(field));
  const size_t first = cell.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return cell.substr(first, cell.find_last_not_of(' ') - first + 1);
}

// The field of a text that holds one value (TCellGridModel::SingleValue).
std::string PastedSingleField(std::string_view text) {
  std::string field;
  bool first = true;
  const TPastedText pasted(text);
  pasted.ForEachPastedRecord([&](std::string_view record) {
    if (first) pasted.ForEachField(record, [&](std::string_view f) { field = f; });
    first = false;
  });
  return field;
}
}  // namespace

// --- Messages --------------------------------------------------------------------------

void TCellGridModel::PostGridMessage(int message, int col, int row) {
  Posted.emplace_back(message, col, row);
  MessagesPosted();
}

void TCellGridModel::DispatchPostedMessages() {
  while (!Posted.empty()) {
    const auto [message, col, row] = Posted.front();
    Posted.pop_front();
    HandleGridMessage(message, col, row);
  }
}

void TCellGridModel::HandleGridMessage(int message, int col, int row) {
  const bool valid = col >= 0 && row >= 0;
  switch (message) {
    case gmCancelEdit:
      FEditing = false;
      Ed.Started = false;
      if (valid && OnCancelEdit) OnCancelEdit(this, col, row);
      break;
    case gmEditEnter: {
      const bool typed = EditTyped() && Ed.Col == col && Ed.Row == row;
      EndOfEdit(col, row);
      NextCellAfterEnter(col, row, typed);
      break;
    }
    case gmEditLeft: EndOfEdit(col, row); break;
    case gmEditBegin:
      if (valid && OnBeforeEdit) OnBeforeEdit(this, col, row);
      FEditing = true;
      break;
    case gmRestoreEditor: {
      // A click since the focus came back chose the cell and its selection.
      if (!SelRemembered) break;
      SelRemembered = false;
      ShowEditor();
      const bool sameEdit = SelCellRemembered.X < 0 || (SelCellRemembered.X == Ed.Col &&
                                                        SelCellRemembered.Y == Ed.Row &&
                                                        EditorText() == SelTextRemembered);
      if (EditorVisible() && sameEdit) EditorSetSelection(SelStartRemembered, SelLengthRemembered);
      break;
    }
    default: break;
  }
}

// --- Editor -----------------------------------------------------------------------------

void TCellGridModel::SetEditorMode(bool value) {
  if (value)
    ShowEditor();
  else
    HideEditor();
}

void TCellGridModel::ShowEditor() {
  FEditorMode = true;
  UpdateEdit();
}

void TCellGridModel::HideEditor() {
  FEditorMode = false;
  if (EditorVisible()) EditorHide();
}

bool TCellGridModel::CanEditShow() {
  if ((FOptions & goAlwaysShowEditor) && !FEditorMode) FEditorMode = true;
  bool result = (FOptions & (goRowSelect | goEditing)) == goEditing && FEditorMode &&
                ((FOptions & goAlwaysShowEditor) || GridFocused());
  if (FEditorCreated && (Ed.Col != Current.X || Ed.Row != Current.Y)) {
    if (Ed.Col >= 0 && Ed.Row >= 0) PostGridMessage(gmEditLeft, Ed.Col, Ed.Row);
    Ed.Started = false;
  }
  if (!Designing()) result = result && CellEditable(Current.X, Current.Y);
  if (result) {
    FEditorCreated = true;
    Ed.Alignment = CellAlignment(Current.X, Current.Y);
    Ed.Col = Current.X;
    Ed.Row = Current.Y;
    Ed.Multiline = FEditMultiline;
    if (!Ed.Started) {
      Ed.Started = true;
      Ed.Typed = false;
      HandleGridMessage(gmEditBegin, Current.X, Current.Y);
      // Every cell inside the grid remembers its text, so Escape never
      // writes another cell's text into it.
      if (Current.X >= 0 && Current.Y >= 0 && Current.X < FColCount && Current.Y < FRowCount)
        Ed.StartText = Cells(Current.X, Current.Y);
    }
    PostGridMessage(gmEditorShown, Current.X, Current.Y);
  } else {
    Ed.Col = -1;
    Ed.Row = -1;
    FEditorMode = false;
  }
  return result;
}

void TCellGridModel::UpdateEdit() {
  const bool wasVisible = EditorVisible();
  const int oldCol = Ed.Col, oldRow = Ed.Row;
  if (CanEditShow()) {
    const bool load = !wasVisible || oldCol != Ed.Col || oldRow != Ed.Row;
    if (load) Ed.CaretByClick = false;
    EditorShow(load);
    if (load && !FSelectEditText) EditorSetSelection(static_cast<int>(EditorText().size()), 0);
  } else if (wasVisible) {
    EditorHide();
  }
}

void TCellGridModel::SetEditText(int col, int row, const std::string& value) {
  SetCells(col, row, value);
  WidenColToText(col, row);
  if (OnSetEditText) OnSetEditText(this, col, row, value);
}

void TCellGridModel::EditorTextEdited(const std::string& value) {
  if (Ed.Col < 0 || Ed.Row < 0) return;
  Ed.Typed = true;
  SetEditText(Ed.Col, Ed.Row, value);
}

void TCellGridModel::EndOfEdit(int col, int row) {
  FEditing = false;
  Ed.Started = false;
  if (col < 0 || row < 0) return;
  bool ok = true;
  if (OnValidateEdit) OnValidateEdit(this, col, row, ok);
  if (ok) {
    if (OnAfterEdit) OnAfterEdit(this, col, row);
    return;
  }
  // Back into the cell. The text the cell had when the edit began stays
  // the one Escape restores.
  const std::string start = Ed.StartText;
  FocusCell(col, row, true);
  ShowEditor();
  if (Ed.Col == col && Ed.Row == row) Ed.StartText = start;
  FEditing = true;
}

bool TCellGridModel::EditTyped() const {
  // A value retyped as it was is typed all the same: at the last row the
  // next value would otherwise replace it.
  return Ed.Started && Ed.Col >= 0 && Ed.Row >= 0 && (Ed.Typed || Text.Get(Ed.Col, Ed.Row) != Ed.StartText);
}

bool TCellGridModel::RowAfterLastForTyping(int col) {
  if (!EditTyped()) {
    EndEdit(false);
    return false;
  }
  InsertRow(FRowCount);
  TypingRowAdded(col);
  return true;
}

void TCellGridModel::TypingRowAdded(int col) {
  FTypingRow = FRowCount - 1;
  FTypingRowBlankVersion = ~uint64_t(0);
  if (OnRowAdded) OnRowAdded(this, col, FTypingRow);
}

bool TCellGridModel::TypingRowBlank() const {
  if (FTypingRow < FFixedRows || FTypingRow != FRowCount - 1) return false;
  if (FTypingRowBlankVersion != FContentVersion) {
    FTypingRowBlank = true;
    for (int c = FFixedCols; c < FColCount && FTypingRowBlank; ++c) FTypingRowBlank = Text.Get(c, FTypingRow).empty();
    FTypingRowBlankVersion = FContentVersion;
  }
  return FTypingRowBlank;
}

int TCellGridModel::DataRowCount() const { return TypingRowBlank() ? FRowCount - 1 : FRowCount; }

void TCellGridModel::TakeBackTypingRow() {
  if (!TypingRowBlank()) {
    FTypingRow = -1;
    return;
  }
  const int row = FTypingRow;
  FTypingRow = -1;
  // Its edit, if any, goes with it: nothing was typed.
  if (Ed.Row == row) {
    Ed.Col = -1;
    Ed.Row = -1;
    Ed.Started = false;
  }
  RemoveRow(row);
}

void TCellGridModel::NextCellAfterEnter(int col, int row, bool typed) {
  if (!FAutoEditNextCell || FEditing || col < 0 || row < 0) return;
  int c = Current.X, r = Current.Y;
  const bool downward = FNextCellEdit == nc_downright || FNextCellEdit == nc_downleft;
  // Enter at the end of a record typed with Tab starts the next record in
  // the column the record began in, its last field typed or left blank:
  // staying on a blank last field (or going down its column), the next
  // record's first value went into that field.
  const bool tabRun = downward && FTabRunRow == r && FTabRunCol >= FFixedCols && FTabRunCol < FColCount &&
                      !(r == FTypingRow && TypingRowBlank());
  if (tabRun) c = FTabRunCol;
  FTabRunRow = FTabRunCol = -1;
  if (downward && r == FRowCount - 1) {
    // Enter never leaves the last row for the top of a column, where the
    // next value would replace one out of sight: a value typed here (or a
    // record typed with Tab) gets a new row below (as a paste past the end
    // adds rows), an untouched cell stays selected.
    if (!typed && !tabRun) return;
    InsertRow(FRowCount);
    r = FRowCount - 1;
    TypingRowAdded(c);
  } else if (tabRun) {
    ++r;
  } else {
    NextEditableCell(c, r);
  }
  if (c == -1 && r == -1) return;
  Ed.Col = -1;
  Ed.Row = -1;
  FocusCell(c, r, true);
  ShowEditor();
  FEditing = true;
}

void TCellGridModel::EndEdit(bool cancel) {
  FEditing = false;
  if (!EditorVisible()) return;
  if (cancel) {
    char32_t key = CharEscape;
    EditorKeyPress(key);
  } else {
    HideEditor();
    EndOfEdit(Current.X, Current.Y);
  }
}

// --- Next cell ----------------------------------------------------------------------------

void TCellGridModel::NextCell(T_nextcell direction, T_lastcell endRule, int& col, int& row) {
  const int C = FColCount, R = FRowCount, FC = FFixedCols, FR = FFixedRows;
  bool past = false;
  switch (direction) {
    case nc_rightdown:
      if (++col >= C) {
        col = FC;
        ++row;
      }
      past = row >= R;
      break;
    case nc_downright:
      if (++row >= R) {
        row = FR;
        ++col;
      }
      past = col >= C;
      break;
    case nc_leftdown:
      if (--col < FC) {
        col = C - 1;
        ++row;
      }
      past = row >= R;
      break;
    case nc_downleft:
      if (++row >= R) {
        row = FR;
        --col;
      }
      past = col < FC;
      break;
    case nc_leftup:
      if (--col < FC) {
        col = C - 1;
        --row;
      }
      past = row < FR;
      break;
    case nc_upleft:
      if (--row < FR) {
        row = R - 1;
        --col;
      }
      past = col < FC;
      break;
    case nc_rightup:
      if (++col >= C) {
        col = FC;
        --row;
      }
      past = row < FR;
      break;
    case nc_upright:
      if (--row < FR) {
        row = R - 1;
        ++col;
      }
      past = col >= C;
      break;
  }
  if (!past) return;
  col = -1;
  row = -1;
  switch (endRule) {
    case lc_newcolrow:
      switch (direction) {
        case nc_rightdown: InsertRow(R); col = FC; row = FRowCount - 1; break;
        case nc_leftdown: InsertRow(R); col = C - 1; row = FRowCount - 1; break;
        case nc_rightup: InsertRow(FR); col = FC; row = FR; break;
        case nc_leftup: InsertRow(FR); col = C - 1; row = FR; break;
        case nc_downright: InsertCol(C); col = FColCount - 1; row = FR; break;
        case nc_downleft: InsertCol(FC); col = FC; row = FR; break;
        case nc_upright: InsertCol(C); col = FColCount - 1; row = R - 1; break;
        case nc_upleft: InsertCol(FC); col = FC; row = R - 1; break;
      }
      break;
    case lc_stop: break;
    case lc_first:
      switch (direction) {
        case nc_rightdown:
        case nc_downright: col = FC; row = FR; break;
        case nc_leftdown:
        case nc_downleft: col = C - 1; row = FR; break;
        case nc_leftup:
        case nc_upleft: col = C - 1; row = R - 1; break;
        case nc_rightup:
        case nc_upright: col = FC; row = R - 1; break;
      }
      break;
    case lc_exit: FocusNextControl(); break;
  }
}

void TCellGridModel::NextEditableCell(int& col, int& row) {
  const int startCol = col, startRow = row;
  const int cols = FColCount, rows = FRowCount;
  // A grid without an editable cell that the steps can reach would cycle
  // forever; no walk needs more steps than there are cells.
  const long long limit = static_cast<long long>(cols) * rows + 1;
  for (long long step = 0; step < limit; ++step) {
    NextCell(FNextCellEdit, FAfterLastCellEdit, col, row);
    if (FColCount != cols || FRowCount != rows) return;
    if (col == startCol && row == startRow) return;
    if (col == -1 && row == -1) return;
    if (CellEditable(col, row)) return;
  }
}

// --- Keys ---------------------------------------------------------------------------------------

void TCellGridModel::TabKey(unsigned shift) {
  const T_nextcell d = (shift & ssShift) ? Reversed(FNextCellTab) : FNextCellTab;
  const int startCol = Current.X, startRow = Current.Y;
  // A value typed in the last cell is never left for the first one, where
  // the next value would replace another out of sight: past the last row
  // it gets a new row (as a paste past the end adds rows). With the new-row
  // rule every Tab past the last cell starts the next record, a blank last
  // field too: staying put, the next record's first value went into it.
  const bool downward = d == nc_rightdown || d == nc_leftdown;
  const bool rowAfterLast = downward && (EditTyped() || FAfterLastCellTab == lc_newcolrow);
  // Backwards the new-row rule would insert a row above the data: it stops.
  T_lastcell endRule = rowAfterLast ? lc_newcolrow : FAfterLastCellTab;
  if (!downward && endRule == lc_newcolrow) endRule = lc_stop;
  // The row added for typing, still blank, is the next record already: its
  // first cell follows its last, no second blank row below it.
  const bool blankTypingRow = rowAfterLast && startRow == FTypingRow && TypingRowBlank();
  if (blankTypingRow) endRule = lc_stop;
  const int rows = FRowCount;
  int c = startCol, r = startRow;
  const long long limit = static_cast<long long>(FColCount) * FRowCount + 1;
  for (long long step = 0; step < limit; ++step) {
    NextCell(d, endRule, c, r);
    if (c == -1 && r == -1) {
      c = blankTypingRow ? (d == nc_rightdown ? FFixedCols : FColCount - 1) : startCol;
      r = startRow;
      if (!blankTypingRow || c == startCol || TabStops(c)) break;
      continue;
    }
    if ((c == startCol && r == startRow) || TabStops(c)) break;
  }
  if (FRowCount != rows) TypingRowAdded(c);
  // The record's Tab run: begun where the first Tab in this row was
  // pressed, or at the first cell of the record Tab moved on to.
  if (r != startRow) {
    FTabRunRow = r;
    FTabRunCol = c;
  } else if (FTabRunRow != startRow) {
    FTabRunRow = startRow;
    FTabRunCol = startCol;
  }
  // Staying, the edit ends, so that the next key starts a new value and
  // never extends this one.
  if (c == startCol && r == startRow) {
    EndEdit(false);
    return;
  }
  FocusCell(c, r, true);
}

bool TCellGridModel::KeyDown(int& key, unsigned shift) {
  if (key == vkReturn && FEditMultiline) return false;
  // A key without a code of its own (punctuation, a blank, a letter beyond
  // A to Z) is heard by the handler but never consumed: its character
  // follows, and opens the editor as a letter or a digit does.
  if (key == 0) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
    return false;
  }
  if (key == vkTab && !(shift & ssAlt) && (FOptions & goTabs)) {
    TabKey(shift);
    key = 0;
    return true;
  }
  if (key == vkInsert && shift == ssShift)
    ClipboardPaste();
  else if (key == vkInsert && shift == ssCtrl)
    ClipboardCopy();
  else if (key == vkDelete && shift == ssShift)
    ClipboardCut();
  if (OnKeyDown) OnKeyDown(this, key, shift);
  if (key == 0) return true;
  NavigateKey(key, shift);
  return key == 0;
}

void TCellGridModel::NavigateKey(int& key, unsigned shift) {
  int c = Current.X, r = Current.Y;
  const int page = std::max(1, VisibleRowCount());
  switch (key) {
    case vkUp: --r; break;
    case vkDown: ++r; break;
    case vkLeft: --c; break;
    case vkRight: ++c; break;
    case vkPrior: r -= page; break;
    case vkNext: r += page; break;
    case vkHome:
      if (shift & ssCtrl)
        r = FFixedRows;
      else
        c = FFixedCols;
      break;
    case vkEnd:
      if (shift & ssCtrl)
        r = FRowCount - 1;
      else
        c = FColCount - 1;
      break;
    case vkF2:
      ShowEditor();
      // F2 starts editing: a click now places the caret.
      if (EditorVisible()) Ed.CaretByClick = true;
      key = 0;
      return;
    default: return;
  }
  // A move by an arrow or a page key ends the record's Tab run.
  FTabRunRow = FTabRunCol = -1;
  // Down past the last row: a value typed there gets a new row to move
  // into; an untouched cell stays, its edit ended.
  if ((key == vkDown || key == vkNext) && !(shift & ssShift) && Current.Y == FRowCount - 1 &&
      r > Current.Y && !RowAfterLastForTyping(c)) {
    key = 0;
    return;
  }
  // Up from the first row: no row is added above it; the edit ends where
  // it is, so that the next key starts a new value.
  if ((key == vkUp || key == vkPrior) && !(shift & ssShift) && Current.Y == FFixedRows && r < Current.Y) {
    EndEdit(false);
    key = 0;
    return;
  }
  c = std::clamp(c, FFixedCols, FColCount - 1);
  r = std::clamp(r, FFixedRows, FRowCount - 1);
  key = 0;
  if (c != Current.X || r != Current.Y) FocusCell(c, r, !(shift & ssShift));
}

void TCellGridModel::KeyUp(int& key, unsigned shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TCellGridModel::BeforeTypedChar(char32_t ch) {
  if (ch != CharBackspace && ch < 32) return;
  if (!(FOptions & goRangeSelect) || (Anchor.X == Current.X && Anchor.Y == Current.Y)) return;
  Anchor = Current;
  Invalidate();
}

bool TCellGridModel::KeyPress(char32_t ch) {
  if ((FOptions & goEditing) && (ch == CharBackspace || ch >= 32)) {
    ShowEditor();
    if (EditorVisible()) return true;
  }
  // Enter on a cell that Tab reached while the grid kept the keys (no
  // editor shown yet, as on a blank last field) ends the record typed with
  // Tab as Enter in the editor does: the next value must not go into this
  // field.
  if (ch == CharEnter && (FOptions & goAlwaysShowEditor) && !EditorVisible() && FTabRunRow == Current.Y &&
      FTabRunRow >= 0) {
    NextCellAfterEnter(Current.X, Current.Y, false);
    return false;
  }
  // The grid's own handling: Enter toggles the editor unless it always shows.
  if (ch == CharEnter && !(FOptions & goAlwaysShowEditor)) {
    if (FEditorMode)
      HideEditor();
    else
      ShowEditor();
  }
  return false;
}

bool TCellGridModel::EditorKeyPress(char32_t& ch) {
  if (Ed.Col < 0 || Ed.Row < 0) return false;
  if (ch == CharEnter) {
    if (!Ed.Multiline) {
      PostGridMessage(gmEditEnter, Ed.Col, Ed.Row);
      KeyPress(CharEnter);
      return false;
    }
    return (FOptions & goEditing) && CellEditable(Ed.Col, Ed.Row);
  }
  if (ch == CharEscape && !Ed.Multiline) {
    const int col = Ed.Col, row = Ed.Row;
    Ed.Typed = false;
    EditorSetText(Ed.StartText);
    SetEditText(col, row, Ed.StartText);
    PostGridMessage(gmCancelEdit, col, row);
    ch = CharEnter;
    KeyPress(CharEnter);
    return false;
  }
  if (ch == CharTab) return false;
  return true;
}

bool TCellGridModel::EditorKeyDown(int key, unsigned shift) {
  if (Ed.Multiline && (key == vkPrior || key == vkNext || key == vkEnd || key == vkHome ||
                       key == vkLeft || key == vkRight || key == vkUp || key == vkDown))
    return false;
  bool toGrid = false;
  switch (key) {
    case vkUp:
    case vkDown:
    case vkPrior:
    case vkNext: toGrid = true; break;
    case vkTab: toGrid = !(shift & ssAlt); break;
    case vkInsert: toGrid = shift == 0 || shift == ssCtrl; break;
    case vkDelete: toGrid = (shift & ssCtrl) != 0; break;
    case vkHome:
    case vkEnd: toGrid = (shift & ssCtrl) != 0; break;
    case vkLeft:
    case vkRight: {
      // With the editor always showing, the arrows leave the text at its ends.
      const int len = static_cast<int>(EditorText().size());
      const bool atEnd = key == vkLeft ? EditorSelStart() == 0 && EditorSelLength() == 0
                                       : EditorSelStart() == len && EditorSelLength() == 0;
      toGrid = (shift & ssCtrl) || ((FOptions & goAlwaysShowEditor) && atEnd);
      break;
    }
    default: break;
  }
  if (!toGrid) return false;
  int k = key;
  KeyDown(k, shift);
  return true;
}

// --- Mouse ---------------------------------------------------------------------------------------

void TCellGridModel::MouseDown(TMouseButton button, unsigned shift, int x, int y) {
  if (button != TMouseButton::mbLeft) return;
  const TPoint cell = MouseCoord(x, y);
  // Sizing starts on the edge of a column in the fixed rows, or of a row in
  // the fixed columns.
  SizingIndex = -1;
  if (cell.X >= 0 && cell.Y >= 0) {
    const TRect r = CellRect(cell.X, cell.Y);
    if ((FOptions & goColSizing) && cell.Y < FFixedRows) {
      if (x >= r.Right - SizingMargin) SizingIndex = cell.X;
      else if (x < r.Left + SizingMargin && cell.X > 0 && cell.X != FLeftCol) SizingIndex = cell.X - 1;
      SizingCols = true;
    }
    if (SizingIndex < 0 && (FOptions & goRowSizing) && cell.X < FFixedCols) {
      if (y >= r.Bottom - SizingMargin) SizingIndex = cell.Y;
      else if (y < r.Top + SizingMargin && cell.Y > 0 && cell.Y != FTopRow) SizingIndex = cell.Y - 1;
      SizingCols = false;
    }
  }
  if (SizingIndex >= 0) {
    SizingMouse = true;
    SizingOrigin = SizingCols ? x : y;
    SizingStart = SizingCols ? ColWidths(SizingIndex) : RowHeights(SizingIndex);
    return;
  }
  if (cell.X < 0 || cell.Y < 0) return;
  FTabRunRow = FTabRunCol = -1;
  const bool fixedCol = cell.X < FFixedCols;
  const bool fixedRow = cell.Y < FFixedRows;
  if (fixedCol && !fixedRow) {
    if (OnFixedRowClick) OnFixedRowClick(this, cell.X, cell.Y);
  } else if (fixedRow && !fixedCol) {
    if (OnFixedColClick) OnFixedColClick(this, cell.X, cell.Y);
  }
  if (fixedCol || fixedRow) return;
  // A click selects as every click does, whatever the editor held when
  // the focus last left.
  SelRemembered = false;
  const bool sameCell = cell.X == Current.X && cell.Y == Current.Y;
  SelectingMouse = true;
  FocusCell(cell.X, cell.Y, !(shift & ssShift));
  if (sameCell && (FOptions & goEditing)) ShowEditor();
}

bool TCellGridModel::EditorMousePress() {
  if (Ed.CaretByClick || Ed.Typed || !EditorVisible()) return false;
  const int length = static_cast<int>(EditorText().size());
  if (EditorSelStart() != 0 || EditorSelLength() != length) return false;
  EditorSetSelection(0, -1);
  return true;
}

void TCellGridModel::MouseMove(unsigned shift, int x, int y) {
  (void)shift;
  if (SizingMouse) {
    const int size = std::max(0, SizingStart + (SizingCols ? x : y) - SizingOrigin);
    if (SizingCols)
      SetColWidths(SizingIndex, size);
    else
      SetRowHeights(SizingIndex, size);
    return;
  }
  const TPoint cell = MouseCoord(x, y);
  if (HintCellPos.X >= 0 && (cell.X != HintCellPos.X || cell.Y != HintCellPos.Y)) {
    HintCellPos = TPoint{-1, -1};
    CancelHint();
  }
  if (SelectingMouse && (FOptions & goRangeSelect) && cell.X >= FFixedCols && cell.Y >= FFixedRows &&
      (cell.X != Current.X || cell.Y != Current.Y))
    MoveCurrent(cell.X, cell.Y, false, true);
}

void TCellGridModel::MouseUp(TMouseButton button, unsigned shift, int x, int y) {
  SizingMouse = false;
  SelectingMouse = false;
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
  if (FAutoAdjustLastCol) AdjustLastCol();
}

void TCellGridModel::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TCellGridModel::MouseLeave() {
  HintCellPos = TPoint{-1, -1};
  if (OnMouseOut) OnMouseOut(this);
}

bool TCellGridModel::CellHintAt(int x, int y, std::string& text, THintInfo& info) {
  if (!FShowCellHints) return false;
  const TPoint cell = MouseCoord(x, y);
  if (cell.X < 0 || cell.Y < 0) return false;
  HintCellPos = cell;
  const TRect r = CellRect(cell.X, cell.Y);
  info.HintPos = TPoint{r.Left, r.Bottom + 6};
  info.CursorRect = r;
  text = CellHint(cell.X, cell.Y);
  bool canShow = true;
  if (OnShowHintCell) OnShowHintCell(this, cell.X, cell.Y, text, canShow, info);
  return canShow && !text.empty();
}

// --- Focus ---------------------------------------------------------------------------------------

bool TCellGridModel::FocusLeaving() {
  if (FEditorMode && EditorVisible()) {
    SelRemembered = true;
    SelCellRemembered = TPoint{Ed.Col, Ed.Row};
    SelTextRemembered = EditorText();
    SelStartRemembered = EditorSelStart();
    SelLengthRemembered = EditorSelLength();
    EndEdit(false);
    if (FEditing) {
      SetFocusToGrid();
      return true;
    }
  }
  if (OnExit) OnExit(this);
  FEditorMode = false;
  return false;
}

void TCellGridModel::FocusEntered() {
  if (SelRemembered && (FOptions & goAlwaysShowEditor)) {
    PostGridMessage(gmRestoreEditor, Current.X, Current.Y);
  } else {
    SelRemembered = false;
    UpdateEdit();
  }
  Invalidate();
}

void TCellGridModel::HiddenWithEditorOpen() {
  // Left open, the editor came back with the page as a plain-looking cell,
  // and the next click put the caret where it landed in the old text, so
  // the value typed went into the old one.
  SelRemembered = false;
  FEditorMode = false;
  EditorHide();
  EndOfEdit(Current.X, Current.Y);
}

// --- Clipboard -----------------------------------------------------------------------------------

bool TCellGridModel::ClipboardCopy() {
  if (!EditorFocused()) return CopyMessage();
  if (EditorSelLength() == 0) return false;
  EditorClipboard(TEditorAction::Copy);
  return true;
}

bool TCellGridModel::ClipboardCut() {
  if (!EditorFocused()) return CutMessage();
  if (EditorSelLength() == 0) return false;
  EditorClipboard(TEditorAction::Cut);
  return true;
}

bool TCellGridModel::CopyMessage() {
  // No cell selected (-1): nothing to copy, rather than the whole grid.
  if (!FClipboardToSelection || Selection().Left < 0 || Selection().Top < 0) return false;
  CopyToClipboard('\t', Selection());
  return true;
}

bool TCellGridModel::CutMessage() {
  if (!FClipboardToSelection || !(FOptions & goRangeSelect) || Selection().Left < 0 || Selection().Top < 0)
    return false;
  const TGridRect r = NormaliseExportRect(Selection(), FColCount, FRowCount);
  CopyToClipboard('\t', r);
  for (int row = r.Top; row <= r.Bottom; ++row)
    for (int col = r.Left; col <= r.Right; ++col) {
      if (FRespectEditable && !CellEditable(col, row)) continue;
      SetCells(col, row, "");
    }
  return true;
}

void TCellGridModel::PasteMessage() {
  if (FClipboardToSelection) PasteFromClipboard('\t', Selection());
}

void TCellGridModel::CopyToClipboard(char delimiter, TGridRect rect) {
  const auto stream = ExportToStream(delimiter, rect, true);
  SetClipboardText(stream->DataString());
}

void TCellGridModel::PasteFromClipboard(char delimiter, TGridRect rect) {
  std::optional<std::string> text = GetClipboardText();
  if (!text) return;
  TTextLines lines(std::move(*text));
  ImportLines(lines, delimiter, rect);
}

void TCellGridModel::ClipboardPaste() {
  if (OnPaste && OnPaste(this)) return;
  PasteClipboard();
}

void TCellGridModel::PasteClipboard() {
  const std::optional<std::string> clip = GetClipboardText();
  if (!clip) return;
  std::string_view text = *clip;
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  const int k = CountLineEnds(text);
  // A cell holds no TAB: the data are written TAB-separated, so a TAB in a
  // cell would split it into two fields of a shifted row. Text with TABs
  // fills cells from the edited one, as text with line ends does.
  if (EditorFocused()) {
    if (FEditMultiline || (k == 0 && text.find('\t') == std::string_view::npos)) {
      EditorClipboard(TEditorAction::Paste);
      return;
    }
    if (PasteIntoEditedText(text)) return;
    // The edit ends first, so neither its Escape nor its stale text can
    // later overwrite what the paste puts into the cell.
    EndEdit(false);
  }
  int startCol = FFixedCols;
  int row = 0;
  if (FClipboardToSelection) {
    const TGridRect sel = Selection();
    startCol = sel.Left;
    row = sel.Top;
    // One value (a cell copied) fills every cell of a selection, as
    // spreadsheets do; it was refused as a block of another size.
    if (const std::optional<std::string_view> value = SingleValue(text);
        value && sel.Left >= 0 && sel.Top >= 0 && (sel.Left != sel.Right || sel.Top != sel.Bottom)) {
      const std::string field = PastedCell(PastedSingleField(*value));
      const TGridRect r = NormaliseExportRect(sel, FColCount, FRowCount);
      BeginUpdate();
      for (int rr = r.Top; rr <= r.Bottom; ++rr)
        for (int c = r.Left; c <= r.Right; ++c) SetCells(c, rr, field);
      for (int c = r.Left; c <= r.Right; ++c) WidenColToText(c, r.Top);
      EndUpdate();
      return;
    }
    if (sel.Left != sel.Right || sel.Top != sel.Bottom) {
      // TABs and line ends inside quoted fields separate nothing.
      long long tabs = 0, lineEnds = 0;
      TPastedText(text).CountSeparators(tabs, lineEnds, text);
      const long long h = static_cast<long long>(sel.Bottom) - sel.Top + 1;
      if (tabs != (static_cast<long long>(sel.Right) - sel.Left) * h || lineEnds != h) {
        MessageDlg("Cut and paste sizes are different", TMsgDlgType::mtError, mbOK);
        return;
      }
    }
  }
  PasteLines(text, startCol, row);
}

bool TCellGridModel::EditorPaste() {
  const std::optional<std::string> clip = GetClipboardText();
  if (!clip || FEditMultiline) return false;
  std::string_view text = *clip;
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.find_first_of("\t\r\n") == std::string_view::npos) return false;
  if (PasteIntoEditedText(text)) return true;
  const int col = Ed.Col >= 0 ? Ed.Col : Current.X, row = Ed.Row >= 0 ? Ed.Row : Current.Y;
  EndEdit(false);
  PasteLines(text, col, row);
  return true;
}

std::optional<std::string_view> TCellGridModel::SingleValue(std::string_view text) {
  // One record of one field, its line end (as the grid's copy writes it)
  // or none after it; a quoted field keeps what its quotes hold.
  long long tabs = 0, lineEnds = 0;
  const TPastedText pasted(text);
  pasted.CountSeparators(tabs, lineEnds, text);
  if (tabs != 0 || lineEnds > 1) return std::nullopt;
  if (lineEnds == 1) {
    const size_t end = text.find_last_not_of("\r\n");
    const std::string_view tail = text.substr(end == std::string_view::npos ? 0 : end + 1);
    if (CountLineEnds(tail) != 1) return std::nullopt;  // the line end is not the last thing
  }
  return text;
}

bool TCellGridModel::PasteIntoEditedText(std::string_view text) {
  // The user is working in the text (typed, moved the caret, F2, a
  // double-click): a paste belongs to the text, as in a spreadsheet's
  // cell. An editor untouched since it opened shows a selected cell, and
  // a paste there fills cells from it as on any selected cell.
  if (!EditorFocused() || Ed.Col < 0 || Ed.Row < 0 || !(Ed.CaretByClick || Ed.Typed)) return false;
  if (const std::optional<std::string_view> one = SingleValue(text)) {
    std::string value = PastedSingleField(*one);
    // The editor's own rule for text dropped into it: no TAB or line end.
    for (char& c : value)
      if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    const std::string old = EditorText();
    const size_t start = std::min(old.size(), static_cast<size_t>(std::max(0, EditorSelStart())));
    const size_t length = std::min(old.size() - start, static_cast<size_t>(std::max(0, EditorSelLength())));
    const std::string now = old.substr(0, start) + value + old.substr(start + length);
    EditorSetText(now);
    EditorSetSelection(static_cast<int>(start + value.size()), 0);
    EditorTextEdited(now);
    return true;
  }
  // A block pasted while a value is being edited overwrote the cells to
  // the right and below without a word: it asks first.
  if (ModalUI().MessageDlgDefault("Paste the copied rows and columns over the cells from this one on?",
                                  TMsgDlgType::mtConfirmation, mbYesNo, mbNo) != mrYes)
    return true;
  const int col = Ed.Col, row = Ed.Row;
  EndEdit(false);
  PasteLines(text, col, row);
  return true;
}

void TCellGridModel::WidenColToText(int col, int row) {
  if (!WidenColsToText || col < FFixedCols || col >= FColCount || row < 0 || row >= FRowCount) return;
  const int width = ColWidths(col);
  const int limit = AutoSizeLimit(col);
  if (width >= limit) return;
  const int needed = CellTextExtent(col, row).cx;
  if (needed > width) SetColWidths(col, std::min(needed, limit));
}

void TCellGridModel::PasteLines(std::string_view text, int startCol, int row) {
  if (startCol < 0 || row < 0) return;
  const TPastedText pasted(text);
  BeginUpdate();
  pasted.ForEachPastedRecord([&](std::string_view record) {
    // Every pasted record gets a row, so nothing lands beyond RowCount.
    if (row >= FRowCount) {
      SetRowCount(row + 1);
      if (OnRowAdded) OnRowAdded(this, startCol, row);
    }
    int col = startCol;
    pasted.ForEachField(record, [&](std::string_view field) {
      if (col >= FColCount) SetColCount(col + 1);
      SetCells(col, row, PastedCell(field));
      WidenColToText(col, row);
      ++col;
    });
    ++row;
  });
  EndUpdate();
}

// --- Sorting ---------------------------------------------------------------------------------------

t_relation TCellGridModel::DefaultCompareCol(int key, int a, int b) const {
  const int c = CellView(key, a).compare(CellView(key, b));
  return c < 0 ? rel_less : c == 0 ? rel_equal : rel_greater;
}

t_relation TCellGridModel::DefaultCompareRow(int key, int a, int b) const {
  const int c = CellView(a, key).compare(CellView(b, key));
  return c < 0 ? rel_less : c == 0 ? rel_equal : rel_greater;
}

void TCellGridModel::SortColRow(int key, int first, int last, bool rows, bool ascending) {
  if (SortEntry) SortEntry(key, first, last, rows, ascending);
}

void TCellGridModel::QuickSortColRow(int key, int first, int last, bool rows, bool ascending) {
  const t_relation wanted = ascending ? rel_less : rel_greater;
  auto compare = [&](int i, int j) {
    if (rows) return OnCompareCol ? OnCompareCol(this, key, i, j) : DefaultCompareCol(key, i, j);
    return OnCompareRow ? OnCompareRow(this, key, i, j) : DefaultCompareRow(key, i, j);
  };
  auto exchange = [&](int i, int j) {
    if (rows)
      ExchangeRows(i, j);
    else
      ExchangeCols(i, j);
  };
  // The pivot is the last element of the range.
  auto partition = [&](int lo, int hi) {
    int i = lo, j = hi - 1;
    while (true) {
      while (compare(i, hi) == wanted) ++i;
      while (compare(hi, j) == wanted && j != lo) --j;
      if (i >= j) break;
      exchange(i, j);
      ++i;
      --j;
    }
    exchange(i, hi);
    return i;
  };
  // The smaller side recurses and the larger one loops, so a sorted column
  // cannot exhaust the stack; the two sides are disjoint, so the order in
  // which they are sorted does not change the result.
  std::function<void(int, int)> sort = [&](int lo, int hi) {
    while (hi - lo > 0) {
      const int p = partition(lo, hi);
      if (p - lo < hi - p) {
        sort(lo, p - 1);
        lo = p + 1;
      } else {
        sort(p + 1, hi);
        hi = p - 1;
      }
    }
  };
  BeginUpdate();
  sort(first, last);
  EndUpdate();
}
