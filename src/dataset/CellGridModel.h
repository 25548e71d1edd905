#pragma once
// The data grid without a window: the string grid (cell texts, counts,
// fixed rows and columns, sizes, options, current cell, selection, scroll
// position) extended by property records for cells, columns, rows and the
// fixed cells of a column or row; delimited text import and export; the
// in-place editing protocol, keyboard navigation, clipboard, sorting; the
// drawing of the visible cells through a TCanvas; and the grid's form store.
//
// TCellPropGrid (the Qt widget) derives from this class and supplies the
// window side through the protected hooks: repainting, the in-place editor,
// focus, the clipboard and posting messages to itself. Tests derive from it
// with scripted hooks, so every rule here runs without a window.
//
// Indices: columns and rows from 0; row 0 and column 0 are the usual fixed
// header row and record column. Reading a cell outside the counts is not an
// error (its text is kept until cleared, or empty); property lists grow on
// demand and treat a missing entry as "not set".
//
// Texts are UTF-8. Only the user-interface thread uses a grid.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Canvas.h"
#include "CellChanges.h"
#include "CellProperties.h"
#include "DelimitedText.h"
#include "GridText.h"
#include "Object.h"
#include "StringList.h"

class TStream;
class TMemoryStream;
class TReader;
class TWriter;

// --- Options, states, keys ---------------------------------------------------
enum TGridOption : unsigned {
  goFixedVertLine = 1u << 0,
  goFixedHorzLine = 1u << 1,
  goVertLine = 1u << 2,
  goHorzLine = 1u << 3,
  goRangeSelect = 1u << 4,
  goDrawFocusSelected = 1u << 5,
  goRowSizing = 1u << 6,
  goColSizing = 1u << 7,
  goRowMoving = 1u << 8,
  goColMoving = 1u << 9,
  goEditing = 1u << 10,
  goTabs = 1u << 11,
  goRowSelect = 1u << 12,
  goAlwaysShowEditor = 1u << 13,
  goThumbTracking = 1u << 14,
};
using TGridOptions = unsigned;
constexpr TGridOptions DefaultGridOptions =
    goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;

// Draw state bits of a cell.
enum TGridDrawStateBit : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };

// Shift state bits of key and mouse events.
enum TShiftStateBit : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };

// Key codes of the key events.
enum TVirtualKey : int {
  vkBack = 8,
  vkTab = 9,
  vkReturn = 13,
  vkEscape = 27,
  vkPrior = 33,
  vkNext = 34,
  vkEnd = 35,
  vkHome = 36,
  vkLeft = 37,
  vkUp = 38,
  vkRight = 39,
  vkDown = 40,
  vkInsert = 45,
  vkDelete = 46,
  vkF2 = 113,
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Direction of the next cell after an edit or a Tab, and what happens past
// the last cell of that direction.
enum T_nextcell : uint8_t {
  nc_rightdown,
  nc_downright,
  nc_leftdown,
  nc_downleft,
  nc_leftup,
  nc_upleft,
  nc_rightup,
  nc_upright
};
enum T_lastcell : uint8_t { lc_newcolrow, lc_stop, lc_first, lc_exit };

// Result of a comparison: the first greater, equal, or less than the second.
enum t_relation : int { rel_greater = 0, rel_equal = 1, rel_less = 2 };

// The messages the grid posts to itself (first parameter the column, second
// the row).
enum TGridMessage : int {
  gmCancelEdit = 3024,     // Escape in the editor
  gmEditEnter = 3025,      // edit ended with Enter
  gmEditLeft = 3026,       // edit ended by leaving the cell
  gmEditBegin = 3027,      // edit begins (sent, not posted)
  gmRestoreEditor = 3028,  // focus came back
  gmEditorShown = 3029,
};

struct TGridRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TGridRect&) const = default;
};

struct THintInfo {
  TPoint HintPos;    // where the hint shows (window coordinates of the grid)
  TRect CursorRect;  // the cell; the hint is asked for again outside it
};

// --- Events --------------------------------------------------------------------
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TCellEvent = std::function<void(TObject* Sender, int col, int row)>;
using TColEvent = TCellEvent;
using TRowEvent = TCellEvent;
using TCellEventBool = std::function<void(TObject* Sender, int col, int row, bool& result)>;
using TShowHintCellProc = std::function<void(TObject* Sender, int col, int row, std::string& HintStr,
                                             bool& CanShow, THintInfo& HintInfo)>;
using TCompareFunction =
    std::function<t_relation(TObject* Sender, int colrow, int compare1, int compare2)>;
using TOnMouseOutEvent = TNotifyEvent;
using TDrawCellEvent =
    std::function<void(TObject* Sender, int col, int row, const TRect& rect, unsigned state)>;
using TSelectCellEvent = std::function<void(TObject* Sender, int col, int row, bool& canSelect)>;
using TSetEditEvent =
    std::function<void(TObject* Sender, int col, int row, const std::string& value)>;
// The user asked for a paste; true when the handler pasted itself.
using TPasteEvent = std::function<bool(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, int& key, unsigned shift)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton button, unsigned shift, int x, int y)>;
// May change the alignment and word wrap with which a cell's text is drawn.
using TCellFormatProc = void (*)(TObject* grid, int col, int row, TMyAlign& align, T_Wordwrap& wrap);
// A replaceable sort operation (see SortColRow).
using TSortProc = std::function<void(int key, int first, int last, bool rows, bool ascending)>;

// --- Property record lists --------------------------------------------------------
// Indexed by column or row; an entry may be empty; the list grows with
// empty entries when an index beyond its end is set.
using TPropList = std::vector<std::unique_ptr<TCellProperties>>;
// PropCell: by column, then by row.
using TPropCellList = std::vector<TPropList>;
// HintCell: by column, then by row.
using THintList = std::vector<std::vector<std::optional<std::string>>>;

// State of the in-place editor that the grid keeps (the editor widget is the
// window side's).
struct TInplaceEditor {
  TMyAlign Alignment = alLeft;
  bool Multiline = false;
  int Col = -1;  // the cell being edited; -1, -1 when none
  int Row = -1;
  bool Started = false;    // between the beginning of an edit and its end
  bool Typed = false;      // a key or a paste edited the text since the edit began
  // The user has started working in the text (moved the caret, F2, a
  // double-click): a click on the editor places the caret. Cleared when the
  // editor loads a cell's text.
  bool CaretByClick = false;
  std::string StartText;   // the cell text when the edit began; Escape restores it
};

// No cell is wide or high enough to show more of its text than its first
// kShownCellBytes bytes: a field of many megabytes is measured and drawn
// only so far (measured whole, it took minutes at every repaint). The cell
// keeps its whole text. Cut at a character boundary.
constexpr size_t kShownCellBytes = 8192;
std::string_view ShownCellText(std::string_view text, size_t maxBytes = kShownCellBytes);

class TCellGridModel : public TObject {
public:
  TCellGridModel();
  ~TCellGridModel() override;
  TCellGridModel(const TCellGridModel&) = delete;
  TCellGridModel& operator=(const TCellGridModel&) = delete;

  // --- Cells ---------------------------------------------------------------
  // Counts every change of the cells' texts or of the grid's rows and
  // columns, however made (typing, cut, paste, renaming, sorting, loading):
  // compare two readings to tell whether the data changed in between.
  uint64_t ContentVersion() const { return FContentVersion; }
  // Whether the data differ from what they were at a mark: a cell holding
  // another text, rows or columns added, removed or moved. A cell typed
  // back to its old text (or an edit cancelled) is no change, nor is a
  // blank row added for typing (see DataRowCount). The marks are
  // independent; each starts at the grid as created.
  static constexpr int ChangeMarks = 2;
  void SetChangeMark(int mark);
  bool ChangedSinceMark(int mark) const;
  // The cells (col, row) changed since a mark, and the data rows it had
  // (rows from there on were added since); false when a change that moved
  // or replaced cells leaves them unknown.
  bool CellsChangedSinceMark(int mark, std::vector<std::pair<int, int>>& cells, int& dataRows) const {
    return Changes.at(mark).Cells(cells, dataRows);
  }
  std::string Cells(int col, int row) const { return std::string(Text.Get(col, row)); }
  // A view of the text; valid until the next change of any cell.
  std::string_view CellView(int col, int row) const { return Text.Get(col, row); }
  void SetCells(int col, int row, std::string_view text);
  // The texts (and objects) of a store filled apart, say while a file was
  // read, replace the grid's at their cells; taken over without a copy
  // when the grid holds none (TGridText::TakeOver). Counts are unchanged.
  void TakeTexts(TGridText&& texts);
  TObject* Objects(int col, int row) const { return Text.Object(col, row); }
  void SetObjects(int col, int row, TObject* object) { Text.SetObject(col, row, object); }

  // --- Grid structure --------------------------------------------------------
  int ColCount() const { return FColCount; }
  int RowCount() const { return FRowCount; }
  // The rows that hold data: RowCount less the row added at the end for
  // the next typed value while nothing is typed in it (see OnRowAdded).
  int DataRowCount() const;
  int FixedCols() const { return FFixedCols; }
  int FixedRows() const { return FFixedRows; }
  // At least 1; the fixed count shrinks below a smaller count.
  void SetColCount(int value);
  void SetRowCount(int value);
  // Below the count (at least one non-fixed column or row stays).
  void SetFixedCols(int value);
  void SetFixedRows(int value);
  int DefaultColWidth() const { return FDefaultColWidth; }
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultColWidth(int value);
  void SetDefaultRowHeight(int value);
  int ColWidths(int index) const;
  int RowHeights(int index) const;
  // Fire OnColWidthsChanged / OnRowHeightsChanged.
  void SetColWidths(int index, int width);
  void SetRowHeights(int index, int height);
  bool TabStops(int index) const;
  void SetTabStops(int index, bool value);
  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions value);

  // --- Current cell, selection, scrolling ---------------------------------
  int Col() const { return Current.X; }
  int Row() const { return Current.Y; }
  // Moving the current cell asks OnSelectCell, collapses the selection to
  // the cell and scrolls it into view.
  void SetCol(int value);
  void SetRow(int value);
  // MoveAnchor false extends the selection (with goRangeSelect).
  void FocusCell(int col, int row, bool moveAnchor = true);
  TGridRect Selection() const;
  void SetSelection(const TGridRect& rect);
  // The selection becomes -1, -1, -1, -1: no cell is selected.
  void ClearSelection();
  int TopRow() const { return FTopRow; }
  int LeftCol() const { return FLeftCol; }
  void SetTopRow(int value);
  void SetLeftCol(int value);
  // Scrollable rows (columns) that fit entirely below (right of) the fixed ones.
  int VisibleRowCount() const;
  int VisibleColCount() const;
  int ClientWidth() const { return FClientWidth; }
  int ClientHeight() const { return FClientHeight; }
  // The window side reports its client size; adjusts the last column.
  void SetClientSize(int width, int height);
  // Largest TopRow (LeftCol) at which the last row (column) is still visible.
  int MaxTopRow() const;
  int MaxLeftCol() const;

  // --- Geometry -------------------------------------------------------------
  // The rectangle of a visible cell (lines excluded); empty when not visible.
  TRect CellRect(int col, int row) const;
  // The cell at a client point; -1, -1 outside every cell.
  TPoint MouseCoord(int x, int y) const;

  // --- Appearance -------------------------------------------------------------
  TMyFont& Font() { return FFont; }
  const TMyFont& Font() const { return FFont; }
  TColor Color() const { return FBrush.Color(); }
  void SetColor(TColor value) { FBrush.SetColor(value); }
  const TMyBrush& GridBrush() const { return FBrush; }
  TMyFont& FixedFont() { return FFixedFont; }
  TMyBrush& FixedBrush() { return FFixedBrush; }
  bool DefaultDrawing = true;
  TCellFormatProc CellFormatHook = nullptr;

  // --- Published properties ---------------------------------------------------
  TMyAlign Alignment() const { return FAlignment; }
  void SetAlignment(TMyAlign value);
  T_Wordwrap Wordwrap() const { return FWordwrap; }
  void SetWordwrap(T_Wordwrap value);
  bool Editable() const { return FEditable; }
  void SetEditable(bool value) { FEditable = value; }
  TColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TColor value);
  TColor SelectedCellColor() const { return FSelectedCellColor; }
  void SetSelectedCellColor(TColor value);
  TColor SelectedFontColor() const { return FSelectedFontColor; }
  void SetSelectedFontColor(TColor value);
  bool ShowCellHints() const { return FShowCellHints; }
  void SetShowCellHints(bool value) { FShowCellHints = value; }
  const TStringList& HCol() const { return FHCol; }
  const TStringList& HRow() const { return FHRow; }
  // Copy the lines, write them into row 0 (column 0) and repaint.
  void SetHCol(const TStringList& lines);
  void SetHRow(const TStringList& lines);
  bool SelectEditText() const { return FSelectEditText; }
  void SetSelectEditText(bool value) { FSelectEditText = value; }
  bool EditMultiline() const { return FEditMultiline; }
  void SetEditMultiline(bool value) { FEditMultiline = value; }
  bool AutoEditNextCell() const { return FAutoEditNextCell; }
  void SetAutoEditNextCell(bool value) { FAutoEditNextCell = value; }
  T_nextcell NextCellEdit() const { return FNextCellEdit; }
  void SetNextCellEdit(T_nextcell value) { FNextCellEdit = value; }
  T_nextcell NextCellTab() const { return FNextCellTab; }
  void SetNextCellTab(T_nextcell value) { FNextCellTab = value; }
  T_lastcell AfterLastCellEdit() const { return FAfterLastCellEdit; }
  void SetAfterLastCellEdit(T_lastcell value) { FAfterLastCellEdit = value; }
  T_lastcell AfterLastCellTab() const { return FAfterLastCellTab; }
  void SetAfterLastCellTab(T_lastcell value) { FAfterLastCellTab = value; }
  bool DrawSelection() const { return FDrawSelection; }
  void SetDrawSelection(bool value);
  bool AutoAdjustLastCol() const { return FAutoAdjustLastCol; }
  void SetAutoAdjustLastCol(bool value);
  int GridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(int value);
  bool RedrawWhileScroll() const { return FRedrawWhileScroll; }
  void SetRedrawWhileScroll(bool value) { FRedrawWhileScroll = value; }
  bool ClipboardToSelection() const { return FClipboardToSelection; }
  void SetClipboardToSelection(bool value) { FClipboardToSelection = value; }
  // When on, a column widens to a text typed or pasted into it (up to
  // AutoSizeLimit), so that a value is never shown cut to a shorter one.
  bool WidenColsToText = false;
  // When on, import, paste by message and cut leave read-only cells alone.
  bool RespectEditable() const { return FRespectEditable; }
  void SetRespectEditable(bool value) { FRespectEditable = value; }

  // Events. Sender is the grid.
  TShowHintCellProc OnShowHintCell;
  TCellEvent OnAfterEdit;
  TCellEvent OnCancelEdit;
  TCellEvent OnBeforeEdit;
  TCellEventBool OnValidateEdit;
  // Empty means the grid's own text comparison.
  TCompareFunction OnCompareRow;
  TCompareFunction OnCompareCol;
  TOnMouseOutEvent OnMouseOut;
  TNotifyEvent OnColWidthsChanged;
  TNotifyEvent OnRowHeightsChanged;
  TColEvent OnFixedColClick;
  TColEvent OnFixedColDblClick;  // kept for the form; never fired
  TRowEvent OnFixedRowClick;
  TDrawCellEvent OnDrawCell;
  TSelectCellEvent OnSelectCell;
  TSetEditEvent OnSetEditText;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnExit;
  // A row was added at the end for the next value after one typed in the
  // last row (Enter, Down or Tab moved on from it; col, row: the cell the
  // key moves into), or by a paste that ran past the last row (col: the
  // paste's first column).
  TRowEvent OnRowAdded;
  // The user's paste (ClipboardPaste: Shift+Insert, the Paste command)
  // goes to the handler first; when it returns true the grid pastes
  // nothing itself (a paste that starts a data set of its own).
  TPasteEvent OnPaste;

  // --- Property records --------------------------------------------------------
  TPropCellList PropCell;
  TPropList PropCol;
  TPropList PropRow;
  TPropList PropFixedCol;
  TPropList PropFixedRow;
  THintList HintCell;
  TCellPropertiesClass PropertiesClass = NewCellProperties;

  // Setters: create the record when missing, set the value, repaint (the
  // editability setters do not repaint).
  void AlignCell(int col, int row, TMyAlign value);
  void AlignCol(int col, TMyAlign value);
  void FixedAlignCol(int col, TMyAlign value);
  void AlignRow(int row, TMyAlign value);
  void FixedAlignRow(int row, TMyAlign value);
  void EditCell(int col, int row, bool value);
  void EditCol(int col, bool value);
  void EditRow(int row, bool value);
  void SelectedColorCell(int col, int row, TColor color);
  void SelectedColorCol(int col, TColor color);
  void SelectedColorRow(int row, TColor color);
  // Accessors that create the record and then the object (a copy of the
  // grid's font or brush, changed flag false) and return it for changing.
  TMyFont& FontCell(int col, int row);
  TMyFont& FontCol(int col);
  TMyFont& FontFixedCol(int col);
  TMyFont& FontRow(int row);
  TMyFont& FontFixedRow(int row);
  TMyBrush& BrushCell(int col, int row);
  TMyBrush& BrushCol(int col);
  TMyBrush& BrushFixedCol(int col);
  TMyBrush& BrushRow(int row);
  TMyBrush& BrushFixedRow(int row);
  // The record at an index, or null (nothing is created).
  TCellProperties* CellRecord(int col, int row) const;
  static TCellProperties* RecordAt(const TPropList& list, int index);
  // The record at an index, created when missing.
  TCellProperties& RecordSlot(TPropList& list, int index);
  TCellProperties& CellRecordSlot(int col, int row);

  // Resolved properties (cell record, then the column record, then the row
  // record, then the grid; the fixed lists for fixed cells).
  TMyAlign CellAlignment(int col, int row) const;
  T_Wordwrap CellWordwrap(int col, int row) const;
  bool CellEditable(int col, int row) const;
  const TMyFont& CellFont(int col, int row) const;
  const TMyBrush& CellBrush(int col, int row) const;
  TColor ColorCell(int col, int row) const { return CellBrush(col, row).Color(); }
  TColor CellSelectedColor(int col, int row) const;
  TColor CellSelectedFontColor(int col, int row) const;
  std::string CellHint(int col, int row) const;
  bool IsFixed(int col, int row) const { return col < FFixedCols || row < FFixedRows; }

  // --- Structure -------------------------------------------------------------
  void InsertCol(int index);
  void InsertRow(int index);
  // Fixed, out-of-range and last non-fixed indices are ignored.
  void RemoveCol(int index);
  void RemoveRow(int index);
  // Removes every non-fixed row whose flag is set, as RemoveRow would one by
  // one from the bottom up (so at least one non-fixed row always stays), in
  // one pass over the grid. With keepLines (rows without a value, which
  // the load's review leaves out of the data set), the lines of the last
  // file read that such rows showed stay in the file: a save in its shape
  // writes them before the line of the next row that stays.
  void RemoveRows(std::vector<char> remove, bool keepLines = false);
  void ExchangeCols(int a, int b);
  void ExchangeRows(int a, int b);
  // Moves a whole column (row) with its records, hints and width (height).
  void MoveColumn(int from, int to);
  void MoveRow(int from, int to);
  // Empties the text of every cell.
  void ClearCells();
  // Widths to the widest text of each column (0 for an all-empty column),
  // a scrollable column no wider than AutoSizeLimit.
  void AutoSizeColumns();
  void AutoSizeCol(int index);
  // The widest a column is sized to its text: a scrollable column fits in
  // the view right of the fixed ones, so that its edge can still be taken
  // with the mouse; no limit for fixed columns or before the view has a size.
  int AutoSizeLimit(int col) const;
  // The text extent of a cell plus 4 in each direction; 0 when that is 4 or less.
  TSize CellTextExtent(int col, int row) const;

  // --- Delimited text ------------------------------------------------------------
  // Reads the whole file into the grid from row 0 and column FixedCols,
  // with a progress window, separated as ChooseFileDelimiter finds (a .csv
  // by the commas of its header). UTF-8 when the bytes are valid UTF-8 (a leading
  // byte-order mark is dropped), otherwise Windows-1252. File errors
  // (EStreamError) reach the caller after the window is gone.
  void LoadFromFile(const std::string& fileName);
  // The same for a file's lines already read (TTextLines::FromFileBytes),
  // with the delimiter chosen for the file (ChooseFileDelimiter); extension
  // (lower case, dot included) names the file's kind, which a save under
  // a name of the same kind keeps (SaveDelimiter). A record's fields
  // beyond kMaxDataColumns are not read (CutLine).
  void LoadLines(TTextLines& lines, const TDelimiterChoice& choice, const std::string& extension = std::string());
  // The most columns a file's records give, as a worksheet's.
  static constexpr int kMaxDataColumns = 16384;
  // The first line (from 0) of the last file read whose record had more
  // fields than the load makes columns (CutColumns), which were left out;
  // -1 when none had.
  int CutLine() const { return FCutLine; }
  // The most columns the last load made: kMaxDataColumns, or fewer for a
  // file of many lines, where the columns beyond the header's that longer
  // records make are bounded by the cells they take: at least
  // kMinExtraColumns, and as many as kMaxExtraColumnCells cells allow.
  int CutColumns() const { return FCutColumns; }
  static constexpr int kMinExtraColumns = 64;
  static constexpr int64_t kMaxExtraColumnCells = int64_t(1) << 26;
  // How the last file LoadFromFile read was written (UTF-8 after
  // ClearCells), so that saving the data can write them the same way.
  TTextFileEncoding FileEncoding() const { return FFileEncoding; }
  // After a save that wrote the data in another encoding.
  void SetFileEncoding(TTextFileEncoding encoding) { FFileEncoding = encoding; }
  // A cell of rect whose text the file's encoding (code page 1252) has no
  // bytes for, with the text the last file read held there (its record's
  // field; empty when the row or field is new).
  struct TFileCell {
    int Col = 0, Row = 0;
    std::string FileText;
  };
  std::vector<TFileCell> CellsOutsideFileEncoding(TGridRect rect) const;
  // The question a save asks before it changes the file's encoding for
  // such cells: names the file, the first cell (its column's name and its
  // record) and its text, and how many more there are; Yes writes UTF-8
  // with a byte-order mark, No keeps the encoding and leaves the cells out.
  std::string FileEncodingQuestion(const std::string& fileName, const std::vector<TFileCell>& cells) const;
  // The delimiter the last file LoadFromFile read was separated by.
  char FileDelimiter() const { return FFileDelimiter; }
  // The delimiter a save to a file with extension (lower case, dot
  // included) writes the data with. Under a name of another kind than the
  // file read: a .csv with commas, others with TABs. Under one of the same
  // kind (over the file read too): a .csv with commas unless it was read
  // TAB-separated, other files with TABs, or with blanks when they were
  // read blank-separated with R's quoting.
  char SaveDelimiter(const std::string& extension) const;
  // After a save to a file with extension, written with delimiter: that
  // file's kind is the data's, and unless it was written in the shape of
  // the file read, later saves write the program's own form.
  void FileSaved(const std::string& extension, char delimiter);
  // The header's names as they now stand (after the load's review numbered
  // equal ones apart) are written as the file's names were read: a save
  // changes a name only when the user renames it.
  void KeepHeaderAsShown();
  // The name a save writes for the header of column col: the name the
  // file had for its field while the grid shows the name the load's review
  // gave it (equal names numbered apart), otherwise the cell's text.
  std::string_view FileHeaderName(int col) const;
  // The empty fields that the last file LoadFromFile read had after its
  // last column with any text (rows that end with a delimiter): the grid
  // drops such columns, and a saved file gets them back (ExportDataFile).
  int FileTrailingFields() const { return FFileTrailingFields; }
  // Detects the delimiter and writes the lines into rect (negative or
  // inverted sides: as far as grid or text go); the grid only grows.
  void ImportStrings(TStringList& lines, char delimiter, TGridRect rect);
  // Answers the delimiter it read the lines with.
  char ImportLines(TTextLines& lines, char delimiter, TGridRect rect);
  // The same with the delimiter chosen; answers the most fields a record
  // had, an empty one after a delimiter at its end counted.
  int ImportChosen(TTextLines& lines, const TDelimiterChoice& choice, TGridRect rect);
  // Writes rect as lines of delimited cells ending in CR LF; for the
  // clipboard, a TAB-separated cell that a paste would read as quoted is
  // quoted (AppendClipboardField).
  void ExportToStream(TStream& stream, char delimiter, TGridRect rect, bool forClipboard = false) const;
  std::unique_ptr<TMemoryStream> ExportToStream(char delimiter, TGridRect rect, bool forClipboard = false) const;
  // Rect as the lines of a data file separated by delimiter (',' or TAB):
  // each cell a field that reads back as itself (AppendCommaField,
  // AppendTabField), every line followed by the file's trailing empty
  // fields (FileTrailingFields), CR LF line ends. One column is read back
  // a line to a field, as its header is a single field: it is written as
  // its cells when each is a bare field (IsBareField) and the header holds
  // no comma, otherwise each cell as a field of the file's kind, the header
  // quoted when it holds a blank or a comma. A text that the last
  // file LoadFromFile read held in bytes that are not UTF-8 is written in
  // those bytes again (TTextLines::Undecoded), so that a save changes no
  // cell the user did not change.
  // Saved with the delimiter it was read with (SaveDelimiter), the last
  // file's rows are written in its shape: a row whose cells are still
  // those its record gave is written as the record was read, byte for
  // byte, after the blank lines that preceded it; in another, each field
  // whose cell the user did not change is written as read and each changed
  // one in the program's form, quoted where its record quoted it or its
  // text needs; the line keeps its record's fields in their order (the
  // header of R's row names one short while its first name is blank), and
  // the columns the file did not have (a paste past its last column) take
  // the fields after the last one that any record or column of the file
  // used, in their order, which the header then names: every record, an
  // untouched one too, gets those fields (empty where its cell is), so
  // that each value stands under its name whatever fields the record had
  // (a logger's trailing empty field takes the first new column). A row
  // added takes the fields and quotes of the nearest record above it. A
  // file of one column read a line as it stands (TDelimiterChoice::Verbatim)
  // gets a changed line as its cell's text; in a file of one column of
  // semicolons, columns added follow each line after a semicolon, and a
  // line end inside a quote that its readers see open (a text of two
  // lines) is written as the file had it. The
  // records of empty fields after the last row (lines without a printable
  // character, rows the load's review left out) are written after it, as
  // the file had them. Under another kind, the header of a column whose
  // name the load's review numbered apart (Cl, Cl(2)) is written with the
  // name the file had while the name is unchanged (FileHeaderName).
  std::string ExportDataFile(char delimiter, TGridRect rect) const;
  // Each row of rect as one line of TAB-separated cells (no line end).
  void RowsToStrings(TStringList& list, TGridRect rect) const;
  std::unique_ptr<TStringList> RowsToStrings(TGridRect rect) const;
  // The whole grid, TAB-separated, CR LF line ends; replaces the file.
  void SaveToFile(const std::string& fileName) const;

  // --- Editing ------------------------------------------------------------------
  bool EditorMode() const { return FEditorMode; }
  void SetEditorMode(bool value);
  void ShowEditor();
  void HideEditor();
  // True from the beginning of an edit until it ends, is cancelled or left.
  bool Editing() const { return FEditing; }
  const TInplaceEditor* InplaceEditor() const { return FEditorCreated ? &Ed : nullptr; }
  // Ends the edit in progress (cancel: as Escape would).
  void EndEdit(bool cancel);
  // The editor changed the text of its cell.
  void SetEditText(int col, int row, const std::string& value);
  // The user edited the editor's text (a character, a paste, Backspace,
  // Delete): the edit holds a typed value, whatever its text ends as, so
  // the keys that commit it move on as after any value.
  void EditorTextEdited(const std::string& value);
  // One step of the next-cell rule; col, row become -1, -1 past the end
  // (unless the end rule gives another cell).
  void NextCell(T_nextcell direction, T_lastcell endRule, int& col, int& row);
  void NextEditableCell(int& col, int& row);
  // The grid's message handling (posted ones arrive through
  // DispatchPostedMessages).
  void HandleGridMessage(int message, int col, int row);
  void DispatchPostedMessages();

  // --- Keyboard, mouse, focus (the window side forwards its events) -------
  // Key down on the grid; returns true when the key was consumed. A key
  // the window side has no code for comes as 0 and is never consumed.
  bool KeyDown(int& key, unsigned shift);
  void KeyUp(int& key, unsigned shift);
  // A character is about to be typed into the grid (before its key down):
  // typed while several cells are selected, it goes into the current cell,
  // so the selection collapses to that cell (it was ignored without a sign).
  void BeforeTypedChar(char32_t ch);
  // A character typed while the grid has the focus; returns true when it
  // opened the editor (the window side then hands the character to it).
  bool KeyPress(char32_t ch);
  // A key typed in the editor: true when the editor should take it.
  bool EditorKeyPress(char32_t& ch);
  // Key down in the editor: true when the editor keeps the key.
  bool EditorKeyDown(int key, unsigned shift);
  void MouseDown(TMouseButton button, unsigned shift, int x, int y);
  void MouseMove(unsigned shift, int x, int y);
  void MouseUp(TMouseButton button, unsigned shift, int x, int y);
  void DblClick();
  // A press of the left button on the open editor: true when it kept the
  // editor's whole text selected and the editor is to take it no further.
  // One rule, however the editor opened (a click, a key, a command, Enter
  // moving on): an editor showing its whole text selected looks like a
  // selected cell, and a click on it keeps the text selected, so the value
  // typed next replaces it. A click places the caret only once the user
  // has started editing: typed, moved the caret, pressed F2, or
  // double-clicked (EditorCaretMoved, EditorDoubleClicked).
  bool EditorMousePress();
  // The editor's caret or selection moved by a key (not by typing).
  void EditorCaretMoved() { Ed.CaretByClick = true; }
  // A double-click on the editor: its whole text is selected, and from now
  // on a click places the caret.
  void EditorDoubleClicked() { Ed.CaretByClick = true; }
  void MouseLeave();
  // Focus left the grid (and its editor): returns true when the grid must
  // take it back (validation refused).
  bool FocusLeaving();
  void FocusEntered();
  // The control was hidden (its page left for another) with its editor
  // open: the edit ends with its text as it stands and the editor closes.
  void HiddenWithEditorOpen();
  // Hint for the cell under the point: false when none is to be shown.
  bool CellHintAt(int x, int y, std::string& text, THintInfo& info);

  // --- Clipboard -------------------------------------------------------------------
  // Copy and cut answer false when nothing was selected to go to the
  // clipboard (an editor without selected text, no cell selected, the
  // grid's clipboard switched off), so that the caller can say so.
  bool ClipboardCopy();
  bool ClipboardCut();
  // The user's paste: OnPaste's, else the clipboard's text from the
  // selection (PasteClipboard).
  void ClipboardPaste();
  // The clipboard's text into the cells: into the open editor when it
  // holds one value, otherwise as rows of TAB-separated fields from the
  // selection's top left (ClipboardToSelection) or from the first column
  // of row 0, the grid growing as needed.
  void PasteClipboard();
  // The in-place editor's own paste (its keys and menu): a text with TABs
  // or line ends ends the edit and fills cells from the edited one, as
  // ClipboardPaste does from a selection; returns false for a text that
  // the editor inserts itself.
  bool EditorPaste();
  void CopyToClipboard(char delimiter, TGridRect rect);
  void PasteFromClipboard(char delimiter, TGridRect rect);
  // The grid's handling of the copy, cut and paste messages.
  bool CopyMessage();
  bool CutMessage();
  void PasteMessage();

  // --- Sorting --------------------------------------------------------------------
  // Sorts rows first..last by column key (rows true) or columns first..last
  // by row key, through the sort entry.
  void SortColRow(int key, int first, int last, bool rows, bool ascending);
  TSortProc SortEntry;
  // The grid's own quicksort (the initial sort entry).
  void QuickSortColRow(int key, int first, int last, bool rows, bool ascending);
  t_relation DefaultCompareCol(int key, int a, int b) const;
  t_relation DefaultCompareRow(int key, int a, int b) const;

  // --- Drawing -------------------------------------------------------------------------
  // Draws every cell that meets clip and the grid lines; only visible
  // cells are visited, whatever the row count.
  void Paint(TCanvas& canvas, const TRect& clip);
  void DrawCell(int col, int row, const TRect& rect, unsigned state);
  // A descendant may draw the background or the text of its cells itself.
  virtual void DrawCellBackground(int col, int row, unsigned state, TRect& rect);
  virtual void DrawCellText(int col, int row, unsigned state, const TRect& rect);
  // The canvas while painting, else null.
  TCanvas* Canvas() const { return PaintCanvas; }

  // --- Form store ----------------------------------------------------------------------
  // Named properties of the grid's form entry: the published properties
  // that differ from their defaults, the column widths and row heights,
  // then HintCell and Cells (when read from a form), PropCell, PropCol,
  // PropRow, PropFixedCol and PropFixedRow.
  void WriteProperties(TWriter& writer) const;
  // Reads named properties up to the end of list (consumed); unknown names
  // are skipped. Call Loaded afterwards.
  void ReadProperties(TReader& reader);
  // One named property; false for a name the grid does not store.
  bool ReadProperty(const std::string& name, TReader& reader);
  void WriteExtraProperties(TWriter& writer) const;
  bool ReadExtraProperty(const std::string& name, TReader& reader);
  // After a form was read: design cells, editor selection, headers.
  void Loaded();
  // A whole form entry: signature, class and object name, properties.
  void SaveToFormStream(TStream& stream, const std::string& name) const;
  // Throws EReadError for a stream that is not a grid form, or one whose
  // grid holds more than 1,048,576 cells.
  void LoadFromFormStream(TStream& stream);

  // --- Misc -------------------------------------------------------------------------------
  // Bytes held by texts, records and sizes.
  size_t MemoryBytes() const;
  // Repaint (deferred while an update is in progress).
  void Invalidate();
  void BeginUpdate() { ++UpdateDepth; }
  void EndUpdate();
  // Text metrics for sizing columns (the window side supplies real fonts).
  void SetMetrics(TFontMetrics* metrics) { Metrics = metrics; }
  TFontMetrics& GetMetrics() const;

protected:
  // --- Window side --------------------------------------------------------------
  virtual void DoInvalidate() {}
  // The scroll position or the counts changed.
  virtual void ScrollChanged() {}
  virtual bool GridFocused() const { return true; }
  virtual void SetFocusToGrid() {}
  // lc_exit: the parent moves the focus to its next control.
  virtual void FocusNextControl() {}
  virtual bool Designing() const { return false; }
  // The in-place editor widget.
  virtual bool EditorVisible() const { return false; }
  // Place the editor over the editor's cell (alignment, font, colour as in
  // Ed and the cell) and show it; loadText: set its text from the cell.
  virtual void EditorShow(bool loadText) { (void)loadText; }
  virtual void EditorHide() {}
  virtual bool EditorFocused() const { return false; }
  virtual std::string EditorText() const { return {}; }
  virtual void EditorSetText(const std::string& text) { (void)text; }
  virtual int EditorSelStart() const { return 0; }
  virtual int EditorSelLength() const { return 0; }
  // Length -1: the whole text.
  virtual void EditorSetSelection(int start, int length) {
    (void)start;
    (void)length;
  }
  enum class TEditorAction { Copy, Cut, Paste };
  virtual void EditorClipboard(TEditorAction action) { (void)action; }
  // Plain text of the clipboard; nullopt when it holds none.
  virtual std::optional<std::string> GetClipboardText() const { return std::nullopt; }
  virtual void SetClipboardText(const std::string& text) { (void)text; }
  // A posted message is waiting: arrange for DispatchPostedMessages.
  virtual void MessagesPosted() {}
  // The pointer left the cell whose hint is showing.
  virtual void CancelHint() {}

  void PostGridMessage(int message, int col, int row);
  bool CanEditShow();
  void UpdateEdit();
  // The last-column adjustment.
  void AdjustLastCol();

  TInplaceEditor Ed;
  bool FEditorCreated = false;

private:
  // The paste of text from (startCol, row): one row per line, one column
  // per TAB-separated field; the grid grows as needed.
  void PasteLines(std::string_view text, int startCol, int row);
  // The clipboard's text when it is one value: one field, with or without
  // a line end after it.
  static std::optional<std::string_view> SingleValue(std::string_view text);
  // A paste with TABs or line ends into the editor while the user works in
  // its text: one value goes into the text at the caret, a block asks
  // before it fills the cells from the edited one. False (nothing done)
  // when the editor is untouched since it opened.
  bool PasteIntoEditedText(std::string_view text);
  // Widens col to the text of (col, row) when WidenColsToText is on.
  void WidenColToText(int col, int row);
  TGridText Text;
  uint64_t FContentVersion = 0;
  std::array<TCellChanges, ChangeMarks> Changes;
  // A change that replaces or moves cells: the version moves and every mark
  // counts it until it is set again.
  void CellsReplaced();
  // Rows from row on are inserted, removed or moved.
  void RowsChanging(int row);
  int FColCount = 5;
  int FRowCount = 5;
  int FFixedCols = 1;
  int FFixedRows = 1;
  int FDefaultColWidth = 64;
  int FDefaultRowHeight = 24;
  std::vector<int> FColWidths;   // entries only up to the last set index
  std::vector<int> FRowHeights;  // -1: the default
  std::vector<bool> FTabStops;   // false entries only; true beyond
  TGridOptions FOptions = DefaultGridOptions;
  TPoint Current{1, 1};
  TPoint Anchor{1, 1};
  int FTopRow = 1;
  int FLeftCol = 1;
  int FClientWidth = 0;
  int FClientHeight = 0;
  bool FEditorMode = false;
  bool FEditing = false;

  TMyFont FFont;
  TMyBrush FBrush;
  TMyFont FFixedFont;
  TMyBrush FFixedBrush;
  TMyAlign FAlignment = alLeft;
  T_Wordwrap FWordwrap = ww_none;
  bool FEditable = true;
  TColor FFixedColor = clBtnFace;
  TColor FSelectedCellColor = clActiveCaption;
  TColor FSelectedFontColor = clWhite;
  bool FShowCellHints = true;
  TStringList FHCol;
  TStringList FHRow;
  bool FSelectEditText = true;
  bool FEditMultiline = false;
  TTextFileEncoding FFileEncoding = TTextFileEncoding::Utf8;
  char FFileDelimiter = ',';
  int FFileTrailingFields = 0;
  // The fields of the last file read up to the last one with any text in
  // any record (where columns the file did not have start).
  int FFileTextFields = 0;
  // The most fields a record of the last file read had (an empty one after
  // a delimiter at its end counted), in the numbering ReadFileRecord gives.
  int FFileWidestRecord = 0;
  // The lines after the file's last record (each ending in CR LF): lines
  // without a printable character and the lines of rows the load's review
  // left out there, written after the last row.
  std::string FFileEndLines;
  // The texts of the last file read that held bytes that are not UTF-8
  // (read as code page 1252 characters), each with its bytes as they were;
  // a text that came from two different byte forms is left out.
  std::unordered_map<std::string, std::string> FUndecodedTexts;
  void KeepUndecodedTexts(TTextLines& lines, const TDelimiterChoice& choice);
  // How the last file read was separated, and its records with a printable
  // character as read, one for each grid row from 0 (spans of
  // FFileRecordText), for a save to write them back (ExportDataFile). They
  // follow the rows a removal, insertion, exchange or move takes elsewhere;
  // a row inserted has none. Not kept (FFileRecordsKept false) for a text
  // larger than kMaxKeptRecordBytes, nor for one with bytes that are not
  // UTF-8; its rows are then written anew.
  struct TFileRecordSpan {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t Offset = 0;
    uint32_t Length = kNone;
    // The blank lines before the record, each ending in CR LF (or in its
    // own line end inside a quoted text), just before Offset (the kept
    // text is at most kMaxKeptRecordBytes, well within its bits).
    uint32_t Lead : 30 = 0;
    // The line end after the record when it is the text's own, inside a
    // quote that a semicolon reader sees open (FileLineEnd); 0: the
    // program's CR LF. (Bits of one word: a span for each row.)
    uint32_t Break : 2 = 0;
    bool Kept() const { return Length != kNone; }
  };
  // The line end a span's Break stands for.
  static std::string_view FileLineEnd(uint32_t lineBreak) {
    return lineBreak == 1 ? std::string_view("\n") : lineBreak == 2 ? std::string_view("\r") : std::string_view("\r\n");
  }
  // Whether the last file read is one column of lines that hold
  // semicolons: its readers split the lines there, and a quote opened
  // after a semicolon goes on in the next line.
  bool FFileSemicolonLines = false;
  TDelimiterChoice FFileChoice;
  std::string FFileRecordText;
  std::vector<TFileRecordSpan> FFileRecords;
  bool FFileRecordsKept = false;
  // Whether row has a record of the last file read.
  bool HasFileRecord(int row) const {
    return row >= 0 && static_cast<size_t>(row) < FFileRecords.size() && FFileRecords[static_cast<size_t>(row)].Kept();
  }
  static constexpr size_t kMaxKeptRecordBytes = size_t(256) << 20;
  void KeepFileRecords(const TTextLines& lines, const TDelimiterChoice& choice);
  // The lines of the rows flagged in remove become lines before the next
  // record not flagged (RemoveRows with keepLines).
  void KeepRemovedLines(const std::vector<char>& remove);
  // The field of the last file's records that each grid column shows
  // (FFileColumns[col], from 0), or -1: a fixed column, or one the file
  // did not have. Columns inserted, removed, exchanged and moved take
  // their entries along; columns beyond the vector are new.
  std::vector<int> FFileColumns;
  int FileFieldOf(int col) const;
  // The kind of the last file read or saved (FileSaved).
  std::string FFileExtension;
  int FCutLine = -1;
  int FCutColumns = kMaxDataColumns;
  // The header's names as the load's review left them, by field, and as
  // the file had them.
  std::vector<std::string> FFileHeaderShown;
  std::vector<std::string> FFileHeaderRead;
  int LoadColumns(const TTextLines& lines, const TDelimiterChoice& choice) const;
  // A row of the data written in the last file's shape. ColumnOf gives
  // the grid column of rect that shows each field of the records (-1:
  // none), the columns the file did not have included at the fields they
  // take; NewColumns are the columns of rect the file did not have;
  // Width, when not 0, the fields every record is written with at least
  // (those up to the last new column with any text).
  struct TShapeColumns {
    std::vector<int> ColumnOf, NewColumns;
    int Width = 0;
  };
  void AppendShapedRow(std::string& out, char delimiter, const TGridRect& rect, int row,
                       const TShapeColumns& columns) const;
  // The fields of record k as the import read them, by their place in the
  // record (a header of R's row names from 1); answers where they end.
  // Raw is a field's bytes as they stand in the record. A record cut at
  // kMaxDataColumns leaves the rest of its bytes in tail (from the
  // delimiter on).
  struct TFileField {
    std::string Text;
    bool Quoted = false;
    std::string Raw;
    bool Present = false;
  };
  int ReadFileRecord(int k, std::vector<TFileField>& fields, std::string* tail = nullptr) const;
  bool FAutoEditNextCell = false;
  T_nextcell FNextCellEdit = nc_rightdown;
  T_nextcell FNextCellTab = nc_rightdown;
  T_lastcell FAfterLastCellEdit = lc_newcolrow;
  T_lastcell FAfterLastCellTab = lc_first;
  bool FDrawSelection = true;
  bool FAutoAdjustLastCol = false;
  int FGridLineWidth = 1;
  bool FRedrawWhileScroll = false;
  bool FClipboardToSelection = true;
  bool FRespectEditable = false;

  // Hints read from the form are written back; so are design cells.
  bool StoreHints = false;
  // While properties are read from a form: no editor is shown.
  bool FLoading = false;
  bool StoreCells = false;
  std::vector<std::tuple<int, int, std::string>> DesignCells;
  // The editor selection restored when the focus comes back: once, and
  // only to the cell it was made in while that holds the same text (a
  // selection kept longer came back on later cells, so a typed value
  // replaced part of another). Cell -1, -1: any cell (read from a form).
  bool SelRemembered = false;
  TPoint SelCellRemembered{-1, -1};
  std::string SelTextRemembered;
  int SelStartRemembered = 0;
  int SelLengthRemembered = 0;
  // The row added at the end for typing, while it may be taken back; -1
  // when none (any change of the row count forgets it).
  int FTypingRow = -1;
  // A record typed with Tab: the row and the column its Tab run began in.
  // Enter there starts the next record in that column, as spreadsheets
  // do; a click or an arrow key forgets it (-1).
  int FTabRunRow = -1;
  int FTabRunCol = -1;
  // Whether it is blank, as of the content version beside it.
  mutable bool FTypingRowBlank = false;
  mutable uint64_t FTypingRowBlankVersion = 0;
  bool TypingRowBlank() const;
  // The cell whose hint is showing; -1, -1 when none.
  TPoint HintCellPos{-1, -1};
  bool SizingMouse = false;
  bool SelectingMouse = false;
  int SizingIndex = -1;
  bool SizingCols = false;
  int SizingOrigin = 0;
  int SizingStart = 0;

  std::deque<std::tuple<int, int, int>> Posted;
  int UpdateDepth = 0;
  bool InvalidatePending = false;
  bool RepaintRequested = false;  // cleared by Paint
  TCanvas* PaintCanvas = nullptr;
  TFontMetrics* Metrics = nullptr;

  void MoveCurrent(int col, int row, bool moveAnchor, bool show);
  void ClampCurrent();
  // Sizes, counts or the view changed, so the scroll range may have shrunk:
  // the first scrolled row and column are brought back within it (no
  // column is left hidden to the left with no way to scroll to it) and the
  // window side is told. Waits for EndUpdate while an update is in progress.
  void ScrollRangeChanged();
  void ScrollIntoView(int col, int row);
  // The first row (column) from which those up to row (col) fit in the client.
  int FirstFittingRow(int row) const;
  int FirstFittingCol(int col) const;
  void EndOfEdit(int col, int row);
  void NextCellAfterEnter(int col, int row, bool typed);
  void TabKey(unsigned shift);
  // A value was typed in the edit in progress (see EditorTextEdited).
  bool EditTyped() const;
  // A key that commits the edited cell moves on past the last row: true
  // after a row was added for it (a value was typed), false when it stays,
  // its edit ended so that the next key starts a new value.
  bool RowAfterLastForTyping(int col);
  // The row just added for typing (col: the cell the key moves into).
  void TypingRowAdded(int col);
  // The row added for typing goes again when the user moves off it with
  // nothing typed in it, so no blank record is left behind.
  void TakeBackTypingRow();
  // Moves by a navigation key; key becomes 0 when it was taken.
  void NavigateKey(int& key, unsigned shift);
  void ApplyHCol();
  void ApplyHRow();
  bool SelectedCell(int col, int row) const;
  template <class Lines, class Store>
  int ImportLinesT(Lines& lines, const TDelimiterChoice& choice, TGridRect rect, Store&& store);
  // The import of a large text's records on several threads, with the
  // cells of ImportLinesT; false (nothing done) when the text is too small.
  bool ImportLinesParallel(const TTextLines& lines, const TDelimiterChoice& choice, TGridRect rect, uint64_t base,
                           int& fields);
  friend class TCellPropGridTestAccess;
};

// The delimiter of a text by the regularity of its commas, TABs and words
// in its first lines (up to the line with index 50). False (delimiter
// unchanged) when every line is blank. When a blank wins on word counts,
// every line is trimmed and its runs of blanks reduced to one.
bool DetectDelimiter(TStringList& lines, char& delimiter);

// The rectangle an export (and a cut) covers: a right side left of the
// left side, or negative, becomes the last column; a negative left 0; the
// same for bottom and top (right and bottom are checked against the sides
// as given).
TGridRect NormaliseExportRect(TGridRect rect, int colCount, int rowCount);
