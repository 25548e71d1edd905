/*
 * Lays out and paints page breaks, horizontal rules and preformatted lines. A rule reads its
 * attributes once, passes size and colour on through the properties, finds its extent in Layout
 * and uses it in Paint. Page breaks work through Document state: painting one while printing can
 * pull PageBottom up, and rules painted later check that value. Preformatted text leans on
 * TSection and steps in for empty lines and for lines that may not wrap; FinishText must have run
 * before measuring, since a Length of 1 is taken to mean just the closing space.
 */
#include "PreSections.h"

#include <algorithm>

#include "Attributes.h"
#include "CssText.h"
#include "CssValues.h"
#include "ScreenInfo.h"
#include "SectionList.h"
#include "StyleProperties.h"

namespace {
constexpr int PageBreakSlack = 5;      // a break this near the page's top does not end the page
constexpr int MaxRuleSize = 20;        // larger SIZE values keep the default thickness
constexpr int MaxPreMinWidth = 6000;   // a preformatted line asks for at most this as its minimum

// Compares without regard to case; unknown text such as "justify" gives the fallback.
uint8_t RuleAlign(const std::string& text, uint8_t fallback) {
  const std::string t = css::LowerCase(text);
  if (t == "left") return 1;
  if (t == "right") return 3;
  if (t == "center") return 2;
  return fallback;
}
}  // namespace

std::unique_ptr<TSectionBase> TPage::CreateCopy(TSectionList* document) const {
  return std::make_unique<TPage>(document, *this);
}

int TPage::Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) {
  if (Document && Document->Printing) {
    const int top = LayoutTop - Document->YOff;
    // The break must lie inside the clip and above the current PageBottom, so of several breaks
    // the topmost one wins. With clip.Top 0, a break at 5 is passed over and one at 6 ends the
    // page; ending it at the very top would leave the page with next to nothing.
    if (clip.Top + PageBreakSlack < top && top < clip.Bottom && LayoutTop < Document->PageBottom)
      Document->PageBottom = LayoutTop;
  }
  return TSectionBase::Paint(canvas, clip, indents, x, originX, originY);
}

THorzLine::THorzLine(TSectionList* document, TProperties& properties, const TAttributeList* attributes)
    : TSectionBase(document) {
  bool alignGiven = false;
  for (int i = 0; attributes && i < attributes->Count(); ++i) {
    const TAttribute& a = (*attributes)[i];
    switch (a.Symbol) {
      case sym::Align:
        LineAlign = RuleAlign(a.Value, 2);
        alignGiven = true;
        break;
      case sym::Width:
        // Zero, negative numbers and percentages over 100 are dropped and leave the width as it
        // was. Plain numbers are capped at MaxCssPixels.
        if (a.Number > 0) {
          if (a.Value.find('%') == std::string::npos)
            properties.SetAttribute(piWidth, int32_t{std::min(a.Number, MaxCssPixels)});
          else if (a.Number <= 100) properties.SetAttribute(piWidth, std::to_string(a.Number) + "%");
        }
        break;
      case sym::Size:
        // A SIZE outside 1 to 20 is ignored, not clamped: 25 leaves the thickness at 2.
        if (a.Number >= 1 && a.Number <= MaxRuleSize) Thickness = a.Number;
        break;
      case sym::Color: {
        TColor color = clNone;
        if (ColorFromString(a.Value, false, color)) {
          RuleColor = color;
          properties.SetAttribute(piColor, int32_t{color});
        }
        break;
      }
      case sym::NoShade:
        NoShade = true;
        break;
      default:
        break;
    }
  }
  // Written after the loop, so it carries the final thickness, and also when there is no SIZE at
  // all.
  properties.Props[piHeight] = int32_t{Thickness};
  // Runs after the attributes, so the colour the properties end up with decides over the value
  // read from COLOR.
  if (properties.Assigned[piColor]) RuleColor = properties.GetColorIfSet();
  // The rule's own style decides over its ALIGN, but the alignment of the
  // text around it does not.
  const auto* align = std::get_if<std::string>(&properties.Props[piTextAlign]);
  // An inherited value counts when no ALIGN was given. A keyword RuleAlign does not know keeps the
  // alignment found so far.
  if (align && (properties.Assigned[piTextAlign] || !alignGiven)) LineAlign = RuleAlign(*align, LineAlign);
}

// LineWidth and LineIndent are not copied; the copy gets them from its own layout.
THorzLine::THorzLine(TSectionList* document, const THorzLine& source)
    : TSectionBase(document, source), Thickness(source.Thickness), RuleColor(source.RuleColor),
      LineAlign(source.LineAlign), NoShade(source.NoShade) {}

std::unique_ptr<TSectionBase> THorzLine::CreateCopy(TSectionList* document) const {
  return std::make_unique<THorzLine>(document, *this);
}

void THorzLine::CopyToBuffer() {
  if (Document && Document->SelTextCounter) Document->SelTextCounter->AddTextCR(nullptr, 0);
}

// The cursor is not advanced, as a rule takes up no character positions. With x 10, availWidth 500
// and limits 60 and 480, the rule starts at 60 and its width is the smaller of 450 and 420.
int THorzLine::Layout(TCanvas&, int x, int y, int, int, int availWidth, int, int, IndentManager& indents,
                      int& neededWidth, int& cursor) {
  LayoutTop = AnchorTop = FlowTop = y;
  StartIndex = cursor;
  LineIndent = std::max(x, indents.LeftLimit(y));
  LineWidth = std::min(x + availWidth - LineIndent, indents.RightLimit(y) - LineIndent);
  neededWidth = LineWidth;
  FlowHeight = PaintHeight = Thickness;
  FlowBottom = PaintBottom = y + Thickness;
  return Thickness;
}

// Returns the rule's bottom in document coordinates, whether or not it was drawn.
int THorzLine::Paint(TCanvas& canvas, const TRect& clip, IndentManager&, int x, int, int) {
  const int result = LayoutTop + FlowHeight;
  if (!Document) return result;
  const int y = LayoutTop - Document->YOff;
  // In print, a rule that starts at or below PageBottom is left out here, including one that a
  // page break painted earlier has cut off.
  if (y + FlowHeight < clip.Top || y >= clip.Bottom || (Document->Printing && LayoutTop >= Document->PageBottom))
    return result;
  // The last pixel column of the rule, so x 10 and width 100 give 109. The filled rectangle below
  // adds 1 because its right edge is exclusive.
  const int r = x + LineWidth - 1;
  canvas.SaveState();
  if (RuleColor == clNone) {
    TColor light = clBtnHighlight;
    if (NoShade) light = clBlack;
    else if (Document->Printing || ColorToRGB(Document->Background) == clWhite) light = clSilver;
    const TColor dark = NoShade ? clBlack : clBtnShadow;
    // A sunken groove: light at the bottom and right, dark at the top and left.
    canvas.Pen = TPen{ColorToRGB(light), 1, TPenStyle::psSolid};
    canvas.Polyline({{r, y}, {r, y + Thickness - 1}, {x, y + Thickness - 1}});
    canvas.Pen = TPen{ColorToRGB(dark), 1, TPenStyle::psSolid};
    canvas.Polyline({{x, y + Thickness - 1}, {x, y}, {r, y}});
  } else {
    canvas.Brush = TBrush{WithPaletteFlag(ColorToRGB(RuleColor)), TBrushStyle::bsSolid};
    canvas.FillRect(Rect(x, y, r + 1, y + Thickness));
  }
  canvas.RestoreState();
  // Reached only when something was drawn; rules skipped above leave the flag alone.
  Document->PageEmpty = false;
  return result;
}

void TPreFormated::FinishText(int endPos) {
  // A second call would otherwise append another closing space.
  if (Finished) return;
  // The space is placed one past the last character's source position, or at endPos when the line
  // has no characters.
  AppendChar(u' ', SourcePositions.empty() ? endPos : SourcePositions.back() + 1);
  CompleteFinish();
}

void TPreFormated::MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) {
  if (WrapAnywhere) {
    TSection::MeasureWidths(canvas, minWidth, maxWidth);
    return;
  }
  if (Length <= 1) {
    minWidth = maxWidth = 0;
    return;
  }
  // A cached value below 1 counts as not yet measured.
  if (MaxWidthCache < 1) MaxWidthCache = TextWidth(canvas, 0, Length - 1);
  maxWidth = MaxWidthCache;
  minWidth = std::min(MaxPreMinWidth, maxWidth);
}

int TPreFormated::Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
                         int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) {
  if (Length <= 1) {
    // An empty line of the source: nothing but the closing space.
    StartIndex = cursor;
    // The closing space still takes its place in the document's character positions, so later
    // sections keep the right StartIndex.
    cursor += Length;
    LayoutTop = AnchorTop = FlowTop = y;
    // Drops lines left from an earlier layout.
    LineList.clear();
    FlowHeight = PaintHeight = FontRuns.Runs.empty() ? 0 : FontRuns.Runs.front()->LineFontHeight();
    neededWidth = 0;
    FlowBottom = PaintBottom = y + FlowHeight;
    return FlowHeight;
  }
  const int h = TSection::Layout(canvas, x, y, originX, originY, availWidth, availHeight, blockHeight, indents,
                                 neededWidth, cursor);
  // A line that does not wrap may be wider than the area, so the needed width is replaced by its
  // full width, without the 6000 cap. Wrapping text keeps what TSection found.
  if (!WrapAnywhere) {
    int minWidth = 0;
    MeasureWidths(canvas, minWidth, neededWidth);
  }
  return h;
}

std::unique_ptr<TSectionBase> TPreFormated::CreateCopy(TSectionList* document) const {
  return std::make_unique<TPreFormated>(document, *this);
}
