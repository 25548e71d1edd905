#pragma once
// Block boxes: margins (collapsed between neighbours when the block is
// made), borders, padding, width and height with "auto", floats and
// clearing, relative and absolute positioning, z-index, visibility,
// "display: none", "overflow: hidden", a background colour and a tiled
// background picture, and the page-break properties used when printing.
//
// A block is a section (Sections.h) that holds its content in a TBlockCell.
// Its box values are recomputed from the raw properties at every measure
// and layout, except the two vertical margins, which are resolved and
// collapsed once, when the parser makes the block (the block before it in
// its cell has then just been finished).
#include <memory>
#include <string>
#include <vector>

#include "SectionList.h"
#include "StyleProperties.h"

class TAttributeList;
class TBitmap;
class TBlock;

// The content of a block. It lays its sections out at the block's content
// X against the enclosing cell's indent manager (an absolutely positioned
// block lends it one of its own) and records, for the block, the bottom of
// the sections in the flow, their top and the lowest painted Y
// (ContentBottom, ContentTop, DrawBottom).
class TBlockCell : public TCellBasic {
public:
  TBlockCell(TSectionList* document, TBlock* owner);
  TBlockCell(TSectionList* document, TBlock* owner, const TBlockCell& source);

  // Lays the sections out one below the other from (x, y); scrollWidth
  // becomes the widest extent they need (width itself for a block that
  // clips its overflow). Returns the sum of their heights.
  int DoLayout(TCanvas& canvas, int x, int y, int originX, int originY, int width, int availHeight,
               int blockHeight, int& scrollWidth, int& cursor);
  int LayoutContent(TCanvas& canvas, int y, int width, int availHeight, int blockHeight, int& neededWidth,
                    int& cursor) override;
};

// The raw box properties of a block (the style's values before they are
// resolved against a width). Blocks with the same ones share one copy, for
// a long report has thousands of paragraphs and tables with a few dozen
// different sets; a block that changes a value first gets a copy of its own.
class TSharedBoxProps {
public:
  TSharedBoxProps();
  explicit TSharedBoxProps(std::shared_ptr<TBoxProps> props) : Props(std::move(props)) {}
  const TPropValue& operator[](size_t index) const { return (*Props)[index]; }
  operator const TBoxProps&() const { return *Props; }
  void Set(size_t index, TPropValue value);

private:
  std::shared_ptr<TBoxProps> Props;
};

// Position kinds, float sides, clear sides and visibility of a block.
enum TPositionKind : uint8_t { posStatic = 0, posAbsolute = 1, posRelative = 2 };
enum TFloatSide : uint8_t { floatNone = 0, floatLeft = 5, floatRight = 6 };
enum TClearSide : uint8_t { clearNone = 0, clearLeft = 1, clearRight = 2, clearBoth = 3 };
enum TVisibleState : uint8_t { visHidden = 1, visVisible = 2 };

class TBlock : public TSectionBase {
public:
  // The block of an element whose properties are props (the top of the
  // parser's property stack), to be added to ownerCell; attributes may be
  // null. Collapses the new block's top margin with the bottom margin of
  // the block that ends ownerCell (which becomes 0).
  TBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* ownerCell, TProperties& props);
  // The print copy.
  TBlock(TSectionList* document, const TBlock& source);
  ~TBlock() override;

  // The top of the block painted just before this one when that block
  // avoids a page break after itself and does not start the page (see
  // TSectionList::KeepWithNextTop), else INT_MAX: a block that moves to the
  // next page ends the page there instead.
  int KeptBlockTop() const;

  TBoxValues BoxValues{};
  std::unique_ptr<TBlockCell> ContentCell;
  int EmHeight = 0, ExHeight = 0;
  uint8_t BorderKind = 0;  // border-style as a style number; 0 absent or none
  uint8_t FloatSide = floatNone;
  uint8_t ClearSide = clearNone;
  TBackgroundPosition BackgroundPosition;
  uint8_t PositionKind = posStatic;
  uint8_t VisibleState = visVisible;
  bool BottomMarginIsDefault = false;
  bool PageBreakBefore = false, PageBreakAfter = false, PageKeepTogether = false;
  bool AvoidBreakAfter = false;  // printed on the page of the block after it (see KeepWithNextTop)
  bool NotDisplayed = false;
  bool ClipOverflow = false;
  uint8_t Alignment = 1;  // 1 left, 2 center, 3 right
  TSharedBoxProps BoxProps;
  TCellBasic* ParentCell = nullptr;
  std::string TagAndClass;  // "p." for a paragraph without class
  int ContentWidth = 0;
  int ClearOffset = 0;
  int ContentOffset = 0;
  // The background picture's source ("" without one; cleared when the
  // picture fails to load), the picture (made at the first layout that
  // shows pictures), its tile (a picture one pixel wide or high
  // widened first, so fewer copies are drawn) and the tile's mask (null
  // for an opaque picture).
  std::string BackgroundSource;
  std::unique_ptr<TImageObj> BackgroundImage;
  bool TilesPending = false;
  std::unique_ptr<TBitmap> TileBitmap;
  std::shared_ptr<TBitmap> MaskBitmap;
  bool TilesOpaque = false;
  int TopOffset = 0, LeftOffset = 0;
  std::vector<TSectionBase*> DrawOrder;  // the content in paint order; not owned
  int InnerBottom = 0;
  std::string TitleText;
  TRect TitleRect;
  IndentManager* SavedIndents = nullptr;
  std::unique_ptr<IndentManager> OwnIndents;  // absolutely positioned blocks only
  // The last measurement, kept for the rest of the layout (the document's
  // LayoutCount) when its content's widths are fixed: every block an
  // ancestor measured would otherwise measure its whole content again at
  // its own layout, which costs the depth times the size for deep nesting.
  struct TMeasured {
    int Layout = -1;  // LayoutCount when kept; -1 none
    bool Fixed = false;
    bool HasContent = false;  // the content was measured (not clipped to a width)
    int Min = 0, Max = 0, ContentMin = 0, ContentMax = 0;
  } Measured;

  // Convenience readers of the box values.
  int MarginTop() const { return BoxValues[piMarginTop]; }
  int MarginBottom() const { return BoxValues[piMarginBottom]; }
  bool IsAbsolute() const { return PositionKind == posAbsolute; }
  // A table block or a table with its caption.
  bool IsTableKind() const { return Kind == bkTable || Kind == bkTableAndCaption; }

  // The section protocol.
  std::unique_ptr<TSectionBase> CreateCopy(TSectionList* document) const override;
  void CopyToBuffer() override;
  int Layout(TCanvas& canvas, int x, int y, int originX, int originY, int availWidth, int availHeight,
             int blockHeight, IndentManager& indents, int& neededWidth, int& cursor) override;
  int Paint(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX, int originY) override;
  unsigned HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target, TFormControlObj*& control,
                   std::string& title) override;
  bool HitImage(int x, int y, TImageObj*& image, int& imageX, int& imageY) override;
  int CursorAt(TCanvas& canvas, int x, int y, int& caretX, int& caretY, int& caretHeight, bool& inText) override;
  int FindText(int from, const WideString& text, bool matchCase) override;
  int FindTextBack(int from, const WideString& text, bool matchCase) override;
  int SourcePosOf(int index) override;
  int IndexOfSourcePos(int sourcePos, bool previous) override;
  bool CaretPoint(TCanvas* canvas, int index, int& x, int& y) override;
  bool CharAt(int index, char16_t& ch, TSectionBase*& owner) override;
  void MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) override;
  bool WidthsAreFixed() const override { return Measured.Fixed; }
  void RegisterPosition() override;
  int DropLastBottomMargin() override;

  // The two operations blocks add.
  virtual void PaintBorder(TCanvas& canvas, const TRect& outer, const TRect& inner);
  // Resolves width and side margins in availWidth; autoTally counts the
  // "auto" among width and the side margins. Returns ContentWidth.
  virtual int ResolveWidth(TCanvas& canvas, int availWidth, int availHeight, int autoTally);

protected:
  // Which descendants skip parts of the construction: the body and a table
  // with its caption take no background picture of their own; table blocks
  // keep their margins uncollapsed.
  enum TBlockKind { bkPlain, bkBody, bkTable, bkTableAndCaption };
  TBlockKind Kind = bkPlain;
  // Set by the last paint that drew the box, with the X it was drawn at.
  bool BoxPainted = false;
  int PaintedX = 0;
  TBlock(TSectionList* document, TAttributeList* attributes, TCellBasic* ownerCell, TProperties& props,
         TBlockKind kind);

  // The box values (but the vertical margins) from BoxProps at these bases;
  // answers the number of "auto" among width and the side margins.
  int ComputeBoxValues(int baseWidth, int baseHeight);
  // ClipOverflow stays true only for a given width above 20 pixels.
  void CheckClipOverflow();
  // The content's widths: measured, or kept from this layout's first
  // measurement when nothing in the content can change them.
  void MeasureContent(TCanvas& canvas, int& contentMin, int& contentMax);
  // How far "clear" moves the block down at document Y y.
  int ClearDistance(const IndentManager& indents, int y) const;
  // Inserts the content's sections into DrawOrder by ascending StackOrder.
  void BuildDrawOrder();
  // Paints the sections of DrawOrder.
  void PaintDrawOrder(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int originX,
                      int originY);
  // Paints background, content and border with the block at (x, y).
  void PaintBox(TCanvas& canvas, const TRect& clip, IndentManager& indents, int x, int y, int originX,
                int originY);
  // True when printing puts this block on the next page (it then paints
  // nothing now).
  bool DeferToNextPage(const TRect& clip);
  // The same question for a block without page-break settings; table
  // blocks answer it from their rows. Any other block moves only where it
  // follows a block kept with it (KeptBlockTop) and its first line does
  // not fit on the page: the page then ends above that block.
  virtual bool MovesToNextPage(const TRect& clip);
  // The document Y where the block's first line of text ends (its bottom
  // when it holds no text).
  int FirstLineBottom() const;
  // Border and padding widths of both sides.
  int HorizontalExtras() const;
  void PaintBackground(TCanvas& canvas, const TRect& clip, const TRect& padding);
  // Makes the tile picture; false when there is none to make.
  bool BuildTiles();
  // Draws the tiles over the visible rows of the padding box.
  void PaintTiles(TCanvas& canvas, const TRect& clip, const TRect& padding);
  void DropBackgroundImage();
  // Collapses the top margin with the bottom margin of the block before
  // this one in ownerCell.
  void CollapseMargins(TCellBasic* ownerCell, bool topIsDefault);

private:
  void Construct(TAttributeList* attributes, TCellBasic* ownerCell, TProperties& props);
};

// Where background tiles go: the start of one axis for a padding box of
// extent `box` and a picture of extent `picture` (clamped to -picture ..
// box), and the tile origins along it.
int BackgroundStart(const TBackgroundAxis& axis, int box, int picture);
std::vector<int> BackgroundTileOrigins(const TBackgroundAxis& axis, int box, int picture);
