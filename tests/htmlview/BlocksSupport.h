#pragma once
// A document built the way the element parser builds blocks: elements are
// opened on a style stack (default sheet plus the test's own sheet), each
// block made from the top properties and added to the current cell, whose
// content it then becomes. Dump() writes the box geometry of every block.
#include <memory>
#include <string>

#include "BodyBlocks.h"
#include "LayoutSupport.h"
#include "StyleTestDoc.h"
#include "TestCanvas.h"

// A line of text that, like the text sections, records its baseline where
// the document asks for the first one and marks the printed page as used.
class TLineSection : public TFixedSection {
public:
  using TFixedSection::TFixedSection;
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override {
    int h = TFixedSection::Layout(canvas, x, y, originX, originY, availWidth, availHeight, blockHeight, indents,
                                  neededWidth, cursor);
    if (int* request = Document->FirstBaselineRequest; request && *request == 0) *request = y + FlowHeight - 4;
    return h;
  }
  int MinWidth = -1;  // the narrowest it breaks down to; -1: Width
  void MeasureWidths(TCanvas&, int& minWidth, int& maxWidth) override {
    minWidth = MinWidth < 0 ? Width : MinWidth;
    maxWidth = Width;
  }
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) override {
    const int top = LayoutTop - Document->YOff;
    if (top < clip.Bottom && top + FlowHeight > clip.Top) Document->PageEmpty = false;
    return TFixedSection::Paint(canvas, clip, indents, x, originX, originY);
  }
};

struct TBlockDoc {
  explicit TBlockDoc(const std::string& css = "") : Styles(css) {}
  TStyleTestDoc Styles;
  TSectionList Doc;
  TCellBasic* Cell = &Doc;
  TTestCanvas Canvas;

  // Opens an element and its block; style is the STYLE attribute's text.
  TBlock& Open(const std::string& tag, const std::string& style = "", const std::string& cls = "") {
    TProperties& props = Styles.Push(tag, cls, "", "", style);
    return Add(std::make_unique<TBlock>(&Doc, nullptr, Cell, props));
  }
  template <class T>
  T& Add(std::unique_ptr<T> block) {
    T& b = *block;
    Cell->Add(std::move(block), 0);
    Cell = b.ContentCell.get();
    return b;
  }
  // A block holding one line of text: Open, Text and Close.
  TBlock& Block(const std::string& tag, const std::string& style = "", int height = 20, int width = 50,
                std::u16string text = u"text") {
    TBlock& b = Open(tag, style);
    Text(height, width, std::move(text));
    Close();
    return b;
  }
  void Close() {
    Styles.Pop();
    auto* block = Cell->HostBlock;
    Cell = block->ParentCell;
  }
  // A line of text of the given height and width in the current cell.
  TLineSection& Text(int height = 20, int width = 50, std::u16string text = u"text") {
    auto s = std::make_unique<TLineSection>(&Doc, height, std::move(text), 0);
    s->Width = width;
    TLineSection& r = *s;
    Cell->Add(std::move(s), 0);
    return r;
  }
  int Layout(int width = 600) {
    int needed = 0, cursor = 0;
    return Doc.LayoutContent(Canvas, 0, width, 0, 0, needed, cursor);
  }
  // Paints the canvas rows top .. bottom of the document; answers the calls.
  std::string Paint(int top = 0, int bottom = 1000, int width = 600) {
    Canvas.Calls.clear();
    Doc.SetTopOffset(top);
    Doc.PaintContent(Canvas, Rect(0, 0, width, bottom - top), width, 0, 0, 0, 0);
    return Canvas.Dump();
  }
};

// One line per block, nested blocks indented: the tag, its flow range,
// its content box (x, top, width, inner bottom) and its paint bottom.
inline void DumpBlocks(const TCellBasic& cell, std::string& out, int depth) {
  for (const auto& s : cell.Sections) {
    const auto* b = dynamic_cast<const TBlock*>(s.get());
    if (!b) continue;
    out += std::string(2 * depth, ' ') + b->TagAndClass + " flow=" + std::to_string(b->FlowTop) + ".." +
           std::to_string(b->FlowBottom) + " content=" + std::to_string(b->InnerLeft) + "," +
           std::to_string(b->AnchorTop) + " w=" + std::to_string(b->ContentWidth) + " inner=" +
           std::to_string(b->InnerBottom) + " paint=" + std::to_string(b->PaintBottom) + "\n";
    DumpBlocks(*b->ContentCell, out, depth + 1);
  }
}
inline std::string DumpBlocks(const TCellBasic& cell) {
  std::string out;
  DumpBlocks(cell, out, 0);
  return out;
}
