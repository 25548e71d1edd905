// The grid's form store: its published properties and the extra named
// properties that carry the property records, cell hints and design cells,
// plus the older per-kind properties it still reads.
#include <array>
#include <cstdint>
#include <map>

#include "CellGridModel.h"
#include "ComponentStream.h"
#include "Streams.h"

namespace {
// Saves the grid model as a component in a form stream and restores it from one. Saving writes the
// signature and header, then the published properties that differ from their defaults, then the
// extra ones. Loading walks the stored names one by one: ReadProperty looks in its table of
// published setters, ReadExtraProperty tries the rest, and the value of a name neither knows is
// skipped. Cell texts are only collected while reading; Loaded puts them into the grid once the
// final column and row counts are known, so it has to run last.
constexpr std::array<const char*, 4> AlignNames = {"alRight", "alLeft", "alCenter", "alDefault"};
// The position of a name in each of these tables is the numeric value it stands for: writing
// indexes the table with the field, and reading casts the found position back to the enum.
// Reordering entries would change the meaning of stored forms.
constexpr std::array<const char*, 4> WordwrapNames = {"ww_none", "ww_wordwrap", "ww_ellipsis", "ww_default"};
constexpr std::array<const char*, 8> NextCellNames = {"nc_rightdown", "nc_downright", "nc_leftdown",
                                                      "nc_downleft",  "nc_leftup",    "nc_upleft",
                                                      "nc_rightup",   "nc_upright"};
constexpr std::array<const char*, 4> LastCellNames = {"lc_newcolrow", "lc_stop", "lc_first", "lc_exit"};
// Entry i names option bit 1 << i, so goRangeSelect at index 4 stands for the value 16. New names
// can only go at the end, in step with the option bits.
constexpr std::array<const char*, 15> OptionNames = {
    "goFixedVertLine", "goFixedHorzLine", "goVertLine",  "goHorzLine",         "goRangeSelect",
    "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving",        "goColMoving",
    "goEditing",       "goTabs",          "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"};
// Indices of the older per-kind properties are 16-bit in the stored form.
constexpr int MaxStoredIndex = 0xFFFF;

// Returns the position of the stored identifier in names, which callers cast to their enum:
// "ww_ellipsis" gives 2. The comparison is exact, including case. An identifier not in the table
// raises EReadError, which ends the whole load, whereas unknown names inside Options are passed
// over.
template <size_t N>
int ReadEnum(TReader& reader, const std::array<const char*, N>& names) {
  const std::string ident = reader.ReadIdent();
  for (size_t i = 0; i < N; ++i)
    if (ident == names[i]) return static_cast<int>(i);
  throw EReadError("Invalid property value: " + ident);
}

// Colours whose text form starts with "cl" are stored as identifiers, and others as plain
// integers. ReadColor tells the two apart by the value type, so both functions must change
// together.
void WriteColor(TWriter& writer, TColor color) {
  const std::string name = ColorToString(color);
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // prefix test.
  if (name.rfind("cl", 0) == 0)
    writer.WriteIdent(name);
  else
    writer.WriteInteger(color);
}

TColor ReadColor(TReader& reader) {
  if (reader.NextValue() == TValueType::Ident) {
    const std::string ident = reader.ReadIdent();
    if (const auto c = StringToColor(ident)) return *c;
    throw EReadError("Invalid property value: " + ident);
  }
  return reader.ReadInteger();
}

void WriteLines(TWriter& writer, const TStringList& lines) {
  writer.WriteListBegin();
  for (int i = 0; i < lines.Count(); ++i) writer.WriteString(lines[i]);
  writer.WriteListEnd();
}

// The stored lines replace what the list held before, hence the clearing first. An empty stored
// list therefore leaves the list empty.
void ReadLines(TReader& reader, TStringList& lines) {
  lines.Clear();
  reader.ReadListBegin();
  while (!reader.EndOfList()) lines.Add(reader.ReadString());
  reader.ReadListEnd();
}

// Keeps the low 16 bits, so the result lies between 0 and 65535 and can be used as a list index
// even for odd input: 65537 becomes 1 and -1 becomes 65535. Going through uint32_t makes the
// negative case well defined.
int Index16(int32_t value) { return static_cast<int>(static_cast<uint32_t>(value) & 0xFFFFu); }

// Reads the records of an older binary property: fixed-size records of
// little-endian unsigned fields; a trailing fragment is ignored.
template <class Apply>
void ForEachBinaryRecord(const std::string& bytes, size_t size, Apply apply) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  // The whole record must fit before apply sees it, so apply may read size bytes from its pointer.
  // With 12 bytes and records of 5, records start at 0 and 5; the last 2 bytes are dropped.
  for (size_t at = 0; at + size <= bytes.size(); at += size) apply(p + at);
}

// The low byte comes first: the bytes 2, 1 give 2 + 256 = 258. Combining bytes by hand avoids any
// dependence on alignment or the machine's byte order.
int U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
}  // namespace

// --- Writing ---------------------------------------------------------------------------

void TCellGridModel::WriteProperties(TWriter& writer) const {
  // The helpers below leave out a property that equals its default, and loading does not touch a
  // property that is absent. The defaults given here must therefore match the state of a fresh
  // model; changing one alters what existing forms without that property mean.
  auto integer = [&](const char* name, int value, int def) {
    if (value == def) return;
    writer.WritePropName(name);
    writer.WriteInteger(value);
  };
  auto boolean = [&](const char* name, bool value, bool def) {
    if (value == def) return;
    writer.WritePropName(name);
    writer.WriteBoolean(value);
  };
  auto ident = [&](const char* name, const char* value, const char* def) {
    // The string_view turns this into a comparison of the characters; comparing two const char*
    // directly would compare addresses.
    if (std::string_view(value) == def) return;
    writer.WritePropName(name);
    writer.WriteIdent(value);
  };
  auto color = [&](const char* name, TColor value, TColor def) {
    if (value == def) return;
    writer.WritePropName(name);
    WriteColor(writer, value);
  };
  integer("ColCount", FColCount, 5);
  integer("DefaultColWidth", FDefaultColWidth, 64);
  integer("DefaultRowHeight", FDefaultRowHeight, 24);
  integer("FixedCols", FFixedCols, 1);
  integer("FixedRows", FFixedRows, 1);
  integer("RowCount", FRowCount, 5);
  integer("GridLineWidth", FGridLineWidth, 1);
  color("Color", FBrush.Color(), clWindow);
  color("FixedColor", FFixedColor, clBtnFace);
  // The set is stored whole, not as a difference from the default. An empty set is still written
  // when the default is not empty, because leaving it out would bring the default back on loading.
  if (FOptions != DefaultGridOptions) {
    std::vector<std::string> set;
    for (size_t i = 0; i < OptionNames.size(); ++i)
      if (FOptions & (1u << i)) set.emplace_back(OptionNames[i]);
    writer.WritePropName("Options");
    writer.WriteSet(set);
  }
  // The masks keep each index inside its table whatever the field holds: & 3 for the tables of
  // four names and & 7 for the eight directions. A value of 5 in FAlignment would be stored as the
  // name at index 1.
  ident("Alignment", AlignNames[FAlignment & 3], "alLeft");
  ident("Wordwrap", WordwrapNames[FWordwrap & 3], "ww_none");
  boolean("Editable", FEditable, true);
  color("SelectedCellColor", FSelectedCellColor, clActiveCaption);
  color("SelectedFontColor", FSelectedFontColor, clWhite);
  boolean("ShowCellHints", FShowCellHints, true);
  // The heading lists are stored only when they have lines, under the dotted names that
  // ReadProperty expects.
  if (FHCol.Count() > 0) {
    writer.WritePropName("HCol.Strings");
    WriteLines(writer, FHCol);
  }
  if (FHRow.Count() > 0) {
    writer.WritePropName("HRow.Strings");
    WriteLines(writer, FHRow);
  }
  boolean("SelectEditText", FSelectEditText, true);
  boolean("EditMultiline", FEditMultiline, false);
  boolean("AutoEditNextCell", FAutoEditNextCell, false);
  ident("NextCellEdit", NextCellNames[FNextCellEdit & 7], "nc_rightdown");
  ident("NextCellTab", NextCellNames[FNextCellTab & 7], "nc_rightdown");
  ident("AfterLastCellEdit", LastCellNames[FAfterLastCellEdit & 3], "lc_newcolrow");
  ident("AfterLastCellTab", LastCellNames[FAfterLastCellTab & 3], "lc_first");
  boolean("DrawSelection", FDrawSelection, true);
  boolean("AutoAdjustLastCol", FAutoAdjustLastCol, false);
  boolean("RedrawWhileScroll", FRedrawWhileScroll, false);
  // The framework grid's own stored sizes, when any differs from the default.
  auto sizes = [&](const char* name, const std::vector<int>& stored, int count, auto get) {
    bool custom = false;
    for (int v : stored) custom = custom || v >= 0;
    if (!custom) return;
    writer.WritePropName(name);
    writer.WriteListBegin();
    for (int i = 0; i < count; ++i) writer.WriteInteger(get(i));
    writer.WriteListEnd();
  };
  sizes("ColWidths", FColWidths, FColCount, [this](int i) { return ColWidths(i); });
  sizes("RowHeights", FRowHeights, FRowCount, [this](int i) { return RowHeights(i); });
  WriteExtraProperties(writer);
}

// Each list is flat: an index or an index pair followed directly by its value, with no record
// count. ReadExtraProperty reads the same sequence back, so the order of the writes is the format.
void TCellGridModel::WriteExtraProperties(TWriter& writer) const {
  // Column-major order; records, hints and cells outside the counts are left out.
  const int cols = FColCount, rows = FRowCount;
  if (StoreHints) {
    writer.WritePropName("HintCell");
    writer.WriteListBegin();
    // The hint and property containers grow on demand and may be shorter or longer than the grid,
    // so each loop stops at the smaller of the two sizes. A hint that is present but empty is
    // still written.
    for (int c = 0; c < std::min<int>(cols, HintCell.size()); ++c)
      for (int r = 0; r < std::min<int>(rows, HintCell[c].size()); ++r)
        if (HintCell[c][r]) {
          writer.WriteInteger(c);
          writer.WriteInteger(r);
          writer.WriteString(*HintCell[c][r]);
        }
    writer.WriteListEnd();
  }
  if (StoreCells) {
    writer.WritePropName("Cells");
    writer.WriteListBegin();
    for (int c = 0; c < cols; ++c)
      for (int r = 0; r < rows; ++r) {
        const std::string_view text = Text.Get(c, r);
        // Empty cells can be left out because Loaded blanks the whole grid before it applies the
        // stored texts. The list itself is written even with no entries, since its presence is
        // what switches StoreCells on when reading.
        if (text.empty()) continue;
        writer.WriteInteger(c);
        writer.WriteInteger(r);
        writer.WriteString(text);
      }
    writer.WriteListEnd();
  }
  writer.WritePropName("PropCell");
  writer.WriteListBegin();
  for (int c = 0; c < std::min<int>(cols, PropCell.size()); ++c)
    for (int r = 0; r < std::min<int>(rows, PropCell[c].size()); ++r) {
      const TCellProperties* p = PropCell[c][r].get();
      // A missing record and one with only default settings are treated alike: neither is stored.
      if (!p || p->IsDefault()) continue;
      writer.WriteInteger(c);
      writer.WriteInteger(r);
      // The data must end with a tag of 0, where readRecord stops; without it the next index would
      // be taken for a tag.
      p->WriteData(writer);
    }
  writer.WriteListEnd();
  auto list = [&](const char* name, const TPropList& props, int count) {
    writer.WritePropName(name);
    writer.WriteListBegin();
    for (int i = 0; i < std::min<int>(count, props.size()); ++i) {
      const TCellProperties* p = props[i].get();
      if (!p || p->IsDefault()) continue;
      writer.WriteInteger(i);
      p->WriteData(writer);
    }
    writer.WriteListEnd();
  };
  list("PropCol", PropCol, cols);
  list("PropRow", PropRow, rows);
  list("PropFixedCol", PropFixedCol, cols);
  list("PropFixedRow", PropFixedRow, rows);
}

// WriteProperties does not close its own list, so the two end markers are written here. On the way
// back, ReadProperties consumes the first and LoadFromFormStream the second.
void TCellGridModel::SaveToFormStream(TStream& stream, const std::string& name) const {
  TWriter writer(stream);
  writer.WriteSignature();
  writer.WriteComponentHeader("TCellPropGrid", name);
  WriteProperties(writer);
  writer.WriteListEnd();  // properties
  writer.WriteListEnd();  // children
}

// --- Reading ----------------------------------------------------------------------------

void TCellGridModel::ReadProperties(TReader& reader) {
  FLoading = true;
  try {
    while (!reader.EndOfList()) {
      const std::string name = reader.ReadPropName();
      // A handler that returns true must have consumed its value completely, and one that returns
      // false must not have touched it, because SkipValue then steps over the whole value.
      // Otherwise the next property name would be read from the wrong place.
      if (!ReadProperty(name, reader)) reader.SkipValue();
    }
    reader.ReadListEnd();
  } catch (...) {
    // The flag has to be dropped on failure as well, or the model would remain in its loading
    // state after the exception has left.
    FLoading = false;
    throw;
  }
  FLoading = false;
}

namespace {
// The cells of a grid read from a form stream: stored forms hold small
// design-time grids; data sets come as files, never through a form.
constexpr int64_t MaxFormStreamCells = int64_t(1) << 20;
}  // namespace

void TCellGridModel::LoadFromFormStream(TStream& stream) {
  TReader reader(stream);
  reader.ReadSignature();
  std::string className, objectName;
  reader.ReadComponentHeader(className, objectName);
  ReadProperties(reader);
  reader.ReadListEnd();  // children
  // Loading visits every cell of the stored grid: a stream that claims a
  // grid of billions of cells is refused rather than walked.
  if (static_cast<int64_t>(FColCount) * FRowCount > MaxFormStreamCells)
    throw EReadError("The stored grid is too large: " + std::to_string(FColCount) + " x " + std::to_string(FRowCount));
  Loaded();
}

bool TCellGridModel::ReadProperty(const std::string& name, TReader& reader) {
  // Built once on the first call and shared by all grids, which is why the handlers take the model
  // as a parameter instead of capturing this.
  static const std::map<std::string, std::function<void(TCellGridModel&, TReader&)>> published = {
      {"ColCount", [](TCellGridModel& g, TReader& r) { g.SetColCount(r.ReadInteger()); }},
      {"RowCount", [](TCellGridModel& g, TReader& r) { g.SetRowCount(r.ReadInteger()); }},
      {"FixedCols", [](TCellGridModel& g, TReader& r) { g.SetFixedCols(r.ReadInteger()); }},
      {"FixedRows", [](TCellGridModel& g, TReader& r) { g.SetFixedRows(r.ReadInteger()); }},
      {"DefaultColWidth", [](TCellGridModel& g, TReader& r) { g.SetDefaultColWidth(r.ReadInteger()); }},
      {"DefaultRowHeight", [](TCellGridModel& g, TReader& r) { g.SetDefaultRowHeight(r.ReadInteger()); }},
      {"GridLineWidth", [](TCellGridModel& g, TReader& r) { g.SetGridLineWidth(r.ReadInteger()); }},
      {"Color", [](TCellGridModel& g, TReader& r) { g.SetColor(ReadColor(r)); }},
      {"FixedColor", [](TCellGridModel& g, TReader& r) { g.SetFixedColor(ReadColor(r)); }},
      {"Options",
       [](TCellGridModel& g, TReader& r) {
         // Starts from no options, so the stored set replaces the current one entirely. Goniometry
         // of bits follows OptionNames: "goFixedVertLine" and "goRangeSelect" together give 1 + 16
         // = 17.
         TGridOptions options = 0;
         for (const std::string& s : r.ReadSet())
           for (size_t i = 0; i < OptionNames.size(); ++i)
             if (s == OptionNames[i]) options |= 1u << i;
         g.SetOptions(options);
       }},
      {"Alignment",
       [](TCellGridModel& g, TReader& r) { g.SetAlignment(static_cast<TMyAlign>(ReadEnum(r, AlignNames))); }},
      {"Wordwrap",
       [](TCellGridModel& g, TReader& r) { g.SetWordwrap(static_cast<T_Wordwrap>(ReadEnum(r, WordwrapNames))); }},
      {"Editable", [](TCellGridModel& g, TReader& r) { g.SetEditable(r.ReadBoolean()); }},
      {"SelectedCellColor", [](TCellGridModel& g, TReader& r) { g.SetSelectedCellColor(ReadColor(r)); }},
      {"SelectedFontColor", [](TCellGridModel& g, TReader& r) { g.SetSelectedFontColor(ReadColor(r)); }},
      {"ShowCellHints", [](TCellGridModel& g, TReader& r) { g.SetShowCellHints(r.ReadBoolean()); }},
      {"HCol.Strings", [](TCellGridModel& g, TReader& r) { ReadLines(r, g.FHCol); }},
      {"HRow.Strings", [](TCellGridModel& g, TReader& r) { ReadLines(r, g.FHRow); }},
      {"SelectEditText", [](TCellGridModel& g, TReader& r) { g.SetSelectEditText(r.ReadBoolean()); }},
      {"EditMultiline", [](TCellGridModel& g, TReader& r) { g.SetEditMultiline(r.ReadBoolean()); }},
      {"AutoEditNextCell", [](TCellGridModel& g, TReader& r) { g.SetAutoEditNextCell(r.ReadBoolean()); }},
      {"NextCellEdit",
       [](TCellGridModel& g, TReader& r) { g.SetNextCellEdit(static_cast<T_nextcell>(ReadEnum(r, NextCellNames))); }},
      {"NextCellTab",
       [](TCellGridModel& g, TReader& r) { g.SetNextCellTab(static_cast<T_nextcell>(ReadEnum(r, NextCellNames))); }},
      {"AfterLastCellEdit",
       [](TCellGridModel& g, TReader& r) {
         g.SetAfterLastCellEdit(static_cast<T_lastcell>(ReadEnum(r, LastCellNames)));
       }},
      {"AfterLastCellTab",
       [](TCellGridModel& g, TReader& r) {
         g.SetAfterLastCellTab(static_cast<T_lastcell>(ReadEnum(r, LastCellNames)));
       }},
      {"DrawSelection", [](TCellGridModel& g, TReader& r) { g.SetDrawSelection(r.ReadBoolean()); }},
      {"AutoAdjustLastCol", [](TCellGridModel& g, TReader& r) { g.SetAutoAdjustLastCol(r.ReadBoolean()); }},
      {"RedrawWhileScroll", [](TCellGridModel& g, TReader& r) { g.SetRedrawWhileScroll(r.ReadBoolean()); }},
      {"ColWidths",
       [](TCellGridModel& g, TReader& r) {
         r.ReadListBegin();
         // The list holds no indices; the position of a number is its column. The loop runs to the
         // end of the stored list, not to the column count.
         for (int i = 0; !r.EndOfList(); ++i) g.SetColWidths(i, r.ReadInteger());
         r.ReadListEnd();
       }},
      {"RowHeights",
       [](TCellGridModel& g, TReader& r) {
         r.ReadListBegin();
         for (int i = 0; !r.EndOfList(); ++i) g.SetRowHeights(i, r.ReadInteger());
         r.ReadListEnd();
       }},
  };
  if (const auto it = published.find(name); it != published.end()) {
    it->second(*this, reader);
    return true;
  }
  return ReadExtraProperty(name, reader);
}

bool TCellGridModel::ReadExtraProperty(const std::string& name, TReader& reader) {
  // Builds one property record from tag and value pairs up to the closing 0. ReadTag has to
  // consume exactly the value of its tag, as the next integer is taken as a tag again.
  auto readRecord = [&]() {
    std::unique_ptr<TCellProperties> record = PropertiesClass(this);
    for (int tag = reader.ReadInteger(); tag != 0; tag = reader.ReadInteger()) record->ReadTag(tag, reader, *this);
    return record;
  };
  auto readList = [&](auto entry) {
    reader.ReadListBegin();
    while (!reader.EndOfList()) entry();
    reader.ReadListEnd();
  };
  auto propList = [&](TPropList& list) {
    readList([&] {
      const int index = Index16(reader.ReadInteger());
      auto record = readRecord();
      // Growing leaves empty slots below the index, which the writer skips. Index16 limits the
      // list to 65536 entries. If an index occurs twice, the later record replaces the earlier
      // one.
      if (index >= static_cast<int>(list.size())) list.resize(index + 1);
      list[index] = std::move(record);
    });
  };
  // Older properties: fonts, brushes and colours through the accessors.
  auto fontList = [&](auto accessor, bool cell) {
    readList([&] {
      const int a = Index16(reader.ReadInteger());
      const int b = cell ? Index16(reader.ReadInteger()) : 0;
      TMyFont font;
      ReadFontRecord(reader, font);
      accessor(a, b).Assign(font);
    });
  };
  auto brushList = [&](auto accessor, bool cell) {
    readList([&] {
      const int a = Index16(reader.ReadInteger());
      const int b = cell ? Index16(reader.ReadInteger()) : 0;
      TMyBrush brush;
      ReadBrushRecord(reader, brush);
      accessor(a, b).Assign(brush);
    });
  };
  // Colour lists keep their indices as read; a negative or huge index (a
  // damaged form) is skipped rather than grow a list without bound.
  auto colorList = [&](auto apply, bool cell) {
    readList([&] {
      const int a = reader.ReadInteger();
      const int b = cell ? reader.ReadInteger() : 0;
      const TColor color = reader.ReadInteger();
      // The test comes after all fields have been read, so a skipped entry still leaves the reader
      // at the start of the next one.
      if (a < 0 || b < 0 || a > MaxStoredIndex || b > MaxStoredIndex) return;
      apply(a, b, color);
    });
  };
  auto alignBinary = [&](auto apply, size_t size) {
    ForEachBinaryRecord(reader.ReadBinary(), size, apply);
  };

  if (name == "HintCell" || name == "Cells") {
    const bool hints = name == "HintCell";
    readList([&] {
      const int c = reader.ReadInteger();
      const int r = reader.ReadInteger();
      std::string text = reader.ReadString();
      // Checked only after the text has been read, to keep the reader in step. Negative indices
      // are dropped here, which is why Loaded tests only against the upper bounds.
      if (c < 0 || r < 0 || c > MaxStoredIndex || r > MaxStoredIndex) return;
      if (hints) {
        if (c >= static_cast<int>(HintCell.size())) HintCell.resize(c + 1);
        if (r >= static_cast<int>(HintCell[c].size())) HintCell[c].resize(r + 1);
        HintCell[c][r] = std::move(text);
      } else {
        // The text waits in DesignCells because the grid's counts are final only when all
        // properties have been read.
        DesignCells.emplace_back(c, r, std::move(text));
      }
    });
    (hints ? StoreHints : StoreCells) = true;
  } else if (name == "PropCell") {
    readList([&] {
      const int c = Index16(reader.ReadInteger());
      const int r = Index16(reader.ReadInteger());
      auto record = readRecord();
      if (c >= static_cast<int>(PropCell.size())) PropCell.resize(c + 1);
      if (r >= static_cast<int>(PropCell[c].size())) PropCell[c].resize(r + 1);
      PropCell[c][r] = std::move(record);
    });
  } else if (name == "PropCol") {
    propList(PropCol);
  } else if (name == "PropRow") {
    propList(PropRow);
  } else if (name == "PropFixedCol") {
    propList(PropFixedCol);
  } else if (name == "PropFixedRow") {
    propList(PropFixedRow);
  } else if (name == "AlignCell") {
    // Five bytes per record: two 16-bit indices and one value byte. The bytes 3, 0, 1, 0, 2 set
    // cell (3, 1) to alignment 2, alCenter. Column and row records carry one index and take three
    // bytes.
    alignBinary([&](const unsigned char* p) { AlignCell(U16(p), U16(p + 2), static_cast<TMyAlign>(p[4])); }, 5);
  } else if (name == "AlignCol") {
    alignBinary([&](const unsigned char* p) { AlignCol(U16(p), static_cast<TMyAlign>(p[2])); }, 3);
  } else if (name == "FixedAlignCol") {
    alignBinary([&](const unsigned char* p) { FixedAlignCol(U16(p), static_cast<TMyAlign>(p[2])); }, 3);
  } else if (name == "AlignRow") {
    alignBinary([&](const unsigned char* p) { AlignRow(U16(p), static_cast<TMyAlign>(p[2])); }, 3);
  } else if (name == "FixedAlignRow") {
    alignBinary([&](const unsigned char* p) { FixedAlignRow(U16(p), static_cast<TMyAlign>(p[2])); }, 3);
  } else if (name == "EditCell") {
    alignBinary([&](const unsigned char* p) { EditCell(U16(p), U16(p + 2), p[4] != 0); }, 5);
  } else if (name == "EditCol") {
    alignBinary([&](const unsigned char* p) { EditCol(U16(p), p[2] != 0); }, 3);
  } else if (name == "EditRow") {
    alignBinary([&](const unsigned char* p) { EditRow(U16(p), p[2] != 0); }, 3);
  } else if (name == "FontCell") {
    // The explicit reference return type matters in these lambdas: with a deduced type they would
    // return a copy, and Assign would change that copy instead of the grid's font or brush.
    fontList([&](int c, int r) -> TMyFont& { return FontCell(c, r); }, true);
  } else if (name == "FontCol") {
    fontList([&](int i, int) -> TMyFont& { return FontCol(i); }, false);
  } else if (name == "FontFixedCol") {
    fontList([&](int i, int) -> TMyFont& { return FontFixedCol(i); }, false);
  } else if (name == "FontRow") {
    fontList([&](int i, int) -> TMyFont& { return FontRow(i); }, false);
  } else if (name == "FontFixedRow") {
    fontList([&](int i, int) -> TMyFont& { return FontFixedRow(i); }, false);
  } else if (name == "BrushCell") {
    brushList([&](int c, int r) -> TMyBrush& { return BrushCell(c, r); }, true);
  } else if (name == "BrushCol") {
    brushList([&](int i, int) -> TMyBrush& { return BrushCol(i); }, false);
  } else if (name == "BrushFixedCol") {
    brushList([&](int i, int) -> TMyBrush& { return BrushFixedCol(i); }, false);
  } else if (name == "BrushRow") {
    brushList([&](int i, int) -> TMyBrush& { return BrushRow(i); }, false);
  } else if (name == "BrushFixedRow") {
    brushList([&](int i, int) -> TMyBrush& { return BrushFixedRow(i); }, false);
  } else if (name == "ColorCell") {
    colorList([&](int c, int r, TColor color) { BrushCell(c, r).SetColor(color); }, true);
  } else if (name == "ColorCol") {
    colorList([&](int i, int, TColor color) { BrushCol(i).SetColor(color); }, false);
  } else if (name == "ColorFixedCol") {
    colorList([&](int i, int, TColor color) { BrushFixedCol(i).SetColor(color); }, false);
  } else if (name == "ColorRow") {
    colorList([&](int i, int, TColor color) { BrushRow(i).SetColor(color); }, false);
  } else if (name == "ColorFixedRow") {
    colorList([&](int i, int, TColor color) { BrushFixedRow(i).SetColor(color); }, false);
  } else if (name == "SelectedColorCell") {
    colorList([&](int c, int r, TColor color) { SelectedColorCell(c, r, color); }, true);
  } else if (name == "SelectedColorCol") {
    colorList([&](int i, int, TColor color) { SelectedColorCol(i, color); }, false);
  } else if (name == "SelectedColorRow") {
    colorList([&](int i, int, TColor color) { SelectedColorRow(i, color); }, false);
  } else {
    // Nothing has been read from the stream at this point, so the caller can still skip the value.
    return false;
  }
  return true;
}

// Completes a load and relies on the counts, options and heading lists being in place already.
void TCellGridModel::Loaded() {
  if (StoreCells) {
    // Every cell of the grid takes its stored text or becomes empty.
    for (int c = 0; c < FColCount; ++c)
      for (int r = 0; r < FRowCount; ++r) Text.Set(c, r, "");
    // Entries outside the grid are ignored, and of two entries for the same cell the later one
    // wins.
    for (const auto& [c, r, text] : DesignCells)
      if (c < FColCount && r < FRowCount) Text.Set(c, r, text);
    if (!Designing()) DesignCells.clear();
  }
  if (FOptions & goAlwaysShowEditor) {
    SelRemembered = true;
    // Columns and rows count from zero, so (-1, -1) matches no cell of the grid.
    SelCellRemembered = TPoint{-1, -1};
    if (FSelectEditText) {
      SelStartRemembered = 0;
      SelLengthRemembered = -1;  // the whole text
    }
  }
  // The headings are applied after the cells have been blanked and filled, so whatever these calls
  // put into cells is not wiped by the steps above.
  ApplyHRow();
  ApplyHCol();
  if (EditorVisible()) EditorHide();
  Invalidate();
}
