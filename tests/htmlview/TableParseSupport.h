#pragma once
// Walking a parsed document for tests: every section, through blocks and
// table cells, and the tables among them.
#include <functional>
#include <vector>

#include "Blocks.h"
#include "SectionList.h"
#include "Table.h"
#include "TableBlock.h"

// Every section below cell, depth first, with its nesting depth.
inline void Walk(TCellBasic& cell, const std::function<void(TSectionBase&, int)>& visit, int depth = 0) {
  for (auto& s : cell.Sections) {
    visit(*s, depth);
    if (auto* b = dynamic_cast<TBlock*>(s.get())) Walk(*b->ContentCell, visit, depth + 1);
    if (auto* t = dynamic_cast<ThtmlTable*>(s.get()))
      for (auto& row : t->Rows)
        for (auto& c : row->Cells)
          if (c && c->Content) Walk(*c->Content, visit, depth + 1);
  }
}

// Every table of the document, tables in cells too.
inline std::vector<ThtmlTable*> Tables(TSectionList& root) {
  std::vector<ThtmlTable*> found;
  Walk(root, [&](TSectionBase& s, int) {
    if (auto* t = dynamic_cast<ThtmlTable*>(&s)) found.push_back(t);
  });
  return found;
}
