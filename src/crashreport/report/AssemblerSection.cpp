/*
 * Builds the listing of machine instructions around an exception address. BuildAssemblerSection
 * first searches for a start from which decoding meets the address, then walks forward, taking the
 * text of each instruction from the disassemble callback and its procedure and line from locate,
 * and finally trims the front and aligns the comments. ReportDisassembler supplies such a
 * callback; its hooks NameTarget and LiteralText put names and quoted text into the operands. Code
 * bytes are fetched with SafeRead, so an unreadable address gives a short or empty result.
 */
#include "report/AssemblerSection.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "capture/SafeMemory.h"
#include "report/AddressWidths.h"
#include "report/DisAsm.h"
#include "report/GeneralRoutines.h"
#include "report/InstructionLength.h"
#include "snapshot/CallStack.h"
#include "snapshot/ObjectChecks.h"

namespace crashreport {
namespace {

constexpr char CrLf[] = "\r\n";

bool Readable(uintptr_t address, size_t length) { return IsReadable(reinterpret_cast<const void*>(address), length); }

// The length there, one byte when it does not decode.
size_t LengthAt(uintptr_t address, uintptr_t end) {
  uint8_t bytes[16];
  // The subtraction is unsigned, so address must not lie beyond end. Callers pass the exception
  // address plus 16 and stay below the exception address.
  const size_t got = SafeRead(reinterpret_cast<const void*>(address), bytes, std::min<uintptr_t>(sizeof bytes, end - address));
  const TInstructionLength i = InstructionLength(bytes, got);
  // Advancing one byte over undecodable code keeps the callers' loops moving.
  return i.Recognised ? i.Length : 1;
}

// Used only to measure how wide the code is, so that comments can be aligned behind it.
std::string CodePart(const std::string& line) {
  const size_t semicolon = line.find(';');
  std::string code = semicolon == std::string::npos ? line : line.substr(0, semicolon);
  while (!code.empty() && code.back() == ' ') code.pop_back();
  return code;
}

// An import stub (endbr64, bnd, then jmp [rip+disp32]) leads to the
// routine in its slot.
uintptr_t FollowImportJump(uintptr_t address) {
  uint8_t code[16];
  const size_t got = SafeRead(reinterpret_cast<const void*>(address), code, sizeof code);
  size_t at = 0;
  if (got >= 4 && code[0] == 0xF3 && code[1] == 0x0F && code[2] == 0x1E && code[3] == 0xFA) at = 4;
  if (at < got && code[at] == 0xF2) ++at;
  if (at + 6 > got || code[at] != 0xFF || code[at + 1] != 0x25) return address;
  int32_t displacement = 0;
  std::memcpy(&displacement, code + at + 2, 4);
  // The displacement counts from the end of the six-byte jump. A stub at 0x1000 with both prefixes
  // has at = 5, so displacement 0x2FE5 gives slot 0x100B + 0x2FE5 = 0x3FF0. Going through intptr_t
  // sign-extends it, so slots below the code work too.
  const uintptr_t slot = address + at + 6 + uintptr_t(intptr_t(displacement));
  uintptr_t routine = 0;
  // An unreadable or still empty slot keeps the stub's own address.
  return SafeReadWord(reinterpret_cast<const void*>(slot), routine) && routine ? routine : address;
}

struct TListingNames {
  TAddressLocator Locate;
};

// Replaces text with a procedure name, else with the class name of an object at the address; when
// neither is found, text stays as it came.
void NameTarget(void* user, uintptr_t, uintptr_t target, std::string& text) {
  const TListingNames& names = *static_cast<const TListingNames*>(user);
  const uintptr_t address = FollowImportJump(target);
  TDeroroStackEntry where;
  names.Locate(address, where);
  std::string name;
  for (const std::string& part : {ChangeFileExt(where.UnitName, ""), where.ClassName, where.ProcedureName})
    if (!part.empty()) name += (name.empty() ? "" : ".") + part;
  if (!name.empty()) {
    if (where.LineOffset > 1) name += " (Line=" + std::to_string(where.LineNumber) + ")";
    text = name;
  } else if (IsValidObject(reinterpret_cast<const void*>(address))) {
    text = SafeClassName(reinterpret_cast<const void*>(address));
  }
}

// A 4-byte immediate that points at text shows the text.
void LiteralText(void*, uintptr_t, int size, std::string& text, bool isSigned) {
  constexpr size_t MaxCharacters = 32;
  // Nine characters are "$" and eight hexadecimal digits, a full 32-bit value such as "$00402A10";
  // shorter numbers are not taken for addresses.
  if (isSigned || size != 4 || text.size() != 9 || text[0] != '$') return;
  const uintptr_t address = std::stoul(text.substr(1), nullptr, 16);
  std::string characters;
  bool ended = false;
  for (size_t i = 0; i < MaxCharacters; ++i) {
    uint8_t byte = 0;
    // Read byte by byte, so text that runs into unreadable memory still shows the characters
    // before it.
    if (SafeRead(reinterpret_cast<const void*>(address + i), &byte, 1) != 1) break;
    if (byte == 0) {
      ended = true;
      break;
    }
    // Control characters become dots; a line break in the text would otherwise split the listing
    // line.
    characters += byte < 32 ? '.' : char(byte);
  }
  // Nothing readable there: an ordinary number, left alone.
  if (characters.empty() && !ended) return;
  text += "  ; '" + characters + "'" + (ended ? "" : "...");
}

}  // namespace

TDisassembler ReportDisassembler(const TAddressLocator& locate) {
  auto names = std::make_shared<TListingNames>(TListingNames{locate});
  auto disasm = std::make_shared<TDisAsm>(TCpuMode::Bits64);
  // UserData is a raw pointer. The returned callback captures names along with disasm, which keeps
  // the pointer valid for as long as the callback or a copy of it exists.
  disasm->UserData = names.get();
  disasm->OnJumpTarget = disasm->OnCallTarget = disasm->OnAddress = NameTarget;
  disasm->OnImmediate = LiteralText;
  return [names, disasm](uintptr_t address, size_t& length, std::string& text) {
    // 15 bytes is the longest instruction x86 allows.
    uint8_t code[15];
    const size_t got = SafeRead(reinterpret_cast<const void*>(address), code, sizeof code);
    if (got == 0) return false;
    disasm->Disassemble(code, got, address, length, text);
    return length > 0;
  };
}

TAssemblerSection BuildAssemblerSection(uintptr_t exception, const std::string& titleText, const TDisassembler& disassemble,
                                        const TAddressLocator& locate) {
  TAssemblerSection section;
  if (!Readable(exception, 4)) return section;
  // 1. The first start from which decoding lands exactly on the address.
  uintptr_t first = exception > AssemblerReach ? exception - AssemblerReach : 0;
  while (first < exception && !Readable(first, 1)) ++first;
  // Stays at the exception address when no candidate fits; the listing then has nothing before it.
  uintptr_t start = exception;
  int before = 0;
  // Instructions vary in length and cannot be decoded backwards, so each start is tried forwards,
  // farthest first. For an exception at 0x1000 the first candidate is 0xFBA (70 bytes back); if
  // its decoding steps over 0x1000 to 0x1002, it is rejected and 0xFBB is next.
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
      // A failed instruction takes one byte, so the walk always advances.
      length = 1;
      text = "???";
    }
    std::string line = HexAddress(at) + "  " + text;
    // Measured before the exception mark is added, so that comments do not widen the code column.
    longest = std::max(longest, CodePart(line).size());
    // A line that already has a comment gets the mark appended to it, keeping a single ";" for the
    // alignment below.
    if (at == exception) line += (line.find(';') == std::string::npos ? "  ; " : " ") + std::string("<-- EXCEPTION");
    // Which procedure and line the instruction belongs to.
    TDeroroStackEntry where;
    locate(at, where);
    std::string annotation;
    // Relies on the order of the kinds. Instructions outside this range get no annotation and
    // leave the previous name and line in force.
    if (where.Kind >= ekProcedure && where.Kind <= ekLine) {
      std::string name;
      for (const std::string& part : {ChangeFileExt(where.UnitName, ""), where.ClassName, where.ProcedureName})
        if (!part.empty()) name += (name.empty() ? "" : ".") + part;
      name += " ";
      const std::string lineText = "Line=" + std::to_string(where.LineNumber) + " - Offset=" + std::to_string(where.LineOffset);
      if (name != previousName) {
        annotation = name;
        // Remembers the last change of procedure at or before the exception. The index is taken
        // before the ";" separator is pushed, so after the trim that separator can stand first and
        // is removed.
        if (at <= exception) cut = lines.size();
      }
      // A new procedure gives "Main.TForm.Show (Line=40 - Offset=2)"; a new line within the same
      // procedure gives only "Line=41 - Offset=1".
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
    // Instructions up to and including the exception neither count towards the limit nor end the
    // listing.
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
  // The title's dashes reach as far as the widest line; the extra 1 is for the colon after the
  // title.
  size_t widest = titleText.size() + 1;
  for (std::string& line : lines) {
    const size_t semicolon = line.find(';');
    // Annotation lines have their ";" at position 0 and stay at the left edge. With a longest code
    // of 30 characters, column is 32 and the other comments are moved there.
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
