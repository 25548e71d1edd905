#pragma once
// Blocks with a behaviour of their own: the body (whose background is the
// document's), list items with their labels, and horizontal rules.
#include <memory>
#include <string>

#include "Blocks.h"
#include "HtmlSymbols.h"

class THorzLine;

// The root block of the document's body. It ignores float, clear,
// position, width and height, gives its background picture and colour to
// the document and paints neither background nor border.
class TBodyBlock : public TBlock {
public:
  TBodyBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* ownerCell, TProperties& props);
  TBodyBlock(TSectionList* document, const TBodyBlock& source) : TBlock(document, source) {}

  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override;
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override;
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) override;
  unsigned HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target, TFormControlObj*& control,
                   std::string& title) override;
};

// Kinds of list and label styles of a list item.
enum TListKind : uint8_t { lkOrdered = 1, lkBulleted = 2, lkDefinition = 3, lkOutside = 4 };
// The order of the list-style-type names.
enum TLabelStyle : uint8_t {
  lsBlank, lsCircle, lsDecimal, lsDisc, lsLowerAlpha, lsLowerRoman, lsNone, lsSquare, lsUpperAlpha, lsUpperRoman
};

// A list item: a block that draws its label (bullet, number, letter or
// roman numeral) left of its content, on the baseline of its first line.
class TBlockLI : public TBlock {
public:
  // level is the list's nesting depth, number the item's number, typeChar
  // the list's TYPE ("A", "I", "a", "i"), plain a bulleted list without
  // bullets, listSymbol the list's tag (OL, UL, DIR, MENU, DL; anything
  // else for an item outside a list).
  TBlockLI(TSectionList* document, TAttributeList* attributes, int level, int number, char typeChar, bool plain,
           THtmlSymbol listSymbol, TCellBasic* ownerCell, TProperties& props);
  TBlockLI(TSectionList* document, const TBlockLI& source);
  ~TBlockLI() override;

  uint8_t ListKind = lkOutside;
  int ItemNumber = 0;
  uint8_t LabelStyle = lsDisc;
  std::unique_ptr<htmlview::TMyFont> LabelFont;
  std::string LabelImageSource;  // list-style-image ("" without one, or when it failed to load)
  std::unique_ptr<TImageObj> LabelImage;
  int FirstBaseline = 0;         // document Y of the first line's baseline; 0 when none

  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override;
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override;
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) override;
  int DropLastBottomMargin() override;
};

// The text of a numbered label ("12.", "iv.", "C."): at most 7 characters
// with the dot; a longer number is cut to 7 and loses the dot. Numbers
// below 1 have no letter or roman numeral and take the decimal form.
std::string ListLabelText(int style, int number);

// The block of a horizontal rule: sizes and aligns the rule it holds.
class THRBlock : public TBlock {
public:
  THRBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* ownerCell, TProperties& props);
  // The copy's rule is the copy of the source's.
  THRBlock(TSectionList* document, const THRBlock& source);

  uint8_t RuleAlign = 1;      // 1 left, 2 center, 3 right
  THorzLine* Rule = nullptr;  // in the content cell, which owns it

  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override;
  // Also gives the rule the block's height as its thickness.
  int ResolveWidth(TCanvas& canvas, int availWidth, int availHeight, int autoTally) override;
};
