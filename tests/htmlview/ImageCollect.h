#pragma once
// Test helper: the image objects of a laid-out document.

#include <vector>

#include "Blocks.h"
#include "ImageObj.h"
#include "TextSection.h"

// Appends every image object of a laid-out document to out, in document
// order.
inline void CollectImages(const TCellBasic& cell, std::vector<TImageObj*>& out) {
  for (const auto& s : cell.Sections) {
    if (auto* text = dynamic_cast<TSection*>(s.get()))
      for (const auto& p : text->Pictures().Items)
        if (auto* image = dynamic_cast<TImageObj*>(p.get())) out.push_back(image);
    if (auto* block = dynamic_cast<TBlock*>(s.get()); block && block->ContentCell)
      CollectImages(*block->ContentCell, out);
  }
}

// Every image object of a laid-out document, in document order.
inline std::vector<TImageObj*> ImagesOf(const TCellBasic& cell) {
  std::vector<TImageObj*> images;
  CollectImages(cell, images);
  return images;
}
