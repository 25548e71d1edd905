/*
 * Drives a scrolling HTML viewer widget from load to paint. A load empties the section list, lets
 * a parser fill it, lays it out at a width chosen for the window and then fits the scroll bars;
 * the paint panel draws the result through an off-screen image. Two shared flags keep the stages
 * apart: Processing turns away loads and layouts asked for while one is running, and Building
 * holds back painting while the sections change. Printing defers loads until the run is done. Work
 * started by paint, mouse, key and scroll events runs inside Guarded, which turns exceptions into
 * a message posted back to the viewer.
 */
#include "HtmlPane.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <climits>

#include "Blocks.h"
#include "Exceptions.h"
#include "ImageCache.h"
#include "ModalUI.h"
#include "PictureDrawing.h"
#include "QtFontMeasurer.h"
#include "GifImage.h"
#include "QtCanvas.h"
#include "QtPictureServices.h"
#include "TextEncoding.h"
#include "ViewerHelpers.h"

namespace {

constexpr int VerticalSmallChange = 16;
constexpr int HorizontalSmallChange = 15;
constexpr int DefaultSize = 150;
constexpr int ParseProgressShare = 75;  // the parse reports 0 to 75 %, the layout the rest
constexpr int crIBeam = -4;
constexpr int crDefaultOld = 2;  // stored as the I-beam
constexpr int MinImageCache = 0, MaxImageCache = 20;
constexpr double MinPrintScale = 0.25, MaxPrintScale = 4.0;
// Dots per metre of the viewer's bitmaps: the screen's logical 96 dpi.
constexpr int ScreenDotsPerMeter = 3780;

// A QImage of zero width or height is null and no painter can open on it, so both sides are raised
// to at least 1.
QImage ScreenImage(int width, int height) {
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  image.setDotsPerMeterX(ScreenDotsPerMeter);
  image.setDotsPerMeterY(ScreenDotsPerMeter);
  return image;
}

// Gives each posted message its own event type above QEvent::User. event() compares types through
// the same function, so sending and receiving cannot drift apart.
QEvent::Type PostedType(int message) { return static_cast<QEvent::Type>(QEvent::User + message); }

}  // namespace

// --- T32ScrollBar ----------------------------------------------------------------

T32ScrollBar::T32ScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {}

// Keeps the document's own figures beside Qt's. Qt's maximum is the last top position, not the end
// of the document: with min 0, max 999 and page 200 it becomes 800. Signals are blocked, so a
// change made by the program is not taken for one by the user. Position32 stores the position as
// given, while the bar clamps its own value to the range.
void T32ScrollBar::ApplyRange(int position, int page, int min, int max) {
  if (position == Position32 && page == PageSize && min == Min32 && max == Max32) return;
  QSignalBlocker block(this);
  // The window system scrolls up to max - page + 1.
  setRange(min, std::max(min, max - page + 1));
  setValue(position);
  // With DisableNoScroll a bar that has nothing to scroll stays in place and goes grey instead: a
  // range of 100 with a page of 200 disables it.
  if (DisableNoScroll) setEnabled(max - min >= page);
  Position32 = position;
  PageSize = page;
  Min32 = min;
  Max32 = max;
}

// ApplyRange silences Qt's signals, so OnChange is the notice of a move, and it is sent only if
// the position really changed.
void T32ScrollBar::SetPos32(int value) {
  const int old = Position32;
  ApplyRange(value, PageSize, Min32, Max32);
  if (Position32 != old && OnChange) OnChange();
}

void T32ScrollBar::SetMax32(int value) { ApplyRange(Position32, PageSize, Min32, value); }

// --- TPaintPanel ---------------------------------------------------------------------

TPaintPanel::TPaintPanel(THtmlPane* viewer, QWidget* parent) : QWidget(parent), Viewer(viewer) {
  // Every pixel is painted from the off-screen image: no erasing first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt reports moves only while a button is held, and PanelMouseMove would miss
  // the plain pointer.
  setMouseTracking(true);
  // Drags reach the viewer's host; without its OnDragOver none is taken.
  setAcceptDrops(true);
}

// Draws only the dirty rectangle, first into an image and then onto the panel in one go. Nothing
// is drawn while the sections are being rebuilt, or when a paint comes in during another one that
// still has its canvas set.
void TPaintPanel::paintEvent(QPaintEvent* event) {
  if (Viewer->Building || OffscreenCanvas) return;
  const QRect r = event->rect();
  QImage image;
  Viewer->Guarded([&] {
    Viewer->UpdateBorder();
    image = ScreenImage(r.width(), r.height());
    // ScreenImage never asks for an empty image, so a null one means that the pixels could not be
    // had.
    if (image.isNull() && r.width() + r.height() != 0) throw EQuillError("Out of Resources");
    QPainter painter(&image);
    painter.translate(-r.topLeft());  // the image's origin at the dirty rectangle's corner
    TQtCanvas canvas(painter);
    OffscreenCanvas = &canvas;
    // Declared after the canvas, so it runs before the canvas is destroyed, also when painting
    // throws. OffscreenCanvas thus never points to a dead canvas, which would also block later
    // paints.
    TFinally detach([this] { OffscreenCanvas = nullptr; });
    Viewer->PaintBackground(canvas, r);
    Viewer->PaintDocument(canvas, r);
  });
  // Outside Guarded on purpose of order: the painter on the image has closed by now. If painting
  // failed half way, the part already drawn is still shown.
  if (!image.isNull()) QPainter(this).drawImage(r.topLeft(), image);
}

void TPaintPanel::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  Viewer->Guarded([&] { Viewer->PanelMouseDown(event->button(), event->modifiers(), p.x(), p.y()); });
}

void TPaintPanel::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  Viewer->Guarded([&] { Viewer->PanelMouseMove(event->buttons(), event->modifiers(), p.x(), p.y()); });
}

void TPaintPanel::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  Viewer->Guarded([&] { Viewer->PanelMouseUp(event->button(), event->modifiers(), p.x(), p.y()); });
}

// Qt sends this in place of the second press, so PanelMouseDown is not called for that click.
// Double clicks of other buttons are dropped.
void TPaintPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (event->button() == Qt::LeftButton)
    Viewer->Guarded([&] { Viewer->DoubleClick(event->modifiers(), p.x(), p.y()); });
}

void TPaintPanel::dragEnterEvent(QDragEnterEvent* event) {
  Viewer->Guarded([&] { Viewer->PanelDragEnter(*event); });
}

void TPaintPanel::dragMoveEvent(QDragMoveEvent* event) {
  Viewer->Guarded([&] { Viewer->PanelDragMove(*event); });
}

void TPaintPanel::dragLeaveEvent(QDragLeaveEvent*) {
  Viewer->Guarded([&] { Viewer->PanelDragLeave(); });
}

void TPaintPanel::dropEvent(QDropEvent* event) {
  Viewer->Guarded([&] { Viewer->PanelDrop(*event); });
}

// Lends a canvas for measuring outside a paint. The image is a single pixel, as only its
// resolution matters, and the canvas lives no longer than the call, so the work must not keep a
// reference to it.
void WithScreenCanvas(const std::function<void(TCanvas&)>& work) {
  QImage image = ScreenImage(1, 1);
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  work(canvas);
}

// --- THtmlPane ---------------------------------------------------------------------------

THtmlPane::TDocumentParser& THtmlPane::DefaultParser() {
  // Built on first use, so a parser can be registered even while other static objects are still
  // being set up. It is shared by all viewers.
  static TDocumentParser parser;
  return parser;
}

void THtmlPane::SetDocumentParser(TDocumentParser parser) { DefaultParser() = std::move(parser); }

THtmlPane::THtmlPane(QWidget* parent) : QWidget(parent) {
  // While this is set, resizeEvent only fits the frame and does not lay out a document that is not
  // ready yet.
  Creating = true;
  // Style fonts measure as the viewer lays text out.
  InstallQtFontMeasurer();
  setFocusPolicy(Qt::StrongFocus);  // so the arrow keys reach it
  FramePanel = new QFrame(this);
  FramePanel->setFrameStyle(QFrame::NoFrame);
  // The frame covers the whole viewer, so it must let mouse events through.
  FramePanel->setAttribute(Qt::WA_TransparentForMouseEvents);
  PaintPanel = new TPaintPanel(this, this);
  PaintPanel->move(1, 1);
  PaintPanel->setCursor(Qt::IBeamCursor);
  VScrollBar = new T32ScrollBar(Qt::Vertical, this);
  VScrollBar->setSingleStep(VerticalSmallChange);
  // The bars refuse the focus so that a click on one leaves the keyboard with the viewer.
  VScrollBar->setFocusPolicy(Qt::NoFocus);
  VScrollBar->hide();
  ScrollBarWidth = VScrollBar->sizeHint().width();
  HScrollBar = new QScrollBar(Qt::Horizontal, this);
  HScrollBar->setSingleStep(HorizontalSmallChange);
  HScrollBar->setFocusPolicy(Qt::NoFocus);
  HScrollBar->hide();
  // Qt emits this signal after it has moved the slider but before it takes the new value, which
  // lets VerticalAction put its own position in place.
  connect(VScrollBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
    Guarded([&] { VerticalAction(action); });
  });
  connect(HScrollBar, &QAbstractSlider::actionTriggered, this, [this](int action) {
    Guarded([&] { HorizontalAction(action); });
  });
  InstallQtPictureServices();
  // The section list must exist before the options are copied and the document is reset below,
  // since both write into it.
  SectionList = std::make_unique<TSectionList>();
  SectionList->OnBackgroundChange = [this](TSectionList&) { PaintPanel->update(); };
  SectionList->ExpandImageSource = [this](const std::string& name) { return ExpandSourceName(name); };
  SectionList->PicturesOn = true;
  // The default options (table backgrounds and black text in print) hold
  // from the start.
  CopyOptionsToRoot();
  ResetDocument();
  InitInteraction();
  InitForms();
  resize(DefaultSize, DefaultSize);
  Creating = false;
}

// The print run is ended first, while the members it may use still exist.
THtmlPane::~THtmlPane() { AbortPrinting(); }

// --- Properties -----------------------------------------------------------------------------

void THtmlPane::SetDefBackground(TColor color) {
  // Ignored while a load or layout runs. Otherwise the colour goes both to the document on show
  // and, through the field, to each later ResetDocument.
  if (Processing) return;
  DefBackground = color;
  SectionList->SetBackgroundColor(color);
  update();
}

void THtmlPane::SetBorderStyle(THTMLBorderStyle style) {
  if (style == BorderStyle) return;
  BorderStyle = style;
  UpdateBorder();
}

// Font names are compared without regard to case. The field keeps the full name, while the section
// list gets at most its first 32 characters until the next reset hands over the field.
void THtmlPane::SetDefPreFontName(const std::string& name) {
  if (strcasecmp(name.c_str(), SectionList->PreformattedFont.c_str()) == 0) return;
  DefPreFontName = name;
  SectionList->PreformattedFont = name.substr(0, 32);
}

// The colour is kept in two places: the section list serves the document on show, the field serves
// the next ResetDocument.
void THtmlPane::SetDefHotSpotColor(TColor color) {
  DefHotSpotColor = color;
  SectionList->LinkColor = color;
}

void THtmlPane::SetDefVisitedLinkColor(TColor color) {
  DefVisitedLinkColor = color;
  SectionList->VisitedColor = color;
}

void THtmlPane::SetDefOverLinkColor(TColor color) {
  DefOverLinkColor = color;
  SectionList->HoverColor = color;
}

// The count is held between 0 and 20, so 50 becomes 20. A cache that does not exist yet takes its
// limit from the field when ResetDocument makes it.
void THtmlPane::SetImageCacheCount(int count) {
  ImageCacheCount = std::clamp(count, MinImageCache, MaxImageCache);
  if (SectionList->PictureCache) SectionList->PictureCache->SetCacheLimit(ImageCacheCount);
}

void THtmlPane::SetNoSelect(bool value) {
  NoSelect = value;
  if (value) {
    // A selection made earlier would otherwise stay on show with no way to change it; -1 stands
    // for none.
    SectionList->SelFirst = SectionList->SelEnd = -1;
    update();
  }
}

void THtmlPane::SetScrollBars(TScrollStyle style) {
  // Its layout would reach a document that a load is still filling.
  if (style == ScrollBars || Processing) return;
  ScrollBars = style;
  // Processing is raised around the layout so that a host handler called from it cannot start a
  // load. The TFinally lowers it again even when the layout throws.
  SetProcessing(true);
  TFinally done([this] { SetProcessing(false); });
  LayoutForScreen();
  update();
}

// Trims blanks and control characters from both ends, then takes off a single trailing separator:
// " /srv/www/ " becomes "/srv/www". A root of "/" alone becomes empty.
void THtmlPane::SetServerRoot(const std::string& root) {
  size_t b = 0, e = root.size();
  while (b < e && static_cast<unsigned char>(root[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(root[e - 1]) <= ' ') --e;
  ServerRoot = root.substr(b, e - b);
  if (!ServerRoot.empty() && (ServerRoot.back() == '\\' || ServerRoot.back() == '/')) ServerRoot.pop_back();
}

void THtmlPane::SetPrintScale(double scale) { PrintScale = std::clamp(scale, MinPrintScale, MaxPrintScale); }

void THtmlPane::SetHtOptions(unsigned options) {
  if (options == htOptions) return;
  htOptions = options;
  CopyOptionsToRoot();
}

// Only the switches that the section list reads by itself are copied here. The underlining of
// links is passed on by ResetDocument, so a change to it waits for the next load.
void THtmlPane::CopyOptionsToRoot() {
  const unsigned options = htOptions;
  SectionList->HoverLinksOn = options & htOverLinksActive;
  // Printing page backgrounds implies printing those of tables, so either option turns this on.
  SectionList->PrintTableBackgrounds = options & (htPrintTableBackground | htPrintBackground);
  SectionList->PrintBackgrounds = options & htPrintBackground;
  SectionList->PrintBlackText = options & htPrintMonochromeBlack;
  SectionList->DummyCaretOn = options & htShowDummyCaret;
}

// A hook is set only if the host has a handler, so the section list can tell from an empty hook
// that there is nobody to ask. Each hook tests the handler again when called, because the host may
// have removed it since. Both ResetDocument and LayoutForScreen call this, so a handler set in
// between still counts.
void THtmlPane::RouteHostEvents() {
  TSectionList& root = *SectionList;
  root.GetBitmap = nullptr;
  if (OnBitmapRequest)
    root.GetBitmap = [this](const std::string& name, std::shared_ptr<TBitmap>& bitmap, TColor& color) {
      if (OnBitmapRequest) OnBitmapRequest(*this, name, bitmap, color);
    };
  root.GetImage = nullptr;
  if (OnImageRequest)
    root.GetImage = [this](const std::string& name, TMemoryStream*& stream) {
      if (OnImageRequest) OnImageRequest(*this, name, stream);
    };
  root.ScriptEvent = nullptr;
  if (OnScript)
    root.ScriptEvent = [this](const std::string& name, const std::string& language, const std::string& script) {
      if (OnScript) OnScript(*this, name, language, script);
    };
}

void THtmlPane::SetViewImages(bool value) {
  if (value == SectionList->PicturesOn || Processing) return;
  SetProcessing(true);
  TFinally done([this] { SetProcessing(false); });
  SectionList->SetPicturesOn(value);
  if (SectionList->Count() > 0) {
    // Pictures that come or go change the heights above the view. The place is therefore kept as a
    // section and an offset, not as a pixel position.
    long long p = GetSectionPosition();
    LayoutForScreen();
    SetSectionPosition(p);
    update();
  }
}

// The old default, 2, is stored as -4; other numbers are kept as given.
void THtmlPane::SetCursorShape(int cursor) { CursorShape = cursor == crDefaultOld ? crIBeam : cursor; }

// --- Loading ----------------------------------------------------------------------------------

void THtmlPane::ResetDocument() {
  // The cache is made once and outlives resets, so pictures used by one page after another need
  // not be fetched again.
  if (!SectionList->PictureCache) {
    SectionList->PictureCache = std::make_shared<TStringBitmapList>();
    SectionList->PictureCache->CacheLimit = ImageCacheCount;
  }
  SectionList->Clear();
  // Pictures age by one load; unused ones past the limit go.
  SectionList->PictureCache->AgeEntries();
  // The viewer's settings are handed over afresh at each reset, so what was changed since the last
  // load counts from here on.
  TDocumentDefaults d;
  d.FontName = DefFontName;
  d.PreFontName = DefPreFontName;
  d.MarginWidth = MarginWidth;
  d.MarginHeight = MarginHeight;
  d.Charset = CharSet;
  d.UnderlineLinks = !(htOptions & htNoLinkUnderline);
  d.LinksActive = htOptions & htOverLinksActive;
  d.Background = DefBackground;
  d.OverLinkColor = DefOverLinkColor;
  d.VisitedLinkColor = DefVisitedLinkColor;
  d.HotSpotColor = DefHotSpotColor;
  d.FontColor = DefFontColor;
  d.FontSize = DefFontSize;
  SectionList->SetDefaults(d);
  RouteHostEvents();
}

// A parser set on this viewer goes before the shared one. With neither, the result keeps its
// defaults and the section list stays as the reset left it.
void THtmlPane::ParseInto(const std::string& source, bool plainText, TParseResult& result) {
  TDocumentParser& parser = Parser ? Parser : DefaultParser();
  if (parser) result = parser(*this, *SectionList, source, plainText);
}

void THtmlPane::LoadFromMemoryStream(TMemoryStream& stream, const std::string& reference) {
  // Ignored while a load runs: no copy, and no refresh of the running one.
  if (Processing) return;
  LoadAndAnnounce(stream.DataString(), reference);
}

void THtmlPane::LoadFromMemoryStream(TMemoryStream&& stream, const std::string& reference) {
  // Tested before the text is taken out, so that a load that is turned away leaves the caller's
  // stream as it was.
  if (Processing) return;
  LoadAndAnnounce(stream.TakeDataString(), reference);
}

void THtmlPane::LoadAndAnnounce(std::string source, const std::string& reference) {
  // A load that waits for a print run announces its refresh when it is
  // done, not the shown document's now.
  if (PrintRunning()) {
    DeferWhilePrinting([this, source = std::move(source), reference]() mutable {
      LoadAndAnnounce(std::move(source), reference);
    });
    return;
  }
  LoadDocumentText(std::move(source), reference, false);
  // LoadDocumentText has lowered Processing by now, so the handler may load the next page from
  // here.
  if (MetaRefreshDelay > 0 && OnMetaRefresh) OnMetaRefresh(*this, MetaRefreshDelay, MetaRefreshURL);
}

void THtmlPane::LoadDocumentText(std::string source, const std::string& reference, bool asPlainText) {
  // Only a load that waits for a print run keeps the source (a report may
  // be megabytes): it moves into the deferred call, never copied.
  if (PrintRunning()) {
    DeferWhilePrinting([this, source = std::move(source), reference, asPlainText]() mutable {
      LoadDocumentText(std::move(source), reference, asPlainText);
    });
    return;
  }
  if (Processing) return;
  SetProcessing(true);
  // Cleared before parsing, so that a refresh asked for by the previous page is not announced for
  // this one.
  MetaRefreshDelay = 0;
  std::string file, anchor;
  SplitFileReference(reference, file, anchor);
  Building = true;
  // Painting is allowed again before the end is reported, because handlers of the progress event
  // may let the panel repaint.
  TFinally done([this] {
    Building = false;
    EndProcessing();
  });
  const std::string oldFile = LoadedFile;
  LoadedFile = FullPath(file);
  LoadedFileType = asPlainText ? 1 : 0;
  SectionList->ProgressBase = ParseProgressShare;
  if (OnProgress) OnProgress(*this, 0, 0);
  ResetDocument();
  // The selection anchor and the pressed index point into the old document and mean nothing in the
  // new one.
  SelectionAnchor = 0;
  PressIndex = -1;
  if (OnSoundRequest) OnSoundRequest(*this, "", 0, true);
  DocumentSource = std::move(source);
  if (OnParseBegin) OnParseBegin(*this, DocumentSource);
  TParseResult parse;
  ParseInto(DocumentSource, asPlainText, parse);
  FinishLoad(parse);
  // An anchor that is found decides the position. Otherwise the view goes to the top, except when
  // the same named file is loaded again: then it stays where it was. Text loaded without a name
  // counts as new each time.
  if (anchor.empty() || !ScrollToAnchor(anchor)) {
    if (LoadedFile.empty() || LoadedFile != oldFile) {
      ScrollToPosition(0);
      HScrollBar->setValue(0);
    }
  }
  PaintPanel->update();
}

// The order matters: title and base are set before OnParseEnd, so its handler can read them, and
// visited links are flagged before the layout runs.
void THtmlPane::FinishLoad(const TParseResult& parse) {
  DocumentTitle = parse.Title;
  DocumentBase = parse.Base;
  DocumentBaseTarget = parse.BaseTarget;
  if (OnParseEnd) OnParseEnd(*this);
  FlagVisitedLinks();
  Building = true;
  TFinally done([this] { Building = false; });
  LayoutForScreen();
}

void THtmlPane::EndProcessing() {
  // Processing ends also when the progress handler fails, so that the
  // viewer takes the next load.
  TFinally off([this] { SetProcessing(false); });
  // Stage 2 at 100 closes the report that a load or relayout opened with stage 0 at 0.
  if (OnProgress) OnProgress(*this, 2, 100);
}

void THtmlPane::LoadFileAs(const std::string& name, int kind) {
  // A load asked for by a handler of a running one would free the document
  // or picture that the parse or layout is still working on.
  if (Processing) return;
  // A true result means that the call was taken over; it comes back here when the print run is
  // done.
  if (DeferWhilePrinting([=, this] { LoadFileAs(name, kind); })) return;
  ReadFileAs(name, kind);
  // After Processing ends, so that the handler may load the next page.
  if (MetaRefreshDelay > 0 && OnMetaRefresh) OnMetaRefresh(*this, MetaRefreshDelay, MetaRefreshURL);
}

// Loads by kind: 0 parses the file as HTML, 1 as plain text, and 2 treats it as a picture and
// parses a small page built around its name. A failure while reading or parsing still leaves a
// laid-out document, and the exception then goes on to the caller.
void THtmlPane::ReadFileAs(const std::string& name, int kind) {
  std::string file, anchor;
  SplitFileReference(name, file, anchor);
  MetaRefreshDelay = 0;
  SetProcessing(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TFinally restore([this] {
    QApplication::restoreOverrideCursor();
    Building = false;  // also when OnParseEnd failed
    EndProcessing();
  });
  std::ifstream in(file, std::ios::binary);
  // Tested before ResetDocument, so a file that cannot be opened leaves the shown document in
  // place.
  if (file.empty() || !in) throw EStreamError("Can't locate file: " + file);
  SectionList->ProgressBase = ParseProgressShare;
  if (OnProgress) OnProgress(*this, 0, 0);
  Building = true;
  ResetDocument();
  SelectionAnchor = 0;
  PressIndex = -1;
  const std::string oldFile = LoadedFile;
  // Set before the parse, because ExpandSourceName uses it for the names of pictures met on the
  // way.
  LoadedFile = FullPath(file);
  LoadedFileType = kind;
  TParseResult parse;
  bool finished = false;
  // Whatever was parsed is laid out, also when the parse fails.
  auto finish = [&] {
    if (finished) return;
    finished = true;
    FinishLoad(parse);
    if (anchor.empty() || !ScrollToAnchor(anchor))
      if (LoadedFile != oldFile) {
        ScrollToPosition(0);
        HScrollBar->setValue(0);
      }
    Building = false;
    PaintPanel->update();
  };
  try {
    if (kind == 2) {
      // The picture's bytes are no source text. The picture is fetched by its name, like any other
      // in a page.
      DocumentSource.clear();
    } else {
      std::ostringstream text;
      text << in.rdbuf();
      DocumentSource = text.str();
    }
    if (OnParseBegin) OnParseBegin(*this, DocumentSource);
    if (kind == 0 && OnSoundRequest) OnSoundRequest(*this, "", 0, true);
    if (kind == 2) {
      // The name is only ever an attribute value: markup in it stays text.
      std::string page = "<img src=\"";
      AppendEscapedHtml(page, file);
      ParseInto(page + "\">", false, parse);
    } else
      ParseInto(DocumentSource, kind == 1, parse);
  } catch (...) {
    // The partial document is finished first and the error passed on afterwards, so the viewer is
    // usable when the caller hears of it.
    finish();
    throw;
  }
  finish();
}

void THtmlPane::OpenFile(const std::string& name) {
  if (Processing || name.empty()) return;
  LoadFileAs(name, 0);
}

void THtmlPane::ClearDocument() {
  if (DeferWhilePrinting([this] { ClearDocument(); })) return;
  if (Processing) return;
  ResetDocument();
  // ResetDocument only ages the cache; clearing the viewer also gives up the pictures.
  SectionList->PictureCache->Clear();
  DocumentBase.clear();
  DocumentBaseTarget.clear();
  DocumentTitle.clear();
  // Nothing is left to scroll through.
  DocumentHeight = 0;
  WidestContent = 0;
  VScrollBar->SetMax32(0);
  VScrollBar->hide();
  VScrollBar->resize(VScrollBar->width(), PaintPanel->height());
  HScrollBar->hide();
  SelectionAnchor = 0;
  PressIndex = -1;
  if (OnSoundRequest) OnSoundRequest(*this, "", 0, true);
  update();
}

std::string THtmlPane::ExpandSourceName(const std::string& name) {
  // The leading :: reaches the free function, which the member of the same name would otherwise
  // hide.
  return ::ExpandSourceName(name, ServerRoot, DocumentBase, LoadedFile);
}

// --- Layout and position ------------------------------------------------------------------

static TViewGeometry Geometry(const THtmlPane& pane) {
  // Gathers the sizes and settings into one plain value, so that the choice of width and the
  // placing of the scroll bars work from the same kind of input.
  TViewGeometry v;
  v.Width = pane.width();
  v.Height = pane.height();
  v.ScrollBarWidth = pane.ScrollBarWidth;
  v.BorderNone = pane.BorderStyle == THTMLBorderStyle::htNone;
  v.ScrollBars = pane.ScrollBars;
  v.ShowVScroll = pane.htOptions & htShowVScroll;
  return v;
}

// The entry for a layout on its own. It is ignored while a load runs, which does its own layout.
void THtmlPane::LayoutDocument() {
  if (Processing) return;
  SetProcessing(true);
  TFinally done([this] { SetProcessing(false); });
  LayoutForScreen();
}

// Does not test Processing itself: each caller here has already raised it. It measures through a
// canvas on a one-pixel image, since nothing is drawn.
void THtmlPane::LayoutForScreen() {
  Building = true;
  TFinally done([this] { Building = false; });
  // Pictures are fetched while laying out: from the host when it asks.
  RouteHostEvents();
  const TViewGeometry view = Geometry(*this);
  // One pixel on each side: a viewer 150 high with a border gives the layout a height of 148.
  const int border = view.BorderNone ? 0 : 2;
  QImage image = ScreenImage(1, 1);
  QPainter painter(&image);
  TQtCanvas canvas(painter);
  // The callback may run for more than one trial width. It resets WidestContent each time, so that
  // a wide earlier trial does not carry over, and the fields end up with the figures of the last
  // run.
  ChooseLayoutWidth(view, static_cast<int>(DocumentSource.size()), [&](int w) {
    ++LayoutRuns;
    WidestContent = 0;
    int cursor = 0;
    DocumentHeight = SectionList->LayoutContent(canvas, 0, w, height() - border, 0, WidestContent, cursor);
    return TLayoutResult{DocumentHeight, WidestContent};
  });
  PlaceScrollBars();
  RestartAnimations();
}

void THtmlPane::RestartAnimations() {
  if (!AnimationTimer) return;
  AnimationTimer->stop();
  for (TGIFImage* gif : SectionList->Animations) {
    gif->SetRunning(false);
    gif->SetRunning(true);
  }
  // The timer runs only while the document has animations, so a still page costs no wake-ups.
  if (!SectionList->Animations.empty()) AnimationTimer->start(FirstAnimationMs);
}

// The free function works out the placement from sizes alone, and this method applies it to the
// widgets. Negative sizes, as in a very small window, are raised to 0.
void THtmlPane::PlaceScrollBars() {
  const TScrollPlacement p = ::PlaceScrollBars(Geometry(*this), DocumentHeight, WidestContent);
  WidestContent = p.WidestContent;
  FramePanel->setGeometry(rect());
  if (p.Border) {
    // Hidden and shown again, so its frame repaints.
    FramePanel->hide();
    FramePanel->show();
  } else {
    FramePanel->hide();
  }
  FramePanel->lower();
  PaintPanel->setGeometry(p.Border, p.Border, std::max(p.PanelWidth, 0), std::max(p.PanelHeight, 0));
  auto toQRect = [](const TRect& r) { return QRect(r.Left, r.Top, std::max(r.Width(), 0), std::max(r.Height(), 0)); };
  HScrollBar->setVisible(p.HVisible);
  HScrollBar->setPageStep(p.HLargeChange);
  HScrollBar->setGeometry(toQRect(p.HBounds));
  // The maximum is the last left edge that still fills the panel: content 1000 wide in a panel of
  // 600 gives 400. Content that fits gives 0.
  HScrollBar->setRange(0, std::max(0, p.HMax - p.PanelWidth));
  VScrollBar->setGeometry(toQRect(p.VBounds));
  VScrollBar->setPageStep(std::max(p.VLargeChange, 1));
  VScrollBar->DisableNoScroll = htOptions & htShowVScroll;
  VScrollBar->setVisible(p.VVisible);
  // ApplyRange returns early when no figure has changed, so the enabled state is set here as well.
  if (htOptions & htShowVScroll) VScrollBar->setEnabled(p.VEnabled);
  VScrollBar->ApplyRange(VScrollBar->Position32, p.VPage, 0, p.VMax);
}

void THtmlPane::Relayout() {
  if (Processing) return;
  SetProcessing(true);
  TFinally done([this] { EndProcessing(); });
  long long p = GetSectionPosition();
  // No parse comes first here, so the progress of the layout starts at 0 and not at 75.
  SectionList->ProgressBase = 0;
  if (OnProgress) OnProgress(*this, 0, 0);
  LayoutForScreen();
  SetSectionPosition(p);
}

// Negative when the document is shorter than the panel: 300 in a panel of 500 gives -200.
int THtmlPane::GetVerticalMaximum() const { return DocumentHeight - PaintPanel->height(); }

void THtmlPane::SetVerticalPosition(int y) {
  y = ClampVerticalPosition(y, DocumentHeight, PaintPanel->height());
  if (y != GetVerticalPosition()) ScrollToPosition(y);
}

// The bar, the section list's top offset and the picture on the panel must move together. Setting
// just one would leave the bar and the text at different places.
void THtmlPane::ScrollToPosition(int y) {
  y = ClampScrollPosition(y, DocumentHeight, PaintPanel->height());
  VScrollBar->SetPos32(y);
  SectionList->SetTopOffset(y);
  PaintPanel->update();
}

// Packs the place as index + 1 units plus the pixels into that section. Position 130 in a section
// with index 2 that starts at 100 gives 3 units and 30. The added 1 keeps a value below one unit
// free for a plain pixel position, which is returned when no section is found. The remainder keeps
// the offset from spilling into the index.
long long THtmlPane::GetSectionPosition() {
  const int y = VScrollBar->Position32;
  int sectionY = 0, index = 0;
  if (!SectionList->FindSectionAtPosition(y, sectionY, index)) return y;
  return (static_cast<long long>(index) + 1) * SectionPositionUnit + (y - sectionY) % SectionPositionUnit;
}

// Undoes GetSectionPosition against the present layout. For 3 units and 30 it looks up entry 2; if
// that section now starts at 140, the view goes to 170. An index past the table, as after a change
// of document, leaves the view alone.
void THtmlPane::SetSectionPosition(long long p) {
  long long offset = p % SectionPositionUnit;
  const long long k = p / SectionPositionUnit;
  if (k > 0) {
    if (k - 1 >= static_cast<long long>(SectionList->PositionTable.size())) return;
    offset += SectionList->PositionTable[static_cast<size_t>(k - 1)]->AnchorY();
  }
  ScrollToPosition(static_cast<int>(std::clamp<long long>(offset, INT32_MIN, INT32_MAX)));
}

// Takes the name with or without its leading #. "#Top" is looked up as "TOP", but the visit is
// remembered under "Top", as it was written. False, for an empty or unknown name, lets the caller
// choose another position.
bool THtmlPane::ScrollToAnchor(const std::string& anchor) {
  const std::string name = anchor.starts_with('#') ? anchor.substr(1) : anchor;
  if (name.empty() || !SectionList->NameTable) return false;
  // Links find names whatever the case of either.
  std::string upper = name;
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // bytes above 127 can be.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  TIDObject* target = SectionList->NameTable->Find(upper);
  if (!target) return false;
  ScrollToPosition(target->AnchorY());
  HScrollBar->setValue(0);
  RememberVisit(LoadedFile + "#" + name);
  return true;
}

// The flag is set before the handler runs, so the handler sees the new state, and it is called
// only on a real change.
void THtmlPane::SetProcessing(bool value) {
  if (value == Processing) return;
  Processing = value;
  if (OnProcessing) OnProcessing(*this, value);
}

void THtmlPane::UpdateBorder() {
  const bool framed = (hasFocus() && BorderStyle == THTMLBorderStyle::htFocused) ||
                      BorderStyle == THTMLBorderStyle::htSingle;
  const int style = framed ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame;
  // paintEvent calls this too, so the style is touched only when it differs; setting it each time
  // would keep asking for repaints.
  if (FramePanel->frameStyle() != style) FramePanel->setFrameStyle(style);
}

void THtmlPane::PaintBackground(TCanvas& canvas, const QRect& clip) {
  if (SectionList->PrintCopy) return;
  TSectionList& root = *SectionList;
  // QRect's right and bottom are the last pixels inside, while a TRect ends one past them: a clip
  // at x 10 that is 5 wide has right 14 and needs 15.
  const TRect area = Rect(clip.left(), clip.top(), clip.right() + 1, clip.bottom() + 1);
  canvas.Brush = TBrush{ColorToRGB(root.Background), TBrushStyle::bsSolid};
  canvas.FillRect(area);
  BackgroundFixed = false;
  // The picture was fetched by the layout (no host event fires from a
  // paint); with pictures off only the colour shows.
  if (Building || !root.PicturesOn || !root.BackgroundPicture) return;
  if (root.BackgroundAnimation) root.BackgroundAnimation->DrawnFlag = true;
  // A fixed background stays with the panel; any other scrolls with the
  // document, whose box is at least the panel.
  const TBackgroundPosition& place = root.BackgroundPlacement;
  // One fixed axis is enough to fix the picture on both. VerticalAction reads this flag to know
  // that moving the drawn pixels would drag the background along.
  BackgroundFixed = place.X.Fixed || place.Y.Fixed;
  const TSize box = BackgroundFixed ? TSize{PaintPanel->width(), PaintPanel->height()}
                                    : TSize{std::max(PaintPanel->width(), WidestContent),
                                            std::max(PaintPanel->height(), DocumentHeight)};
  const TPoint origin = BackgroundFixed ? TPoint{0, 0} : TPoint{-HScrollBar->value(), -root.YOff};
  root.TileBackground(canvas, origin, box, area, false);
}

void THtmlPane::PaintDocument(TCanvas& canvas, const QRect&) {
  if (Building) return;
  // The content is drawn for the whole panel, not just the dirty part; the painter drops what
  // falls outside the image.
  SectionList->PaintContent(canvas, Rect(0, 1, PaintPanel->width(), PaintPanel->height()), MaxContentWidth,
                            -HScrollBar->value(), 0, 0, 0);
}

// --- Scrolling ------------------------------------------------------------------------------

void THtmlPane::VerticalAction(int action) {
  const int pos = VScrollBar->Position32;
  const int maxPos = DocumentHeight - PaintPanel->height();
  int newPos = pos;
  switch (action) {
    case QAbstractSlider::SliderMove: newPos = VScrollBar->sliderPosition(); break;
    case QAbstractSlider::SliderSingleStepSub: newPos = pos - VScrollBar->SmallChange(); break;
    case QAbstractSlider::SliderSingleStepAdd: newPos = pos + VScrollBar->SmallChange(); break;
    case QAbstractSlider::SliderPageStepSub: newPos = pos - VScrollBar->LargeChange(); break;
    case QAbstractSlider::SliderPageStepAdd: newPos = pos + VScrollBar->LargeChange(); break;
    case QAbstractSlider::SliderToMinimum: newPos = 0; break;
    case QAbstractSlider::SliderToMaximum: newPos = maxPos; break;
    default: break;
  }
  newPos = ClampScrollPosition(newPos, DocumentHeight, PaintPanel->height());
  // Qt takes the slider position as the bar's value once the signal returns, so the corrected
  // position must be put there or Qt's own step would win.
  VScrollBar->setSliderPosition(newPos);
  VScrollBar->SetPos32(newPos);
  SectionList->SetTopOffset(newPos);
  // Form controls are placed by the paint: every one on show must be painted.
  if (BackgroundFixed || !SectionList->FormControls.empty())
    PaintPanel->update();
  else
    PaintPanel->scroll(0, pos - newPos);  // moves the drawn part; only the strip uncovered is painted
}

void THtmlPane::HorizontalAction(int) {
  HScrollBar->setSliderPosition(std::min(HScrollBar->sliderPosition(), HScrollBar->maximum()));
  // The repaint is only scheduled here. When it runs, Qt has taken the slider position as the
  // value, which the painting reads.
  PaintPanel->update();
}

// --- Events -----------------------------------------------------------------------------------

void THtmlPane::Guarded(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    PendingError = e.what();
    PostMessage(pmShowError);
  } catch (...) {
    PendingError = "Unknown failure";
    PostMessage(pmShowError);
  }
}

void THtmlPane::PostMessage(TPostedMessage message) {
  // Qt owns a posted event and deletes it after delivery, so it must come from new.
  QCoreApplication::postEvent(this, new QEvent(PostedType(message)));
}

void THtmlPane::HandlePostedMessage(TPostedMessage message) {
  if (message == pmAutoScroll && !AutoScrolling) {
    AutoScrolling = true;
    LastStepTime = Clock() - AutoScrollStepMs - 1;  // the first step at once
    AutoScrollTimer->start();
    AutoScrollStep();
  }
  if (message == pmLinkClick) LinkClick();
  if (message == pmFormSubmit && OnFormSubmit)
    OnFormSubmit(*this, SubmitAction, SubmitTarget, SubmitEncType, SubmitMethod, SubmitResults);
  if (message == pmShowError && !PendingError.empty()) {
    std::string text;
    // The text is taken out before the box opens, so an error that comes up meanwhile is stored
    // anew, and a second message for the same error finds nothing to show.
    std::swap(text, PendingError);
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
  }
}

bool THtmlPane::event(QEvent* event) {
  const int type = event->type();
  for (TPostedMessage m : {pmFormSubmit, pmAutoScroll, pmLinkClick, pmShowError})
    if (type == PostedType(m)) {
      Guarded([&] { HandlePostedMessage(m); });
      return true;
    }
  return QWidget::event(event);
}

void THtmlPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FramePanel->setGeometry(rect());
  if (Creating) return;
  Guarded([&] {
    // During a load a new layout would be turned away, so only the bars and the panel are fitted
    // to the new size.
    if (Processing)
      PlaceScrollBars();
    else
      Relayout();
    // A document shorter than the panel goes back to the top; otherwise the old position is
    // applied again, clamped to the new height.
    if (DocumentHeight < PaintPanel->height())
      SetSectionPosition(0);
    else
      ScrollToPosition(VScrollBar->Position32);
    HScrollBar->setValue(std::min(HScrollBar->value(), HScrollBar->maximum()));
  });
}

void THtmlPane::keyReleaseEvent(QKeyEvent* event) {
  Guarded([&] {
    int key = event->key();
    if (OnKeyUp) OnKeyUp(*this, key, event->modifiers());
  });
}

void THtmlPane::wheelEvent(QWheelEvent* event) {
  // Stays false when the work throws, so the event then goes on to QWidget as if not handled.
  bool handled = false;
  Guarded([&] { handled = DoMouseWheel(event->modifiers(), event->angleDelta().y()); });
  if (handled)
    event->accept();
  else
    QWidget::wheelEvent(event);
}

void THtmlPane::keyPressEvent(QKeyEvent* event) {
  bool handled = false;
  Guarded([&] { handled = KeyDown(event->key(), event->modifiers()); });
  if (!handled) QWidget::keyPressEvent(event);
}

void THtmlPane::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // The htFocused border comes and goes with the focus.
  UpdateBorder();
}

void THtmlPane::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  UpdateBorder();
}
