/*
 * Shows print progress, asks for a page number and previews a document as recorded metafile pages.
 * CreateForViewer has the viewer print into MFPrinter while a status form reports each page and
 * takes a cancel. BeforeShow then selects the first page and lays out the sheets; LayoutPages
 * turns the zoom box's entry into panel sizes, and eventFilter paints the pages and handles
 * zooming and dragging. CurrentPage counts from 0 and Zoom holds the last zoom laid out, from
 * which custom zooming goes on. AfterClose drops the recorded pages.
 */
#include "PrintForms.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "FormRegistry.h"
#include "HtmlPane.h"
#include "MetafilePlayer.h"
#include "PrintGeometry.h"
#include "QtCanvas.h"
#include "ViewerHelpers.h"

QUILL_REGISTER_FORM(TPrnStatusForm, new TPrnStatusForm());
QUILL_REGISTER_FORM(TGoPageForm, new TGoPageForm());
QUILL_REGISTER_FORM(TPreviewForm, new TPreviewForm());

TPrnStatusForm* PrnStatusForm = nullptr;
TGoPageForm* GoPageForm = nullptr;

namespace {
// The gap around the pages, in screen pixels.
constexpr int PageGap = 20;
constexpr int PageMargin = 10;
// Zoom clicks stop growing at this zoom and stop shrinking below the other.
constexpr double MaxClickZoom = 20.0;
constexpr double MinClickZoom = 0.1;
constexpr double ZoomStep = 1.5;
// Serves both as the highest page the print dialog accepts and as the end page when all pages are
// chosen.
constexpr int PrintAllPages = 9999;
// The fixed zooms of the zoom box after "Fit To Page", "Fit To Width" and
// "Custom".
constexpr double FixedZooms[] = {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0, 3.0, 4.0};
// Indexes of the zoom box; the entries of FixedZooms follow from index 3, so index 6 means 1.0.
enum TZoomEntry { zeFitPage = 0, zeFitWidth = 1, zeCustom = 2 };
constexpr TColor GridColor = clSilver;

// "%1.0n": whole number with thousands separators.
QString ZoomText(double percent) {
  QString digits = QString::number(static_cast<long long>(std::llround(percent)));
  // Commas go in from the right, so earlier positions stay valid: 2563 becomes 2,563. The sign
  // test avoids a comma straight after a minus.
  for (int i = digits.size() - 3; i > 0 && digits[i - 1] != '-'; i -= 3) digits.insert(i, ',');
  return digits + "%";
}
}  // namespace

// --- TPrnStatusForm ------------------------------------------------------------------

TPrnStatusForm::TPrnStatusForm(QWidget* parent) : TDialogForm(parent) { setupUi(this); }

// Only sets a flag; the run ends when PagePrinting next sees it. The click can arrive because the
// viewer's print run processes messages.
void TPrnStatusForm::CancelButtonClick() { Canceled = true; }

void TPrnStatusForm::PagePrinting(int numPage, bool& stopPrinting) {
  if (Canceled) {
    stopPrinting = true;
    return;
  }
  StatusLabel->setText(numPage == 0 ? QStringLiteral("Formating") : QStringLiteral("Page Number %1").arg(numPage));
  // Paints at once, as the print run keeps the thread busy and a queued update could come late.
  repaint();
}

// Takes the place of the viewer's own OnPagePrinting handler and leaves it null. The handler
// captures this form, so it must be gone before the form is. Canceled is not reset here; the
// callers in this file make a new form for each run.
void TPrnStatusForm::Run(THtmlPane& viewer, bool& abort, const std::function<void()>& work) {
  viewer.OnPagePrinting = [this](THtmlPane&, int numPage, bool& stop) { PagePrinting(numPage, stop); };
  TFinally clear([&] {
    viewer.OnPagePrinting = nullptr;
    hide();
  });
  show();
  work();
  abort = Canceled;
}

void TPrnStatusForm::RunPreview(THtmlPane& viewer, TMetaFilePrinter& printer, bool& abort) {
  Run(viewer, abort, [&] { viewer.PrintToMetaFilePrinter(printer, false); });
}

void TPrnStatusForm::RunPrint(THtmlPane& viewer, int fromPage, int toPage, bool& abort) {
  Run(viewer, abort, [&] { viewer.PrintPages(fromPage, toPage); });
}

// --- TGoPageForm ---------------------------------------------------------------------

TGoPageForm::TGoPageForm(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  // The spin box passes its keyboard input to an inner line edit, so both are watched.
  if (auto* edit = PageNum->findChild<QLineEdit*>()) edit->installEventFilter(this);
  PageNum->installEventFilter(this);
}

bool TGoPageForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // Selecting the old number lets typing replace it; the event still goes on to the widget.
    PageNum->selectAll();
  } else if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OKBtn->click();
      // Consumed, so the edit does not handle the same key press again.
      return true;
    }
  }
  return TDialogForm::eventFilter(watched, event);
}

// --- TPreviewForm --------------------------------------------------------------------

TPreviewForm::TPreviewForm(QWidget* parent) : TDialogForm(parent) {
  setupUi(this);
  ZoomBox->setCurrentIndex(zeFitPage);
  UnitsBox->setCurrentIndex(0);
  QPalette shadow = ContainPanel->palette();
  shadow.setColor(QPalette::Window, palette().color(QPalette::Dark));
  ContainPanel->setPalette(shadow);
  for (QWidget* page : {PagePanel, PagePanel2}) {
    QPalette white = page->palette();
    white.setColor(QPalette::Window, Qt::white);
    page->setPalette(white);
  }
  PB1->installEventFilter(this);
  PB2->installEventFilter(this);
  ScrollBox1->viewport()->installEventFilter(this);
  // Widgets with a tooltip are watched so that eventFilter can show it in HintLabel. This has to
  // follow setupUi, which creates them.
  for (QWidget* w : findChildren<QWidget*>())
    if (!w->toolTip().isEmpty()) w->installEventFilter(this);
  SetTool(QCursor(Qt::CrossCursor));
}

TPreviewForm::~TPreviewForm() = default;

// The form keeps a plain pointer to viewer, which must outlive it. It is returned even when the
// user canceled, so the caller has to look at abort before showing it.
std::unique_ptr<TPreviewForm> TPreviewForm::CreateForViewer(QWidget* owner, THtmlPane& viewer, bool& abort) {
  auto form = std::make_unique<TPreviewForm>(owner);
  form->Viewer = &viewer;
  form->MFPrinter = std::make_unique<TMetaFilePrinter>();
  TPrnStatusForm status(form.get());
  status.RunPreview(viewer, *form->MFPrinter, abort);
  return form;
}

int TPreviewForm::FormPixelsPerInch() const { return logicalDpiY(); }

// Takes a 0-based page and does not check it; the callers keep it in range. Both boxes are
// repainted, since PB2 shows the page after this one. The buttons need a separate
// UpdatePageButtons call.
void TPreviewForm::SetCurrentPage(int page) {
  CurrentPage = page;
  CurPageLabel->setText(QString::asprintf("Page %d of %d", page + 1, PageCount()));
  PB1->update();
  PB2->update();
}

void TPreviewForm::UpdatePageButtons() {
  NextPageBut->setEnabled(CurrentPage + 1 < PageCount());
  PrevPageBut->setEnabled(CurrentPage > 0);
  NextPageSpeed->setEnabled(NextPageBut->isEnabled());
  LastPageSpeed->setEnabled(NextPageBut->isEnabled());
  PrevPageSpeed->setEnabled(PrevPageBut->isEnabled());
  FirstPageSpeed->setEnabled(PrevPageBut->isEnabled());
  PageNumSpeed->setEnabled(PageCount() > 1);
}

void TPreviewForm::LayoutPages() {
  // An index of -1, when nothing is selected, counts as fit to page.
  const int entry = std::max(ZoomBox->currentIndex(), 0);
  FitPageBut->setChecked(entry == zeFitPage);
  FitWidthBut->setChecked(entry == zeFitWidth);
  const QSize client = ScrollBox1->viewport()->size();
  const double ppi = FormPixelsPerInch();
  const TMetaFilePrinter* mf = MFPrinter.get();
  const int physW = mf ? mf->PhysicalWidth : 0, physH = mf ? mf->PhysicalHeight : 0;
  const int ppiX = mf ? mf->PixelsPerInchX : 0, ppiY = mf ? mf->PixelsPerInchY : 0;
  // Fitting divides the free room in screen inches by the sheet's inches. A viewport 980 high at
  // 96 pixels per inch leaves 960 / 96 = 10 inches; a sheet of 6600 pixels at 600 is 11 inches, so
  // the zoom is about 0.91.
  double zoom = 1.0;
  if (entry == zeFitPage)
    // Without a recorded sheet there is nothing to fit: the zoom stays.
    zoom = physH != 0 && ppiY > 0 ? (client.height() - PageGap) / ppi / (static_cast<double>(physH) / ppiY) : Zoom;
  else if (entry == zeFitWidth)
    zoom = physW != 0 && ppiX > 0 ? (client.width() - PageGap) / ppi / (static_cast<double>(physW) / ppiX) : Zoom;
  else if (entry == zeCustom)
    zoom = Zoom;
  else if (entry - 3 < static_cast<int>(std::size(FixedZooms)))
    zoom = FixedZooms[entry - 3];
  // Comes before TwoPageBut is read below: two pages go only with fit to page.
  if (entry != zeFitPage) OnePageBut->setChecked(true);

  int w, h;
  // Without a printer resolution the page becomes a square of one screen inch times the zoom,
  // which avoids dividing by zero.
  if (ppiY <= 0) {
    w = h = static_cast<int>(ppi * zoom);
  } else {
    // At 96 pixels per inch and zoom 0.5, a sheet of 6600 pixels at 600 per inch becomes 528 high.
    h = static_cast<int>(ppi * zoom * physH / ppiY);
    w = static_cast<int>(ppi * zoom * physW / ppiX);
  }
  const bool two = TwoPageBut->isChecked();
  PagePanel->resize(w, h);
  PagePanel2->resize(w, h);
  PagePanel2->setVisible(two);
  // Counts one gap per page: two pages 408 wide give 856, of which the last gap is taken off again
  // when centring.
  const int total = w + PageGap + (two ? w + PageGap : 0);
  ContainPanel->resize(std::max(total, client.width() - 1), std::max(h + PageGap, client.height() - 1));
  const int top = h + PageGap < ContainPanel->height() ? ContainPanel->height() / 2 - h / 2 : PageMargin;
  const int left = total < ContainPanel->width() ? ContainPanel->width() / 2 - (total - PageGap) / 2 : PageMargin;
  PagePanel->move(left, top);
  PagePanel2->move(left + w + PageGap, top);
  // Measured on the scroll box's outer size, which does not change when the bars appear. A
  // viewport resized by the bars brings eventFilter back to LayoutPages.
  const bool bars = ScrollBox1->width() < w + PageGap || ScrollBox1->height() < h + PageGap;
  const Qt::ScrollBarPolicy policy = bars ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
  ScrollBox1->setHorizontalScrollBarPolicy(policy);
  ScrollBox1->setVerticalScrollBarPolicy(policy);
  Zoom = zoom;
  ZoomLabel->setText(ZoomText(zoom * 100));
}

void TPreviewForm::PaintPage(TCanvas& canvas, int index, int width, int height) {
  const TMetafile* page = MFPrinter ? MFPrinter->PageAt(index) : nullptr;
  // An index past the last page paints nothing, so the second panel stays blank when the last page
  // is the current one.
  if (!page) return;
  PlayMetafile(canvas, *page, {0, 0, width, height});
  if (!GridBut->isChecked()) return;
  const TMetaFilePrinter& mf = *MFPrinter;
  if (mf.PixelsPerInchX <= 0 || mf.PixelsPerInchY <= 0) return;
  canvas.SaveState();
  // Maps the whole sheet in printer pixels onto the box, so the grid is computed in printer pixels
  // and scales with the zoom.
  TMapping m;
  m.WindowExt = {mf.PhysicalWidth, mf.PhysicalHeight};
  m.ViewportExt = {width, height};
  canvas.SetMapping(m);
  canvas.Pen = TPen{GridColor, 1, TPenStyle::psSolid};
  const double f = UnitsBox->currentIndex() == 1 ? 2.54 : 1.0;
  // A sheet of 5100 pixels at 600 per inch is 8.5 inches, rounded to the even 8, with lines at 600
  // to 4800. In centimetres the first line falls at 600 / 2.54, which is 236.
  const int n = RoundHalfEven(mf.PhysicalWidth / static_cast<double>(mf.PixelsPerInchX) * f);
  for (int k = 1; k <= n; ++k) {
    const int x = RoundHalfEven(k * mf.PixelsPerInchX / f);
    canvas.DrawLine(x, 0, x, mf.PhysicalHeight);
  }
  const int rows = RoundHalfEven(mf.PhysicalHeight / static_cast<double>(mf.PixelsPerInchY) * f);
  for (int k = 1; k <= rows; ++k) {
    const int y = RoundHalfEven(k * mf.PixelsPerInchY / f);
    canvas.DrawLine(0, y, mf.PhysicalWidth, y);
  }
  canvas.RestoreState();
}

void TPreviewForm::ZoomClick(bool left, bool right, int x, int y) {
  // The clicked spot is kept as a fraction of the page, taken before the layout changes its size.
  // At 300 of 400 it is 0.75; on a page grown to 600 that is 450, which is then scrolled to the
  // middle of the box.
  const float fx = static_cast<float>(x) / std::max(PB1->width(), 1);
  const float fy = static_cast<float>(y) / std::max(PB1->height(), 1);
  // The limit is tested before the step, so the last step may pass it: from 1.0, eight clicks
  // reach about 25.6 and the ninth does nothing.
  if (left && Zoom < MaxClickZoom) Zoom *= ZoomStep;
  if (right && Zoom > MinClickZoom) Zoom /= ZoomStep;
  // Must come before LayoutPages, which uses Zoom only for the custom entry and would otherwise
  // compute its own.
  ZoomBox->setCurrentIndex(zeCustom);
  LayoutPages();
  ScrollBox1->horizontalScrollBar()->setValue(static_cast<int>(PagePanel->width() * fx) - ScrollBox1->width() / 2);
  ScrollBox1->verticalScrollBar()->setValue(static_cast<int>(PagePanel->height() * fy) - ScrollBox1->height() / 2);
}

void TPreviewForm::SetTool(const QCursor& cursor) {
  PB1->setCursor(cursor);
  PB2->setCursor(cursor);
}

// Returning true ends an event here; the viewport's resize returns false so that the scroll area
// still handles it.
bool TPreviewForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if ((watched == PB1 || watched == PB2) && type == QEvent::Paint) {
    auto* box = static_cast<QWidget*>(watched);
    QPainter painter(box);
    TQtCanvas canvas(painter);
    PaintPage(canvas, CurrentPage + (watched == PB2 ? 1 : 0), box->width(), box->height());
    return true;
  }
  if (watched == PB1 && type == QEvent::MouseButtonPress) {
    auto* e = static_cast<QMouseEvent*>(event);
    const QPoint p = e->position().toPoint();
    if (ZoomCursorBut->isChecked()) {
      ZoomClick(e->buttons() & Qt::LeftButton, e->buttons() & Qt::RightButton, p.x(), p.y());
    } else {
      // Remembers the grabbed spot in PB1's own coordinates as the anchor for the drag.
      PanX = p.x();
      PanY = p.y();
      Panning = true;
    }
    return true;
  }
  if (watched == PB1 && type == QEvent::MouseMove && Panning) {
    const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
    QScrollBar* h = ScrollBox1->horizontalScrollBar();
    QScrollBar* v = ScrollBox1->verticalScrollBar();
    // PanX stays fixed during the drag because PB1 moves along with the scrolling. Grabbed at 100
    // and moved to 90, the bar advances by 10, the page shifts left by 10 and the pointer is over
    // 100 again.
    h->setValue(h->value() + PanX - p.x());
    v->setValue(v->value() + PanY - p.y());
    return true;
  }
  if (watched == PB1 && type == QEvent::MouseButtonRelease) {
    Panning = false;
    return true;
  }
  if (watched == ScrollBox1->viewport() && type == QEvent::Resize) {
    LayoutPages();
    return false;
  }
  // The page boxes and the viewport come through here too; one without a tooltip clears the label.
  if (type == QEvent::Enter)
    if (auto* w = qobject_cast<QWidget*>(watched)) HintLabel->setText(w->toolTip());
  return TDialogForm::eventFilter(watched, event);
}

void TPreviewForm::BeforeShow() {
  setWindowState(windowState() | Qt::WindowMaximized);
  // Precedes UpdatePageButtons, which reads CurrentPage.
  SetCurrentPage(0);
  UpdatePageButtons();
  LayoutPages();
}

// Frees the recorded pages. PaintPage and LayoutPages accept a null MFPrinter, so late paint or
// resize events do no harm.
void TPreviewForm::AfterClose(int) { MFPrinter.reset(); }

void TPreviewForm::PrevPageButClick() {
  if (CurrentPage > 0) SetCurrentPage(CurrentPage - 1);
  UpdatePageButtons();
}

void TPreviewForm::NextPageButClick() {
  if (CurrentPage + 1 < PageCount()) SetCurrentPage(CurrentPage + 1);
  UpdatePageButtons();
}

void TPreviewForm::FirstPageSpeedClick() {
  SetCurrentPage(0);
  UpdatePageButtons();
}

void TPreviewForm::LastPageSpeedClick() {
  // With no pages the count less one would be -1, so it is held at 0.
  SetCurrentPage(std::max(PageCount() - 1, 0));
  UpdatePageButtons();
}

void TPreviewForm::PageNumSpeedClick() {
  TGoPageForm form(this);
  // The maximum is set before the value, because a spin box cuts a value to its range. The box
  // counts from 1 and CurrentPage from 0, hence the shifts by one.
  form.PageNum->setMaximum(std::max(PageCount(), 1));
  form.PageNum->setValue(CurrentPage + 1);
  if (ModalUI().ShowModal(form) == mrOk) {
    SetCurrentPage(form.PageNum->value() - 1);
    UpdatePageButtons();
  }
}

void TPreviewForm::ZoomBoxChange() {
  // Twice: the first layout may show or hide the scroll bars, which
  // changes the room the second one fits the page into.
  LayoutPages();
  LayoutPages();
}

void TPreviewForm::FitPageButClick() {
  ZoomBox->setCurrentIndex(zeFitPage);
  // Called directly, since choosing the index the box already has raises no change signal.
  ZoomBoxChange();
}

void TPreviewForm::FitWidthButClick() {
  ZoomBox->setCurrentIndex(zeFitWidth);
  ZoomBoxChange();
}

// PaintPage reads the grid button while painting, so a repaint is all that is needed.
void TPreviewForm::GridButClick() {
  PB1->update();
  PB2->update();
}

// The units affect only the grid's spacing, so nothing is repainted while the grid is off.
void TPreviewForm::UnitsBoxChange() {
  if (GridBut->isChecked()) GridButClick();
}

// Changes only the cursor; eventFilter decides between zooming and dragging by whether
// ZoomCursorBut is checked.
void TPreviewForm::ZoomCursorButClick() { SetTool(QCursor(Qt::CrossCursor)); }

void TPreviewForm::HandCursorButClick() { SetTool(QCursor(Qt::OpenHandCursor)); }

void TPreviewForm::OnePageButClick() {
  ZoomBox->setCurrentIndex(zeFitPage);
  LayoutPages();
}

void TPreviewForm::TwoPageButClick() {
  // Needed because LayoutPages goes back to one page for every other zoom entry.
  ZoomBox->setCurrentIndex(zeFitPage);
  LayoutPages();
}

void TPreviewForm::CloseButClick() { done(mrCancel); }

// Prints the viewer's document afresh on the printer, not the recorded pages. The status form
// appears only once RunPrint starts, so declining the dialog shows nothing.
void TPreviewForm::PrintButClick() {
  if (!Viewer) return;
  TPrintDialogRequest request;
  request.MinPage = 1;
  request.MaxPage = PrintAllPages;
  request.FromPage = 1;
  request.ToPage = 1;
  TPrnStatusForm status(this);
  if (!ModalUI().PrintDialog(request)) return;
  bool abort = false;
  status.RunPrint(*Viewer, request.FromPage, request.AllPages ? PrintAllPages : request.ToPage, abort);
}
