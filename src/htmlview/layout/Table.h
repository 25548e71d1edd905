#pragma once
// HTML tables: the table section (ThtmlTable), its rows (TCellList) and its
// cells (TCellObj, content in a TCellObjCell). The table resolves column
// and row spans, measures every column's minimum and maximum width, shares
// the width it is given over the columns (by pixel widths or by
// percentages), finds the row heights, places and paints the cells, and
// when printing keeps rows whole across page ends and repeats header and
// footer rows on every page.
//
// The table sits in a table block (TableBlock.h), which gives it its width
// (FixedWidth), margins, alignment and outer frame; the table's own X is
// the one its block paints it at.
//
// Widths in the cells and columns: pixels, or tenths of a percent when the
// matching "IsPercent" flag is set. Layout works in document pixels.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Colors.h"
#include "Interned.h"
#include "SectionList.h"
#include "StyleProperties.h"

class TAttributeList;

// Vertical alignment of cell content (the object alignment values).
enum TCellVAlign : uint8_t { cvaTop = 1, cvaMiddle = 2, cvaBaseline = 3, cvaBottom = 4 };

// The width and alignment one COL element gives its column, kept until
// the table is initialised.
struct TColObj {
  int ColWidth = 0;  // pixels, or tenths of a percent when WidthIsPercent
  bool WidthIsPercent = false;
  uint8_t VertAlign = 0;  // 0 none, else a TCellVAlign
  std::string Align;      // text-align text ("left", "center", ...), empty for none
};

// Where repeated header and footer rows stand while a table is printed
// across pages; the print loop reads it between pages.
enum TTablePartType : uint8_t {
  tpNormal = 0,   // not repeating
  tpHeader = 1,   // paint the header rows next
  tpBody1 = 2,    // body continues: measure pass off the page
  tpBody2 = 3,    // body continues: the pass on the page
  tpBody3 = 4,    // body continues without header rows
  tpFooter = 5    // paint the footer rows next
};
struct TTablePartRec {
  TTablePartType Stage = tpNormal;
  int StageStart = 0;   // document Y where the next part starts
  int StageHeight = 0;  // its height on the page
  int FooterHeight = 0; // room kept for footer rows below the body
};

// A cell's padding, borders and background colour. A table's cells mostly
// have the same, so cells share one (TInterned): a cell that changes its box
// takes another.
struct TCellBox {
  // Top, right, bottom, left. Padding holds IntNull where nothing gave one
  // (the table's CELLPADDING fills it in at initialisation).
  std::array<int, 4> Padding{IntNull, IntNull, IntNull, IntNull};
  std::array<int, 4> BorderWidths{};
  int HorzExtra = 0;  // left and right padding and border
  int VertExtra = 0;  // top and bottom padding and border
  TColor BackgroundColor = clNone;
  // The border's colours and styles of the sides (top, right, bottom,
  // left), resolved when the cell was made.
  std::array<TColor, 4> BorderColors{};
  std::array<uint8_t, 4> BorderStyles{};
  uint8_t BorderKind = 0;  // border-style number, 0 none
  bool HasBackground = false;
  bool operator==(const TCellBox&) const = default;
  size_t Hash() const;
};

// The largest COLSPAN and ROWSPAN a cell takes; larger values count as
// these, so one cell cannot make the table set up billions of fillers.
inline constexpr int MaxColumnSpan = 1000;
inline constexpr int MaxRowSpan = 65534;
// The most fillers (places that spans cover) the tables of one document
// make between them. Each is a cell object, so spans of the largest kind in
// every row would otherwise ask for billions from a page of a few
// kilobytes, and a page of many tables for that many times a table's
// share; spans past it are cut (see ThtmlTable::Initialize).
inline constexpr size_t MaxSpanFillers = size_t(1) << 18;

class TCellObj {
public:
  // A filler entry: the place of a column or row that another cell spans
  // (ColumnSpan 0); it has no content.
  TCellObj(TSectionList* document, int rowSpanCount);
  // A real cell from its element's properties and attributes (HREF,
  // TARGET, BGCOLOR, BACKGROUND, COLSPAN, ROWSPAN (capped), WIDTH, HEIGHT);
  // properties may be null (a cell with the defaults). defaultVAlign is the
  // parser's VALIGN for the cell; vertical-align top, middle or bottom in
  // the properties replaces it.
  TCellObj(TSectionList* document, const TProperties* properties, const TAttributeList* attributes,
           uint8_t defaultVAlign);
  // The print copy's cell.
  TCellObj(TSectionList* document, const TCellObj& source);
  TCellObj(const TCellObj&) = delete;
  TCellObj& operator=(const TCellObj&) = delete;

  bool IsFiller() const { return ColumnSpan == 0; }

  int ColumnSpan = 1;
  int RowSpanCount = 1;
  int SpanWidth = 0;
  int SpanHeight = 0;
  int ContentHeight = 0;
  int WantedHeight = 0;
  int WantedHeightPercent = 0;  // 0..100
  int ContentShift = 0;
  int WantedWidth = 0;  // pixels, or tenths of a percent when WidthIsPercent; 0 none
  // The content, kept inside the cell (a long report holds many cells);
  // none for a filler.
  std::optional<TCellObjCell> Content;
  // The background picture and where it goes; few cells have one.
  struct TBackgroundPicture {
    std::string Source;
    TBackgroundPosition Position;
  };
  std::unique_ptr<TBackgroundPicture> BackgroundPicture;
  // The picture's source, empty for none.
  const std::string& BackgroundSource() const;
  void SetBackgroundPicture(const std::string& source, const TBackgroundPosition& position);
  // The cell's padding, borders and background colour, shared with every
  // cell that has the same.
  const TCellBox& Box() const { return *SharedBox; }
  void SetBox(const TCellBox& box) { SharedBox = TInterned<TCellBox>(box); }

private:
  TInterned<TCellBox> SharedBox;

public:
  // (The small fields come last, where they share words.)
  uint8_t VertAlign = cvaMiddle;
  bool WidthIsPercent = false;
  bool PageBreakBefore = false, PageBreakAfter = false, PageKeepTogether = false;

  // Content widths plus the box's HorzExtra and the table's cell spacing.
  void MinMaxWidths(TCanvas& canvas, int cellSpacing, int& minWidth, int& maxWidth);
  // Paints the cell with its top-left spacing corner at (x, y) (document
  // Y); see ThtmlTable for the rules.
  void Paint(TCanvas& canvas, const TRect& clip, int x, int y, const class ThtmlTable& table);
};

// One row: its cells in column order. Before initialisation an entry may be
// null where the parser left a gap; afterwards every place holds a cell or
// a filler.
class TCellList {
public:
  enum TRowKind : uint8_t { rkHeader = 0, rkBody = 1, rkFooter = 2 };
  // Attributes: BGCOLOR, BACKGROUND, HEIGHT; properties: background colour
  // and picture, page breaks. Either may be null.
  TCellList(const TAttributeList* attributes, const TProperties* properties);
  TCellList(TSectionList* document, const TCellList& source);
  TCellList(const TCellList&) = delete;
  TCellList& operator=(const TCellList&) = delete;

  std::vector<std::unique_ptr<TCellObj>> Cells;
  int LaidHeight = 0;
  int WantedHeight = 0;
  int WantedHeightPercent = 0;
  int SpannedHeight = 0;
  bool HasFill = false;
  TColor FillColor = clNone;
  std::string ImageSource;
  TBackgroundPosition BackgroundPosition;
  bool PageBreakBefore = false, PageBreakAfter = false, PageKeepTogether = false;
  TRowKind RowKind = rkBody;

  int Count() const { return static_cast<int>(Cells.size()); }
  // Appends a cell (null allowed). A cell passes its page-break switches
  // up to the row and takes the row's wanted height.
  void Add(std::unique_ptr<TCellObj> cell);
};

class ThtmlTable : public TSectionBase {
public:
  // BORDER, CELLPADDING, CELLSPACING, BORDERCOLOR, BORDERCOLORLIGHT,
  // BORDERCOLORDARK; "border-collapse: collapse" gives a cell spacing of
  // -1. Either argument may be null.
  ThtmlTable(TSectionList* document, const TProperties* properties, const TAttributeList* attributes);
  ThtmlTable(TSectionList* document, const ThtmlTable& source);

  std::vector<std::unique_ptr<TCellList>> Rows;
  int Border = 0;
  int CellPadding = 1;
  int CellSpacing = 2;
  TColor BorderColorLight = clBtnHighlight;
  TColor BorderColorDark = clBtnShadow;
  bool SpansResolved = false;
  int ColumnCount = 0;
  bool HasPixelWidths = false;
  int FixedWidth = 0;  // set by the table block before each measurement
  int TotalWidth = 0;
  int TotalHeight = 0;
  bool HasFill = false;
  TColor FillColor = clNone;
  bool Floating = false;  // the table block floats
  // The top and bottom border widths of the table block, which printing
  // keeps room for when header and footer rows repeat.
  int TopBorder = 0, BottomBorder = 0;
  bool HasHeadFoot = false;
  int HeaderHeight = 0, HeaderRows = 0;
  int FooterHeight = 0, FooterFirstRow = -1, FooterTop = 0;
  TTablePartRec StageRec;
  int BodyPageEnd = 0;
  std::vector<TColObj> ColumnSpecs;
  std::vector<int> ColumnWidths, ColumnMaxes, ColumnMins, ColumnPercents;
  std::vector<int> RowHeights;
  int PaintedX = 0, PaintedY = 0;

  // Appends one COL element's column (the parser calls it for each COL).
  void AddColSpec(int width, bool asPercent, const std::string& align, uint8_t vAlign);
  // Appends a row (the parser's rows, in order).
  void AddRow(std::unique_ptr<TCellList> row) { Rows.push_back(std::move(row)); }

  // Resolves spans and the COL elements' widths; runs once, before the first
  // measurement. The spans of the document's tables make at most
  // MaxSpanFillers fillers between them (TSectionList::SpanFillers): a
  // column span is cut to what is left, and when a row's covered columns
  // could pass what is left, every row span still open ends in the row
  // above.
  void Initialize();
  // Column widths for the width w (the table's own spacing excluded), by
  // the absolute method when there are pixel widths and no fixed width,
  // else by percentages; fills ColumnWidths.
  void FindColumnWidths(TCanvas& canvas, int w);
  // Cell minimums and maximums into ColumnMins and ColumnMaxes (and
  // ColumnPercents), span by span; the totals of the columns.
  void AbsoluteMinMax(TCanvas& canvas, int& totalMin, int& totalMax);
  void PercentMinMax(TCanvas& canvas, int w, int& totalMin, int& totalMax);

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
  void RegisterPosition() override {}  // the table block registers the table

  // The laid-out height of the first body row (0 without one).
  int FirstBodyRowHeight() const;

private:
  friend class TCellObj;
  std::vector<int> RowTops;  // document Y of each row at the last layout
  int MaxSpannedHeight = 0;  // the tallest row with its row spans
  void ResolveSpans();
  void FindRowHeights(TCanvas& canvas, int availHeight);
  int PaintRow(TCanvas& canvas, const TRect& clip, int row, int x, int y);
  void PaintRows(TCanvas& canvas, const TRect& clip, int first, int last, int x, int& y);
  void PaintPrinted(TCanvas& canvas, const TRect& clip, int x, int y);
  // The cell (and its left X) at the document point, or null.
  TCellObj* CellAt(int x, int y, int& cellX);
  template <class F>
  int FirstCellAnswer(bool backwards, F&& ask);
};
