// libFuzzer target: tables of any shape (spans past the edges and past
// any cap, widths and heights of every kind, COL widths, header and footer
// rows)
// laid out, measured, painted on screen and printed page by page through
// the header and footer stages, and copied for printing; and table markup
// read by the element parser and laid out the same way. The first byte
// chooses: even builds a table from the bytes, odd parses the rest as
// HTML (tests/fuzz/dict/HtmlTableFuzz.dict gives scripts/fuzz the
// words of table markup). Built only with QUILL_FUZZ (clang).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ElementParser.h"
#include "TableBlock.h"
#include "TableSupport.h"

namespace {

class TBytes {
public:
  TBytes(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  bool More() const { return Pos < Size; }
  int Next(int limit) { return Pos < Size ? Data[Pos++] % limit : 0; }
  int Signed(int limit) { return Next(2 * limit + 1) - limit; }

private:
  const uint8_t* Data;
  size_t Size;
  size_t Pos = 0;
};

std::string Number(TBytes& in, int limit) { return std::to_string(in.Signed(limit)); }

// A COLSPAN or ROWSPAN: mostly small, now and then at, past or far past
// what a table takes.
std::string Span(TBytes& in) {
  static const char* const large[] = {"999", "1000", "1001", "65534", "65535", "2000000000", "2147483647",
                                      "99999999999"};
  const int pick = in.Next(64);
  return pick < 8 ? large[pick] : std::to_string(pick % 13 - 6);
}

// Lays the document out, paints a screen, and prints it page by page from
// a print copy.
void Exercise(TSectionList& doc, TCanvas& canvas, int width, int pageHeight) {
  int needed = 0, cursor = 0;
  const int height = doc.LayoutContent(canvas, 0, width, 0, 0, needed, cursor);
  int mn = 0, mx = 0;
  doc.MeasureWidths(canvas, mn, mx);
  doc.PaintContent(canvas, Rect(0, 0, width, 300), width, 0, 0, 0, 0);
  auto copy = TSectionList::CreateCopy(doc);
  copy->Printing = true;
  copy->LayoutContent(canvas, 0, width, 0, 0, needed, cursor);
  int top = 0;
  for (int page = 0; page < 200 && top < height; ++page) {
    copy->SetTopOffset(top);
    copy->PaintContent(canvas, Rect(0, 0, width, pageHeight), width, 0, 0, 0, 0);
    top = std::max(top + 1, copy->PageBottom);
  }
}

}  // namespace

// Longer inputs only repeat what shorter ones reach, at a cost that grows
// with their length; scripts/fuzz runs with -max_len at this too.
constexpr size_t MaxInput = 4096;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > MaxInput) return 0;
  if (size > 0 && (data[0] & 1)) {
    TTestCanvas canvas;
    // One document for every parsed input, cleared between them as the
    // viewer clears its own before each load.
    static TSectionList root;
    root.Clear();
    root.SetDefaults(TDocumentDefaults());
    THtmlParser parser(root);
    parser.ParseHTML(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    Exercise(root, canvas, 100 + data[0], 120);
    return 0;
  }
  TBytes in(data, size);
  std::string tableAttributes = "BORDER=" + Number(in, 3) + " CELLPADDING=" + Number(in, 6) +
                                " CELLSPACING=" + Number(in, 4);
  if (in.Next(2)) tableAttributes += " WIDTH=" + std::to_string(in.Next(600)) + (in.Next(2) ? "%" : "");
  if (in.Next(3) == 0) tableAttributes += " HEIGHT=" + std::to_string(in.Next(500));
  if (in.Next(2)) tableAttributes += " ALIGN=" + std::string(in.Next(2) ? "CENTER" : "RIGHT");
  TTableFixture f(tableAttributes);
  for (int n = in.Next(4); n > 0; --n)
    f.Table->AddColSpec(in.Signed(300), in.Next(2), "", static_cast<uint8_t>(in.Next(5)));
  const int rows = in.Next(12);
  for (int r = 0; r < rows && in.More(); ++r) {
    std::string rowAttributes;
    if (in.Next(3) == 0) rowAttributes = "HEIGHT=" + std::to_string(in.Next(200)) + (in.Next(2) ? "%" : "");
    TCellList& row = f.Row(rowAttributes);
    row.RowKind = static_cast<TCellList::TRowKind>(in.Next(3));
    for (int c = in.Next(9); c > 0 && in.More(); --c) {
      if (in.Next(8) == 0) {
        row.Add(nullptr);  // a gap the parser may leave
        continue;
      }
      std::string a = "COLSPAN=" + Span(in) + " ROWSPAN=" + Span(in);
      if (in.Next(2)) a += " WIDTH=" + Number(in, 400) + (in.Next(2) ? "%" : "");
      if (in.Next(3) == 0) a += " HEIGHT=" + Number(in, 300) + (in.Next(2) ? "%" : "");
      const int mn = in.Next(200);
      TCellObj& cell = f.Cell(mn, mn + in.Next(300), in.Next(150), a);
      cell.VertAlign = static_cast<uint8_t>(1 + in.Next(4));
    }
  }
  TProperties props;
  TAttributeList attributes = MakeAttributes(tableAttributes);
  std::unique_ptr<ThtmlTable> table(static_cast<ThtmlTable*>(f.Doc.Sections[0].release()));
  f.Doc.Sections.clear();
  f.Doc.Add(std::make_unique<TTableBlock>(&f.Doc, &attributes, std::move(table), &f.Doc, props), 0);

  const int width = 1 + in.Next(900);
  const int pageHeight = 40 + in.Next(300);
  Exercise(f.Doc, f.Canvas, width, pageHeight);
  std::unique_ptr<TUrlTarget> target;
  TFormControlObj* control = nullptr;
  std::string title;
  f.Doc.HitLink(f.Canvas, in.Next(width), in.Next(400), target, control, title);
  f.Canvas.Calls.clear();
  return 0;
}
