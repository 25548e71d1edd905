/*
 * Fills a combo box with font faces, paints them itself and can keep the recently chosen ones at
 * the top. Loaded takes the faces from one shared source, filters and sorts them, and stores each
 * kind under KindRole, where painting and matching read it back. Rows 0 to Used - 1 are the recent
 * faces, so Used and those rows must change together. showPopup sets DroppedDown, which switches
 * on the used-face colour and the live preview; hidePopup leads to CommitChoice, which sets Name
 * and reorders the list.
 */
#include "FontCombo.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <algorithm>

#include "QtCanvas.h"

namespace {
// Room for the 16 pixel type image with one pixel above and below it.
constexpr int ItemHeight = 18;
constexpr int MaxNameLength = 32;
constexpr int KindRole = Qt::UserRole + 1;
constexpr char DefaultPreview[] = "AaBbYyZz";

// One source serves all combos. Being a function-local static, it is built on first use, so it
// does not depend on the initialization order of other statics.
TFontComboBox::TFaceSource& FaceSource() {
  static TFontComboBox::TFaceSource source = TFontComboBox::SystemFaces;
  return source;
}

// The small type image of a kind: a "T" for scalable faces (red for
// symbol faces), an "R" box for bitmap faces.
void DrawTypeImage(QPainter& p, int x, int y, const std::string& kind) {
  // save and restore keep the caller's font and pen. The box spans pixels 2 to 13 of the 16, since
  // drawRect with a one pixel pen covers one more than the rectangle's width of 11.
  const QRect r(x, y, 16, 16);
  p.save();
  QFont f("Times New Roman");
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  if (kind == "TA" || kind == "TS") {
    p.setPen(kind == "TA" ? QColor(0, 0, 128) : QColor(128, 0, 0));
    p.drawText(r, Qt::AlignCenter, "T");
  } else {
    p.setPen(Qt::darkGray);
    p.drawRect(r.adjusted(2, 2, -3, -3));
    p.drawText(r, Qt::AlignCenter, "R");
  }
  p.restore();
}
}  // namespace

// Draws the items of the open list: image, name in its own face, the colour
// of used faces, the line under the last used one.
class TFontItemDelegate : public QStyledItemDelegate {
public:
  explicit TFontItemDelegate(TFontComboBox* combo) : QStyledItemDelegate(combo), Combo(combo) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    const std::string kind = index.data(KindRole).toString().toStdString();
    int x = option.rect.x() + 4;
    if (Combo->ShowImagesFontType) {
      DrawTypeImage(*p, option.rect.x() + 2, option.rect.y() + 1, kind);
      x = option.rect.x() + 20;
    }
    QFont f = Combo->font();
    // A symbol face would draw its own name in symbols, so such names stay in the combo's font.
    if (Combo->ShowPreviewInList && kind != "TS") f.setFamily(index.data(Qt::DisplayRole).toString());
    p->setFont(f);
    p->setPen(selected ? option.palette.highlightedText().color() : ToQColor(Combo->ItemColor(row)));
    p->drawText(QRect(x, option.rect.y() + 1, option.rect.width() - x, option.rect.height() - 1),
                Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    // With no used faces Used - 1 is -1, which matches no row, so no line is drawn.
    if (Combo->DroppedDown && Combo->MoveUsedToTop && row == Combo->Used - 1) {
      p->setPen(Qt::black);
      p->drawLine(0, option.rect.bottom(), Combo->width(), option.rect.bottom());
    }
    // Painting the highlighted row also updates the preview window, so the sample follows the
    // highlight whenever rows are repainted.
    if (selected && Combo->ShowPreview) Combo->PreviewItem(row);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {Combo->width(), ItemHeight}; }

private:
  TFontComboBox* Combo;
};

// The tool tip window type and WA_ShowWithoutActivating let the sample appear without taking
// activation from the open list.
TFormExampleFont::TFormExampleFont()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("FormExampleFont");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAutoFillBackground(true);
  setPalette(QPalette(Qt::white));
  PanelFontName = new QLabel(this);
  PanelFontName->setObjectName("PanelFontName");
  PanelPreview = new QLabel(this);
  PanelPreview->setObjectName("PanelPreview");
  PanelPreview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  PanelPreview->setAlignment(Qt::AlignCenter);
  PanelPreview->setAutoFillBackground(true);
  QFont f = PanelPreview->font();
  f.setPixelSize(24);
  f.setBold(true);
  PanelPreview->setFont(f);
  resize(250, 76);
}

void TFormExampleFont::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A child reports isVisible() false while its window is hidden, so isHidden() decides whether
  // the name strip takes space. At 240 x 60 with the name shown, the strip gets 15 pixels and the
  // sample 45.
  const int top = PanelFontName->isVisible() || !PanelFontName->isHidden() ? 15 : 0;
  PanelFontName->setGeometry(0, 0, width(), 15);
  PanelPreview->setGeometry(0, PanelFontName->isHidden() ? 0 : top, width(),
                            height() - (PanelFontName->isHidden() ? 0 : top));
}

TFontComboBox::TFontComboBox(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new TFontItemDelegate(this));
  setMaxVisibleItems(12);
  resize(200, height());
  QFont f = font();
  f.setPointSize(10);
  setFont(f);
  PreviewForm = new TFormExampleFont();
  PreviewForm->resize(PreviewW, PreviewH);
  // Shown once and hidden again, so that its window exists.
  PreviewForm->show();
  PreviewForm->hide();
  connect(this, &QComboBox::activated, this, [this](int) { SelectionChanged(); });
  connect(this, &QComboBox::highlighted, this, [this](int index) {
    if (ShowPreview && DroppedDown) PreviewItem(index);
  });
  Loaded();
}

// The preview is a top-level window without a parent, so nothing else would delete it.
TFontComboBox::~TFontComboBox() { delete PreviewForm; }

// An empty source restores SystemFaces. Lists already filled keep their items until their next
// Loaded.
void TFontComboBox::SetFaceSource(TFaceSource source) { FaceSource() = source ? source : SystemFaces; }

std::vector<TFontFace> TFontComboBox::SystemFaces() {
  std::vector<TFontFace> faces;
  for (const QString& family : QFontDatabase::families()) {
    // The kind starts empty and stays so for a face that fits neither branch; Loaded then lists it
    // under no type.
    TFontFace face{family.toStdString(), ""};
    if (QFontDatabase::isSmoothlyScalable(family))
      face.Kind = QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol) ? "TS" : "TA";
    else if (QFontDatabase::isBitmapScalable(family) || !QFontDatabase::isScalable(family))
      face.Kind = "R";
    faces.push_back(face);
  }
  return faces;
}

void TFontComboBox::Loaded() {
  // Refilling drops the recent faces along with the items, so the count must restart too.
  Used = 0;
  clear();
  std::vector<std::pair<std::string, std::string>> items;
  for (const TFontFace& face : FaceSource()()) {
    if (face.Name.empty() || face.Name[0] == '@') continue;  // vertical faces
    const bool listed = (face.Kind == "TA" && (Types & ftTrueTypeAnsi)) ||
                        (face.Kind == "TS" && (Types & ftTrueTypeSymbol)) || (face.Kind == "R" && (Types & ftRaster));
    if (listed) items.push_back({face.Name.substr(0, MaxNameLength), face.Kind});
  }
  // The key includes the kind, so faces of one name are ordered by kind; the stable sort leaves
  // equal keys in source order.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
    return QString::compare(QString::fromStdString(a.first + "=" + a.second),
                            QString::fromStdString(b.first + "=" + b.second), Qt::CaseInsensitive) < 0;
  });
  for (const auto& [name, kind] : items) {
    addItem(QString::fromStdString(name));
    setItemData(count() - 1, QString::fromStdString(kind), KindRole);
  }
}

std::string TFontComboBox::ItemText(int index) const {
  return itemText(index).toStdString() + "=" + itemData(index, KindRole).toString().toStdString();
}

void TFontComboBox::SetPreviewText(const std::string& text) {
  Preview = text;
  PreviewForm->PanelPreview->setText(QString::fromStdString(text));
}

void TFontComboBox::SetPreviewWidth(int width) {
  PreviewW = width;
  PreviewForm->resize(PreviewW, PreviewH);
}

void TFontComboBox::SetPreviewHeight(int height) {
  PreviewH = height;
  PreviewForm->resize(PreviewW, PreviewH);
}

void TFontComboBox::SetShowPreviewFontName(bool show) {
  ShowName = show;
  PreviewForm->PanelFontName->setVisible(show);
  PreviewForm->resize(PreviewForm->size());
}

void TFontComboBox::SetFontName(const std::string& value) {
  for (int i = 0; i < count(); ++i)
    if (ItemText(i).find(value + "=") != std::string::npos) {
      // setCurrentIndex does not emit activated, so SelectionChanged does not run and the choice
      // has to be committed here.
      setCurrentIndex(i);
      CommitChoice();
      return;
    }
  // Listed names were cut to MaxNameLength, so the substitute's name is cut before comparing.
  const QString drawn = QString::fromStdString(DrawnFace(value)).left(MaxNameLength);
  for (int i = 0; i < count(); ++i)
    if (itemText(i).compare(drawn, Qt::CaseInsensitive) == 0) {
      setCurrentIndex(i);
      // CommitChoice is left out on purpose here: it would overwrite Name with the substitute's
      // name and count the substitute as used.
      Name = value;
      return;
    }
}

std::string TFontComboBox::DrawnFace(const std::string& name) {
  return QFontInfo(QFont(QString::fromStdString(name))).family().toStdString();
}

TColor TFontComboBox::ItemColor(int index) const {
  if (DroppedDown && index < Used) return ColorUsed;
  return FromQColor(palette().color(QPalette::Text));
}

void TFontComboBox::PreviewItem(int index) {
  // currentIndex() is -1 when nothing is selected, and showPopup passes it on unchecked.
  if (index < 0 || index >= count()) return;
  QFont f = PreviewForm->PanelPreview->font();
  f.setFamily(itemText(index));
  PreviewForm->PanelPreview->setFont(f);
  const QString trimmed = QString::fromStdString(Preview).trimmed();
  // Trimming only decides whether the text is blank; a text that is not blank is shown with its
  // spaces.
  PreviewForm->PanelPreview->setText(trimmed.isEmpty() ? DefaultPreview : QString::fromStdString(Preview));
  PreviewForm->PanelFontName->setText(itemText(index));
}

// Opens at the lower right corner and flips each axis on its own when the window would cross the
// screen edge. A control at (600, 500) sized 200 x 24 with a 240 x 60 preview on an 800 x 600
// screen starts from (800, 524); 1040 exceeds 800, so x becomes 600 - 240 = 360, while 584 fits
// and y stays 524.
QPoint TFontComboBox::PreviewPosition(const QRect& control, QSize preview, QSize screen) {
  QPoint p(control.right() + 1, control.bottom() + 1);
  if (p.x() + preview.width() > screen.width()) p.setX(control.left() - preview.width());
  if (p.y() + preview.height() > screen.height()) p.setY(control.top() - preview.height());
  return p;
}

void TFontComboBox::showPopup() {
  // Set before the list opens, because the delegate and the highlighted handler already consult it
  // while the list appears.
  DroppedDown = true;
  QComboBox::showPopup();
  if (!ShowPreview) return;
  // Without a screen this size is large enough that the preview normally keeps its place at the
  // lower right.
  QSize screen(1 << 16, 1 << 16);
  if (QScreen* s = this->screen()) screen = s->geometry().size();
  const QRect global(mapToGlobal(QPoint(0, 0)), size());
  PreviewForm->move(PreviewPosition(global, PreviewForm->size(), screen));
  PreviewItem(currentIndex());
  PreviewForm->show();
}

void TFontComboBox::hidePopup() {
  QComboBox::hidePopup();
  setFocus();
  PreviewForm->hide();
  // Closing commits whatever item is current, even an unchanged one. Name is set before OnClick
  // runs, so a handler reads the committed face.
  CommitChoice();
  if (OnClick) OnClick(*this);
}

void TFontComboBox::SelectionChanged() {
  // While the list is open, hidePopup does the committing. With it closed, Name just follows the
  // item and the list keeps its order.
  if (DroppedDown) return;
  if (currentIndex() >= 0) Name = itemText(currentIndex()).toStdString();
  if (OnClick) OnClick(*this);
}

void TFontComboBox::CommitChoice() {
  const int selected = currentIndex();
  if (selected < 0) return;
  Name = itemText(selected).toStdString();
  DroppedDown = false;
  if (MoveUsedToTop && selected != 0) {
    // Text and kind are copied first, because removing and inserting rows shifts the indexes.
    const QString text = itemText(selected);
    const QVariant kind = itemData(selected, KindRole);
    int found = -1;
    // Only the used rows are searched. A face chosen for the first time is copied to the top and
    // its sorted entry stays, whereas a used one is moved, so it never appears twice among the
    // used rows.
    for (int i = 0; i < Used && found < 0; ++i)
      if (itemText(i) == text && itemData(i, KindRole) == kind) found = i;
    if (found >= 0) {
      removeItem(found);
      insertItem(0, text);
    } else {
      insertItem(0, text);
      ++Used;
    }
    // insertItem was given only the text, so the new row has no kind until this line.
    setItemData(0, kind, KindRole);
    // The oldest used face sits at row MaxUsed after an insertion. With a limit of 5, a sixth face
    // makes Used 6, row 5 is removed and Used returns to 5.
    if (MaxUsed != 0 && Used > MaxUsed) {
      removeItem(MaxUsed);
      --Used;
    }
  }
  setCurrentIndex(0);
}

void TFontComboBox::paintEvent(QPaintEvent* event) {
  if (!ShowPreviewInEdit && !ShowImagesFontType) {
    QComboBox::paintEvent(event);
    return;
  }
  QPainter p(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  option.currentText.clear();
  style()->drawComplexControl(QStyle::CC_ComboBox, &option, &p, this);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const int index = currentIndex();
  // With nothing selected only the frame and arrow are drawn.
  if (index < 0) return;
  const std::string kind = itemData(index, KindRole).toString().toStdString();
  int x = field.x() + 4;
  if (ShowImagesFontType) {
    DrawTypeImage(p, field.x() + 2, field.y() + (field.height() - 16) / 2, kind);
    x = field.x() + 20;
  }
  QFont f = font();
  if (ShowPreviewInEdit && kind != "TS") f.setFamily(itemText(index));
  p.setFont(f);
  p.setPen(palette().color(QPalette::Text));
  p.drawText(QRect(x, field.y(), field.right() - x, field.height()), Qt::AlignLeft | Qt::AlignVCenter, itemText(index));
}
