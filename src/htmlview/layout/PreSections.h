#pragma once
// The small sections: a forced page break (PAGE) that matters only when
// printing, the line of a horizontal rule (HR) inside its rule block, and
// preformatted text (PRE), one section per source line, which keeps its
// spaces and does not wrap unless word-wrap is break-word.
#include "TextSection.h"

class TPage : public TSectionBase {
public:
  explicit TPage(TSectionList* document) : TSectionBase(document) {}
  TPage(TSectionList* document, const TPage& source) : TSectionBase(document, source) {}
  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override;
  // While printing, a break more than 5 pixels below the page's top ends
  // the page there.
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) override;
};

class THorzLine : public TSectionBase {
public:
  // Reads ALIGN, WIDTH, SIZE, COLOR and NOSHADE and writes what the rule
  // block needs into properties: width, height (the thickness) and colour.
  THorzLine(TSectionList* document, TProperties& properties, const TAttributeList* attributes);
  THorzLine(TSectionList* document, const THorzLine& source);

  int Thickness = 2;
  TColor RuleColor = clNone;  // none: a shaded groove
  uint8_t LineAlign = 2;      // 1 left, 2 center, 3 right
  bool NoShade = false;
  int LineWidth = 0, LineIndent = 0;  // found at layout

  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override;
  void CopyToBuffer() override;
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override;
  // Draws the rule from x, LineWidth wide.
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) override;
};

class TPreFormated : public TSection {
public:
  using TSection::TSection;
  TPreFormated(TSectionList* document, const TPreFormated& source) : TSection(document, source) {}

  bool Preformatted() const override { return true; }
  // Keeps every character as it came; only the closing space is added.
  void FinishText(int endPos) override;
  // Unless it wraps: the width of the whole line, and at most 6000 pixels
  // as its minimum.
  void MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) override;
  // An empty line keeps the height of its font.
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override;
  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override;
};
