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

TAssemblerSection BuildAssemblerSection(uintptr_t exceptionAddress, const std::string& titleText,
                                        const TDisassembler& disassemble, const TAddressLocator& locate);

}  // namespace crashreport
