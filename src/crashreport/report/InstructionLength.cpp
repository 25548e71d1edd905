#include "report/InstructionLength.h"

namespace crashreport {
namespace {

constexpr size_t MaxInstructionLength = 15;

// Length classes of an opcode.
enum : uint8_t {
  X = 0,   // not an instruction in this map
  N = 1,   // nothing follows
  M = 2,   // ModRM operand
  B = 4,   // 8-bit immediate
  W = 8,   // 16-bit immediate
  Z = 16,  // operand-size immediate (16 or 32 bits)
  P = 32,  // a prefix or escape (handled apart)
};

// One-byte map in 64-bit mode; the 32-bit differences are applied in code.
constexpr uint8_t OneByte[256] = {
    M, M, M, M, B, Z, X, X, M, M, M, M, B, Z, X, P,          // 00
    M, M, M, M, B, Z, X, X, M, M, M, M, B, Z, X, X,          // 10
    M, M, M, M, B, Z, P, X, M, M, M, M, B, Z, P, X,          // 20
    M, M, M, M, B, Z, P, X, M, M, M, M, B, Z, P, X,          // 30
    P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P,          // 40 REX
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,          // 50
    X, X, P, M, P, P, P, P, Z, M | Z, B, M | B, N, N, N, N,  // 60
    B, B, B, B, B, B, B, B, B, B, B, B, B, B, B, B,          // 70
    M | B, M | Z, X, M | B, M, M, M, M, M, M, M, M, M, M, M, M,  // 80
    N, N, N, N, N, N, N, N, N, N, X, N, N, N, N, N,          // 90
    P, P, P, P, N, N, N, N, B, Z, N, N, N, N, N, N,          // A0 (A0-A3: moffs)
    B, B, B, B, B, B, B, B, P, P, P, P, P, P, P, P,          // B0 (B8-BF: imm by size)
    M | B, M | B, W, N, P, P, M | B, M | Z, P, N, W, N, N, B, X, N,  // C0 (C8: enter)
    M, M, M, M, X, X, X, N, M, M, M, M, M, M, M, M,          // D0
    B, B, B, B, B, B, B, B, Z, Z, X, B, N, N, N, N,          // E0
    P, N, P, P, N, N, M, M, N, N, N, N, N, N, M, M,          // F0 (F6/F7: test imm)
};

constexpr uint8_t TwoByte[256] = {
    M, M, M, M, X, N, N, N, N, N, X, N, X, M, N, M | B,  // 00 (0F: 3DNow suffix)
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // 10
    M, M, M, M, X, X, X, X, M, M, M, M, M, M, M, M,      // 20
    N, N, N, N, N, N, X, N, P, X, P, X, X, X, X, X,      // 30 (38, 3A: three-byte maps)
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // 40
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // 50
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // 60
    M | B, M | B, M | B, M | B, M, M, M, N, M, M, X, X, M, M, M, M,  // 70
    P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P,      // 80 jcc rel32
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // 90
    N, N, N, M, M | B, M, X, X, N, N, N, M, M | B, M, M, M,  // A0
    M, M, M, M, M, M, M, M, M, M, M | B, M, M, M, M, M,  // B0
    M, M, M | B, M, M | B, M | B, M | B, M, N, N, N, N, N, N, N, N,  // C0
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // D0
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // E0
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // F0
};

// Map-1 opcodes of VEX/EVEX that carry an 8-bit immediate.
bool Map1Immediate(uint8_t op) { return (op >= 0x70 && op <= 0x73) || op == 0xC2 || (op >= 0xC4 && op <= 0xC6); }

struct TCursor {
  const uint8_t* Code;
  size_t Available;
  size_t At = 0;
  bool Ok = true;
  uint8_t Next() {
    if (At >= Available) {
      Ok = false;
      return 0;
    }
    return Code[At++];
  }
  uint8_t Peek(size_t ahead = 0) const { return At + ahead < Available ? Code[At + ahead] : 0; }
  void Skip(size_t n) {
    if (Available - At < n) Ok = false;
    At = Ok ? At + n : Available;
  }
};

// ModRM, SIB and displacement.
void ModRm(TCursor& c, bool address16, bool bits64, TInstructionLength& r) {
  const uint8_t modrm = c.Next();
  const uint8_t mod = modrm >> 6, rm = modrm & 7;
  if (mod == 3) return;
  if (address16) {
    if (mod == 0 && rm == 6) c.Skip(2);
    else if (mod == 1) c.Skip(1);
    else if (mod == 2) c.Skip(2);
    return;
  }
  if (rm == 4) {
    const uint8_t sib = c.Next();
    if (mod == 0 && (sib & 7) == 5) {
      c.Skip(4);
      return;
    }
  } else if (mod == 0 && rm == 5) {
    if (bits64) {
      r.RipRelative = true;
      r.DisplacementOffset = c.At;
    }
    c.Skip(4);
    return;
  }
  if (mod == 1) c.Skip(1);
  else if (mod == 2) c.Skip(4);
}

// A call or jump with a 16- or 32-bit displacement.
void NearBranch(TCursor& c, size_t size, TInstructionLength& r) {
  r.NearRelative = true;
  r.DisplacementOffset = c.At;
  c.Skip(size);
  r.ImmediateSize = size;
}

}  // namespace

TInstructionLength InstructionLength(const uint8_t* code, size_t available, TCpuMode mode) {
  TInstructionLength r;
  r.Length = 1;
  if (!code || available == 0) return r;
  const bool bits64 = mode == TCpuMode::Bits64;
  TCursor c{code, available};
  bool operand16 = false, address16 = false, rexW = false;
  uint8_t op = 0;
  // Legacy prefixes, then (64-bit mode) REX directly before the opcode.
  for (int count = 0;; ++count) {
    if (count > 14) return r;
    op = c.Next();
    if (!c.Ok) return r;
    if (op == 0x66) operand16 = true;
    else if (op == 0x9B && c.Peek() >= 0xD8 && c.Peek() <= 0xDF) continue;  // fwait joins the x87 instruction after it
    else if (op == 0x67) address16 = !bits64;  // 32-bit addressing in 64-bit mode: same forms
    else if (op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E || op == 0x64 || op == 0x65 || op == 0xF0 || op == 0xF2 ||
             op == 0xF3)
      continue;
    else if (bits64 && op >= 0x40 && op <= 0x4F) {
      rexW = op & 8;
      if (!(c.Peek() >= 0x40 && c.Peek() <= 0x4F)) continue;  // a second REX: the first is ignored
      continue;
    } else
      break;
  }
  r.OpcodeOffset = c.At - 1;
  const size_t operandSize = operand16 ? 2 : 4;
  uint8_t cls = OneByte[op];

  // VEX and EVEX (in 32-bit mode only when the next byte reads as mod 3).
  const bool vexLike = (op == 0xC4 || op == 0xC5 || op == 0x62) && (bits64 || (c.Peek() & 0xC0) == 0xC0);
  if (vexLike) {
    unsigned map = 1;
    if (op == 0xC5) {
      c.Skip(1);
    } else if (op == 0xC4) {
      map = c.Next() & 0x1F;
      c.Skip(1);
    } else {
      map = c.Next() & 0x07;
      c.Skip(2);
    }
    const uint8_t opcode = c.Next();
    if (!(map == 1 && opcode == 0x77 && op != 0x62)) ModRm(c, false, bits64, r);  // vzeroupper/vzeroall have none
    if (map == 3 || (map == 1 && Map1Immediate(opcode))) {
      c.Skip(1);
      r.ImmediateSize = 1;
    }
    if (!c.Ok || map == 0 || map > 7 || c.At > MaxInstructionLength) return r;
    r.Length = c.At;
    r.Recognised = true;
    return r;
  }

  if (!bits64) {
    // Opcodes that 64-bit mode dropped or turned into prefixes.
    switch (op) {
      case 0x06: case 0x07: case 0x0E: case 0x16: case 0x17: case 0x1E: case 0x1F: case 0x27: case 0x2F: case 0x37:
      case 0x3F: case 0x60: case 0x61: case 0xCE:
        cls = N;
        break;
      case 0x62: case 0xC4: case 0xC5: cls = M; break;
      case 0x82: cls = M | B; break;
      case 0xD4: case 0xD5: cls = B; break;
      case 0x9A: case 0xEA: c.Skip(operandSize + 2); cls = N; break;
      default:
        if (op >= 0x40 && op <= 0x4F) cls = N;
    }
  }

  if (op == 0x0F) {
    const uint8_t second = c.Next();
    if (second == 0x38 || second == 0x3A) {
      c.Next();
      ModRm(c, address16, bits64, r);
      if (second == 0x3A) {
        c.Skip(1);
        r.ImmediateSize = 1;
      }
    } else if (second >= 0x80 && second <= 0x8F) {
      NearBranch(c, bits64 || !operand16 ? 4 : 2, r);
    } else {
      const uint8_t cls2 = TwoByte[second];
      if (cls2 == X) return r;
      if (cls2 & M) ModRm(c, address16, bits64, r);
      if (cls2 & B) {
        c.Skip(1);
        r.ImmediateSize = 1;
      }
    }
  } else if (op >= 0xA0 && op <= 0xA3) {
    const size_t size = bits64 ? (address16 ? 4 : 8) : (address16 ? 2 : 4);
    c.Skip(size);
  } else if (op >= 0xB8 && op <= 0xBF) {
    const size_t size = rexW ? 8 : operandSize;
    c.Skip(size);
    r.ImmediateSize = size;
  } else if (op == 0xC8) {
    c.Skip(3);
  } else if (op == 0xE8 || op == 0xE9) {
    NearBranch(c, bits64 || !operand16 ? 4 : 2, r);
  } else {
    if (cls == X || cls == P) return r;
    if ((op >= 0x70 && op <= 0x7F) || (op >= 0xE0 && op <= 0xE3) || op == 0xEB) {
      r.ShortJump = true;
      r.DisplacementOffset = c.At;
    }
    if (cls & M) {
      const uint8_t reg = (c.Peek() >> 3) & 7;
      ModRm(c, address16, bits64, r);
      if (op == 0xF6 && reg <= 1) cls |= B;
      if (op == 0xF7 && reg <= 1) cls |= Z;
    }
    if (cls & B) {
      c.Skip(1);
      r.ImmediateSize = 1;
    }
    if (cls & W) {
      c.Skip(2);
      r.ImmediateSize = 2;
    }
    if (cls & Z) {
      c.Skip(operandSize);
      r.ImmediateSize = operandSize;
    }
  }
  // The processor refuses an instruction longer than 15 bytes.
  if (!c.Ok || c.At > MaxInstructionLength) return r;
  r.Length = c.At;
  r.Recognised = true;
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
