/*
 * Lays out, paints and hit-tests a document from its root, and keeps the state its sections share.
 * A cell wraps the basic section list with its own float edges; the root adds the document-wide
 * steps around that: background, forms, keyboard order, hover and animation. Layout has to come
 * before painting, which reuses the width stored there, and it marks the inline index map stale,
 * to be rebuilt at the next query. A scroll sets a flag that the next painting uses up to put away
 * windows out of view. A print copy shares the picture cache and the inline list with its source,
 * so the cleanup code tests PrintCopy before touching them.
 */
#include "SectionList.h"

#include <algorithm>

#include "Blocks.h"
#include "FontRuns.h"
#include "FormControls.h"
#include "GifImage.h"
#include "GpImaging.h"
#include "ImageCache.h"
#include "ImageObj.h"
#include "MetafilePlayer.h"
#include "PanelObj.h"
#include "PictureDrawing.h"
#include "StyleList.h"

namespace {
constexpr int CaretPastEnd = 15;  // pixels right of the last character for the index after it
constexpr int NoIndex = 99999999;
constexpr size_t MaxPreFontName = 32;
// Bounds the search in ShareBoxProps, which compares a new block with each kept entry in turn.
constexpr size_t MaxSharedBoxProps = 64;
}  // namespace

TCell::TCell(TSectionList* document) : TCellBasic(document) { Indents = &OwnIndents; }

TCell::TCell(TSectionList* document, const TCell& source) : TCellBasic(document, source) { Indents = &OwnIndents; }

int TCell::LayoutContent(TCanvas& canvas, int y, int width, int availHeight, int blockHeight, int& neededWidth,
                         int& cursor) {
  OwnIndents.ClearAll();
  OwnIndents.SetEdges(0, width);
  OwnIndents.AreaWidth = width;
  TCell* previous = nullptr;
  // Cells nest, so the enclosing body is remembered here and put back after the layout; otherwise
  // later floats of the outer cell would be taken for this one's.
  if (Document) {
    previous = Document->CurrentBody;
    Document->CurrentBody = this;
  }
  OwnIndents.CurrentOwner = this;
  // The cell's own edges, 0 and width, are pushed as the outermost bounds for its content, and
  // both are popped by their handles once the content is laid out.
  int l = OwnIndents.PushLeft(0, y);
  int r = OwnIndents.PushRight(width, y);
  int h = TCellBasic::LayoutContent(canvas, y, width, availHeight, blockHeight, neededWidth, cursor);
  OwnIndents.PopLeft(l);
  OwnIndents.PopRight(r);
  int b = OwnIndents.FloatBottom();
  // Painting needs only the edges: a cell without floats gives its lists
  // back (a long report holds many cells).
  OwnIndents.ReleaseEmptyLists();
  if (Document) Document->CurrentBody = previous;
  // A float may reach below the text, so the cell grows to hold it: with StartY 100, content 40
  // high and a float ending at 180, the height is 80.
  return std::max(h, b - StartY);
}

int TCell::PaintContent(TCanvas& canvas, const TRect& clip, int clipWidth, int x, int y, int originX, int originY) {
  // Layout worked with edges from 0 to width; painting shifts them to x and takes the width from
  // the last layout, so a cell must have been laid out before it is painted.
  OwnIndents.SetEdges(x, x + OwnIndents.AreaWidth);
  OwnIndents.PaintWidth = clipWidth;
  DrawY = y;
  return TCellBasic::PaintContent(canvas, clip, clipWidth, x, y, originX, originY);
}

// The link is held by a unique_ptr, so the copy gets a TLink of its own and either cell can change
// or drop its link without the other noticing.
TCellObjCell::TCellObjCell(TSectionList* document, const TCellObjCell& source)
    : TCell(document, source), CellRect(source.CellRect),
      Link(source.Link ? std::make_unique<TLink>(*source.Link) : nullptr) {}

void TCellObjCell::SetLink(std::string title, std::string url, std::string target) {
  if (title.empty() && url.empty() && target.empty()) Link.reset();
  else Link = std::make_unique<TLink>(TLink{std::move(title), std::move(url), std::move(target)});
}

unsigned TCellObjCell::HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target,
                               TFormControlObj*& control, std::string& title) {
  // The content is asked first and wins: the cell's title and link fill in just what it left open,
  // so a link inside the cell keeps its target and can still gain the cell's title.
  unsigned r = TCellBasic::HitLink(canvas, x, y, target, control, title);
  // CellRect is compared without the scroll offset, so YOff is taken off the document y: at YOff
  // 300, a y of 350 is tested as 50.
  if (Link && CellRect.Contains({x, y - (Document ? Document->YOff : 0)})) {
    if (!(r & hitTitle) && !Link->Title.empty()) {
      title = Link->Title;
      r |= hitTitle;
    }
    if (!(r & hitLink) && !Link->Url.empty()) {
      target = std::make_unique<TUrlTarget>();
      target->Url = Link->Url;
      target->Target = Link->Target;
      r |= hitLink;
    }
  }
  return r;
}

void TInlineList::AddInlineEdge(int sourcePos, int id, const TInlineBox& box, bool isStart) {
  if (isStart) {
    InlineRec rec;
    rec.StartSource = sourcePos;
    rec.ID = id;
    rec.Box = box;
    Items.push_back(rec);
    return;
  }
  // The search runs from the back, so when an id has several records the end goes to the newest
  // one. An end tag without a record changes nothing.
  for (auto it = Items.rbegin(); it != Items.rend(); ++it)
    if (it->ID == id) {
      it->EndSource = sourcePos;
      break;
    }
}

// Runs at the first index query after a layout or a clear, not during layout. The positions are
// looked up in the document the list was built with, also when a print copy that shares the list
// asks.
void TInlineList::Convert() {
  for (InlineRec& r : Items) {
    r.FirstIndex = Document->SourceToIndex(r.StartSource, false);
    r.LastIndex = Document->SourceToIndex(r.EndSource, false);
    // An element without characters would give an empty range; it is widened backwards by one, so
    // 57..57 becomes 56..57.
    if (r.FirstIndex == r.LastIndex) --r.FirstIndex;
  }
  Stale = false;
}

int TInlineList::FirstIndex(int i) {
  if (Stale) Convert();
  return i >= 0 && i < static_cast<int>(Items.size()) ? Items[i].FirstIndex : NoIndex;
}

int TInlineList::LastIndex(int i) {
  if (Stale) Convert();
  return i >= 0 && i < static_cast<int>(Items.size()) ? Items[i].LastIndex : NoIndex;
}

TSectionList::TSectionList() : TCell(this) {
  NameTable = std::make_unique<TIDNameList>(this);
  DocumentStyles = std::make_unique<TStyleList>(&HoverLinksOn);
  InlineBoxes = std::make_shared<TInlineList>(this);
}

// The sections are copied last: their copies read the print switches of
// the document they are copied into.
TSectionList::TSectionList(TCopyTag, const TSectionList& source) : TCell(this) {
  PrintTableBackgrounds = source.PrintTableBackgrounds;
  PrintBackgrounds = source.PrintBackgrounds;
  InlineBoxes = source.InlineBoxes;
  PictureCache = source.PictureCache;
  // Set before the sections are copied. The flag keeps Clear from emptying the shared inline list
  // and DropBackground from releasing a picture in the shared cache, and it stops background
  // fetching and animation.
  PrintCopy = true;
  PicturesOn = source.PicturesOn;
  Printing = source.Printing;
  YOff = source.YOff;
  TopOffsetChanged = source.TopOffsetChanged;
  SelFirst = source.SelFirst;
  SelEnd = source.SelEnd;
  PreformattedFont = source.PreformattedFont;
  VisitedColor = source.VisitedColor;
  HoverColor = source.HoverColor;
  LinkColor = source.LinkColor;
  PrintBlackText = source.PrintBlackText;
  UnderlineLinks = source.UnderlineLinks;
  Background = source.Background;
  OnBackgroundChange = source.OnBackgroundChange;
  Defaults = source.Defaults;
  OnLayoutStart = source.OnLayoutStart;
  GetBitmap = source.GetBitmap;
  GetImage = source.GetImage;
  NameExpander = source.NameExpander;
  ExpandImageSource = source.ExpandImageSource;
  HostTag = source.HostTag;
  // A table the screen never laid out resolves its spans in the copy, with
  // what the document has left.
  SpanFillers = source.SpanFillers;
  for (const auto& section : source.Sections) Sections.push_back(section->CreateCopy(this));
}

std::unique_ptr<TSectionList> TSectionList::CreateCopy(const TSectionList& source) {
  // The copying constructor is private, which make_unique could not reach, hence the plain new.
  return std::unique_ptr<TSectionList>(new TSectionList(TCopyTag{}, source));
}

TSectionList::~TSectionList() {
  // Sections may reach the root while they go; then the forms and their
  // controls.
  Sections.clear();
  Forms.clear();
  FormControls.clear();
  LinkFocus.clear();
  DropBackground();
}

TLinkFocus* TSectionList::LinkFocusOf(int linkID) const {
  for (const auto& f : LinkFocus)
    if (f->LinkID == linkID) return f.get();
  return nullptr;
}

void TSectionList::AddTabRequest(int tabIndex, TFormControlObj* control, TControlWindow* window) {
  // The order number is the count of requests so far; LayoutContent uses it to break ties between
  // equal tab indexes.
  TabRequests.push_back({tabIndex, static_cast<int>(TabRequests.size()), control, window});
}

void TSectionList::RevealControls() {
  if (PrintCopy || FormControls.empty() || (ControlHost && !ControlHost->PanelVisible())) return;
  for (TFormControlObj* c : FormControls)
    if (!c->ShownFlag && c->WinControl && c->WinControl->Left() != ParkedControlLeft) {
      c->WinControl->SetBounds(ParkedControlLeft, c->WinControl->Top(), c->WinControl->Width(),
                               c->WinControl->Height());
      c->WinControl->SetVisible(true);
    }
}

void TSectionList::ForgetShownControls() {
  for (TFormControlObj* c : FormControls) c->ShownFlag = false;
  for (TPanelObj* p : Panels) p->ShownFlag = false;
}

std::vector<std::vector<std::string>> TSectionList::SaveFormStates() const {
  std::vector<std::vector<std::string>> states;
  for (const auto& form : Forms) states.push_back(form->CollectValues());
  return states;
}

void TSectionList::RestoreFormStates(const std::vector<std::vector<std::string>>& states) {
  // States are matched to forms by position. With three forms and two saved states the third form
  // keeps its values, and surplus states are ignored.
  for (size_t i = 0; i < Forms.size() && i < states.size(); ++i) Forms[i]->RestoreValues(states[i]);
}

void TSectionList::DropBackground() {
  // The cache key comes from BackgroundSource, so callers must drop the picture while the old name
  // is still there; Clear and SetBackgroundSource both do so before they change it.
  if (BackgroundPicture && !PrintCopy && PictureCache && !BackgroundSource.empty())
    PictureCache->ReleasePicture(PictureKey(BackgroundSource));
  // Animations holds plain pointers, so the GIF has to leave the list before its last owner here
  // is reset, or the timer would step a dead object.
  if (BackgroundAnimation) std::erase(Animations, BackgroundAnimation.get());
  BackgroundPicture.reset();
  BackgroundPictureMask.reset();
  BackgroundAnimation.reset();
}

void TSectionList::FetchBackground() {
  if (!PicturesOn || BackgroundFetched || BackgroundSource.empty() || BackgroundPicture) return;
  // With no picture event from the host the source is expanded by the viewer, else by the host's
  // expander if there is one. The result replaces BackgroundSource, so the later release uses the
  // same name as the fetch.
  if (!GetBitmap && !GetImage) {
    if (ExpandImageSource) BackgroundSource = ExpandImageSource(BackgroundSource);
  } else if (NameExpander) {
    BackgroundSource = NameExpander(BackgroundSource);
  }
  TImageTransparency transparent = itNone;
  bool pending = false, fromCache = false;
  std::shared_ptr<TBitmap> mask;
  std::shared_ptr<TPicture> picture = FetchPicture(*this, BackgroundSource, transparent, pending, fromCache, mask);
  if (auto gif = std::dynamic_pointer_cast<TGIFImage>(picture)) {
    // A cached GIF is shared with image objects, which animate on their own.
    if (fromCache) gif = std::make_shared<TGIFImage>(*gif);
    BackgroundPicture = gif;
    if (gif->IsAnimated && !PrintCopy) {
      BackgroundAnimation = gif;
      Animations.push_back(gif.get());
      gif->SetRunning(true);
    }
  } else if (auto image = std::dynamic_pointer_cast<TGpImage>(picture)) {
    // Tiles are bitmaps: the picture is flattened once.
    BackgroundPicture = std::shared_ptr<TBitmap>(image->GetTBitmap());
  } else if (picture) {
    BackgroundPicture = picture;
    BackgroundPictureMask = mask;
  }
  // A background the host delivers later is not waited for: the viewer
  // has no road to hand it in, so the colour stays.
  BackgroundFetched = true;
}

void TSectionList::SetPicturesOn(bool on) {
  // Switching on just sets the flag; the next layout does the fetching.
  PicturesOn = on;
  if (on) return;
  DropBackground();
  BackgroundFetched = false;
}

const TBitmap* TSectionList::BackgroundBitmap(const TBitmap*& mask) const {
  // The mask is reset first, so the caller gets null for every opaque or missing bitmap. A
  // metafile background also answers null here, and TileBackground then looks for it itself.
  mask = nullptr;
  if (auto* gif = dynamic_cast<const TGIFImage*>(BackgroundPicture.get())) {
    mask = gif->CurrentMask();
    return gif->CurrentBitmap();
  }
  auto* bitmap = dynamic_cast<const TBitmap*>(BackgroundPicture.get());
  if (bitmap) mask = BackgroundPictureMask.get();
  return bitmap;
}

namespace {
// The tiles of one axis of a document background that meet low .. high
// (box coordinates): origins First, First + Step, ... below End, each
// Size long. A one-pixel picture repeated along the axis is one tile
// across what is asked for of the box.
struct TTileRun {
  int First = 0, Step = 1, End = 0, Size = 0;
};

TTileRun BackgroundTiles(const TBackgroundAxis& axis, int box, int picture, int low, int high) {
  if (!axis.Repeat) {
    const int start = BackgroundStart(axis, box, picture);
    // An empty run has First equal to End, so the tiling loops make no pass.
    if (start >= high || start + picture <= low) return {0, 1, 0, 0};
    // End is one past the start, which lets the loop run exactly once, whatever the step.
    return {start, picture, start + 1, picture};
  }
  low = std::max(low, 0);
  high = std::min(high, box);
  if (low >= high) return {0, 1, 0, 0};
  if (picture == 1) return {low, high - low, low + 1, high - low};  // alike all along: the part in view
  // Integer division rounds towards zero, so a negative quotient with a remainder is lowered by
  // one. With start 10 and picture 30, low 0 gives k = -1 and a first tile at -20; low 75 gives k
  // = 2 and 70.
  const int start = BackgroundStart(axis, box, picture);
  // The last tile origin at or before low, in 64 bits (far scrolls).
  const int64_t k = (int64_t{low} - start) / picture - (int64_t{low} - start < 0 && (low - start) % picture != 0);
  return {static_cast<int>(start + k * picture), picture, high, picture};
}
}  // namespace

void TSectionList::TileBackground(TCanvas& canvas, TPoint origin, TSize box, const TRect& area, bool printing) const {
  const TBitmap* mask = nullptr;
  const TBitmap* bitmap = BackgroundBitmap(mask);
  const ThtMetaFile* meta = bitmap ? nullptr : dynamic_cast<const ThtMetaFile*>(BackgroundPicture.get());
  const TPicture* picture = bitmap ? static_cast<const TPicture*>(bitmap) : meta;
  if (!picture || picture->Width() <= 0 || picture->Height() <= 0 || area.IsEmpty()) return;
  const TTileRun across = BackgroundTiles(BackgroundPlacement.X, box.cx, picture->Width(), area.Left - origin.X,
                                          area.Right - origin.X);
  const TTileRun down = BackgroundTiles(BackgroundPlacement.Y, box.cy, picture->Height(), area.Top - origin.Y,
                                        area.Bottom - origin.Y);
  try {
    // The counters are 64 bits wide so that the last step past End cannot overflow near the limit
    // of int.
    for (int64_t ty = down.First; ty < down.End; ty += down.Step) {
      const int y = origin.Y + static_cast<int>(ty);
      for (int64_t tx = across.First; tx < across.End; tx += across.Step) {
        const int x = origin.X + static_cast<int>(tx);
        if (meta) {
          // One metafile tile that fails to play ends the tiling, since the others would play the
          // same record.
          if (!PlayMetafile(canvas, meta->Metafile, Rect(x, y, x + across.Size, y + down.Size))) return;
        } else if (printing && mask) {
          PrintMaskedBitmap(canvas, x, y, across.Size, down.Size, bitmap, mask, 0, bitmap->Height());
        } else if (printing) {
          PrintBitmapDib(canvas, x, y, across.Size, down.Size, bitmap);
        } else if (mask) {
          StretchDrawMasked(canvas, *bitmap, *mask, x, y, across.Size, down.Size);
        } else {
          StretchDrawBitmap(canvas, *bitmap, x, y, across.Size, down.Size);
        }
      }
    }
  } catch (...) {
    // A picture that fails to draw leaves the colour.
  }
}

void TSectionList::Clear() {
  // A print copy has no names or styles of its own, and its inline list is the source's: clearing
  // it would wipe the list of the document on the screen.
  if (!PrintCopy) {
    if (NameTable) NameTable->Clear();
    PositionTable.clear();
    if (InlineBoxes) InlineBoxes->Clear();
    if (DocumentStyles) DocumentStyles->Clear();
  }
  // Must come before the source name is cleared, as the cache release needs the name, and before
  // the animation list is emptied.
  DropBackground();
  BackgroundSource.clear();
  BackgroundFetched = false;
  TabRequests.clear();
  SelFirst = SelEnd = 0;
  ImageMaps.clear();
  LinkRuns.clear();
  LinkFonts.clear();
  HoverLink = nullptr;
  HoverButton = nullptr;
  Animations.clear();
  PendingSources.clear();
  // The plain pointers to runs, buttons and pictures above are cleared before the sections go, and
  // the forms and controls follow after them, as in the destructor.
  Sections.clear();
  Forms.clear();
  FormControls.clear();
  LinkFocus.clear();
  SharedBoxProps.clear();
  NextSharedBoxProps = 0;
  SpanFillers = 0;
  // Fired last, so the handler sees an emptied document.
  if (OnClear) OnClear(*this);
}

TSharedBoxProps TSectionList::ShareBoxProps(const TBoxProps& raw) {
  // Both ranges are given with their ends, so property sets of different size do not match.
  for (const auto& props : SharedBoxProps)
    if (std::equal(props->begin(), props->end(), raw.begin(), raw.end(), SamePropValue)) return TSharedBoxProps(props);
  auto props = std::make_shared<TBoxProps>(raw);
  if (SharedBoxProps.size() < MaxSharedBoxProps) {
    SharedBoxProps.push_back(props);
  } else {
    // When the set is full, the slots are reused in turn: the 65th distinct entry replaces slot 0,
    // the 66th slot 1. Blocks that use a replaced entry keep it alive through their shared
    // pointer.
    SharedBoxProps[NextSharedBoxProps] = props;
    NextSharedBoxProps = (NextSharedBoxProps + 1) % MaxSharedBoxProps;
  }
  return TSharedBoxProps(std::move(props));
}

void TSectionList::SetDefaults(const TDocumentDefaults& defaults) {
  Defaults = defaults;
  if (DocumentStyles) {
    TDefaultStyle style;
    style.FontName = defaults.FontName;
    style.PreFontName = defaults.PreFontName;
    style.FontSize = defaults.FontSize;
    style.FontColor = defaults.FontColor;
    style.LinkColor = defaults.HotSpotColor;
    style.VisitedColor = defaults.VisitedLinkColor;
    style.HoverColor = defaults.OverLinkColor;
    style.UnderlineLinks = defaults.UnderlineLinks;
    style.Charset = static_cast<uint8_t>(defaults.Charset);
    style.MarginWidth = defaults.MarginWidth;
    style.MarginHeight = defaults.MarginHeight;
    DocumentStyles->Initialize(style);
  }
  // The cut applies to this field; the style list above received the full name.
  PreformattedFont = defaults.PreFontName.substr(0, MaxPreFontName);
  LinkColor = defaults.HotSpotColor;
  VisitedColor = defaults.VisitedLinkColor;
  HoverColor = defaults.OverLinkColor;
  HoverLinksOn = defaults.LinksActive;
  UnderlineLinks = defaults.UnderlineLinks;
  // Kept last because it fires OnBackgroundChange, whose handler then finds the other defaults in
  // place.
  SetBackgroundColor(defaults.Background);
}

void TSectionList::SetBackgroundColor(TColor color) {
  Background = color;
  if (OnBackgroundChange) OnBackgroundChange(*this);
}

void TSectionList::SetBackgroundSource(const std::string& name, const TBackgroundPosition& position) {
  // With an unchanged name the picture stays and just the placement changes: FetchBackground
  // returns early while a picture is held. If the earlier fetch brought none, clearing the flag
  // below allows another try.
  if (name != BackgroundSource) DropBackground();
  BackgroundSource = name;
  BackgroundFetched = false;
  BackgroundPlacement = position;
}

int TSectionList::LayoutContent(TCanvas& canvas, int y, int width, int availHeight, int blockHeight,
                                int& neededWidth, int& cursor) {
  ++LayoutCount;
  TableDepth = 0;
  TableSecondPass = false;
  if (InlineBoxes) InlineBoxes->Stale = true;
  if (OnLayoutStart) OnLayoutStart(*this);
  if (!PrintCopy) FetchBackground();
  for (auto& form : Forms) form->SizeControls(canvas);
  // The requests are used up by the first layout that has a control host; later layouts leave the
  // keyboard order as it is until new requests arrive. Without a host they stay queued.
  if (!TabRequests.empty() && ControlHost) {
    // By tab index, then in the order asked, as numbers.
    std::stable_sort(TabRequests.begin(), TabRequests.end(), [](const TTabRequest& a, const TTabRequest& b) {
      // Requests with indexes 2, 1, 2 in that order come out as the second, the first and the
      // third.
      return a.TabIndex != b.TabIndex ? a.TabIndex < b.TabIndex : a.Order < b.Order;
    });
    std::vector<TControlWindow*> ordered;
    for (const TTabRequest& r : TabRequests) {
      // A link's focus window goes before the control's own; a request with neither is skipped.
      TControlWindow* w = r.Window ? r.Window : r.Control ? r.Control->WinControl.get() : nullptr;
      if (w) ordered.push_back(w);
    }
    ControlHost->SetTabOrder(ordered);
    TabRequests.clear();
  }
  int height = TCell::LayoutContent(canvas, y, width, availHeight, blockHeight, neededWidth, cursor);
  RevealControls();
  // When no section has registered a position, the root registers, so that position lookups have
  // an entry to start from.
  if (!PrintCopy && PositionTable.empty()) RegisterPosition();
  return height;
}

int TSectionList::PaintContent(TCanvas& canvas, const TRect& clip, int clipWidth, int x, int y, int originX,
                               int originY) {
  // The page state starts afresh with each painting. The bottom is kept as a document Y: YOff 300
  // and a clip bottom of 500 give 800.
  PageBottom = YOff + clip.Bottom;
  PageCut = false;
  PageEmpty = true;
  TableDepth = 0;
  SkipNextBlock = false;
  KeepWithNextTop = KeepWithNextEnd = -1;
  int bottom = TCell::PaintContent(canvas, clip, clipWidth, x, y, originX, originY);
  // Done at the first painting after SetTopOffset, when the shown flags tell what is in view at
  // the new offset. Other repaints skip it.
  if (TopOffsetChanged) {
    RevealControls();
    // Panels scrolled out of the painted part hide.
    for (TPanelObj* p : Panels)
      if (!p->ShownFlag && p->Panel->Visible()) p->Panel->SetVisible(false);
  }
  TopOffsetChanged = false;
  return bottom;
}

unsigned TSectionList::HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target,
                               TFormControlObj*& control, std::string& title) {
  // The old targets are remembered and the fields emptied, so that after the sections have
  // answered, a pointer that moved off a link shows as a change.
  TFontObj* old = HoverLink;
  TImageObj* oldButton = HoverButton;
  HoverLink = nullptr;
  HoverButton = nullptr;
  const unsigned r = TCellBasic::HitLink(canvas, x, y, target, control, title);
  // Styles and repainting are touched just when the link changes, not at every pointer move within
  // one link.
  if (HoverLinksOn && HoverLink != old) {
    if (old) old->SetLinkHover(LinkFonts, false);
    if (HoverLink) HoverLink->SetLinkHover(LinkFonts, true);
    if (Invalidate) Invalidate();
  }
  if (oldButton && oldButton != HoverButton) oldButton->Hover(0);
  // The looks are 0 for none, 1 for hovering and 2 for pressed. Image buttons follow the pointer
  // even when HoverLinksOn is off.
  if (HoverButton) HoverButton->Hover(LeftButtonDown && LeftButtonDown() ? 2 : 1);
  return r;
}

void TSectionList::AnimationStep() {
  if (PrintCopy) return;
  // Pictures repaint their own rectangles; a background that changed its
  // frame repaints the whole panel.
  const int backgroundFrame = BackgroundAnimation ? BackgroundAnimation->ShownFrame : 0;
  // A background GIF is in this list as well, so the loop may move it on; that is why its frame
  // was read beforehand and is compared afterwards.
  for (TGIFImage* gif : Animations)
    if (gif->DrawnFlag)
      gif->Step([this](const TRect&) {
        if (Invalidate) Invalidate();
      });
  if (BackgroundAnimation && BackgroundAnimation->ShownFrame != backgroundFrame && Invalidate) Invalidate();
}

void TSectionList::ClearHover() {
  if (!HoverLink && !HoverButton) return;
  if (Invalidate) Invalidate();
  if (HoverLink) HoverLink->SetLinkHover(LinkFonts, false);
  if (HoverButton) HoverButton->Hover(0);
  // Emptied so that the next HitLink on the same link counts as entering it and sets the hover
  // style again.
  HoverLink = nullptr;
  HoverButton = nullptr;
}

void TSectionList::SetButtonPressed(bool pressed) {
  if (!HoverButton) return;
  HoverButton->Hover(pressed ? 2 : 1);
  if (Invalidate) Invalidate();
}

// First half of a scroll: the flags cleared here let the next PaintContent tell which controls and
// panels are out of view.
void TSectionList::SetTopOffset(int y) {
  YOff = y;
  TopOffsetChanged = true;
  ForgetShownControls();
}

int TSectionList::WalkSelection(SelTextCount& collector) {
  // Set just for the walk: CopyToBuffer takes no argument, so the sections reach the collector
  // through this field. The collector decides whether text is counted or copied.
  SelTextCounter = &collector;
  for (auto& s : Sections) {
    // SelEnd is exclusive and the sections are taken to be in index order, so the walk can stop
    // here. A section at 100 of length 20 is skipped when SelFirst is 120.
    if (s->StartIndex >= SelEnd) break;
    if (s->StartIndex + s->Length > SelFirst) s->CopyToBuffer();
  }
  SelTextCounter = nullptr;
  return collector.Terminate();
}

int TSectionList::SelectionLength() {
  if (SelFirst >= SelEnd) return 0;
  SelTextCount counter;
  return WalkSelection(counter);
}

int TSectionList::CopySelection(char16_t* buffer, int bufSize) {
  // Written before the selection is tested, so an empty selection leaves an empty string; a buffer
  // size of 0 leaves the buffer untouched here.
  if (bufSize > 0) buffer[0] = 0;
  if (SelFirst >= SelEnd) return 0;
  SelTextBuf collector(buffer, bufSize);
  return WalkSelection(collector);
}

TSectionBase* TSectionList::FindSectionAtPosition(int y, int& sectionY, int& index) {
  // Searching from the end finds the nearest anchor above y as long as the table runs down the
  // document. On null, sectionY and index keep the caller's values.
  for (int i = static_cast<int>(PositionTable.size()) - 1; i >= 0; --i) {
    int anchor = PositionTable[i]->AnchorY();
    if (anchor <= y) {
      sectionY = anchor;
      index = i;
      return PositionTable[i];
    }
  }
  return nullptr;
}

int TSectionList::SourceToIndex(int sourcePos, bool previous) {
  int i = IndexOfSourcePos(sourcePos, previous);
  return i < 0 ? Length : i;
}

bool TSectionList::CaretPoint(TCanvas* canvas, int cursor, int& x, int& y) {
  // The index after the last character has no point of its own, so the last character is asked
  // for: with Length 50, cursor 50 takes the point of 49 and shifts it right.
  bool ok = TCellBasic::CaretPoint(canvas, std::min(cursor, Length - 1), x, y);
  if (ok && cursor >= Length) x += CaretPastEnd;
  return ok;
}
