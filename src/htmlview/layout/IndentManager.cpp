/*
 * Records the bands that narrow lines on either side and answers how far a line may reach at a
 * given Y. Blocks push an indent and later pop it by the index they got, while floats are added
 * with a fixed bottom and stay until ClearAll. The limits heed ownerless entries and those of
 * CurrentOwner, so the owner has to be set before pushing or asking. Floats counts the ownerless
 * entries and must change with every push and pop, since the float queries return early when it is
 * 0.
 */
#include "IndentManager.h"

#include <algorithm>

namespace {
constexpr int FloatLeftSide = 5;
constexpr int FloatRightSide = 6;
}  // namespace

void IndentManager::ClearAll() {
  LeftList.clear();
  RightList.clear();
  Floats = 0;
  CurrentOwner = nullptr;
}

void IndentManager::ReleaseEmptyLists() {
  if (LeftList.empty()) LeftList.shrink_to_fit();
  if (RightList.empty()) RightList.shrink_to_fit();
}

// Recorded entries stay, and the owner is reset, so a caller sets CurrentOwner after this call.
void IndentManager::SetEdges(int leftEdge, int rightEdge) {
  LeftEdge = leftEdge;
  RightEdge = rightEdge;
  CurrentOwner = nullptr;
}

// The innermost edge wins. With LeftEdge 10 and applicable edges 0 and 50, the result is 60. The
// low start value lets negative edges count, and without a match the limit is LeftEdge itself.
int IndentManager::LeftLimit(int y) const {
  int x = -99999;
  bool found = false;
  for (const IndentRec& r : LeftList)
    if (Applies(r, y) && r.Edge > x) {
      x = r.Edge;
      found = true;
    }
  return (found ? x : 0) + LeftEdge;
}

// The smallest edge wins. Recorded edges are measured from LeftEdge, hence the sum, while the
// fallback RightEdge is already absolute.
int IndentManager::RightLimit(int y) const {
  int x = 99999;
  bool found = false;
  for (const IndentRec& r : RightList)
    if (Applies(r, y) && r.Edge < x) {
      x = r.Edge;
      found = true;
    }
  return found ? x + LeftEdge : RightEdge;
}

int IndentManager::FloatBottom() const {
  if (Floats == 0) return 0;
  int b = 0;
  for (const auto* list : {&LeftList, &RightList})
    for (const IndentRec& r : *list)
      if (!r.Owner) b = std::max(b, r.BottomY);
  return b;
}

// With left bottoms 40 and 90 the left level is 91. The start value -1 tells a side without
// floats, which gives 0, from one whose float ends at 0, which gives 1.
void IndentManager::ClearLevels(int& left, int& right) const {
  if (Floats == 0) {
    left = right = 0;
    return;
  }
  auto level = [](const TCompactVector<IndentRec>& list) {
    int b = -1;
    for (const IndentRec& r : list)
      if (!r.Owner) b = std::max(b, r.BottomY);
    return b < 0 ? 0 : b + 1;
  };
  left = level(LeftList);
  right = level(RightList);
}

// Only bottoms strictly below y count, because a band no longer covers its own BottomY. At y 50,
// left bottoms 40 and 80 and a right bottom 120 give 80.
int IndentManager::NextFloatEndY(int y) const {
  if (Floats == 0) return y;
  auto next = [y](const TCompactVector<IndentRec>& list, int& found) {
    bool any = false;
    for (const IndentRec& r : list)
      if (!r.Owner && r.BottomY > y && (!any || r.BottomY < found)) {
        found = r.BottomY;
        any = true;
      }
    return any;
  };
  int l = 0, r = 0;
  bool hasL = next(LeftList, l), hasR = next(RightList, r);
  if (hasL && hasR) return std::min(l, r);
  if (hasL) return l;
  if (hasR) return r;
  return y;
}

// The returned index is what PopLeft takes. It holds only while no earlier entry is removed, so
// nested indents have to be popped in reverse order.
int IndentManager::PushLeft(int x, int y) {
  LeftList.push_back({x, y, IndentForever, CurrentOwner});
  if (!CurrentOwner) ++Floats;  // no owner: it narrows every line, as a float does
  return static_cast<int>(LeftList.size()) - 1;
}

int IndentManager::PushRight(int x, int y) {
  RightList.push_back({x, y, IndentForever, CurrentOwner});
  if (!CurrentOwner) ++Floats;  // no owner: it narrows every line, as a float does
  return static_cast<int>(RightList.size()) - 1;
}

// An index outside the list is ignored. Floats pushed after the indent stay and move down one
// place. The owner is read before the erase, while the entry still exists.
void IndentManager::Pop(TCompactVector<IndentRec>& list, int index) {
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  if (!list[index].Owner) --Floats;
  list.erase(list.begin() + index);
}

void IndentManager::PopLeft(int index) { Pop(LeftList, index); }

void IndentManager::PopRight(int index) { Pop(RightList, index); }

void IndentManager::PlaceFloatingImage(int y, TFloatPlacement* image) {
  if (!image) return;
  const int w = image->Width + image->HSpaceLeft + image->HSpaceRight;
  const int bottom = y + image->Height + image->VSpaceTop + image->VSpaceBottom;
  if (image->Side == TFloatPlacement::Left) {
    // The limit is read before the push, or the float would be narrowed by itself. With LeftEdge
    // and limit 10, width 100 and 5 of space on each side, Indent is 5 and the edge 110, so lines
    // beside it start at 120.
    int l = LeftLimit(y);
    image->Indent = l + image->HSpaceLeft - LeftEdge;
    PushFloat(LeftList, {l + w - LeftEdge, y, bottom, nullptr});
  } else if (image->Side == TFloatPlacement::Right) {
    int r = RightLimit(y);
    PushFloat(RightList, {r - w, y, bottom, nullptr});
    image->Indent = r + image->HSpaceLeft - w;
  }
}

// Any other side value records nothing.
void IndentManager::ReserveFloat(int y, int x, int side, int height) {
  if (side == FloatLeftSide)
    PushFloat(LeftList, {x - LeftEdge, y, y + height, nullptr});
  else if (side == FloatRightSide)
    PushFloat(RightList, {RightLimit(y) - x, y, y + height, nullptr});
}
