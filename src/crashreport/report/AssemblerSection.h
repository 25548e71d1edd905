#pragma once
// The assembler section of a report: the instructions around the
// exception address, each "<address>  <instruction>", annotated with the
// procedure and line they belong to, "<-- EXCEPTION" at the address, and
// comments aligned. The instruction text comes from a disassembler given
// by the caller; lengths come from the instruction-length decoder.
#include <cstdint>
#include <functional>
#include <string>

namespace crashreport {

struct TDeroroStackEntry;

// Disassembles the instruction at address into text ("mov     eax, ..."),
// giving its length; false when it could not.
using TDisassembler = std::function<bool(uintptr_t address, size_t& length, std::string& text)>;
// Locates a code address (kind, unit, class, procedure, line, offset).
using TAddressLocator = std::function<void(uintptr_t address, TDeroroStackEntry& entry)>;

struct TAssemblerSection {
  std::string Lines;  // each ending with CR-LF; empty when the code is unreadable
  std::string Title;  // "Assembler Information:" CR-LF and its dashes; empty with no lines
};

// How far the listing reaches on each side of the exception address.
constexpr uintptr_t AssemblerReach = 70;
constexpr int InstructionsBefore = 10, InstructionsAfter = 10;

// The listing's disassembler for this process's code (64-bit mode). Jump,
// call and address operands name what they point at through locate (an
// import jump followed to its routine): "Unit.Class.Procedure", with
// " (Line=n)" when the line offset is above 1, else the class name of a
// valid object; a 4-byte unsigned immediate that points at readable text
// gets "  ; 'text'" ("..." after it when no zero byte ended 32 characters).
// Reads memory only through the safe readers.
TDisassembler ReportDisassembler(const TAddressLocator& locate);

TAssemblerSection BuildAssemblerSection(uintptr_t exceptionAddress, const std::string& titleText,
                                        const TDisassembler& disassemble, const TAddressLocator& locate);

}  // namespace crashreport
