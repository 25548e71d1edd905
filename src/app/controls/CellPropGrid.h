#pragma once
// TCellPropGrid: the data grid control. Everything the grid knows and does
// lives in TCellGridModel (Qt-free); this widget draws it through a
// TQtCanvas, hosts the in-place editor, and turns Qt's keyboard, mouse,
// focus, scroll, hint and clipboard events into the model's operations.
//
// Published properties are the model's getters and setters (ColCount,
// SetColCount, Editable, SetEditable, ...); the simple ones are also Qt
// properties, so a .ui form can set them. Events are the model's OnXxx
// function fields. No exception leaves an event handler of the widget.
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QStringList>

#include "CellGridModel.h"
#include "QtCanvas.h"

class TCellPropGrid;

// The in-place editor: a line edit over the edited cell that reports its
// keys to the grid first (Enter, Escape, Tab and the arrows follow the
// grid's rules) and every change of its text to the grid.
class TNewInplaceEdit : public QLineEdit {
  Q_OBJECT
public:
  explicit TNewInplaceEdit(TCellPropGrid& grid);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool focusNextPrevChild(bool next) override;

private:
  TCellPropGrid& Grid;
  // A press that selected the whole text (EditorMousePress): its drag and
  // release are not the line edit's.
  bool PressTaken = false;
  // The editor's paste: the grid's when the text holds TABs or line ends.
  void Paste();

public:
  // A double-click at point (the editor's coordinates): the caret goes
  // there, nothing selected, and later clicks place the caret.
  void CaretAt(const QPoint& point);
};

class TCellPropGrid : public QAbstractScrollArea, public TCellGridModel {
  Q_OBJECT
  Q_PROPERTY(int ColCount READ ColCount WRITE SetColCount)
  Q_PROPERTY(int RowCount READ RowCount WRITE SetRowCount)
  Q_PROPERTY(int FixedCols READ FixedCols WRITE SetFixedCols)
  Q_PROPERTY(int FixedRows READ FixedRows WRITE SetFixedRows)
  Q_PROPERTY(int DefaultColWidth READ DefaultColWidth WRITE SetDefaultColWidth)
  Q_PROPERTY(int DefaultRowHeight READ DefaultRowHeight WRITE SetDefaultRowHeight)
  Q_PROPERTY(int Options READ OptionsValue WRITE SetOptionsValue)
  Q_PROPERTY(int Alignment READ AlignmentValue WRITE SetAlignmentValue)
  Q_PROPERTY(int Wordwrap READ WordwrapValue WRITE SetWordwrapValue)
  Q_PROPERTY(bool Editable READ Editable WRITE SetEditable)
  Q_PROPERTY(int FixedColor READ FixedColor WRITE SetFixedColor)
  Q_PROPERTY(int SelectedCellColor READ SelectedCellColor WRITE SetSelectedCellColor)
  Q_PROPERTY(int SelectedFontColor READ SelectedFontColor WRITE SetSelectedFontColor)
  Q_PROPERTY(bool ShowCellHints READ ShowCellHints WRITE SetShowCellHints)
  Q_PROPERTY(QStringList HCol READ HColLines WRITE SetHColLines)
  Q_PROPERTY(QStringList HRow READ HRowLines WRITE SetHRowLines)
  Q_PROPERTY(bool SelectEditText READ SelectEditText WRITE SetSelectEditText)
  Q_PROPERTY(bool EditMultiline READ EditMultiline WRITE SetEditMultiline)
  Q_PROPERTY(bool AutoEditNextCell READ AutoEditNextCell WRITE SetAutoEditNextCell)
  Q_PROPERTY(bool DrawSelection READ DrawSelection WRITE SetDrawSelection)
  Q_PROPERTY(bool AutoAdjustLastCol READ AutoAdjustLastCol WRITE SetAutoAdjustLastCol)
  Q_PROPERTY(int GridLineWidth READ GridLineWidth WRITE SetGridLineWidth)
  Q_PROPERTY(bool RedrawWhileScroll READ RedrawWhileScroll WRITE SetRedrawWhileScroll)
  Q_PROPERTY(bool ClipboardToSelection READ ClipboardToSelection WRITE SetClipboardToSelection)

public:
  explicit TCellPropGrid(QWidget* parent = nullptr);
  ~TCellPropGrid() override;

  // The editor widget (null until the editor was first shown).
  TNewInplaceEdit* InplaceEdit() const { return Edit; }

  // Qt-property forms of the enumerated and list properties.
  int OptionsValue() const { return static_cast<int>(Options()); }
  void SetOptionsValue(int value);
  int AlignmentValue() const { return Alignment(); }
  void SetAlignmentValue(int value) { SetAlignment(static_cast<TMyAlign>(value & 3)); }
  int WordwrapValue() const { return Wordwrap(); }
  void SetWordwrapValue(int value) { SetWordwrap(static_cast<T_Wordwrap>(value & 3)); }
  QStringList HColLines() const;
  void SetHColLines(const QStringList& lines);
  QStringList HRowLines() const;
  void SetHRowLines(const QStringList& lines);

  // Qt key and modifiers as the grid's key code and shift state.
  static int KeyCode(int qtKey);
  static unsigned ShiftState(Qt::KeyboardModifiers modifiers);

protected:
  // Qt events.
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

  // The model's window side.
  void DoInvalidate() override;
  void ScrollChanged() override;
  bool GridFocused() const override;
  void SetFocusToGrid() override;
  void FocusNextControl() override;
  bool EditorVisible() const override;
  void EditorShow(bool loadText) override;
  void EditorHide() override;
  bool EditorFocused() const override;
  std::string EditorText() const override;
  void EditorSetText(const std::string& text) override;
  int EditorSelStart() const override;
  int EditorSelLength() const override;
  void EditorSetSelection(int start, int length) override;
  void EditorClipboard(TEditorAction action) override;
  std::optional<std::string> GetClipboardText() const override;
  void SetClipboardText(const std::string& text) override;
  void MessagesPosted() override;
  void CancelHint() override;

private:
  friend class TNewInplaceEdit;
  TNewInplaceEdit* Edit = nullptr;
  TQtFontMetrics QtMetrics;
  bool DispatchQueued = false;
  bool SyncingScrollBars = false;
  // Scroll bar units per row (column) that ScrollChanged last set.
  int RowBarScale = 1;
  int ColBarScale = 1;
  void PlaceEditor();
  void FocusChanged(QWidget* old, QWidget* now);
  // Runs the grid's copy, cut or paste for the platform's keys of them;
  // false for any other key.
  bool ClipboardKey(QKeyEvent* event);
  // Runs a model operation from an event handler; a failure is reported
  // once and never leaves the handler.
  template <class F>
  void Guarded(const char* where, F&& f);
};
