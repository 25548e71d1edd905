#include "report/AssemblerSection.h"

#include <algorithm>
#include <vector>

#include "capture/SafeMemory.h"
#include "report/AddressWidths.h"
#include "report/GeneralRoutines.h"
#include "report/InstructionLength.h"
#include "snapshot/CallStack.h"

namespace crashreport {
namespace {

constexpr char CrLf[] = "\r\n";

bool Readable(uintptr_t address, size_t length) { return IsReadable(reinterpret_cast<const void*>(address), length); }

// The length there, one byte when it does not decode.
size_t LengthAt(uintptr_t address, uintptr_t end) {
  uint8_t bytes[16];
  const size_t got = SafeRead(reinterpret_cast<const void*>(address), bytes, std::min<uintptr_t>(sizeof bytes, end - address));
  const TInstructionLength i = InstructionLength(bytes, got);
  return i.Recognised ? i.Length : 1;
}

std::string CodePart(const std::string& line) {
  const size_t semicolon = line.find(';');
  std::string code = semicolon == std::string::npos ? line : line.substr(0, semicolon);
  while (!code.empty() && code.back() == ' ') code.pop_back();
  return code;
}

}  // namespace

TAssemblerSection BuildAssemblerSection(uintptr_t exception, const std::string& titleText, const TDisassembler& disassemble,
                                        const TAddressLocator& locate) {
  TAssemblerSection section;
  if (!Readable(exception, 4)) return section;
  // 1. The first start from which decoding lands exactly on the address.
  uintptr_t first = exception > AssemblerReach ? exception - AssemblerReach : 0;
  while (first < exception && !Readable(first, 1)) ++first;
  uintptr_t start = exception;
  int before = 0;
  for (uintptr_t candidate = first; candidate < exception; ++candidate) {
    uintptr_t at = candidate;
    int count = 0;
    while (at < exception) {
      at += LengthAt(at, exception + 16);
      ++count;
    }
    if (at == exception) {
      start = candidate;
      before = count;
      break;
    }
  }
  // 2. At most ten instructions before the address.
  for (; before > InstructionsBefore; --before) start += LengthAt(start, exception + 16);
  // 3. The end, down to the last readable byte.
  uintptr_t end = exception + AssemblerReach;
  while (end > exception && !Readable(end, 1)) --end;

  std::vector<std::string> lines;
  std::string previousName, previousLine;
  size_t cut = 0, longest = 0;
  int after = 0;
  for (uintptr_t at = start; at <= end;) {
    size_t length = 0;
    std::string text;
    if (!disassemble(at, length, text) || length == 0) {
      length = 1;
      text = "???";
    }
    std::string line = HexAddress(at) + "  " + text;
    longest = std::max(longest, CodePart(line).size());
    if (at == exception) line += (line.find(';') == std::string::npos ? "  ; " : " ") + std::string("<-- EXCEPTION");
    // Which procedure and line the instruction belongs to.
    TDeroroStackEntry where;
    locate(at, where);
    std::string annotation;
    if (where.Kind >= ekProcedure && where.Kind <= ekLine) {
      std::string name;
      for (const std::string& part : {ChangeFileExt(where.UnitName, ""), where.ClassName, where.ProcedureName})
        if (!part.empty()) name += (name.empty() ? "" : ".") + part;
      name += " ";
      const std::string lineText = "Line=" + std::to_string(where.LineNumber) + " - Offset=" + std::to_string(where.LineOffset);
      if (name != previousName) {
        annotation = name;
        if (at <= exception) cut = lines.size();
      }
      if (lineText != previousLine) annotation += annotation.empty() ? lineText : "(" + lineText + ")";
      previousName = name;
      previousLine = lineText;
    }
    if (!annotation.empty()) {
      if (!lines.empty()) lines.push_back(";");
      lines.push_back("; " + annotation);
      lines.push_back("; " + std::string(annotation.size(), '-'));
    }
    lines.push_back(line);
    uint8_t opcode = 0;
    SafeRead(reinterpret_cast<const void*>(at), &opcode, 1);
    if (at > exception) {
      ++after;
      if (after >= InstructionsAfter || (opcode >= 0xC2 && opcode <= 0xCB)) break;
    }
    at += length;
  }
  // The listing starts with the annotation of the procedure holding the address.
  lines.erase(lines.begin(), lines.begin() + long(std::min(cut, lines.size())));
  if (!lines.empty() && lines.front() == ";") lines.erase(lines.begin());
  // Comments in one column.
  const size_t column = longest + 2;
  size_t widest = titleText.size() + 1;
  for (std::string& line : lines) {
    const size_t semicolon = line.find(';');
    if (semicolon != std::string::npos && semicolon > 0 && semicolon < column) {
      std::string code = line.substr(0, semicolon);
      code.resize(column, ' ');
      line = code + line.substr(semicolon);
    }
    widest = std::max(widest, line.size());
    section.Lines += line + CrLf;
  }
  section.Title = titleText + ":" + CrLf + std::string(widest, '-');
  return section;
}

}  // namespace crashreport
