#pragma once
// The document root: the top-level sections of one laid-out HTML document
// with the document-wide tables that parsing, layout, painting, the viewer
// and printing share (names, positions, links, the background, the
// selection). The viewer owns one; printing lays out a print copy of it.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Attributes.h"
#include "Colors.h"
#include "NameList.h"
#include "Sections.h"
#include "StyleProperties.h"

class TStyleList;
class TSharedBoxProps;

// A section list with its own float and indent manager: the root, a table
// cell, an absolutely positioned block.
class TCell : public TCellBasic {
public:
  explicit TCell(TSectionList* document);
  TCell(TSectionList* document, const TCell& source);
  int DrawY = 0;
  IndentManager OwnIndents;

  int LayoutContent(TCanvas& canvas, int y, int width, int availHeight, int blockHeight, int& neededWidth,
                    int& cursor) override;
  int PaintContent(TCanvas& canvas, const TRect& clip, int clipWidth, int x, int y, int originX,
                   int originY) override;
};

// The content of a table cell that carries a link and a title.
class TCellObjCell : public TCell {
public:
  using TCell::TCell;
  TCellObjCell(TSectionList* document, const TCellObjCell& source);
  TRect CellRect;
  // The cell's title and link (HREF, TARGET). Few cells have any, and a
  // long report holds many cells, so they are kept apart, only when given.
  struct TLink {
    std::string Title, Url, Target;
  };
  std::unique_ptr<TLink> Link;
  void SetLink(std::string title, std::string url, std::string target);
  unsigned HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target, TFormControlObj*& control,
                   std::string& title) override;
};

// Margins, borders and paddings of an inline element, resolved for a
// 200 x 200 box, with its border colours and styles; indexes as the box
// values (margin, border, padding; top, right, bottom, left).
struct TInlineBox {
  std::array<int, 12> Values{};
  std::array<TColor, 4> BorderColors{clNone, clNone, clNone, clNone};
  std::array<int, 4> BorderStyles{};
};

// The borders of inline elements, mapped from source positions to cursor
// indexes once per layout.
class TInlineList {
public:
  struct InlineRec {
    int FirstIndex = 0, LastIndex = 0;
    int ID = 0;
    int StartSource = 0;
    int EndSource = 999999;  // until the end tag is seen
    TInlineBox Box;
  };
  explicit TInlineList(TSectionList* document) : Document(document) {}
  bool Stale = true;
  TSectionList* Document;
  std::vector<InlineRec> Items;

  // At a start tag, a new record for the element id; at its end tag, the
  // latest record of the same id gets its end.
  void AddInlineEdge(int sourcePos, int id, const TInlineBox& box, bool isStart);
  // Cursor indexes of record i; 99999999 (after every index) when i is not
  // a record.
  int FirstIndex(int i);
  int LastIndex(int i);
  void Clear() {
    Items.clear();
    Stale = true;
  }

private:
  void Convert();
};

// The defaults the viewer gives every new document.
struct TDocumentDefaults {
  std::string FontName = "Times New Roman";
  std::string PreFontName = "Courier New";
  int MarginWidth = 10;
  int MarginHeight = 5;
  int Charset = 1;
  bool UnderlineLinks = true;
  bool LinksActive = false;
  TColor Background = clBtnFace;
  TColor OverLinkColor = clBlue;
  TColor VisitedLinkColor = clPurple;
  TColor HotSpotColor = clBlue;
  TColor FontColor = clBtnText;
  int FontSize = 12;
};

class TStringBitmapList;
class TBitmap;
class TFontObj;
class TGIFImage;
class TMemoryStream;
class TPicture;
class ThtmlForm;
class TLinkFocus;
class TControlHost;
class TControlWindow;
class TPanelObj;
class TPanelWindow;
class TImageObj;

class TSectionList : public TCell {
public:
  TSectionList();
  // The print copy of source: copies of its sections, sharing its picture
  // cache and inline list; no names, positions or styles of its own.
  static std::unique_ptr<TSectionList> CreateCopy(const TSectionList& source);
  ~TSectionList() override;

  bool PicturesOn = false;
  bool Printing = false;
  int YOff = 0;
  bool TopOffsetChanged = false;
  int SelFirst = 0, SelEnd = 0;
  std::string PreformattedFont;  // at most 32 characters
  TColor VisitedColor = clPurple, HoverColor = clBlue, LinkColor = clBlue;
  bool PrintTableBackgrounds = false, PrintBackgrounds = false, PrintBlackText = false;
  bool UnderlineLinks = true;
  TColor Background = clWhite;
  // Fired by SetBackgroundColor.
  std::function<void(TSectionList&)> OnBackgroundChange;

  TBackgroundPosition BackgroundPlacement;
  std::string BackgroundSource;
  bool BackgroundFetched = false;
  // The document's background picture, fetched once the pictures are on
  // (FetchBackground); an animated GIF is also BackgroundAnimation, which
  // the animation timer steps (never in a print copy).
  std::shared_ptr<TPicture> BackgroundPicture;
  std::shared_ptr<TBitmap> BackgroundPictureMask;
  std::shared_ptr<TGIFImage> BackgroundAnimation;
  // Fetches the background picture when the pictures are on, a source is
  // set and nothing was fetched yet.
  void FetchBackground();
  // Pictures off also lets the background picture go, with its animation;
  // it is fetched again once they are back on.
  void SetPicturesOn(bool on);
  // The background as a bitmap (a GIF's frame on show), with its mask (null
  // when opaque); null without a background picture.
  const TBitmap* BackgroundBitmap(const TBitmap*& mask) const;
  // Tiles the background picture (a bitmap, a GIF's frame on show, or a
  // metafile picture) over area, placed by BackgroundPlacement in a box of
  // box.cx x box.cy whose top-left is origin: the document's on the
  // screen, the printable area's on paper (printing: the printer's
  // picture routines). A picture one pixel wide (high) that repeats
  // across is stretched across the box once rather than drawn pixel by
  // pixel. Nothing without a picture; drawing failures end the tiling.
  void TileBackground(TCanvas& canvas, TPoint origin, TSize box, const TRect& area, bool printing) const;

  SelTextCount* SelTextCounter = nullptr;
  int PageBottom = 0;
  bool PageCut = false;
  std::vector<std::unique_ptr<TMapItem>> ImageMaps;
  std::vector<TUrlTarget*> LinkRuns;  // link targets of the text runs, in document order
  std::vector<TFontObj*> LinkFonts;   // the link runs themselves, in the same order
  // The link run under the pointer (set by the sections' HitLink), or null.
  TFontObj* HoverLink = nullptr;
  // Repaints the viewer's panel when hovering or visiting changed a link.
  std::function<void()> Invalidate;
  // The animated pictures the animation timer steps (not owned).
  std::vector<TGIFImage*> Animations;
  // The timer's step: every picture drawn since the last layout moves on
  // when its frame's time is up. Nothing for a print copy.
  void AnimationStep();
  bool HoverLinksOn = false;
  // The document has more than 400 links: they get no keyboard focus of
  // their own (set by the parser's first pass).
  bool ManyLinks = false;
  bool DummyCaretOn = false;
  std::unique_ptr<TIDNameList> NameTable;
  // The document's style sheet: the default rules (set up by SetDefaults),
  // STYLE elements and linked sheets. Print copies have none.
  std::unique_ptr<TStyleList> DocumentStyles;
  std::vector<TSectionBase*> PositionTable;
  TDocumentDefaults Defaults;
  int SectionTotal = 0;
  int LayoutCount = 0;
  int ProgressBase = 0;
  bool PrintCopy = false;
  bool MeasureOnly = false;
  bool PageEmpty = true;
  std::shared_ptr<TInlineList> InlineBoxes;
  int TableDepth = 0;
  bool TableSecondPass = false;
  // The fillers (places that spans cover) all the document's tables have
  // made: they share one budget (MaxSpanFillers), so a page of many small
  // tables costs no more than one large one. Cleared with the document.
  size_t SpanFillers = 0;
  // The table being printed across pages (its header and footer rows
  // repeat on every page), or null.
  TSectionBase* PageTable = nullptr;
  // Where the first baseline of a list item's or a cell's content goes:
  // set by the block that asks for it, filled (once, while it holds 0) by
  // the first line laid out inside it; a table records its bottom there.
  int* FirstBaselineRequest = nullptr;
  double ImageScaleX = 1.0, ImageScaleY = 1.0;
  bool SkipNextBlock = false;
  // While printing, the block painted last that avoids a page break after
  // itself ("page-break-after: avoid", as a result table's heading line):
  // its top and the Y where its flow ends. A table block starting at that Y
  // that moves to the next page takes the block along, so a heading never
  // stands alone at a page's foot. -1 none; cleared for each page.
  int KeepWithNextTop = -1, KeepWithNextEnd = -1;
  // The document Y where the page being printed starts (set by the print
  // run for each page; a table's repeated header bands do not move it).
  int PrintPageTop = 0;
  // The box properties of a new block, shared with the earlier blocks that
  // have the same ones.
  TSharedBoxProps ShareBoxProps(const TBoxProps& raw);

  // Pictures: the viewer's cache (shared with print copies) and the host's
  // picture events. GetBitmap answers a bitmap and, when not -1, its
  // transparent colour; GetImage answers a stream (PendingImageStream()
  // when the picture comes later). Without either, sources are file names
  // expanded by ExpandImageSource (the viewer's).
  std::shared_ptr<TStringBitmapList> PictureCache;
  std::function<void(const std::string& name, std::shared_ptr<TBitmap>& bitmap, TColor& color)> GetBitmap;
  std::function<void(const std::string& name, TMemoryStream*& stream)> GetImage;
  std::function<std::string(const std::string& name)> NameExpander;
  std::function<std::string(const std::string& name)> ExpandImageSource;
  // A SCRIPT element's NAME, LANGUAGE and text, for the host (nothing runs
  // it); without it the parser skips script text unread.
  std::function<void(const std::string& name, const std::string& language, const std::string& script)> ScriptEvent;
  // Upper-cased sources the host delivers later, with the object waiting.
  std::vector<std::pair<std::string, TIDObject*>> PendingSources;
  // The cell whose content is being laid out (floats belong to it).
  TCell* CurrentBody = nullptr;
  // Called at the start of every layout and at every clear, so parts that
  // keep per-layout state (tables, styles) reset it.
  std::function<void(TSectionList&)> OnLayoutStart;
  std::function<void(TSectionList&)> OnClear;

  // --- Forms ------------------------------------------------------------------------
  // The document's forms (each owns its controls), every control in
  // document order, and the controls that asked for a place in the
  // keyboard order (TABINDEX of 1 or more), in the order they asked.
  std::vector<std::unique_ptr<ThtmlForm>> Forms;
  std::vector<TFormControlObj*> FormControls;
  struct TTabRequest {
    int TabIndex = 0;
    int Order = 0;  // among the requests, so equal indexes keep document order
    TFormControlObj* Control = nullptr;
    TControlWindow* Window = nullptr;  // a link's focus window
  };
  std::vector<TTabRequest> TabRequests;
  void AddTabRequest(int tabIndex, TFormControlObj* control, TControlWindow* window = nullptr);
  // Makes the controls' windows (the viewer's widgets); none: controls
  // without windows, which lay out empty and submit nothing of their own.
  TControlHost* ControlHost = nullptr;
  // Printing on a device of one bit a pixel.
  bool PrintMonochrome = false;
  // The host's events, through the viewer: a form submits (action, target,
  // encoding, method, name=value lines); a control is clicked, focused,
  // left or changed (with its ONCLICK, ONFOCUS, ONBLUR or ONCHANGE text);
  // a file field wants a name; a control or a link took the focus; the
  // pointer moved over a control's window (shift state, window point).
  std::function<void(const std::string& action, const std::string& target, const std::string& encType,
                     const std::string& method, const std::vector<std::string>& results)>
      SubmitRoute;
  std::function<void(TFormControlObj&, const std::string& text)> ObjectClick, ObjectFocus, ObjectBlur, ObjectChange;
  std::function<void(TFormControlObj& field, std::string& fileName)> FileBrowse;
  // A control or a link (its first run) took the focus.
  std::function<void(TFormControlObj* control, TFontObj* link)> OnControlEnter;
  // Enter on a link's focus window.
  std::function<void(TFontObj& link)> LinkEnter;
  // The links' focus windows, one per link number.
  std::vector<std::unique_ptr<TLinkFocus>> LinkFocus;
  TLinkFocus* LinkFocusOf(int linkID) const;
  std::function<void(TFormControlObj&, unsigned shift, int x, int y)> ControlPointerMove;
  // Windows of controls not painted since the last scroll move out of
  // sight (x = -4000); nothing for a copy or a hidden panel.
  void RevealControls();
  void ForgetShownControls();
  // Each form's values (its controls' submission lines); empty without forms.
  std::vector<std::vector<std::string>> SaveFormStates() const;
  void RestoreFormStates(const std::vector<std::vector<std::string>>& states);

  // --- Panels -----------------------------------------------------------------------
  // The panel objects of PANEL and OBJECT elements (owned by their sections).
  std::vector<TPanelObj*> Panels;
  // The host's panel events, through the viewer: a PANEL's window was made
  // (NAME, TYPE, SRC; the host may size, fill or hide it), a panel goes,
  // a panel is to be painted into the bitmap for printing (false: the host
  // has no painter, and the panel prints its alternative text).
  std::function<void(const std::string& name, const std::string& type, const std::string& src,
                     TPanelWindow& panel)>
      PanelCreate;
  std::function<void(TPanelWindow& panel)> PanelDestroy;
  std::function<bool(TPanelWindow& panel, TBitmap& bitmap)> PanelPrint;
  // An OBJECT element: its attribute and PARAM lines ("name=value"); the
  // host sets wantPanel to show its window in the object's place.
  std::function<void(TPanelWindow& panel, const std::vector<std::string>& attributes,
                     const std::vector<std::string>& params, bool& wantPanel)>
      ObjectTag;

  // --- Image buttons --------------------------------------------------------------------
  // The picture of the image button under the pointer (set by HitLink), or
  // null; it shows its hover look, or its pressed look while the left
  // button is down (LeftButtonDown, the viewer's).
  TImageObj* HoverButton = nullptr;
  std::function<bool()> LeftButtonDown;
  void SetButtonPressed(bool pressed);

  void Clear();
  void SetDefaults(const TDocumentDefaults& defaults);
  void SetBackgroundColor(TColor color);
  void SetBackgroundSource(const std::string& name, const TBackgroundPosition& position);

  int LayoutContent(TCanvas& canvas, int y, int width, int availHeight, int blockHeight, int& neededWidth,
                    int& cursor) override;
  int PaintContent(TCanvas& canvas, const TRect& clip, int clipWidth, int x, int y, int originX,
                   int originY) override;

  void SetTopOffset(int y);
  // The sections' HitLink, and the hover style moved to the link under
  // the point when HoverLinksOn.
  unsigned HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target, TFormControlObj*& control,
                   std::string& title) override;
  // The link under the pointer leaves its hover style, the image button
  // its hover look.
  void ClearHover();
  // Characters in the selection; the selection copied into buffer (at most
  // bufSize characters with the terminating zero), answering the count.
  int SelectionLength();
  int CopySelection(char16_t* buffer, int bufSize);
  // The last section of the position table whose AnchorY is at or above y;
  // null when every one lies below y.
  TSectionBase* FindSectionAtPosition(int y, int& sectionY, int& index);
  // The cursor index of a source position; Length when it lies after the
  // document.
  int SourceToIndex(int sourcePos, bool previous);
  // The point of a cursor index; past the last character it is the last
  // character's point moved 15 pixels right.
  bool CaretPoint(TCanvas* canvas, int cursor, int& x, int& y);

private:
  // The latest distinct box properties of blocks (a bounded set, so that a
  // document with many different ones costs no more than a search of it).
  std::vector<std::shared_ptr<TBoxProps>> SharedBoxProps;
  size_t NextSharedBoxProps = 0;
  void DropBackground();
  struct TCopyTag {};
  TSectionList(TCopyTag, const TSectionList& source);
  int WalkSelection(SelTextCount& collector);
};
