#pragma once
// Widths and columns of every address the crash reporter writes: addresses
// are 16 upper-case hexadecimal digits. The report writer, the log's XML
// converter and the dialogs take their columns from here, so a report and
// its readers always agree.
#include <cstddef>
#include <cstdint>
#include <string>

namespace crashreport {

constexpr size_t AddressDigits = 16;

// 16 upper-case hexadecimal digits.
std::string HexAddress(uint64_t address);

// The CPU block of a report. Register lines hold two registers each, as
// "RAX: <address>", three blanks, "RDI: <address>"; stack and memory lines
// hold "<address>: <value>", three blanks (the dump's title stands over
// this column), "<address>: ", sixteen bytes as "XX " each, a blank and the
// bytes as characters. Columns are 1-based character positions; lengths
// count characters.
namespace cpu {
constexpr size_t RegisterNameWidth = 3;
constexpr size_t FirstRegisterColumn = RegisterNameWidth + 3;  // after "RAX: "
constexpr size_t SecondRegisterColumn = FirstRegisterColumn + AddressDigits + 8;
constexpr size_t StackAddressColumn = 1;
constexpr size_t StackValueColumn = StackAddressColumn + AddressDigits + 2;
constexpr size_t DumpAddressColumn = StackValueColumn + AddressDigits + 3;
constexpr size_t DumpBytesColumn = DumpAddressColumn + AddressDigits + 2;
constexpr size_t DumpBytesCount = 16;
constexpr size_t DumpBytesLength = DumpBytesCount * 3 - 1;  // "00 11 ... FF"
constexpr size_t DumpCharsColumn = DumpBytesColumn + DumpBytesLength + 2;
constexpr size_t DumpCharsLength = DumpBytesCount;
// Line numbers (from 1) of the register lines and of the first stack line.
constexpr size_t FirstRegisterLine = 3;
constexpr size_t RegisterLineCount = 4;
constexpr size_t FirstStackLine = 10;
// The registers of lines 3 to 6, first and second of each line.
inline constexpr const char* RegisterPairs[RegisterLineCount][2] = {
    {"RAX", "RDI"}, {"RBX", "RSI"}, {"RCX", "RSP"}, {"RDX", "RIP"}};
// A register the report could not read is written as this text.
// A plain array: a report made while the program's statics are being
// destroyed (the leak report at exit) may still read it.
inline constexpr char UnknownRegister[] = "????????        ";
static_assert(sizeof UnknownRegister == AddressDigits + 1);
}  // namespace cpu

// The assembler block: an address, two blanks, the instruction, and a
// comment after ";".
namespace assembler {
constexpr size_t CommandColumn = AddressDigits + 3;
}

}  // namespace crashreport
