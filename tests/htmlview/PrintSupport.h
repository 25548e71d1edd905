#pragma once
// Test sections for printing: a line of text of fixed height that keeps
// itself whole across page ends, as text lines do, and a parser that makes
// a document of them.
#include <string>
#include <vector>

#include "SectionList.h"

class TLineSection : public TSectionBase {
public:
  TLineSection(TSectionList* document, int height, std::string text, int width = 0)
      : TSectionBase(document), Text(std::move(text)), Width(width) {
    FlowHeight = height;
  }
  std::string Text;
  int Width;  // the width it needs

  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override {
    return std::make_unique<TLineSection>(document, FlowHeight, Text, Width);
  }
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override {
    const int h = TSectionBase::Layout(canvas, x, y, originX, originY, availWidth, availHeight, blockHeight,
                                       indents, neededWidth, cursor);
    neededWidth = Width;
    return h;
  }
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager&, int x, int, int) override {
    TSectionList& doc = *Document;
    const int bottom = LayoutTop + FlowHeight;
    if (doc.Printing) {
      const int pageHeight = clip.Height();
      if (bottom > doc.PageBottom && FlowHeight < pageHeight && !doc.PageCut) {
        if (LayoutTop < doc.PageBottom) doc.PageBottom = LayoutTop;  // the page ends above the line
        return bottom;
      }
      if (bottom - 1 <= clip.Top + doc.YOff) return bottom;  // above the page
    }
    if (!doc.MeasureOnly) canvas.TextOut(x, LayoutTop - doc.YOff, Text);
    doc.PageEmpty = false;
    return bottom;
  }
};

// "Line 00001" .. with n lines.
inline std::string LineText(int i) {
  std::string n = std::to_string(i);
  return "Line " + std::string(5 - n.size(), '0') + n;
}

// A document of count lines of the given height.
inline void AddLines(TSectionList& root, int count, int height) {
  for (int i = 1; i <= count; ++i) root.Add(std::make_unique<TLineSection>(&root, height, LineText(i)), 0);
}
