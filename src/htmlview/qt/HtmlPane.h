#pragma once
// THtmlPane: the control that shows one HTML document (or plain text). It
// owns the document root, lays the document out to its own width, scrolls
// it through a 32-bit vertical bar and a horizontal bar, and paints it on a
// child panel through an off-screen bitmap, so only the invalid region is
// drawn and nothing flickers.
//
// No exception leaves one of its event handlers: a failure while painting,
// resizing or scrolling is shown in a message box after the event.
#include <QEvent>
#include <QFrame>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ScrollLayout.h"
#include "SectionList.h"
#include "Streams.h"

class THtmlPane;
class QImage;
class TMetaFilePrinter;
class THtmlPrintRun;
class TImageObj;
class TQtControlHost;
class ThvPanel;
class TFormControlObj;
class TIDObject;
class TFontObj;

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QDragLeaveEvent;

// A scroll bar that keeps its own 32-bit position, range and page, as the
// window system's scroll-info calls do, so tall documents scroll to the end.
class T32ScrollBar : public QScrollBar {
  Q_OBJECT
public:
  explicit T32ScrollBar(Qt::Orientation orientation, QWidget* parent);
  int Position32 = 0;
  int Min32 = 0;
  int Max32 = 0;
  int PageSize = 0;
  bool DisableNoScroll = false;  // disable the bar instead of hiding it when nothing scrolls
  int SmallChange() const { return singleStep(); }
  int LargeChange() const { return pageStep(); }

  void ApplyRange(int position, int page, int min, int max);
  void SetPos32(int value);
  void SetMax32(int value);
  // Fires when SetPos32 moved the position.
  std::function<void()> OnChange;
};

// The child that draws: it paints into an off-screen image of the dirty
// rectangle and copies it to the screen.
class TPaintPanel : public QWidget {
  Q_OBJECT
public:
  TPaintPanel(THtmlPane* viewer, QWidget* parent);
  THtmlPane* Viewer;
  TCanvas* OffscreenCanvas = nullptr;  // exists only while a paint runs

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

enum class THTMLBorderStyle { htFocused, htNone, htSingle };

enum THtmlPaneOption : unsigned {
  htOverLinksActive = 1u << 0,
  htNoLinkUnderline = 1u << 1,
  htPrintTableBackground = 1u << 2,
  htPrintBackground = 1u << 3,
  htPrintMonochromeBlack = 1u << 4,
  htShowDummyCaret = 1u << 5,
  htShowVScroll = 1u << 6,
  htNoWheelMouse = 1u << 7,
  htNoLinkHilite = 1u << 8,
};

// What a parse leaves for the viewer.
struct TParseResult {
  std::string Title, Base, BaseTarget;
};

class THtmlPane : public QWidget {
  Q_OBJECT
public:
  // Parses source into root (as plain text when asked); installed by the
  // HTML parser. Without one a document has no sections.
  using TDocumentParser =
      std::function<TParseResult(THtmlPane& viewer, TSectionList& root, const std::string& source, bool plainText)>;
  static void SetDocumentParser(TDocumentParser parser);
  // A parser for this viewer only (tests).
  TDocumentParser Parser;

  explicit THtmlPane(QWidget* parent = nullptr);
  ~THtmlPane() override;

  // --- Owned parts ---------------------------------------------------------------
  std::unique_ptr<TSectionList> SectionList;
  QFrame* FramePanel = nullptr;
  TPaintPanel* PaintPanel = nullptr;
  T32ScrollBar* VScrollBar = nullptr;
  QScrollBar* HScrollBar = nullptr;

  // --- State ----------------------------------------------------------------------
  std::string LoadedFile;
  int LoadedFileType = 0;  // 0 HTML, 1 plain text, 2 picture
  std::string DocumentTitle, DocumentBase, DocumentBaseTarget;
  std::string DocumentSource;
  int DocumentHeight = 0;
  int WidestContent = 0;
  int ScrollBarWidth = 16;
  bool Processing = false;
  bool Building = false;
  bool Creating = false;
  bool BackgroundFixed = false;
  int MetaRefreshDelay = 0;
  std::string MetaRefreshURL;
  int PressIndex = -1;
  int SelectionAnchor = 0;
  int LayoutRuns = 0;  // layouts done for the screen, for the curious and for tests

  // --- Properties (setters below) -----------------------------------------------
  TColor DefBackground = clBtnFace;
  THTMLBorderStyle BorderStyle = THTMLBorderStyle::htFocused;
  std::string DefFontName = "Times New Roman";
  std::string DefPreFontName = "Courier New";
  int DefFontSize = 12;
  TColor DefFontColor = clBtnText;
  TColor DefHotSpotColor = clBlue;
  TColor DefVisitedLinkColor = clPurple;
  TColor DefOverLinkColor = clBlue;
  int ImageCacheCount = 5;
  bool NoSelect = false;
  TScrollStyle ScrollBars = TScrollStyle::ssBoth;
  int CharSet = 1;
  int MarginHeight = 5;
  int MarginWidth = 10;
  std::string ServerRoot;
  double PrintMarginLeft = 2.0, PrintMarginRight = 2.0, PrintMarginTop = 2.0, PrintMarginBottom = 2.0;
  double PrintScale = 1.0;
  unsigned htOptions = htPrintTableBackground | htPrintMonochromeBlack;
  int CursorShape = -4;  // crIBeam

  void SetDefBackground(TColor color);
  void SetBorderStyle(THTMLBorderStyle style);
  void SetDefPreFontName(const std::string& name);
  void SetDefHotSpotColor(TColor color);
  void SetDefVisitedLinkColor(TColor color);
  void SetDefOverLinkColor(TColor color);
  void SetImageCacheCount(int count);
  void SetNoSelect(bool value);
  void SetScrollBars(TScrollStyle style);
  void SetServerRoot(const std::string& root);
  void SetPrintScale(double scale);
  void SetHtOptions(unsigned options);
  void SetViewImages(bool value);
  bool ViewImages() const { return SectionList->PicturesOn; }
  void SetCursorShape(int cursor);

  // --- Interaction (qt/HtmlPaneInput.cpp) ------------------------------------------
  // The link under the pointer, or the one last clicked.
  std::string PointerURL, PointerTarget, PointerTitle, PointerLinkAttributes;
  std::u16string PointerLinkText;
  int PointerLinkX = 0, PointerLinkY = 0;
  bool LeftPressed = false, CanSelect = false, LinkActivated = false;
  // Wheel mode: a middle click, then the pointer's distance from WheelModeY
  // scrolls. The auto-scroll steps (wheel mode, and a drag past the top or
  // bottom) run on AutoScrollTimer, one step per AutoScrollStepMs of Clock.
  bool WheelModeOn = false, AutoScrolling = false;
  int WheelModeY = 0;
  static constexpr int AutoScrollStepMs = 100;
  QTimer* AutoScrollTimer = nullptr;
  // Milliseconds of a monotonic clock (tests install their own).
  std::function<long long()> Clock;
  // Runs one pass of the auto-scroll loop (the timer's handler).
  void AutoScrollStep();
  // Every 200 ms while the pointer is over a link: clears the hover once
  // the pointer has left the panel.
  QTimer* HoverTimer = nullptr;
  void HoverTimerTick();
  // Steps the document's animated pictures: 50 ms after every layout,
  // then every 40 ms, while the document has any.
  QTimer* AnimationTimer = nullptr;
  static constexpr int FirstAnimationMs = 50, AnimationMs = 40;
  // History of loaded files (HistoryMaxCount 0: none kept) and the visited
  // links (newest first; VisitedMaxCount 0: none kept).
  struct TPositionObj {
    long long Pos = 0;
    int FileType = 0;
  };
  std::vector<std::string> HistoryFiles, HistoryTitles;
  std::vector<TPositionObj> HistoryPositions;
  int HistoryPos = 0;
  int HistoryMaxCount = 0;
  void SetHistoryMaxCount(int count);
  std::vector<std::string> VisitedLinks;
  int VisitedMaxCount = 50;
  void SetVisitedMaxCount(int count);

  void PanelMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void PanelMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int x, int y);
  void PanelMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void DoubleClick(Qt::KeyboardModifiers shift, int x, int y);
  // Scroll keys (Page Up and Down, Home and End, the arrows; none with
  // Shift, Ctrl or Alt held); true when the key scrolled or was taken.
  bool KeyDown(int key, Qt::KeyboardModifiers shift);
  // delta in wheel units (120 a notch); true when handled.
  bool DoMouseWheel(Qt::KeyboardModifiers shift, int delta);
  void ExtendSelection(int x, int y);
  bool WordAtPoint(int x, int y, std::u16string& word, int& start, int& end);
  std::u16string SelectionText();
  void LinkClick();
  bool AskHotSpotClick();
  void OpenPictureFile(const std::string& name);
  void RememberVisit(const std::string& url);
  void FlagVisitedLinks();
  void RecordHistory(const std::string& oldFile, const std::string& oldTitle, int oldFileType, long long oldPos);
  void EmptyHistory();
  // The cursor index at a panel point (-1: none), with its in-text flag.
  int PanelCursorAt(int x, int y, bool& inText);

  // --- Forms (qt/HtmlPaneForms.cpp) -------------------------------------------------
  // The widgets of the document's form controls (a child of the panel).
  TQtControlHost* FormHost = nullptr;
  // The form-submit mailbox: what the last submit gave, handed to
  // OnFormSubmit once the control's own event is over (message 1124).
  std::string SubmitAction, SubmitTarget, SubmitEncType, SubmitMethod;
  std::vector<std::string> SubmitResults;
  void SubmitForwarder(const std::string& action, const std::string& target, const std::string& encType,
                       const std::string& method, const std::vector<std::string>& results);
  // A control or a link took the focus: it is scrolled into view.
  bool FocusingLink = false;
  void ControlEnter(TFormControlObj* control, TFontObj* link);
  // Enter on a link's focus window: the link is followed as a click
  // would, after the key's event (message 1127).
  void LinkEnter(TFontObj& link);
  // The pointer over a control's window (window coordinates).
  void ControlPointerMove(TFormControlObj& control, Qt::KeyboardModifiers shift, int x, int y);
  std::function<void(THtmlPane&, const std::string& action, const std::string& target, const std::string& encType,
                     const std::string& method, const std::vector<std::string>& results)>
      OnFormSubmit;
  std::function<void(THtmlPane&, TFormControlObj* control, const std::string& text)> OnObjectClick, OnObjectFocus,
      OnObjectBlur, OnObjectChange;
  std::function<void(THtmlPane&, TFormControlObj* field, std::string& fileName)> OnFileBrowse;
  // Panels. An OBJECT element: its attribute and PARAM lines
  // ("name=value"); set wantPanel to show the panel in its place (its
  // content is then skipped). Without OnObjectTag the content shows. A
  // PANEL's window was made (NAME, TYPE, SRC): size, fill or hide it
  // (PanelShown). A panel goes. Printing: paint the panel into the image,
  // which has the panel's printed size; without OnPanelPrint a panel
  // prints its ALT text in a box of its colour.
  std::function<void(THtmlPane&, ThvPanel* panel, const std::vector<std::string>& attributes,
                     const std::vector<std::string>& params, bool& wantPanel)>
      OnObjectTag;
  std::function<void(THtmlPane&, const std::string& name, const std::string& type, const std::string& src,
                     ThvPanel* panel)>
      OnPanelCreate;
  std::function<void(THtmlPane&, ThvPanel* panel)> OnPanelDestroy;
  std::function<void(THtmlPane&, ThvPanel* panel, QImage& bitmap)> OnPanelPrint;

  // --- Events -----------------------------------------------------------------------
  // What lies under the pointer at a right click: the picture (with the
  // point inside it), the link and the word; each empty when there is none.
  struct TRightClickParameters {
    std::string LinkURL, LinkTarget;
    TImageObj* Picture = nullptr;
    int PictureX = 0, PictureY = 0;
    std::u16string Word;
  };
  // x, y: the point inside the picture.
  std::function<void(THtmlPane&, TImageObj* picture, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)>
      OnImageClick;
  std::function<void(THtmlPane&, TImageObj* picture, Qt::KeyboardModifiers, int x, int y)> OnImageOver;
  std::function<void(THtmlPane&, TRightClickParameters&)> OnRightClick;
  std::function<void(THtmlPane&, const std::string& url)> OnHotSpotCovered;
  std::function<void(THtmlPane&, const std::string& url, bool& handled)> OnHotSpotClick;
  std::function<void(THtmlPane&)> OnHistoryChange;
  std::function<void(THtmlPane&, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseDown, OnMouseUp,
      OnMouseDouble;
  std::function<void(THtmlPane&, int& key, Qt::KeyboardModifiers)> OnKeyDown;
  std::function<void(THtmlPane&, Qt::KeyboardModifiers, int delta, bool& handled)> OnMouseWheel;
  std::function<void(THtmlPane&, std::string& source)> OnParseBegin;
  std::function<void(THtmlPane&)> OnParseEnd;
  std::function<void(THtmlPane&, int stage, int percent)> OnProgress;
  std::function<void(THtmlPane&, bool on)> OnProcessing;
  std::function<void(THtmlPane&, const std::string& src, int loop, bool terminate)> OnSoundRequest;
  std::function<void(THtmlPane&, int delay, const std::string& url)> OnMetaRefresh;
  std::function<void(THtmlPane&, Qt::KeyboardModifiers, int x, int y)> OnMouseMove;
  std::function<void(THtmlPane&, int& key, Qt::KeyboardModifiers)> OnKeyUp;

  // --- Host events of the document ----------------------------------------------------
  // Each fires from the parse or the layout of a document; a host that sets
  // none gets the document as the viewer reads it alone.
  // An include directive "<!--#command name=value ...-->" (params: one
  // "NAME=value" line each); text the handler sets is read in its place,
  // and may hold directives itself.
  std::function<void(THtmlPane&, const std::string& command, const std::vector<std::string>& params,
                     std::string& text)>
      OnInclude;
  // Every LINK element; href is the expanded name of a style sheet that was
  // looked for as a file.
  std::function<void(THtmlPane&, const std::string& rel, const std::string& rev, const std::string& href)> OnLink;
  // Every META element.
  std::function<void(THtmlPane&, const std::string& httpEquiv, const std::string& name,
                     const std::string& content)>
      OnMeta;
  // A linked style sheet (LINK REL=stylesheet): set stream to the sheet's
  // bytes (the host keeps the stream; it is copied, up to the size a file
  // may have); left null, the sheet is read from its file.
  std::function<void(THtmlPane&, const std::string& src, TMemoryStream*& stream)> OnhtStreamRequest;
  // Pictures (IMG sources and the background) from the host instead of
  // files. A bitmap set here is the picture; a colour other than -1 is its
  // transparent colour. A stream set by OnImageRequest (kept by the host)
  // is read as a picture file would be; PendingImageStream() says the
  // picture comes later; left null, the picture is read from its file.
  // When both are set and both deliver, the stream's picture is taken.
  std::function<void(THtmlPane&, const std::string& src, std::shared_ptr<TBitmap>& bitmap, TColor& color)>
      OnBitmapRequest;
  std::function<void(THtmlPane&, const std::string& src, TMemoryStream*& stream)> OnImageRequest;
  // A SCRIPT element's NAME, LANGUAGE and text (lines end in CR LF). The
  // viewer runs no script: the text only reaches the host.
  std::function<void(THtmlPane&, const std::string& name, const std::string& language, const std::string& script)>
      OnScript;
  // Drag and drop onto the document, in panel coordinates. A drag over the
  // panel asks OnDragOver at its entry, at every move and when it leaves;
  // accept starts true and the handler may refuse. At a drop the drag
  // leaves first (OnDragOver with dsDragLeave), and OnDragDrop fires when
  // that answer accepts. Without OnDragOver nothing is accepted. source is the dragging widget
  // of this program (null for a drag from elsewhere).
  enum class TDragState { dsDragEnter, dsDragLeave, dsDragMove };
  std::function<void(THtmlPane&, QObject* source, const QMimeData* data, int x, int y, TDragState state,
                     bool& accept)>
      OnDragOver;
  std::function<void(THtmlPane&, QObject* source, const QMimeData* data, int x, int y)> OnDragDrop;
  // The drag events of the paint panel (Qt's), in the order above.
  void PanelDragEnter(QDragEnterEvent& event);
  void PanelDragMove(QDragMoveEvent& event);
  void PanelDragLeave();
  void PanelDrop(QDropEvent& event);

  // --- Loading --------------------------------------------------------------------------
  // The main window's entry: the stream's bytes as the document; reference
  // is a file name, optionally with "#" and an anchor.
  void LoadFromMemoryStream(TMemoryStream& stream, const std::string& reference);
  // The same for a stream the caller gives up: its bytes become the
  // document's source without a copy (a long report is megabytes).
  void LoadFromMemoryStream(TMemoryStream&& stream, const std::string& reference);
  // The source is taken by value: pass a temporary or std::move to spare a copy.
  void LoadDocumentText(std::string source, const std::string& reference, bool asPlainText);
  // Loads a file (kind 0 HTML, 1 plain text, 2 picture); a missing file
  // throws EStreamError "Can't locate file: <name>" and keeps the document.
  // Every load, ClearDocument, LayoutDocument, Relayout and the setters
  // that lay out again (ScrollBars, ViewImages) do nothing while
  // Processing is set, as it is while a handler of a running load or
  // layout runs.
  virtual void LoadFileAs(const std::string& name, int kind);
  void OpenFile(const std::string& name);
  virtual void ClearDocument();
  virtual std::string ExpandSourceName(const std::string& name);

  // --- Layout and position -----------------------------------------------------------
  // Lays the document out for the current size and places the scroll bars,
  // with Processing set while it runs; nothing while Processing is set (a
  // handler of a running load would lay out a document half read).
  void LayoutDocument();
  // After a layout: every animation on again, the timer's first step soon.
  void RestartAnimations();
  void Relayout();
  void PlaceScrollBars();
  int GetVerticalPosition() const { return VScrollBar->Position32; }
  void SetVerticalPosition(int y);
  int GetVerticalMaximum() const;
  void ScrollToPosition(int y);
  long long GetSectionPosition();
  void SetSectionPosition(long long p);
  bool ScrollToAnchor(const std::string& anchor);
  void SetProcessing(bool value);
  void UpdateBorder();
  // The paint panel's call-back: the document on the off-screen canvas.
  virtual void PaintDocument(TCanvas& canvas, const QRect& clip);

  // --- Printing (print/HtmlPanePrint.cpp) ------------------------------------------
  // Printing lays a print copy of the document out at the printer's width,
  // PrintScale times the screen's size, within the PrintMargin* margins
  // (centimetres), and cuts it into pages that cut no line or table row.
  // The main window prints with CountPrintPages, then (when the ratio
  // exceeds 1) PrintScale := ratio * PrintScale, then PrintPages (1, count).
  double PrintWidthRatio = 0.0;  // of the last count or preview
  int PrintPageNumber = 0;  // the page being printed; after a run the last one
  // Before the first page with 0, after each page with its number; setting
  // stop ends the run after that page.
  std::function<void(THtmlPane&, int numPage, bool& stopPrinting)> OnPagePrinting;
  std::function<void(THtmlPane&, TCanvas&, int numPage, int w, int h, bool& stopPrinting)> OnPrintHeader,
      OnPrintFooter;
  // The handler loads the header or footer into hfViewer and may move xl
  // and xr (logical units).
  std::function<void(THtmlPane&, THtmlPane& hfViewer, int numPage, bool lastPage, int& xl, int& xr,
                     bool& stopPrinting)>
      OnPrintHTMLHeader, OnPrintHTMLFooter;
  // Prints pages fromPage .. toPage (1-based) on Printer(); nothing while
  // Processing or for a document without sections.
  void PrintPages(int fromPage, int toPage);
  // Draws every page into printer; answers the number of pages. textOff
  // measures text without drawing it (counting).
  int PrintToMetaFilePrinter(TMetaFilePrinter& printer, bool textOff);
  // The number of pages PrintPages would print; widthRatio: how much wider
  // than the printed width the content is (0 for an empty document, or
  // the previous count's). Clears OnPagePrinting.
  int CountPrintPages(double& widthRatio);
  // Stops a print run after its current page and drops its document.
  void AbortPrinting();
  // A hidden viewer with this one's defaults for HTML headers and footers
  // (owned by the caller).
  std::unique_ptr<THtmlPane> CreateHeaderFooterViewer();
  bool PrintRunning() const { return CurrentPrintRun != nullptr; }

  // Window messages that follow the current handler, posted as Qt events.
  enum TPostedMessage { pmFormSubmit = 1124, pmAutoScroll = 1126, pmLinkClick = 1127, pmShowError = 1200 };
  void PostMessage(TPostedMessage message);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;
  // Handlers of the posted messages; the form and link parts fill them in.
  virtual void HandlePostedMessage(TPostedMessage message);

private:
  friend class TPaintPanel;
  static TDocumentParser& DefaultParser();
  // The layout for the screen that loads, Relayout and the setters run
  // while they hold Processing.
  void LayoutForScreen();
  void ResetDocument();
  void CopyOptionsToRoot();
  // Hands the root the host's picture and script events that are set (an
  // unset one stays unset there: the root then reads files).
  void RouteHostEvents();
  // OnDragOver's answer for a drag at (x, y); false without a handler.
  bool AskDragOver(const QDropEvent& event, TDragState state, int x, int y);
  QPoint LastDragPoint;  // where the drag was last seen, for its leave
  QPointer<QObject> DragSource;  // the drag's source and data, for its leave
  QPointer<QMimeData> DragData;
  void FinishLoad(const TParseResult& parse);
  // LoadFileAs up to its refresh event.
  void ReadFileAs(const std::string& name, int kind);
  // LoadFromMemoryStream with the stream's bytes taken.
  void LoadAndAnnounce(std::string source, const std::string& reference);
  // The end of a load or layout: progress stage 2, then Processing off.
  void EndProcessing();
  void ParseInto(const std::string& source, bool plainText, TParseResult& result);
  void VerticalAction(int action);
  void HorizontalAction(int action);
  void PaintBackground(TCanvas& canvas, const QRect& clip);
  // Runs an event handler's work; a failure is shown after the event.
  void Guarded(const std::function<void()>& work);
  std::string PendingError;
  void InitInteraction();
  void InitForms();
  // The mouse-up's picture and right-click events.
  void ImageAndRightClick(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void SetPanelCursor(int cursor);
  int PointerCursor = 0;  // the cursor the last move chose
  QPoint LastPointer;     // where the pointer was last seen over the panel
  long long LastStepTime = 0;
  int WheelRemainder = 0;  // wheel units short of a notch
  // Printing: the run going on, and loads and clears asked for meanwhile,
  // carried out once it ends (the print copy shares data of the document).
  THtmlPrintRun* CurrentPrintRun = nullptr;
  std::vector<std::function<void()>> DeferredWhilePrinting;
  bool DeferWhilePrinting(std::function<void()> work);
  int RunPrint(const std::function<int(THtmlPrintRun&)>& body);
};

// Runs work with a canvas of the screen's resolution that draws nowhere
// (hit tests and measuring).
void WithScreenCanvas(const std::function<void(TCanvas&)>& work);

// The canvas on which the viewer lays out and measures: the screen's
// logical resolution, fonts by pixel size.
inline constexpr int ScreenLayoutPpi = 96;
