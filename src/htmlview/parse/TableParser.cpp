/*
 * Builds table blocks, column specifications and image maps from the parser's symbol stream.
 * ParseTable guards the nesting depth and runs a reader that acts on the current symbol until the
 * table ends: cells gather in an open row, finished rows go to the table, and footer rows wait for
 * the end. The reader works on the parser's own property stack and current cell, so a new row or
 * cell first closes the one before it, and recorded stack levels tell how far to pop. The finished
 * block goes into the cell that was current before the table.
 */
#include "TableParser.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "Attributes.h"
#include "Blocks.h"
#include "ElementParser.h"
#include "SectionList.h"
#include "Table.h"
#include "TableBlock.h"

namespace {
constexpr int NoLevel = 9999999;  // no row group open
constexpr int MaxColSpan = 100;   // columns one COL may add
// The length of "baseline", the longest value compared; longer input is cut to it, so "baselines"
// still counts as baseline.
constexpr size_t VAlignLength = 8;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const TSymbolSet& CellEndSet() {
  static const TSymbolSet set =
      SymbolSet({sym::TableEnd, sym::TD, sym::TDEnd, sym::TR, sym::TREnd, sym::TH, sym::THEnd, sym::Caption,
                 sym::CaptionEnd, sym::Col, sym::ColGroup});
  return set;
}

// Levels are indexes of the property stack's top entry. The entry at level itself stays, the
// bottom one is kept whatever the level, and NoLevel pops nothing.
void PopDownTo(THtmlParser& p, int level) {
  while (p.PropStack.Last() > level && p.PropStack.Last() > 0) p.PopProps();
}

// The text of a text-valued property, empty otherwise.
std::string PropText(const TProperties& props, int index) {
  const std::string* t = std::get_if<std::string>(&props.Props[index]);
  return t ? *t : std::string();
}

// One table being read.
class TTableReader {
public:
  explicit TTableReader(THtmlParser& parser) : P(parser) {}
  void Read();

private:
  THtmlParser& P;
  ThtmlTable* Table = nullptr;
  std::unique_ptr<TTableBlock> TableBlock;
  std::unique_ptr<TTableAndCaptionBlock> CaptionAndTable;
  std::unique_ptr<TBlock> Caption;
  bool CaptionOnTop = true;
  std::unique_ptr<TCellList> Row;
  std::unique_ptr<TCellObj> Cell;
  int RowVAlign = cvaMiddle;
  TCellList::TRowKind GroupKind = TCellList::rkBody;
  // Rows of TFOOT wait here until Finish, so they reach the table after the body rows even when
  // the source has them first.
  std::vector<std::unique_ptr<TCellList>> Footers;
  int TableLevel = 0;
  int RowLevel = 0;
  int GroupLevel = NoLevel;
  bool GroupPushed = false;
  bool ColumnsOpen = true;
  std::unique_ptr<TCellManager> Manager;
  // Counts footer rows too and serves as the row number for Manager, so it may change only once
  // the row's last cell has been added.
  int RowsFinished = 0;
  TCellBasic* SavedCell = nullptr;
  bool SavedNoBreak = false;
  int SavedListLevel = 0;

  void ReadContent();
  // Closes what is open and adds the table's block to the cell it stands in.
  void Finish();
  void StartCell();
  void StartRow();
  void ReadCaption();
  void RowGroup();
  void OutsideContent();
  void FinishCell();
  void FinishRow();
  // The level rows go back to: the open row group, else the table.
  int RowBase() const { return GroupPushed ? GroupLevel + 1 : TableLevel; }
};

void TTableReader::Read() {
  P.EndLink();
  P.FinishSection();
  SavedCell = P.CurrentCell ? P.CurrentCell : P.Root;
  SavedNoBreak = P.NoBreak;
  SavedListLevel = P.ListLevel;
  P.CurrentCell = nullptr;

  // Read before the table's properties are pushed, since afterwards the top entry is the table's
  // own.
  const std::string enclosing = PropText(P.TopProps(), piTextAlign);
  const uint8_t enclosingAlign = enclosing == "center" ? 2 : enclosing == "right" ? 3 : 0;

  TAttributeList& attributes = P.Attributes();
  TProperties& props = P.PushProps("table");
  auto table = std::make_unique<ThtmlTable>(P.Root, &props, &attributes);
  Table = table.get();
  TableBlock = std::make_unique<TTableBlock>(P.Root, &attributes, std::move(table), SavedCell, props);
  // A table neither centred nor floating takes the alignment of its surroundings: inside centred
  // content it gets 2, and 0 where that is neither center nor right.
  if (TableBlock->TableAlign != 2 && TableBlock->FloatSide == floatNone) TableBlock->TableAlign = enclosingAlign;
  CaptionAndTable =
      std::make_unique<TTableAndCaptionBlock>(P.Root, TableBlock.get(), &attributes, SavedCell, props);
  TableLevel = P.PropStack.Last();

  try {
    ReadContent();
  } catch (...) {
    // A source that ends inside a comment: what was read of the table
    // stays, and the parser is left pointing at living cells.
    Finish();
    throw;
  }
  Finish();
}

void TTableReader::ReadContent() {
  P.NextSymbol();
  while (P.Sym() != sym::TableEnd && P.Sym() != sym::Eof && P.Sym() != sym::CaptionEnd) {
    switch (P.Sym()) {
      case sym::TD:
      case sym::TH:
        StartCell();
        break;
      case sym::TDEnd:
      case sym::THEnd:
        FinishCell();
        P.NextSymbol();
        break;
      case sym::TR:
        StartRow();
        break;
      case sym::TREnd:
        FinishRow();
        P.NextSymbol();
        break;
      case sym::Caption:
        ReadCaption();
        break;
      case sym::Col:
      case sym::ColGroup:
        ParseColumnSpecs(P, *Table, ColumnsOpen);
        if (!Manager && !Table->ColumnSpecs.empty())
          Manager = std::make_unique<TCellManager>(static_cast<int>(Table->ColumnSpecs.size()));
        break;
      case sym::THead: case sym::TBody: case sym::TFoot:
      case sym::THeadEnd: case sym::TBodyEnd: case sym::TFootEnd:
        RowGroup();
        break;
      case sym::UnknownTag:
        P.NextSymbol();
        break;
      case sym::TextSym:
        if (P.Reader.TextToken.Length() == 1 && P.Reader.TextToken.CharAt(0) == u' ') {
          P.NextSymbol();
          break;
        }
        OutsideContent();
        break;
      default:
        OutsideContent();
    }
  }
}

void TTableReader::Finish() {
  P.EndLink();
  FinishCell();
  FinishRow();
  if (GroupPushed) PopDownTo(P, GroupLevel);
  // The other rows are all in the table by now: a source with footer row F before body rows A and
  // B gives A, B, F.
  for (auto& row : Footers) Table->AddRow(std::move(row));

  P.CurrentCell = SavedCell;
  const int at = P.Reader.TagPos;
  if (Caption) {
    CaptionAndTable->CaptionOnTop = CaptionOnTop;
    CaptionAndTable->SetCaption(Caption.get());
    // The reference stays good when the wrapper goes into SavedCell below, because only the owning
    // pointer moves.
    TBlockCell& cell = *CaptionAndTable->ContentCell;
    TableBlock->ParentCell = &cell;
    Caption->ParentCell = &cell;
    if (CaptionOnTop) {
      cell.Add(std::move(Caption), at);
      cell.Add(std::move(TableBlock), at);
    } else {
      cell.Add(std::move(TableBlock), at);
      cell.Add(std::move(Caption), at);
    }
    CaptionAndTable->RegisterId();
    SavedCell->Add(std::move(CaptionAndTable), at);
  } else {
    // The unused wrapper goes first, as it was built on a plain pointer to the table block.
    CaptionAndTable.reset();
    SavedCell->Add(std::move(TableBlock), at);
  }
  P.PopPropsTo("table");
  P.NoBreak = SavedNoBreak;
  P.ListLevel = SavedListLevel;
}

void TTableReader::StartCell() {
  ColumnsOpen = false;
  P.EndLink();
  P.ListLevel = 0;
  if (Row) {
    FinishCell();
    // Drops the previous cell's properties but keeps the row's, which lie one above RowLevel: with
    // RowLevel 6 the row is at 7 and the cell's entry at 8 goes.
    PopDownTo(P, RowLevel + 1);
  } else {
    // A cell outside any row starts one.
    RowLevel = P.PropStack.Last();
    TAttributeList none;
    P.PushProps("tr", none);
    Row = std::make_unique<TCellList>(nullptr, &P.TopProps());
    RowVAlign = cvaMiddle;
  }
  const bool heading = P.Sym() == sym::TH;
  TAttributeList& attributes = P.Attributes();
  TProperties& props = P.PushProps(heading ? "th" : "td");
  int vAlign = VAlignAttribute(attributes, RowVAlign);
  // The cell's own ALIGN (or a style rule) beats its column's alignment:
  // an attribute value does not replace one already set.
  P.AlignAttribute(attributes);
  // Asks for the column before the cell takes it: AddCell, at the end of the cell, uses the same
  // row number and starts at the same free column.
  if (Manager) {
    const int col = Manager->FindColNum(RowsFinished);
    if (col >= 0 && col < static_cast<int>(Table->ColumnSpecs.size())) {
      const TColObj& column = Table->ColumnSpecs[col];
      if (!column.Align.empty()) props.SetAttribute(piTextAlign, column.Align);
      if (column.VertAlign != 0) vAlign = column.VertAlign;
    }
  }
  const std::string align = PropText(props, piTextAlign);
  if (align.empty() || align == "none") props.SetAttribute(piTextAlign, std::string(heading ? "center" : "left"));
  Cell = std::make_unique<TCellObj>(P.Root, &props, &attributes, static_cast<uint8_t>(vAlign));
  Cell->Content->HostTag = heading ? "th" : "td";
  P.CurrentCell = &*Cell->Content;
  // NOWRAP yields to a pixel width, which the text must fit.
  P.NoBreak = attributes.Find(sym::NoWrap) && !(Cell->WantedWidth > 0 && !Cell->WidthIsPercent);
  P.Reader.SkipBlanks();
  P.NextSymbol();
  P.ParseBody(CellEndSet());
}

void TTableReader::StartRow() {
  FinishRow();
  // Taken after FinishRow has popped the earlier row, so that rows without an end tag do not pile
  // up on the stack.
  RowLevel = P.PropStack.Last();
  TAttributeList& attributes = P.Attributes();
  P.PushProps("tr");
  P.AlignAttribute(attributes);
  Row = std::make_unique<TCellList>(&attributes, &P.TopProps());
  RowVAlign = VAlignAttribute(attributes, cvaMiddle);
  P.NextSymbol();
}

void TTableReader::ReadCaption() {
  P.EndLink();
  P.NoBreak = false;
  // Closes the cell but not the row, so a cell after the caption carries on in the same row.
  FinishCell();
  TAttributeList& attributes = P.Attributes();
  if (const TAttribute* a = attributes.Find(sym::Align)) CaptionOnTop = Lower(a->Value) != "bottom";
  TProperties& props = P.PushProps("caption");
  if (!Caption) Caption = std::make_unique<TBlock>(P.Root, &attributes, SavedCell, props);
  P.CurrentCell = Caption->ContentCell.get();
  P.NextSymbol();
  P.ParseBody(CellEndSet());
  P.FinishSection();
  P.PopPropsTo("caption");
  P.CurrentCell = nullptr;
  if (P.Sym() == sym::CaptionEnd) P.NextSymbol();
}

void TTableReader::RowGroup() {
  FinishRow();
  if (GroupPushed) PopDownTo(P, GroupLevel);
  // With the old group popped, this is the level below the new group's properties. An end tag
  // pushes nothing, and rows then go back to TableLevel.
  GroupLevel = P.PropStack.Last();
  GroupPushed = false;
  TAttributeList& attributes = P.Attributes();
  const auto push = [&](const char* tag) {
    P.PushProps(tag, attributes);
    GroupPushed = true;
  };
  switch (P.Sym()) {
    case sym::THead:
      // Only a THEAD before any finished row makes header rows; a later one has its rows read as
      // body rows and pushes no properties.
      if (Table->Rows.empty() && Footers.empty() && RowsFinished == 0) {
        GroupKind = TCellList::rkHeader;
        push("thead");
      } else {
        GroupKind = TCellList::rkBody;
      }
      break;
    case sym::TBody:
      GroupKind = TCellList::rkBody;
      push("tbody");
      break;
    case sym::TFoot:
      GroupKind = TCellList::rkFooter;
      push("tfoot");
      break;
    default:
      GroupKind = TCellList::rkBody;
  }
  P.NextSymbol();
}

// Content between the cells goes before the table, into the cell the
// table stands in.
void TTableReader::OutsideContent() {
  TCellBasic* current = P.CurrentCell;
  // The surrounding cell gets this content at once but the table's block only in Finish, which is
  // what puts the content in front.
  P.CurrentCell = SavedCell;
  const THtmlSymbol symbol = P.Sym();
  const int position = P.Reader.CharPos;
  P.ParseBody(CellEndSet());
  P.FinishSection();
  P.CurrentCell = current;
  // Never stand still on a symbol the body parser leaves for its caller.
  if (P.Sym() == symbol && P.Reader.CharPos == position) P.NextSymbol();
}

// A second call finds Cell empty and adds nothing, so callers need not check whether a cell is
// open.
void TTableReader::FinishCell() {
  P.FinishSection();
  if (Cell && Row && P.CurrentCell == &*Cell->Content) {
    Cell->Content->DropLastBottomMargin();
    // Comes before the move into the row, because AddCell may cut the cell's ColumnSpan.
    if (Manager) Manager->AddCell(RowsFinished, *Cell);
    Row->Add(std::move(Cell));
  }
  Cell.reset();
  P.CurrentCell = nullptr;
}

void TTableReader::FinishRow() {
  P.EndLink();
  if (!Row) return;
  FinishCell();
  Row->RowKind = GroupKind;
  if (GroupKind == TCellList::rkFooter)
    Footers.push_back(std::move(Row));
  else
    Table->AddRow(std::move(Row));
  ++RowsFinished;
  // With a group at GroupLevel 4 its own properties are at 5, so the pop stops there and only the
  // entries of the row and its cells go.
  PopDownTo(P, RowBase());
}

// The attributes of COLGROUP and COL.
struct TColDefaults {
  // Tenths of a percent when IsPercent, else the number as read: "25%" becomes 250.
  int Width = 0;
  bool IsPercent = false;
  std::string Align;
  uint8_t VAlign = 0;
  int Span = 1;
};

void ReadColAttributes(const TAttributeList& attributes, TColDefaults& d) {
  for (int i = 0; i < attributes.Count(); ++i) {
    const TAttribute& a = attributes[i];
    switch (a.Symbol) {
      case sym::Align: {
        const std::string v = Lower(a.Value);
        if (v == "middle" || v == "center" || v == "absmiddle" || v == "left" || v == "right" || v == "justify")
          d.Align = v;
        break;
      }
      case sym::VAlign: {
        const TAlignValue v = AlignmentFromString(a.Value);
        if (v == aTop || v == aMiddle || v == aBaseline || v == aBottom) d.VAlign = static_cast<uint8_t>(v);
        break;
      }
      case sym::Width:
        if (a.Value.find('%') == std::string::npos) {
          d.Width = a.Number;
          d.IsPercent = false;
        } else if (a.Number >= 1 && a.Number <= 100) {
          d.Width = a.Number * 10;
          d.IsPercent = true;
        }
        break;
      case sym::Span:  // the attribute shares the SPAN tag's number
        d.Span = std::max(1, a.Number);
        break;
      default:
        break;
    }
  }
}
}  // namespace

void ParseTable(THtmlParser& p) {
  const THtmlParser::TBlockLevel level(p);
  // Each way out must undo this, the exception path included, or later tables would count as
  // nested too deep.
  ++p.TableLevel;
  if (!level.Entered || p.TableLevel > MaxTableNesting) {
    // Too deep: the tag is ignored and its content read as the parent's.
    p.NextSymbol();
    --p.TableLevel;
    return;
  }
  try {
    TTableReader(p).Read();
  } catch (...) {
    --p.TableLevel;
    throw;
  }
  --p.TableLevel;
  p.NextSymbol();
}

void ParseColumnSpecs(THtmlParser& p, ThtmlTable& table, bool readThem) {
  TColDefaults group;
  if (p.Sym() == sym::ColGroup) {
    if (readThem) ReadColAttributes(p.Attributes(), group);
    // A COLGROUP gives only defaults: its own SPAN is dropped and the columns come from its COLs.
    // With ALIGN right on the group, a COL with SPAN 3 and WIDTH 20 adds three right-aligned
    // columns of width 20.
    group.Span = 1;
    p.Reader.SkipBlanks();
    p.NextSymbol();
  }
  while (p.Sym() == sym::Col) {
    if (readThem) {
      TColDefaults col = group;
      col.Span = 1;
      ReadColAttributes(p.Attributes(), col);
      for (int i = 0; i < std::min(col.Span, MaxColSpan) && table.ColumnSpecs.size() < size_t{MaxColumnSpecs}; ++i)
        table.AddColSpec(col.Width, col.IsPercent, col.Align, col.VAlign);
    }
    p.Reader.SkipBlanks();
    p.NextSymbol();
  }
  if (p.Sym() == sym::ColGroupEnd) p.NextSymbol();
}

int VAlignAttribute(const TAttributeList& attributes, int defaultValue) {
  const TAttribute* a = attributes.Find(sym::VAlign);
  if (!a) return defaultValue;
  const std::string v = Lower(a->Value).substr(0, VAlignLength);
  if (v == "top" || v == "baseline") return cvaTop;
  if (v == "middle") return cvaMiddle;
  if (v == "bottom") return cvaBottom;
  return defaultValue;
}

int TCellManager::FindColNum(int row) {
  if (row == RowCount) ++RowCount;
  if (row < 0 || row >= RowCount) return -1;
  for (int c = 0; c < Columns(); ++c)
    if (FreeFrom[c] <= row) return c;
  return -1;
}

// With three columns, a cell in row 0 spanning two rows and one column sets FreeFrom to 2, 0, 0.
// In row 1 the next cell starts at column 1; if it wants three columns it gets two, its ColumnSpan
// becomes 2 and FreeFrom is 2, 2, 2.
void TCellManager::AddCell(int row, TCellObj& cell) {
  const int end = row + std::max(cell.RowSpanCount, 1);
  RowCount = std::max(RowCount, end);
  int start = 0;
  while (start < Columns() && FreeFrom[start] > row) ++start;
  if (start == Columns()) return;
  // The columns free in the first row stay free in the rows below (they
  // were taken only from rows above), so the cell takes the same ones in
  // every row it spans.
  int taken = 0;
  for (int c = start; c < Columns() && FreeFrom[c] <= row && taken < cell.ColumnSpan; ++c, ++taken)
    FreeFrom[c] = end;
  if (taken < cell.ColumnSpan) cell.ColumnSpan = std::max(1, taken);
}

void ParseMap(THtmlParser& p) {
  auto map = std::make_unique<TMapItem>();
  if (const TAttribute* name = p.Attributes().Find(sym::Name)) {
    map->MapName = name->Value;
    for (char& c : map->MapName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  p.NextSymbol();
  // Text does not count; the third symbol that is neither text nor AREA ends the search, so an
  // unclosed MAP cannot swallow the rest of the page.
  int others = 0;
  while (p.Sym() != sym::MapEnd && p.Sym() != sym::Eof) {
    if (p.Sym() == sym::Area)
      map->AddArea(p.Attributes());
    else if (p.Sym() != sym::TextSym && ++others >= 3)
      break;
    p.NextSymbol();
  }
  // A map whose reading stopped at the end of the source or at that third symbol is not kept.
  if (p.Sym() == sym::MapEnd) p.Root->ImageMaps.push_back(std::move(map));
  p.NextSymbol();
}

void InstallTableParser() {
  THtmlParser::Extensions().ParseTable = ParseTable;
  THtmlParser::Extensions().ParseMap = ParseMap;
}

// Installed when the engine starts; the linker keeps this unit because
// the engine's users are told to need QuillTableParserAnchor (see
// TableParser.cmake).
extern "C" {
// The comma expression runs the installation as a side effect of initialising this variable; the
// value 1 itself carries nothing.
int QuillTableParserAnchor = (InstallTableParser(), 1);
}
