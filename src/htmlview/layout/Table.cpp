/*
 * Builds, measures, lays out, paints and searches HTML tables. Initialize runs once per table: it
 * settles the cells' boxes and turns the parsed rows into a grid in which spans are held open by
 * filler cells. Layout then finds column widths, measures row heights with those widths, and
 * places the cell contents in a second pass that advances the text cursor. Painting and hit
 * testing rely on the widths, row tops and span sizes that layout stored, and hit testing also on
 * the x of the last paint. When printing, a table with header or footer rows is painted in stages
 * kept in StageRec.
 */
#include "Table.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>

#include "Attributes.h"
#include "Blocks.h"
#include "CssBorders.h"
#include "CssValues.h"
#include "PictureDrawing.h"
#include "ViewerHelpers.h"

namespace {
constexpr int MaxBorder = 100;
constexpr int MaxCellPadding = 50;
constexpr int MaxCellSpacing = 40;
constexpr int PercentScale = 1000;     // widths in tenths of a percent
constexpr int PercentFillWidth = 30000; // natural width when percentages take all and other columns need room
constexpr int TallRow = 100;           // rows taller than this may be cut across pages
constexpr int PaintAhead = 200;        // cell content this far below the clip still paints (overhangs)
constexpr int PrintFooterGap = 5;      // room under the body when footer rows follow on the page
constexpr int OverflowRounds = 4;      // rounds of taking an overflow from percentage columns

// The window system's multiply-divide, except that a zero divisor gives 0
// where it gives -1: a column set without widths, percentages or cells
// must still lay out.
int MulDivOr0(int a, int b, int c) { return c == 0 ? 0 : MulDiv(a, b, c); }

// Halves to even, for the scaled row heights.
int RoundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

const TAttribute* Attr(const TAttributeList* attributes, THtmlSymbol symbol) {
  return attributes ? attributes->Find(symbol) : nullptr;
}

bool HasPercent(const TAttribute& a) { return a.Value.find('%') != std::string::npos; }

bool ReadColor(const TAttribute* a, TColor& color) { return a && ColorFromString(a->Value, false, color); }

// Null entries and fillers both come back as null. Fillers have no Content, so a loop over the
// grid goes through this before it touches a cell's content.
TCellObj* Real(std::unique_ptr<TCellObj>& c) { return c && !c->IsFiller() ? c.get() : nullptr; }

// A real cell of the grid with its row and column.
struct TPlacedCell {
  int Row, Col;
  TCellObj* Cell;
};

// The width and height passes go span by span, each visiting its cells row
// by row and left to right. Cells of span 1 are met in that order on one
// walk of the grid; the rest are gathered and stably sorted by span, which
// keeps that order within a span without a walk of the grid per span.
template <class Span, class Visit>
void VisitBySpan(std::vector<std::unique_ptr<TCellList>>& rows, int columnLimit, Span span, Visit visit) {
  // Cells of span 1 are visited during the walk and the wider ones afterwards. Spans 3, 1, 2, 2
  // are visited as 1, 2, 2, 3, with the two 2s in grid order. The passes depend on this: a
  // spanning cell compares its need with what narrower cells have already given its columns or
  // rows.
  std::vector<TPlacedCell> spanning;
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    TCellList& row = *rows[r];
    for (int col = 0; col < std::min(row.Count(), columnLimit); ++col) {
      TCellObj* cell = Real(row.Cells[col]);
      if (!cell) continue;
      if (span(*cell) == 1)
        visit(r, col, *cell);
      else if (span(*cell) > 1)
        spanning.push_back({r, col, cell});
    }
  }
  std::stable_sort(spanning.begin(), spanning.end(),
                   [&span](const TPlacedCell& a, const TPlacedCell& b) { return span(*a.Cell) < span(*b.Cell); });
  for (const TPlacedCell& p : spanning) visit(p.Row, p.Col, *p.Cell);
}

// Text-valued property, empty when it holds none.
std::string PropText(const TProperties& p, int index) {
  const std::string* t = std::get_if<std::string>(&p.Props[index]);
  return t ? *t : std::string();
}
}  // namespace

// --- Cells ---------------------------------------------------------------------------

size_t TCellBox::Hash() const {
  // Works from field values alone, so boxes with equal fields hash alike. A new field that can
  // tell two boxes apart belongs in this mix too.
  size_t h = 0;
  for (const auto* side : {&Padding, &BorderWidths, &BorderColors})
    for (int v : *side) h = HashMix(h, v);
  for (uint8_t v : BorderStyles) h = HashMix(h, v);
  for (long long v : {static_cast<long long>(HorzExtra), static_cast<long long>(VertExtra),
                      static_cast<long long>(BackgroundColor), static_cast<long long>(BorderKind),
                      static_cast<long long>(HasBackground)})
    h = HashMix(h, v);
  return h;
}

// Makes a filler: ColumnSpan is 0 and Content stays empty. RowSpanCount tells the kinds apart: 0
// marks a place covered from above or a gap, 1 or more marks a place taken by a column span in the
// span's first row.
TCellObj::TCellObj(TSectionList*, int rowSpanCount) : ColumnSpan(0), RowSpanCount(rowSpanCount) {}

// Reads the HTML attributes first and the style properties after them, so that a usable style
// value replaces the attribute. The box is gathered in a local and handed to SetBox once it is
// complete.
TCellObj::TCellObj(TSectionList* document, const TProperties* properties, const TAttributeList* attributes,
                   uint8_t defaultVAlign)
    : Content(std::in_place, document), VertAlign(defaultVAlign) {
  Content->HostTag = "td";
  std::string title = attributes ? attributes->GetTitle() : std::string();
  if (title.empty() && properties) title = properties->PropTitle;
  const TAttribute* href = Attr(attributes, sym::Href);
  const TAttribute* target = Attr(attributes, sym::Target);
  Content->SetLink(std::move(title), href ? href->Value : std::string(), target ? target->Value : std::string());
  TCellBox cellBox;
  if (ReadColor(Attr(attributes, sym::BgColor), cellBox.BackgroundColor)) cellBox.HasBackground = true;
  if (const TAttribute* a = Attr(attributes, sym::Background)) SetBackgroundPicture(a->Value, {});
  // A span of 1, 0 or less leaves the member's default. Larger ones are capped, since ResolveSpans
  // creates a filler for the extra columns and rows.
  if (const TAttribute* a = Attr(attributes, sym::ColSpan); a && a->Number > 1)
    ColumnSpan = std::min(a->Number, MaxColumnSpan);
  if (const TAttribute* a = Attr(attributes, sym::RowSpan); a && a->Number > 1)
    RowSpanCount = std::min(a->Number, MaxRowSpan);
  if (const TAttribute* a = Attr(attributes, sym::Width)) {
    if (HasPercent(*a)) {
      if (a->Number >= 1 && a->Number <= 100) {
        // Percentage widths are held in tenths of a percent, so 25% is stored as 250. Values
        // outside 1 to 100 are ignored.
        WantedWidth = a->Number * 10;
        WidthIsPercent = true;
      }
    } else if (a->Number > 0) {
      WantedWidth = a->Number;
    }
  }
  // Unlike widths, percentage heights are stored as whole percents from 0 to 100. A pixel height
  // is stored as given, and the later passes test it for being above 0.
  if (const TAttribute* a = Attr(attributes, sym::Height)) {
    if (HasPercent(*a))
      WantedHeightPercent = std::clamp(a->Number, 0, 100);
    else
      WantedHeight = a->Number;
  }
  if (!properties) {
    SetBox(cellBox);
    return;
  }
  const TProperties& p = *properties;
  const int emHeight = p.EmSize, exHeight = p.ExSize;
  TAlignValue va;
  if (p.GetVertAlign(va) && (va == aTop || va == aMiddle || va == aBottom)) VertAlign = static_cast<uint8_t>(va);
  TBoxProps boxProps;
  p.GetBoxProps(boxProps);
  int autoCount = 0;
  TBoxValues box{};
  GetBoxValues(boxProps, 100, 100, emHeight, exHeight, box, autoCount);
  // Sides are indexed 0 top, 1 right, 2 bottom, 3 left, here and in the padding and border arrays.
  // A side's colour falls back to the colour given for the whole border, and then to black.
  for (int side = 0; side < 4; ++side) {
    const int c = box[piBorderTopColor + side], all = box[piBorderColor];
    if (c != IntNull && static_cast<TColor>(c) != clNone)
      cellBox.BorderColors[side] = static_cast<TColor>(c);
    else
      cellBox.BorderColors[side] =
          all != IntNull && static_cast<TColor>(all) != clNone ? static_cast<TColor>(all) : clBlack;
    cellBox.BorderStyles[side] = static_cast<uint8_t>(box[piBorderTopStyle + side]);
  }
  // A width in the style replaces the attribute; 100% or more says nothing
  // a cell can use.
  const std::string width = PropText(p, piWidth);
  if (width.find('%') != std::string::npos) {
    double number = 0;
    std::string unit;
    SplitLength(width, number, unit);
    // 33.3% becomes 333. A percentage that rounds to 0 or is negative clears the wanted width
    // altogether, including one that came from the attribute, and the cell then sizes by its
    // content.
    if (number < 100) {
      WantedWidth = static_cast<int>(std::lround(number * 10));
      WidthIsPercent = WantedWidth > 0;
      if (!WidthIsPercent) WantedWidth = 0;
    }
  } else if (box[piWidth] != Auto && box[piWidth] > 0) {
    WantedWidth = box[piWidth];
    WidthIsPercent = false;
  }
  if (box[piHeight] > 0) WantedHeight = box[piHeight];
  if (TColor c = p.GetBackgroundColor(); c != clNone) {
    cellBox.HasBackground = true;
    cellBox.BackgroundColor = c;
  }
  std::string image;
  if (p.GetBackgroundImage(image) && !image.empty()) {
    SetBackgroundPicture(image, p.GetBackgroundPos(emHeight, exHeight));
  }
  cellBox.BorderKind = p.GetBorderStyle();
  for (int side = 0; side < 4; ++side) {
    const TPropValue& v = boxProps[piPaddingTop + side];
    const int32_t* n = std::get_if<int32_t>(&v);
    const bool given = std::holds_alternative<std::string>(v) || (n && *n != IntNull);
    // Only a padding that the style gives is written. Initialize looks for sides that still hold
    // IntNull and puts the table's CellPadding there, so writing a resolved value for a missing
    // padding would hide the attribute. Border widths are taken over just when the cell has a
    // border style.
    if (given) cellBox.Padding[side] = box[piPaddingTop + side];
    if (cellBox.BorderKind != 0) cellBox.BorderWidths[side] = box[piBorderTopWidth + side];
  }
  SetBox(cellBox);
  p.GetPageBreaks(PageBreakBefore, PageBreakAfter, PageKeepTogether);
}

// The content is copied for the new document, while SharedBox is carried over from the source
// cell. The background picture comes along only when the new document prints table backgrounds.
TCellObj::TCellObj(TSectionList* document, const TCellObj& s)
    : ColumnSpan(s.ColumnSpan), RowSpanCount(s.RowSpanCount), SpanWidth(s.SpanWidth), SpanHeight(s.SpanHeight),
      ContentHeight(s.ContentHeight), WantedHeight(s.WantedHeight), WantedHeightPercent(s.WantedHeightPercent),
      ContentShift(s.ContentShift), WantedWidth(s.WantedWidth), SharedBox(s.SharedBox), VertAlign(s.VertAlign),
      WidthIsPercent(s.WidthIsPercent), PageBreakBefore(s.PageBreakBefore), PageBreakAfter(s.PageBreakAfter),
      PageKeepTogether(s.PageKeepTogether) {
  if (s.Content) Content.emplace(document, *s.Content);
  if (document && document->PrintTableBackgrounds && s.BackgroundPicture)
    BackgroundPicture = std::make_unique<TBackgroundPicture>(*s.BackgroundPicture);
}

const std::string& TCellObj::BackgroundSource() const {
  // The function returns a reference, so the empty answer has to outlive the call; hence the
  // static string.
  static const std::string none;
  return BackgroundPicture ? BackgroundPicture->Source : none;
}

void TCellObj::SetBackgroundPicture(const std::string& source, const TBackgroundPosition& position) {
  BackgroundPicture = std::make_unique<TBackgroundPicture>(TBackgroundPicture{source, position});
}

void TCellObj::MinMaxWidths(TCanvas& canvas, int cellSpacing, int& minWidth, int& maxWidth) {
  minWidth = maxWidth = 0;
  if (Content) Content->MeasureWidths(canvas, minWidth, maxWidth);
  // A cell's width includes its padding, its borders and one CellSpacing. Content of 40 to 120
  // pixels with HorzExtra 6 and spacing 2 gives 48 to 128. The table adds the one spacing left
  // over at its far edge.
  minWidth += Box().HorzExtra + cellSpacing;
  maxWidth += Box().HorzExtra + cellSpacing;
}

// --- Rows -----------------------------------------------------------------------------

TCellList::TCellList(const TAttributeList* attributes, const TProperties* properties) {
  if (ReadColor(Attr(attributes, sym::BgColor), FillColor)) HasFill = true;
  if (const TAttribute* a = Attr(attributes, sym::Background)) ImageSource = a->Value;
  if (const TAttribute* a = Attr(attributes, sym::Height)) {
    if (HasPercent(*a))
      WantedHeightPercent = std::clamp(a->Number, 0, 100);
    else
      WantedHeight = a->Number;
  }
  // From here on the style overrides the attributes: a background colour or image that it gives
  // replaces the one read above.
  if (!properties) return;
  if (TColor c = properties->GetBackgroundColor(); c != clNone) {
    HasFill = true;
    FillColor = c;
  }
  std::string image;
  if (properties->GetBackgroundImage(image) && !image.empty()) {
    ImageSource = image;
    BackgroundPosition = properties->GetBackgroundPos(properties->EmSize, properties->ExSize);
  }
  properties->GetPageBreaks(PageBreakBefore, PageBreakAfter, PageKeepTogether);
}

TCellList::TCellList(TSectionList* document, const TCellList& s)
    : LaidHeight(s.LaidHeight), WantedHeight(s.WantedHeight), WantedHeightPercent(s.WantedHeightPercent),
      SpannedHeight(s.SpannedHeight), HasFill(s.HasFill), FillColor(s.FillColor), ImageSource(s.ImageSource),
      BackgroundPosition(s.BackgroundPosition), PageBreakBefore(s.PageBreakBefore),
      PageBreakAfter(s.PageBreakAfter), PageKeepTogether(s.PageKeepTogether), RowKind(s.RowKind) {
  Cells.reserve(s.Cells.size());
  // Null entries are kept as null so that columns keep their positions in a table copied before
  // its grid was built.
  for (const auto& c : s.Cells) Cells.push_back(c ? std::make_unique<TCellObj>(document, *c) : nullptr);
}

void TCellList::Add(std::unique_ptr<TCellObj> cell) {
  if (cell) {
    // A page break or keep-together wish of one cell becomes the wish of the whole row, because
    // PaintRow decides about page breaks by row.
    PageBreakBefore = PageBreakBefore || cell->PageBreakBefore;
    PageBreakAfter = PageBreakAfter || cell->PageBreakAfter;
    PageKeepTogether = PageKeepTogether || cell->PageKeepTogether;
    // The row's height is handed to its cells, since FindRowHeights reads heights from cells only.
    // With a row height of 40, a cell asking for 25 gets 40 and one asking for 60 keeps 60. A
    // pixel height takes precedence over a percentage. The row's height must be set before cells
    // are added.
    if (WantedHeight > 0)
      cell->WantedHeight = std::max(cell->WantedHeight, WantedHeight);
    else if (WantedHeightPercent > 0)
      cell->WantedHeightPercent = std::max(cell->WantedHeightPercent, WantedHeightPercent);
  }
  // A null cell is stored too; it marks a gap that ResolveSpans later turns into a filler.
  Cells.push_back(std::move(cell));
}

// --- The table --------------------------------------------------------------------------

ThtmlTable::ThtmlTable(TSectionList* document, const TProperties* properties, const TAttributeList* attributes)
    : TSectionBase(document) {
  // A border attribute without a value means a border of 1. Otherwise the number is held between 0
  // and MaxBorder.
  if (const TAttribute* a = Attr(attributes, sym::Border))
    Border = a->Value.empty() ? 1 : std::clamp(a->Number, 0, MaxBorder);
  if (const TAttribute* a = Attr(attributes, sym::CellPadding); a && a->Number >= 0)
    CellPadding = std::min(a->Number, MaxCellPadding);
  // A spacing of -1 is a valid value, not a mark for "missing": it is how collapsed borders are
  // expressed. Each cell's box then starts one pixel left of where its neighbour's box ends, so
  // that the two share a pixel column.
  if (const TAttribute* a = Attr(attributes, sym::CellSpacing); a && a->Number >= -1)
    CellSpacing = std::min(a->Number, MaxCellSpacing);
  TColor c;
  // BorderColor sets both shades, so it is read before the two attributes that can override one
  // shade each.
  if (ReadColor(Attr(attributes, sym::BorderColor), c)) BorderColorLight = BorderColorDark = c;
  if (ReadColor(Attr(attributes, sym::BorderColorLight), c)) BorderColorLight = c;
  if (ReadColor(Attr(attributes, sym::BorderColorDark), c)) BorderColorDark = c;
  if (properties && properties->Collapse()) CellSpacing = -1;
}

ThtmlTable::ThtmlTable(TSectionList* document, const ThtmlTable& s)
    : TSectionBase(document, s), Border(s.Border), CellPadding(s.CellPadding), CellSpacing(s.CellSpacing),
      BorderColorLight(s.BorderColorLight), BorderColorDark(s.BorderColorDark), SpansResolved(s.SpansResolved),
      ColumnCount(s.ColumnCount), HasPixelWidths(s.HasPixelWidths), FixedWidth(s.FixedWidth),
      TotalWidth(s.TotalWidth), TotalHeight(s.TotalHeight), Floating(s.Floating), TopBorder(s.TopBorder),
      BottomBorder(s.BottomBorder), ColumnSpecs(s.ColumnSpecs) {
  // Rows are copied cell by cell for the new document. RowHeights and RowTops are not taken over;
  // the copy gets them from its own Layout.
  Rows.reserve(s.Rows.size());
  for (const auto& r : s.Rows) Rows.push_back(std::make_unique<TCellList>(document, *r));
  if (document && document->PrintTableBackgrounds) {
    HasFill = s.HasFill;
    FillColor = s.FillColor;
  } else {
    // Without table backgrounds in print, cells lose theirs too.
    for (auto& r : Rows) {
      r->HasFill = false;
      r->ImageSource.clear();
      for (auto& cell : r->Cells)
        if (cell && cell->Box().HasBackground) {
          // The box is copied, changed and set again, because the cell took its SharedBox over
          // from the source. Changing it in place could reach the cells of the document being
          // printed.
          TCellBox box = cell->Box();
          box.HasBackground = false;
          cell->SetBox(box);
        }
    }
  }
  const size_t n = s.ColumnWidths.size();
  // SpansResolved is copied, so a table whose grid is already built does not run Initialize again.
  // The column arrays that Initialize would have sized must therefore be sized here, before the
  // width passes index into them.
  ColumnWidths.assign(n, 0);
  ColumnMaxes.assign(n, 0);
  ColumnMins.assign(n, 0);
  ColumnPercents.assign(n, 0);
}

std::unique_ptr<TSectionBase> ThtmlTable::CreateCopy(TSectionList* document) const {
  return std::make_unique<ThtmlTable>(document, *this);
}

void ThtmlTable::AddColSpec(int width, bool asPercent, const std::string& align, uint8_t vAlign) {
  // The position in ColumnSpecs is the column number, so specs must be added in column order.
  // Initialize applies them and then empties the list, so they have to be added before the first
  // layout or measurement.
  ColumnSpecs.push_back(TColObj{width, asPercent, vAlign, align});
}

// Lays the rows' cells out on the grid, row by row: a cell takes the next
// column that no row span from above covers, and its column span's fillers
// the free columns after it; each covered column gets a filler, and a row
// shorter than a covered column is padded with fillers up to it (so gaps
// the parser left become fillers too). Fillers cost memory that the page's
// text does not pay for, so the tables of a document make at most
// MaxSpanFillers of them between them (the document's SpanFillers counts
// them): a column span is cut to what is left, and when the next row's
// covered columns could pass what is left, every row span still open ends
// above it.
void ThtmlTable::ResolveSpans() {
  // Per column: the rows below the current one that a span still covers,
  // and the cell or column-span filler in the span's first row.
  struct TCover {
    int Rows = 0;
    TCellObj* Owner = nullptr;
  };
  std::vector<TCover> covers;
  int coveredEnd = 0;  // past the last covered column
  size_t ownFillers = 0;  // a table outside any document keeps its own count
  // A reference, so that what this table makes is charged to the document and lowers what its
  // other tables may use.
  size_t& spent = Document ? Document->SpanFillers : ownFillers;
  // The min keeps the unsigned subtraction from wrapping when the count has already passed the
  // limit.
  size_t fillersLeft = MaxSpanFillers - std::min(spent, MaxSpanFillers);
  const auto filler = [this](int rowSpanCount) { return std::make_unique<TCellObj>(Document, rowSpanCount); };
  std::vector<std::unique_ptr<TCellObj>> given;
  for (auto& rowPointer : Rows) {
    TCellList& row = *rowPointer;
    while (coveredEnd > 0 && covers[coveredEnd - 1].Rows == 0) --coveredEnd;
    // This row makes at most coveredEnd fillers for covers and padding.
    if (static_cast<size_t>(coveredEnd) > fillersLeft) {
      // Ends each open span at the row above by taking off the rows it has not covered yet. An
      // owner with RowSpanCount 5 that has covered two rows below its own has 2 left to go, so it
      // becomes 3. Each column has its own owner, so nothing is taken off twice.
      for (int col = 0; col < coveredEnd; ++col)
        if (covers[col].Rows > 0) {
          covers[col].Owner->RowSpanCount -= covers[col].Rows;
          covers[col] = TCover{};
        }
      coveredEnd = 0;
    }
    // Covers and padding are provided for first, and column spans share the remainder. The check
    // above ensures that coveredEnd is no larger than fillersLeft, so this cannot wrap.
    size_t forSpans = fillersLeft - static_cast<size_t>(coveredEnd);
    given.clear();
    // Moves the parsed cells out and leaves the row empty, to be refilled in grid order. The
    // vector is reused from row to row.
    given.swap(row.Cells);
    row.Cells.reserve(given.size() + static_cast<size_t>(coveredEnd));
    size_t next = 0;
    int due = 0, dueRows = 1;  // the last cell's column-span fillers still to place
    const auto cover = [&](int col, TCellObj& owner) {
      if (owner.RowSpanCount < 2) return;
      if (col >= static_cast<int>(covers.size())) covers.resize(col + 1);
      // Holding a raw pointer works although row.Cells may reallocate: the cells themselves live
      // on the heap and stay where they are when their unique_ptr moves.
      covers[col] = TCover{owner.RowSpanCount - 1, &owner};
      coveredEnd = std::max(coveredEnd, col + 1);
    };
    // The loop goes on while cells, due fillers or covered columns remain. Take a first row of A
    // with row span 2 and B with column span 2, and a second row of C. The first row becomes A, B,
    // filler. In the second, column 0 is covered and gets a filler, so C lands in column 1.
    for (int col = 0; next < given.size() || due > 0 || col < coveredEnd; ++col) {
      if (col < coveredEnd && covers[col].Rows > 0) {
        row.Cells.push_back(filler(0));
        --covers[col].Rows;
      } else if (due > 0) {
        // This filler carries the row span of its owner and registers its own cover, so the rows
        // below are held open under the full width of the span. A cell spanning 2 by 2 gives
        // itself and a filler with 2 in its first row, then two fillers with 0.
        row.Cells.push_back(filler(dueRows));
        cover(col, *row.Cells.back());
        --due;
      } else if (next < given.size()) {
        std::unique_ptr<TCellObj>& entry = given[next++];
        if (!entry) entry = filler(0);
        TCellObj* cell = Real(entry);
        row.Cells.push_back(std::move(entry));
        // A gap or a filler takes one column and starts no span.
        if (!cell) continue;
        // With ColumnSpan 10 and room for 4 fillers, 4 are due and the span becomes 5. ColumnSpan
        // has to be cut along with the fillers, as the width passes trust it to match the grid.
        due = static_cast<int>(std::min<size_t>(cell->ColumnSpan - 1, forSpans));
        forSpans -= static_cast<size_t>(due);
        cell->ColumnSpan = due + 1;
        dueRows = cell->RowSpanCount >= 2 ? cell->RowSpanCount : 1;
        cover(col, *cell);
      } else {
        // The row has run out of cells but a column further right is still covered from above, so
        // the place in between is filled.
        row.Cells.push_back(filler(0));
      }
    }
    // (Gaps the parser left count too, though the page paid for them.)
    size_t made = 0;
    for (auto& c : row.Cells)
      if (c->IsFiller()) ++made;
    // Gaps can push the count past what was left, and the min stops the unsigned value at 0. The
    // document's counter still takes the full number.
    fillersLeft -= std::min(made, fillersLeft);
    spent += made;
  }
}

// Prepares the table once; SpansResolved keeps later calls from Layout, MeasureWidths and
// FindColumnWidths away. The order matters. Row spans are cut to the table before the grid is
// built, trailing columns are trimmed after it, and widths from COL elements are applied last,
// when cells sit in their final columns.
void ThtmlTable::Initialize() {
  const int rowCount = static_cast<int>(Rows.size());
  // Paddings, borders and backgrounds.
  for (int r = 0; r < rowCount; ++r) {
    TCellList& row = *Rows[r];
    for (auto& entry : row.Cells) {
      TCellObj* cell = Real(entry);
      if (!cell) continue;
      TCellBox box = cell->Box();
      // Backgrounds are settled from the inside out: the cell's own colour, then the row's, and
      // further down the table's if there is still none.
      if (!box.HasBackground && row.HasFill) {
        box.HasBackground = true;
        box.BackgroundColor = row.FillColor;
      }
      for (int side = 0; side < 4; ++side) {
        if (box.Padding[side] == IntNull) box.Padding[side] = CellPadding;
        // A table border gives cells without a border style at least one pixel on each side, which
        // makes room for the bevel that TCellObj::Paint draws there.
        if (Border > 0 && box.BorderKind == 0) box.BorderWidths[side] = std::max(box.BorderWidths[side], 1);
      }
      // Both sums leave CellSpacing out; the width and height passes add it themselves. Paddings
      // of 4 and borders of 1 on the left and right give HorzExtra 10.
      box.HorzExtra = box.Padding[1] + box.Padding[3] + box.BorderWidths[1] + box.BorderWidths[3];
      box.VertExtra = box.Padding[0] + box.Padding[2] + box.BorderWidths[0] + box.BorderWidths[2];
      if (cell->BackgroundSource().empty() && !row.ImageSource.empty())
        cell->SetBackgroundPicture(row.ImageSource, row.BackgroundPosition);
      if (!box.HasBackground && HasFill) {
        box.HasBackground = true;
        box.BackgroundColor = FillColor;
      }
      cell->SetBox(box);
      // In a table of 5 rows, a cell in the third row (r is 2) with row span 9 is cut to 3.
      // Otherwise its cover would outlast the table.
      cell->RowSpanCount = std::min(cell->RowSpanCount, rowCount - r);
    }
  }
  ResolveSpans();
  ColumnCount = 0;
  for (auto& r : Rows) ColumnCount = std::max(ColumnCount, r->Count());
  HasPixelWidths = false;
  for (auto& r : Rows)
    for (auto& c : r->Cells)
      if (TCellObj* cell = Real(c); cell && cell->WantedWidth > 0 && !cell->WidthIsPercent)
        HasPixelWidths = true;

  // Trailing columns that only fillers reach go; in each row the cell that
  // spanned into them spans that many columns less.
  int lastCellColumn = -1;
  for (auto& r : Rows)
    for (int col = r->Count() - 1; col > lastCellColumn; --col)
      if (Real(r->Cells[col])) {
        lastCellColumn = col;
        break;
      }
  for (auto& r : Rows) {
    if (r->Count() <= lastCellColumn + 1) continue;
    int spanFillers = 0;  // column-span fillers cut (row-span fillers have RowSpanCount 0)
    for (int col = lastCellColumn + 1; col < r->Count(); ++col)
      if (r->Cells[col]->RowSpanCount != 0) ++spanFillers;
    r->Cells.resize(lastCellColumn + 1);
    if (spanFillers > 0)
      for (int k = lastCellColumn; k >= 0; --k)
        if (TCellObj* owner = Real(r->Cells[k])) {
          // The cut fillers are charged to the last real cell left in the row. In a table whose
          // single cell spans 3 columns, columns 1 and 2 hold just fillers; both go, and the span
          // becomes 1.
          owner->ColumnSpan = std::max(1, owner->ColumnSpan - spanFillers);
          break;
        }
  }
  ColumnCount = lastCellColumn + 1;

  // COL elements give the cells in their columns their width.
  if (!ColumnSpecs.empty()) {
    // A positive COL width replaces the cell's own width, whether that was in pixels or percent.
    // Columns beyond the list, or with a width of 0, leave the cell as it is.
    for (auto& r : Rows)
      for (int col = 0; col < std::min(r->Count(), ColumnCount); ++col) {
        TCellObj* cell = Real(r->Cells[col]);
        if (!cell || col >= static_cast<int>(ColumnSpecs.size()) || ColumnSpecs[col].ColWidth <= 0) continue;
        cell->WantedWidth = ColumnSpecs[col].ColWidth;
        cell->WidthIsPercent = ColumnSpecs[col].WidthIsPercent;
        if (!cell->WidthIsPercent) HasPixelWidths = true;
      }
    // Emptied because the widths now live in the cells.
    ColumnSpecs.clear();
  }
  ColumnWidths.assign(ColumnCount, 0);
  ColumnMaxes.assign(ColumnCount, 0);
  ColumnMins.assign(ColumnCount, 0);
  ColumnPercents.assign(ColumnCount, 0);
  SpansResolved = true;
}

// Adds excess to the spanned columns' values in proportion to weights;
// with no weight at all the first column takes the whole cell value.
static void SpreadExcess(std::vector<int>& values, int first, int n, int cellValue, int sum) {
  // Columns of 30 and 60 under a cell of 120 lack 30 and become 40 and 80. A cell that already
  // fits changes nothing. Each share is rounded on its own, so the new sum can miss the cell's
  // value by a little.
  const int excess = cellValue - sum;
  if (excess <= 0) return;
  if (sum == 0) {
    values[first] = cellValue;
    return;
  }
  std::vector<int> old(values.begin() + first, values.begin() + first + n);
  for (int k = 0; k < n; ++k) values[first + k] += MulDivOr0(old[k], excess, sum);
}

// Column limits for a table with pixel widths and no width of its own. Percentages play no part
// here; ColumnPercents is just cleared. Single-column cells set the limits first, and spanning
// cells then add whatever their columns lack.
void ThtmlTable::AbsoluteMinMax(TCanvas& canvas, int& totalMin, int& totalMax) {
  std::fill(ColumnMins.begin(), ColumnMins.end(), 0);
  std::fill(ColumnMaxes.begin(), ColumnMaxes.end(), 0);
  std::fill(ColumnPercents.begin(), ColumnPercents.end(), 0);
  const auto columnSpan = [](const TCellObj& cell) { return cell.ColumnSpan; };
  VisitBySpan(Rows, ColumnCount, columnSpan, [&](int, int col, TCellObj& cell) {
    const int span = cell.ColumnSpan;
    int mn, mx;
    cell.MinMaxWidths(canvas, CellSpacing, mn, mx);
    const bool pixels = cell.WantedWidth > 0 && !cell.WidthIsPercent;
    if (span == 1) {
      // A pixel width makes the cell rigid: minimum and maximum become the same. 100 wanted with
      // HorzExtra 10 and spacing 2 gives 112, unless the content's minimum is larger, which then
      // wins.
      if (pixels) mn = mx = std::max(mn, cell.WantedWidth + cell.Box().HorzExtra + CellSpacing);
      ColumnMins[col] = std::max(ColumnMins[col], mn);
      ColumnMaxes[col] = std::max(ColumnMaxes[col], mx);
      return;
    }
    // The span is cut to the grid so that it does not index past the column arrays.
    const int n = std::min(span, ColumnCount - col);
    int sMin = 0, sMax = 0;
    for (int k = col; k < col + n; ++k) sMin += ColumnMins[k], sMax += ColumnMaxes[k];
    if (pixels) mx = mn = std::max(mn, cell.WantedWidth);
    SpreadExcess(ColumnMins, col, n, mn, sMin);
    SpreadExcess(ColumnMaxes, col, n, mx, sMax);
  });
  totalMin = totalMax = 0;
  for (int i = 0; i < ColumnCount; ++i) {
    // The minimum may have been raised above the maximum. FindColumnWidths interpolates between
    // the two and needs their difference to be 0 or more.
    ColumnMaxes[i] = std::max(ColumnMaxes[i], ColumnMins[i]);
    totalMin += ColumnMins[i];
    totalMax += ColumnMaxes[i];
  }
}

// Without percentages a spanning cell's value is spread in proportion to
// the columns' values, the remainder to the first column.
static void SpreadProportional(std::vector<int>& values, int first, int n, int cellValue, int threshold) {
  // Unlike SpreadExcess, this replaces the values with shares of the whole cell value. Columns of
  // 20 and 30 under a cell of 100 become 40 and 60. Three empty columns get 33 each and the first
  // takes the odd pixel, giving 34. A cell no wider than threshold changes nothing.
  if (cellValue <= threshold) return;
  int sum = 0;
  for (int k = first; k < first + n; ++k) sum += values[k];
  int given = 0;
  for (int k = first; k < first + n; ++k) {
    values[k] = sum == 0 ? cellValue / n : MulDivOr0(cellValue, values[k], sum);
    given += values[k];
  }
  if (given < cellValue) values[first] += cellValue - given;
}

// Column limits together with percentages in tenths. MeasureWidths passes FixedWidth for w, which
// may be 0; pixel widths are then not turned into percentages. When w is known, they become their
// share of it.
void ThtmlTable::PercentMinMax(TCanvas& canvas, int w, int& totalMin, int& totalMax) {
  std::fill(ColumnMins.begin(), ColumnMins.end(), 0);
  std::fill(ColumnMaxes.begin(), ColumnMaxes.end(), 0);
  std::fill(ColumnPercents.begin(), ColumnPercents.end(), 0);
  const auto columnSpan = [](const TCellObj& cell) { return cell.ColumnSpan; };
  VisitBySpan(Rows, ColumnCount, columnSpan, [&](int, int col, TCellObj& cell) {
    const int span = cell.ColumnSpan;
    int mn, mx;
    cell.MinMaxWidths(canvas, CellSpacing, mn, mx);
    int p = 0;
    if (cell.WidthIsPercent)
      p = cell.WantedWidth;
    else if (cell.WantedWidth > 0 && w > 0)
      p = std::min(PercentScale, MulDivOr0(cell.WantedWidth, PercentScale, w));
    if (span == 1) {
      ColumnMins[col] = std::max(ColumnMins[col], mn);
      ColumnMaxes[col] = std::max(ColumnMaxes[col], mx);
      ColumnPercents[col] = std::max(ColumnPercents[col], p);
      return;
    }
    const int n = std::min(span, ColumnCount - col);
    int sMin = 0, sMax = 0, sPct = 0, k0 = 0;
    for (int k = col; k < col + n; ++k) {
      sMin += ColumnMins[k];
      sMax += ColumnMaxes[k];
      sPct += ColumnPercents[k];
      // Counts the spanned columns that have no percentage yet; the steps below treat the span
      // differently when there are none of these.
      if (ColumnPercents[k] == 0) ++k0;
    }
    if (n == ColumnCount) {  // spanning the whole table: the width given covers it
      sMin = std::max(sMin, w);
      sMax = std::max(sMax, w);
    }
    if (p > 0 || sPct > 0) {
      if (k0 == 0 && sPct + 1 < p) {
        // All spanned columns have percentages, but too little in total. Columns of 200 and 300
        // under a cell of 600 are scaled up to 240 and 360. The + 1 in the test lets a difference
        // of one tenth pass.
        for (int k = col; k < col + n; ++k) ColumnPercents[k] = MulDivOr0(ColumnPercents[k], p, sPct);
      } else if (k0 > 0 && (p - sPct) / k0 > 0) {
        // What is missing is split evenly among the columns without a percentage. With 600 asked,
        // 200 present and two such columns, each gets 200.
        for (int k = col; k < col + n; ++k)
          if (ColumnPercents[k] == 0) ColumnPercents[k] = (p - sPct) / k0;
      }
      // Cannot be 0 here, since p or sPct is positive. sPct is the sum from before the percentages
      // were raised above.
      const int l = std::max(sPct, p);
      if (mn > sMin) {
        const int excess = mn - sMin;
        std::vector<int> maxes(ColumnMaxes.begin() + col, ColumnMaxes.begin() + col + n);
        // The missing minimum is shared by percentage when all spanned columns have one or there
        // are no maximums to go by, and by maximum width otherwise.
        for (int k = 0; k < n; ++k)
          ColumnMins[col + k] += (k0 == 0 || sMax <= 0) ? MulDivOr0(excess, ColumnPercents[col + k], l)
                                                         : MulDivOr0(excess, maxes[k], sMax);
      }
      if (mx > sMax) {
        const int excess = mx - sMax;
        for (int k = col; k < col + n; ++k) ColumnMaxes[k] += MulDivOr0(excess, ColumnPercents[k], l);
      }
    } else {
      SpreadProportional(ColumnMins, col, n, mn, sMin);
      SpreadProportional(ColumnMaxes, col, n, mx, sMax);
    }
  });
  totalMin = totalMax = 0;
  for (int i = 0; i < ColumnCount; ++i) {
    ColumnMaxes[i] = std::max(ColumnMaxes[i], ColumnMins[i]);
    totalMin += ColumnMins[i];
    totalMax += ColumnMaxes[i];
  }
}

// Fills ColumnWidths for a width w, from which the caller has already taken one CellSpacing; each
// column width contains a spacing of its own. The cases are tried in turn: pixel widths without a
// table width, content that does not fit, a fixed table width, percentages that imply a natural
// width, and a general rule. ColumnMins, ColumnMaxes and ColumnPercents are working values that
// the later steps may change.
void ThtmlTable::FindColumnWidths(TCanvas& canvas, int w) {
  if (!SpansResolved) Initialize();
  std::vector<int>& widths = ColumnWidths;
  const int n = ColumnCount;
  if (n == 0) return;
  const auto sum = [&widths] {
    int s = 0;
    for (int v : widths) s += v;
    return s;
  };
  int totalMin, totalMax;

  if (HasPixelWidths && FixedWidth <= 0) {
    AbsoluteMinMax(canvas, totalMin, totalMax);
    // Below the sum of minimums the table overflows w instead of squeezing its content. At or
    // above the sum of maximums it stays narrower than w.
    if (w < totalMin) {
      widths = ColumnMins;
    } else if (w >= totalMax) {
      widths = ColumnMaxes;
    } else if (totalMax == totalMin) {
      for (int i = 0; i < n; ++i) widths[i] = ColumnMins[i] + MulDivOr0(ColumnMins[i], w - totalMin, totalMin);
    } else {
      // Each column gets its minimum plus a share of the spare width by its stretch. Minimums 50
      // and 50, maximums 100 and 250 and w 200 leave 100 to share over a stretch of 250, which
      // gives 70 and 130.
      for (int i = 0; i < n; ++i)
        widths[i] = ColumnMins[i] + MulDivOr0(ColumnMaxes[i] - ColumnMins[i], w - totalMin, totalMax - totalMin);
      // Rounding: a pixel per column from the left until the sum is w.
      int diff = w - sum();
      for (int i = 0; diff > 0; i = (i + 1) % n, --diff) ++widths[i];
      bool shrinkable = true;
      // When rounding gave too much, pixels are taken back one per column, but not below a
      // column's minimum. A round that finds nothing to take ends the loop.
      while (diff < 0 && shrinkable) {
        shrinkable = false;
        for (int i = 0; i < n && diff < 0; ++i)
          if (ColumnMins[i] < ColumnMaxes[i] && widths[i] > ColumnMins[i]) {
            --widths[i];
            ++diff;
            shrinkable = true;
          }
      }
    }
    return;
  }

  PercentMinMax(canvas, w, totalMin, totalMax);
  if (totalMin >= w) {
    widths = ColumnMins;
    return;
  }
  // An alias, not a copy: the steps for percentages that do not fit change ColumnPercents itself.
  std::vector<int>& pct = ColumnPercents;
  if (FixedWidth > 0) {
    // The table's width is fixed: percentages first, then the room left.
    std::vector<bool> frozen(n, false);
    bool allPercent = true;
    for (int i = 0; i < n; ++i) {
      if (pct[i] > 0) {
        const int share = MulDivOr0(w, pct[i], PercentScale);
        // A percentage column whose minimum reaches its share is frozen, so the steps below
        // neither widen it nor take from it. At w 600, 25% is 150; with a minimum of 180 the
        // column gets 180 and is frozen.
        frozen[i] = ColumnMins[i] >= share;
        widths[i] = std::max(ColumnMins[i], share);
      } else {
        widths[i] = ColumnMins[i];
        allPercent = false;
      }
    }
    int room = w - sum();
    if (room > 0) {
      // With percentages on all columns, the room left goes to those not frozen, in proportion to
      // their percentages.
      if (allPercent) {
        int unfrozen = 0;
        for (int i = 0; i < n; ++i)
          if (!frozen[i]) unfrozen += pct[i];
        for (int i = 0; i < n; ++i)
          if (!frozen[i]) widths[i] += MulDivOr0(room, pct[i], unfrozen);
      } else {
        // Columns without a percentage take the room. If four times their combined stretch reaches
        // it, they share by stretch, otherwise evenly. With room 400 and two columns, a combined
        // stretch of 80 gives 200 to each, while one of 120 is shared by stretch.
        int spare = 0, others = 0;
        for (int i = 0; i < n; ++i)
          if (pct[i] == 0) spare += ColumnMaxes[i] - ColumnMins[i], ++others;
        for (int i = 0; i < n; ++i)
          if (pct[i] == 0)
            widths[i] += spare * 4 >= room ? MulDivOr0(room, ColumnMaxes[i] - ColumnMins[i], spare) : room / others;
      }
    } else if (room < 0) {
      // The widths exceed w, so percentage columns give some back in proportion to their
      // percentages. An overflow of 100 with 500 and 250 takes 67 and 33. A column that reaches
      // its minimum stops there and is frozen, and the next round asks the others for the
      // remainder.
      for (int round = 0; round < OverflowRounds && room < 0; ++round) {
        int unfrozen = 0;
        for (int i = 0; i < n; ++i)
          if (pct[i] > 0 && !frozen[i]) unfrozen += pct[i];
        if (unfrozen == 0) break;
        const int over = -room;
        for (int i = 0; i < n; ++i) {
          if (pct[i] == 0 || frozen[i]) continue;
          int take = MulDivOr0(over, pct[i], unfrozen);
          if (widths[i] - take <= ColumnMins[i]) {
            take = widths[i] - ColumnMins[i];
            frozen[i] = true;
          }
          widths[i] -= take;
          room += take;
        }
      }
    }
    const int diff = w - sum();
    if (diff < 0) {
      // Too many pixels are left after rounding or after the last round. They come off the first
      // column that is not frozen, with or without a percentage.
      for (int i = 0; i < n; ++i)
        if (!frozen[i]) {
          widths[i] += diff;
          break;
        }
    } else if (diff > 0) {
      // Missing pixels go to the last column without a percentage. If there is none they are
      // spread from the left: 7 pixels over 3 columns add 3, 2 and 2.
      int last = -1;
      for (int i = 0; i < n; ++i)
        if (pct[i] == 0) last = i;
      if (last >= 0) {
        widths[last] += diff;
      } else {
        for (int i = 0; i < n; ++i) widths[i] += diff / n + (i < diff % n ? 1 : 0);
      }
    }
    return;
  }

  // No width of its own: a natural width that honours the percentages.
  int pctSum = 0;
  for (int v : pct) pctSum += v;
  if (pctSum >= 1 && pctSum <= PercentScale) {
    // Finds the width at which each percentage column has its maximum and the others fit into the
    // remaining percent. A 25% column with maximum 100 asks for 400. Others with a combined
    // maximum of 450 in the remaining 75% ask for 600, so natural is 600.
    int natural = 0, otherMax = 0;
    for (int i = 0; i < n; ++i)
      if (pct[i] > 0)
        natural = std::max(natural, MulDivOr0(ColumnMaxes[i], PercentScale, pct[i]));
      else
        otherMax += ColumnMaxes[i];
    if (pctSum < PercentScale)
      natural = std::max(natural, MulDivOr0(otherMax, PercentScale, PercentScale - pctSum));
    else
      natural = std::max(natural, otherMax > 0 ? PercentFillWidth : 0);
    if (w >= natural) {
      const int rest = MulDivOr0(natural, PercentScale - pctSum, PercentScale);
      int others = 0;
      for (int i = 0; i < n; ++i)
        if (pct[i] == 0) ++others;
      for (int i = 0; i < n; ++i)
        widths[i] = pct[i] > 0 ? MulDivOr0(natural, pct[i], PercentScale)
                               : (otherMax > 0 ? MulDivOr0(rest, ColumnMaxes[i], otherMax) : rest / others);
      return;
    }
    // Too narrow: percentages that cannot be met are dropped, the rest
    // scaled down until they fit beside the other columns' minimums.
    for (int i = 0; i < n; ++i)
      if (pct[i] > 0 && MulDivOr0(w, pct[i], PercentScale) < ColumnMins[i]) pct[i] = 0;
    int otherMin = 0, shares = 0, pTotal = 0;
    for (int i = 0; i < n; ++i)
      if (pct[i] > 0) {
        shares += MulDivOr0(w, pct[i], PercentScale);
        pTotal += pct[i];
      } else {
        otherMin += ColumnMins[i];
      }
    // Take w 400, percentages 600 and 200 and other minimums of 200. The shares are 240 and 80,
    // and 520 in total is too much. With 200 left for them, the percentages become 375 and 125 and
    // the shares 150 and 50, which fits.
    while (pTotal > 0 && shares + otherMin > w) {
      const int room = std::max(0, w - otherMin);
      int newShares = 0, newTotal = 0;
      for (int i = 0; i < n; ++i)
        if (pct[i] > 0) {
          pct[i] = MulDivOr0(pct[i], room, shares);
          newShares += MulDivOr0(w, pct[i], PercentScale);
          newTotal += pct[i];
        }
      // Rounding could leave the percentages where they were; without this exit the loop might not
      // end.
      if (newTotal >= pTotal) break;
      shares = newShares;
      pTotal = newTotal;
    }
    totalMin = totalMax = 0;
    for (int i = 0; i < n; ++i) {
      if (pct[i] > 0) {
        const int share = MulDivOr0(w, pct[i], PercentScale);
        // Minimum and maximum are made equal so that the general rule below gives this column
        // nothing beyond its share. The totals are summed again for the same reason.
        ColumnMins[i] = std::max(ColumnMins[i], share);
        ColumnMaxes[i] = ColumnMins[i];
      }
      totalMin += ColumnMins[i];
      totalMax += ColumnMaxes[i];
    }
  }
  // The general rule.
  if (totalMax == totalMin) {
    // There is no stretch to share by, so the spare width is split evenly and the first column
    // takes the odd pixels. Three minimums of 20 at w 100 become 34, 33 and 33.
    for (int i = 0; i < n; ++i) widths[i] = ColumnMins[i] + (w - totalMin) / n;
    widths[0] += w - sum();
  } else {
    int widest = 0;
    for (int i = 0; i < n; ++i) {
      widths[i] = ColumnMins[i] + MulDivOr0(ColumnMaxes[i] - ColumnMins[i], w - totalMin, totalMax - totalMin);
      if (ColumnMaxes[i] - ColumnMins[i] > ColumnMaxes[widest] - ColumnMins[widest]) widest = i;
    }
    // The column with the largest stretch absorbs the rounding difference, so that the widths add
    // up to w.
    widths[widest] += w - sum();
  }
}

// Tells the enclosing layout the narrowest and widest useful widths. It takes the same branch as
// FindColumnWidths, so the answer agrees with the later layout. One CellSpacing is added for the
// far edge. Column sums of 200 and 450 with spacing 2 and FixedWidth 300 give 300 and 452.
void ThtmlTable::MeasureWidths(TCanvas& canvas, int& minWidth, int& maxWidth) {
  if (!SpansResolved) Initialize();
  RowHeights.clear();
  if (!HasPixelWidths || FixedWidth > 0)
    PercentMinMax(canvas, FixedWidth, minWidth, maxWidth);
  else
    AbsoluteMinMax(canvas, minWidth, maxWidth);
  minWidth = std::max(minWidth + CellSpacing, FixedWidth);
  maxWidth = std::max(maxWidth + CellSpacing, FixedWidth);
}

void ThtmlTable::FindRowHeights(TCanvas& canvas, int availHeight) {
  const int rowCount = static_cast<int>(Rows.size());
  const int h = availHeight - CellSpacing;
  // Percentage heights are taken from the height that is left once each row's spacing is gone, and
  // from 0 if nothing is left.
  const int percentBase = std::max(0, h - rowCount * CellSpacing);
  // Two sums are kept for each row: needed is what content and pixel heights require, requested
  // also counts percentage heights. The final heights lie between the two when the available
  // height does not cover all requests.
  std::vector<int> needed(rowCount, 0), requested(rowCount, 0);
  std::vector<bool> specified(rowCount, false);
  const auto rowSpan = [](const TCellObj& cell) { return cell.RowSpanCount; };
  VisitBySpan(Rows, std::numeric_limits<int>::max(), rowSpan, [&](int r, int col, TCellObj& cell) {
    const int span = cell.RowSpanCount;
    cell.SpanWidth = 0;
    for (int k = col; k < std::min(col + cell.ColumnSpan, ColumnCount); ++k) cell.SpanWidth += ColumnWidths[k];
    int g = cell.WantedHeight;
    if (g <= 0 && cell.WantedHeightPercent > 0) g = MulDivOr0(percentBase, cell.WantedHeightPercent, 100);
    // In a table with a single row, a cell without a height offers its content the full available
    // height. This affects just what the content is told, not the height the cell asks for.
    if (g <= 0 && rowCount == 1) g = percentBase;
    int scratch = 0, contentMax = 0;
    const TCellBox& box = cell.Box();
    // A trial layout at y 0 to learn the content's height. It counts positions in scratch so that
    // the document's cursor does not move. The width must match the one used in Layout's placing
    // pass, or ContentHeight would not fit the placed content.
    cell.ContentHeight = cell.Content->LayoutContent(canvas, 0, cell.SpanWidth - box.HorzExtra - CellSpacing,
                                                     g - box.VertExtra, g - box.VertExtra, contentMax, scratch);
    // Content of 30 with VertExtra 10 and a wanted height of 50 needs 50, plus 2 of spacing: 52.
    const int need = std::max(cell.ContentHeight + box.VertExtra, cell.WantedHeight) + CellSpacing;
    int want = need;
    if (cell.WantedHeightPercent > 0)
      want = std::max(want, MulDivOr0(percentBase, cell.WantedHeightPercent, 100) + CellSpacing);
    const bool hasHeight = cell.WantedHeight > 0 || cell.WantedHeightPercent > 0;
    const int n = std::min(span, rowCount - r);
    int haveNeed = 0, haveWant = 0;
    for (int k = r; k < r + n; ++k) {
      haveNeed += needed[k];
      haveWant += requested[k];
      if (hasHeight) specified[k] = true;
    }
    if (need > haveNeed) {
      // A spanning cell adds what its rows lack evenly, with the remainder on its last row: 7 over
      // 3 rows adds 2, 2 and 3.
      const int lack = need - haveNeed;
      for (int k = r; k < r + n; ++k) needed[k] += lack / n;
      needed[r + n - 1] += lack % n;
    }
    if (want > haveWant) {
      const int lack = want - haveWant;
      for (int k = r; k < r + n; ++k) requested[k] += lack / n;
      requested[r + n - 1] += lack % n;
    }
  });
  for (int r = 0; r < rowCount; ++r) requested[r] = std::max(requested[r], needed[r]);
  RowHeights = needed;
  int totalNeeded = 0, totalRequested = 0;
  for (int r = 0; r < rowCount; ++r) totalNeeded += needed[r], totalRequested += requested[r];
  // When the needs already fill the height, or there are no rows, the needed heights stand.
  if (rowCount == 0 || totalNeeded >= h) return;
  if (totalRequested < h) {
    int free = 0;
    for (int r = 0; r < rowCount; ++r)
      if (!specified[r]) ++free;
    if (free > 0) {
      // The height left over goes to rows in which no cell asked for a height, and the last of
      // them takes the remainder. With 100 to share over three such rows they gain 33, 33 and 34.
      const int rest = h - totalRequested;
      int last = -1;
      for (int r = 0; r < rowCount; ++r) {
        RowHeights[r] = requested[r];
        if (!specified[r]) {
          RowHeights[r] += rest / free;
          last = r;
        }
      }
      RowHeights[last] += rest % free;
    } else {
      // Every row has a height of its own, so all are scaled to fill h: requests of 50 and 150 in
      // 300 become 75 and 225. The last row takes what remains, which absorbs the rounding.
      int given = 0;
      for (int r = 0; r + 1 < rowCount; ++r) {
        RowHeights[r] = RoundEven(static_cast<double>(requested[r]) * h / totalRequested);
        given += RowHeights[r];
      }
      RowHeights[rowCount - 1] = h - given;
    }
  } else {
    // Not all requests fit, so rows move from needed towards requested by one common fraction.
    // Needs of 20 and 20 with requests of 100 and 60 in h 100 give 60 and 40. The divisor is above
    // 0 because totalRequested is at least h and totalNeeded is below it.
    int given = 0;
    for (int r = 0; r + 1 < rowCount; ++r) {
      RowHeights[r] = needed[r] + RoundEven(static_cast<double>(requested[r] - needed[r]) * (h - totalNeeded) /
                                            (totalRequested - totalNeeded));
      given += RowHeights[r];
    }
    RowHeights[rowCount - 1] = h - given;
  }
}

int ThtmlTable::Layout(TCanvas& canvas, int, int y, int, int, int, int availHeight, int, IndentManager& indents,
                       int& neededWidth, int& cursor) {
  TSectionList* doc = Document;
  // Counts the nesting of tables being laid out; a depth of 1 marks the outermost one, which
  // controls the placing pass. It must be lowered again at the end.
  ++doc->TableDepth;
  LayoutTop = AnchorTop = FlowTop = y;
  StartIndex = cursor;
  // Lines inside the cells do not answer a first-baseline request made
  // outside the table; the table answers it with its bottom.
  int* const baseline = doc->FirstBaselineRequest;
  doc->FirstBaselineRequest = nullptr;

  if (!SpansResolved) Initialize();
  // Takes off the spacing at the far edge, which TotalWidth adds back below.
  const int w = (FixedWidth > 0 ? FixedWidth : indents.RightLimit(y) - indents.LeftLimit(y)) - CellSpacing;
  ColumnWidths.assign(ColumnCount, 0);
  FindColumnWidths(canvas, w);
  TotalWidth = CellSpacing;
  for (int v : ColumnWidths) TotalWidth += v;

  // Has to follow the column widths, since cell contents are measured at their final width.
  FindRowHeights(canvas, availHeight);
  const int rowCount = static_cast<int>(Rows.size());
  HeaderHeight = HeaderRows = FooterHeight = 0;
  FooterFirstRow = -1;
  FooterTop = 0;
  RowTops.assign(rowCount, 0);
  int top = 0;
  for (int r = 0; r < rowCount; ++r) {
    TCellList& row = *Rows[r];
    row.LaidHeight = RowHeights[r];
    // Row tops are document coordinates, while FooterTop below is relative to the top of the
    // table.
    RowTops[r] = y + top;
    if (row.RowKind == TCellList::rkHeader) {
      HeaderHeight += row.LaidHeight;
      ++HeaderRows;
    } else if (row.RowKind == TCellList::rkFooter) {
      if (FooterFirstRow < 0) {
        FooterFirstRow = r;
        FooterTop = top;
      }
      FooterHeight += row.LaidHeight;
    }
    top += row.LaidHeight;
  }
  MaxSpannedHeight = 0;
  for (int r = 0; r < rowCount; ++r) {
    TCellList& row = *Rows[r];
    // SpannedHeight is the tallest reach of a cell that starts in this row. PaintRow uses it to
    // decide whether the row still touches the clip or fits the page, and MaxSpannedHeight tells
    // Paint how far above the clip to begin.
    row.SpannedHeight = 0;
    for (auto& c : row.Cells)
      if (TCellObj* cell = Real(c)) {
        cell->SpanHeight = 0;
        for (int k = r; k < std::min(r + cell->RowSpanCount, rowCount); ++k) cell->SpanHeight += Rows[k]->LaidHeight;
        row.SpannedHeight = std::max(row.SpannedHeight, cell->SpanHeight);
      }
    MaxSpannedHeight = std::max(MaxSpannedHeight, row.SpannedHeight);
  }

  // Placing: the outermost table places its cells (and so nested tables,
  // which see the flag set); a nested table met while its parent only
  // measures leaves placing to the parent's second pass.
  const bool outermost = doc->TableDepth == 1;
  if (outermost || doc->TableSecondPass) {
    int rowY = y;
    for (int r = 0; r < rowCount; ++r) {
      TCellList& row = *Rows[r];
      if (outermost) doc->TableSecondPass = true;
      for (auto& c : row.Cells) {
        TCellObj* cell = Real(c);
        if (!cell) continue;
        const TCellBox& box = cell->Box();
        // What is left of the cell's height around its content. SpanHeight 100, content 40,
        // spacing 2 and VertExtra 8 leave 50: the content moves down 25 for middle and 50 for
        // bottom. Any alignment other than top and middle is treated as bottom.
        const int room = cell->SpanHeight - cell->ContentHeight - CellSpacing - box.VertExtra;
        switch (cell->VertAlign) {
          case cvaTop: cell->ContentShift = 0; break;
          case cvaMiddle: cell->ContentShift = room / 2; break;
          default: cell->ContentShift = room; break;
        }
        int contentMax = 0;
        // The real layout, at the final position and with the cell's final height. It passes the
        // document's cursor, so text positions follow the order of rows and cells.
        cell->Content->LayoutContent(
            canvas, rowY + CellSpacing + box.Padding[0] + box.BorderWidths[0] + cell->ContentShift,
            cell->SpanWidth - CellSpacing - box.HorzExtra, cell->SpanHeight - box.VertExtra - CellSpacing,
            cell->SpanHeight - box.VertExtra - CellSpacing, contentMax, cursor);
      }
      // Lowered by the outermost table alone. A nested table that cleared it would keep its later
      // siblings from being placed.
      if (outermost) doc->TableSecondPass = false;
      rowY += row.LaidHeight;
    }
  }

  bool bodyRows = false;
  for (auto& r : Rows)
    if (r->RowKind == TCellList::rkBody) bodyRows = true;
  // Header and footer rows are repeated on pages just when there are body rows between them to
  // continue; a table without body rows prints as an ordinary one.
  HasHeadFoot = (HeaderHeight > 0 || FooterHeight > 0) && bodyRows;
  TotalHeight = top + CellSpacing;
  FlowHeight = PaintHeight = TotalHeight;
  // When this table was only measured the cursor has not moved, and Length is 0 until the parent
  // places it.
  Length = cursor - StartIndex;
  neededWidth = TotalWidth;
  FlowBottom = PaintBottom = y + TotalHeight;
  doc->FirstBaselineRequest = baseline;
  // A request that already holds a value is left alone.
  if (baseline && *baseline == 0) *baseline = FlowBottom;
  --doc->TableDepth;
  return TotalHeight;
}

// --- Painting ---------------------------------------------------------------------------

void TCellObj::Paint(TCanvas& canvas, const TRect& clip, int x, int y, const ThtmlTable& table) {
  TSectionList* doc = Content->Document;
  const int cs = table.CellSpacing;
  const int top = y - doc->YOff;
  const TCellBox& b = Box();
  // The box leaves the spacing at the cell's left and top, because column widths and row heights
  // include it on those sides.
  const TRect box{x + cs, top + cs, x + SpanWidth, top + SpanHeight + (cs < 0 ? cs : 0)};
  // Stored before the clip test so that it is up to date even for a cell that is not painted.
  Content->CellRect = box;
  if (box.Top >= clip.Bottom) return;
  // The area inside the borders, using the side order top, right, bottom, left.
  const TRect padding{box.Left + b.BorderWidths[3], box.Top + b.BorderWidths[0], box.Right - b.BorderWidths[1],
                      box.Bottom - b.BorderWidths[2]};
  try {
    if (b.HasBackground && b.BackgroundColor != clNone && (!doc->Printing || doc->PrintTableBackgrounds)) {
      TRect fill = padding;
      if (b.BorderKind != 0) {
        // Up to the drawn borders, which start on the padding box's edge.
        if (b.BorderWidths[1] > 0) ++fill.Right;
        if (b.BorderWidths[2] > 0) ++fill.Bottom;
      } else if (table.Border > 0) {
        // Cells with the table's bevel have a border width of at least 1 on each side, so the fill
        // is moved out by a pixel at the left and top to reach under the bevel line.
        --fill.Left;
        --fill.Top;
      }
      // The fill is cut to the clip, with two pixels to spare above, so a very tall cell does not
      // ask the canvas for a huge rectangle.
      fill.Top = std::max(fill.Top, clip.Top - 2);
      fill.Bottom = std::min(fill.Bottom, clip.Bottom);
      if (!fill.IsEmpty()) FillRectColor(canvas, fill.Left, fill.Top, fill.Right, fill.Bottom, b.BackgroundColor);
    }
  } catch (...) {
    // A background that fails to paint leaves the rest of the table painting.
  }
  if (Content->Count() > 0 && top < clip.Bottom + PaintAhead && top + SpanHeight >= 1 - PaintAhead) {
    std::optional<TRect> old;
    if (TRect current; canvas.GetClipRect(current)) old = current;
    // ClipToRect is given device coordinates, so both corners of the box are converted from
    // logical ones first.
    const TPoint tl = canvas.LogicalToDevice({box.Left, box.Top});
    const TPoint br = canvas.LogicalToDevice({box.Right, box.Bottom});
    ClipToRect(canvas, TRect{tl.X, tl.Y, br.X, br.Y}, old);
    try {
      Content->PaintContent(canvas, clip, SpanWidth - cs - b.HorzExtra, padding.Left + b.Padding[3], top, 0, 0);
    } catch (...) {
      // As above: one cell that fails does not stop the table.
    }
    // Placed after the catch, so the old clip comes back even when the content threw. Otherwise
    // the following cells would be cut to this cell's box.
    RestoreClip(canvas, old);
  }
  if (b.BorderKind != 0) {
    const auto color = [&b](int side) { return b.BorderColors[side]; };
    const auto style = [&b](int side) { return b.BorderStyles[side]; };
    // Four solid one-pixel sides of one colour can be drawn as a single frame. A single side that
    // differs in width, style or colour sends the cell to DrawCssBorder.
    bool plain = true;
    for (int side = 0; side < 4; ++side)
      plain = plain && b.BorderWidths[side] == 1 && style(side) == bssSolid && color(side) == color(0);
    if (plain) {
      TBrush old = canvas.Brush;
      canvas.Brush = TBrush{color(0), TBrushStyle::bsSolid};
      canvas.FrameRect(box);
      canvas.Brush = old;
    } else {
      // The calls take the sides as left, top, right, bottom, while the box stores top, right,
      // bottom, left; hence the order 3, 0, 1, 2.
      DrawCssBorder(canvas, box, padding, MakeSideColors(color(3), color(0), color(1), color(2)),
                    PackBorderStyles(style(3), style(0), style(1), style(2)),
                    b.HasBackground ? b.BackgroundColor : clNone, doc->Printing);
    }
  } else if (table.Border > 0 && Content->Count() > 0) {
    // Reached only for a cell with content, so empty cells show no bevel. Colours still at the
    // defaults use the standard bevel, others the coloured one.
    if (table.BorderColorLight == clBtnHighlight && table.BorderColorDark == clBtnShadow)
      DrawBevel(*doc, canvas, box.Left, box.Top, box.Right - 1, box.Bottom - 1, false, 1);
    else
      DrawBevelColored(canvas, box.Left, box.Top, box.Right - 1, box.Bottom - 1, false, 1, table.BorderColorDark,
                       table.BorderColorLight);
  }
}

// Paints one row, or ends the page above it when printing. It returns the Y of the next row
// whether or not it painted, so callers can keep going; rows past the shortened page are then held
// back by the tests below.
int ThtmlTable::PaintRow(TCanvas& canvas, const TRect& clip, int r, int x, int y) {
  TSectionList* doc = Document;
  TCellList& row = *Rows[r];
  const int half = CellSpacing / 2;
  const auto endPage = [doc](int at) {
    // The page end only moves up, so an earlier cut made by another row or section is kept.
    if (at < doc->PageBottom) doc->PageBottom = at;
    doc->PageCut = true;
  };
  if (doc->Printing) {
    const int pageTop = clip.Top + doc->YOff;
    const int pageHeight = clip.Height();
    // A row at or above the top of the page is painted despite its break. Without the test on
    // pageTop, the row would ask for a new page again on each page.
    if (row.PageBreakBefore && y > pageTop) {
      endPage(y + half);
      return y + row.LaidHeight;
    }
    if (row.PageKeepTogether && y > pageTop) {
      // Tries to keep the row together with everything its cells span, then just the row itself.
      // Something taller than a page is not moved, because no page could hold it whole.
      if (y + row.SpannedHeight > doc->PageBottom && row.SpannedHeight <= pageHeight) {
        endPage(y);
        return y + row.LaidHeight;
      }
      if (y + row.LaidHeight > doc->PageBottom && row.LaidHeight <= pageHeight) {
        endPage(y + half);
        return y + row.LaidHeight;
      }
    }
    if (!row.PageBreakBefore && !row.PageKeepTogether && row.PageBreakAfter) {
      const int bottom = y + row.LaidHeight;
      // Ends the page below this row but goes on to paint it; the rows after it then start too low
      // for the page.
      if (bottom > pageTop && bottom + half < doc->PageBottom) endPage(bottom + half);
    }
  }
  // With PageBottom 1000, a row at 950 that is 80 high does not fit and waits for the next page.
  // One of 150 is above TallRow, so it is painted and may be cut.
  const bool paint = !doc->Printing || row.SpannedHeight > TallRow || y + row.SpannedHeight <= doc->PageBottom;
  if (!paint) {
    endPage(y);
    return y + row.LaidHeight;
  }
  const int top = y - doc->YOff;
  const bool outside = top >= clip.Bottom || top + row.SpannedHeight <= clip.Top;
  const bool belowPage = doc->Printing && y >= doc->PageBottom;
  if (!outside && !belowPage) {
    int cx = x;
    for (int col = 0; col < row.Count(); ++col) {
      if (TCellObj* cell = Real(row.Cells[col])) cell->Paint(canvas, clip, cx, y, *this);
      // Fillers paint nothing but still move x on, which keeps the cells after a span in their
      // columns.
      if (col < ColumnCount) cx += ColumnWidths[col];
    }
    doc->PageEmpty = false;
  }
  return y + row.LaidHeight;
}

void ThtmlTable::PaintRows(TCanvas& canvas, const TRect& clip, int first, int last, int x, int& y) {
  for (int r = first; r < last; ++r) y = PaintRow(canvas, clip, r, x, y);
}

int ThtmlTable::FirstBodyRowHeight() const {
  for (auto& r : Rows)
    if (r->RowKind == TCellList::rkBody) return r->LaidHeight;
  return 0;
}

// Printing a top-level table whose header and footer rows repeat: the
// record tells the print loop which part comes next on the page.
void ThtmlTable::PaintPrinted(TCanvas& canvas, const TRect& clip, int x, int y) {
  TSectionList* doc = Document;
  const int rowCount = static_cast<int>(Rows.size());
  const int pageTop = clip.Top + doc->YOff;
  const int pageHeight = clip.Height();
  TTablePartRec& s = StageRec;
  // Notes where the body stopped and picks what is painted next: the footer rows if there are any,
  // else the header rows for the following page. The order puts the footer on the page just filled
  // before the header opens the next one.
  const auto chooseNext = [&](int bodyPageEnd) {
    BodyPageEnd = bodyPageEnd;
    if (FooterHeight > 0) {
      s.Stage = tpFooter;
      s.StageStart = y + FooterTop;
      s.StageHeight = std::max(2 * CellSpacing, CellSpacing + 1) + FooterHeight + BottomBorder;
    } else if (HeaderRows > 0) {
      s.Stage = tpHeader;
      s.StageStart = PaintedY - TopBorder;
      s.StageHeight = TopBorder + HeaderHeight;
    } else {
      s.Stage = tpNormal;
    }
  };
  switch (s.Stage) {
    case tpNormal: {
      // The whole table fits on what is left of the page, so it is painted in one go and the stage
      // stays tpNormal.
      if (doc->PageBottom - y >= BottomBorder + TotalHeight) {
        int rowY = y;
        PaintRows(canvas, clip, 0, rowCount, x, rowY);
        return;
      }
      // Starting here makes sense only if the header, the footer and one body row fit. With lead
      // 150 at y 900 and PageBottom 1000 they do not, so the page ends above the table. A table at
      // the top of the page, or a lead as tall as the page, starts anyway, since moving it would
      // gain nothing.
      const int lead = HeaderHeight + FooterHeight + FirstBodyRowHeight();
      if (y > pageTop && y + lead > doc->PageBottom && lead < pageHeight) {
        // The table's heading line goes along (TBlock::KeptBlockTop).
        const int end = std::min(y + CellSpacing / 2, HostBlock ? HostBlock->KeptBlockTop() : INT_MAX);
        if (end < doc->PageBottom) doc->PageBottom = end;
        doc->PageCut = true;
        return;
      }
      // Claims the page for this table; Paint lets no other table into the staged printing
      // meanwhile.
      doc->PageTable = this;
      // Shortens the page so that body rows leave room for the footer. PaintRow may shorten it
      // further, which is why chooseNext is given the value from after the rows.
      doc->PageBottom -= FooterHeight + CellSpacing + BottomBorder + PrintFooterGap;
      int rowY = y;
      PaintRows(canvas, clip, 0, rowCount, x, rowY);
      chooseNext(doc->PageBottom);
      return;
    }
    case tpHeader: {
      int rowY = y;
      // Stops at the first row that is not a header row, so just the leading header rows are
      // repeated.
      for (int r = 0; r < rowCount && Rows[r]->RowKind == TCellList::rkHeader; ++r)
        rowY = PaintRow(canvas, clip, r, x, rowY);
      s.Stage = tpBody1;
      // The body resumes from where the last page's rows ended, less one pixel.
      s.StageStart = BodyPageEnd - 1;
      s.FooterHeight = std::max(CellSpacing, 1) + FooterHeight + BottomBorder;
      return;
    }
    case tpBody1:
    case tpBody2: {
      int rowY = y;
      // The rest of the table fits, so the rows are painted to the end and the stage returns to
      // tpNormal.
      if (y + TotalHeight + BottomBorder < doc->PageBottom) {
        PaintRows(canvas, clip, 0, rowCount, x, rowY);
        if (s.Stage == tpBody2) doc->PageTable = nullptr;
        s.Stage = tpNormal;
        return;
      }
      const int entry = doc->PageBottom;
      const bool first = s.Stage == tpBody1;
      // With spacing 2, a footer of 30 and a bottom border of 1, a page bottom of 1000 becomes
      // 971.
      if (first) doc->PageBottom += std::max(CellSpacing, 1) - FooterHeight - BottomBorder;
      PaintRows(canvas, clip, 0, rowCount, x, rowY);
      chooseNext(doc->PageBottom);
      // BodyPageEnd already holds the cut made by the rows, so PageBottom can go back to its value
      // from before.
      if (!first && FooterHeight == 0) doc->PageBottom = entry;
      return;
    }
    case tpBody3:
      return;  // the pass off the page; the print loop then asks for the body (type 3)
    case tpFooter: {
      // Footer rows are painted from where they were laid out, not from where the body stopped;
      // StageStart carries that position.
      int rowY = s.StageStart;
      if (FooterFirstRow >= 0)
        for (int r = FooterFirstRow; r < rowCount; ++r) rowY = PaintRow(canvas, clip, r, x, rowY);
      if (HeaderRows > 0) {
        s.Stage = tpHeader;
        s.StageStart = PaintedY - TopBorder;
        s.StageHeight = TopBorder + HeaderHeight;
      } else {
        // Without header rows there is nothing to paint at the top of the next page, so the header
        // stage is passed over.
        s.Stage = tpBody3;
        s.StageStart = BodyPageEnd - 1;
        s.FooterHeight = std::max(CellSpacing, 1) + FooterHeight;
      }
      return;
    }
  }
}

int ThtmlTable::Paint(TCanvas& canvas, const TRect& clip, IndentManager&, int x, int, int) {
  TSectionList* doc = Document;
  ++doc->TableDepth;
  const int top = LayoutTop - doc->YOff;
  if (doc->Printing || (top < clip.Bottom && top + FlowHeight > clip.Top)) {
    // CellAt needs this x for hit tests, as Layout does not know it. A hit test before the first
    // paint therefore works with whatever PaintedX held before.
    PaintedX = x;
    PaintedY = LayoutTop;
    // The staged way is for an outermost table with header or footer rows that starts above the
    // page end, and only while no other table has claimed the page. Nested tables print their rows
    // plainly.
    if (doc->Printing && doc->TableDepth == 1 && HasHeadFoot && LayoutTop < doc->PageBottom &&
        (!doc->PageTable || doc->PageTable == this)) {
      PaintPrinted(canvas, clip, x, LayoutTop);
    } else if (!doc->Printing && RowTops.size() == Rows.size()) {
      // On screen only the rows that reach into the clip: none whose top
      // lies more than the tallest row span above it.
      const int rowCount = static_cast<int>(Rows.size());
      const int clipTop = clip.Top + doc->YOff, clipBottom = clip.Bottom + doc->YOff;
      // RowTops rises from row to row, which the binary search needs. With the clip at 1000 and a
      // tallest span of 300, painting begins at the first row whose top is 700 or more; a row at
      // 650 ends by 950 and cannot show.
      int r = static_cast<int>(std::lower_bound(RowTops.begin(), RowTops.end(), clipTop - MaxSpannedHeight) -
                               RowTops.begin());
      for (; r < rowCount && RowTops[r] < clipBottom; ++r) PaintRow(canvas, clip, r, x, RowTops[r]);
    } else {
      // Printing goes through all rows in order, because PaintRow also decides where the page
      // ends.
      int y = LayoutTop;
      PaintRows(canvas, clip, 0, static_cast<int>(Rows.size()), x, y);
    }
  }
  --doc->TableDepth;
  return LayoutTop + FlowHeight;
}

// --- Hit tests and searches ----------------------------------------------------------------

TCellObj* ThtmlTable::CellAt(int x, int y, int& cellX) {
  // Before the first layout AnchorTop is NotLaidOut, which is larger than usual coordinates, so
  // such a table reports no cell.
  if (y < AnchorTop || y >= FlowBottom || x < PaintedX || x >= PaintedX + TotalWidth) return nullptr;
  for (int r = 0; r < static_cast<int>(Rows.size()) && r < static_cast<int>(RowTops.size()); ++r) {
    TCellList& row = *Rows[r];
    int cx = PaintedX;
    for (int col = 0; col < row.Count() && col < ColumnCount; ++col) {
      TCellObj* cell = Real(row.Cells[col]);
      const int left = cx;
      cx += ColumnWidths[col];
      if (!cell) continue;
      // Uses the cell's full span, so a point over a filler finds the cell that owns the place.
      // The spacing left of and above a cell counts as part of it.
      if (x >= left && x < left + cell->SpanWidth && y >= RowTops[r] && y < RowTops[r] + cell->SpanHeight) {
        cellX = left;
        return cell;
      }
    }
  }
  return nullptr;
}

unsigned ThtmlTable::HitLink(TCanvas& canvas, int x, int y, std::unique_ptr<TUrlTarget>& target,
                             TFormControlObj*& control, std::string& title) {
  int cellX = 0;
  TCellObj* cell = CellAt(x, y, cellX);
  return cell ? cell->Content->HitLink(canvas, x, y, target, control, title) : 0;
}

bool ThtmlTable::HitImage(int x, int y, TImageObj*& image, int& imageX, int& imageY) {
  int cellX = 0;
  TCellObj* cell = CellAt(x, y, cellX);
  return cell && cell->Content->HitImage(x, y, image, imageX, imageY);
}

int ThtmlTable::CursorAt(TCanvas& canvas, int x, int y, int& caretX, int& caretY, int& caretHeight, bool& inText) {
  int cellX = 0;
  TCellObj* cell = CellAt(x, y, cellX);
  return cell ? cell->Content->CursorAt(canvas, x, y, caretX, caretY, caretHeight, inText) : -1;
}

// Asks the real cells one after another and returns the first answer of 0 or more, or -1 when none
// has one. Backwards reverses both the rows and the cells within a row, giving the exact opposite
// order, which searching towards the start needs.
template <class F>
int ThtmlTable::FirstCellAnswer(bool backwards, F&& ask) {
  const int rowCount = static_cast<int>(Rows.size());
  for (int i = 0; i < rowCount; ++i) {
    TCellList& row = *Rows[backwards ? rowCount - 1 - i : i];
    for (int j = 0; j < row.Count(); ++j) {
      TCellObj* cell = Real(row.Cells[backwards ? row.Count() - 1 - j : j]);
      if (!cell) continue;
      const int r = ask(*cell->Content);
      if (r >= 0) return r;
    }
  }
  return -1;
}

int ThtmlTable::FindText(int from, const WideString& text, bool matchCase) {
  return FirstCellAnswer(false, [&](TCellObjCell& c) { return c.FindText(from, text, matchCase); });
}

int ThtmlTable::FindTextBack(int from, const WideString& text, bool matchCase) {
  return FirstCellAnswer(true, [&](TCellObjCell& c) { return c.FindTextBack(from, text, matchCase); });
}

int ThtmlTable::SourcePosOf(int index) {
  return FirstCellAnswer(false, [&](TCellObjCell& c) { return c.SourcePosOf(index); });
}

int ThtmlTable::IndexOfSourcePos(int sourcePos, bool previous) {
  // The direction follows previous, in the same way as TCellBasic::IndexOfSourcePos walks its
  // sections.
  return FirstCellAnswer(previous, [&](TCellObjCell& c) { return c.IndexOfSourcePos(sourcePos, previous); });
}

bool ThtmlTable::CaretPoint(TCanvas* canvas, int index, int& x, int& y) {
  // The end is included, so a caret just behind the table's last character is still looked up
  // here. Indexes outside the table are turned away without asking the cells.
  if (index < StartIndex || index > StartIndex + Length) return false;
  // FirstCellAnswer expects a number, so true becomes 1 and stops the walk, and false becomes -1
  // and lets it go on.
  return FirstCellAnswer(false, [&](TCellObjCell& c) { return c.CaretPoint(canvas, index, x, y) ? 1 : -1; }) >= 0;
}

bool ThtmlTable::CharAt(int index, char16_t& ch, TSectionBase*& owner) {
  if (index < StartIndex || index > StartIndex + Length) return false;
  return FirstCellAnswer(false, [&](TCellObjCell& c) { return c.CharAt(index, ch, owner) ? 1 : -1; }) >= 0;
}

void ThtmlTable::CopyToBuffer() {
  // Returning -1 keeps the walk going through all cells; each one compares itself with the
  // selection in TCellBasic::CopyToBuffer.
  FirstCellAnswer(false, [](TCellObjCell& c) {
    c.CopyToBuffer();
    return -1;
  });
}
