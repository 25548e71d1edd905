#pragma once
// Tables built by hand for layout tests: cells whose content is a section
// of given minimum and maximum width and height, attributes from text
// ("WIDTH=50% COLSPAN=2"), and a text dump of the laid-out grid.
#include <cctype>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "Attributes.h"
#include "SectionList.h"
#include "Table.h"
#include "TestCanvas.h"

// Content that needs MinWidth to MaxWidth pixels and is Height high
// whatever the width; it records where it was laid out and painted.
class TSizedSection : public TSectionBase {
public:
  TSizedSection(TSectionList* document, int minWidth, int maxWidth, int height)
      : TSectionBase(document), MinWidth(minWidth), MaxWidth(maxWidth) {
    FlowHeight = height;
  }
  int MinWidth, MaxWidth;
  int LaidWidth = 0, PaintedX = 0;
  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override {
    return std::make_unique<TSizedSection>(document, MinWidth, MaxWidth, FlowHeight);
  }
  void MeasureWidths(TCanvas&, int& minWidth, int& maxWidth) override {
    minWidth = MinWidth;
    maxWidth = MaxWidth;
  }
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override {
    LaidWidth = availWidth;
    int h = TSectionBase::Layout(canvas, x, y, originX, originY, availWidth, availHeight, blockHeight, indents,
                                 neededWidth, cursor);
    Length = 1;
    ++cursor;
    return h;
  }
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) override {
    PaintedX = x;
    canvas.TextOut(x, LayoutTop - Document->YOff, "c");
    return TSectionBase::Paint(canvas, clip, indents, x, originX, originY);
  }
};

// "NAME=value NAME" as attributes; a value without "=" is an attribute
// without value.
inline TAttributeList MakeAttributes(const std::string& text) {
  TAttributeList list;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    TAttribute a;
    const size_t eq = item.find('=');
    a.Name = item.substr(0, eq);
    std::string upper = a.Name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    a.Symbol = LookupAttribute(upper);
    if (eq != std::string::npos) {
      a.Value = item.substr(eq + 1);
      a.Number = std::atoi(a.Value.c_str());
    }
    list.Add(a);
  }
  return list;
}

struct TTableFixture {
  TSectionList Doc;
  ThtmlTable* Table = nullptr;
  TTestCanvas Canvas;

  explicit TTableFixture(const std::string& tableAttributes = "CELLPADDING=0 CELLSPACING=0") {
    TAttributeList a = MakeAttributes(tableAttributes);
    auto t = std::make_unique<ThtmlTable>(&Doc, nullptr, &a);
    Table = t.get();
    Doc.Add(std::move(t), 0);
  }
  TCellList& Row(const std::string& attributes = "") {
    TAttributeList a = MakeAttributes(attributes);
    Table->AddRow(std::make_unique<TCellList>(&a, nullptr));
    return *Table->Rows.back();
  }
  // A cell of content minW..maxW wide and h high in the last row.
  TCellObj& Cell(int minW, int maxW, int h = 10, const std::string& attributes = "",
                 const TProperties* props = nullptr) {
    TAttributeList a = MakeAttributes(attributes);
    auto c = std::make_unique<TCellObj>(&Doc, props, &a, cvaMiddle);
    c->Content->Add(std::make_unique<TSizedSection>(&Doc, minW, maxW, h), 0);
    TCellObj& ref = *c;
    Table->Rows.back()->Add(std::move(c));
    return ref;
  }
  // Lays the table out alone in width (with the given height for it).
  int Layout(int width, int availHeight = 0) {
    IndentManager indents;
    indents.SetEdges(0, width);
    indents.AreaWidth = width;
    int needed = 0, cursor = 0;
    return Table->Layout(Canvas, 0, 0, 0, 0, width, availHeight, 0, indents, needed, cursor);
  }
  std::string Widths() const {
    std::string s;
    for (int w : Table->ColumnWidths) s += (s.empty() ? "" : ",") + std::to_string(w);
    return s;
  }
  std::string Heights() const {
    std::string s;
    for (auto& r : Table->Rows) s += (s.empty() ? "" : ",") + std::to_string(r->LaidHeight);
    return s;
  }
  // One line per row: each place as "cell(span w x h)" or "-" for a filler.
  std::string Grid() const {
    std::string s;
    for (auto& r : Table->Rows) {
      for (auto& c : r->Cells) {
        if (!c || c->IsFiller()) {
          s += "- ";
          continue;
        }
        s += std::to_string(c->ColumnSpan) + "x" + std::to_string(c->RowSpanCount) + " ";
      }
      s += "\n";
    }
    return s;
  }
};
