#pragma once
// A string grid whose columns each carry their own colours, fonts,
// alignments and, optionally, a cell editor: a non-visual component whose
// in-place control (an edit with an ellipsis button, or a combo box) is
// shown over the cell being edited instead of the grid's own edit.
//
// Coordinates are (column, row) with row 0 the header row, as the grid's
// users address them; rows 1.. are the table's rows. Every cell keeps a
// text and an integer object (a colour or a marker number in the legend
// grid).
//
// Editing: a typed character (in ImmediateEditMode), F2, Enter or a
// double-click opens the current column's editor; Enter, Tab, Up and Down
// in an edit, Left at its start and Right at its end, write the text back
// through SetEditText (and OnSetEditText) and move on. Losing the focus to
// another control of the form, or a click on another cell, writes back too,
// so typed text is never dropped; a dialog or drop-down list that takes the
// focus for a while does not end editing.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QToolButton>
#include <functional>
#include <memory>
#include <vector>

#include "Colors.h"
#include "Exceptions.h"

class TXStringGrid;

class ECellEditorError : public EQuillError {
public:
  using EQuillError::EQuillError;
};

class TCellEditor : public QObject {
  Q_OBJECT
public:
  explicit TCellEditor(QObject* owner = nullptr);
  ~TCellEditor() override;

  // May change whether a key ends editing.
  std::function<void(TCellEditor& sender, int& key, Qt::KeyboardModifiers shift, bool& endEdit)> AllowEndEditEvent;

  TXStringGrid* Grid = nullptr;  // the grid it is attached to
  int ReferenceCount = 0;        // columns of that grid that use it

  // Raises ECellEditorError when the editor already belongs to another grid.
  virtual void Attach(TXStringGrid* grid);
  virtual void Detach();
  virtual void ReleaseControl() {}
  virtual void CreateControl() {}
  virtual void StartEdit() = 0;
  virtual void EndEdit() = 0;
  // The grid's edit-text setter for the editor's cell.
  void SetCellText(const QString& value);
  virtual void Draw(const QRect& rect) = 0;
  virtual void Clear() = 0;
  // The control's exit handling: EndEdit, then Clear.
  void ExitEdit();
};

// An editor with an in-place control of its own, made on the grid it is
// attached to and owned by the editor.
class TMetaCellEditor : public TCellEditor {
  Q_OBJECT
public:
  using TCellEditor::TCellEditor;
  ~TMetaCellEditor() override;
  void Attach(TXStringGrid* grid) override;
  void ReleaseControl() override;
  void CreateControl() override;
  void Draw(const QRect& rect) override;
  void Clear() override;
  virtual QWidget* InitEditor(QWidget* owner) = 0;
  QWidget* GetControl() const { return Control; }

protected:
  QPointer<QWidget> Control;
};

class TEditCellEditor;
class TComboCellEditor;

class TInplaceSpeedButton : public QToolButton {
  Q_OBJECT
public:
  explicit TInplaceSpeedButton(QWidget* parent) : QToolButton(parent) {}
};

class TEditInplace : public QLineEdit {
  Q_OBJECT
public:
  TEditInplace(TEditCellEditor* editor, QWidget* parent);
  TEditCellEditor* Editor;
  TInplaceSpeedButton* Button = nullptr;  // owned (a child of the same parent)

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
};

class TComboInplace : public QComboBox {
  Q_OBJECT
public:
  TComboInplace(TComboCellEditor* editor, QWidget* parent);
  TComboCellEditor* Editor;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
};

class TEditCellEditor : public TMetaCellEditor {
  Q_OBJECT
public:
  using TMetaCellEditor::TMetaCellEditor;
  QString DefaultText;
  bool hasElipsis = false;
  std::function<void()> OnElipsisClick;
  QString ElipsisCaption = "...";

  void StartEdit() override;
  void EndEdit() override;
  void Draw(const QRect& rect) override;
  void Clear() override;
  QWidget* InitEditor(QWidget* owner) override;
  TEditInplace* Edit() const;
};

enum class TComboStyle { csDropDown, csDropDownList };

class TComboCellEditor : public TMetaCellEditor {
  Q_OBJECT
public:
  using TMetaCellEditor::TMetaCellEditor;
  QString DefaultText;
  TComboStyle GetStyle() const { return Style; }
  void SetStyle(TComboStyle style);
  const QStringList& Items() const { return ItemList; }
  // Also refills a live control.
  void SetItems(const QStringList& items);

  void StartEdit() override;
  void EndEdit() override;
  QWidget* InitEditor(QWidget* owner) override;
  TComboInplace* Combo() const;

private:
  TComboStyle Style = TComboStyle::csDropDown;
  QStringList ItemList;
};

class TXStringColumnItem {
public:
  TXStringColumnItem(TXStringGrid* grid, int index);
  ~TXStringColumnItem();
  TXStringColumnItem(const TXStringColumnItem&) = delete;
  TXStringColumnItem& operator=(const TXStringColumnItem&) = delete;

  TColor HeaderColor = clBtnFace;
  QFont HeaderFont;
  Qt::Alignment HeaderAlignment = Qt::AlignLeft;
  TColor Color = clWindow;
  QFont Font;
  Qt::Alignment Alignment = Qt::AlignLeft;
  bool EditorInheritsCellProps = false;

  int Index() const { return ColumnIndex; }
  QString Caption() const;
  void SetCaption(const QString& caption);
  int Width() const;
  void SetWidth(int width);
  TCellEditor* Editor() const { return CellEditor; }
  // Attaches the new editor and detaches the old one.
  void SetEditor(TCellEditor* editor);
  // Colours, fonts, alignments and the caption; never the editor.
  void Assign(const TXStringColumnItem& other);
  void PlaceEditor(int row);

private:
  friend class TXStringGrid;
  friend class TCellEditor;
  TXStringGrid* Grid;
  int ColumnIndex;
  TCellEditor* CellEditor = nullptr;
};

class TXStringGrid : public QTableWidget {
  Q_OBJECT
public:
  explicit TXStringGrid(QWidget* parent = nullptr);
  ~TXStringGrid() override;

  TColor FixedLineColor = clBlack;
  TColor GridLineColor = clSilver;
  TColor SelectedColor = clHighlight;
  TColor SelectedTextColor = clHighlightText;
  bool MultiLine = false;
  bool ImmediateEditMode = false;
  // The grid's options that the editing rules read.
  bool EditingAllowed = true;    // cells may be edited
  bool AlwaysShowEditor = false;  // the editor stays shown
  bool Tabbing = false;           // Tab moves between cells (ends editing)

  std::function<void(TXStringGrid& sender, int col, int row, TCellEditor& editor)> OnDrawEditor;
  std::function<void(TXStringGrid& sender, Qt::Alignment& alignment, QString& text, bool selected, int row, int col)>
      OnCellProps;
  // Paints over a cell after the grid's own drawing (the form's cell drawing).
  std::function<void(QPainter& painter, int col, int row, const QRect& rect, bool selected)> OnDrawCell;
  std::function<void(int col, int row, const QString& value)> OnSetEditText;
  std::function<void()> OnClick;

  TCellEditor* ActiveEditor = nullptr;
  int EditorCol = -1, EditorRow = -1;
  QChar PendingChar;  // null for none

  // Columns.
  TXStringColumnItem& Column(int col) { return *Columns[static_cast<size_t>(col)]; }
  int ColCount() const { return columnCount(); }
  void SetColCount(int count);
  void MoveColumn(int from, int to);
  // Rows, the header row included.
  int RowCount() const { return rowCount() + 1; }
  void SetRowCount(int count);
  int Col() const { return currentColumn(); }
  int Row() const { return currentRow() + 1; }
  void SetCurrent(int col, int row);

  QString Cells(int col, int row) const;
  void SetCells(int col, int row, const QString& text);
  int Objects(int col, int row) const;
  void SetObjects(int col, int row, int object);
  double CellAsReal(int col, int row) const;
  void SetCellAsReal(int col, int row, double value);
  QString GetEditText(int col, int row) const { return Cells(col, row); }
  void SetEditText(int col, int row, const QString& value);
  QRect CellRect(int col, int row) const;

  void DrawEditor(int col, int row);
  // Opens the current column's editor when the rules allow; true when shown.
  bool ShowEditor();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void paintEvent(QPaintEvent* event) override;

private:
  void ApplyHeaders();
  friend class TXStringColumnItem;
  std::vector<std::unique_ptr<TXStringColumnItem>> Columns;
  bool Moving = false;
  void SyncColumns();
};
