#pragma once
// TDisAsm turns the bytes of one x86 instruction into a line of
// Intel-syntax text ("mov     eax, [ebp-$08]") and tells its length. It is
// table-driven: every opcode maps to a text template whose codes are
// expanded while the operand bytes are read (the grammar is described at
// the top of DisAsm.cpp). Symbol names come from the caller's call-backs.
//
// 32-bit mode covers the integer instructions with the 16-bit operand and
// address size prefixes, x87 and MMX. 64-bit mode (the code of this
// process) adds REX prefixes, r8-r15, 64-bit operands, RIP-relative
// operands (their target goes to OnAddress) and movsxd; opcodes that the
// mode dropped are shown as raw bytes. Both modes know the SSE/SSE2 rows
// with their mandatory 66/F2/F3 prefixes, the common SSSE3/SSE4 rows and
// endbr64; VEX and EVEX instructions are measured and shown as raw bytes.
//
// The lock, rep and repne prefixes are instructions of their own in the
// listing, except before a 0F opcode (where they select the instruction);
// the length-only decoder (InstructionLength.h) joins them with what follows.
#include <cstddef>
#include <cstdint>
#include <string>

#include "report/InstructionLength.h"

namespace crashreport {

// The decoding state of one instruction, as the call-backs see it.
struct TDisAsmState {
  int OperandSize = 4;  // 2, 4 or 8 (REX.W)
  int AddressSize = 4;  // 2 or 4 in 32-bit mode, 4 or 8 in 64-bit mode
  bool SegmentOverride = false;
  char OverrideText[3] = {};  // "fs"
  int ModRm = -1, Sib = -1;   // -1 until read
  int MemorySize = 0;         // of the current memory operand
  bool ShowSize = true;       // write "dword ptr " and the like
  size_t Length = 0;          // bytes consumed so far
  int BaseRegister = -1, IndexRegister = -1;  // of the memory operand (0-15)
  uint8_t Rex = 0;                 // the REX prefix in force, 0 for none
  uint8_t MandatoryPrefix = 0;     // 0x66, 0xF2 or 0xF3 selecting an SSE row
  // Facts for code that moves instructions (hooks) rather than shows them.
  size_t OpcodeOffset = 0;        // where the opcode byte stands
  size_t DisplacementOffset = 0;  // of a relative target or RIP displacement, 0 for none
  size_t ImmediateSize = 0;
  bool ShortJump = false, NearRelative = false, RipRelative = false;
  bool Invalid = false;    // shown as raw bytes
  bool Truncated = false;  // the bytes ran out (or passed 15) before the instruction's end
};

using TTargetEvent = void (*)(void* userData, uintptr_t displacementAddress, uintptr_t target, std::string& text);
using TAddressEvent = void (*)(void* userData, uintptr_t valueAddress, uintptr_t value, std::string& text);
using TMemoryOperandEvent = void (*)(void* userData, const TDisAsmState& state, int operandSize, std::string& text);
using TImmediateEvent = void (*)(void* userData, uintptr_t immediateAddress, int size, std::string& text, bool isSigned);

class TDisAsm {
public:
  explicit TDisAsm(TCpuMode mode = TCpuMode::Bits64) : Mode(mode) {}

  void* UserData = nullptr;
  // Each call-back may be null; each may replace or extend the operand text.
  TTargetEvent OnJumpTarget = nullptr;   // relative jump targets
  TTargetEvent OnCallTarget = nullptr;   // relative call targets
  TAddressEvent OnAddress = nullptr;     // absolute addresses and RIP-relative targets
  TMemoryOperandEvent OnMemoryOperand = nullptr;  // direct memory offsets
  TImmediateEvent OnImmediate = nullptr;

  // Decodes the instruction at address in this process. No check of
  // readable memory is made: the caller makes sure that the 15 bytes from
  // address (or up to the end of a readable range) can be read.
  void Disassemble(uintptr_t address, size_t& length, std::string& text);
  // The same from a buffer whose first byte stands at address. Bytes past
  // available count as missing: an instruction cut short is shown as the
  // raw bytes there are. length is at least 1 when available is.
  void Disassemble(const uint8_t* code, size_t available, uintptr_t address, size_t& length, std::string& text);
  // The state after the last Disassemble.
  const TDisAsmState& State() const { return Current; }

  // Length-only decoding for code that relocates instructions: prefixes
  // (lock, rep, repne, fwait before x87) join the instruction after them.
  void Measure(const uint8_t* code, size_t available, TDisAsmState& state);

  TCpuMode Mode;

private:
  TDisAsmState Current;
};

}  // namespace crashreport
