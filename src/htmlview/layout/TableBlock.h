#pragma once
// The blocks around a table: TTableBlock turns the TABLE element's
// attributes into block behaviour (wanted width, alignment, floating, the
// outer 3-D frame, a fill colour) and holds the table as the only section
// of its content; TTableAndCaptionBlock holds a table block together with
// the block of its CAPTION, the caption above or below the table.
#include <memory>
#include <string>

#include "Blocks.h"
#include "Table.h"

class TTableBlock : public TBlock {
public:
  // Takes the table into the block's content. props are the TABLE
  // element's properties; attributes may be null.
  TTableBlock(TSectionList* document, TAttributeList* attributes, std::unique_ptr<ThtmlTable> table,
              TCellBasic* ownerCell, TProperties& props);
  TTableBlock(TSectionList* document, const TTableBlock& source);

  ThtmlTable* Table;  // owned by the content cell
  int TableWidthAttr = 0;  // pixels, or tenths of a percent when TableWidthIsPercent
  bool TableWidthIsPercent = false;
  TColor AttrFillColor = clNone;
  bool AttrHasFill = false;
  int HSpace = 0, VSpace = 0;
  bool InCaptionBlock = false;
  bool TableFrame = false;  // the block's border is the table's raised 3-D frame
  uint8_t TableAlign = 0;   // 0 none, 2 center, 3 right
  int IndentShift = 0;

  // Left and right padding and border widths (the box values settled
  // without a width to refer to).
  int PaddingAndBorder();

  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override;
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override;
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) override;
  void MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) override;
  void RegisterPosition() override;
  void PaintBorder(TCanvas& canvas, const TRect& outer, const TRect& inner) override;
  int ResolveWidth(TCanvas& canvas, int availWidth, int availHeight, int autoTally) override;

protected:
  bool MovesToNextPage(const TRect& clip) override;

private:
  // The table block's own margin, padding and border of one side
  // (0 left, 1 right).
  int SideExtra(int side) const;
};

class TTableAndCaptionBlock : public TBlock {
public:
  // Uses tableBlock (not owned until the parser adds it to the content).
  TTableAndCaptionBlock(TSectionList* document, TTableBlock* tableBlock, TAttributeList* attributes,
                        TCellBasic* ownerCell, TProperties& props);
  TTableAndCaptionBlock(TSectionList* document, const TTableAndCaptionBlock& source);

  bool CaptionOnTop = true;  // the caption is the content's first section
  TTableBlock* TableBlock;
  TBlock* CaptionBlock = nullptr;
  uint8_t TableAlign = 0;
  std::string TableId;

  // The caption's block; the table block learns it is in a caption block.
  void SetCaption(TBlock* block);
  // The table's id names this block in the document's name table.
  void RegisterId();

  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override;
  void MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) override;
  int ResolveWidth(TCanvas& canvas, int availWidth, int availHeight, int autoTally) override;
  int IndexOfSourcePos(int sourcePos, bool previous) override;
};
