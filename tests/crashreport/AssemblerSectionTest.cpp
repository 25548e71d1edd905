// The assembler section around an address of a known routine, with a
// stand-in disassembler (the instruction's bytes) and locator (two
// procedures of a unit, by address).
#include <gtest/gtest.h>

#include <cstdio>

#include "delivery/LogFile.h"
#include "report/AddressWidths.h"
#include "report/AssemblerSection.h"
#include "report/InstructionLength.h"
#include "snapshot/CallStack.h"

using namespace crashreport;

extern "C" void AsmListingFirst();
extern "C" void AsmListingSecond();

// Two routines one after the other: the exception is in the second.
asm(R"(
  .text
  .globl AsmListingFirst
AsmListingFirst:
  push %rbp
  mov %rsp, %rbp
  mov $1, %eax
  pop %rbp
  ret
  .globl AsmListingSecond
AsmListingSecond:
  push %rbx
  mov 8(%rdi), %eax
  add $4, %eax
  nop
  pop %rbx
  ret
  int3
  int3
)");

namespace {

uintptr_t Address(void (*f)()) { return reinterpret_cast<uintptr_t>(f); }

bool BytesDisassembler(uintptr_t address, size_t& length, std::string& text) {
  const auto* code = reinterpret_cast<const uint8_t*>(address);
  const TInstructionLength i = InstructionLength(code, 16);
  if (!i.Recognised) return false;
  length = i.Length;
  text = "op";
  char hex[4];
  for (size_t k = 0; k < length; ++k) {
    std::snprintf(hex, sizeof hex, " %02X", code[k]);
    text += hex;
  }
  if (code[0] == 0x83) text += "  ; a comment";
  return true;
}

void TwoProcedures(uintptr_t address, TDeroroStackEntry& entry) {
  entry = TDeroroStackEntry();
  const uintptr_t first = Address(AsmListingFirst), second = Address(AsmListingSecond);
  if (address < first || address >= second + 16) return;
  entry.Kind = ekLine;
  entry.UnitName = "Listing.cpp";
  entry.ProcedureName = address < second ? "First" : "Second";
  entry.LineNumber = address < second ? 10 : uint32_t(20 + (address - second) / 4);
  entry.LineOffset = entry.LineNumber % 10;
}

}  // namespace

TEST(AssemblerSection, ListsTheProcedureAroundTheAddress) {
  const uintptr_t second = Address(AsmListingSecond);
  const uintptr_t exception = second + 1;  // mov 8(%rdi), %eax
  const TAssemblerSection section = BuildAssemblerSection(exception, "Assembler Information", BytesDisassembler, TwoProcedures);
  const std::vector<std::string> lines = SplitCrLf(section.Lines);
  ASSERT_GE(lines.size(), 8u);
  // It starts with the procedure that holds the address: First is cut.
  EXPECT_EQ(lines[0], "; Listing.Second (Line=20 - Offset=0)");
  EXPECT_EQ(lines[1], "; " + std::string(lines[0].size() - 2, '-'));
  EXPECT_EQ(lines[2].substr(0, AddressDigits + 2), HexAddress(second) + "  ");
  const std::string mark = HexAddress(exception) + "  op 8B 47 08";
  size_t at = 0;
  while (at < lines.size() && lines[at].rfind(mark, 0) != 0) ++at;
  ASSERT_LT(at, lines.size());
  EXPECT_NE(lines[at].find("; <-- EXCEPTION"), std::string::npos);
  // Every comment stands in one column.
  size_t column = std::string::npos;
  for (const std::string& line : lines) {
    const size_t semicolon = line.find(';');
    if (semicolon == std::string::npos || semicolon == 0) continue;
    if (column == std::string::npos) column = semicolon;
    EXPECT_EQ(semicolon, column) << line;
  }
  // The listing ends with the return after the address.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_NE(lines[lines.size() - 2].find("op C3"), std::string::npos);
  EXPECT_EQ(section.Title.substr(0, 24), "Assembler Information:\r\n");
  EXPECT_EQ(section.Title.size() - 24, std::max<size_t>(22, [&] {
              size_t widest = 0;
              for (const auto& l : lines) widest = std::max(widest, l.size());
              return widest;
            }()));
}

TEST(AssemblerSection, UnreadableCodeGivesNoSection) {
  const TAssemblerSection section = BuildAssemblerSection(8, "Assembler Information", BytesDisassembler, TwoProcedures);
  EXPECT_EQ(section.Lines, "");
  EXPECT_EQ(section.Title, "");
}
