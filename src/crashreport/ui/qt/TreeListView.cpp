/*
 * Shows a flat table of rows whose group headers can be folded. SetRows fills ListItems, the model
 * keeps the list indexes of the rows now shown, and the delegate fetches each row by its list
 * index to paint it. Two numberings run side by side: view rows count only what is shown, list
 * indexes count all items, and ListIndex and ViewRow convert between them. A change to the items
 * or their folding must be followed by Refresh and then ApplySpans, as in SetRows and ToggleRow,
 * because neither the model's snapshot nor the spans follow by themselves.
 */
#include "ui/qt/TreeListView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/CrashDialogData.h"
#include "ui/qt/DialogLook.h"

namespace crashreport {

namespace {

// The model answers this role with the row's list index, since index.row() in the delegate counts
// shown rows only.
constexpr int ListIndexRole = Qt::UserRole + 1;

// Brushes of the rows.
const QColor SelectedBackground(204, 218, 241), UnselectedBackground(255, 255, 255),
    SelectedFrame(49, 106, 197), UnselectedFrame(152, 181, 226), GroupLine(123, 164, 224), RowLine(206, 202, 194);

// Paints the cells entirely by itself; the base class only supplies the size hint. Cell text comes
// through the model, everything else straight from the view's items.
class TRowDelegate : public QStyledItemDelegate {
public:
  TRowDelegate(TTreeListView* view) : QStyledItemDelegate(view), View(view) {
    // The order matters: a row's ImageIndex is the position in this list, so 0 picks DL_DLL and 3
    // picks DL_SOURCE.
    for (const char* name : {"DL_DLL", "DL_PACKAGE", "DL_PROGRAM", "DL_SOURCE"}) Images.push_back(DialogBitmap(name));
    Plus = DialogBitmap("DL_PLUS");
    Minus = DialogBitmap("DL_MINUS");
  }
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int listIndex = index.data(ListIndexRole).toInt();
    const TListViewItemRec& row = View->Items().Row(listIndex);
    const bool selected = option.state & QStyle::State_Selected;
    const int indent = View->IndentWidth() * row.IndentSteps;
    QRect r = option.rect;
    const int column = index.column();
    const int rowLeft = column == 0 ? r.left() : r.left() - 0;
    p->save();
    p->setFont(View->font());
    QRect background = r;
    // With an indent width of 14 and one step, the first column's fill starts 16 pixels in,
    // leaving the indent unpainted by the row's colour.
    if (column == 0) background.setLeft(rowLeft + indent + 2);
    p->fillRect(background, selected ? SelectedBackground : UnselectedBackground);
    if (row.GroupHeader) {
      // A header spans the row: drawn once, from the first column.
      if (column != 0) {
        // The early way out needs its own restore to balance the save above.
        p->restore();
        return;
      }
      // Colour 1 is dark blue, 3 dark red and any other value grey; 0 also moves the header one
      // indent to the right.
      const QColor colour = row.HeaderColour == 1 ? QColor(0, 0, 128) : row.HeaderColour == 3 ? QColor(128, 0, 0) : QColor(96, 96, 96);
      QRect hr = r;
      if (row.HeaderColour == 0) hr.setLeft(hr.left() + View->IndentWidth());
      p->fillRect(QRect(hr.left() + 2, hr.bottom() - 1, hr.width() - 2, 2), GroupLine);
      QFont bold = View->font();
      bold.setWeight(QFont::Bold);
      p->setFont(bold);
      p->setPen(colour);
      const QRect textRect(hr.left() + 15, hr.top() - 1, hr.width() - 15, hr.height());
      p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                  QFontMetrics(bold).elidedText(QString::fromStdString(row.HeaderText), Qt::ElideRight, textRect.width()));
      p->drawPixmap(hr.left() + 1, hr.top() + 1, row.Unfolded ? Minus : Plus);
    } else {
      // An index outside the list, such as -1, means a row without a bitmap.
      if (column == 0 && row.ImageIndex >= 0 && row.ImageIndex < static_cast<int>(Images.size()))
        p->drawPixmap(r.left() + indent + 2, r.top(), Images[static_cast<size_t>(row.ImageIndex)]);
      if (!row.Separator) {
        const int from = column == 0 ? r.left() + indent + 2 : r.left();
        p->fillRect(QRect(from, r.bottom(), r.right() - from + 1, 1), RowLine);
      }
      // In a cell 100 pixels wide the first column's text gets 78 pixels from offset 20, past the
      // bitmap; in the other columns it gets 88 from offset 6.
      const QRect textRect(r.left() + (column == 0 ? 20 : 6), r.top(),
                           r.width() - (column == 0 ? 20 : 6) - 6 + (column == 0 ? 4 : 0), r.height());
      const auto& alignments = View->Model().Alignments;
      const Qt::Alignment align = column < static_cast<int>(alignments.size()) ? alignments[static_cast<size_t>(column)] : Qt::AlignLeft;
      p->setPen(Qt::black);
      QString text = index.data(Qt::DisplayRole).toString();
      // A very narrow column makes the text width negative (10 pixels give -2), hence the lower
      // bound of 0 for the elision.
      p->drawText(textRect, align | Qt::AlignVCenter | Qt::TextSingleLine,
                  QFontMetrics(View->font()).elidedText(text, Qt::ElideRight, std::max(0, textRect.width())));
    }
    if ((option.state & QStyle::State_HasFocus) && column == 0) {
      const QRect frame(r.left() + indent + 2, r.top(), View->viewport()->width() - indent - 2 - r.left(), r.height());
      p->setPen(selected && View->hasFocus() ? SelectedFrame : UnselectedFrame);
      // drawRect's outline reaches one pixel beyond the given width and height, so the frame is
      // shrunk to stay inside the row.
      p->drawRect(frame.adjusted(0, 0, -1, -1));
    }
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(std::max(s.height(), 17));
    return s;
  }

private:
  TTreeListView* View;
  std::vector<QPixmap> Images;
  QPixmap Plus, Minus;
};

}  // namespace

// Items is a reference, so the list must outlive the use of the model, while Shown is a snapshot
// that only Refresh renews.
TListRowsModel::TListRowsModel(TListViewItems& items, QStringList captions, std::vector<Qt::Alignment> alignments,
                               QObject* parent)
    : QAbstractTableModel(parent), Items(items), Alignments(std::move(alignments)), Captions(std::move(captions)) {
  Shown = Items.ShownRows();
}

int TListRowsModel::rowCount(const QModelIndex& parent) const {
  // Rows have no children of their own: folding happens in the item list, never in the tree view's
  // own hierarchy.
  return parent.isValid() ? 0 : static_cast<int>(Shown.size());
}
int TListRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Captions.size(); }

QVariant TListRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(Shown.size())) return {};
  const int listIndex = Shown[static_cast<size_t>(index.row())];
  const TListViewItemRec& row = Items.Row(listIndex);
  if (role == ListIndexRole) return listIndex;
  if (role == Qt::DisplayRole) {
    if (row.GroupHeader) return index.column() == 0 ? QString::fromStdString(row.HeaderText) : QString();
    const size_t c = static_cast<size_t>(index.column());
    // A row with fewer texts than there are columns shows blanks in the rest.
    return c < row.CellTexts.size() ? QString::fromStdString(row.CellTexts[c]) : QString();
  }
  return {};
}

QVariant TListRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < Captions.size()) return Captions[section];
  if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole && section < static_cast<int>(Alignments.size()))
    return QVariant::fromValue(Alignments[static_cast<size_t>(section)] | Qt::AlignVCenter);
  return {};
}

// The reset makes the view forget its current row and its spans, which is why the callers set them
// again afterwards.
void TListRowsModel::Refresh() {
  beginResetModel();
  Shown = Items.ShownRows();
  endResetModel();
}

int TListRowsModel::ListIndex(int viewRow) const {
  return viewRow >= 0 && viewRow < static_cast<int>(Shown.size()) ? Shown[static_cast<size_t>(viewRow)] : -1;
}

// Searches the shown rows one by one; -1 means the item is folded away or does not exist.
int TListRowsModel::ViewRow(int listIndex) const {
  for (size_t i = 0; i < Shown.size(); ++i)
    if (Shown[i] == listIndex) return static_cast<int>(i);
  return -1;
}

TTreeListView::TTreeListView(const QStringList& captions, const std::vector<int>& widths,
                             const std::vector<bool>& rightAligned, const QFont& font, QWidget* parent)
    : QTreeView(parent) {
  setFont(font);
  // Blanks at least 14 pixels wide.
  std::string indent;
  const QFontMetrics metrics(font);
  while (metrics.horizontalAdvance(QString::fromStdString(indent)) < 14) indent += ' ';
  // With blanks 4 pixels wide the loop stops at four, so Indent becomes 16. The same measure
  // serves the painting and the hit test in ToggleRow.
  Indent = metrics.horizontalAdvance(QString::fromStdString(indent));
  // Must precede the model's creation, since the model's constructor already reads the shown rows
  // from this list.
  ListItems = TListViewItems(indent);
  std::vector<Qt::Alignment> alignments;
  for (size_t i = 0; i < static_cast<size_t>(captions.size()); ++i)
    alignments.push_back(i < rightAligned.size() && rightAligned[i] ? Qt::AlignRight : Qt::AlignLeft);
  RowsModel = new TListRowsModel(ListItems, captions, alignments, this);
  setModel(RowsModel);
  setItemDelegate(new TRowDelegate(this));
  setRootIsDecorated(false);
  // The view may then measure one row and use its height for all, which suits long lists.
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setAllColumnsShowFocus(true);
  setExpandsOnDoubleClick(false);
  header()->setStretchLastSection(false);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Text, Qt::black);
  setPalette(pal);
  for (size_t i = 0; i < widths.size(); ++i) setColumnWidth(static_cast<int>(i), widths[i]);
}

void TTreeListView::SetRows(const std::vector<TDialogRow>& rows) {
  ListItems.Clear();
  for (const TDialogRow& r : rows) ListItems.AddItem(r.Cells, r.HeaderText, r.GroupHeader, r.HeaderColour, r.Image);
  RowsModel->Refresh();
  ApplySpans();
}

void TTreeListView::ApplySpans() {
  // Spans are kept per view row, so the same position can change from header to plain row after
  // folding. The flag is therefore written for each row, false as well as true.
  for (int i = 0; i < RowsModel->rowCount(); ++i)
    setFirstColumnSpanned(i, QModelIndex(), ListItems.Row(RowsModel->ListIndex(i)).GroupHeader);
}

bool TTreeListView::ToggleRow(int viewRow, QPoint inRow, bool checkSign) {
  // The list index is taken before folding, as it stays valid when the shown rows are renumbered;
  // the view row is looked up anew after Refresh.
  const int listIndex = RowsModel->ListIndex(viewRow);
  if (!ListItems.ClickRow(listIndex, inRow.x(), inRow.y(), checkSign, Indent)) return false;
  RowsModel->Refresh();
  ApplySpans();
  const int row = RowsModel->ViewRow(listIndex);
  setCurrentIndex(RowsModel->index(row, 0));
  return true;
}

void TTreeListView::mousePressEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  // Read before the base class handles the press, because that moves the current row. A first
  // click thus only selects a header, and a click on the sign of the already current header folds
  // it.
  const bool wasCurrent = index.isValid() && currentIndex().isValid() && currentIndex().row() == index.row();
  QTreeView::mousePressEvent(event);
  if (index.isValid() && wasCurrent && event->button() == Qt::LeftButton) {
    const QRect r = visualRect(RowsModel->index(index.row(), 0));
    // Makes the position relative to the row's top left corner: a click at y 40 in a row starting
    // at 34 arrives as 6.
    ToggleRow(index.row(), event->position().toPoint() - QPoint(0, r.top()) - QPoint(r.left(), 0), true);
  }
}

void TTreeListView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) return QTreeView::mouseDoubleClickEvent(event);
  const int listIndex = RowsModel->ListIndex(index.row());
  // Without the sign check a double click folds the header wherever it lands; the empty point is
  // then of no account.
  if (ListItems.Row(listIndex).GroupHeader) ToggleRow(index.row(), {}, false);
  else emit RowActivated(listIndex);
}

void TTreeListView::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
    const int listIndex = RowsModel->ListIndex(currentIndex().row());
    if (ListItems.Row(listIndex).GroupHeader) ToggleRow(currentIndex().row(), {}, false);
    else emit RowActivated(listIndex);
    // Enter ends here for headers and plain rows alike, so the base class does not act on it a
    // second time.
    return;
  }
  QTreeView::keyPressEvent(event);
}

}  // namespace crashreport
