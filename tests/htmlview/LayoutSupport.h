/*
 * Layout records the cursor range and indents that the other methods and Dump() read, so a list
 * must be laid out before it is painted, searched or copied from. Document supplies the scroll
 * offset, the selection and the counter that collects copied text. One character takes one cursor
 * position and ten pixels, so a test can work out its expected numbers by hand.
 */
#pragma once
// A section of fixed height holding a run of characters, for tests of the
// section lists and the viewer: enough of the section protocol to lay out,
// map positions and copy a selection. Dump() writes the geometry of a list.
#include <string>

#include "SectionList.h"

class TFixedSection : public TSectionBase {
public:
  TFixedSection(TSectionList* document, int height, std::u16string text, int sourceStart)
      : TSectionBase(document), Text(std::move(text)), SourceStart(sourceStart) {
    FlowHeight = height;
  }
  std::u16string Text;
  int SourceStart;
  int Width = 0;  // the width it needs

  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override {
    auto c = std::make_unique<TFixedSection>(document, FlowHeight, Text, SourceStart);
    c->Width = Width;
    return c;
  }
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override {
    // The base class sees the cursor before this text is counted, and neededWidth is set after the
    // call so that Width has the last word.
    int h = TSectionBase::Layout(canvas, x, y, originX, originY, availWidth, availHeight, blockHeight, indents,
                                 neededWidth, cursor);
    Length = static_cast<int>(Text.size());
    cursor += Length;
    neededWidth = Width;
    Left = indents.LeftLimit(y);
    Right = indents.RightLimit(y);
    return h;
  }
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) override {
    const int top = LayoutTop - Document->YOff;
    // Touching edges do not count as overlap: a section ending exactly at the clip's top is
    // skipped.
    if (top < clip.Bottom && top + FlowHeight > clip.Top)
      canvas.TextOut(x + indents.LeftLimit(LayoutTop), top, WideToUtf8(Text));
    return TSectionBase::Paint(canvas, clip, indents, x, originX, originY);
  }
  void CopyToBuffer() override {
    // Clips the document-wide selection to this section; a selection that lies elsewhere leaves to
    // <= from and adds nothing.
    int from = std::max(Document->SelFirst - StartIndex, 0);
    int to = std::min(Document->SelEnd - StartIndex, Length);
    if (to > from) Document->SelTextCounter->AddText(Text.data() + from, to - from);
  }
  int IndexOfSourcePos(int sourcePos, bool) override {
    int i = sourcePos - SourceStart;
    return i >= 0 && i < Length ? StartIndex + i : -1;
  }
  bool CaretPoint(TCanvas*, int index, int& x, int& y) override {
    // The index just past the last character is refused, so an empty section has no caret point.
    if (index < StartIndex || index >= StartIndex + Length) return false;
    x = (index - StartIndex) * 10;
    y = LayoutTop;
    return true;
  }
  int Left = 0, Right = 0;
};

inline std::string Dump(const TCellBasic& cell) {
  std::string out;
  for (const auto& s : cell.Sections) {
    out += "top=" + std::to_string(s->FlowTop) + " bottom=" + std::to_string(s->FlowBottom) +
           " index=" + std::to_string(s->StartIndex) + "+" + std::to_string(s->Length);
    if (auto* f = dynamic_cast<const TFixedSection*>(s.get()))
      out += " left=" + std::to_string(f->Left) + " right=" + std::to_string(f->Right);
    out += "\n";
  }
  return out;
}
