// Instruction lengths against objdump's (tests/reference/crashreport/
// instruction_lengths.py): every distinct instruction form of libc, libm
// and libstdc++ in 64-bit mode, and real code read as 32-bit code.
#include <gtest/gtest.h>

#include <fstream>

#include "report/InstructionLength.h"

using namespace crashreport;

TEST(InstructionLength, EveryFormHasObjdumpsLength) {
  std::ifstream in(std::string(QUILL_CRASH_DATA_DIR) + "/instruction_lengths.txt");
  ASSERT_TRUE(in);
  int checked = 0, wrong = 0;
  for (std::string mode, hex; in >> mode >> hex;) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    // Trailing bytes that belong to the next instruction must not count.
    std::vector<uint8_t> padded = bytes;
    padded.insert(padded.end(), {0x90, 0x90, 0x90, 0x90});
    const TInstructionLength length =
        InstructionLength(padded.data(), padded.size(), mode == "32" ? TCpuMode::Bits32 : TCpuMode::Bits64);
    ++checked;
    if (!length.Recognised || length.Length != bytes.size()) {
      if (++wrong <= 20) ADD_FAILURE() << mode << " " << hex << ": " << length.Length << (length.Recognised ? "" : " (not recognised)");
    }
  }
  EXPECT_GT(checked, 10000);
  EXPECT_EQ(wrong, 0);
}

TEST(InstructionLength, EdgesOfTheTables) {
  struct {
    std::vector<uint8_t> Bytes;
    TCpuMode Mode;
    size_t Length;
    bool Recognised;
  } cases[] = {
      {{0x66, 0x40}, TCpuMode::Bits32, 2, true},                   // inc ax
      {{0x40}, TCpuMode::Bits64, 1, false},                        // a lone REX
      {{0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8}, TCpuMode::Bits64, 10, true},  // movabs
      {{0xB8, 1, 2, 3, 4}, TCpuMode::Bits64, 5, true},
      {{0x66, 0xB8, 1, 2}, TCpuMode::Bits32, 4, true},
      {{0x8B, 0x05, 0, 0, 0, 0}, TCpuMode::Bits64, 6, true},       // RIP-relative
      {{0x67, 0x8B, 0x46, 0x10}, TCpuMode::Bits32, 4, true},       // [bp+disp8]
      {{0x67, 0x8B, 0x06, 0x34, 0x12}, TCpuMode::Bits32, 5, true}, // [disp16]
      {{0xF6, 0x00, 0x05}, TCpuMode::Bits64, 3, true},             // test byte [rax], 5
      {{0xF6, 0x10}, TCpuMode::Bits64, 2, true},                   // not byte [rax]
      {{0xD6}, TCpuMode::Bits64, 1, false},
      {{0x06}, TCpuMode::Bits64, 1, false},                        // push es: 32-bit only
      {{0x06}, TCpuMode::Bits32, 1, true},
      {{0xC4, 0xE2, 0x79, 0x18, 0x05, 0, 0, 0, 0}, TCpuMode::Bits64, 9, true},  // VEX, map 2
      {{0xC4, 0x00}, TCpuMode::Bits32, 2, true},                   // les with a memory operand
      {{0xE8, 0, 0}, TCpuMode::Bits64, 1, false},                  // cut short
      // Sixteen bytes: longer than the processor accepts.
      {{0x67, 0x67, 0x67, 0x67, 0x67, 0x67, 0x67, 0x67, 0x67, 0x67, 0x01, 0x93, 0, 0, 0, 0}, TCpuMode::Bits64, 1, false},
  };
  for (const auto& c : cases) {
    const TInstructionLength r = InstructionLength(c.Bytes.data(), c.Bytes.size(), c.Mode);
    EXPECT_EQ(r.Length, c.Length) << testing::PrintToString(c.Bytes);
    EXPECT_EQ(r.Recognised, c.Recognised) << testing::PrintToString(c.Bytes);
  }
  // A routine ends after its first return; bytes after it do not count.
  const uint8_t routine[] = {0x55, 0x48, 0x89, 0xE5, 0xD6, 0x5D, 0xC3, 0xCC, 0xCC};
  EXPECT_EQ(RoutineSize(routine, sizeof routine), 7u);
  EXPECT_EQ(RoutineSize(routine, 4), 4u);
}
