// The debug-information readers (map, TD32, compact binary, the module's
// own data, the embedded-data frames) on fixtures written by
// tests/reference/crashreport/debug_formats.py and on hand-made bytes,
// and the lookup that turns their answers into stack entries.
#include <elf.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fstream>

#include "delivery/Encrypt.h"
#include "delivery/Zip.h"
#include "report/AddressLookup.h"
#include "report/CompactDebugInfo.h"
#include "report/DebugInfoSource.h"
#include "report/EmbeddedData.h"
#include "report/MapDebugInfo.h"
#include "report/OwnDebugData.h"
#include "report/TD32DebugInfo.h"
#include "snapshot/Modules.h"
#include "ui/ModuleOptions.h"
#include "Streams.h"
#include "MiniElf.h"

using namespace crashreport;

namespace {

constexpr TModuleHandle Base = 0x10000;
const std::string Data = QUILL_CRASH_DATA_DIR;
// Turns an offset from the fixtures into an address: they count from 4096 bytes past the module
// handle, so 0x20 becomes 0x10000 + 0x1000 + 0x20 = 0x11020.
uintptr_t At(uint32_t offset) { return Base + 4096 + offset; }

// One address and the answer wanted for it. With Found false the remaining fields are not
// compared; the tables fill them with blanks and zeros.
struct TExpected {
  uint32_t Offset;
  bool Found;
  const char* Unit;
  const char* Procedure;
  int Line;
  int LineOffset;
  const char* Source;
};

// Runs a table of addresses against one reader. The ASSERT macros leave just this helper, so after
// a failed one the calling test still runs its remaining checks. Each case starts with a fresh
// info, so no field can carry over from the case before.
void ExpectLookups(const TDLDebugInfoSource& source, std::initializer_list<TExpected> cases) {
  ASSERT_TRUE(source.IsAvailable());
  for (const TExpected& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset 0x" << std::hex << c.Offset);
    TDLLocationInfo info;
    ASSERT_EQ(source.LookupAddress(At(c.Offset), info), c.Found);
    if (!c.Found) continue;
    EXPECT_EQ(info.LocAddress, At(c.Offset));
    EXPECT_EQ(info.LocUnit, c.Unit);
    EXPECT_EQ(info.LocProcedure, c.Procedure);
    EXPECT_EQ(info.LocLine, c.Line);
    EXPECT_EQ(info.LocLineOffset, c.LineOffset);
    EXPECT_EQ(info.LocSource, c.Source);
    // The answer has to point back at the very reader that gave it.
    EXPECT_EQ(info.LocSourceObject, &source);
  }
}

}  // namespace

TEST(DebugInfo, MapFileAnswersFromSegmentsPublicsAndLines) {
  TDLDebugInfoMap map(Base, Data + "/sample");
  ExpectLookups(map, {
                         // two lines at 0x20: the first one counts
                         {0x20, true, "Unit1", "Unit1.Alpha", 11, 1, "Unit1.pas"},
                         {0x85, true, "Unit1", "Unit1.TForm1.Beta", 14, 0, "Unit1.pas"},
                         // before the segment's first public: a line, no procedure
                         {0x20C, true, "Unit2", "", 30, 0, "Unit2.pas"},
                         // the backwards pair (32 at 0x205) is dropped, 33 stays
                         {0x215, true, "Unit2", "@Unit2@TThing@Gamma$qqrv", 31, 0, "Unit2.pas"},
                         {0x21A, true, "Unit2", "@Unit2@TThing@Gamma$qqrv", 33, 2, "Unit2.pas"},
                         {0x500, false, "", "", 0, 0, ""},
                     });
  std::string text;
  ASSERT_TRUE(ReadWholeFile(Data + "/sample.map", text));
  const auto scanner = TDLMapScanner::FromText(text);
  EXPECT_TRUE(scanner->LinesGoBackwards());
  EXPECT_EQ(scanner->BackwardsUnit(), "Unit2");
  EXPECT_EQ(scanner->RejectedLines(), 2);
  // Without the detailed segment table nothing is found.
  const size_t cut = text.find("Detailed"), end = text.find("Address", cut);
  // Joins the text before the detailed table to the text from the next "Address" heading on, so
  // the publics and line numbers stay and the segment table alone is gone. If a heading were
  // missing from the fixture, substr would throw and the test would fail instead of passing on
  // uncut text.
  const auto bare = TDLMapScanner::FromText(text.substr(0, cut) + text.substr(end));
  EXPECT_EQ(bare->ModuleNameOf(0x20), "");
  uint32_t offset = 0;
  EXPECT_EQ(bare->LineNumberOf(0x20, offset), 0);
}

TEST(DebugInfo, TD32FileAnswersFromModulesSymbolsAndLines) {
  TDLDebugInfoTD32 td32(Base, Data + "/sample");
  ExpectLookups(td32, {
                          {0x100, true, "Main", "TForm1.Click", 20, 0, "Main.pas"},
                          {0x110, true, "Main", "TForm1.Click", 21, 1, "Main.pas"},
                          {0x118, true, "Main", "TForm1.Click", 23, 3, "Main.pas"},
                          {0x145, true, "Main", "Helper", 30, 0, "Main.pas"},
                          // after the last line entry of its source module
                          {0x155, true, "Main", "Helper", 0, -30, "Main.pas"},
                          {0x300, false, "", "", 0, 0, ""},
                      });
  // The unit part is dropped when it equals the second argument, the parameter part from "$" on is
  // cut, and the remaining parts are joined with dots. In the next case "Other" is not the unit
  // asked for and stays, while the empty part before "$" vanishes.
  EXPECT_EQ(DemangleTD32Name("@Main@TForm1@Click$qqrp14System@TObject", "Main"), "TForm1.Click");
  EXPECT_EQ(DemangleTD32Name("@Other@Do@$qv", "Main"), "Other.Do");
  EXPECT_EQ(DemangleTD32Name("plain", "Main"), "plain");
}

TEST(DebugInfo, DamagedTD32MakesOnlyItsSourceUnavailable) {
  // Directory entries of 16 bytes: the parser refuses the data instead of
  // raising out of the factory.
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(Data + "/baddir.tds", bytes));
  TDLTD32InfoScanner scanner(bytes);
  EXPECT_FALSE(scanner.IsValid());
  EXPECT_EQ(scanner.Failure(), "Assertion failure");
  std::unique_ptr<TDLDebugInfoSource> source;
  // The factory has to swallow the parser's failure: it returns false and leaves the pointer
  // empty, so a caller sees damaged data as if there were none.
  EXPECT_NO_THROW(EXPECT_FALSE(CreateDebugInfoSource(Base, Data + "/baddir", source)));
  EXPECT_FALSE(source);
  // Trailer right, header signature wrong.
  ASSERT_TRUE(ReadWholeFile(Data + "/sample.tds", bytes));
  EXPECT_TRUE(TDLTD32InfoParser::IsTD32Data(bytes));
  // Changes one byte of a file that was accepted a moment ago. The trailer is still right, so it
  // is the header check that has to refuse it.
  bytes[0] = 'X';
  EXPECT_FALSE(TDLTD32InfoParser::IsTD32Data(bytes));
}

TEST(DebugInfo, CompactBinaryAnswersFromItsTables) {
  TDLDebugInfoCompact compact(Base, Data + "/sample");
  ExpectLookups(compact, {
                             {0x05, true, "Engine", "", 0, 0, "engine.cpp"},
                             {0x25, true, "Engine", "TPump.Run", 101, 1, "engine.cpp"},
                             // a line delta below zero
                             {0x35, true, "Engine", "TPump.Run", 99, -1, "engine.cpp"},
                             // form-2 names start with "@"
                             {0x90, true, "Engine", "@Init.@Init", 120, 0, "engine.cpp"},
                             // the source range starts below the unit: none
                             {0x210, true, "Other", "Other.Other", 5, 0, ""},
                         });
  // A file without a checksum is accepted, while one whose checksum does not match is refused. The
  // last case is 34 bytes of filler, which must be turned down as invalid.
  EXPECT_TRUE(TDLDebugInfoCompact(Base, Data + "/nochecksum").IsAvailable());
  EXPECT_FALSE(TDLDebugInfoCompact(Base, Data + "/badsum").IsAvailable());
  EXPECT_FALSE(TDLBinDebugScanner(std::string(34, 'D')).IsValid());
}

TEST(DebugInfo, FactoryTakesTheFirstAvailableKind) {
  std::unique_ptr<TDLDebugInfoSource> source;
  ASSERT_TRUE(CreateDebugInfoSource(Base, Data + "/sample", source));
  // The same base name also has TD32 and compact data, which the tests above read, so getting the
  // map reader here shows that the map is tried before both.
  EXPECT_TRUE(dynamic_cast<TDLDebugInfoMap*>(source.get()));
  TDLDebugInfoSource* first = source.get();
  // A pointer that already holds a source makes the call succeed without looking at the new name.
  // That is why it is reset below before the failing case; otherwise that call would return true
  // as well.
  EXPECT_TRUE(CreateDebugInfoSource(Base, Data + "/other", source));  // kept
  EXPECT_EQ(source.get(), first);
  source.reset();
  EXPECT_FALSE(CreateDebugInfoSource(Base, Data + "/nothing-here", source));
  EXPECT_FALSE(source);
}

// ---- the module's own data --------------------------------------------------------

namespace {

// Writes the low bytes of a number, lowest first, whatever the byte order of the host: Le(0x1234,
// 2) gives 34 12. The count must not exceed 8, as a shift by 64 bits is undefined.
std::string Le(uint64_t value, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += char(value >> (8 * i) & 0xFF);
  return s;
}

// A stored name is one length byte followed by that many encrypted bytes; the length itself is
// plain. Names here must stay shorter than 128 characters, because PairName uses the top bit of
// the length byte as a mark.
std::string Name(const std::string& text, const std::string& phrase = "") {
  SetCipherKey(phrase);
  std::string cipher(text.size(), '\0');
  EncryptBuffer(text.data(), cipher.data(), text.size());
  return char(text.size()) + cipher;
}
// A class and procedure stored together: the top bit of the first length says that a second name
// follows. For "TOuter" the byte is 0x80 | 6 = 0x86. Both names are encrypted separately, each
// with its own length.
std::string PairName(const std::string& first, const std::string& second) {
  std::string a = Name(first);
  a[0] = char(0x80 | first.size());
  return a + Name(second);
}

// A unit record holds the name, the first line, the start and size of its code, then the byte
// length of its line entries and the entries themselves. The numbers are not encrypted, so lines
// can be found even when names cannot be read.
std::string Unit(const std::string& name, int firstLine, uint32_t start, uint32_t size, const std::string& lines) {
  return Name(name) + Le(uint32_t(firstLine), 4) + Le(start, 4) + Le(size, 4) + Le(lines.size(), 4) + lines;
}

// Every entry form: a 32-bit one with no code step opening a procedure,
// the short form, a 16-bit form whose name continues the class, the
// one-byte procedure form, a step back, the extended form.
std::string HandMadeData() {
  const std::string outer = Le((0xFFFu << 16 | 0xFFFF) << 4 | 8 | 4 | 3, 4) + PairName("TOuter", "Start") +  // line 10 @0x100
                            "\x46" +                                                                      // +2, +4
                            Le(19u << 11 | 99u << 4 | 4 | 3, 2) + Name(".Stop") +                         // +20, +100
                            "\x5D" + Name("Helper") +                                                     // +3, +8
                            Le((0x1Fu << 16 | 0xFFF8) << 4 | 8 | 3, 4) +                                  // -7, +0x20
                            Le(0xFFEFFFEu << 4 | 8 | 3, 4) + Le(999, 2) + Le(0x2F, 2);                    // +1000, +0x30
  const std::string inner = std::string("\x1D") + Name("Inline");  // +1, +8
  // The number of units comes first. Inner.h covers 0x180 to 0x18F, inside the range of Outer.cpp,
  // and "Last" has no line entries, so just its first line can be reported.
  return Le(3, 4) + Unit("Outer.cpp", 10, 0x100, 0x200, outer) + Unit("Inner.h", 500, 0x180, 0x10, inner) +
         Unit("Last", 7, 0x400, 0x10, "");
}

}  // namespace

TEST(DebugInfo, OwnDataReadsEveryEntryFormAndNestedUnits) {
  const std::string data = HandMadeData();
  struct TCase {
    uint32_t Offset;
    bool Found;
    const char *Unit, *Class, *Procedure;
    int Line, LineOffset;
  } cases[] = {
      {0x0FF, false, "", "", "", 0, 0},
      {0x102, true, "Outer.cpp", "TOuter", "Start", 10, 1},  // first lines are lowered by one (no prologue)
      {0x150, true, "Outer.cpp", "TOuter", "Start", 12, 3},
      {0x16A, true, "Outer.cpp", "TOuter", "Stop", 32, 1},
      {0x175, true, "Outer.cpp", "", "Helper", 35, 1},
      {0x184, true, "Inner.h", "", "Inline", 500, 0},  // the inner unit wins, its first span named
      {0x18C, true, "Inner.h", "", "Inline", 501, 1},
      {0x195, true, "Outer.cpp", "", "Helper", 28, 0},  // after a step back: never below 0
      {0x1D0, true, "Outer.cpp", "", "Helper", 1028, 994},
      {0x2FF, true, "Outer.cpp", "", "Helper", 1028, 994},
      {0x300, false, "", "", "", 0, 0},
      {0x405, true, "Last.cpp", "", "", 7, 0},  // the unit source extension is added
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset 0x" << std::hex << c.Offset);
    TOwnLocation location;
    ASSERT_EQ(LocateInDebugData(data, 6104, Base, true, "", At(c.Offset), location), c.Found);
    if (!c.Found) continue;
    EXPECT_EQ(location.Unit, c.Unit);
    EXPECT_EQ(location.Class, c.Class);
    EXPECT_EQ(location.Procedure, c.Procedure);
    EXPECT_EQ(location.Line, c.Line);
    EXPECT_EQ(location.LineOffset, c.LineOffset);
  }
  // A procedure that starts framed keeps its first line.
  TOwnLocation framed;
  ASSERT_TRUE(LocateInDebugData(data, 6104, Base, true, "", At(0x150), framed, [](uintptr_t) { return true; }));
  EXPECT_EQ(framed.LineOffset, 2);
  // Unreadable names show as "?" and Base64; the unit gets its "p".
  TOwnLocation hidden;
  ASSERT_TRUE(LocateInDebugData(data, 6104, Base, false, "", At(0x150), hidden));
  EXPECT_EQ(hidden.Unit.substr(0, 2), "?p");
  EXPECT_EQ(hidden.Procedure.substr(0, 1), "?");
  EXPECT_EQ(hidden.Line, 12);
  // Damaged data finds nothing and reads nothing beyond its end.
  for (size_t cut = 0; cut < data.size(); cut += 7) {
    TOwnLocation partial;
    LocateInDebugData(std::string_view(data).substr(0, cut), 6104, Base, true, "", At(0x1D0), partial);
  }
}

TEST(DebugInfo, OwnDataWriterRoundTripsThroughTheReader) {
  // The phrase given here encrypts the names, and the reader below has to be given the same one to
  // get the class and unit back.
  TOwnDebugDataWriter writer("pass");
  const std::string run = "TPump.Run", stop = "TPump.Stop";
  // The code size must cover all the steps below. They add up to 138364 bytes (0x21C7C), which
  // fits in 0x30000, so each address checked lies inside the unit.
  writer.BeginUnit("pump.cpp", 40, 0x1000, 0x30000);
  writer.AddEntry(0, 0, &run);
  struct TStep {
    int Line;
    uint32_t Code;
  } steps[] = {{1, 1}, {4, 32}, {8, 8}, {32, 128}, {-3, 4095}, {-1, 4095}, {100, 60000}, {0, 70000}, {40000, 3}, {-40000, 2}};
  int line = 40;
  uint32_t code = 0x1000;
  std::vector<std::pair<uint32_t, int>> expected;
  for (const TStep& s : steps) {
    expected.emplace_back(code, line);
    line += s.Line;
    code += s.Code;
    // The third step, the one of 8 lines, opens the second procedure. Both procedures belong to
    // TPump, so the class expected below is the same for every address.
    writer.AddEntry(s.Line, s.Code, s.Line == 8 ? &stop : nullptr);
  }
  expected.emplace_back(code, line);
  writer.EndUnit();
  const std::string data = writer.Data();
  for (const auto& [offset, expectedLine] : expected) {
    SCOPED_TRACE(offset);
    TOwnLocation location;
    ASSERT_TRUE(LocateInDebugData(data, 6104, Base, true, "pass", At(offset), location));
    EXPECT_EQ(location.Line, expectedLine);
    EXPECT_EQ(location.Class, "TPump");
    EXPECT_EQ(location.Unit, "pump.cpp");
  }
}

TEST(DebugInfo, HiddenUnitsAreReportedAsModuleOnly) {
  EXPECT_TRUE(IsHiddenUnit("CallStack.cpp"));
  EXPECT_TRUE(IsHiddenUnit("AddressLookup.cpp"));
  EXPECT_FALSE(IsHiddenUnit("Outer.cpp"));
  TDeroroModuleInfo module;
  module.ModuleHandle = Base;
  module.OwnDebugData = std::make_unique<std::string>(Le(1, 4) + Unit("CallStack.cpp", 1, 0, 0x10, ""));
  TDeroroStackEntry entry;
  entry.Module = &module;
  // The lookup counts as a success although the unit is hidden: the address was found, but the
  // entry keeps just the module, with no unit name and no line.
  ASSERT_TRUE(LocateInOwnDebugData(At(4), entry));
  EXPECT_EQ(entry.Kind, ekModule);
  EXPECT_EQ(entry.UnitName, "");
  EXPECT_EQ(entry.LineNumber, 0u);
}

TEST(DebugInfo, ExternalAnswersSplitIntoUnitClassAndProcedure) {
  TDeroroModuleInfo module;
  module.ModuleHandle = Base;
  // The map is the first kind the factory finds for this name, so the procedure names split below
  // are those of the map test.
  ASSERT_TRUE(CreateDebugInfoSource(Base, Data + "/sample", module.ExternalDebugInfo));
  // Names are split at dots: "Unit1.TForm1.Beta" gives the class TForm1 and the procedure Beta. A
  // mangled name without dots stays whole, except that its leading "@" becomes "_".
  struct {
    uint32_t Offset;
    uint8_t Kind;
    const char *Unit, *Class, *Procedure;
    uint32_t Line;
  } cases[] = {
      {0x20, ekLine, "Unit1.pas", "", "Alpha", 11},  // the first part is the unit
      {0x85, ekLine, "Unit1.pas", "TForm1", "Beta", 14},
      {0x215, ekLine, "Unit2.pas", "", "_Unit2@TThing@Gamma$qqrv", 31},
  };
  for (const auto& c : cases) {
    TDeroroStackEntry entry;
    entry.Module = &module;
    ASSERT_TRUE(LocateInExternalDebugInfo(At(c.Offset), entry));
    EXPECT_EQ(entry.Kind, c.Kind);
    EXPECT_EQ(entry.UnitName, c.Unit);
    EXPECT_EQ(entry.ClassName, c.Class);
    EXPECT_EQ(entry.ProcedureName, c.Procedure);
    EXPECT_EQ(entry.LineNumber, c.Line);
  }
  TDeroroStackEntry none;
  none.Module = &module;
  EXPECT_FALSE(LocateInExternalDebugInfo(At(0x20C), none));  // no procedure: does not count
}

TEST(DebugInfo, ExportNamesSplitByTheirForm) {
  // Mangled names are cut at "$" and split at "@"; an empty class part leaves a "_" in front of
  // the procedure. Dotted names lose a suffix such as "@8", and four parts are too many. With "::"
  // the last two parts count and the namespace is dropped. Names without a unit get the weaker
  // kind ekProcedure.
  struct {
    const char* Name;
    bool Parsed;
    uint8_t Kind;
    const char *Unit, *Class, *Procedure;
  } cases[] = {
      {"@Unit1@TForm1@Button1Click$qqrp14System@TObject", true, ekUnit, "Unit1.cpp", "TForm1", "Button1Click"},
      {"@Unit@@Foo$qv", true, ekUnit, "Unit.cpp", "", "_Foo"},
      {"@$xp$Foo", false, 0, "", "", ""},
      {"@NoDollar", false, 0, "", "", ""},
      {"Unit1.Proc@8", true, ekUnit, "Unit1.cpp", "", "Proc"},
      {"A.B.C.D", false, 0, "", "", ""},
      {"plain_c", true, ekProcedure, "", "", "plain_c"},
      {"?Mangled@@YAXXZ", false, 0, "", "", ""},
      {"ns::TClass::Run", true, ekProcedure, "", "TClass", "Run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TDeroroStackEntry entry;
    ASSERT_EQ(ParseExportName(c.Name, entry), c.Parsed);
    if (!c.Parsed) continue;
    EXPECT_EQ(entry.Kind, c.Kind);
    EXPECT_EQ(entry.UnitName, c.Unit);
    EXPECT_EQ(entry.ClassName, c.Class);
    EXPECT_EQ(entry.ProcedureName, c.Procedure);
  }
  TDeroroModuleInfo module;
  // The end of an export is inclusive: "a" reaches 0x100 + 0x10 = 0x110, the address where "b"
  // starts. A size of 0 does not limit the export, so "c" also covers 0x201. 0x180 lies in the gap
  // after "b", which ends at 0x130.
  module.ExportedFunctions = {{"a", 0x100, 0x10}, {"b", 0x110, 0x20}, {"c", 0x200, 0}};
  int index = -1;
  EXPECT_TRUE(FindExportIndex(0x110, module, index));
  EXPECT_EQ(index, 0);  // both cover it: the first wins
  EXPECT_TRUE(FindExportIndex(0x12F, module, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(FindExportIndex(0x180, module, index));
  EXPECT_TRUE(FindExportIndex(0x201, module, index));
  EXPECT_EQ(index, 2);
  EXPECT_FALSE(FindExportIndex(0x50, module, index));
}

TEST(DebugInfo, LocateAddressNamesThisProgramsExportsAndForcesTheExceptionKind) {
  TDeroroStackEntry entry;
  // A C library function gives a real address inside a loaded module, without any fixture.
  const auto address = reinterpret_cast<uintptr_t>(&std::strlen);
  LocateAddress(address, 77, entry, false, false);
  EXPECT_EQ(entry.ThreadId, 77);
  EXPECT_FALSE(entry.OwnStack);
  ASSERT_TRUE(entry.Module);
  // The kinds are ordered by how much they tell. Which one is reached depends on the information
  // at hand, so the test asks for a procedure at least.
  EXPECT_GE(entry.Kind, ekProcedure);
  // The same entry is used for all three calls, so each must overwrite what the one before left.
  // The last argument marks the exception address, for which the kind is ekLine. Address 8 then
  // belongs to no module and must bring the kind back to ekNone.
  LocateAddress(address, 0, entry, true, true);
  EXPECT_EQ(entry.Kind, ekLine);
  LocateAddress(8, 0, entry, true, false);
  EXPECT_EQ(entry.Kind, ekNone);
  EXPECT_EQ(entry.Address, 8u);
  EXPECT_EQ(FindTaggedRoutine(1), 0u);
}

// ---- embedded data ------------------------------------------------------------------

namespace {

// The log capacity serves as a marker: finding the same number in a module record later shows that
// this option stream was the one loaded.
std::string OptionStream(int capacity) {
  TDeroroModuleOptions options("");
  options.SetLogCapacity(capacity);
  TMemoryStream stream;
  options.SaveToStream(stream);
  return stream.DataString();
}

// An existing file is replaced, which the test needs because it writes the same path twice. The
// stream closes when the function returns, so the bytes can be read right after the call.
void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

}  // namespace

TEST(EmbeddedData, SectionAndAppendedBlockLoadIntoTheModuleRecord) {
  TEmbeddedData data;
  data.Version = ReporterDataVersion;
  data.BuildDate = 46000.5;
  data.LeakOptions = DebugLeakOptions;
  data.Options = OptionStream(17);
  data.DebugData = HandMadeData();
  data.HasDebugData = true;

  TEmbeddedData read;
  const std::string section = BuildEmbeddedSection(data, "secret");
  ASSERT_TRUE(ParseEmbeddedSection(section, false, read));
  EXPECT_EQ(read.Version, 6104);
  EXPECT_EQ(read.BuildDate, 46000.5);
  EXPECT_EQ(read.LeakOptions, 0x1F);
  EXPECT_EQ(read.Options, data.Options);
  EXPECT_EQ(read.DebugData, data.DebugData);
  // Parses into the record that the previous call filled, so the debug data from that call must be
  // cleared and not merely left unread.
  ASSERT_TRUE(ParseEmbeddedSection(section, true, read));  // while refreshing: no debug data
  EXPECT_FALSE(read.HasDebugData);
  EXPECT_EQ(read.Options, data.Options);
  std::string newer = section;
  newer[4] = char(0xFF);  // version 6399: too new
  EXPECT_FALSE(ParseEmbeddedSection(newer, false, read));
  // The results are dropped on purpose: what counts is that a section cut at these places does not
  // make the parser throw.
  for (size_t cut = 0; cut < section.size(); cut += 5) ParseEmbeddedSection(std::string_view(section).substr(0, cut), false, read);

  const std::string elf = testing::TempDir() + "crash_embedded.so";
  WriteFile(elf, MiniElf(".dldata", section));
  EXPECT_EQ(ReadEmbeddedDataVersion(elf), 6104);
  for (const auto& [phrase, readable] : {std::pair<std::string, bool>{"secret", true}, {"wrong", false}}) {
    // The callback stays installed after this round of the loop, so it holds its own copy of the
    // phrase. The last one, answering "wrong", is still in place for the damaged section below.
    SetPasswordRequest([answer = phrase](const std::string&) { return answer; });
    TDeroroModuleInfo record;
    record.FilePath = elf;
    record.ModuleOptions = std::make_unique<TDeroroModuleOptions>(elf);
    ASSERT_TRUE(LoadEmbeddedData(record, false));
    // A wrong phrase does not make loading fail. It clears DataReadable, while the options and the
    // bytes of the debug data come out the same, since the phrase protects the names inside them.
    EXPECT_EQ(record.DataReadable, readable);
    EXPECT_EQ(record.DataPassword, phrase);
    EXPECT_EQ(record.ModuleOptions->LogCapacity(), 17);  // options load either way
    // The debug data stay packed until a report asks for them.
    EXPECT_FALSE(record.OwnDebugData);
    ASSERT_TRUE(record.OwnDebugDataBytes());
    EXPECT_EQ(*record.OwnDebugDataBytes(), data.DebugData);
  }
  {
    // Packed data that turn out damaged give none, and a second ask none again.
    std::string damaged = section;
    // The packed debug data are the last part of the section, so the cut hits them alone. The
    // header and options stay whole, which is why loading still succeeds and the damage shows up
    // when the data are asked for.
    damaged.resize(damaged.size() - 40);
    WriteFile(elf, MiniElf(".dldata", damaged));
    TDeroroModuleInfo record;
    record.FilePath = elf;
    record.ModuleOptions = std::make_unique<TDeroroModuleOptions>(elf);
    ASSERT_TRUE(LoadEmbeddedData(record, false));
    EXPECT_EQ(record.OwnDebugDataBytes(), nullptr);
    EXPECT_EQ(record.OwnDebugDataBytes(), nullptr);
  }
  // The callback is shared by the whole program, so it is removed to keep it out of later tests.
  SetPasswordRequest(nullptr);

  // The appended block, after any file.
  const std::string appended = testing::TempDir() + "crash_appended.bin";
  data.Options = OptionStream(23);
  // The 100 bytes in front are no ELF file, so the block has to be found from the end. The
  // capacity is now 23 instead of 17, which tells its options from those of the section.
  WriteFile(appended, std::string(100, 'x') + BuildAppendedBlock(data));
  EXPECT_EQ(ReadEmbeddedDataVersion(appended), 6104);
  TDeroroModuleInfo record;
  record.FilePath = appended;
  record.ModuleOptions = std::make_unique<TDeroroModuleOptions>(appended);
  ASSERT_TRUE(LoadEmbeddedData(record, false));
  EXPECT_EQ(record.ModuleOptions->LogCapacity(), 23);
  ASSERT_TRUE(record.OwnDebugDataBytes());
  EXPECT_EQ(*record.OwnDebugDataBytes(), data.DebugData);
  EXPECT_EQ(record.BuildDate, 46000.5);
  std::remove(elf.c_str());
  std::remove(appended.c_str());
}

namespace {

std::string Packed(const std::string& bytes) {
  // compressBound gives the largest size the result can need. compress2 takes size as the room
  // available and returns the real length in it, to which the string is then cut.
  uLongf size = compressBound(uLong(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), 6);
  out.resize(size);
  return out;
}

std::string LengthAndBytes(uint32_t length, const std::string& bytes) {
  return std::string(reinterpret_cast<const char*>(&length), 4) + bytes;
}

}  // namespace

// The debug data inflate into a buffer of their own length; every stream
// reads as inflating it whole and then taking the length and the bytes did.
TEST(EmbeddedData, DebugDataReadAsTheWholeInflatedStreamGives) {
  TEmbeddedData data;
  data.Version = ReporterDataVersion;
  data.Options = OptionStream(17);
  const std::string section = BuildEmbeddedSection(data, "");
  // Without debug data the section ends in a packed length of 0. Taking off the size of that
  // stream leaves the header and options, to which each case below adds its own ending.
  const std::string head = section.substr(0, section.size() - Packed(LengthAndBytes(0, "")).size());
  std::string big;
  for (int i = 0; big.size() < 300000; ++i) big += "unit" + std::to_string(i % 977) + ";";
  const std::string bigPacked = Packed(LengthAndBytes(uint32_t(big.size()), big));
  std::string damaged = bigPacked;
  // Flips bits in the middle of the compressed stream and leaves its length as it was.
  damaged[damaged.size() / 2] ^= 0x55;
  const std::vector<std::pair<const char*, std::string>> rests = {
      {"none", Packed(LengthAndBytes(0, ""))},
      {"one byte", Packed(LengthAndBytes(1, "x"))},
      {"large", bigPacked},
      {"bytes after the data", Packed(LengthAndBytes(3, "abcdef"))},
      {"fewer bytes than the length", Packed(LengthAndBytes(7, "abc"))},
      {"a length no stream of this size holds", Packed(LengthAndBytes(0xFFFFFFF0u, "abc"))},
      {"no checksum at the end", bigPacked.substr(0, bigPacked.size() - 4)},
      {"cut in the middle", bigPacked.substr(0, bigPacked.size() / 2)},
      {"cut inside the length", Packed(LengthAndBytes(5, "12345")).substr(0, 3)},
      {"damaged in the middle", damaged},
      {"no zlib data", "not zlib"},
      {"nothing", ""},
  };
  for (const auto& [name, rest] : rests) {
    SCOPED_TRACE(name);
    std::string inflated;
    // If inflating throws, the string stays empty, so the case counts as not whole and the parser
    // has to refuse it too.
    try {
      inflated = crashreport::InflateBuffer(rest.data(), rest.size());
    } catch (const std::exception&) {
    }
    uint32_t length = 0;
    // The size check comes first, so the copy has its 4 bytes and the subtraction cannot wrap. A
    // length of 3 before "abcdef" is whole, as 6 >= 3, and yields "abc"; a length of 7 before
    // "abc" is not.
    const bool whole = inflated.size() >= 4 && (std::memcpy(&length, inflated.data(), 4), inflated.size() - 4 >= length);
    TEmbeddedData read;
    EXPECT_EQ(ParseEmbeddedSection(head + rest, false, read), whole);
    if (whole) {
      EXPECT_EQ(read.DebugData, inflated.substr(4, length));
      // A length of 0 is valid: the section parses, yet it reports that it has no debug data.
      EXPECT_EQ(read.HasDebugData, length > 0);
      EXPECT_EQ(read.Options, data.Options);
    }
  }
}
