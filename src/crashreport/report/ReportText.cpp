/*
 * Turns the snapshot of a crash into the report's text. BuildReportText joins the header, the
 * call-stack, module and process tables, the assembler part and the CPU part, and keeps some of
 * them as texts of their own beside the whole. Tables are measured first and written second: a
 * column is as wide as its widest title or cell in code points, and WriteTableRow pads to that.
 * Sections added later go in behind the header, so BugReportText must go on starting with
 * ReportHeaderText and a CR-LF, which AddReportSection keeps true. The remaining functions make
 * single texts from an exception's message or a signal's context.
 */
#include "report/ReportText.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "delivery/LogFile.h"
#include "report/AddressWidths.h"
#include "report/GeneralRoutines.h"
#include "snapshot/Modules.h"
#include "ui/ModuleOptions.h"

namespace crashreport {
namespace {

constexpr char CrLf[] = "\r\n";
constexpr uint8_t ModulesAndProcessesSwitch = 0x10, AssemblerAndCpuSwitch = 0x20;
constexpr uint8_t ProcedureEntries = 0x01, UnitEntries = 0x02;
constexpr size_t StackDumpBytes = 16 * sizeof(uint64_t), MemoryDumpBytes = 256;

// The underline is one dash longer than the title to cover the colon too. It counts code points,
// so multi-byte characters do not make it too long.
std::string EmptySection(const std::string& title) {
  return title + ":" + CrLf + std::string(CodePointCount(title) + 1, '-') + CrLf + CrLf;
}

// CR, LF and "|" would break a table row.
std::string TableCell(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '|') c = '?';
  return text;
}

// Widths count code points; a text that is too wide is cut between whole
// code points.
std::string FitCell(const std::string& text, size_t width) {
  // A byte of the form 10xxxxxx continues a code point, so the inner loop takes such bytes along
  // with their lead byte. The scan stops short of the end only when the text has more code points
  // than width; otherwise points is the text's length and blanks fill the rest: "abc" at width 5
  // gets two.
  size_t at = 0, points = 0;
  while (at < text.size() && points < width) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    ++points;
  }
  return at < text.size() ? text.substr(0, at) : text + std::string(width - points, ' ');
}

// Line entries show whatever the flags say, procedure and unit entries need their bit, and other
// kinds are left out.
bool Admitted(const TDeroroStackEntry& e, uint8_t flags) {
  return e.Kind == ekLine || (e.Kind == ekProcedure && (flags & ProcedureEntries)) || (e.Kind == ekUnit && (flags & UnitEntries));
}

std::string LineCell(const TDeroroStackEntry& e) {
  return e.LineNumber == 0 ? std::string() : std::to_string(e.LineNumber) + "[" + std::to_string(e.LineOffset) + "]";
}

// Six cells in the order of the title texts 92 to 97. CallStackSection both measures and writes
// with this function, so the widths fit what is written.
std::vector<std::string> EntryCells(const TDeroroStackEntry& e) {
  return {HexAddress(e.Address), e.Module ? ExtractFileName(e.Module->FilePath) : std::string(), e.UnitName, e.ClassName,
          e.ProcedureName, LineCell(e)};
}

struct TTable {
  std::vector<std::string> Titles;
  std::vector<std::vector<std::string>> Rows;
  // The bars of a row, one more than there are columns: 8 for seven columns. It makes the dashed
  // lines as long as the rows, so it has to change together with the number of titles.
  size_t Extra;  // W = sum of widths + Extra
  size_t MinimumFirst = 0;
  std::string Text(const std::string& title) const {
    std::vector<size_t> widths;
    for (size_t c = 0; c < Titles.size(); ++c) {
      size_t w = CodePointCount(Titles[c]);
      if (c == 0) w = std::max(w, MinimumFirst);
      // Every row must bring a cell for each title, since row[c] is read without a range check.
      for (const auto& row : Rows) w = std::max(w, CodePointCount(row[c]));
      widths.push_back(w);
    }
    size_t total = Extra;
    for (size_t w : widths) total += w;
    const std::string dashes(total, '-');
    std::string text = title + ":" + CrLf + dashes + CrLf;
    size_t at = 0;
    std::string row;
    WriteTableRow(row, at, Titles, widths);
    text += row + dashes + CrLf;
    for (const auto& cells : Rows) {
      row.clear();
      at = 0;
      WriteTableRow(row, at, cells, widths);
      text += row;
    }
    return text + dashes + CrLf + CrLf;
  }
};

// The result refers into s.Threads or to the shared empty facts, so it must not outlive the
// snapshot. A thread the snapshot does not list gets the empty facts.
const TThreadFacts& FactsOf(const TReportSnapshot& s, pid_t id) {
  static const TThreadFacts& none = *new TThreadFacts;  // kept for the leak report at exit
  for (const TThreadFacts& t : s.Threads)
    if (t.ThreadId == id) return t;
  return none;
}

// Works in two passes: the first picks the admitted entries and finds the column widths, the
// second writes the rows and puts a header above each thread's block.
std::string CallStackSection(const TReportSnapshot& s) {
  const TDeroroModuleOptions& o = *s.Options;
  const uint8_t flags = o.CallStackFlags();
  std::vector<size_t> widths;
  for (int t = 92; t <= 97; ++t) widths.push_back(CodePointCount(o.GetText(t)));
  widths[0] = std::max<size_t>(widths[0], AddressDigits);
  std::vector<const TDeroroStackEntry*> entries;
  if (s.CallStack)
    for (int i = 0; i < s.CallStack->Count(); ++i) {
      const TDeroroStackEntry& e = (*s.CallStack)[i];
      // Skipped entries do not count for the widths either, so a long name in a hidden entry
      // cannot widen the table.
      if (e.Kind > 7 || !Admitted(e, flags)) continue;
      entries.push_back(&e);
      const auto cells = EntryCells(e);
      for (size_t c = 0; c < 6; ++c) widths[c] = std::max(widths[c], CodePointCount(cells[c]));
    }
  // Six columns have seven bars.
  size_t total = 7;
  for (size_t w : widths) total += w;
  const std::string dashes(total, '-');
  std::vector<std::string> titles;
  for (int t = 92; t <= 97; ++t) titles.push_back(o.GetText(t));
  std::string body = o.GetText(8) + ":" + CrLf + dashes + CrLf;
  size_t at = 0;
  std::string titleRow;
  WriteTableRow(titleRow, at, titles, widths);
  body += titleRow + dashes + CrLf;
  // Rows go into one buffer of blanks, cut to what was written.
  size_t threads = s.Threads.size() + 1;
  // Only a first estimate: total + 2 is a row with its CR-LF counted in code points, and
  // multi-byte text takes more bytes. Growing the buffer is left to ensure and WriteTableRow.
  std::string rows((entries.size() * (total + 2) * 5) + threads * (total + 2) * 7, ' ');
  size_t position = 0;
  // Makes room for three rows after position. Adding the present size on top more than doubles the
  // buffer each time, so growing stays rare.
  auto ensure = [&rows, &position, total] {
    if (rows.size() < position + 3 * (total + 2)) rows.resize(position + 3 * (total + 2) + rows.size(), ' ');
  };
  // Writes one row across the whole table; its two bars take two of the total places, and the
  // inner text is padded or cut to the rest.
  auto line = [&](const std::string& inner) {
    ensure();
    const std::string text = "|" + FitCell(inner, total - 2) + "|" + CrLf;
    rows.replace(position, text.size(), text);
    position += text.size();
  };
  const TDeroroStackEntry* previous = nullptr;
  for (const TDeroroStackEntry* e : entries) {
    const bool first = previous == nullptr;
    // A block ends when the thread changes or when OwnStack does. An entry with ExceptionAddress
    // set starts a new block even within the same thread, so that it gets a header of its own.
    if (first || e->ThreadId != previous->ThreadId || e->OwnStack != previous->OwnStack || e->ExceptionAddress) {
      if (!first) line(std::string(total - 2, '-'));
      if (!first && e->OwnStack) line("");
      const bool exceptionThread = e->ThreadId == s.ExceptionThreadId && e->OwnStack;
      line(e->Leak ? LeakHeaderText(o, *e) : ThreadHeaderText(o, FactsOf(s, e->ThreadId), exceptionThread, e->OwnStack));
      line(std::string(total - 2, '-'));
    }
    ensure();
    WriteTableRow(rows, position, EntryCells(*e), widths);
    previous = e;
  }
  rows.resize(position);
  return body + rows + dashes + CrLf + CrLf;
}

std::string RegisterText(const std::optional<TRegisterValues>& r, uint64_t TRegisterValues::*field) {
  return r ? HexAddress((*r).*field) : cpu::UnknownRegister;
}

std::string CpuSection(const TReportSnapshot& s) {
  const TDeroroModuleOptions& o = *s.Options;
  std::string text = o.GetText(141) + ":" + CrLf;
  // The 5 leaves room for a three-letter name, the colon and a blank; the + 3 in the dashed line
  // is the gap between the two register columns.
  const size_t registerWidth = 5 + AddressDigits;
  text += std::string(registerWidth * 2 + 3, '-') + CrLf;
  // Must match cpu::RegisterPairs pair by pair, because the name is taken from there and the value
  // from here. RegisterLineCount may not exceed the four rows.
  static constexpr uint64_t TRegisterValues::*Fields[4][2] = {{&TRegisterValues::Rax, &TRegisterValues::Rdi},
                                                              {&TRegisterValues::Rbx, &TRegisterValues::Rsi},
                                                              {&TRegisterValues::Rcx, &TRegisterValues::Rsp},
                                                              {&TRegisterValues::Rdx, &TRegisterValues::Rip}};
  for (size_t i = 0; i < cpu::RegisterLineCount; ++i)
    text += std::string(cpu::RegisterPairs[i][0]) + ": " + RegisterText(s.Registers, Fields[i][0]) + "   " +
            cpu::RegisterPairs[i][1] + ": " + RegisterText(s.Registers, Fields[i][1]) + CrLf;
  text += CrLf;
  // Title and dashes both fill DumpAddressColumn - 1 places before the second column (the dashes
  // as DumpAddressColumn - 4 plus three blanks), so the two lines stay aligned.
  text += FitCell(o.GetText(142) + ":", cpu::DumpAddressColumn - 1) + o.GetText(143) + ":" + CrLf;
  text += std::string(cpu::DumpAddressColumn - 4, '-') + "   " +
          std::string(cpu::DumpCharsColumn + cpu::DumpCharsLength - cpu::DumpAddressColumn, '-') + CrLf;
  return text + FormatMemoryDump(s.StackPosition, s.StackBytes, s.ExceptionAddress, s.MemoryBytes);
}

}  // namespace

// 25569 is the number of days from 1899-12-30 to 1970-01-01, and adding 0.5 rounds to the nearest
// second. For 25570.5 that is 1.5 * 86400 = 129600 seconds, or "1970-01-02 12:00:00".
std::string ModuleDate(double date) {
  if (date <= 0) return {};
  // Days since 1899-12-30.
  const auto seconds = static_cast<long long>((date - 25569.0) * 86400.0 + 0.5);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return text;
}

// Overwrites the buffer from position on and moves position past the row, so calls in sequence
// write rows one after another. Cells beyond the number of widths are dropped.
void WriteTableRow(std::string& buffer, size_t& position, const std::vector<std::string>& cells,
                   const std::vector<size_t>& widths) {
  std::string row = "|";
  for (size_t c = 0; c < cells.size() && c < widths.size(); ++c) row += FitCell(cells[c], widths[c]) + "|";
  row += CrLf;
  // The size is checked on the finished row, as its byte length is known only after the cells are
  // fitted by code points.
  if (buffer.size() < position + row.size()) buffer.resize(position + row.size(), ' ');
  buffer.replace(position, row.size(), row);
  position += row.size();
}

std::string ThreadHeaderText(const TDeroroModuleOptions& o, const TThreadFacts& thread, bool exceptionThread, bool ownStack) {
  std::string text = exceptionThread ? "*" : "";
  // The exception thread's label wins over the other two, whatever ownStack says.
  text += o.GetText(exceptionThread ? 99 : ownStack ? 100 : 101) + ": ";
  text += o.GetText(102) + "=" + std::to_string(thread.ThreadId) + "; " + o.GetText(103) + "=" + thread.PriorityText;
  if (!thread.ClassName.empty()) text += "; " + o.GetText(104) + "=" + thread.ClassName;
  if (thread.Main) text += "; [" + o.GetText(98) + "]";
  if (!thread.Name.empty()) text += " (" + thread.Name + ")";
  return text;
}

std::string LeakHeaderText(const TDeroroModuleOptions& o, const TDeroroStackEntry& leak) {
  // Only the literal "Data" is replaced by an options text; any other leak text is shown as it
  // stands.
  const std::string type = leak.LeakText == "Data" ? o.GetText(106) : leak.LeakText;
  return "+" + o.GetText(105) + ": " + o.GetText(107) + "=" + type + "; " + o.GetText(108) + "=" +
         std::to_string(leak.LeakSize) + "; " + o.GetText(109) + "=" + std::to_string(leak.LeakCount);
}

// Each of the sixteen lines pairs one 8-byte stack word with 16 bytes of memory, so the left
// address moves by 8 and the right one by 16. With too few bytes on either side the whole dump is
// left out, which keeps the reads below in range.
std::string FormatMemoryDump(uintptr_t stackPosition, const std::string& stackBytes, uintptr_t address,
                             const std::string& memoryBytes) {
  if (stackBytes.size() < StackDumpBytes || memoryBytes.size() < MemoryDumpBytes) return {};
  std::string text;
  for (size_t i = 0; i < 16; ++i) {
    uint64_t word;
    // Copied rather than read through a cast pointer, since the string's bytes need not be aligned
    // for a 64-bit word.
    std::memcpy(&word, stackBytes.data() + 8 * i, 8);
    std::string line = HexAddress(stackPosition + 8 * i) + ": " + HexAddress(word) + "   " + HexAddress(address + 16 * i) + ": ";
    std::string characters;
    char hex[4];
    for (size_t k = 0; k < 16; ++k) {
      // Unsigned, because a plain char above 127 could be negative and would print as more than
      // two hex digits.
      const auto b = uint8_t(memoryBytes[16 * i + k]);
      std::snprintf(hex, sizeof hex, "%02X ", b);
      line += hex;
      characters += b >= 32 && b <= 126 ? char(b) : '.';
    }
    text += line + " " + characters + CrLf;
  }
  return text;
}

std::string BuildReportHeader(const TReportSnapshot& s) {
  const TDeroroModuleOptions& o = *s.Options;
  const TReportFields fields = o.ReportFields();
  auto on = [fields](int bit) { return (fields >> bit & 1) != 0; };
  struct TField {
    // Text is the number of the label; Switch is both the bit in the options' field mask and the
    // index into HeaderValues. The two do not always run in step: text 59 belongs to switch 20 and
    // text 60 to switch 19.
    int Text, Switch;
  };
  struct TSection {
    int Text;
    std::vector<TField> Fields;
  };
  // Never destroyed: the leak report at exit still reads it.
  static const std::vector<TSection>& Sections = *new std::vector<TSection>{
      {37, {{38, 0}, {39, 1}, {40, 2}, {41, 3}, {42, 4}, {43, 5}}},
      {44, {{45, 6}, {46, 7}, {47, 8}, {48, 9}, {49, 10}, {50, 11}, {51, 12}, {52, 13}, {53, 14}, {54, 15}}},
      {55, {{56, 16}, {57, 17}, {58, 18}, {59, 20}, {60, 19}}},
      {61, {{62, 21}, {63, 22}, {64, 23}, {65, 24}}},
      {66, {{67, 25}, {68, 26}, {69, 27}, {70, 28}, {71, 29}, {72, 30}, {73, 31}, {74, 32}, {75, 33}, {76, 34}, {77, 35}}},
      {78, {{79, 36}, {80, 37}, {81, 38}, {82, 39}, {83, 40}}},
      {84, {{85, 41}, {86, 42}, {87, 43}, {88, 44}, {89, 45}, {90, 46}}},
  };
  TLogItem item(0);
  for (const TSection& section : Sections) {
    item.AddSection(o.GetText(section.Text));
    for (const TField& f : section.Fields) {
      // A field that is switched off is still handed over, marked as not visible. Section 61 loses
      // all its fields for console and web programs, whatever their switches say.
      const bool visible = on(f.Switch) && (section.Text != 61 || !s.ConsoleOrWebProgram);
      item.AddField(o.GetText(f.Text), s.HeaderValues[size_t(f.Switch)], visible);
    }
  }
  return std::string("DeroroLog 6.1.04") + CrLf + CrLf + item.GetText();
}

TReportTexts BuildReportText(const TReportSnapshot& s) {
  const TDeroroModuleOptions& o = *s.Options;
  TReportTexts t;
  t.IntroductionText = o.GetText(4) + CrLf + CrLf;
  t.ReportHeaderText = BuildReportHeader(s);
  if (o.LogFlags() & AssemblerAndCpuSwitch) {
    t.AssemblerText = s.AssemblerLines;
    if (!s.AssemblerLines.empty()) {
      // The underline is as long as the longest listing line, but at least covers the title and
      // its colon.
      size_t longest = CodePointCount(o.GetText(14)) + 1;
      for (const std::string& line : SplitCrLf(s.AssemblerLines)) longest = std::max(longest, CodePointCount(line));
      t.AssemblerTitleText = o.GetText(14) + ":" + CrLf + std::string(longest, '-');
    }
    t.CPUText = CpuSection(s);
  } else {
    // With the switch off the title still appears, with nothing under it, so the report keeps its
    // sequence of sections.
    t.AssemblerTitleText = o.GetText(14) + ":" + CrLf + std::string(CodePointCount(o.GetText(14)) + 1, '-');
    t.CPUText = EmptySection(o.GetText(141));
  }
  std::string body = CallStackSection(s);
  if (o.LogFlags() & ModulesAndProcessesSwitch) {
    TTable modules{{}, {}, 8, AddressDigits};
    for (int i = 126; i <= 132; ++i) modules.Titles.push_back(o.GetText(i));
    // Handles are filled with zeros to the full width of their column: the title's width or
    // AddressDigits, whichever is greater. The table gets AddressDigits as its least first width,
    // so both come to the same number.
    const size_t handleWidth = std::max(CodePointCount(modules.Titles[0]), AddressDigits);
    for (const TDeroroModuleInfo* m : s.Modules) {
      char handle[40];
      std::snprintf(handle, sizeof handle, "%0*lX", int(handleWidth), static_cast<unsigned long>(m->ModuleHandle));
      // File names, descriptions, versions and folders come from outside and go through TableCell,
      // so that a "|" or a line break in them cannot split a row.
      modules.Rows.push_back({handle, TableCell(ExtractFileName(m->FilePath)), TableCell(m->FileDescription),
                              TableCell(m->FileVersion), std::to_string(m->FileSize), ModuleDate(m->LastModified),
                              TableCell(ModuleFolder(m->FilePath))});
    }
    body += modules.Text(o.GetText(10));
    TTable processes{{}, {}, 9, 0};
    for (int i = 133; i <= 140; ++i) processes.Titles.push_back(o.GetText(i));
    for (const TDeroroProcessInfo* p : s.Processes)
      processes.Rows.push_back({std::to_string(p->Pid), TableCell(ExtractFileName(p->ImagePath)), TableCell(p->FileDescription),
                                TableCell(p->FileVersion), std::to_string(p->WorkingSet), PriorityText(p->PriorityClass),
                                ThreadCountText(p->ThreadCount), TableCell(ModuleFolder(p->ImagePath))});
    body += processes.Text(o.GetText(12));
  } else {
    body += EmptySection(o.GetText(10)) + EmptySection(o.GetText(12));
  }
  // The header followed by exactly one CR-LF is what AddReportSection counts on to find its place.
  t.BugReportText = t.ReportHeaderText + CrLf + body + t.AssemblerTitleText + CrLf + t.AssemblerText + CrLf + t.CPUText;
  t.BugReportTextCopy = t.BugReportText;
  return t;
}

void AddReportListSection(TReportTexts& t, const TDeroroModuleOptions& o, const std::vector<std::string>& nameValues) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (const std::string& pair : nameValues) {
    // Only the first "=" divides: "a=b=c" gives the name "a" and the value "b=c". Without one, the
    // whole text is the name and the value is empty.
    const size_t equals = pair.find('=');
    fields.emplace_back(TrimBlanks(pair.substr(0, equals)),
                        equals == std::string::npos ? std::string() : TrimBlanks(pair.substr(equals + 1)));
  }
  AddReportSection(t, o.GetText(91), fields);
}

namespace {
// Adding and replacing both build a section here, because ReplaceReportSection finds the old one
// by its exact text. The CR-LF at the end separates the section from what follows.
std::string ReportSectionText(const std::string& title, const std::vector<std::pair<std::string, std::string>>& fields) {
  TLogItem item(7);
  item.AddSection(title);
  for (const auto& [name, value] : fields) item.AddField(name, value, true);
  return item.GetText() + CrLf;
}
}  // namespace

std::string ReplaceReportSection(const std::string& report, const std::string& title,
                                 const std::vector<std::pair<std::string, std::string>>& fields,
                                 const std::vector<std::pair<std::string, std::string>>& now) {
  if (fields.empty() || fields == now) return report;
  // Found only if title, names, values and their order are the same as when the section was added;
  // the first match is the one replaced.
  const std::string old = ReportSectionText(title, fields);
  const size_t at = report.find(old);
  if (at == std::string::npos) return report;
  std::string result = report;
  result.replace(at, old.size(), ReportSectionText(title, now));
  return result;
}

void AddReportSection(TReportTexts& t, const std::string& title,
                      const std::vector<std::pair<std::string, std::string>>& fields) {
  if (fields.empty()) return;
  const std::string inserted = ReportSectionText(title, fields);
  // The 2 skips the CR-LF after the header. The minimum keeps insert within the text when there is
  // no report body yet.
  const size_t at = std::min(t.BugReportText.size(), t.ReportHeaderText.size() + 2);
  t.BugReportText.insert(at, inserted);
  t.BugReportTextCopy = t.BugReportText;
  // The new header takes in the section but not its last CR-LF. With a header of 100 bytes and a
  // section of 40, the section goes in at 102 and the header becomes the first 140 bytes; the next
  // section then goes in at 142, right behind this one.
  t.ReportHeaderText = t.BugReportText.substr(0, t.ReportHeaderText.size() + inserted.size());
}

std::string ExceptionMessageText(bool isException, const std::string& message) {
  std::string text = isException ? message : "Unknown error message.";
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

std::string AccessViolationText(uintptr_t codeAddress, const std::string& modulePath, bool write, uintptr_t target) {
  const std::string access = write ? "Write" : "Read";
  if (!modulePath.empty())
    return "Access violation at address " + HexAddress(codeAddress) + " in module '" + ExtractFileName(modulePath) + "'. " + access +
           " of address " + HexAddress(target);
  return "Access violation at address " + HexAddress(codeAddress) + ". " + access + " of address " + HexAddress(target);
}

TRegisterValues RegistersFromContext(const ucontext_t& context) {
  const auto& g = context.uc_mcontext.gregs;
  // Values are assigned by position, so their order has to be that of the fields in
  // TRegisterValues; a swap would compile and show wrong registers.
  return {uint64_t(g[REG_RAX]), uint64_t(g[REG_RDI]), uint64_t(g[REG_RBX]), uint64_t(g[REG_RSI]),
          uint64_t(g[REG_RCX]), uint64_t(g[REG_RSP]), uint64_t(g[REG_RDX]), uint64_t(g[REG_RIP])};
}

std::string AccessViolationFromSignal(const siginfo_t& info, const ucontext_t& context) {
  constexpr greg_t WriteFault = 2;
  const auto code = uintptr_t(context.uc_mcontext.gregs[REG_RIP]);
  Dl_info module{};
  // An address outside every loaded object, as after a jump through a bad pointer, gives an empty
  // path and so the text without a module.
  const std::string path = dladdr(reinterpret_cast<void*>(code), &module) && module.dli_fname ? module.dli_fname : "";
  return AccessViolationText(code, path, (context.uc_mcontext.gregs[REG_ERR] & WriteFault) != 0,
                             reinterpret_cast<uintptr_t>(info.si_addr));
}

std::string CleanMessageText(const std::string& text) {
  std::string clean = text;
  // The cast keeps UTF-8 text whole: its bytes from 0x80 up would be negative as signed chars and
  // would count as below 32.
  for (char& c : clean)
    if (uint8_t(c) < 32 && c != '\r' && c != '\n') c = ' ';
  return clean;
}

}  // namespace crashreport
