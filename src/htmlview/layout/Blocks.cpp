/*
 * Lays out and paints CSS boxes: margins, border and padding around a cell of nested sections.
 * Construction reads the properties and collapses vertical margins with the preceding sibling.
 * Layout then settles the width, places the box beside the floats, lays out the cell and records
 * flow and paint extents. Paint, hit tests and page breaking work from those records, so Layout
 * must come first. An IndentManager carries the float limits from block to block; an absolute
 * block has its own. BoxValues holds the box's numbers and is rewritten at each measurement or
 * layout.
 */
#include "Blocks.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <variant>

#include "Attributes.h"
#include "CssBorders.h"
#include "ImageObj.h"
#include "PictureDrawing.h"
#include "Pictures.h"
#include "ScreenInfo.h"
#include "TextSection.h"
#include "ViewerHelpers.h"

namespace {

constexpr int PercentBase = 400;     // what vertical margins and measured heights take percentages of
constexpr int ClipThreshold = 20;    // a clipping block needs a width above this
constexpr int ClipHeightMinimum = 3; // a clipped height must be above this to count

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Auto marks a missing value and must not enter a sum as a number.
int AutoAsZero(int v) { return v == Auto ? 0 : v; }

// Narrows the clip to a rectangle in logical units (clips are device
// pixels, which differ while printing); answers the clip it replaced.
std::optional<TRect> ClipToLogical(TCanvas& canvas, const TRect& r) {
  std::optional<TRect> saved;
  // Without a current clip the result stays empty, which tells the caller there was none to put
  // back.
  if (TRect current; canvas.GetClipRect(current)) saved = current;
  const TPoint topLeft = canvas.LogicalToDevice({r.Left, r.Top});
  const TPoint bottomRight = canvas.LogicalToDevice({r.Right, r.Bottom});
  ClipToRect(canvas, TRect{topLeft.X, topLeft.Y, bottomRight.X, bottomRight.Y}, saved);
  return saved;
}

}  // namespace

// ---------------------------------------------------------------------------
// TBlockCell

TBlockCell::TBlockCell(TSectionList* document, TBlock* owner) : TCellBasic(document) { HostBlock = owner; }

// The sections are copied, but the cell answers to the new block, not to the source's.
TBlockCell::TBlockCell(TSectionList* document, TBlock* owner, const TBlockCell& source)
    : TCellBasic(document, source) {
  HostBlock = owner;
}

// Stacks the sections: each starts at y plus the heights so far, so heights 30 and 20 put the
// second at y + 30 and return 50. Floats and absolute blocks return 0 and leave the next section
// where it was. The cell's extents are gathered on the way for the block's own bottom edges.
int TBlockCell::DoLayout(TCanvas& canvas, int x, int y, int originX, int originY, int width, int availHeight,
                         int blockHeight, int& scrollWidth, int& cursor) {
  StartY = y;
  StartIndex = cursor;
  int total = 0;
  scrollWidth = 0;
  ContentBottom = 0;
  // A start above any expected top, so that the first section's FlowTop replaces it; an empty cell
  // keeps it.
  ContentTop = 990000;
  DrawBottom = 0;
  const bool clips = HostBlock && HostBlock->ClipOverflow;
  for (auto& s : Sections) {
    int needed = 0;
    total += s->Layout(canvas, x, y + total, originX, originY, width, availHeight, blockHeight, *Indents, needed,
                       cursor);
    scrollWidth = clips ? width : std::max(scrollWidth, needed);
    auto* block = dynamic_cast<TBlock*>(s.get());
    // An absolute block does not make its parent taller, but it still counts in DrawBottom below.
    // A float does count here.
    if (!(block && block->IsAbsolute())) ContentBottom = std::max(ContentBottom, s->FlowBottom);
    ContentTop = std::min(ContentTop, s->FlowTop);
    DrawBottom = std::max(DrawBottom, s->PaintBottom);
  }
  Length = cursor - StartIndex;
  return total;
}

int TBlockCell::LayoutContent(TCanvas& canvas, int y, int width, int availHeight, int blockHeight, int& neededWidth,
                              int& cursor) {
  return DoLayout(canvas, 0, y, 0, 0, width, availHeight, blockHeight, neededWidth, cursor);
}

// ---------------------------------------------------------------------------
// Construction

TBlock::TBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* ownerCell, TProperties& props)
    : TBlock(document, attributes, ownerCell, props, bkPlain) {}

TBlock::TBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* ownerCell, TProperties& props,
               TBlockKind kind)
    : TSectionBase(document), Kind(kind) {
  Construct(attributes, ownerCell, props);
}

TSharedBoxProps::TSharedBoxProps() {
  // One set of values serves every default-constructed object. This static pointer keeps its use
  // count above 1, so Set changes a copy and not the common set.
  static const auto none = std::make_shared<TBoxProps>();
  Props = none;
}

void TSharedBoxProps::Set(size_t index, TPropValue value) {
  // Setting an equal value must not break the sharing.
  if (SamePropValue((*Props)[index], value)) return;
  // Others (the document's table, blocks with the same values, a print
  // copy) may hold these values: change a copy.
  if (Props.use_count() > 1) Props = std::make_shared<TBoxProps>(*Props);
  (*Props)[index] = std::move(value);
}

// Reads everything the block needs from props, which it does not keep. The order matters: the font
// comes before the em and ex sizes that margins are computed with, and float and position are
// settled before CollapseMargins, which decides by them.
void TBlock::Construct(TAttributeList* attributes, TCellBasic* ownerCell, TProperties& props) {
  AnchorTop = NotLaidOut;
  ContentCell = std::make_unique<TBlockCell>(Document, this);
  ContentCell->HostTag = props.PropTag;
  ParentCell = ownerCell;

  {
    TBoxProps raw;
    props.GetBoxProps(raw);
    BoxProps = Document ? Document->ShareBoxProps(raw) : TSharedBoxProps(std::make_shared<TBoxProps>(raw));
  }
  int clear = 0;
  if (props.GetClear(clear)) ClearSide = static_cast<uint8_t>(clear);
  TAlignValue side = aNone;
  if (props.GetFloat(side)) FloatSide = side == aLeft ? floatLeft : side == aRight ? floatRight : floatNone;
  BorderKind = props.GetBorderStyle();
  props.GetFont();  // settles the element's em and ex sizes
  EmHeight = props.EmSize;
  ExHeight = props.ExSize;
  NotDisplayed = props.DisplayNone();
  TitleText = attributes ? attributes->GetTitle() : "";
  if (TitleText.empty()) TitleText = props.PropTitle;

  if (Kind != bkBody && Kind != bkTableAndCaption) {
    std::string url;
    if (props.GetBackgroundImage(url) && !url.empty()) {
      BackgroundSource = url;
      BackgroundPosition = props.GetBackgroundPos(EmHeight, ExHeight);
    }
  }

  PositionKind = static_cast<uint8_t>(props.GetPosition());
  // Absolute wins over float, so later code may take a block with a FloatSide as not absolute.
  if (PositionKind == posAbsolute) FloatSide = floatNone;
  VisibleState = static_cast<uint8_t>(props.GetVisibility());
  props.GetPageBreaks(PageBreakBefore, PageBreakAfter, PageKeepTogether);
  AvoidBreakAfter = props.AvoidsPageBreakAfter();

  if (PositionKind != posStatic) {
    // In 64 bits: a z-index may be any integer.
    StackOrder = static_cast<int>(std::clamp<int64_t>(int64_t{10} * props.GetZIndex(), INT32_MIN, INT32_MAX));
    if (PositionKind == posAbsolute) {
      // Explicit z-indexes are multiples of 10, which leaves room for 1: an absolute block without
      // a z-index paints over siblings of order 0 but under one with z-index 1, whose order is 10.
      // Floats get the same below.
      if (StackOrder == 0) StackOrder = 1;
      // Floats inside an absolute block must not push text outside it, nor outside floats the text
      // inside.
      OwnIndents = std::make_unique<IndentManager>();
      ContentCell->Indents = OwnIndents.get();
    }
  }
  if (FloatSide != floatNone && StackOrder == 0) StackOrder = 1;

  TagAndClass = props.PropTag + "." + props.PropClass;

  bool topIsDefault = false;
  // Vertical margins are computed once, here, because collapsing changes them in pairs;
  // ComputeBoxValues takes care to keep them.
  GetVMargins(BoxProps, PercentBase, EmHeight, ExHeight, BoxValues[piMarginTop], topIsDefault,
              BoxValues[piMarginBottom], BottomMarginIsDefault);
  if (Kind != bkTable && Kind != bkTableAndCaption) CollapseMargins(ownerCell, topIsDefault);

  if (attributes && Document && Document->NameTable) {
    const std::string id = attributes->GetID();
    if (!id.empty()) Document->NameTable->AddObject(id, this);
  }

  ClipOverflow = props.IsOverflowHidden();
  // 1 is left, 2 centre and 3 right. ResolveWidth uses it to shift a block of fixed width; any
  // other text-align value counts as left.
  const auto* align = std::get_if<std::string>(&props.Props[piTextAlign]);
  Alignment = align && *align == "right" ? 3 : align && *align == "center" ? 2 : 1;
}

// Merges the top margin with the bottom margin of the section before it. This block must not be in
// ownerCell yet, as the last section there is taken for its predecessor. It may change that
// predecessor's BoxValues as well as its own.
void TBlock::CollapseMargins(TCellBasic* ownerCell, bool topIsDefault) {
  int& top = BoxValues[piMarginTop];
  if (PositionKind == posAbsolute) {
    if (topIsDefault) top = 0;
    return;
  }
  if (FloatSide != floatNone) return;

  TSectionBase* previous = nullptr;
  if (ownerCell)
    for (auto it = ownerCell->Sections.rbegin(); it != ownerCell->Sections.rend(); ++it) {
      auto* b = dynamic_cast<TBlock*>(it->get());
      // Absolute blocks are out of the flow, so the search looks through them to the section
      // before.
      if (b && b->IsAbsolute()) continue;
      previous = it->get();
      break;
    }

  if (!previous) {
    // First in its cell: a default margin goes, and directly in the body just the part beyond the
    // body's own margin stays. With a body margin of 8, a margin of 20 becomes 12 and one of 5
    // becomes 0.
    if (topIsDefault) {
      top = 0;
    } else if (ownerCell && (ownerCell->HostTag == "default" || ownerCell->HostTag == "body")) {
      const int ownerTop = ownerCell->HostBlock ? ownerCell->HostBlock->MarginTop() : 0;
      top = std::max(0, top - ownerTop);
    }
    return;
  }
  // A predecessor was found, so ownerCell is not null from here on.
  auto* before = dynamic_cast<TBlock*>(previous);
  if (before && before->IsTableKind() && before->FloatSide != floatNone && topIsDefault) {
    top = 0;
  } else if (before) {
    int& bottom = before->BoxValues[piMarginBottom];
    const int b = bottom;
    // The joint margin moves wholly to this block's top, so the earlier bottom must be 0 or the
    // gap would count twice. Margins 16 and 10 give 16, -5 and -8 give -8, and 20 with -5 gives
    // 15.
    bottom = 0;
    if (top >= 0 && b >= 0) top = std::max(top, b);
    else if (top < 0 && b < 0) top = std::min(top, b);
    else top += b;
  } else if (ownerCell->HostTag == "li" && topIsDefault &&
             (StartsWith(TagAndClass, "ul.") || StartsWith(TagAndClass, "ol."))) {
    top = 0;  // a nested list right after the text of its item
  }
}

// Copies the settled values, so margins are not collapsed a second time and no id is registered.
// DrawOrder is left empty since it points at the source's sections; the copy's first Layout builds
// a new one. BoxProps stay shared until one side changes them.
TBlock::TBlock(TSectionList* document, const TBlock& source)
    : TSectionBase(document, source), BoxValues(source.BoxValues), EmHeight(source.EmHeight),
      ExHeight(source.ExHeight), BorderKind(source.BorderKind), FloatSide(source.FloatSide),
      ClearSide(source.ClearSide), BackgroundPosition(source.BackgroundPosition),
      PositionKind(source.PositionKind), VisibleState(source.VisibleState),
      BottomMarginIsDefault(source.BottomMarginIsDefault), PageBreakBefore(source.PageBreakBefore),
      PageBreakAfter(source.PageBreakAfter), PageKeepTogether(source.PageKeepTogether),
      AvoidBreakAfter(source.AvoidBreakAfter), NotDisplayed(source.NotDisplayed), ClipOverflow(source.ClipOverflow),
      Alignment(source.Alignment),
      BoxProps(source.BoxProps), TagAndClass(source.TagAndClass), TopOffset(source.TopOffset),
      LeftOffset(source.LeftOffset), TitleText(source.TitleText), Kind(source.Kind) {
  ContentCell = std::make_unique<TBlockCell>(document, this, *source.ContentCell);
  // Paper gets the picture only when table backgrounds are printed.
  if (document && document->PrintTableBackgrounds) {
    BackgroundSource = source.BackgroundSource;
    if (source.BackgroundImage) BackgroundImage = std::make_unique<TImageObj>(document, *source.BackgroundImage);
  }
  if (source.OwnIndents) {
    // The copied cell needs an IndentManager of its own, or two blocks would write to the same
    // float limits.
    OwnIndents = std::make_unique<IndentManager>();
    ContentCell->Indents = OwnIndents.get();
  }
}

TBlock::~TBlock() = default;

std::unique_ptr<TSectionBase> TBlock::CreateCopy(TSectionList* document) const {
  return std::make_unique<TBlock>(document, *this);
}

// ---------------------------------------------------------------------------
// Widths

int TBlock::ComputeBoxValues(int baseWidth, int baseHeight) {
  // The collapsed vertical margins are put back after GetBoxValues, which works from the
  // uncollapsed properties. The answer counts the auto values among width and the left and right
  // margins, and ResolveWidth chooses its case by it.
  const int top = BoxValues[piMarginTop], bottom = BoxValues[piMarginBottom];
  int autoCount = 0;
  GetBoxValues(BoxProps, baseWidth, baseHeight, EmHeight, ExHeight, BoxValues, autoCount);
  BoxValues[piMarginTop] = top;
  BoxValues[piMarginBottom] = bottom;
  return autoCount;
}

void TBlock::CheckClipOverflow() {
  const int width = BoxValues[piWidth];
  // A width of 20 turns clipping off and 21 keeps it. Once off, it is not turned on again here.
  ClipOverflow = ClipOverflow && width != Auto && width > ClipThreshold;
}

int TBlock::HorizontalExtras() const {
  return BoxValues[piBorderLeftWidth] + BoxValues[piBorderRightWidth] + BoxValues[piPaddingLeft] +
         BoxValues[piPaddingRight];
}

// Gives the narrowest and the widest useful outer width, as a table needs for its columns. A given
// width makes both equal: width 200 with extras of 30 gives 230, or 280 when the content cannot be
// narrower than 250.
void TBlock::MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) {
  minWidth = maxWidth = 0;
  // Blocks that take no room in the flow add nothing to the parent's widths.
  if (NotDisplayed || IsAbsolute()) {
    Measured.Fixed = true;
    return;
  }
  // Results hold for one layout pass, told apart by LayoutCount. Without a document the value is
  // -1, which matches no stored pass, so nothing is reused.
  const int layout = Document ? Document->LayoutCount : -1;
  if (Measured.Layout >= 0 && Measured.Layout == layout) {
    minWidth = Measured.Min;
    maxWidth = Measured.Max;
    return;
  }
  ComputeBoxValues(0, PercentBase);
  CheckClipOverflow();
  const int width = AutoAsZero(BoxValues[piWidth]);
  int contentMin = 0, contentMax = 0;
  if (ClipOverflow) contentMin = contentMax = width;
  else ContentCell->MeasureWidths(canvas, contentMin, contentMax);
  const int extras = AutoAsZero(BoxValues[piMarginLeft]) + AutoAsZero(BoxValues[piMarginRight]) + HorizontalExtras();
  minWidth = extras + std::max(contentMin, width);
  maxWidth = width > 0 ? minWidth : extras + std::max(contentMax, width);
  // Table blocks set their table's width before each measurement.
  Measured.Fixed = !IsTableKind();
  // One section with changeable widths, however deep, makes this block changeable too, and then
  // its result is not stored.
  if (!ClipOverflow)
    for (const auto& s : ContentCell->Sections)
      if (!s->WidthsAreFixed()) Measured.Fixed = false;
  if (!Measured.Fixed || layout < 0) return;
  Measured.Layout = layout;
  // A clipping block did not measure its content, so MeasureContent must not take the stored
  // content widths for real ones.
  Measured.HasContent = !ClipOverflow;
  Measured.Min = minWidth;
  Measured.Max = maxWidth;
  Measured.ContentMin = contentMin;
  Measured.ContentMax = contentMax;
}

void TBlock::MeasureContent(TCanvas& canvas, int& contentMin, int& contentMax) {
  // Spares nested blocks a second measurement in the same pass; otherwise each level would measure
  // all levels below it again.
  if (Measured.Layout >= 0 && Document && Measured.Layout == Document->LayoutCount && Measured.HasContent) {
    contentMin = Measured.ContentMin;
    contentMax = Measured.ContentMax;
    return;
  }
  ContentCell->MeasureWidths(canvas, contentMin, contentMax);
}

// Settles width and side margins in BoxValues according to how many of the three are auto.
// LeftOffset must be set before, because an absolute block's filling width depends on it. Unless
// the block clips, a given width grows to the content's minimum.
int TBlock::ResolveWidth(TCanvas& canvas, int availWidth, int, int autoTally) {
  int& left = BoxValues[piMarginLeft];
  int& right = BoxValues[piMarginRight];
  int& width = BoxValues[piWidth];
  const int hExtras = HorizontalExtras();
  int contentMin = 0, contentMax = 0;
  MeasureContent(canvas, contentMin, contentMax);
  CheckClipOverflow();
  const bool floating = FloatSide != floatNone;
  // Fills an auto width. With 500 available, extras of 20 and margins of 10 each, the room is 460:
  // a normal block takes it all, a float shrinks to its content if that is narrower, and an
  // absolute block also gives up its left offset. Auto margins must be set to 0 before this runs.
  auto fill = [&] {
    const int room = availWidth - hExtras - left - right;
    if (IsAbsolute()) width = std::max(contentMin, room - LeftOffset);
    else if (floating) width = std::min(contentMax, room);
    else width = std::max(contentMin, room);
  };
  switch (autoTally) {
    case 0:
      if (!ClipOverflow) width = std::max(contentMin, width);
      // A block of fixed width without side margins follows text-align. With 500 available, width
      // 300 and extras of 20, 180 are spare: centring puts 90 on each side, right alignment 180 on
      // the left.
      if (PositionKind == posStatic && !floating && Alignment != 1 && left == 0 && right == 0) {
        const int spare = std::max(0, availWidth - width - hExtras);
        if (Alignment == 2) left = right = spare / 2;
        else left = spare;
      }
      break;
    case 1:
      if (width == Auto) {
        fill();
        break;
      }
      if (!ClipOverflow) width = std::max(width, contentMin);
      // With a width given, the auto value is one margin. If right is a number it must be left,
      // and left takes what remains; a float's auto right margin becomes 0 instead.
      if (right != Auto) left = std::max(0, availWidth - hExtras - right - width);
      else if (!floating) right = std::max(0, availWidth - hExtras - left - width);
      else right = 0;
      break;
    case 2:
      if (width == Auto) {
        // Width and one margin are auto: that margin becomes 0 and the width takes the room.
        if (left == Auto) left = 0;
        else right = 0;
        fill();
        break;
      }
      if (!ClipOverflow) width = std::max(width, contentMin);
      // Both margins auto centre the block, rounding down: 199 spare gives 99 each. A block too
      // wide for the room gets 0, not negative margins.
      left = right = std::max(0, availWidth - width - hExtras) / 2;
      break;
    default:
      left = right = 0;
      fill();
      break;
  }
  return width;
}

// How far the block must move down to get past the floats it clears. A left level of 131 and y 100
// give 30; floats that end above y give 0. For both sides the larger distance counts.
int TBlock::ClearDistance(const IndentManager& indents, int y) const {
  int l = 0, r = 0;
  indents.ClearLevels(l, r);
  switch (ClearSide) {
    case clearLeft: return std::max(0, l - y - 1);
    case clearRight: return std::max(0, r - y - 1);
    case clearBoth: return std::max(std::max(0, r - y - 1), l - y - 1);
    default: return 0;
  }
}

// ---------------------------------------------------------------------------
// Layout

int TBlock::Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
                   int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) {
  // A block not displayed leaves cursor where it is, so its text has no positions; searches and
  // caret calls below answer for it without looking inside.
  if (NotDisplayed) {
    FlowHeight = PaintHeight = FlowBottom = PaintBottom = 0;
    neededWidth = 0;
    return 0;
  }
  LayoutTop = y;
  ClearOffset = ClearDistance(indents, y);
  StartIndex = cursor;
  neededWidth = availWidth;
  const int autoTally = ComputeBoxValues(availWidth, availHeight);
  // A reference, not a copy: the width and margins that ResolveWidth changes later are seen
  // through v.
  const TBoxValues& v = BoxValues;

  TopOffset = v[piTop];
  LeftOffset = v[piLeft];
  if (PositionKind == posRelative) {
    if (TopOffset == Auto) TopOffset = 0;
    if (LeftOffset == Auto) LeftOffset = 0;
  } else if (PositionKind == posAbsolute) {
    if (TopOffset == Auto) TopOffset = 0;
    if (LeftOffset == Auto) {
      // With right given and nothing auto, the left edge follows from the right one: 600
      // available, right 10, width 200 and no margins, borders or padding give 390. In other cases
      // the block starts at 0.
      if (v[piRight] == Auto || autoTally != 0)
        LeftOffset = 0;
      else
        LeftOffset = availWidth - v[piRight] - v[piWidth] - v[piMarginLeft] - v[piMarginRight] - HorizontalExtras();
    }
    // x leaves out originX, which Paint adds; y already includes originY.
    x = LeftOffset;
    y = originY + TopOffset;
  }

  ContentWidth = ResolveWidth(canvas, availWidth, availHeight, autoTally);

  IndentManager* content = &indents;
  if (IsAbsolute()) {
    SavedIndents = &indents;
    content = OwnIndents.get();
    // Floats from the last layout would push the new content aside, so the limits start empty each
    // time.
    content->ClearAll();
    content->SetEdges(0, ContentWidth);
    content->AreaWidth = ContentWidth;
  }
  ContentCell->Indents = content;
  // The same manager passes through nested blocks, so its owner is put back before returning.
  const void* previousOwner = content->CurrentOwner;
  content->CurrentOwner = this;

  const int ml = v[piMarginLeft], mr = v[piMarginRight], mt = v[piMarginTop], mb = v[piMarginBottom];
  const int pl = v[piPaddingLeft], pr = v[piPaddingRight], pt = v[piPaddingTop], pb = v[piPaddingBottom];
  const int bl = v[piBorderLeftWidth], br = v[piBorderRightWidth], bt = v[piBorderTopWidth],
            bb = v[piBorderBottomWidth];
  const int extras = ml + mr + pl + pr + bl + br;

  const int top = y + ClearOffset;
  // A negative top margin pulls the block up, and FlowTop with it, so hit tests reach the raised
  // part: top 100 and margin -10 give 90.
  FlowTop = top + (mt < 1 ? mt : 0);
  // Floats are placed against the floats already there, within the room
  // the enclosing content gives (x .. x + availWidth).
  if (FloatSide == floatLeft)
    ContentOffset = std::max(x, content->LeftLimit(top)) + ml + pl + bl - x;
  else if (FloatSide == floatRight)
    ContentOffset = std::min(x + availWidth, content->RightLimit(top)) - x - mr - pr - br - ContentWidth;
  else
    ContentOffset = ml + pl + bl;
  AnchorTop = top + mt + bt + pt;

  // x now moves to the content's left edge; the old value is kept for neededWidth. For a right
  // float at x 0 with limit 500, margin 5, padding 3, border 1 and content width 100,
  // ContentOffset is 391.
  const int blockX = x;
  x += ContentOffset;
  // Lines and floats inside must stay within the content box. The returned values identify these
  // limits for the two pops below, without which later siblings would be squeezed too.
  const int leftIndent = content->PushLeft(x, AnchorTop);
  const int rightIndent = content->PushRight(x + ContentWidth, AnchorTop);
  InnerLeft = x;

  const int height = v[piHeight];
  // Percentage heights inside refer to the block's own height if it has one, else to the available
  // height, else to the enclosing block's.
  const int heightBase = height >= 1 ? height : availHeight >= 1 ? availHeight : blockHeight;
  // The point from which absolute blocks inside are placed. A static block passes on the one it
  // was given; an absolute one sets it inside its border, before the padding.
  int contentOriginX = originX, contentOriginY = originY;
  if (PositionKind == posRelative) {
    contentOriginY = AnchorTop + TopOffset;
  } else if (IsAbsolute()) {
    contentOriginX = originX + LeftOffset + ml + bl;
    contentOriginY = originY + TopOffset + mt + bt;
  }
  // A relative block's content is laid out at the shifted place, but the block keeps its place in
  // the flow. The shift is taken off again for InnerBottom: AnchorTop 100, offset 20 and content
  // 50 high end at 170, recorded as 150.
  const int contentY = AnchorTop + (PositionKind == posRelative ? TopOffset : 0);
  int contentMax = 0;
  ContentCell->DoLayout(canvas, x, contentY, contentOriginX, contentOriginY, ContentWidth, std::max(0, height),
                        heightBase, contentMax, cursor);
  if (ClipOverflow) contentMax = ContentWidth;
  Length = cursor - StartIndex;

  if (PositionKind == posStatic)
    neededWidth = contentMax + mr + pr + br + ContentOffset;
  else
    neededWidth = contentMax + extras - mr + LeftOffset - blockX;

  InnerBottom = std::max(AnchorTop, ContentCell->ContentBottom - (PositionKind == posRelative ? TopOffset : 0));
  // A height above 3 is exact for a clipping block and a minimum for others. With height 100,
  // content of 150 ends at 100 when clipped and at 150 otherwise; content of 60 ends at 100 in
  // both.
  if (ClipOverflow && height > ClipHeightMinimum)
    InnerBottom = AnchorTop + height;
  else if (InnerBottom - AnchorTop < height)
    InnerBottom = AnchorTop + height;
  // An absolute block encloses its floats, since no block outside knows of them.
  if (IsAbsolute()) InnerBottom = std::max(InnerBottom, content->FloatBottom());

  FlowBottom = InnerBottom + pb + bb + mb;
  // The painted bottom leaves out the margin but covers content that hangs out, so it may lie
  // below or above FlowBottom.
  PaintBottom = std::max(InnerBottom, ContentCell->DrawBottom) + pb + bb;
  int result = FlowBottom - y;

  if (Document && Document->PicturesOn && !BackgroundSource.empty()) {
    // The picture is created at the first layout and kept. One that fails is dropped with its
    // source, so later layouts do not ask for it again; the tiles wait for the first painting.
    if (!BackgroundImage) BackgroundImage = std::make_unique<TImageObj>(Document, BackgroundSource);
    BackgroundImage->CalcSize(Document, canvas, nullptr, availWidth, availHeight);
    if (BackgroundImage->Image == std::static_pointer_cast<TPicture>(ErrorBitmap())) DropBackgroundImage();
    else TilesPending = true;
  }

  FlowHeight = result;
  // Done before the floats are reserved below, which must read and change the limits of the
  // enclosing content and not this box's.
  content->PopLeft(leftIndent);
  content->PopRight(rightIndent);

  if (FloatSide != floatNone || IsAbsolute()) {
    PaintHeight = IsAbsolute() ? 0 : result;
    if (FloatSide == floatLeft) {
      indents.ReserveFloat(y, x + ContentWidth + mr + pr + br, floatLeft, PaintBottom - y);
    } else if (FloatSide == floatRight) {
      // The reservation starts at the float's left margin edge.
      const int leftMarginEdge = x - pl - bl - ml;
      // In the example above, x is 391 and the left side also takes 9, so the margin edge is 382
      // and 118 are reserved: the content's 100 and 9 on each side.
      indents.ReserveFloat(y, indents.RightLimit(y) - leftMarginEdge, floatRight, PaintBottom - y);
    }
    // Out of the flow: the next section starts at the same y, and lines beside a float are kept
    // off it by the reservation.
    FlowHeight = 0;
    result = 0;
  } else {
    // Floats may hang below the block, and the painted height must reach down to them.
    PaintHeight = std::max(FlowHeight, indents.FloatBottom() - y);
  }

  content->CurrentOwner = previousOwner;
  if (DrawOrder.empty()) BuildDrawOrder();
  return result;
}

// Holds plain pointers into ContentCell->Sections and is built by the first layout alone, so a
// change to the sections needs a new call. It also sets each section's HostBlock.
void TBlock::BuildDrawOrder() {
  DrawOrder.clear();
  for (auto& s : ContentCell->Sections) {
    s->HostBlock = this;
    DrawOrder.push_back(s.get());
  }
  // Ascending stack order, document order among equals.
  std::stable_sort(DrawOrder.begin(), DrawOrder.end(),
                   [](const TSectionBase* a, const TSectionBase* b) { return a->StackOrder < b->StackOrder; });
}

// ---------------------------------------------------------------------------
// Painting

bool TBlock::MovesToNextPage(const TRect&) {
  // A heading ("Group: 8") whose next line goes to the next page goes
  // there with it, rather than stand alone at the page's foot.
  const int kept = KeptBlockTop();
  TSectionList& doc = *Document;
  if (kept == INT_MAX || FirstLineBottom() <= doc.PageBottom) return false;
  // The page ends where the kept heading starts. With the page bottom at 1000, a heading at 960
  // and a first line ending at 1010, it becomes 960 and both blocks go to the next page.
  doc.PageBottom = std::min(doc.PageBottom, kept);
  return true;
}

int TBlock::FirstLineBottom() const {
  if (ContentCell)
    for (const auto& s : ContentCell->Sections) {
      if (const auto* text = dynamic_cast<const TSection*>(s.get())) {
        // Text without lines has no first line, so the search goes on. A nested block is asked in
        // turn, and anything else counts with its full height.
        if (text->LineList.empty()) continue;
        return text->LayoutTop + text->LineList.front().PaintHeight;
      }
      if (const auto* block = dynamic_cast<const TBlock*>(s.get())) return block->FirstLineBottom();
      return s->LayoutTop + s->PaintHeight;
    }
  return LayoutTop + PaintHeight;
}

// True means the block is not painted on this page. Each case may raise PageBottom to where the
// page should end, never lower it down the paper. Values are document positions, so the clip's top
// has YOff added.
bool TBlock::DeferToNextPage(const TRect& clip) {
  TSectionList& doc = *Document;
  const int pageTop = clip.Top + doc.YOff;
  const int top = LayoutTop + MarginTop();
  const int result = LayoutTop + FlowHeight;
  if (PageBreakBefore && !doc.PageEmpty) {
    // The break applies while the block starts below the page's top. On the next page it starts at
    // the top and is painted, so it does not break again.
    if (pageTop < top) {
      doc.PageBottom = std::min(doc.PageBottom, top);
      doc.SkipNextBlock = true;
      return true;
    }
  } else if (PageKeepTogether) {
    // Moves the block if it starts below the page's top, runs over the bottom and fits on one
    // page. A taller one is split, as it would not fit on the next page either.
    if (clip.Top < LayoutTop - doc.YOff && LayoutTop + PaintHeight > doc.PageBottom &&
        PaintHeight - MarginTop() < clip.Height()) {
      doc.PageBottom = std::min(doc.PageBottom, top);
      return true;
    }
  } else if (!PageBreakAfter) {
    return MovesToNextPage(clip);
  } else if (pageTop < result && result < doc.PageBottom) {
    doc.PageBottom = result;
  }
  return false;
}

// Answers the block's bottom as laid out, even if it is hidden or put off, so the caller's
// vertical position does not depend on what was drawn. A block not displayed answers 0.
int TBlock::Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) {
  const int result = LayoutTop + FlowHeight;
  if (NotDisplayed) return 0;
  if (Document->SkipNextBlock) {
    Document->SkipNextBlock = false;
    return result;
  }
  if (Document->Printing && !IsAbsolute() && DeferToNextPage(clip)) return result;
  if (VisibleState == visHidden) return result;

  int y = LayoutTop;
  if (PositionKind == posRelative) {
    y += TopOffset;
    x += LeftOffset;
  } else if (IsAbsolute()) {
    y = originY + TopOffset;
    x = originX + LeftOffset;
  }
  PaintBox(canvas, clip, indents, x, y, originX, originY);
  if (Document->Printing && AvoidBreakAfter && !IsAbsolute() && FloatSide == floatNone) {
    // A heading right under another kept one keeps the first's top: both
    // go along (a caption over a group's heading).
    if (Document->KeepWithNextEnd != LayoutTop || Document->KeepWithNextTop < 0) Document->KeepWithNextTop = LayoutTop;
    // The next block compares its own top with this end to know that it follows directly.
    Document->KeepWithNextEnd = result;
  }
  return result;
}

int TBlock::KeptBlockTop() const {
  const TSectionList& doc = *Document;
  // Only the block right before this one, and only when it does not start
  // the page itself (moving it would gain nothing).
  if (doc.KeepWithNextEnd != LayoutTop || doc.KeepWithNextTop <= doc.PrintPageTop) return INT_MAX;
  return doc.KeepWithNextTop;
}

void TBlock::DropBackgroundImage() {
  BackgroundImage.reset();
  // An empty source keeps Layout from creating the picture anew.
  BackgroundSource.clear();
  TileBitmap.reset();
  MaskBitmap.reset();
  TilesPending = false;
}

bool TBlock::BuildTiles() {
  TBitmap* picture = BackgroundImage->Bitmap();
  if (!picture || picture->Empty()) return false;
  const TBackgroundPosition& pos = BackgroundPosition;
  // A picture one pixel wide or high is widened (up to 100 pixels), so a
  // gradient strip is not drawn pixel by pixel.
  TileBitmap = MakeTileBitmap(*picture, pos.X.Repeat ? 100 : 1, pos.Y.Repeat ? 100 : 1);
  if (!TileBitmap) return false;
  MaskBitmap.reset();
  if (BackgroundImage->Mask && BackgroundImage->Transparent != itNone) {
    // The mask is tiled to the size of the picture's tile, since the two are drawn together, point
    // for point.
    MaskBitmap = MakeTileBitmap(*BackgroundImage->Mask, TileBitmap->Width(), TileBitmap->Height());
    if (!MaskBitmap) return false;
  }
  TilesOpaque = !MaskBitmap && pos.X.Repeat && pos.Y.Repeat;
  return true;
}

void TBlock::PaintTiles(TCanvas& canvas, const TRect& clip, const TRect& padding) {
  const int w = TileBitmap->Width(), h = TileBitmap->Height();
  const int boxWidth = padding.Width(), boxHeight = padding.Height();
  // Tiles are placed from the padding box but drawn just where the clip shows them, so scrolling
  // does not shift the pattern.
  const TRect visible = Rect(padding.Left, std::max(padding.Top, clip.Top), padding.Right,
                             std::min(padding.Bottom, clip.Bottom));
  if (visible.IsEmpty()) return;
  const std::optional<TRect> saved = ClipToLogical(canvas, visible);
  for (int ty : BackgroundTileOrigins(BackgroundPosition.Y, boxHeight, h)) {
    const int top = padding.Top + ty;
    if (top >= visible.Bottom || top + h <= visible.Top) continue;  // only the rows in view
    for (int tx : BackgroundTileOrigins(BackgroundPosition.X, boxWidth, w)) {
      const int left = padding.Left + tx;
      if (MaskBitmap)
        StretchDrawMasked(canvas, *TileBitmap, *MaskBitmap, left, top, w, h);
      else
        StretchDrawBitmap(canvas, *TileBitmap, left, top, w, h);
    }
  }
  RestoreClip(canvas, saved);
}

void TBlock::PaintBackground(TCanvas& canvas, const TRect& clip, const TRect& padding) {
  try {
    // While the placeholder stands in for a picture still to come, the tiles stay pending and the
    // colour alone is painted. Once the real picture is there they are built, a single time.
    if (TilesPending && BackgroundImage &&
        BackgroundImage->Image != std::static_pointer_cast<TPicture>(PlaceholderBitmap())) {
      TilesPending = false;
      if (BackgroundImage->Image == std::static_pointer_cast<TPicture>(ErrorBitmap()) || !BuildTiles())
        DropBackgroundImage();
    }
    const bool printing = Document->Printing;
    const TColor color = BoxValues[piBackgroundColor];
    if (color != clNone && !(printing && !Document->PrintTableBackgrounds)) {
      // Fills just the part in view. A box from 0 to 5000 with a clip from 1000 to 1600 is filled
      // from 998 for 602, and the tiles are painted over it.
      const int first = std::max(padding.Top, clip.Top - 2);
      const int height = std::min(padding.Bottom - first, clip.Bottom - first);
      if (height > 0) {
        const TBrush saved = canvas.Brush;
        canvas.Brush.Color = WithPaletteFlag(color);
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.FillRect(Rect(padding.Left, first, padding.Right, first + height));
        canvas.Brush = saved;
      }
    }
    if (TileBitmap && !TilesPending && Document->PicturesOn) PaintTiles(canvas, clip, padding);
  } catch (...) {
    // A background that cannot be drawn leaves the block without it.
  }
}

void TBlock::PaintBox(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int y, int originX,
                      int originY) {
  const TBoxValues& v = BoxValues;
  const int yOff = Document->YOff;
  const int ml = v[piMarginLeft], mt = v[piMarginTop], mb = v[piMarginBottom];
  const int pl = v[piPaddingLeft], pr = v[piPaddingRight], pt = v[piPaddingTop];
  const int bl = v[piBorderLeftWidth], br = v[piBorderRightWidth], bt = v[piBorderTopWidth],
            bb = v[piBorderBottomWidth];
  const bool floating = FloatSide != floatNone;

  // A float's margin edge is found back from ContentOffset, which Layout chose beside the other
  // floats; other blocks start at x.
  const int marginLeft = floating ? x + ContentOffset - ml - pl - bl : x;
  // A relative block adds its shift, which the recorded bottom leaves out. A float uses
  // PaintBottom so that its box covers content hanging out; mb is added here because it is taken
  // off again for the border.
  int bottom = PositionKind == posRelative ? FlowBottom + TopOffset : floating ? PaintBottom + mb : FlowBottom;
  bottom -= yOff;
  TRect border;
  border.Left = marginLeft + ml;
  border.Right = border.Left + bl + pl + ContentWidth + pr + br;
  border.Top = y + ClearOffset + mt - yOff;
  border.Bottom = bottom - mb;
  const TRect padding = Rect(border.Left + bl, border.Top + bt, border.Right - br, border.Bottom - bb);
  // Kept for HitLink, in painted coordinates with YOff already taken off.
  TitleRect = border;
  BoxPainted = true;
  PaintedX = x;

  // A positioned block inside a table paints outside the cell's clipping.
  std::optional<TRect> tableClip;
  const bool unclip = PositionKind != posStatic && Document->TableDepth > 0;
  if (unclip) {
    TRect r;
    if (canvas.GetClipRect(r)) tableClip = r;
    canvas.ClearClipRect();
  }

  if (clip.Bottom >= border.Top && border.Bottom >= clip.Top) PaintBackground(canvas, clip, padding);

  std::optional<TRect> savedClip;
  if (ClipOverflow)
    savedClip = ClipToLogical(canvas, Rect(padding.Left + pl, padding.Top + pt, padding.Right - pr,
                                           padding.Bottom - v[piPaddingBottom]));

  IndentManager& drawIndents = IsAbsolute() ? *OwnIndents : indents;
  const void* previousOwner = drawIndents.CurrentOwner;
  drawIndents.CurrentOwner = this;
  // Layout numbered this manager's edges from 0; painting moves them to the enclosing left edge.
  if (IsAbsolute()) drawIndents.SetEdges(indents.LeftEdge, indents.LeftEdge + drawIndents.AreaWidth);
  drawIndents.PaintWidth = ContentWidth;
  int refX = originX, refY = originY;
  // Absolute blocks inside are placed from here: the content edge of a relative block, the inner
  // border edge of an absolute one. It must agree with the vertical origin that Layout passed
  // down.
  if (PositionKind == posRelative) {
    refX = marginLeft + ml + bl + pl;
    refY = y + mt + bt + pt;
  } else if (IsAbsolute()) {
    refX = marginLeft + ml + bl;
    refY = y + mt + bt;
  }
  for (TSectionBase* s : DrawOrder) s->Paint(canvas, clip, drawIndents, x + ContentOffset, refX, refY);
  drawIndents.CurrentOwner = previousOwner;

  if (ClipOverflow) RestoreClip(canvas, savedClip);
  // The border lies outside the content's clip, so that clip is undone first. Painted last, the
  // border covers content that reaches into it.
  PaintBorder(canvas, border, padding);
  if (unclip) RestoreClip(canvas, tableClip);
}

void TBlock::PaintBorder(TCanvas& canvas, const TRect& outer, const TRect& inner) {
  if (BorderKind == 0) return;
  const TBoxValues& v = BoxValues;
  const auto style = [&](int i) { return static_cast<uint8_t>(v[i]); };
  DrawCssBorder(canvas, outer, inner,
                MakeSideColors(v[piBorderLeftColor], v[piBorderTopColor], v[piBorderRightColor],
                               v[piBorderBottomColor]),
                PackBorderStyles(style(piBorderLeftStyle), style(piBorderTopStyle), style(piBorderRightStyle),
                                 style(piBorderBottomStyle)),
                v[piBackgroundColor], Document->Printing);
}

// ---------------------------------------------------------------------------
// Hit tests, search and the selection

unsigned TBlock::HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target,
                         TFormControlObj*& control, std::string& title) {
  if (NotDisplayed) return 0;
  unsigned result = 0;
  // The title is set before the content is asked, so a nested block with its own title replaces
  // it.
  if (!TitleText.empty() && TitleRect.Contains({x, y - Document->YOff})) {
    title = TitleText;
    result = hitTitle;
  }
  return result | ContentCell->HitLink(canvas, x, y, target, control, title);
}

bool TBlock::HitImage(int x, int y, TImageObj*& image, int& imageX, int& imageY) {
  if (NotDisplayed) return false;
  // Painting runs from the lowest to the topmost section, so hits are sought in reverse and the
  // one on top wins.
  for (auto it = DrawOrder.rbegin(); it != DrawOrder.rend(); ++it)
    if ((*it)->FlowTop <= y && y < (*it)->PaintBottom && (*it)->HitImage(x, y, image, imageX, imageY)) return true;
  return false;
}

int TBlock::CursorAt(TCanvas& canvas, int x, int y, int& caretX, int& caretY, int& caretHeight, bool& inText) {
  if (NotDisplayed) return -1;
  for (auto it = DrawOrder.rbegin(); it != DrawOrder.rend(); ++it)
    if ((*it)->FlowTop <= y && y < (*it)->PaintBottom) {
      const int r = (*it)->CursorAt(canvas, x, y, caretX, caretY, caretHeight, inText);
      // A section under the point without a text position does not end the search; those painted
      // below it are asked next.
      if (r >= 0) return r;
    }
  return -1;
}

int TBlock::FindText(int from, const WideString& text, bool matchCase) {
  return NotDisplayed ? -1 : ContentCell->FindText(from, text, matchCase);
}

int TBlock::FindTextBack(int from, const WideString& text, bool matchCase) {
  return NotDisplayed ? -1 : ContentCell->FindTextBack(from, text, matchCase);
}

int TBlock::SourcePosOf(int index) { return NotDisplayed ? -1 : ContentCell->SourcePosOf(index); }

int TBlock::IndexOfSourcePos(int sourcePos, bool previous) {
  return NotDisplayed ? -1 : ContentCell->IndexOfSourcePos(sourcePos, previous);
}

bool TBlock::CaretPoint(TCanvas* canvas, int index, int& x, int& y) {
  return !NotDisplayed && ContentCell->CaretPoint(canvas, index, x, y);
}

bool TBlock::CharAt(int index, char16_t& ch, TSectionBase*& owner) {
  return !NotDisplayed && ContentCell->CharAt(index, ch, owner);
}

void TBlock::RegisterPosition() {
  if (!NotDisplayed) ContentCell->RegisterPosition();
}

void TBlock::CopyToBuffer() {
  ContentCell->CopyToBuffer();
  // The dot ends the tag name, so "p." does not match a pre block. The break is added when the
  // selection goes on past this paragraph, not when it ends inside it.
  if (StartsWith(TagAndClass, "p.") && Document->SelTextCounter &&
      ContentCell->StartIndex + ContentCell->Length < Document->SelEnd)
    Document->SelTextCounter->AddTextCR(nullptr, 0);
}

// Answers -1 for an absolute block, which has no part in the flow, 0 when the margin was set
// explicitly and stays, and 1 when a default margin was removed.
int TBlock::DropLastBottomMargin() {
  if (IsAbsolute()) return -1;
  if (!BottomMarginIsDefault) return 0;
  BoxValues[piMarginBottom] = 0;
  return 1;
}

// ---------------------------------------------------------------------------
// Background tiles

int BackgroundStart(const TBackgroundAxis& axis, int box, int picture) {
  int start = 0;
  switch (axis.Kind) {
    case bpTop:
    case bpLeft: start = 0; break;
    case bpCenter: start = box / 2 - picture / 2; break;
    case bpBottom:
    case bpRight: start = box - picture; break;
    case bpPercent:  // in 64 bits, as a percentage may be any number
      // The same percentage point of box and picture meet: box 300, picture 100 and 25 percent
      // give 50. A larger picture gives a negative start: box 100, picture 300 and 50 percent give
      // -100.
      start = static_cast<int>(std::clamp<int64_t>(int64_t{box - picture} * axis.Value / 100, -picture, box));
      break;
    case bpPixels: start = axis.Value; break;
  }
  // Both limits put the picture just out of view, and they keep the stepping back in
  // BackgroundTileOrigins short.
  return std::clamp(start, -picture, box);
}

// Steps back to the first tile at or before 0, then forward until the box is covered. Start 35,
// box 100 and picture 31 give -27, 4, 35, 66 and 97. A picture size of 0 gives a single origin, as
// stepping by it would not end.
std::vector<int> BackgroundTileOrigins(const TBackgroundAxis& axis, int box, int picture) {
  int start = BackgroundStart(axis, box, picture);
  if (!axis.Repeat || picture <= 0) return {start};
  while (start > 0) start -= picture;
  std::vector<int> origins;
  do {
    origins.push_back(start);
    start += picture;
  } while (start < box);
  return origins;
}
