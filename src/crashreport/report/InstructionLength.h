#pragma once
// The length of one x86 instruction, in 64-bit mode (the code of this
// process) or in 32-bit mode: prefixes, REX, the one-, two- and
// three-byte opcode maps, ModRM/SIB/displacement, immediates, and the
// VEX and EVEX encodings (measured, not decoded). Reads only the bytes it
// is given; an opcode that is invalid in the mode is not recognised. The
// disassembler's opcode tables (DisAsm.h) do the measuring; the lock, rep
// and repne prefixes, and fwait before an x87 instruction, join the
// instruction after them.
#include <cstddef>
#include <cstdint>

namespace crashreport {

enum class TCpuMode { Bits32, Bits64 };

struct TInstructionLength {
  size_t Length = 0;      // bytes, prefixes included (1 when not recognised)
  bool Recognised = false;
  bool ShortJump = false;    // 70-7F, E0-E3, EB: an 8-bit relative displacement
  bool NearRelative = false;  // E8, E9, 0F 80-8F: a 32-bit relative displacement
  bool RipRelative = false;  // a ModRM operand [rip + disp32] (64-bit mode)
  size_t OpcodeOffset = 0;   // where the opcode byte stands (after prefixes)
  size_t DisplacementOffset = 0;  // of a relative target or RIP displacement, 0 for none
  size_t ImmediateSize = 0;
};

TInstructionLength InstructionLength(const uint8_t* code, size_t available, TCpuMode mode = TCpuMode::Bits64);

// The offset just past the first return-type instruction (C2 to CB) from
// code on, within maximum bytes; an unrecognised byte counts one.
size_t RoutineSize(const uint8_t* code, size_t maximum, TCpuMode mode = TCpuMode::Bits64);

}  // namespace crashreport
