// Line breaking, widths, painting and the hit tests of text sections.
#include <algorithm>
#include <cstdint>

#include "CssBorders.h"
#include "CssValues.h"
#include "FormControls.h"
#include "PictureDrawing.h"
#include "SectionList.h"
#include "StyleFonts.h"
#include "StyleProperties.h"
#include "TextSection.h"
#include "ViewerHelpers.h"

namespace {
constexpr int PaintSlack = 40;       // lines this near the clip rectangle are painted
constexpr int CaretSlackLeft = 10;   // a click this far left of a line still finds it
constexpr char16_t NoBreakSpace = 0xA0;
constexpr TColor PrintPaleText = 0x02A0A0A0;  // pale text on paper without backgrounds
// Fitting measures pieces of as many characters as could fit were they a
// quarter of the font height wide, and a few more.
constexpr int NarrowCharDivisor = 4;
constexpr int MinPiece = 8;

// BreakChar is not among these, so callers that must pass over forced breaks test for it
// separately.
bool IsPlaceholder(char16_t c) { return c == ControlChar || c == ImageChar; }
// Ideographic characters: a line may break between any two of them.
bool IsWide(char16_t c) { return c > 0x2FFF; }
// Both kinds of space stretch when a line is justified, although a line cannot end at a no-break
// space as it can at a plain one.
bool IsGap(char16_t c) { return c == u' ' || c == NoBreakSpace; }
}  // namespace

// upper_bound finds the first run that starts after the index, and the run before it holds the
// character. With runs starting at 0, 5 and 9, index 5 lands on the run at 9 and the answer is 1.
// An index before the first run, or an empty run list, gives -1, which callers must test or clamp.
int TSection::RunIndexAt(int index) const {
  const auto& runs = FontRuns.Runs;
  auto it = std::upper_bound(runs.begin(), runs.end(), index,
                             [](int i, const std::unique_ptr<TFontObj>& r) { return i < r->StartAt; });
  return static_cast<int>(it - runs.begin()) - 1;
}

// The end is exclusive: the start of the following run or, for the last run, the end of Text. It
// is always greater than an index inside the text, so loops that step from run to run move
// forward.
int TSection::RunEndAt(int index) const {
  const int r = RunIndexAt(index) + 1;
  return r < static_cast<int>(FontRuns.Runs.size()) ? FontRuns.Runs[r]->StartAt : static_cast<int>(Text.size());
}

// Adds up the width run by run, because the canvas holds one font at a time. The text of a run is
// gathered without its placeholders and measured in one call. Inline images and controls add their
// box and side spaces, while floating images and forced breaks add nothing. A count that reaches
// past the text is cut at its end. The canvas is left with the font of the last run measured.
int TSection::TextWidth(TCanvas& canvas, int start, int count) const {
  const int end = std::min(start + count, static_cast<int>(Text.size()));
  int width = 0;
  WideString piece;
  for (int i = start; i < end;) {
    const int runIndex = RunIndexAt(i);
    const TFontObj* run = runIndex >= 0 ? FontRuns.Runs[runIndex].get() : nullptr;
    const int runEnd = std::min(end, RunEndAt(i));
    piece.clear();
    for (int j = i; j < runEnd; ++j) {
      if (Text[j] == ImageChar) {
        const TFloatingObj* obj = Pictures().FindAt(j);
        if (obj && !obj->Floats()) width += obj->BoxWidth + obj->SpaceLeft + obj->SpaceRight;
      } else if (Text[j] == ControlChar) {
        if (const TFormControlObj* c = ControlAt(j)) width += c->Width() + c->SpaceLeft + c->SpaceRight;
      } else if (!IsPlaceholder(Text[j]) && Text[j] != BreakChar) {
        piece.push_back(Text[j]);
      }
    }
    if (!piece.empty() && run) {
      AssignToCanvas(run->RunFont(), canvas);
      const int n = static_cast<int>(piece.size());
      width += TextWidthW(canvas, piece, n) + run->RunFont().CharExtra * n;
    }
    i = std::max(runEnd, i + 1);
  }
  return width;
}

namespace {
// Width of the hyphen that PaintLine adds after a line ending at an 's' entry of BreakTable, in
// the font of the character at the index. It changes the canvas font, as TextWidth does.
int HyphenWidth(TCanvas& canvas, const TFontList& runs, int index) {
  int overhang = 0;
  const TFontObj* run = runs.FontAt(index, overhang);
  if (!run) return 0;
  AssignToCanvas(run->RunFont(), canvas);
  return canvas.TextWidth("-") + run->RunFont().CharExtra;
}
}  // namespace

// Distance from y down to where the floats that must be cleared have ended: 1 looks at the left
// side, 2 at the right, 3 takes the larger of both. With y at 100 and a left level of 151 the
// answer for 1 is 50. A level already passed gives 0, so the offset never moves the section up.
int TSection::ClearOffset(const IndentManager& indents, int y) const {
  int left = 0, right = 0;
  indents.ClearLevels(left, right);
  switch (ClearBreak) {
    case 1: return std::max(0, left - y - 1);
    case 2: return std::max(0, right - y - 1);
    case 3: return std::max(std::max(0, right - y - 1), left - y - 1);
    default: return 0;
  }
}

// Returns how many characters from start fit between the limits at y, counting a forced break that
// directly follows them. Zero means that not even the first one fits, and Layout must then find
// room lower down or force progress. It works on characters, not words; Layout moves the end back
// to a permitted break. Floating images at the start of the line are placed on the way, so a call
// can change indents and FloatSpots.
int TSection::FitChars(TCanvas& canvas, TLineFit& state, int start, int y, int count, bool firstLine, IndentManager& indents) {
  const int left = indents.LeftLimit(y) + (firstLine ? TextIndent : 0);
  const int right = indents.RightLimit(y);
  state.PictureHeight = 0;
  // Fitting places floating images, so only text alone may reuse an answer.
  const bool hasObjects = Pictures().Count() > 0 || !Controls().empty();
  if (!hasObjects && start == state.Start && y == state.Y && count == state.Count && left == state.Left && right == state.Right)
    return state.Result;
  state.Start = start;
  state.Y = y;
  state.Count = count;
  state.Left = left;
  state.Right = right;

  // The next forced break: found once per pass, as lines start in order.
  if (state.BreakScan < start) {
    state.BreakScan = start;
    while (state.BreakScan < Length && Text[state.BreakScan] != BreakChar) ++state.BreakScan;
  }
  // A break at the very start makes a line of its own, which is how successive breaks produce
  // blank lines.
  if (state.BreakScan == start) return state.Result = 1;  // the break alone
  int n = count;
  bool atBreak = false;
  // Only the characters before the break are measured. With start 10 and the break at 15, n
  // becomes 5, and if all 5 fit the return adds the break and answers 6. If fewer fit, the break
  // is left for a later line.
  if (state.BreakScan < start + n) {
    n = state.BreakScan - start;
    atBreak = true;
  }
  const int room = right - left;
  int fit = 0;
  if (firstLine && !hasObjects && room >= n * FontRuns.Runs.front()->MaxCharWidth()) {
    fit = n;
  } else {
    int used = 0;
    bool content = false;  // something other than floating images is on the line
    for (int i = start; i < start + n;) {
      if (Text[i] == ControlChar) {
        const TFormControlObj* c = ControlAt(i);
        const int w = c ? c->Width() + c->SpaceLeft + c->SpaceRight : 0;
        // With nothing before it on the line this leaves fit at 0, and Layout then looks for a
        // wider place below the floats.
        if (used + w > room) break;
        used += w;
        ++fit;
        ++i;
        content = true;
        continue;
      }
      if (Text[i] == ImageChar) {
        TFloatingObj* obj = Pictures().FindAt(i);
        if (obj && obj->Floats()) {
          // At the line's start it is placed at once beside the line; later
          // on the line it waits for the line's end.
          if (!content && !Placed(obj)) {
            PlaceFloat(*obj, y, indents);
            // The room was worked out before this image was placed, so its width is charged here
            // instead of reading the limits again. FinishLine does read them again, and so starts
            // the text beside the image.
            used += obj->BoxWidth + obj->SpaceLeft + obj->SpaceRight;
            state.PictureHeight = std::max(state.PictureHeight, obj->BoxHeight + obj->SpaceTop + obj->SpaceBottom);
          }
          // A floating image counts as a character of the line even when it takes no width, so
          // that start moves past it. FinishLine places the ones that are still waiting.
          ++fit;
          ++i;
          continue;
        }
        const int w = obj ? obj->BoxWidth + obj->SpaceLeft + obj->SpaceRight : 0;
        if (used + w > room) break;
        used += w;
        ++fit;
        ++i;
        content = true;
        continue;
      }
      content = true;
      // Text is measured a piece at a time, never much more than can fit,
      // so that long runs cost no more than the lines they fill.
      const int runEnd = std::min(start + n, RunEndAt(i));
      const TFontObj& run = *FontRuns.Runs[std::max(RunIndexAt(i), 0)];
      // With a character height of 16 and 200 pixels left, the piece is 200 / 4 + 8 = 58
      // characters. The inner maximum keeps the divisor from becoming 0 for very small fonts.
      const int piece = std::max(0, room - used) / std::max(1, run.CharHeight() / NarrowCharDivisor) + MinPiece;
      int end = std::min(runEnd, i + piece);
      // Pieces stop before a placeholder, which the branches above handle. The character at i is
      // known to be text, so the piece keeps at least one character.
      for (int j = i; j < end; ++j)
        if (Text[j] == ImageChar || Text[j] == ControlChar) {
          end = j;
          break;
        }
      int w = TextWidth(canvas, i, end - i);
      if (end == runEnd && BreakTable[end - 1] == 's') w += HyphenWidth(canvas, FontRuns, end - 1);
      if (used + w <= room) {
        used += w;
        fit += end - i;
        i = end;
        continue;
      }
      // The longest part that fits: lo characters fit, hi do not; the
      // next guess interpolates between their widths.
      int lo = 0, hi = end - i, wlo = 0, whi = w;
      const int avail = room - used;
      // With 20 characters 200 wide and 95 available, the first guess is 20 * 95 / 200 = 9. If 9
      // characters measure 90 they fit, and the next guess lies between 9 and 20. The product is
      // formed in 64 bits so that it cannot overflow.
      while (hi - lo > 1) {
        int guess = lo + static_cast<int>(static_cast<long long>(hi - lo) * (avail - wlo) / std::max(1, whi - wlo));
        // Interpolation may land on lo or hi itself. Keeping the guess strictly between them makes
        // the interval shrink on each turn, so the search ends.
        guess = std::clamp(guess, lo + 1, hi - 1);
        const int wg = TextWidth(canvas, i, guess);
        if (wg <= avail) {
          lo = guess;
          wlo = wg;
        } else {
          hi = guess;
          whi = wg;
        }
      }
      fit += lo;
      break;
    }
  }
  return state.Result = fit + (atBreak && fit == n ? 1 : 0);
}

// Turns the chosen characters into a LineRec: heights first, then the horizontal start and the
// justification, then the floating images still waiting. The heights must come first because those
// images go at y plus the line's height. The return value is how far the next line moves down;
// PaintHeight may be larger when a floating image reaches lower.
int TSection::FinishLine(TCanvas& canvas, const TLineFit& state, int start, int count, int x, int y, bool firstLine,
                         bool lastLine, IndentManager& indents) {
  LineRec line;
  line.FirstChar = start;
  line.Count = count;
  const int end = start + count;
  // A line of nothing but placeholders, breaks and the closing space has
  // no text height; a lone break counts as text.
  bool hasText = count == 1 && Text[start] == BreakChar;
  for (int j = start; j < end && !hasText; ++j) {
    const char16_t c = Text[j];
    const bool closing = j == Length - 1 && c == u' ';
    if (!IsPlaceholder(c) && c != BreakChar && !closing) hasText = true;
  }
  if (hasText) {
    const int runIndex = RunIndexAt(start);
    // The run at the line's start counts even if it began on an earlier line, followed by those
    // that begin before the line's end. Height and descent are maximised separately and may come
    // from different runs.
    for (int r = std::max(runIndex, 0); r < static_cast<int>(FontRuns.Runs.size()); ++r) {
      const TFontObj& run = *FontRuns.Runs[r];
      if (run.StartAt >= end && r != runIndex) break;
      line.TextHeight = std::max(line.TextHeight, run.LineFontHeight());
      line.LineDescent = std::max(line.LineDescent, run.FontDescent());
    }
  }
  // A value of -1 stands for no set line height. Otherwise the difference to the text height is
  // split, with the odd pixel going below: 25 for a text height of 20 gives 2 above and 3 below. A
  // smaller line height gives negative spaces, and the lines move closer together.
  if (LeadingHeight != -1) {
    const int diff = LeadingHeight - line.TextHeight;
    line.AboveSpace = diff / 2;
    line.BelowSpace = diff - diff / 2;
  }
  // Inline images make room above or below the text by their alignment.
  for (int j = start; j < end; ++j) {
    if (Text[j] != ImageChar) continue;
    const TFloatingObj* obj = Pictures().FindAt(j);
    if (!obj || obj->Floats()) continue;
    const int g = obj->BoxHeight + obj->SpaceTop + obj->SpaceBottom;
    // The picture hangs from the top of the text, so what exceeds the text height goes below: a
    // box of 50 beside text of 20 needs 30.
    if (obj->FloatAlign == oaTop) {
      line.BelowSpace = std::max(line.BelowSpace, g - line.TextHeight);
    } else if (obj->FloatAlign == oaMiddle) {
      // A line without text has no height to centre on, so it borrows the height and descent of
      // the font at its start.
      if (!hasText) {
        int overhang = 0;
        if (const TFontObj* run = FontRuns.FontAt(start, overhang)) {
          line.TextHeight = run->LineFontHeight();
          line.LineDescent = run->FontDescent();
        }
      }
      const int h = g - line.TextHeight;
      line.BelowSpace = std::max(line.BelowSpace, h / 2);
      line.AboveSpace = std::max(line.AboveSpace, h - h / 2);
    } else {
      // Here the picture stands on the baseline, and the descent below it cannot be used. A box of
      // 50 with text height 20 and descent 4 needs 34 above, which with the 16 pixels from text
      // top to baseline makes 50.
      line.AboveSpace = std::max(line.AboveSpace, g + line.LineDescent - line.TextHeight);
    }
  }
  // So do controls, and they remember their line.
  for (int j = start; j < end; ++j) {
    if (Text[j] != ControlChar) continue;
    TFormControlObj* c = ControlAt(j);
    if (!c) continue;
    const int h = c->Height(), above = c->SpaceTop, below = c->SpaceBottom;
    // These cases must agree with the tops that PaintControl works out. The default stands the
    // control on the bottom of the text, so unlike the baseline case it can use the descent as
    // well.
    switch (c->Align) {
      case oaTop: line.BelowSpace = std::max(line.BelowSpace, h + above + below - line.TextHeight); break;
      case oaMiddle: {
        const int d = h - line.TextHeight;
        line.BelowSpace = std::max(line.BelowSpace, d / 2 + below);
        line.AboveSpace = std::max(line.AboveSpace, d + above - d / 2);
        break;
      }
      case oaBaseline:
        line.AboveSpace = std::max(line.AboveSpace, h + above + below + line.LineDescent - line.TextHeight);
        break;
      default: line.AboveSpace = std::max(line.AboveSpace, h + above + below - line.TextHeight);
    }
    if (Document && !Document->PrintCopy) c->YValue = y;
  }
  if (Document && !Document->PrintCopy) {
    const int runIndex = RunIndexAt(start);
    for (int r = std::max(runIndex, 0); r < static_cast<int>(FontRuns.Runs.size()); ++r) {
      TFontObj& run = *FontRuns.Runs[r];
      if (run.StartAt >= end && r != runIndex) break;
      if (IsLinkRun(run)) run.SetLinkY(y);
    }
  }

  line.Hyphen = count > 0 && BreakTable[end - 1] == 's';
  // The limits are read afresh because FitChars may just have placed a floating image at this
  // height.
  const int right = indents.RightLimit(y);
  const int left = indents.LeftLimit(y) + (firstLine ? TextIndent : 0);
  line.StartOffset = left - x;
  // 1 keeps the line at the left limit, 2 centres it, 3 sets it against the right limit, and any
  // other value justifies it. Trailing spaces and breaks are left out of the width, or centred and
  // right-aligned text would stand too far left. StartOffset is relative to x, which PaintLine
  // adds again.
  if (TextAlign != 1 && count > 0) {
    int e = end;
    while (e > start && (Text[e - 1] == u' ' || Text[e - 1] == BreakChar)) --e;
    int w = TextWidth(canvas, start, e - start);
    if (line.Hyphen) w += HyphenWidth(canvas, FontRuns, end - 1);
    if (TextAlign == 2) {
      line.StartOffset = (right + left - w) / 2 - x;
    } else if (TextAlign == 3) {
      line.StartOffset = right - x - w;
    } else if (!lastLine && Text[end - 1] != BreakChar) {
      // A line before a forced break ends its paragraph and stays ragged.
      for (int j = start; j < end - 1; ++j)
        if (IsGap(Text[j])) ++line.GapCount;
      line.GapPixels = right - left - w;
      // An overfull line or one without gaps is not stretched. Both fields go to 0 together, since
      // painting and LineWidthTo take a GapCount above 0 as the sign that they may divide by it.
      if (line.GapPixels <= 0 || line.GapCount == 0) line.GapPixels = line.GapCount = 0;
    }
  }
  line.UsableWidth = right - left;
  // A floating image placed at the start of the line may be taller than the line. PaintHeight
  // records its reach without pushing the next line down.
  line.PaintHeight = std::max(line.Height(), state.PictureHeight);
  // Floating images met after other content go below the line.
  for (int j = start; j < end; ++j) {
    if (Text[j] != ImageChar) continue;
    TFloatingObj* obj = Pictures().FindAt(j);
    if (!obj || !obj->Floats() || Placed(obj)) continue;
    // The text of this line was fitted without this image, so the image cannot stand beside it any
    // more and starts at the line's lower edge.
    PlaceFloat(*obj, y + line.Height(), indents);
    line.PaintHeight = std::max(line.PaintHeight, line.Height() + obj->BoxHeight + obj->SpaceTop + obj->SpaceBottom);
  }
  LineList.push_back(line);
  return line.Height();
}

// FloatSpots is the record of what this layout pass has placed. FitChars and FinishLine both ask
// here, so an image passed over again when a line is retried does not take its space twice.
bool TSection::Placed(const TFloatingObj* obj) const {
  if (!Extras) return false;
  const auto& spots = Extras->FloatSpots;
  return std::any_of(spots.begin(), spots.end(), [obj](const TFloatSpot& s) { return s.Obj == obj; });
}

// Reserves the space in indents and notes where the image went. Any alignment other than oaLeft
// goes to the right side. The indent is read after the call that places the image, and Paint later
// adds it to the left edge.
void TSection::PlaceFloat(TFloatingObj& obj, int y, IndentManager& indents) {
  TFloatPlacement p;
  p.Side = obj.FloatAlign == oaLeft ? TFloatPlacement::Left : TFloatPlacement::Right;
  p.Width = obj.BoxWidth;
  p.Height = obj.BoxHeight;
  p.HSpaceLeft = obj.SpaceLeft;
  p.HSpaceRight = obj.SpaceRight;
  p.VSpaceTop = obj.SpaceTop;
  p.VSpaceBottom = obj.SpaceBottom;
  indents.PlaceFloatingImage(y, &p);
  OwnExtras().FloatSpots.push_back({&obj, p.Indent, y});
}

// Sizes the pictures and the percentage controls first, then builds lines from top to bottom:
// FitChars says how much fits, the code below moves the end to a permitted break, and FinishLine
// records the line. The result is the height by which the following content moves down, while
// PaintHeight can be larger because of floating images. neededWidth grows when something is wider
// than the space offered, and cursor advances by the section's characters.
int TSection::Layout(TCanvas& canvas, int x, int y, int, int, int availWidth, int availHeight, int blockHeight,
                     IndentManager& indents, int& neededWidth, int& cursor) {
  LayoutTop = AnchorTop = FlowTop = y;
  StartIndex = cursor;
  LineList.clear();
  FlowHeight = 0;
  TLineFit fitState;
  // A section without characters has no lines but still clears floats, so its height can be above
  // 0. The cursor stays where it is.
  if (Length == 0) {
    FlowHeight = PaintHeight = ClearOffset(indents, y);
    FlowBottom = PaintBottom = y + FlowHeight;
    neededWidth = 0;
    return FlowHeight;
  }
  // A percentage indent refers to the width of this pass, and it has to become pixels before
  // FitChars and FinishLine read TextIndent.
  if (TextIndentPercent != 0) TextIndent = ClampCssPixels(static_cast<double>(availWidth) * TextIndentPercent / 100);
  neededWidth = std::min(indents.RightLimit(y) - indents.LeftLimit(y), availWidth);
  // Spots of an earlier pass must go before the first line is fitted; otherwise Placed would
  // report these images as done and they would reserve no room in the new indents.
  if (Extras) Extras->FloatSpots.clear();
  for (auto& p : Pictures().Items) {
    int overhang = 0;
    p->CalcSize(Document, canvas, FontRuns.FontAt(p->TextPos, overhang), neededWidth,
                availHeight > 0 ? availHeight : blockHeight);
    neededWidth = std::max(neededWidth, p->BoxWidth + p->SpaceLeft + p->SpaceRight);
  }
  for (TFormControlObj* c : Controls()) {
    if (!c->WidthInPercent || !c->WinControl) continue;
    const int spaces = c->SpaceLeft + c->SpaceRight;
    // A control asking for 50 percent of 300 gets 150, less if its side spaces leave no room for
    // that. The minimum of 10 is applied last and so wins even where the space is narrower.
    const int w = std::max(10, std::min(MulDiv(c->RequestedWidth, availWidth, 100), availWidth - spaces));
    c->WinControl->SetBounds(c->WinControl->Left(), c->WinControl->Top(), w, c->WinControl->Height());
    neededWidth = std::max(neededWidth, w + spaces);
  }

  int yy = y;
  // Adds a line without characters whose whole height is AboveSpace. It bridges the distance down
  // to free room, and because it stands in LineList, painting and the caret functions count its
  // height like any other.
  const auto addEmptyLine = [&](int start, int height) {
    LineRec line;
    line.FirstChar = start;
    line.AboveSpace = line.PaintHeight = height;
    line.StartOffset = indents.LeftLimit(yy) - x;
    line.UsableWidth = indents.RightLimit(yy) - indents.LeftLimit(yy);
    LineList.push_back(line);
    yy += height;
    FlowHeight += height;
  };
  // Spaces after a break stay with the line that ends, so the next line does not begin with them.
  const auto takeSpaces = [this](int i) {
    while (i < Length && Text[i] == u' ') ++i;
    return i;
  };
  // A line may end after character k (k > start).
  const auto breakAfter = [this](int k, int start) {
    // The letter in BreakTable decides first: 'a' and 's' allow a break after the character, 'n'
    // forbids it, and otherwise the characters themselves decide. At the line's first character
    // only a placeholder qualifies.
    const char letter = BreakTable[k];
    const char16_t c = Text[k];
    if (k == start) return IsPlaceholder(c) && letter != 'n';
    if (letter == 'a' || letter == 's') return true;
    if (letter == 'n') return false;
    return c == u' ' || IsPlaceholder(c) || c == u'-' || c == u'?' || IsWide(c) ||
           (k + 1 < Length && IsWide(Text[k + 1]));
  };

  if (ClearBreak > 0) {
    const int offset = ClearOffset(indents, yy);
    if (offset > 0) addEmptyLine(0, offset);
  }
  int start = 0;
  while (start < Length) {
    // Depends on the characters used, not on the lines added, so an empty line put in to clear
    // floats does not cost the first text line its indent.
    const bool first = start == 0;
    fitState.PictureHeight = 0;
    const int remaining = Length - start;
    int count = 0;
    // Preformatted text goes into one line whatever its width. FitChars is skipped here, so
    // floating images are placed by FinishLine.
    if (Preformatted() && !WrapAnywhere) {
      count = remaining;
    } else {
      int fit = FitChars(canvas, fitState, start, yy, remaining, first, indents);
      // Nothing fits beside the floats at this height, so an empty line leads down to the next
      // float end and the same characters are tried again. yy grows each time, so this ends. When
      // no float ends lower, one character is forced onto the line, because a count of 0 would
      // never finish.
      if (fit == 0) {
        const int next = indents.NextFloatEndY(yy);
        if (next > yy) {
          addEmptyLine(start, next - yy);
          continue;
        }
        fit = 1;
      }
      // Take "one two three". If 7 characters fit, last is the 'o' of "two", the next character is
      // a space, and the line takes 8 characters including it. If 9 fit, last is the first 't' of
      // "three"; the search back finds the space at index 7, and again the line takes 8.
      const int last = start + fit - 1;
      if (fit >= remaining) {
        count = remaining;
      } else if (Text[last] == BreakChar ||
                 (BreakTable[last] != 'n' && (Text[last] == u' ' || IsPlaceholder(Text[last]) || IsWide(Text[last])))) {
        count = takeSpaces(last + 1) - start;
      } else if (Text[last + 1] == u' ' && BreakTable[last + 1] != 'n') {
        count = takeSpaces(last + 1) - start;
      } else if (IsPlaceholder(Text[last + 1]) && BreakTable[last] != 'n') {
        count = fit;
      } else {
        // The end fell inside a word, so the search goes back to the nearest permitted break on
        // this line.
        int found = -1;
        for (int k = last; k >= start; --k)
          if (breakAfter(k, start)) {
            found = k;
            break;
          }
        if (found >= 0) {
          count = takeSpaces(found + 1) - start;
        } else if (WrapAnywhere) {
          count = fit;
        } else {
          // Before a long word is allowed to stick out, it gets a chance at the wider room below
          // the next float end.
          const int next = indents.NextFloatEndY(yy);
          if (next > yy) {
            addEmptyLine(start, next - yy);
            continue;
          }
          // A word longer than the line stays whole: the line runs on to
          // the word's end and widens what the section needs.
          int e = last;
          for (;; ++e) {
            const char16_t c = Text[e];
            const char16_t nc = e + 1 < Length ? Text[e + 1] : 0;
            const bool ends = e == Length - 1 || c == u'-' || c == u'?' || BreakTable[e] == 'a' ||
                              BreakTable[e] == 's' || nc == u' ' || IsPlaceholder(nc) || nc == BreakChar || IsWide(nc);
            if (ends && BreakTable[e + 1] != 'n') break;
          }
          int end = takeSpaces(e + 1);
          // A forced break right after the long word is taken into this line. Left over, it would
          // be alone at the start of the next line and add a blank one.
          if (end < Length && Text[end] == BreakChar) ++end;
          count = end - start;
          int w = e + 1 - start;
          while (w > 0 && Text[start + w - 1] == u' ') --w;
          // The need is measured from x, so the room taken by a float and the first line's indent
          // count too. With a left limit of 30, x at 10 and a word 400 wide, the section needs
          // 420.
          const int lineLeft = indents.LeftLimit(yy) + (first ? TextIndent : 0) - x;
          neededWidth = std::max(neededWidth, lineLeft + TextWidth(canvas, start, w));
        }
      }
    }
    const int height = FinishLine(canvas, fitState, start, count, x, yy, first, start + count >= Length, indents);
    yy += height;
    FlowHeight += height;
    start += count;
  }
  cursor = StartIndex + Length;
  // A table cell or list item aligns on the baseline of its first line.
  if (Document && Document->FirstBaselineRequest && *Document->FirstBaselineRequest == 0 && !LineList.empty()) {
    // The request is answered only while it still holds 0, so a baseline already entered there
    // stays. With the section at 100, 2 above, text height 20 and descent 4, the baseline is 118.
    const LineRec& first = LineList.front();
    *Document->FirstBaselineRequest = LayoutTop + first.TextHeight + first.AboveSpace - first.LineDescent;
  }
  // Follows the lines down and keeps the lowest point reached. Three lines of 20 with a floating
  // image of 120 beside the first give a flow height of 60 and a paint height of 120.
  int bottom = y;
  int top = y;
  for (const LineRec& line : LineList) {
    bottom = std::max(bottom, top + line.PaintHeight);
    top += line.Height();
  }
  PaintHeight = std::max(FlowHeight, bottom - y);
  FlowBottom = y + FlowHeight;
  PaintBottom = y + PaintHeight;
  return FlowHeight;
}

// Gives the narrowest and the widest width from the text alone, following the same break letters
// as Layout so that a column of the minimum width can hold the pieces. Images and controls
// standing between words are left to MeasureWidths.
void TSection::TextWidths(TCanvas& canvas, int& minWidth, int& maxWidth) {
  // The indent is a share of the width being sought, so the equation is solved for the whole: 90
  // pixels of text with 10 percent need 90 * 100 / 90 = 100. At 100 percent or more there is no
  // such width, and the pixel indent is added instead. The 64-bit product and the cap keep very
  // wide text from overflowing.
  const auto firstIndented = [this](int w) {
    if (TextIndentPercent == 0 || TextIndentPercent >= 100) return w + TextIndent;
    return static_cast<int>(std::min<int64_t>(int64_t{w} * 100 / (100 - TextIndentPercent), MaxCssPixels));
  };
  // Widest stretch between forced breaks.
  maxWidth = 0;
  for (int s = 0; s <= Length;) {
    int e = s;
    while (e < Length && Text[e] != BreakChar) ++e;
    int len = e - s;
    if (e == Length)
      while (len > 0 && (Text[s + len - 1] == u' ' || Text[s + len - 1] == BreakChar)) --len;
    int w = TextWidth(canvas, s, len);
    if (s == 0) w = firstIndented(w);
    maxWidth = std::max(maxWidth, w);
    s = e + 1;
  }
  // Widest unbreakable piece.
  minWidth = 0;
  // When a line may break anywhere, the widest single character is the narrowest width.
  if (WrapAnywhere) {
    for (int i = 0; i < Length; ++i) {
      if (IsPlaceholder(Text[i]) || Text[i] == BreakChar) continue;
      int w = TextWidth(canvas, i, 1);
      if (i == 0) w = firstIndented(w);
      minWidth = std::max(minWidth, w);
    }
    return;
  }
  const auto between = [this](int i) {
    const char16_t c = Text[i];
    return c == u' ' || IsPlaceholder(c) || c == BreakChar;
  };
  int i = 0;
  while (i < Length) {
    if (between(i)) {
      ++i;
      continue;
    }
    const int s = i;
    int hyphen = 0;
    // A wide character marked 'y' is a piece of its own, since lines may break on both sides of
    // it.
    if (IsWide(Text[i]) && BreakTable[i] == 'y') {
      ++i;
    } else {
      for (;;) {
        const char16_t c = Text[i];
        const char letter = BreakTable[i];
        ++i;
        // A permitted break ends the piece. For 's' the hyphen shown at that break is part of the
        // width needed.
        if (letter == 'a' || letter == 's') {
          if (letter == 's') hyphen = HyphenWidth(canvas, FontRuns, i - 1);
          break;
        }
        if ((c == u'-' || c == u'?') && letter != 'n') break;
        if (i >= Length) break;
        // Spaces and placeholders inside a no-break stretch belong to the word.
        const char16_t nc = Text[i];
        if (nc == BreakChar || (between(i) && BreakTable[i] != 'n') || (IsWide(nc) && BreakTable[i] == 'y')) break;
      }
    }
    int w = TextWidth(canvas, s, i - s) + hyphen;
    if (s == 0) w = firstIndented(w);
    minWidth = std::max(minWidth, w);
  }
}

// Combines the text widths with those of images and controls. The cached pair is used only for
// sections without pictures, whose boxes are sized anew on each call, and a cached maximum below 1
// counts as not yet measured.
void TSection::MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) {
  if (Length == 0) {
    minWidth = maxWidth = 0;
    return;
  }
  if (MaxWidthCache >= 1 && Pictures().Count() == 0) {
    minWidth = MinWidthCache;
    maxWidth = MaxWidthCache;
    return;
  }
  // Images whose size does not depend on the layout: inline ones are as
  // wide as the narrowest line, floating ones all stand beside the text.
  int floats = 0, widestImage = 0;
  for (auto& p : Pictures().Items) {
    if (p->WidthInPercent || p->HeightInPercent) continue;
    int overhang = 0;
    p->CalcSize(Document, canvas, FontRuns.FontAt(p->TextPos, overhang), 0, 0);
    const int w = p->BoxWidth + p->SpaceLeft + p->SpaceRight;
    if (p->Floats()) floats += w;
    else widestImage = std::max(widestImage, w);
  }
  // Percentage widths have no value until Layout knows the available width, so those controls do
  // not take part.
  for (const TFormControlObj* c : Controls())
    if (!c->WidthInPercent) widestImage = std::max(widestImage, c->Width() + c->SpaceLeft + c->SpaceRight);
  TextWidths(canvas, minWidth, maxWidth);
  // A widest word of 80, an inline image of 120 and two floating images of 50 give a minimum of
  // max(80, 120, 100) = 120. For the maximum the floating images stand beside the longest stretch,
  // so 300 of text becomes 400.
  minWidth = std::max({minWidth, widestImage, floats});
  maxWidth += floats;
  MinWidthCache = minWidth;
  MaxWidthCache = maxWidth;
}

// Works out the top from the baseline so that it matches the space FinishLine reserved, then
// either draws a print image or moves the real window there. For oaMiddle, text from 100 to 120
// and a height of 30 give 120 - 25 = 95, which centres both on 110.
void TSection::PaintControl(TCanvas& canvas, TFormControlObj& c, int x, const LineRec& line, int baseline) {
  const int h = c.Height(), yoff = Document->YOff;
  const int textTop = baseline - line.TextHeight + line.LineDescent;
  int top;
  switch (c.Align) {
    case oaTop: top = textTop + c.SpaceTop; break;
    case oaMiddle: top = baseline + line.LineDescent - (line.TextHeight + h) / 2; break;
    case oaBaseline: top = baseline - h - c.SpaceBottom; break;
    default: top = baseline + line.LineDescent - h - c.SpaceBottom;
  }
  if (c.Kind() == TControlKind::RadioButton) top += 2;
  if (c.Kind() == TControlKind::CheckBox) top += 1;
  top -= yoff;  // document to canvas
  // While pages are only counted, the control is neither drawn nor moved.
  if (Document->MeasureOnly) return;
  if (Document->PrintCopy) {
    c.DrawForPrint(canvas, x, top);
    return;
  }
  if (!c.WinControl) return;
  // Canvas coordinates are the panel's.
  if (c.WinControl->Left() != x || c.WinControl->Top() != top)
    c.WinControl->SetBounds(x, top, c.WinControl->Width(), h);
  if (!c.WinControl->Visible()) c.WinControl->SetVisible(true);
  c.ShownFlag = true;
  if (c.HasFocus && (c.Kind() == TControlKind::RadioButton || c.Kind() == TControlKind::CheckBox)) {
    canvas.Brush = TBrush{clBlack, TBrushStyle::bsSolid};
    canvas.FrameRect(Rect(x - 2, top - 2, x + c.Width() + 2, top + h + 2));
  }
}

// Width from the painted start of the line to the end of its first count characters, including the
// share of each justified gap passed. With 11 pixels over 4 gaps each gap gets 2 and the first
// three get 1 more, so two gaps add 6 and all four add 11. The line's last character is not
// counted as a gap, as in FinishLine. The rule must stay equal to gapExtra in PaintLine, or clicks
// and carets drift from the painted text.
int TSection::LineWidthTo(TCanvas& canvas, const LineRec& line, int count) const {
  int w = TextWidth(canvas, line.FirstChar, count);
  if (line.GapCount > 0) {
    int gaps = 0;
    for (int j = line.FirstChar; j < line.FirstChar + std::min(count, line.Count - 1); ++j)
      if (IsGap(Text[j])) ++gaps;
    // The first GapPixels mod GapCount gaps take one pixel more.
    w += gaps * (line.GapPixels / line.GapCount) + std::min(gaps, line.GapPixels % line.GapCount);
  }
  return w;
}

// Binary search for the largest number of characters no wider than the given width, relying on
// widths that do not shrink as characters are added. The middle is rounded up: with lo 3 and hi 4,
// rounding down would try 3 again without end.
int TSection::CharsInWidth(TCanvas& canvas, const LineRec& line, int width) const {
  int lo = 0, hi = line.Count;
  while (lo < hi) {
    const int mid = (lo + hi + 1) / 2;
    if (LineWidthTo(canvas, line, mid) <= width) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

// The index is relative to the section. Lines without characters are passed over, and -1 means
// that no line holds it.
int TSection::LineIndexOf(int index) const {
  for (int l = 0; l < static_cast<int>(LineList.size()); ++l) {
    const LineRec& line = LineList[l];
    if (line.Count > 0 && index >= line.FirstChar && index < line.FirstChar + line.Count) return l;
  }
  return -1;
}

// Paints one line from left to right, with cx as the pen position. It also stores PaintedX and
// TextTop, in document coordinates for the vertical one, and HitLink, CursorAt and CaretPoint
// depend on these, so they answer from the last painting. When pages are only counted, cx still
// advances and text is not put out.
void TSection::PaintLine(TCanvas& canvas, LineRec& line, int x, int baseline, IndentManager& indents) {
  const int yoff = Document->YOff;
  int cx = x + line.StartOffset;
  line.PaintedX = cx;
  line.TextTop = baseline + line.LineDescent - line.TextHeight;
  // The selection is kept in document positions. Relative to this section its ends may be negative
  // or beyond the text, which the comparisons below allow for.
  const int selFirst = Document->SelFirst - StartIndex;
  const int selEnd = Document->SelEnd - StartIndex;
  const int end = line.FirstChar + line.Count;
  int drawEnd = end;
  // One closing space or break is not painted, so it shows no background or selection colour at
  // the line's end.
  if (drawEnd > line.FirstChar && (Text[drawEnd - 1] == u' ' || Text[drawEnd - 1] == BreakChar)) --drawEnd;
  int gapsSoFar = 0;
  const auto gapExtra = [&line](int gapIndex) {
    return line.GapPixels / line.GapCount + (gapIndex < line.GapPixels % line.GapCount ? 1 : 0);
  };
  const bool clipPre = Preformatted() && indents.PaintWidth > 0;
  if (clipPre) {
    canvas.SaveState();
    canvas.IntersectClipRect(Rect(indents.LeftEdge, line.TextTop - yoff, x + indents.PaintWidth,
                                  line.TextTop + line.TextHeight - yoff));
  }
  // Needs PaintedX and TextTop from above, and goes before the text so that the text lies on top.
  PaintInlineBorders(canvas, line);
  const int lineTop = baseline + line.LineDescent - line.TextHeight - line.AboveSpace;
  for (int i = line.FirstChar; i < drawEnd;) {
    if (Text[i] == ImageChar) {
      TFloatingObj* obj = Pictures().FindAt(i);
      if (obj && !obj->Floats()) {
        int overhang = 0;
        // A panel's window is placed even while pages are only counted.
        if (!Document->MeasureOnly || !dynamic_cast<TImageObj*>(obj))
          obj->Draw(canvas, cx + obj->SpaceLeft, lineTop, baseline, FontRuns.FontAt(i, overhang));
        cx += obj->BoxWidth + obj->SpaceLeft + obj->SpaceRight;
      }
      ++i;
      continue;
    }
    if (Text[i] == ControlChar) {
      if (TFormControlObj* c = ControlAt(i)) {
        PaintControl(canvas, *c, cx + c->SpaceLeft, line, baseline);
        cx += c->Width() + c->SpaceLeft + c->SpaceRight;
      }
      ++i;
      continue;
    }
    if (IsPlaceholder(Text[i]) || Text[i] == BreakChar) {
      ++i;
      continue;
    }
    TFontObj* run = FontRuns.Runs[std::max(RunIndexAt(i), 0)].get();
    int runEnd = std::min(drawEnd, RunEndAt(i));
    // Cutting at the selection's ends makes each piece wholly selected or wholly unselected. A run
    // from 0 to 10 with 3 to 7 selected is painted as 0 to 3, 3 to 7 and 7 to 10.
    if (i < selFirst && selFirst < runEnd) runEnd = selFirst;
    if (i < selEnd && selEnd < runEnd) runEnd = selEnd;
    for (int j = i; j < runEnd; ++j)
      if (IsPlaceholder(Text[j]) || Text[j] == BreakChar) {
        runEnd = j;
        break;
      }
    const bool selected = i >= selFirst && i < selEnd;
    const htmlview::TMyFont& font = run->RunFont();
    AssignToCanvas(font, canvas);
    // System colours resolve first: the complement and the paper test work on RGB.
    TColor color = font.Color == clNone ? clBlack : ColorToRGB(font.Color);
    // Blue is not tested, so a bright yellow counts as pale just as white does.
    if (Document->Printing && !Document->PrintTableBackgrounds && GetRValue(color) >= 0xE0 &&
        GetGValue(color) >= 0xE0)
      color = PrintPaleText;
    // Selected text swaps its colours: the text colour fills the background, and the letters take
    // the former background or, without one, the complement. Black text becomes white on black.
    if (selected) {
      canvas.BkMode = TBkMode::bmOpaque;
      canvas.Brush = TBrush{color, TBrushStyle::bsSolid};
      canvas.Font.Color = font.BGColor != clNone ? font.BGColor : ((color & 0xFFFFFF) ^ 0xFFFFFF);
    } else if (font.BGColor != clNone) {
      canvas.BkMode = TBkMode::bmOpaque;
      canvas.Brush = TBrush{font.BGColor, TBrushStyle::bsSolid};
      canvas.Font.Color = color;
    } else {
      canvas.BkMode = TBkMode::bmTransparent;
      canvas.Brush.Style = TBrushStyle::bsClear;
      canvas.Font.Color = color;
    }
    int by = baseline;
    if (run->ScriptKind == aSuper) by -= run->CharHeight() / 3;
    else if (run->ScriptKind == aSub) by += run->FontDescent() / 2 + 1;
    const int startX = cx;
    // Pieces end after each gap of a justified line, which then takes its share.
    for (int p = i; p < runEnd;) {
      int q = p;
      while (q < runEnd && !(line.GapCount > 0 && IsGap(Text[q]) && q < end - 1)) ++q;
      const bool gap = q < runEnd;
      if (gap) ++q;
      std::string piece = WideToUtf8(std::u16string_view(Text).substr(p, q - p));
      // CharExtra is counted by the characters of the section, not by the length of the UTF-8
      // piece, which can have several bytes for one character.
      const int pieceWidth = canvas.TextWidth(piece) + font.CharExtra * (q - p);
      // Added after measuring, so the hyphen does not move cx. It appears only on the piece that
      // reaches the line's true end.
      if (line.Hyphen && q == drawEnd && drawEnd == end) piece += "-";
      if (!Document->MeasureOnly) canvas.TextOut(cx, by - yoff, piece);
      cx += pieceWidth;
      if (gap) cx += gapExtra(gapsSoFar++);
      p = q;
    }
    if (run->Focused) {
      canvas.Pen = TPen{clBlack, 1, TPenStyle::psDot};
      canvas.Brush.Style = TBrushStyle::bsClear;
      const int top = by - run->CharHeight() - yoff, bottom = by + run->FontDescent() - yoff;
      canvas.Polyline({{startX, top}, {cx + 1, top}, {cx + 1, bottom}, {startX, bottom}, {startX, top}});
    }
    i = runEnd;
  }
  if (clipPre) canvas.RestoreState();
}

// Draws the part of each inline box that falls on this line. Boxes are kept in document positions,
// so the line is converted first and the overlap taken: a box from 5 to 30 on a line from 10 to 20
// gives 10 to 20, open on both sides. Boxes that do not touch the line are skipped.
void TSection::PaintInlineBorders(TCanvas& canvas, const LineRec& line) {
  TInlineList* boxes = Document->InlineBoxes.get();
  if (!boxes || boxes->Items.empty() || line.Count == 0) return;
  const int lineStart = StartIndex + line.FirstChar;
  const int lineEnd = lineStart + line.Count;
  const int yoff = Document->YOff;
  for (int i = 0; i < static_cast<int>(boxes->Items.size()); ++i) {
    const int first = boxes->FirstIndex(i), last = boxes->LastIndex(i);
    const int a = std::max(first, lineStart), b = std::min(last, lineEnd);
    if (a >= b) continue;
    const bool before = first < lineStart, after = last > lineEnd;
    const TInlineBox& box = boxes->Items[i].Box;
    const auto& v = box.Values;  // margins, borders, paddings: top, right, bottom, left
    // The padding box of this line's piece; a piece that goes on in another
    // line is open on that side.
    TRect inner;
    // The padding reaches outward from the text, and only at an end that lies on this line. The
    // outer rectangle adds the border widths in the same way.
    inner.Left = line.PaintedX + LineWidthTo(canvas, line, a - lineStart) - (before ? 0 : v[11]);
    inner.Right = line.PaintedX + LineWidthTo(canvas, line, b - lineStart) + (after ? 0 : v[9]);
    inner.Top = line.TextTop - v[8] - yoff;
    inner.Bottom = line.TextTop + line.TextHeight + v[10] - yoff;
    const TRect outer = Rect(inner.Left - (before ? 0 : v[7]), inner.Top - v[4], inner.Right + (after ? 0 : v[5]),
                             inner.Bottom + v[6]);
    int overhang = 0;
    const TFontObj* run = FontRuns.FontAt(a - StartIndex, overhang);
    const TColor text = run ? run->RunFont().Color : clBlack;
    const auto colour = [&](int side) {
      // A side without a colour of its own takes the text colour at the start of this piece.
      const TColor c = box.BorderColors[side];
      return c == clNone || c == IntNull ? text : c;
    };
    const auto style = [&](int side, bool open) { return static_cast<uint8_t>(open ? 0 : box.BorderStyles[side]); };
    DrawCssBorder(canvas, outer, inner, MakeSideColors(colour(3), colour(0), colour(1), colour(2)),
                  PackBorderStyles(style(3, before), style(0, false), style(1, after), style(2, false)), clNone,
                  Document->Printing);
  }
}

// Paints the lines near the clip rectangle, then the floating images. The result is the bottom of
// the flow whether or not anything was painted, so the caller can go on from there. On paper it
// may also raise the page's end so that a line is not cut.
int TSection::Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int, int) {
  const int result = LayoutTop + FlowHeight;
  if (Length == 0 || !Document) return result;
  const int yoff = Document->YOff;
  if (LayoutTop + PaintHeight - yoff + PaintSlack < clip.Top || LayoutTop - yoff - PaintSlack >= clip.Bottom)
    return result;
  const unsigned savedAlign = canvas.TextAlign;
  const TBkMode savedMode = canvas.BkMode;
  canvas.TextAlign = TA_BASELINE | TA_LEFT;
  int y = LayoutTop;
  for (LineRec& line : LineList) {
    const int b = y + line.PaintHeight;
    bool skip = false;
    if (Document->Printing) {
      // A line never straddles a page: the page ends above it, unless it
      // is taller than a page or the page must be cut anyway.
      if (b > Document->PageBottom && line.PaintHeight < clip.Height() && !Document->PageCut) {
        // Moving the page's end up to this line leaves it for the next page. Lines further down
        // then also end below PageBottom, so they are held back by the same test.
        if (y < Document->PageBottom) Document->PageBottom = y;
        skip = true;
      }
      // A line ending at or above the top of the page belongs to an earlier page and must not
      // appear twice.
      if (b - 1 <= clip.Top + yoff) skip = true;
    } else if (b - yoff + PaintSlack < clip.Top || y - yoff - PaintSlack >= clip.Bottom) {
      skip = true;
    }
    if (skip) {
      y += line.Height();
      continue;
    }
    // The baseline is the bottom of the text less the descent: at y 100 with 2 above, text height
    // 20 and descent 4 it is 118, the same sum Layout reports as the first baseline.
    y += line.AboveSpace + line.TextHeight;
    PaintLine(canvas, line, x, y - line.LineDescent, indents);
    y += line.BelowSpace;
    Document->PageEmpty = false;
  }
  canvas.TextAlign = savedAlign;
  canvas.BkMode = savedMode;
  // Floating images beside the lines.
  if (Extras) {
    for (const TFloatSpot& spot : Extras->FloatSpots) {
      if (Document->MeasureOnly && dynamic_cast<TImageObj*>(spot.Obj)) continue;
      int overhang = 0;
      spot.Obj->Draw(canvas, indents.LeftEdge + spot.Indent, spot.Y, spot.Y,
                     FontRuns.FontAt(spot.Obj->TextPos, overhang));
    }
  }
  return result;
}

// The object found may be something other than an image; image then becomes null and the answer is
// false.
bool TSection::HitImage(int x, int y, TImageObj*& image, int& imageX, int& imageY) {
  TFloatingObj* obj = nullptr;
  if (!Pictures().PointInObject(x, y, obj, imageX, imageY)) return false;
  image = dynamic_cast<TImageObj*>(obj);
  return image != nullptr;
}

// Pictures are tested before the text lines, as a picture has its own control, map or title. The
// result combines flags: hitTitle, hitLink and hitControl tell which of the output values were
// set. Text lines are compared with the positions stored by the last painting.
unsigned TSection::HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target,
                           TFormControlObj*& control, std::string& title) {
  int imageX = 0, imageY = 0, position = 0;
  bool isMap = false, mapFound = false;
  TMapItem* map = nullptr;
  TImageObj* image = nullptr;
  if (Pictures().PointInImage(x, y, imageX, imageY, position, isMap, map, mapFound, image)) {
    unsigned result = 0;
    if (!image->AltText.empty()) {
      title = image->AltText;
      result |= hitTitle;
    }
    if (auto* button = static_cast<TImageFormControlObj*>(image->FormControl)) {
      // An image button: the control, with the point on its picture.
      button->XTmp = imageX;
      button->YTmp = imageY;
      control = button;
      Document->HoverButton = image;
      return result | hitControl;
    }
    // With a map, its areas alone decide about links, and a link around the picture is not
    // consulted. An area's title replaces the alternative text.
    if (image->UseMap) {
      std::string areaTitle;
      if (map && map->HitTest(imageX, imageY, target, areaTitle)) result |= hitLink;
      if (!areaTitle.empty()) {
        title = areaTitle;
        result |= hitTitle;
      }
      return result;
    }
    // Without a map the picture takes the link of the font run at its place in the text.
    int overhang = 0;
    const TFontObj* run = FontRuns.FontAt(position, overhang);
    if (run && IsLinkRun(*run)) {
      target = std::make_unique<TUrlTarget>(run->Target());
      // A server-side map gets the point within the picture.
      if (isMap) target->Url += "?" + std::to_string(imageX) + "," + std::to_string(imageY);
      result |= hitLink;
    }
    return result;
  }
  for (const LineRec& line : LineList) {
    // Only the height of the text itself counts; the space above and below it on the line does not
    // react.
    if (!(line.TextTop < y && y <= line.TextTop + line.TextHeight) || x < line.PaintedX) continue;
    const int k = CharsInWidth(canvas, line, x - line.PaintedX);
    // The point lies to the right of the last character.
    if (k >= line.Count) return 0;
    const int index = line.FirstChar + k;
    if (IsPlaceholder(Text[index])) return 0;
    int overhang = 0;
    const TFontObj* run = FontRuns.FontAt(index, overhang);
    if (!run) return 0;
    unsigned result = 0;
    if (IsLinkRun(*run)) {
      target = std::make_unique<TUrlTarget>(run->Target());
      if (Document && !Document->PrintCopy) Document->HoverLink = const_cast<TFontObj*>(run);
      result |= hitLink;
    }
    if (!run->HintText().empty()) {
      title = run->HintText();
      result |= hitTitle;
    }
    return result;
  }
  return 0;
}

// Finds the document position nearest to a point by walking down the line heights from AnchorTop.
// inText is false when the point lies left of the line's start or the position comes after its
// last character. On -1 the output values are left as the caller set them.
int TSection::CursorAt(TCanvas& canvas, int x, int y, int& caretX, int& caretY, int& caretHeight, bool& inText) {
  int top = AnchorTop;
  for (const LineRec& line : LineList) {
    if (top + line.Height() <= y) {
      top += line.Height();
      continue;
    }
    if (x > line.PaintedX + line.UsableWidth || x < line.PaintedX - CaretSlackLeft) return -1;
    inText = true;
    caretHeight = line.TextHeight;
    caretY = top + line.AboveSpace;
    if (x < line.PaintedX) {
      inText = false;
      caretX = line.PaintedX;
      return StartIndex + line.FirstChar;
    }
    int f = CharsInWidth(canvas, line, x - line.PaintedX);
    const int w = LineWidthTo(canvas, line, f);
    caretX = line.PaintedX + w;
    if (f < line.Count) {
      const int next = LineWidthTo(canvas, line, f + 1) - w;
      // Past the middle of a character the caret goes behind it. If the character starts at 40 and
      // is 10 wide, a point at 47 lies beyond 45, so the caret moves to 50.
      if (w + next / 2 < x - line.PaintedX) {
        caretX += next;
        ++f;
      }
    }
    if (f >= line.Count) inText = false;
    return StartIndex + line.FirstChar + f;
  }
  return -1;
}

// Gives the place of a document position, with y at the top of its line including the space above.
// Without a canvas nothing can be measured, and x is the start of the line. A position outside the
// section returns false.
bool TSection::CaretPoint(TCanvas* canvas, int index, int& x, int& y) {
  const int i = index - StartIndex;
  if (Length == 0 || i < 0 || i >= Length) return false;
  y = AnchorTop;
  for (const LineRec& line : LineList) {
    // Lines are in text order, so the first one ending after the index holds it, and no lower
    // bound is needed.
    if (line.Count > 0 && i < line.FirstChar + line.Count) {
      x = line.PaintedX + (canvas ? LineWidthTo(*canvas, line, i - line.FirstChar) : 0);
      return true;
    }
    y += line.Height();
  }
  // No line holds the position, so the section's top stands in for it.
  x = 0;
  y = AnchorTop;
  return true;
}
