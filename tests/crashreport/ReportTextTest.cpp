// The bug report's text from a fake snapshot, against a golden report
// whose layout was checked by hand line by line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "delivery/LogFile.h"
#include "report/AddressWidths.h"
#include "report/GeneralRoutines.h"
#include "report/ReportText.h"
#include "snapshot/Modules.h"
#include "ui/ModuleOptions.h"
#include "TextFiles.h"

using namespace crashreport;

namespace {

// The build defines this directory, so the golden file is found whatever folder the tests run
// from.
const std::string Data = QUILL_CRASH_DATA_DIR;

// A complete snapshot together with everything it points at. The snapshot and the stack entries
// hold plain pointers to the other members, so a fake has to stay where it was built: a copy would
// still point into the old one. Each test builds its own and changes options or data before
// calling BuildReportText.
struct TFake {
  TDeroroModuleOptions Options{""};
  TDeroroStackList Stack;
  TDeroroModuleInfo Program, Library;
  TDeroroProcessInfo Process;
  TReportSnapshot Snapshot;

  // Appends one entry, and the list takes it over; the module is only pointed at. Rows stand in
  // the order of the calls, and a test may add more after construction.
  void Entry(uint8_t kind, pid_t thread, bool own, bool exception, uintptr_t address, TDeroroModuleInfo* module,
             const char* unit, const char* cls, const char* procedure, uint32_t line, uint32_t offset) {
    auto e = std::make_unique<TDeroroStackEntry>();
    e->Kind = kind;
    e->ThreadId = thread;
    e->OwnStack = own;
    e->ExceptionAddress = exception;
    e->Address = address;
    e->Module = module;
    e->UnitName = unit;
    e->ClassName = cls;
    e->ProcedureName = procedure;
    e->LineNumber = line;
    e->LineOffset = offset;
    Stack.Add(std::move(e));
  }

  TFake() {
    // This is 0x10, which fills the module and process tables, plus 0x20, which fills the
    // registers and dumps. Later tests switch them on one at a time.
    Options.SetLogFlags(0x30);
    Options.SetCallStackFlags(0x01);
    Program.ModuleHandle = 0x555555554000;
    Program.FilePath = "/opt/quill/bin/Quillorane";
    Program.FileDescription = "Quillorane";
    Program.FileVersion = "1.2.0";
    Program.FileSize = 25596144;
    // Whole days count from 30 December 1899 and the fraction is the time of day: 46023 is 1
    // January 2026, 346 days more give 13 December, and .5 is noon.
    Program.LastModified = 46369.5;  // 2026-12-13 12:00:00
    Library.ModuleHandle = 0x7F0012340000;
    Library.FilePath = "/usr/lib/x86_64-linux-gnu/libdemo.so.1";
    // The bar and the line break are also what the tables use to part cells and to end rows.
    Library.FileDescription = "Demo | library\r\nsecond line";
    Library.FileVersion = "1";
    Library.FileSize = 4096;
    Process.Pid = 4242;
    Process.ImagePath = "/opt/quill/bin/Quillorane";
    Process.PriorityClass = NormalPriority;
    Process.WorkingSet = 123456789;
    Process.ThreadCount = 3;

    // This address comes back in header value 7, the last register and ExceptionAddress below, so
    // change all four together.
    Entry(ekLine, 100, true, true, 0x555555561234, &Program, "TrendCommands.cpp", "TMain", "MannKendallClick", 120, 3);
    Entry(ekLine, 100, true, false, 0x555555562000, &Program, "Main.cpp", "", "main", 40, 2);
    Entry(ekModule, 100, true, false, 0x7F0012341000, &Library, "", "", "", 0, 0);  // never shown
    Entry(ekProcedure, 100, true, false, 0x7F0012342000, &Library, "", "", "demo_run", 0, 0);
    Entry(ekUnit, 100, true, false, 0x7F0012343000, &Library, "demo.c", "", "demo_unit", 0, 0);  // kind 3 is off
    Entry(ekLine, 1, false, false, 0x555555563000, &Program, "Start.cpp", "", "StartWorker", 77, 1);
    Entry(ekLine, 101, true, false, 0x555555564000, &Program, "Worker.cpp", "TWorker", "Run", 9, 0);

    Snapshot.Options = &Options;
    Snapshot.CallStack = &Stack;
    Snapshot.ExceptionThreadId = 100;
    // The ids match those of the stack entries. The last thread has neither class nor name, which
    // covers a header without its optional parts.
    Snapshot.Threads = {{100, "Normal", "TWorker", "quill-worker", false}, {1, "Normal", "", "Quillorane", true},
                        {101, "Low", "", "", false}};
    Snapshot.Modules = {&Program, &Library};
    Snapshot.Processes = {&Process};
    Snapshot.HeaderValues[0] = "Sun, 13 Dec 2026 11:59:00";
    Snapshot.HeaderValues[1] = "Quillorane";
    Snapshot.HeaderValues[2] = "1.2.0";
    Snapshot.HeaderValues[6] = "Sun, 13 Dec 2026 12:00:00";
    Snapshot.HeaderValues[7] = "0000555555561234";
    Snapshot.HeaderValues[10] = "EAccessViolation";
    // A message with a colon and an empty line inside it, so the report has to lay out a value of
    // several lines.
    Snapshot.HeaderValues[11] = "First: line\r\n\r\nthird";
    Snapshot.HeaderValues[12] = "ABCD1234";
    Snapshot.HeaderValues[13] = "1";
    Snapshot.HeaderValues[14] = "New";
    Snapshot.HeaderValues[25] = "workstation";
    // The small values all differ, so two swapped registers would show up in the golden report.
    // The sixth repeats StackPosition.
    Snapshot.Registers = TRegisterValues{1, 2, 3, 4, 5, 0x7FFC00001000, 7, 0x555555561234};
    Snapshot.StackPosition = 0x7FFC00001000;
    Snapshot.ExceptionAddress = 0x555555561234;
    // The dump has sixteen lines, each taking 8 stack bytes and 16 memory bytes, hence 128 and
    // 256. The memory loop covers every byte value once.
    for (int i = 0; i < 128; ++i) Snapshot.StackBytes += char(i);
    for (int i = 0; i < 256; ++i) Snapshot.MemoryBytes += char(i);
    Snapshot.AssemblerLines = "; Quillorane.TMain.MannKendallClick\r\n0000555555561234  mov     eax, [rbp-$08]  ; <-- EXCEPTION\r\n";
  }
};

}  // namespace

TEST(ReportText, GoldenReport) {
  TFake fake;
  // Fields 1.4 and 1.5 off leave gaps; section 4 is empty; section 7 too.
  TReportFields fields = AllReportFields;
  // The cast comes before the shift because bits up to 46 don't fit in a 32-bit int.
  for (int bit : {3, 4, 21, 22, 23, 24, 41, 42, 43, 44, 45, 46}) fields &= ~(TReportFields(1) << bit);
  fake.Options.SetReportFields(fields);
  TReportTexts texts = BuildReportText(fake.Snapshot);
  // This must follow BuildReportText, whose texts it extends. The checks below expect the new
  // section in the header text, the full report and its copy alike.
  AddReportListSection(texts, fake.Options, {" Build = 42 ", "Data set=wells.txt"});
  const std::string golden = ReadFile(Data + "/report_golden.txt");
  // With no golden file, the report is written to the temp folder for checking by hand. The test
  // still fails, since the comparison below then runs against nothing.
  if (golden.empty()) std::ofstream(testing::TempDir() + "report_golden.txt", std::ios::binary) << texts.BugReportText;
  const std::vector<std::string> expected = SplitCrLf(golden), actual = SplitCrLf(texts.BugReportText);
  for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i)
    EXPECT_EQ(i < actual.size() ? actual[i] : "<none>", i < expected.size() ? expected[i] : "<none>") << "line " << i + 1;
  EXPECT_EQ(texts.BugReportTextCopy, texts.BugReportText);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(texts.BugReportText.rfind(texts.ReportHeaderText, 0), 0u);
  EXPECT_NE(texts.ReportHeaderText.find("Custom Information:"), std::string::npos);
  EXPECT_EQ(texts.IntroductionText,
            "An error has occurred during program execution.\r\nPlease read the following information for further details.\r\n\r\n");
}

TEST(ReportText, SwitchesLeaveEmptySectionsAndAWideHandle) {
  TFake fake;
  fake.Options.SetLogFlags(0);
  // This title is 18 characters long, wider than the handle. The column follows the title and the
  // handle is filled up with zeros: the 12 digits of 555555554000 get six in front.
  fake.Options.SetText(126, "Module handle text");
  TReportTexts texts = BuildReportText(fake.Snapshot);
  EXPECT_EQ(texts.AssemblerTitleText, "Assembler Information:\r\n----------------------");
  EXPECT_EQ(texts.CPUText, "Registers:\r\n----------\r\n\r\n");
  EXPECT_NE(texts.BugReportText.find("Modules Information:\r\n--------------------\r\n\r\nProcesses Information:\r\n"
                                     "----------------------\r\n\r\nAssembler Information:"),
            std::string::npos);
  fake.Options.SetLogFlags(0x10);
  texts = BuildReportText(fake.Snapshot);
  EXPECT_NE(texts.BugReportText.find("|000000555555554000|Quillorane  |"), std::string::npos);  // 18 digits
  // No registers, no readable memory: "????" lines and no dump.
  fake.Options.SetLogFlags(0x20);
  fake.Snapshot.Registers.reset();
  // Ten bytes are short of the 256 a dump needs, and a partial dump isn't printed.
  fake.Snapshot.MemoryBytes.resize(10);
  texts = BuildReportText(fake.Snapshot);
  EXPECT_NE(texts.CPUText.find("RAX: ????????           RDI: ????????        \r\n"), std::string::npos);
  EXPECT_EQ(SplitCrLf(texts.CPUText).size(), 10u);  // nine lines, each ended
  // No call stack: title, title row between dashes, closing dashes.
  fake.Snapshot.CallStack = nullptr;
  texts = BuildReportText(fake.Snapshot);
  const size_t table = texts.BugReportText.find("Call Stack Information:");
  const std::vector<std::string> lines = SplitCrLf(texts.BugReportText.substr(table));
  EXPECT_EQ(lines[1], lines[3]);
  // The address column keeps 16 places, the digits of a 64-bit address, even with no rows; the
  // other columns shrink to their titles.
  EXPECT_EQ(lines[2], "|Address         |Module|Unit|Class|Procedure/Method|Line|");
  EXPECT_EQ(lines[4], lines[1]);
  EXPECT_EQ(lines[5], "");
}

TEST(ReportText, MessagesAndDumps) {
  // A full stop is added only where the message has none, and an empty message stays empty.
  // Without a message, a fixed text is used.
  EXPECT_EQ(ExceptionMessageText(true, "Division by zero"), "Division by zero.");
  EXPECT_EQ(ExceptionMessageText(true, "Done."), "Done.");
  EXPECT_EQ(ExceptionMessageText(true, ""), "");
  EXPECT_EQ(ExceptionMessageText(false, "x"), "Unknown error message.");
  // AccessViolationText leaves off the final stop and ExceptionMessageText supplies it. The module
  // path is cut down to its file name.
  EXPECT_EQ(ExceptionMessageText(true, AccessViolationText(0x401000, "/opt/q/bin/Quillorane", false, 0)),
            "Access violation at address 0000000000401000 in module 'Quillorane'. Read of address 0000000000000000.");
  // With no module path, the "in module" part is left out altogether.
  EXPECT_EQ(AccessViolationText(0x10, "", true, 0x20),
            "Access violation at address 0000000000000010. Write of address 0000000000000020");
  // The tab and the control character each become one space, while the line break is kept.
  EXPECT_EQ(CleanMessageText(std::string("a\tb\r\nc\x01", 7)), "a b\r\nc ");
  std::string stack(128, '\0'), memory(256, 'A');
  memory[1] = '\n';
  const std::string dump = FormatMemoryDump(0x1000, stack, 0x2000, memory);
  const std::vector<std::string> lines = SplitCrLf(dump);
  ASSERT_EQ(lines.size(), 17u);  // sixteen lines, each ended
  EXPECT_EQ(lines[0], "0000000000001000: 0000000000000000   0000000000002000: 41 0A 41 41 41 41 41 41 41 41 41 41 41 41 41 41  "
                      "A.AAAAAAAAAAAAAA");
  // Each line moves the stack address on by 8, so the last one starts at 0x1000 + 15 * 8 = 0x1078.
  EXPECT_EQ(lines[15].substr(0, 18), "0000000000001078: ");
  // A stack of 100 bytes instead of 128 empties the whole dump, though the memory half is
  // complete.
  EXPECT_EQ(FormatMemoryDump(0x1000, stack.substr(0, 100), 0x2000, memory), "");
  // Thread headers.
  TDeroroModuleOptions options("");
  EXPECT_EQ(ThreadHeaderText(options, {7, "High", "TPump", "pump", true}, true, true),
            "*Exception Thread: ID=7; Priority=High; Class=TPump; [Main] (pump)");
  // An empty class and name take their separators and brackets with them.
  EXPECT_EQ(ThreadHeaderText(options, {8, "Low", "", "", false}, false, false), "Calling Thread: ID=8; Priority=Low");
}

TEST(ReportText, SignalContextGivesRegistersAndTheAccessViolation) {
  ucontext_t context{};
  context.uc_mcontext.gregs[REG_RAX] = 0x11;
  // The address of a real function lies in a loaded module, so the lookup has something to find.
  // That module's name depends on the test binary, which is why the text is checked before and
  // after the name.
  context.uc_mcontext.gregs[REG_RIP] = greg_t(reinterpret_cast<uintptr_t>(&CleanMessageText));
  const TRegisterValues r = RegistersFromContext(context);
  EXPECT_EQ(r.Rax, 0x11u);
  EXPECT_EQ(r.Rip, reinterpret_cast<uintptr_t>(&CleanMessageText));
  siginfo_t info{};
  info.si_addr = nullptr;
  context.uc_mcontext.gregs[REG_ERR] = 4;  // a user-mode read
  const std::string read = ExceptionMessageText(true, AccessViolationFromSignal(info, context));
  EXPECT_EQ(read.find("Access violation at address " + HexAddress(r.Rip) + " in module '"), 0u) << read;
  EXPECT_NE(read.find("'. Read of address 0000000000000000."), std::string::npos) << read;
  // Bit 1 of the page fault error code marks a write, so 4 + 2 turns the read above into a write.
  context.uc_mcontext.gregs[REG_ERR] = 6;  // a user-mode write
  info.si_addr = reinterpret_cast<void*>(0x10);
  EXPECT_NE(AccessViolationFromSignal(info, context).find("Write of address 0000000000000010"), std::string::npos);
}

// Non-ASCII names (a folder "Messdaten/Größen", a procedure "Prüfe") must
// not shift the columns: every line of a table is as wide, in code points,
// as its dash lines.
TEST(ReportText, TablesCountCodePointsNotBytes) {
  TFake fake;
  fake.Options.SetLogFlags(0x10);
  fake.Program.FilePath = "/home/jürgen/Messdaten/Größen/Quillorane";
  fake.Process.ImagePath = fake.Program.FilePath;
  fake.Options.SetText(96, "Prozedur/Methode ÄÖÜ");
  // "Prüfung.cpp" takes 12 bytes but 11 code points, so padding by bytes would leave its row one
  // column short.
  fake.Entry(ekLine, 100, true, false, 0x555555565000, &fake.Program, "Prüfung.cpp", "TÜber", "Prüfe", 3, 1);
  const std::string report = BuildReportText(fake.Snapshot).BugReportText;
  for (const char* title : {"Call Stack Information:", "Modules Information:", "Processes Information:"}) {
    SCOPED_TRACE(title);
    const std::vector<std::string> lines = SplitCrLf(report.substr(report.find(title)));
    // The dash line is plain ASCII, which makes it a sound measure for the rows under it.
    const size_t width = CodePointCount(lines[1]);
    size_t rows = 0;
    for (size_t i = 2; i < lines.size() && !lines[i].empty(); ++i, ++rows) EXPECT_EQ(CodePointCount(lines[i]), width) << lines[i];
    // Even a table without entries has a title row, inner dashes and closing dashes. Fewer lines
    // mean that the section was empty and the loop compared next to nothing.
    EXPECT_GE(rows, 3u);
  }
  EXPECT_NE(report.find("|Prüfe"), std::string::npos);
}
