#pragma once
// The section protocol. A laid-out document is a tree of sections: block
// boxes, runs of text, tables, rules and page breaks all derive from
// TSectionBase and answer one set of operations (lay out, paint, hit-test,
// find text, map cursor positions, copy the selection). A list of sections
// is a TCellBasic: the document root, the content of every block and of
// every table cell.
//
// Coordinates are integer document pixels: Y from the top of the document,
// X from the left edge of the enclosing cell. Painting subtracts the root's
// YOff (the scroll position or the top of the printed page) to get canvas Y.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Canvas.h"
#include "CodePages.h"
#include "CompactVector.h"
#include "IndentManager.h"
#include "NameList.h"

class TSectionList;
class TUrlTarget;
class TFormControlObj;
class TImageObj;
class TBlock;

// What lies at a point (HitLink's answer): bits of these.
enum THitFlags : unsigned { hitLink = 1, hitControl = 2, hitTitle = 4 };

inline constexpr int NotLaidOut = 999999999;

class TSectionBase : public TIDObject {
public:
  explicit TSectionBase(TSectionList* document) : Document(document) {}
  // The copy constructor of printing: the layout fields that stay valid.
  TSectionBase(TSectionList* document, const TSectionBase& source);

  TBlock* HostBlock = nullptr;
  TSectionList* Document;
  int FlowHeight = 0;
  int PaintHeight = 0;
  int StartIndex = 0;
  int Length = 0;
  int StackOrder = 0;
  int AnchorTop = NotLaidOut;
  int FlowBottom = 0;
  int InnerLeft = 0;
  int FlowTop = 0;
  int PaintBottom = 0;
  int LayoutTop = 0;

  int AnchorY() override { return AnchorTop; }
  // A copy of this section belonging to document (printing copies a whole
  // document).
  virtual std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const;
  // Appends the part inside the document's selection to its text collector.
  virtual void CopyToBuffer() {}
  // Lays the section out at (x, y) in availWidth; returns the vertical
  // space taken, sets neededWidth to the widest extent needed and advances
  // cursor by the section's length.
  virtual int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
                     int blockHeight, IndentManager& indents, int& neededWidth, int& cursor);
  // Paints; returns the document Y below the section.
  virtual int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY);
  virtual unsigned HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target,
                           TFormControlObj*& control, std::string& title);
  virtual bool HitImage(int x, int y, TImageObj*& image, int& imageX, int& imageY);
  virtual int CursorAt(TCanvas& canvas, int x, int y, int& caretX, int& caretY, int& caretHeight, bool& inText);
  virtual int FindText(int from, const WideString& text, bool matchCase);
  virtual int FindTextBack(int from, const WideString& text, bool matchCase);
  virtual int SourcePosOf(int index);
  virtual int IndexOfSourcePos(int sourcePos, bool previous);
  // canvas may be null (a name's anchor asks without one).
  virtual bool CaretPoint(TCanvas* canvas, int index, int& x, int& y);
  virtual bool CharAt(int index, char16_t& ch, TSectionBase*& owner);
  virtual void MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth);
  // True when MeasureWidths answers the same until the content changes:
  // nothing in the section (a picture, a control, a table) takes its size
  // later.
  virtual bool WidthsAreFixed() const { return false; }
  virtual void RegisterPosition();

  // Hooks of the lists: called when the section is added to a list; true
  // when it turned out empty and is to be dropped (finished text without
  // characters, anchors or clearing).
  virtual bool FinishForList(int endPos);
  // -1 when the section is not a block in the flow; else 1 when its bottom
  // margin was the default paragraph spacing and became 0, 0 when not.
  virtual int DropLastBottomMargin() { return -1; }
};

// A tag name held once for the whole program: cells and blocks are many,
// their tags few.
class TTagName {
public:
  TTagName() = default;
  TTagName& operator=(const std::string& name);
  const std::string& Text() const;
  bool operator==(std::string_view name) const { return Text() == name; }

private:
  const std::string* Name = nullptr;
};

class TCellBasic {
public:
  explicit TCellBasic(TSectionList* document) : Document(document) {}
  TCellBasic(TSectionList* document, const TCellBasic& source);
  virtual ~TCellBasic() = default;
  TCellBasic(const TCellBasic&) = delete;
  TCellBasic& operator=(const TCellBasic&) = delete;

  TCompactVector<std::unique_ptr<TSectionBase>> Sections;
  TSectionList* Document;
  IndentManager* Indents = nullptr;
  TTagName HostTag;
  TBlock* HostBlock = nullptr;
  int StartY = 0;
  int StartIndex = 0;
  int Length = 0;
  int ContentBottom = 0, ContentTop = 0, DrawBottom = 0;

  int Count() const { return static_cast<int>(Sections.size()); }
  // Takes section (ignores null); a section that FinishForList drops is
  // freed instead.
  void Add(std::unique_ptr<TSectionBase> section, int endPos);
  bool DropLastBottomMargin();
  void Clear() { Sections.clear(); }

  virtual int LayoutContent(TCanvas& canvas, int y, int width, int availHeight, int blockHeight, int& neededWidth,
                            int& cursor);
  virtual void MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth);
  virtual int PaintContent(TCanvas& canvas, const TRect& clip, int clipWidth, int x, int y, int originX,
                           int originY);
  virtual unsigned HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target,
                           TFormControlObj*& control, std::string& title);

  bool HitImage(int x, int y, TImageObj*& image, int& imageX, int& imageY);
  int CursorAt(TCanvas& canvas, int x, int y, int& caretX, int& caretY, int& caretHeight, bool& inText);
  int FindText(int from, const WideString& text, bool matchCase);
  int FindTextBack(int from, const WideString& text, bool matchCase);
  int SourcePosOf(int index);
  int IndexOfSourcePos(int sourcePos, bool previous);
  bool CaretPoint(TCanvas* canvas, int index, int& x, int& y);
  bool CharAt(int index, char16_t& ch, TSectionBase*& owner);
  void RegisterPosition();
  void CopyToBuffer();

protected:
  static bool Covers(const TSectionBase& s, int y) { return s.FlowTop <= y && y < s.PaintBottom; }
};
