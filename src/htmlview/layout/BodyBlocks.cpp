/*
 * Lays out and paints three blocks that depart from plain TBlock behaviour: the document body,
 * list items and horizontal rules. Layout stores document coordinates and sizes in the object, and
 * Paint later reads them back, so a block must be laid out before it is painted. Layout also works
 * through shared state: the body and the list item each put a pointer to themselves or their data
 * in the indent manager or the document, then restore the previous one so that nesting works. List
 * items let TBlock do the box work and add the label around it, while the rule block only replaces
 * the width calculation.
 */
#include "BodyBlocks.h"

#include <algorithm>
#include <variant>

#include "ImageObj.h"
#include "Pictures.h"
#include "PreSections.h"
#include "ScreenInfo.h"
#include "TextUtils.h"

// ---------------------------------------------------------------------------
// The body

TBodyBlock::TBodyBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* ownerCell,
                       TProperties& props)
    : TBlock(document, attributes, ownerCell, props, bkBody) {
  PositionKind = posStatic;
  // The background belongs to the document, so without one there is nothing more to set up.
  if (!Document) return;
  std::string url;
  if (props.GetBackgroundImage(url) && !url.empty())
    Document->SetBackgroundSource(url, props.GetBackgroundPos(EmHeight, ExHeight));
  const TColor color = props.GetBackgroundColor();
  // clNone means no colour was given, and the document then keeps the one it has.
  if (color != clNone) Document->SetBackgroundColor(WithPaletteFlag(color));
}

std::unique_ptr<TSectionBase> TBodyBlock::CreateCopy(TSectionList* document) const {
  return std::make_unique<TBodyBlock>(document, *this);
}

// The body takes its width from indents.AreaWidth and ignores the origin and width arguments. With
// an area of 800, x = 0, side margins of 8 and no padding or border, left is 8, ContentWidth is
// 784 and the right indent sits at 792.
int TBodyBlock::Layout(TCanvas& canvas, int x, int y, int, int, int, int availHeight, int blockHeight,
                       IndentManager& indents, int& neededWidth, int& cursor) {
  LayoutTop = y;
  StartIndex = cursor;
  ComputeBoxValues(indents.AreaWidth, availHeight);
  const TBoxValues& v = BoxValues;
  // Auto is a marker and not a length, so it must become 0 before it enters a sum.
  const int ml = v[piMarginLeft] == Auto ? 0 : v[piMarginLeft];
  const int mr = v[piMarginRight] == Auto ? 0 : v[piMarginRight];
  const int mt = v[piMarginTop], mb = v[piMarginBottom];
  const int left = x + ml + v[piPaddingLeft] + v[piBorderLeftWidth];
  ContentWidth = indents.AreaWidth - left - mr - v[piPaddingRight] - v[piBorderRightWidth];
  FlowTop = y + mt;

  ContentCell->Indents = &indents;
  // The owner is saved here and put back before returning, so that an enclosing layout finds its
  // own owner again. The two indents pushed below are likewise popped by the handles they return.
  const void* previousOwner = indents.CurrentOwner;
  indents.CurrentOwner = this;
  const int leftIndent = indents.PushLeft(left, y);
  const int rightIndent = indents.PushRight(left + ContentWidth, y);
  AnchorTop = y + mt + v[piPaddingTop] + v[piBorderTopWidth];
  InnerLeft = left;

  int contentMax = 0;
  ContentCell->DoLayout(canvas, left, AnchorTop, 0, 0, ContentWidth, availHeight - mt - mb, blockHeight, contentMax,
                        cursor);
  Length = cursor - StartIndex;

  // These lines need the content's real bottom, so they must run before ContentBottom is
  // overwritten with the huge value below. InnerBottom never lies above AnchorTop, which keeps the
  // height sensible for an empty body.
  InnerBottom = std::max(AnchorTop, ContentCell->ContentBottom);
  const int below = v[piPaddingBottom] + v[piBorderBottomWidth];
  FlowBottom = InnerBottom + below + mb;
  // DrawBottom can reach below ContentBottom, and PaintBottom, unlike FlowBottom, takes it into
  // account. The returned height is based on PaintBottom.
  PaintBottom = std::max(InnerBottom, ContentCell->DrawBottom) + below;
  // The body's content covers the whole document.
  ContentCell->ContentTop = 0;
  ContentCell->ContentBottom = 999000;
  const int height = PaintBottom + mb - y;

  indents.PopLeft(leftIndent);
  indents.PopRight(rightIndent);
  FlowHeight = height;
  // Floats may hang below the last line, so the painted height is extended to the lowest of them.
  // FlowHeight leaves them out.
  PaintHeight = std::max(height, indents.FloatBottom() - y);
  indents.CurrentOwner = previousOwner;
  neededWidth = std::max(indents.AreaWidth, std::max(contentMax, ContentWidth) + ml + mr);
  // The order is built once and kept, so later layouts of the same block reuse it.
  if (DrawOrder.empty()) BuildDrawOrder();
  return height;
}

int TBodyBlock::Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int, int, int) {
  const TBoxValues& v = BoxValues;
  const int ml = v[piMarginLeft] == Auto ? 0 : v[piMarginLeft];
  // The same left edge as in Layout, with the indent manager's LeftEdge in place of x. Both sums
  // must stay in step, or the content is painted away from where it was laid out.
  const int x = indents.LeftEdge + ml + v[piBorderLeftWidth] + v[piPaddingLeft];
  const void* previousOwner = indents.CurrentOwner;
  indents.CurrentOwner = this;
  indents.PaintWidth = ContentWidth;
  for (TSectionBase* s : DrawOrder) s->Paint(canvas, clip, indents, x, indents.LeftEdge, 0);
  indents.CurrentOwner = previousOwner;
  // The bottom in document coordinates, from the values the last Layout stored.
  return LayoutTop + FlowHeight;
}

unsigned TBodyBlock::HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target,
                             TFormControlObj*& control, std::string& title) {
  // The body's own title is set first, as a default that the content may replace through the same
  // reference.
  title = TitleText;
  return ContentCell->HitLink(canvas, x, y, target, control, title);
}

// ---------------------------------------------------------------------------
// List items

namespace {

const char* const RomanNumerals[20] = {"i",  "ii",  "iii",  "iv",  "v",   "vi",  "vii",  "viii",  "ix",  "x",
                                       "xi", "xii", "xiii", "xiv", "xv",  "xvi", "xvii", "xviii", "xix", "xx"};
constexpr int MaxLabelLength = 7;
constexpr int LabelGap = 10;        // between a text label's right end and the content
constexpr int LabelNear = 50;       // a label is drawn when its baseline is this near the clip
constexpr int OutsideItemIndent = 16;

}  // namespace

// Letters and numerals stop at the end of their tables instead of wrapping: 28 still gives "z."
// and 25 gives "xx.". Upper case is made from the lower case form at the end, so both cases share
// one table.
std::string ListLabelText(int style, int number) {
  std::string text;
  const bool lettered = style == lsLowerAlpha || style == lsUpperAlpha || style == lsLowerRoman ||
                        style == lsUpperRoman;
  if (lettered && number < 1) {
    text = std::to_string(number);  // the tables start at 1
  } else if (style == lsLowerAlpha || style == lsUpperAlpha) {
    text = std::string(1, static_cast<char>('a' + std::min(number - 1, 25)));
  } else if (style == lsLowerRoman || style == lsUpperRoman) {
    text = RomanNumerals[std::min(number, 20) - 1];
  } else {
    text = std::to_string(number);
  }
  if (style == lsUpperAlpha || style == lsUpperRoman) text = UpperCase(text);
  text += ".";
  // Only decimal labels can reach this limit, since the longest numeral, "xviii.", has 6
  // characters. 1234567 becomes "1234567." with 8 and is cut to "1234567".
  if (static_cast<int>(text.size()) > MaxLabelLength) text.resize(MaxLabelLength);
  return text;
}

TBlockLI::TBlockLI(TSectionList* document, TAttributeList* attributes, int level, int number, char typeChar,
                   bool plain, THtmlSymbol listSymbol, TCellBasic* ownerCell, TProperties& props)
    : TBlock(document, attributes, ownerCell, props) {
  switch (listSymbol) {
    case sym::OL:
      ListKind = lkOrdered;
      // TYPE is case-sensitive here: "A" and "a" select different styles, and any other character
      // gives decimal numbers.
      LabelStyle = typeChar == 'A'   ? lsUpperAlpha
                   : typeChar == 'I' ? lsUpperRoman
                   : typeChar == 'a' ? lsLowerAlpha
                   : typeChar == 'i' ? lsLowerRoman
                                     : lsDecimal;
      break;
    case sym::UL:
    case sym::Dir:
    case sym::Menu:
      ListKind = lkBulleted;
      if (plain) {
        LabelStyle = lsNone;
      } else {
        // The bullets repeat every three levels: level 1 is a disc, 2 a circle, 3 a square and 4 a
        // disc again.
        switch (level % 3) {
          case 1: LabelStyle = lsDisc; break;
          case 2: LabelStyle = lsCircle; break;
          default: LabelStyle = lsSquare; break;
        }
      }
      break;
    case sym::DL:
      ListKind = lkDefinition;
      break;
    default: {
      ListKind = lkOutside;
      LabelStyle = lsDisc;
      // An item outside a list has no list to indent it, so a margin that is unset or zero, as a
      // number or as the text "0", becomes 16 and leaves room for the bullet. Any other margin is
      // kept.
      const TPropValue& left = BoxProps[piMarginLeft];
      const auto* n = std::get_if<int32_t>(&left);
      const auto* t = std::get_if<std::string>(&left);
      if (std::holds_alternative<std::monostate>(left) || (n && (*n == IntNull || *n == 0)) || (t && *t == "0"))
        BoxProps.Set(piMarginLeft, int32_t{OutsideItemIndent});
      break;
    }
  }
  ItemNumber = number;
  // This must follow the switch: a list-style-type from the properties overrides what the tag,
  // TYPE or level chose, while lsBlank means none was given.
  if (const int style = props.GetListStyleType(); style != lsBlank) LabelStyle = static_cast<uint8_t>(style);
  LabelFont = props.GetFont();
  std::string url;
  if (props.GetListStyleImage(url)) LabelImageSource = url;
}

// The font and the label picture are held by unique_ptr, so the copy gets objects of its own, the
// picture being made for the new document. FirstBaseline is not copied and stays 0, which keeps
// the label from being drawn until the copy has been laid out.
TBlockLI::TBlockLI(TSectionList* document, const TBlockLI& source)
    : TBlock(document, source), ListKind(source.ListKind), ItemNumber(source.ItemNumber),
      LabelStyle(source.LabelStyle),
      LabelFont(source.LabelFont ? std::make_unique<htmlview::TMyFont>(*source.LabelFont) : nullptr),
      LabelImageSource(source.LabelImageSource) {
  if (source.LabelImage) LabelImage = std::make_unique<TImageObj>(document, *source.LabelImage);
}

TBlockLI::~TBlockLI() = default;

std::unique_ptr<TSectionBase> TBlockLI::CreateCopy(TSectionList* document) const {
  return std::make_unique<TBlockLI>(document, *this);
}

int TBlockLI::Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
                     int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) {
  if (Document->PicturesOn && !LabelImageSource.empty()) {
    // The picture object is created at the first layout that needs it and kept for later ones.
    if (!LabelImage) LabelImage = std::make_unique<TImageObj>(Document, LabelImageSource);
    LabelImage->CalcSize(Document, canvas, nullptr, availWidth, availHeight);
    // Getting the error bitmap means the load failed. Clearing the source as well stops later
    // layouts from trying again, and Paint then falls back to the LabelStyle bullet or number.
    if (LabelImage->Image == std::static_pointer_cast<TPicture>(ErrorBitmap())) {
      LabelImage.reset();
      LabelImageSource.clear();
    }
  }
  // The first line laid out inside the item records its baseline here.
  int* const previous = Document->FirstBaselineRequest;
  // Reset on each layout, so that an item that no longer has a line does not keep an old baseline.
  FirstBaseline = 0;
  Document->FirstBaselineRequest = &FirstBaseline;
  const int h = TBlock::Layout(canvas, x, y, originX, originY, availWidth, availHeight, blockHeight, indents,
                               neededWidth, cursor);
  // A nested item installs its own request during the call above, so each level has to hand back
  // the one it found. This also keeps the document from holding a pointer into this item
  // afterwards.
  Document->FirstBaselineRequest = previous;
  return h;
}

int TBlockLI::Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) {
  // Cleared first so that the test below reflects this call alone: the label is drawn only if the
  // base Paint has set the flag again.
  BoxPainted = false;
  const int result = TBlock::Paint(canvas, clip, indents, x, originX, originY);
  if (!BoxPainted || FirstBaseline <= 0 || ListKind == lkDefinition) return result;
  // Converts the document Y to a canvas Y. With a clip from 0 to 600, labels with baselines from
  // -50 to 650 are drawn, because a label extends away from its baseline and may show even when
  // the baseline itself is outside.
  const int b = FirstBaseline - Document->YOff;
  if (b < clip.Top - LabelNear || b > clip.Bottom + LabelNear) return result;
  const int cx = PaintedX + ContentOffset;
  const TColor color = LabelFont ? LabelFont->Color : clBlack;

  // A picture that is still missing is not drawn, and the style label below stands in for it. The
  // picture's left edge lies 16 left of the content and its bottom rests on the baseline.
  if (LabelImage && Document->PicturesOn && !LabelImage->Missing()) {
    LabelImage->DrawPicture(canvas, cx - 16, b - LabelImage->ImageHeight, LabelImage->Image, LabelImage->Mask);
    return result;
  }
  // Pen, brush, font and text alignment are all changed below, so the state is saved here and
  // every case must leave through RestoreState.
  canvas.SaveState();
  switch (LabelStyle) {
    case lsBlank:
    case lsNone:
      break;
    case lsCircle:
      canvas.Pen.Color = color;
      canvas.Pen.Style = TPenStyle::psSolid;
      canvas.Pen.Width = 1;
      canvas.Brush.Style = TBrushStyle::bsClear;
      canvas.Ellipse(cx - 16, b - 7, cx - 9, b);
      break;
    case lsDisc:
      canvas.Pen.Color = color;
      canvas.Pen.Style = TPenStyle::psSolid;
      canvas.Pen.Width = 1;
      canvas.Brush.Color = color;
      canvas.Brush.Style = TBrushStyle::bsSolid;
      canvas.Ellipse(cx - 15, b - 6, cx - 10, b - 1);
      break;
    case lsSquare:
      canvas.Brush.Color = color;
      canvas.Brush.Style = TBrushStyle::bsSolid;
      canvas.FillRect(Rect(cx - 15, b - 6, cx - 10, b - 1));
      break;
    default:
      if (LabelFont) AssignToCanvas(*LabelFont, canvas);
      canvas.BkMode = TBkMode::bmTransparent;
      // With right alignment, x is where the text ends, so labels of different lengths line up:
      // for content at 40, both "9." and "10." end at 30.
      canvas.TextAlign = TA_RIGHT | TA_BASELINE;
      canvas.TextOut(cx - LabelGap, b, ListLabelText(LabelStyle, ItemNumber));
      break;
  }
  canvas.RestoreState();
  return result;
}

// A negative result from the base is passed on untouched. Otherwise the base's value is discarded
// and the content cell's answer, reduced to 1 or 0, is returned.
int TBlockLI::DropLastBottomMargin() {
  const int own = TBlock::DropLastBottomMargin();
  if (own < 0) return own;
  return ContentCell->DropLastBottomMargin() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Rules

THRBlock::THRBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* ownerCell, TProperties& props)
    : TBlock(document, attributes, ownerCell, props) {}

// Rule points into the content cell, so copying the pointer would leave the copy tied to the
// source's line. The line is found by its index in the source's cell and taken from the same index
// in the copy's, and Rule stays null if there is no match.
THRBlock::THRBlock(TSectionList* document, const THRBlock& source)
    : TBlock(document, source), RuleAlign(source.RuleAlign) {
  const auto& from = source.ContentCell->Sections;
  for (size_t i = 0; i < from.size() && i < ContentCell->Sections.size(); ++i)
    if (from[i].get() == source.Rule) Rule = dynamic_cast<THorzLine*>(ContentCell->Sections[i].get());
}

std::unique_ptr<TSectionBase> THRBlock::CreateCopy(TSectionList* document) const {
  return std::make_unique<THRBlock>(document, *this);
}

// Auto margins count as 0 here, and spare room is shared out by RuleAlign instead. With 600
// available, a width of 300 and extras of 20, 280 is spare: centring adds 140 to the left margin,
// right alignment all 280. The references write the results back into BoxValues.
int THRBlock::ResolveWidth(TCanvas&, int availWidth, int, int) {
  int& left = BoxValues[piMarginLeft];
  int& right = BoxValues[piMarginRight];
  if (left == Auto) left = 0;
  if (right == Auto) right = 0;
  // An absolutely positioned rule is treated as left-aligned, so no spare room is added to its
  // left margin.
  const int align = IsAbsolute() ? 1 : RuleAlign;
  const int extras = left + right + HorizontalExtras();
  int& width = BoxValues[piWidth];
  // Without a usable width the rule fills the available room, but is never narrower than 15.
  if (width == Auto || width <= 0)
    width = std::max(15, availWidth - extras);
  else
    width = std::min(width, availWidth - extras);
  const int spare = availWidth - width - extras;
  if (spare > 0) {
    if (align == 2) left += spare / 2;
    else if (align == 3) left += spare;
  }
  // In a print copy the rule keeps the thickness it already has.
  if (Rule && !Document->PrintCopy) Rule->Thickness = BoxValues[piHeight];
  return width;
}
