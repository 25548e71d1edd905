// The grid's form store: the stored layout of records and the older properties.
#include <gtest/gtest.h>

#include "ComponentStream.h"
#include "Streams.h"
#include "TestCanvas.h"
#include "TestGrid.h"

namespace {
// A short string as the stream writes a property name.
std::string Name(const std::string& s) { return std::string(1, static_cast<char>(s.size())) + s; }

std::string Extras(const TCellGridModel& g) {
  TMemoryStream stream;
  TWriter writer(stream);
  g.WriteExtraProperties(writer);
  return stream.DataString();
}

// Reads properties written by write (then an end of list) into g, then Loaded.
template <class Write>
void ReadInto(TCellGridModel& g, Write write) {
  TMemoryStream stream;
  TWriter writer(stream);
  write(writer);
  writer.WriteListEnd();
  stream.SetPosition(0);
  TReader reader(stream);
  g.ReadProperties(reader);
  g.Loaded();
}

const std::string EmptyList = std::string("\x01\x00", 2);
}  // namespace

TEST(GridStream, WithoutRecordsFiveEmptyLists) {
  TTestGrid g;
  EXPECT_EQ(Extras(g), Name("PropCell") + EmptyList + Name("PropCol") + EmptyList + Name("PropRow") + EmptyList +
                           Name("PropFixedCol") + EmptyList + Name("PropFixedRow") + EmptyList);
}

TEST(GridStream, TaggedRecordLayout) {
  TTestGrid g;
  g.AlignCol(3, alCenter);
  // Entry 3, then tag 1 with alCenter (2), then the end tag 0, each a 1-byte integer.
  const std::string bytes = Extras(g);
  const size_t at = bytes.find(Name("PropCol"));
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(Hex(bytes.substr(at + 8, 10)), "01020302010202020000");
  // A record reset to defaults is not written.
  g.PropCol[3]->AssignRecord(nullptr);
  EXPECT_EQ(Extras(g), Name("PropCell") + EmptyList + Name("PropCol") + EmptyList + Name("PropRow") + EmptyList +
                           Name("PropFixedCol") + EmptyList + Name("PropFixedRow") + EmptyList);
}

TEST(GridStream, FontAndBrushRecords) {
  TMyFont font;
  font.SetColor(clRed);
  font.SetSize(12);
  font.SetName("Arial");
  font.SetPitch(fpVariable);
  font.SetStyle(fsBold | fsItalic);
  TMemoryStream stream;
  TWriter writer(stream);
  WriteFontRecord(writer, font);
  // Colour, height -16 (12 points at 96 pixels per inch), name, pitch, style 3.
  EXPECT_EQ(Hex(stream.DataString()), "03ff00" "02f0" "0605417269616c" "0201" "0203");
  TMyBrush brush;
  brush.SetColor(clBlue);
  brush.SetStyle(TBrushStyle::bsCross);
  TMemoryStream b;
  TWriter bw(b);
  WriteBrushRecord(bw, brush);
  EXPECT_EQ(Hex(b.DataString()), "040000ff00" "0206");
}

TEST(GridStream, RecordsHintsAndCellsRoundTrip) {
  TTestGrid g;
  g.SetColCount(4);
  g.SetRowCount(4);
  g.AlignCell(2, 3, alRight);
  g.CellRecordSlot(2, 3).Wordwrap = ww_ellipsis;
  g.EditRow(2, false);
  g.FontFixedCol(1).SetStyle(fsUnderline);
  g.BrushFixedRow(0).SetColor(clTeal);
  g.SelectedColorCol(3, clLime);
  g.CellRecordSlot(1, 1).SelectedFont = std::make_unique<TMyFont>();
  g.CellRecordSlot(1, 1).SelectedFont->SetColor(clYellow);
  // Records outside the counts are not written.
  g.AlignCol(9, alCenter);
  TMemoryStream stream;
  g.SaveToFormStream(stream, "DataGrid");
  EXPECT_EQ(stream.DataString().substr(0, 4), "TPF0");

  TTestGrid back;
  stream.SetPosition(0);
  back.LoadFromFormStream(stream);
  EXPECT_EQ(back.ColCount(), 4);
  EXPECT_EQ(back.CellAlignment(2, 3), alRight);
  EXPECT_EQ(back.CellWordwrap(2, 3), ww_ellipsis);
  EXPECT_FALSE(back.CellEditable(1, 2));
  EXPECT_EQ(back.CellFont(1, 0).Style(), unsigned(fsUnderline));
  EXPECT_TRUE(back.CellFont(1, 0).Changed);  // objects read from a form count as changed
  EXPECT_EQ(back.ColorCell(0, 0), clTeal);
  EXPECT_EQ(back.CellSelectedColor(3, 1), clLime);
  EXPECT_EQ(back.CellSelectedFontColor(1, 1), clYellow);
  EXPECT_EQ(back.RecordAt(back.PropCol, 9), nullptr);
  // A repaint follows changes of objects read from the form.
  const int before = back.Repaints;
  back.Paint(*std::make_unique<TTestCanvas>(), TRect{});
  back.PropFixedCol[1]->Font->SetSize(20);
  EXPECT_EQ(back.Repaints, before + 1);
}

TEST(GridStream, ObjectsOfReadRecordsCountAsChangedWhateverTheirValues) {
  // A brush and a font with exactly the values of new objects: reading them
  // changes no attribute, yet they were set from the form.
  TTestGrid g;
  ReadInto(g, [](TWriter& w) {
    w.WritePropName("PropRow");
    w.WriteListBegin();
    w.WriteInteger(2);
    for (int tag : {4, 5}) {
      w.WriteInteger(tag);
      WriteBrushRecord(w, TMyBrush());
    }
    for (int tag : {6, 7}) {
      w.WriteInteger(tag);
      WriteFontRecord(w, TMyFont());
    }
    w.WriteInteger(0);
    w.WriteListEnd();
  });
  const TCellProperties* p = g.RecordAt(g.PropRow, 2);
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->Brush && p->SelectedBrush && p->Font && p->SelectedFont);
  EXPECT_TRUE(p->Brush->Changed);
  EXPECT_TRUE(p->SelectedBrush->Changed);
  EXPECT_TRUE(p->Font->Changed);
  EXPECT_TRUE(p->SelectedFont->Changed);
  // Assigning records still copies the source's flag.
  TCellProperties copy(&g);
  TCellProperties source(&g);
  TMyBrush unchanged;
  source.AssignBrush(source.Brush, &unchanged);
  copy.AssignRecord(&source);
  EXPECT_FALSE(copy.Brush->Changed);
}

TEST(GridStream, HintsAndDesignCellsAreWrittenBackOnlyWhenRead) {
  TTestGrid g;
  g.SetCells(1, 1, "data");
  ReadInto(g, [](TWriter& w) {
    w.WritePropName("Cells");
    w.WriteListBegin();
    for (int c : {2, 3}) {
      w.WriteInteger(c);
      w.WriteInteger(2);
      w.WriteString("cell " + std::to_string(c));
    }
    w.WriteListEnd();
    w.WritePropName("HintCell");
    w.WriteListBegin();
    w.WriteInteger(1);
    w.WriteInteger(4);
    w.WriteString("a hint");
    w.WriteListEnd();
  });
  // Every other cell of the grid is empty after loading.
  EXPECT_EQ(Dump(g, 0, 0, 4, 4), "||||\n||||\n||cell 2|cell 3|\n||||\n||||\n");
  EXPECT_EQ(g.CellHint(1, 4), "a hint");
  const std::string extras = Extras(g);
  EXPECT_EQ(extras.rfind(Name("HintCell"), 0), 0u);
  EXPECT_NE(extras.find(Name("Cells")), std::string::npos);
  EXPECT_NE(extras.find("cell 3"), std::string::npos);
}

TEST(GridStream, OlderProperties) {
  TTestGrid g;
  g.SetColCount(6);
  ReadInto(g, [](TWriter& w) {
    w.WritePropName("AlignCol");
    w.WriteBinary(std::string("\x02\x00\x02", 3));
    w.WritePropName("AlignCell");
    w.WriteBinary(std::string("\x03\x00\x01\x00\x00" "\x04\x00", 7));  // a trailing fragment is ignored
    w.WritePropName("EditCell");
    w.WriteBinary(std::string("\x04\x00\x02\x00\x00", 5));
    w.WritePropName("EditRow");
    w.WriteBinary(std::string("\x03\x00\x01", 3));
    w.WritePropName("FontCol");
    w.WriteListBegin();
    w.WriteInteger(65536 + 4);  // kept as a 16-bit number
    WriteFontRecord(w, TMyFont());
    w.WriteListEnd();
    w.WritePropName("ColorCell");
    w.WriteListBegin();
    w.WriteInteger(5);
    w.WriteInteger(1);
    w.WriteInteger(clFuchsia);
    w.WriteInteger(-1);  // a damaged index is skipped
    w.WriteInteger(1);
    w.WriteInteger(clRed);
    w.WriteListEnd();
    w.WritePropName("SelectedColorRow");
    w.WriteListBegin();
    w.WriteInteger(2);
    w.WriteInteger(clGreen);
    w.WriteListEnd();
    w.WritePropName("SomethingUnknown");
    w.WriteString("skipped");
  });
  EXPECT_EQ(g.CellAlignment(2, 1), alCenter);
  EXPECT_EQ(g.CellAlignment(3, 1), alRight);
  EXPECT_FALSE(g.CellEditable(4, 2));
  EXPECT_TRUE(g.CellEditable(4, 3));
  EXPECT_EQ(g.RecordAt(g.PropRow, 3)->Editable, 2);
  ASSERT_NE(g.RecordAt(g.PropCol, 4), nullptr);
  ASSERT_TRUE(g.PropCol[4]->Font);
  // Assigned from the form, even with the values a new font has: changed.
  EXPECT_TRUE(g.PropCol[4]->Font->Changed);
  EXPECT_EQ(g.ColorCell(5, 1), clFuchsia);
  EXPECT_EQ(g.CellSelectedColor(1, 2), clGreen);
  // Only the record lists are ever written back.
  EXPECT_EQ(Extras(g).find("AlignCol"), std::string::npos);
}

TEST(GridStream, PropCellIndicesWrapToSixteenBits) {
  TTestGrid g;
  ReadInto(g, [](TWriter& w) {
    w.WritePropName("PropCell");
    w.WriteListBegin();
    w.WriteInteger(65536 + 2);
    w.WriteInteger(1);
    w.WriteInteger(1);
    w.WriteInteger(alCenter);
    w.WriteInteger(9);  // an unknown tag carries no value
    w.WriteInteger(0);
    w.WriteListEnd();
  });
  EXPECT_EQ(g.CellAlignment(2, 1), alCenter);
}

TEST(GridStream, TheMainWindowsGridForm) {
  // Empty record lists, five row heights of 24 and Editable false; the
  // headers of the model-variable grid come back from HCol.
  TTestGrid g;
  g.SetEditable(false);
  g.SetColCount(2);
  g.SetFixedCols(0);
  g.SetColWidths(0, 73);
  g.SetColWidths(1, 115);
  TStringList h;
  h.Add("Plotting value");
  h.Add("Model variable");
  g.SetHCol(h);
  g.SetOptions(g.Options() | goEditing | goAlwaysShowEditor);
  TMemoryStream stream;
  g.SaveToFormStream(stream, "Grid");
  const std::string bytes = stream.DataString();
  EXPECT_NE(bytes.find(Name("Editable") + "\x08"), std::string::npos);
  EXPECT_EQ(bytes.find(Name("RowCount")), std::string::npos);  // default, not stored
  TTestGrid back;
  stream.SetPosition(0);
  back.LoadFromFormStream(stream);
  EXPECT_FALSE(back.Editable());
  EXPECT_EQ(back.ColCount(), 2);
  EXPECT_EQ(back.FixedCols(), 0);
  EXPECT_EQ(back.ColWidths(1), 115);
  EXPECT_EQ(Dump(back, 0, 0, 1, 0), "Plotting value|Model variable\n");
  EXPECT_EQ(back.Options(), g.Options());
  EXPECT_FALSE(back.Visible);
}

// A stored grid claiming billions of cells (as a damaged or crafted form
// can) is refused at once; loading it walked every cell for minutes.
TEST(GridFormStream, AStoredGridTooLargeToWalkIsRefused) {
  TTestGrid g;
  g.SetColCount(16384);
  g.SetRowCount(1048576);
  TMemoryStream stream;
  g.SaveToFormStream(stream, "DataGrid");
  TTestGrid back;
  stream.SetPosition(0);
  EXPECT_THROW(back.LoadFromFormStream(stream), EReadError);

  g.SetColCount(1024);
  g.SetRowCount(1024);
  TMemoryStream small;
  g.SaveToFormStream(small, "DataGrid");
  small.SetPosition(0);
  back.LoadFromFormStream(small);
  EXPECT_EQ(back.RowCount(), 1024);
}
