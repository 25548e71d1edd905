/*
 * Measures one x86 instruction with the disassembler's tables, and adds such lengths up to find
 * where a routine ends. RoutineSize walks straight ahead and follows no jumps: the bytes 90 90 C3
 * give 3.
 */
#include "report/InstructionLength.h"

#include "report/DisAsm.h"

namespace crashreport {

// The disassembler's tables measure: one opcode map for the listing and
// for the code that moves instructions.
TInstructionLength InstructionLength(const uint8_t* code, size_t available, TCpuMode mode) {
  TInstructionLength r;
  r.Length = 1;
  if (!code || available == 0) return r;
  TDisAsmState s;
  TDisAsm(mode).Measure(code, available, s);
  // Kept even when the measuring fails, but pulled back to 0 if it lies outside the bytes given,
  // because RoutineSize reads the byte at this offset before it looks at Recognised.
  r.OpcodeOffset = s.OpcodeOffset < available ? s.OpcodeOffset : 0;
  if (s.Invalid || s.Truncated || s.Length == 0) return r;
  r.Length = s.Length;
  r.Recognised = true;
  r.ShortJump = s.ShortJump;
  r.NearRelative = s.NearRelative;
  r.RipRelative = s.RipRelative;
  r.DisplacementOffset = s.DisplacementOffset;
  r.ImmediateSize = s.ImmediateSize;
  return r;
}

size_t RoutineSize(const uint8_t* code, size_t maximum, TCpuMode mode) {
  size_t at = 0;
  while (at < maximum) {
    const TInstructionLength i = InstructionLength(code + at, maximum - at, mode);
    const uint8_t op = code[at + i.OpcodeOffset];
    at += i.Recognised ? i.Length : 1;
    if (i.Recognised && op >= 0xC2 && op <= 0xCB) return at;
  }
  return at > maximum ? maximum : at;
}

}  // namespace crashreport
