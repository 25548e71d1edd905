/*
 * Turns the attributes and style of a TABLE into a block that sizes, aligns, floats and frames a
 * ThtmlTable, and wraps that block with its caption when there is one. Construction merges
 * attributes into BoxProps and then computes box values; width resolution later settles margins
 * and hands the table its FixedWidth, which the table reads when it is measured. With a caption,
 * the outer block resolves first and leaves the finished width in the table's FixedWidth, and the
 * inner block takes it over unchanged. Page-break decisions for printing work by lowering the
 * document's PageBottom.
 */
#include "TableBlock.h"

#include <algorithm>
#include <cstdlib>

#include "Attributes.h"
#include "CssValues.h"
#include "PictureDrawing.h"
#include "TextUtils.h"
#include "ViewerHelpers.h"

namespace {
constexpr int MaxHSpace = 40;
constexpr int MaxVSpace = 200;
constexpr int PercentScale = 1000;  // table widths in tenths of a percent
constexpr int WidthBase = 100;      // what a table block's own box percentages refer to at construction

// Auto is a marker, not a length, so it must be turned into 0 before a margin enters a sum.
int AutoAsZero(int v) { return v == Auto ? 0 : v; }

// Text such as "50%" counts as a value; an empty variant and the integer IntNull do not.
bool HasValue(const TPropValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return false;
  const int32_t* n = std::get_if<int32_t>(&v);
  return !n || *n != IntNull;
}
}  // namespace

// --- The table block -------------------------------------------------------------------------

TTableBlock::TTableBlock(TSectionList* document, TAttributeList* attributes, std::unique_ptr<ThtmlTable> table,
                         TCellBasic* ownerCell, TProperties& props)
    : TBlock(document, attributes, ownerCell, props, bkTable), Table(table.get()) {
  // The raw Table pointer was taken in the initialiser list, before this move, and stays valid
  // because the content cell now owns the object.
  ContentCell->Add(std::move(table), 0);
  if (attributes) {
    if (const TAttribute* a = attributes->Find(sym::Align)) {
      const std::string v = UpperCase(a->Value);
      // CENTER is an alignment and leaves FloatSide alone, while LEFT and RIGHT make the block
      // float, unless it already has a float side.
      if (v == "CENTER")
        TableAlign = 2;
      else if (FloatSide == floatNone && v == "LEFT")
        FloatSide = floatLeft;
      else if (FloatSide == floatNone && v == "RIGHT")
        FloatSide = floatRight;
    }
    if (const TAttribute* a = attributes->Find(sym::BgColor))
      AttrHasFill = ColorFromString(a->Value, false, AttrFillColor);
    // The attribute's picture is a fallback, used when the block has no background source yet.
    if (const TAttribute* a = attributes->Find(sym::Background); a && BackgroundSource.empty()) {
      BackgroundSource = a->Value;
      BackgroundPosition = TBackgroundPosition{};  // 0, 0, repeated both ways
    }
    if (const TAttribute* a = attributes->Find(sym::Width)) {
      if (a->Value.find('%') != std::string::npos) {
        TableWidthIsPercent = true;
        // Kept in tenths of a percent, so 50 becomes 500. A percentage outside 1 to 100 leaves the
        // width at 0, which later counts as no wanted width.
        if (a->Number >= 1 && a->Number <= 100) TableWidthAttr = a->Number * 10;
      } else if (a->Number > 0) {
        TableWidthAttr = a->Number;
      }
    }
    // The attribute fills in a height that the style left open. It goes into BoxProps as text for
    // a percentage and as an integer for pixels, ahead of the ComputeBoxValues call below.
    if (const TAttribute* a = attributes->Find(sym::Height); a && !HasValue(BoxProps[piHeight])) {
      if (a->Value.find('%') != std::string::npos)
        BoxProps.Set(piHeight, std::to_string(a->Number) + "%");
      else
        BoxProps.Set(piHeight, int32_t{a->Number});
    }
    // The sign is dropped before the cap, so -60 gives an HSpace of 40.
    if (const TAttribute* a = attributes->Find(sym::HSpace)) HSpace = std::min(std::abs(a->Number), MaxHSpace);
    if (const TAttribute* a = attributes->Find(sym::VSpace)) VSpace = std::min(std::abs(a->Number), MaxVSpace);
  }
  // BORDER without border styles in the style: the raised frame.
  bool styled = false;
  // Adding side to the top property relies on the four sides having consecutive indexes. One side
  // with a style other than bssNone is enough to suppress the raised frame.
  for (int side = 0; side < 4; ++side)
    if (std::get_if<int32_t>(&BoxProps[piBorderTopStyle + side]) &&
        *std::get_if<int32_t>(&BoxProps[piBorderTopStyle + side]) != bssNone)
      styled = true;
  if (Table->Border > 0 && !styled) {
    // The frame is entered as ordinary border properties so that its width takes part in the box
    // values and in every sum of extras.
    for (int side = 0; side < 4; ++side) {
      BoxProps.Set(piBorderTopWidth + side, int32_t{Table->Border});
      BoxProps.Set(piBorderTopStyle + side, int32_t{bssOutset});
    }
    TableFrame = true;
  }
  ComputeBoxValues(WidthBase, WidthBase);
  // A positive style width replaces the one from the WIDTH attribute; Auto or 0 leaves the
  // attribute's in force.
  if (const std::string* w = std::get_if<std::string>(&BoxProps[piWidth]); BoxValues[piWidth] != Auto &&
                                                                           BoxValues[piWidth] > 0) {
    if (w && w->find('%') != std::string::npos) {
      double number = 0;
      std::string unit;
      SplitLength(*w, number, unit);
      // Adding 0.5 rounds to the nearest tenth of a percent: 33.36 gives 334.1, cut to 334.
      // Anything above 100% is held at 1000.
      TableWidthAttr = static_cast<int>(std::min<double>(PercentScale, number * 10 + 0.5));
      TableWidthIsPercent = true;
    } else {
      TableWidthAttr = BoxValues[piWidth];
      TableWidthIsPercent = false;
      // TableWidthAttr keeps the outer width, while the width property is reduced to the content.
      // With a width of 300, paddings of 5 and borders of 1, the attribute stays 300 and the
      // property becomes 288.
      const int extras = BoxValues[piPaddingLeft] + BoxValues[piPaddingRight] + BoxValues[piBorderLeftWidth] +
                         BoxValues[piBorderRightWidth];
      BoxProps.Set(piWidth, int32_t{std::max(0, TableWidthAttr - extras)});
    }
  }
  // Covers a float from the style as well as one set by ALIGN above, so this must come after both.
  if (FloatSide != floatNone) {
    StackOrder = std::max(StackOrder, 1);
    Table->Floating = true;
  }
}

// The copy must not point at the source's table, so Table starts null and is looked up among the
// copied content sections. IndentShift is not copied; Layout sets it.
TTableBlock::TTableBlock(TSectionList* document, const TTableBlock& s)
    : TBlock(document, s), Table(nullptr), TableWidthAttr(s.TableWidthAttr),
      TableWidthIsPercent(s.TableWidthIsPercent), AttrFillColor(s.AttrFillColor), AttrHasFill(s.AttrHasFill),
      HSpace(s.HSpace), VSpace(s.VSpace), InCaptionBlock(s.InCaptionBlock), TableFrame(s.TableFrame),
      TableAlign(s.TableAlign) {
  for (auto& section : ContentCell->Sections)
    if (auto* t = dynamic_cast<ThtmlTable*>(section.get())) Table = t;
}

std::unique_ptr<TSectionBase> TTableBlock::CreateCopy(TSectionList* document) const {
  return std::make_unique<TTableBlock>(document, *this);
}

// Reads the current BoxValues, so the result depends on whether the margins have been settled yet.
int TTableBlock::SideExtra(int side) const {
  const TBoxValues& v = BoxValues;
  return side == 0 ? AutoAsZero(v[piMarginLeft]) + v[piPaddingLeft] + v[piBorderLeftWidth]
                   : AutoAsZero(v[piMarginRight]) + v[piPaddingRight] + v[piBorderRightWidth];
}

// More than a getter: it computes the box values again, so call it before adjusting BoxValues, not
// after.
int TTableBlock::PaddingAndBorder() {
  ComputeBoxValues(0, WidthBase);
  return BoxValues[piPaddingLeft] + BoxValues[piPaddingRight] + BoxValues[piBorderLeftWidth] +
         BoxValues[piBorderRightWidth];
}

void TTableBlock::MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) {
  const int extras = PaddingAndBorder();
  // A percentage has no width to refer to here and counts as 0. A pixel width of 300 with extras
  // of 12 gives 288, which must be set before the base class measures the content and is then the
  // floor for both results.
  Table->FixedWidth = TableWidthIsPercent ? 0 : std::max(0, TableWidthAttr - extras);
  TBlock::MeasureWidths(canvas, minWidth, maxWidth);
  minWidth = std::max(minWidth, Table->FixedWidth);
  maxWidth = std::max(maxWidth, Table->FixedWidth);
}

// Settles margins, fill and width in BoxValues and returns the content width, without margins,
// padding or border. The steps build on each other: margins first, then the sums that include
// them, then alignment from what is left over.
int TTableBlock::ResolveWidth(TCanvas& canvas, int availWidth, int, int) {
  TBoxValues& v = BoxValues;
  // The surrounding caption block carries the side margins, so they are dropped here.
  if (InCaptionBlock) {
    v[piMarginLeft] = v[piMarginRight] = 0;
  } else {
    if (v[piMarginLeft] == Auto) v[piMarginLeft] = 0;
    if (v[piMarginRight] == Auto) v[piMarginRight] = 0;
    // HSpace and VSpace apply to floating tables and replace margins that are 0, which includes
    // side margins that were Auto until just now.
    if (FloatSide != floatNone) {
      if (v[piMarginLeft] == 0) v[piMarginLeft] = HSpace;
      if (v[piMarginRight] == 0) v[piMarginRight] = HSpace;
      if (v[piMarginTop] == 0) v[piMarginTop] = VSpace;
      if (v[piMarginBottom] == 0) v[piMarginBottom] = VSpace;
    }
  }
  if (AttrHasFill && v[piBackgroundColor] == clNone) v[piBackgroundColor] = AttrFillColor;
  // The table gets the fill colour when no background picture is set for the block.
  if (v[piBackgroundColor] != clNone && BackgroundSource.empty()) {
    Table->HasFill = true;
    Table->FillColor = v[piBackgroundColor];
  }
  Table->TopBorder = v[piBorderTopWidth];
  Table->BottomBorder = v[piBorderBottomWidth];
  // These include the margins settled above, whereas hExtras holds padding and border alone.
  const int l = SideExtra(0), r = SideExtra(1);
  const int hExtras = v[piPaddingLeft] + v[piPaddingRight] + v[piBorderLeftWidth] + v[piBorderRightWidth];
  int width = 0;
  int tableMin = 0, tableMax = 0;
  if (InCaptionBlock) {
    // Relies on TTableAndCaptionBlock::ResolveWidth having stored the final width before this
    // block is laid out.
    width = Table->FixedWidth;
  } else if (TableWidthAttr == 0) {
    Table->FixedWidth = 0;
    Table->MeasureWidths(canvas, tableMin, tableMax);
    // Shrinks to fit: with 480 of room, a maximum of 300 gives 300, a maximum of 900 gives 480,
    // and a minimum of 600 overflows to 600.
    width = tableMax <= availWidth - l - r ? tableMax : std::max(tableMin, availWidth - l - r);
  } else {
    // A percentage covers margins too: 50% of 800 with 10 on each side gives 400 - 20 = 380. A
    // pixel width loses padding and border only.
    Table->FixedWidth = TableWidthIsPercent ? MulDiv(availWidth, TableWidthAttr, PercentScale) - l - r
                                            : TableWidthAttr - hExtras;
    Table->MeasureWidths(canvas, tableMin, tableMax);
    width = std::max(tableMin, Table->FixedWidth);
    // Stores the width after raising it to the table's minimum, so that later layout works with
    // the same figure.
    Table->FixedWidth = width;
  }
  // Explicit side margins win over alignment. With 180 to spare, centring sets a left margin of 90
  // and right alignment one of 180.
  if (v[piMarginLeft] == 0 && v[piMarginRight] == 0 && (TableAlign == 2 || TableAlign == 3)) {
    const int spare = std::max(0, availWidth - width - l - r);
    v[piMarginLeft] = TableAlign == 2 ? spare / 2 : spare;
  }
  v[piWidth] = width;
  return width;
}

int TTableBlock::Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
                        int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) {
  IndentShift = 0;
  if (FloatSide == floatNone && !IsAbsolute()) {
    // Past left floats, and no further than right ones.
    const int left = std::max(x, indents.LeftLimit(y));
    // With x at 0, a left limit of 120, a right limit of 500 and 600 available, the shift is 120
    // and the width becomes the smaller of 480 and 380.
    IndentShift = left - x;
    availWidth = std::min(availWidth - IndentShift, indents.RightLimit(y) - left);
    x = left;
  }
  return TBlock::Layout(canvas, x, y, originX, originY, availWidth, availHeight, blockHeight, indents, neededWidth,
                        cursor);
}

int TTableBlock::Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX,
                       int originY) {
  // The shift found by Layout is added again because the x passed in does not contain it.
  return TBlock::Paint(canvas, clip, indents, x + IndentShift, originX, originY);
}

void TTableBlock::RegisterPosition() {
  // Enters the table itself, not this block, in the position table.
  if (Document) Document->PositionTable.push_back(Table);
}

void TTableBlock::PaintBorder(TCanvas& canvas, const TRect& outer, const TRect& inner) {
  if (!TableFrame) {
    TBlock::PaintBorder(canvas, outer, inner);
    return;
  }
  const int w = Table->Border;
  // With a Border of 3 and an outer rectangle from 0 to 100, the corners lie at 2 and 97.
  const int x1 = outer.Left + w - 1, y1 = outer.Top + w - 1, x2 = outer.Right - w, y2 = outer.Bottom - w;
  // The plain bevel needs both colours at their defaults; changing either one switches to the
  // coloured version, which takes the dark colour first.
  if (Table->BorderColorLight == clBtnHighlight && Table->BorderColorDark == clBtnShadow)
    DrawBevel(*Document, canvas, x1, y1, x2, y2, true, w);
  else
    DrawBevelColored(canvas, x1, y1, x2, y2, true, w, Table->BorderColorDark, Table->BorderColorLight);
}

bool TTableBlock::MovesToNextPage(const TRect& clip) {
  TSectionList& doc = *Document;
  // LayoutTop is a document position and is compared with PageBottom; top is the same place
  // relative to YOff and is compared with clip.
  const int top = LayoutTop - doc.YOff;
  if (!Table->HasHeadFoot) {
    // A table starting in the lower third of the page that would run over
    // and is shorter than a page goes to the next page.
    if (clip.Top + clip.Height() * 2 / 3 < top && LayoutTop + PaintHeight > doc.PageBottom &&
        PaintHeight < clip.Height()) {
      // PageBottom is only ever lowered here, so an earlier cut made for other content stays in
      // force.
      doc.PageBottom = std::min({doc.PageBottom, LayoutTop + MarginTop(), KeptBlockTop()});
      return true;
    }
    return false;
  }
  // A table with repeating rows leaves the decision alone when TableDepth is not 0 or another
  // table is already the PageTable.
  if (doc.TableDepth != 0 || (doc.PageTable && doc.PageTable != Table)) return false;
  // Header, footer and first body row must fit together: at 40, 30 and 50 the table needs 120 left
  // on the page to start there.
  const int lead = Table->HeaderHeight + Table->FooterHeight + Table->FirstBodyRowHeight();
  // A table already at the top of the page stays, as does one whose lead fills a whole page;
  // moving those on would gain no room and could repeat on every page.
  if (clip.Top < top && LayoutTop + lead > doc.PageBottom && lead < clip.Height()) {
    const int end = std::min(LayoutTop + Table->CellSpacing / 2, KeptBlockTop());
    if (end < doc.PageBottom) {
      doc.PageBottom = end;
      doc.PageCut = true;
    }
    return true;
  }
  return false;
}

// --- Table and caption ----------------------------------------------------------------------

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionList* document, TTableBlock* tableBlock,
                                             TAttributeList* attributes, TCellBasic* ownerCell, TProperties& props)
    : TBlock(document, attributes, ownerCell, props, bkTableAndCaption), TableBlock(tableBlock),
      TableAlign(tableBlock->TableAlign) {
  if (attributes) {
    if (const TAttribute* a = attributes->Find(sym::Align)) {
      // Overrides the alignment taken over from the table block. LEFT and RIGHT float this whole
      // block, caption included.
      const std::string v = UpperCase(a->Value);
      if (v == "CENTER")
        TableAlign = 2;
      else if (v == "LEFT")
        FloatSide = floatLeft;
      else if (v == "RIGHT")
        FloatSide = floatRight;
    }
    TableId = attributes->GetID();
  }
  if (FloatSide != floatNone) StackOrder = std::max(StackOrder, 1);
  BoxValues[piMarginTop] = tableBlock->BoxValues[piMarginTop];
  BoxValues[piMarginBottom] = tableBlock->BoxValues[piMarginBottom];
  TagAndClass = "TableAndCaption.";
}

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionList* document, const TTableAndCaptionBlock& s)
    : TBlock(document, s), CaptionOnTop(s.CaptionOnTop), TableBlock(nullptr), TableAlign(s.TableAlign),
      TableId(s.TableId) {
  // TTableBlock is tested first because it is a TBlock as well; in the other order the table would
  // be taken for the caption.
  for (auto& section : ContentCell->Sections) {
    if (auto* t = dynamic_cast<TTableBlock*>(section.get()))
      TableBlock = t;
    else if (auto* b = dynamic_cast<TBlock*>(section.get()))
      CaptionBlock = b;
  }
}

std::unique_ptr<TSectionBase> TTableAndCaptionBlock::CreateCopy(TSectionList* document) const {
  return std::make_unique<TTableAndCaptionBlock>(document, *this);
}

void TTableAndCaptionBlock::SetCaption(TBlock* block) {
  CaptionBlock = block;
  // Makes the table block use the FixedWidth that this block's ResolveWidth gives it.
  TableBlock->InCaptionBlock = true;
}

void TTableAndCaptionBlock::RegisterId() {
  if (!TableId.empty() && Document && Document->NameTable) Document->NameTable->AddObject(TableId, TableBlock);
}

void TTableAndCaptionBlock::MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) {
  int tableMin = 0, tableMax = 0, captionMin = 0, captionMax = 0;
  TableBlock->MeasureWidths(canvas, tableMin, tableMax);
  if (CaptionBlock) CaptionBlock->MeasureWidths(canvas, captionMin, captionMax);
  minWidth = std::max(tableMin, captionMin);
  // The caption's minimum is used on purpose of width: a table of 200 to 300 with a caption of 80
  // to 900 still reports 300, so a long caption wraps instead of widening the block.
  maxWidth = std::max(tableMax, captionMin);
}

int TTableAndCaptionBlock::ResolveWidth(TCanvas& canvas, int availWidth, int, int) {
  TBoxValues& v = BoxValues;
  if (v[piMarginLeft] == Auto) v[piMarginLeft] = 0;
  if (v[piMarginRight] == Auto) v[piMarginRight] = 0;
  int captionMin = 0;
  if (CaptionBlock) {
    // The caption's block is only a container: no border, padding or fill.
    for (int i = piPaddingTop; i <= piBorderLeftWidth; ++i) CaptionBlock->BoxProps.Set(i, int32_t{0});
    // Borders and padding are cleared before the caption is measured below, since they would
    // otherwise count in captionMin.
    for (int i = piBorderTopStyle; i <= piBorderLeftStyle; ++i) CaptionBlock->BoxProps.Set(i, int32_t{bssNone});
    CaptionBlock->BoxProps.Set(piBackgroundColor, std::monostate{});
    CaptionBlock->BorderKind = 0;
    int captionMax = 0;
    CaptionBlock->MeasureWidths(canvas, captionMin, captionMax);
  }
  TTableBlock& tb = *TableBlock;
  // The outer block does any floating, so the table block inside is laid out in normal flow.
  tb.FloatSide = floatNone;
  tb.Table->Floating = false;
  // The table block's width with its side margins taken as 0.
  const int hExtras = tb.PaddingAndBorder();
  const int room = availWidth - AutoAsZero(v[piMarginLeft]) - AutoAsZero(v[piMarginRight]);
  int tableMin = 0, tableMax = 0;
  int width;
  if (tb.TableWidthAttr == 0) {
    tb.Table->FixedWidth = 0;
    tb.Table->MeasureWidths(canvas, tableMin, tableMax);
    width = tableMax + hExtras <= room ? tableMax : std::max(tableMin, room - hExtras);
  } else {
    // A percentage refers to the full available width but is held to the room between the margins:
    // 100% of 600 with margins of 50 gives 500.
    const int wanted = tb.TableWidthIsPercent ? std::min(MulDiv(availWidth, tb.TableWidthAttr, PercentScale), room)
                                              : tb.TableWidthAttr;
    tb.Table->FixedWidth = wanted - hExtras;
    tb.Table->MeasureWidths(canvas, tableMin, tableMax);
    width = std::max(tableMin, wanted - hExtras);
  }
  // Must be set in both cases, as the table block returns this value as its own width.
  tb.Table->FixedWidth = width;
  // A caption whose minimum exceeds the table widens the block: a width of 200 with extras of 12
  // and a caption minimum of 250 gives 250.
  int total = std::max(width + hExtras, captionMin);
  if (v[piMarginLeft] == 0 && v[piMarginRight] == 0 && (TableAlign == 2 || TableAlign == 3)) {
    const int spare = std::max(0, availWidth - total - HorizontalExtras());
    v[piMarginLeft] = TableAlign == 2 ? spare / 2 : spare;
  }
  // Centres the table within this block when the caption made it wider; in the example of 250, the
  // 38 to spare give a left margin of 19.
  tb.TableAlign = 2;
  v[piWidth] = total;
  return total;
}

// The first answer that is not negative wins, so the order matters: caption first going forward,
// table first going back. A null caption is skipped, and -1 means neither block holds the
// position.
int TTableAndCaptionBlock::IndexOfSourcePos(int sourcePos, bool previous) {
  TBlock* first = previous ? static_cast<TBlock*>(TableBlock) : CaptionBlock;
  TBlock* second = previous ? CaptionBlock : static_cast<TBlock*>(TableBlock);
  for (TBlock* b : {first, second})
    if (b) {
      const int i = b->IndexOfSourcePos(sourcePos, previous);
      if (i >= 0) return i;
    }
  return -1;
}
