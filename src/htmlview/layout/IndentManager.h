#pragma once
// The float and indent manager of a cell being laid out. For each side it
// keeps vertical bands in which lines are narrowed: the content edges of
// nested blocks (which carry their block as owner and are seen only while
// that block's content is laid out) and the rectangles of floating images
// and blocks (no owner: every line sees them). Text asks it where a line
// may start and end at a document Y and where the next float ends.
#include <vector>

#include "CompactVector.h"

class TFloatingImage;

struct IndentRec {
  int Edge = 0;           // relative to LeftEdge when recorded
  int TopY = 0;           // band covers TopY <= Y < BottomY
  int BottomY = 0;
  const void* Owner = nullptr;  // null for floats
};

// A picture floating in the text, as the manager places it.
struct TFloatPlacement {
  enum TSide { None, Left, Right };
  TSide Side = None;
  int Width = 0, Height = 0;
  int HSpaceLeft = 0, HSpaceRight = 0, VSpaceTop = 0, VSpaceBottom = 0;
  int Indent = 0;  // out: X inside the line area
};

inline constexpr int IndentForever = 9999999;  // bottom of an indent that lasts until popped

class IndentManager {
public:
  int AreaWidth = 0;
  int PaintWidth = 0;
  TCompactVector<IndentRec> LeftList, RightList;
  const void* CurrentOwner = nullptr;
  int LeftEdge = 0;
  int RightEdge = 0;

  void ClearAll();
  // Frees the storage of a list that holds nothing.
  void ReleaseEmptyLists();
  void SetEdges(int leftEdge, int rightEdge);
  int LeftLimit(int y) const;
  int RightLimit(int y) const;
  // Bottom of the lowest float; 0 without floats.
  int FloatBottom() const;
  // One below the lowest float of each side; 0 for a side without floats.
  void ClearLevels(int& left, int& right) const;
  // The next Y below y at which a float ends; y when none does.
  int NextFloatEndY(int y) const;
  int PushLeft(int x, int y);
  int PushRight(int x, int y);
  void PopLeft(int index);
  void PopRight(int index);
  void PlaceFloatingImage(int y, TFloatPlacement* image);
  // side 5: a block floating left (x its right margin edge); side 6: one
  // floating right (x its total width).
  void ReserveFloat(int y, int x, int side, int height);

private:
  // Entries of both lists without an owner. Deep nesting leaves an entry of
  // every enclosing block in the lists; the questions about floats alone
  // need not walk them when there are none.
  int Floats = 0;
  // (The owner first: most entries a line meets belong to enclosing blocks.)
  bool Applies(const IndentRec& r, int y) const {
    return (r.Owner == CurrentOwner || r.Owner == nullptr) && r.TopY <= y && y < r.BottomY;
  }
  void PushFloat(TCompactVector<IndentRec>& list, const IndentRec& r) {
    list.push_back(r);
    ++Floats;
  }
  void Pop(TCompactVector<IndentRec>& list, int index);
};
