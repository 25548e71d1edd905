// The assembler section around an address of a known routine, with a
// stand-in disassembler (the instruction's bytes) and locator (two
// procedures of a unit, by address).
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdio>
#include <cstring>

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

// The listing's own disassembler names call targets through the locator
// and shows the text a 4-byte immediate points at.
TEST(AssemblerSection, TheReportDisassemblerNamesTargetsAndTexts) {
  void* low = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  ASSERT_NE(low, MAP_FAILED);
  auto* page = static_cast<uint8_t*>(low);
  std::memcpy(page, "Hello\nworld", 12);
  std::memset(page + 100, 'x', 40);  // no zero byte within 32 characters
  const uintptr_t hello = reinterpret_cast<uintptr_t>(page), long_text = hello + 100;
  // call AsmListingFirst; mov eax, hello; mov eax, long_text; mov eax, 5; add eax, -8
  uint8_t* code = page + 1024;
  const uintptr_t at = reinterpret_cast<uintptr_t>(code);
  const int64_t rel = int64_t(Address(AsmListingFirst)) - int64_t(at + 5);
  const bool nearEnough = rel == int64_t(int32_t(rel));
  const int32_t rel32 = int32_t(rel);
  code[0] = 0xE8;
  std::memcpy(code + 1, &rel32, 4);
  code[5] = 0xB8;
  const uint32_t hello32 = uint32_t(hello), long32 = uint32_t(long_text), five = 5;
  std::memcpy(code + 6, &hello32, 4);
  code[10] = 0xB8;
  std::memcpy(code + 11, &long32, 4);
  code[15] = 0xB8;
  std::memcpy(code + 16, &five, 4);
  const TDisassembler disassemble = ReportDisassembler(TwoProcedures);
  size_t length = 0;
  std::string text;
  if (nearEnough) {
    ASSERT_TRUE(disassemble(at, length, text));
    EXPECT_EQ(text, "call    Listing.First");
    EXPECT_EQ(length, 5u);
  }
  ASSERT_TRUE(disassemble(at + 5, length, text));
  char expected[64];
  std::snprintf(expected, sizeof expected, "mov     eax, $%08X  ; 'Hello.world'", unsigned(hello32));
  EXPECT_EQ(text, expected);
  ASSERT_TRUE(disassemble(at + 10, length, text));
  std::snprintf(expected, sizeof expected, "mov     eax, $%08X  ; '%s'...", unsigned(long32), std::string(32, 'x').c_str());
  EXPECT_EQ(text, expected);
  ASSERT_TRUE(disassemble(at + 15, length, text));
  EXPECT_EQ(text, "mov     eax, $00000005");  // nothing readable there: a plain number
  ::munmap(low, 4096);
}
