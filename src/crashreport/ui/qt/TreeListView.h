#pragma once
// The list pages' view: a flat tree view whose rows (TListViewItems) are
// drawn by a delegate with the row bitmaps, header colours, bottom lines
// and the plus/minus signs of thread groups; a click on a sign folds or
// unfolds the rows up to the next separator.
#include <QAbstractTableModel>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "ui/ListViewItems.h"

namespace crashreport {

struct TDialogRow;

class TListRowsModel : public QAbstractTableModel {
  Q_OBJECT
public:
  TListRowsModel(TListViewItems& items, QStringList captions, std::vector<Qt::Alignment> alignments,
                 QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void Refresh();
  int ListIndex(int viewRow) const;
  int ViewRow(int listIndex) const;
  TListViewItems& Items;
  std::vector<Qt::Alignment> Alignments;

private:
  QStringList Captions;
  std::vector<int> Shown;
};

class TTreeListView : public QTreeView {
  Q_OBJECT
public:
  // Columns: captions, widths, right alignment per column.
  TTreeListView(const QStringList& captions, const std::vector<int>& widths, const std::vector<bool>& rightAligned,
                const QFont& font, QWidget* parent = nullptr);
  void SetRows(const std::vector<TDialogRow>& rows);
  TListViewItems& Items() { return ListItems; }
  TListRowsModel& Model() { return *RowsModel; }
  int IndentWidth() const { return Indent; }
  // Folds or unfolds a header row (view row); true when it was a header.
  bool ToggleRow(int viewRow, QPoint inRow, bool checkSign);

signals:
  // A row was activated (double click or Enter) that is no header.
  void RowActivated(int listIndex);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void ApplySpans();
  TListViewItems ListItems;
  TListRowsModel* RowsModel;
  int Indent = 14;
};

}  // namespace crashreport
