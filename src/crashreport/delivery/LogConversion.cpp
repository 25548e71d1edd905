// The XML copy of the log: each report's sections are found in its text
// and rewritten as elements.
#include <fstream>

#include "Exceptions.h"
#include "delivery/Base64.h"
#include "delivery/Encrypt.h"
#include "delivery/LogFile.h"
#include "delivery/XmlBuilder.h"
#include "report/AddressWidths.h"
#include "report/GeneralRoutines.h"

namespace crashreport {
namespace {

// Source extensions given to a deciphered unit name without one.
constexpr char UnitSourceExtension[] = ".cpp";
constexpr char OtherSourceExtension[] = ".h";
// Call-stack rows with fewer cells than this are thread headers or spacers, not stack lines.
constexpr size_t MinTableCells = 6;

using TLines = std::vector<std::string>;

bool EndsWith(const std::string& s, char c) { return !s.empty() && s.back() == c; }
bool StartsWith(const std::string& s, char c) { return !s.empty() && s.front() == c; }

// The index found is that of the table's top rule, so the title stands one line above it.
bool IsTableStart(const TLines& l, size_t i) { return i + 1 < l.size() && EndsWith(l[i], '-') && StartsWith(l[i + 1], '|'); }
// Here the index is that of the title itself; the rule follows at i + 1 and the content at i + 2.
bool IsTitled(const TLines& l, size_t i) { return i + 1 < l.size() && EndsWith(l[i], ':') && StartsWith(l[i + 1], '-'); }
bool IsRule(const std::string& line) { return !line.empty() && line.find_first_not_of('-') == std::string::npos; }

size_t FindTableStart(const TLines& l, size_t from) {
  for (size_t i = from; i < l.size(); ++i)
    if (IsTableStart(l, i)) return i;
  // The line count stands for "not found"; callers test it against the size or let their bounds
  // checks fail on it.
  return l.size();
}

// The index-th (from 1) titled section after line from.
size_t FindTitled(const TLines& l, size_t from, int index) {
  // The order of the two tests matters: index goes down only on a titled line.
  for (size_t i = from; i < l.size(); ++i)
    if (IsTitled(l, i) && --index == 0) return i;
  return l.size();
}

// From a rule line through the next rule line followed by an empty line.
TLines TableFrom(const TLines& l, size_t start) {
  TLines table;
  for (size_t i = start; i < l.size(); ++i) {
    table.push_back(l[i]);
    // A rule inside the table is followed by another row, so it does not end the copy. Without a
    // closing rule the copy runs to the end of the report.
    if (i > start && IsRule(l[i]) && (i + 1 >= l.size() || l[i + 1].empty())) break;
  }
  return table;
}

// Cells of a table row: leading "|" skipped, cells trimmed, an empty last
// piece dropped.
TLines Cells(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && line[i] == '|') ++i;
  TLines cells;
  std::string cell;
  for (; i < line.size(); ++i) {
    // Empty cells in the middle are kept, so that later cells keep their column numbers: "|a||b|"
    // gives "a", "" and "b".
    if (line[i] == '|') {
      cells.push_back(TrimBlanks(cell));
      cell.clear();
    } else {
      cell += line[i];
    }
  }
  if (!TrimBlanks(cell).empty()) cells.push_back(TrimBlanks(cell));
  return cells;
}

// The rows of a table: from its fourth line to its last but one, without
// separator rows.
TLines Rows(const TLines& table) {
  TLines rows;
  // Skips the top rule, the heading and the rule below it, and stops before the closing rule.
  // Comparing i + 1 keeps an empty table from wrapping the unsigned size.
  for (size_t i = 3; i + 1 < table.size(); ++i)
    if (table[i].rfind("|-", 0) != 0) rows.push_back(table[i]);
  return rows;
}

std::string AfterEquals(const std::string& cell) {
  const size_t eq = cell.find('=');
  return eq == std::string::npos ? std::string() : cell.substr(eq + 1);
}

// Characters from column (1-based) on, at most length of them; counted in
// bytes, as the columns hold ASCII.
std::string Columns(const std::string& line, size_t column, size_t length = std::string::npos) {
  // The bounds test comes first because substr throws when the start lies beyond the end; a short
  // line gives an empty text instead.
  return column - 1 < line.size() ? line.substr(column - 1, length) : std::string();
}

struct TSections {
  std::string Version;
  TLines General, CallStack, Modules, Processes, Assembler, Cpu;
  std::string HowToReproduce;
  bool HasHowTo = false;
};

// Finds sections by their position and shape, not by their titles. A section that is absent stays
// empty, and a report without any table yields only its version. An empty version sorts before
// "5.0" and so is read with the layout of the oldest reports.
TSections Locate(const std::string& report, const std::string& version) {
  TSections s;
  s.Version = version;
  const TLines l = SplitCrLf(report);
  const size_t table = FindTableStart(l, 0);
  if (table >= l.size()) return s;
  // General: up to the title line of the first table, blank lines left out
  // at its end.
  size_t generalEnd = table > 0 ? table - 1 : 0;
  while (generalEnd > 0 && l[generalEnd - 1].empty()) --generalEnd;
  s.General.assign(l.begin(), l.begin() + long(generalEnd));
  s.CallStack = TableFrom(l, table);
  const bool v6 = version >= "6.0";
  // Accepts a titled section only if a table row follows its rule. For a title that was not found
  // the index is the line count, so the bounds test fails and the table stays empty.
  auto tableAfterTitle = [&l](size_t title) {
    if (title + 2 < l.size() && StartsWith(l[title + 2], '|')) return TableFrom(l, title + 1);
    return TLines();
  };
  // The search starts at the call stack's top rule, below its title, so that title is not counted
  // and the next one is number 1.
  s.Modules = tableAfterTitle(FindTitled(l, table, 1));
  if (v6) {
    s.Processes = tableAfterTitle(FindTitled(l, table, 2));
    const size_t assembler = FindTitled(l, table, 3);
    // Starts below the title and its rule. When the title is absent, the start lies past the end
    // and nothing is copied.
    for (size_t i = assembler + 2; i < l.size() && !l[i].empty(); ++i) s.Assembler.push_back(l[i]);
  }
  // CPU: after the fourth blank line from the first table (the second in
  // older reports) up to the second blank line after that.
  int blanks = 0;
  const int wanted = v6 ? 4 : 2;
  size_t cpuStart = l.size();
  for (size_t i = table; i < l.size(); ++i)
    if (l[i].empty() && ++blanks == wanted) {
      cpuStart = i + 1;
      break;
    }
  blanks = 0;
  for (size_t i = cpuStart; i < l.size(); ++i) {
    // The first blank line is copied along with the rest: ConvertCpu picks its lines by fixed
    // position, so dropping it would shift those after it.
    if (l[i].empty() && ++blanks == 2) break;
    s.Cpu.push_back(l[i]);
  }
  bool hasRegisters = false;
  // Counting blank lines may end in some other section. Unless the first register's name turns up
  // in the text, it is not taken for CPU data.
  for (const std::string& line : s.Cpu) hasRegisters |= line.find(cpu::RegisterPairs[0][0]) != std::string::npos;
  if (!hasRegisters) s.Cpu.clear();
  if (version < "5.0") {
    s.HasHowTo = true;
    // Steps from the first table to the third, then takes the third titled section after that. If
    // a table is missing, third becomes the line count and the text stays empty.
    size_t third = table;
    for (int k = 1; k < 3 && third < l.size(); ++k) third = FindTableStart(l, third + 1);
    const size_t titled = third < l.size() ? FindTitled(l, third, 3) : l.size();
    for (size_t i = titled + 2; i < l.size() && !l[i].empty(); ++i)
      s.HowToReproduce += (i > titled + 2 ? "\r\n" : "") + l[i];
  }
  return s;
}

// Reads the header as a small state machine: a group title and its rule, then fields, then a blank
// line before the next group. A field's value gathers in pending, since more lines may follow, and
// is written by close when the next field, a blank line or the end is reached.
void ConvertGeneral(const TLines& general, TXMLItem& parent) {
  TXMLItem* group = nullptr;
  TXMLItem* line = nullptr;
  std::string groupLabel, pending;
  bool sectionExpected = true, fieldPending = false, groupHasField = false;
  auto close = [&] {
    if (!fieldPending || !line) return;
    std::string value = pending;
    // Undoes what AddField did to values of several lines, where "." stands for a blank line and
    // ":_" for ": ". The replacement below needs a break on both sides of the dot, so a dot on the
    // first or last line is removed separately.
    if (value.rfind(".\r\n", 0) == 0) value.erase(0, 1);
    if (value.ends_with("\r\n.")) value.pop_back();
    value = ReplaceAll(value, ":_", ": ");
    value = ReplaceAll(value, "\n.\r", "\n\r");
    line->AddAttribute("Value", value);
    fieldPending = false;
  };
  // The first two lines come before the first group title.
  for (size_t i = 2; i < general.size(); ++i) {
    if (sectionExpected) {
      // Drops the title's last character, its colon; the length test keeps an empty line from
      // wrapping to a huge count.
      groupLabel = general[i].substr(0, general[i].empty() ? 0 : general[i].size() - 1);
      group = parent.AddChild("Group");
      groupHasField = false;
      ++i;  // the rule
      sectionExpected = false;
      continue;
    }
    const std::string text = TrimBlanks(general[i]);
    size_t separator = text.find(": ");
    // Trimming takes the blank after the colon of an empty value, so a colon at the end of the
    // line counts as a separator too.
    if (separator == std::string::npos && EndsWith(text, ':')) separator = text.size() - 1;
    if (separator == std::string::npos) {
      if (text.empty()) {
        close();
        sectionExpected = true;
      } else if (fieldPending) {
        // A line without a separator continues the field above it.
        pending += "\r\n" + text;
      }
      continue;
    }
    close();
    const size_t blank = text.find(' ');
    // The number ends at the first blank, or at the separator when there is no label: "2.3 Name :
    // x" gives "2.3", and the label is the trimmed text between the two.
    const std::string number = text.substr(0, std::min(blank, separator));
    if (!groupHasField) {
      // The group's ID is known only from its first field, "2.3" giving "2", so a group without
      // fields gets no attributes.
      group->AddAttribute("ID", number.substr(0, number.find('.')));
      group->AddAttribute("Label", groupLabel);
      groupHasField = true;
    }
    line = group->AddChild("Line");
    line->AddAttribute("ID", number);
    line->AddAttribute("Label", blank < separator ? TrimBlanks(text.substr(blank, separator - blank)) : "");
    // With an empty value the separator is the last character, and substr from two further on
    // would throw.
    pending = separator + 2 <= text.size() ? text.substr(separator + 2) : std::string();
    fieldPending = true;
  }
  // Locate strips the trailing blank lines, so the last field is still waiting here.
  close();
}

// Tells a plausible deciphered name from the bytes a wrong key gives. Empty text passes, since a
// routine may have no class.
bool IsNameText(const std::string& text) {
  for (char c : text)
    if (!(c == '.' || c == '@' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
          (c >= 'a' && c <= 'z')))
      return false;
  return true;
}

// Uses the process-wide key as it stands. Text whose length is not valid Base64 becomes empty, and
// deciphering zero bytes does nothing.
std::string Decipher(const std::string& encoded) {
  std::string bytes = Base64Decode(encoded);
  DecryptBuffer(bytes.data(), bytes.data(), bytes.size());
  return bytes;
}

// The cell from character from (0-based) on; empty when it is shorter.
std::string Tail(const std::string& cell, size_t from) { return from < cell.size() ? cell.substr(from) : std::string(); }

// Deciphers enciphered unit, class and procedure cells in place.
void DecipherNames(TLines& cells) {
  // Two characters precede the enciphered unit: the "?" marker and a letter that selects the
  // extension below. Class and procedure cells have one character in front.
  std::string unit = Decipher(Tail(cells[3], 2));
  if (ExtractFileExt(unit).empty()) unit += cells[3].size() > 1 && cells[3][1] == 'p' ? UnitSourceExtension : OtherSourceExtension;
  std::string cls, procedure = Decipher(Tail(cells[5], 1));
  // The procedure may carry its class: "TFoo.Bar" splits at the first dot into "TFoo" and "Bar",
  // and the class cell is then ignored.
  const size_t dot = procedure.find('.');
  if (dot != std::string::npos) {
    cls = procedure.substr(0, dot);
    procedure = procedure.substr(dot + 1);
  } else if (!cells[4].empty()) {
    cls = Decipher(Tail(cells[4], 1));
  }
  // All three names are replaced or none, so a row never mixes deciphered and enciphered cells.
  if (!IsNameText(unit) || !IsNameText(cls) || !IsNameText(procedure)) return;
  if (StartsWith(procedure, '@')) procedure[0] = '_';
  cells[3] = unit;
  cells[4] = cls;
  cells[5] = procedure;
}

// Builds a tree of threads from a flat table. An empty row sets armed, so the next header opens a
// thread directly under the call stack; a header without one before it is nested in the current
// thread. Stack lines go to the latest thread, or to the call stack itself while there is none.
void ConvertCallStack(const TLines& table, TXMLItem& callStack, const std::string& version, bool decipher) {
  TXMLItem* current = nullptr;
  bool first = true, armed = true;
  if (version < "5.0") {
    // In these versions the thread element is made before any row is read, so lines have a parent
    // even without a header row.
    current = callStack.AddChild("ExceptionThread");
    first = false;
  }
  for (const std::string& row : Rows(table)) {
    TLines cells = Cells(row);
    if (cells.size() < MinTableCells) {
      if (cells.empty() || cells[0].empty()) {
        armed = true;
        continue;
      }
      const size_t colon = cells[0].find(':');
      if (colon != std::string::npos) {
        std::vector<std::string> pieces;
        SplitText(cells[0].substr(colon + 1), pieces, ";", false, true);
        // The parts after the colon become cells of their own, behind the caption, so that the
        // attributes can be read by cell number.
        cells.insert(cells.end(), pieces.begin(), pieces.end());
      }
      const char* name = first ? "ExceptionThread" : armed ? "RunningThread" : "CallingThread";
      TXMLItem* thread = first || armed || !current ? callStack.AddChild(name) : current->AddChild(name);
      if (cells.size() > 1) thread->AddAttribute("ID", AfterEquals(cells[1]));
      if (cells.size() > 2) thread->AddAttribute("Priority", AfterEquals(cells[2]));
      if (cells.size() > 3) thread->AddAttribute("Class", AfterEquals(cells[3]));
      // Decided by the number of cells alone; the text of the fifth is not looked at.
      thread->AddAttribute("MainThread", cells.size() >= 5 ? "True" : "False");
      current = thread;
      first = armed = false;
      continue;
    }
    // At least seven entries exist from here on, so the indexes up to 6 below are in range.
    cells.insert(cells.begin(), "");  // cell numbers from 1
    if (decipher && StartsWith(cells[3], '?')) DecipherNames(cells);
    TXMLItem* line = (current ? current : &callStack)->AddChild("Line");
    line->AddAttribute("Address", cells[1]);
    line->AddAttribute("Module", cells[2]);
    line->AddAttribute("Unit", cells[3]);
    line->AddAttribute("Class", cells[4]);
    line->AddAttribute("Procedure", cells[5]);
    const std::string& number = cells[6];
    const size_t bracket = number.find('[');
    line->AddAttribute("Number", number.substr(0, bracket));
    // "120[5]" gives number "120" and offset "5": the bracket is at 3, so 6 - 3 - 2 = 1 character
    // is taken. A "[" at the very end is caught first, as that subtraction would wrap.
    line->AddAttribute("Offset", bracket == std::string::npos || number.size() < bracket + 2
                                     ? std::string()
                                     : number.substr(bracket + 1, number.size() - bracket - 2));
  }
}

void ConvertRows(const TLines& table, TXMLItem& parent, const char* element, std::vector<const char*> names,
                 bool modules) {
  for (const std::string& row : Rows(table)) {
    const TLines cells = Cells(row);
    std::vector<const char*> attributes = names;
    // A row of six cells has no "Modified" column; with the longer list its path would be labelled
    // as that.
    if (modules && cells.size() == 6) attributes = {"Handle", "Name", "Description", "Version", "Size", "Path"};
    TXMLItem* item = parent.AddChild(element);
    for (size_t k = 0; k < cells.size() && k < attributes.size(); ++k) item->AddAttribute(attributes[k], cells[k]);
  }
}

void ConvertAssembler(const TLines& lines, TXMLItem& parent) {
  for (const std::string& raw : lines) {
    const std::string line = TrimBlanks(raw);
    TXMLItem* item = parent.AddChild("Line");
    if (StartsWith(line, ';')) {
      item->AddAttribute("Address", "");
      item->AddAttribute("Command", "");
      item->AddAttribute("Comment", line.substr(1));
      continue;
    }
    // Columns are counted in the trimmed line, so the address starts at column 1 whatever the
    // indentation was.
    item->AddAttribute("Address", Columns(line, 1, AddressDigits));
    const size_t semicolon = line.find(';');
    if (semicolon == std::string::npos) {
      item->AddAttribute("Command", Columns(line, assembler::CommandColumn));
      item->AddAttribute("Comment", "");
    } else {
      const size_t from = assembler::CommandColumn - 1;
      // When the semicolon comes before the command column there is no command, and the
      // subtraction would wrap.
      item->AddAttribute("Command", semicolon > from ? line.substr(from, semicolon - from) : std::string());
      item->AddAttribute("Comment", line.substr(semicolon + 1));
    }
  }
}

void ConvertCpu(const TLines& lines, TXMLItem& cpuItem) {
  TXMLItem* registers = cpuItem.AddChild("Registers");
  // Takes the left register of each line first and then the right ones, which sets the order of
  // the attributes. Registers marked unknown get no attribute.
  for (int second = 0; second < 2; ++second)
    for (size_t k = 0; k < cpu::RegisterLineCount; ++k) {
      const size_t index = cpu::FirstRegisterLine - 1 + k;
      if (index >= lines.size()) continue;
      const std::string value = Columns(lines[index], second ? cpu::SecondRegisterColumn : cpu::FirstRegisterColumn,
                                        AddressDigits);
      if (value != cpu::UnknownRegister) registers->AddAttribute(cpu::RegisterPairs[k][second], value);
    }
  TXMLItem* stack = cpuItem.AddChild("Stack");
  TXMLItem* dump = cpuItem.AddChild("MemoryDump");
  // Each line holds a stack entry and a piece of the memory dump side by side, so it yields one
  // child in both elements.
  for (size_t i = cpu::FirstStackLine - 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    TXMLItem* s = stack->AddChild("Line");
    s->AddAttribute("Address", Columns(line, cpu::StackAddressColumn, AddressDigits));
    s->AddAttribute("Value", Columns(line, cpu::StackValueColumn, AddressDigits));
    TXMLItem* d = dump->AddChild("Line");
    d->AddAttribute("Address", Columns(line, cpu::DumpAddressColumn, AddressDigits));
    d->AddAttribute("Bytes", Columns(line, cpu::DumpBytesColumn, cpu::DumpBytesLength));
    d->AddAttribute("Chars", Columns(line, cpu::DumpCharsColumn, cpu::DumpCharsLength));
  }
}

// Every line but the first and the last two blanks deeper.
std::string IndentInner(const std::string& text) {
  // The text must not end in a line break, or the empty last piece would count as the last line
  // and the closing tag would be indented. "<a>", "<b/>", "</a>" come out with only "<b/>" moved.
  const TLines lines = SplitCrLf(text);
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i)
    out += (i > 0 && i + 1 < lines.size() ? "  " : "") + lines[i] + "\r\n";
  return out;
}

}  // namespace

std::string TLogFile::ReportAsXml(int index) const {
  const std::string version = ReportVersion(index);
  const TSections s = Locate(Report(index), version);
  std::string text = "<Log Version=\"" + XmlEscape(version) + "\">\r\n";
  TXMLItem general("General");
  ConvertGeneral(s.General, general);
  TXMLItem callStack("CallStack");
  // Without a pass phrase, enciphered names are copied as they are. With one, the cipher key must
  // already be set, as nothing on this path sets it.
  ConvertCallStack(s.CallStack, callStack, version, !PassPhrase.empty());
  TXMLItem modules("Modules");
  ConvertRows(s.Modules, modules, "Module", {"Handle", "Name", "Description", "Version", "Size", "Modified", "Path"},
              true);
  TXMLItem processes("Processes");
  ConvertRows(s.Processes, processes, "Process",
              {"ID", "Name", "Description", "Version", "Memory", "Priority", "Threads", "Path"}, false);
  TXMLItem assemblerItem("Assembler");
  ConvertAssembler(s.Assembler, assemblerItem);
  TXMLItem cpuItem("CPU");
  // An empty section would otherwise still get its three child elements.
  if (!s.Cpu.empty()) ConvertCpu(s.Cpu, cpuItem);
  for (TXMLItem* item : {&general, &callStack, &modules, &processes, &assemblerItem, &cpuItem}) text += item->AsText();
  if (s.HasHowTo) {
    TXMLItem howTo("HoToReproduce");
    howTo.AddAttribute("Text", s.HowToReproduce);
    text += howTo.AsText();
  }
  return IndentInner(text + "</Log>");
}

void TLogFile::SaveAsXML(const std::string& fileName) const {
  std::string text = "<Doc>\r\n";
  // Each report arrives indented within itself; the call after the loop moves it two blanks deeper
  // as a whole.
  for (int i = 0; i < ReportCount(); ++i) text += ReportAsXml(i);
  text = IndentInner(text + "</Doc>");
  // Opening empties an existing file, so the whole text is built first: a conversion that throws
  // leaves the old file as it was.
  std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
  if (!out) throw EStreamError("Cannot create file \"" + fileName + "\"");
  out << text;
  if (!out) throw EStreamError("Cannot write file \"" + fileName + "\"");
}

}  // namespace crashreport
