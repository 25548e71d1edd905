// The disassembler: the rows and edge cases of its tables in 32- and
// 64-bit mode, and its lengths and texts against objdump's
// (tests/reference/crashreport/disassembly.py) after normalising both
// syntaxes.
#include "report/DisAsm.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

using namespace crashreport;

namespace {

// Each pair of hex digits becomes one byte, so "8B45F8" gives 0x8B, 0x45, 0xF8. An odd digit at
// the end is dropped, because the loop needs a full pair.
std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// What the call-backs below saw, in the order of their calls. They reach it through the decoder's
// UserData, so that pointer has to be a TRecorder wherever they are installed.
struct TRecorder {
  std::vector<std::string> Events;
};

// Logs the call, then overwrites the decoder's text with the target in upper-case hex. Its output
// is therefore what the expected rows show for branches, such as "$401015".
void TargetText(void* user, uintptr_t at, uintptr_t target, std::string& text) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "target %lx from %lx", static_cast<unsigned long>(target), static_cast<unsigned long>(at));
  static_cast<TRecorder*>(user)->Events.push_back(buffer);
  std::snprintf(buffer, sizeof buffer, "$%lX", static_cast<unsigned long>(target));
  text = buffer;
}

// Logs every value but names only 0x404040. Any other address keeps the text the decoder prepared,
// which is why some rows expect "[gTable]" and others a number like "[$2007]".
void AddressText(void* user, uintptr_t at, uintptr_t value, std::string& text) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "address %lx from %lx", static_cast<unsigned long>(value), static_cast<unsigned long>(at));
  static_cast<TRecorder*>(user)->Events.push_back(buffer);
  if (value == 0x404040) text = "gTable";
}

// Decodes a single instruction and returns its text. The default address 0x1000 is the base of all
// relative and RIP-relative targets in the row tables, so changing it changes their expected
// numbers.
std::string Decode(const std::string& hex, TCpuMode mode, size_t* length = nullptr, TRecorder* recorder = nullptr,
                   uintptr_t address = 0x1000) {
  TDisAsm disasm(mode);
  TRecorder local;
  // The call-backs dereference UserData without a check, so a local recorder takes the place of
  // one the caller left out.
  disasm.UserData = recorder ? recorder : &local;
  disasm.OnJumpTarget = disasm.OnCallTarget = TargetText;
  disasm.OnAddress = AddressText;
  const std::vector<uint8_t> bytes = Bytes(hex);
  size_t n = 0;
  std::string text;
  // The exact byte count is passed, with no padding, so that rows holding an incomplete
  // instruction really run into the end of the input.
  disasm.Disassemble(bytes.data(), bytes.size(), address, n, text);
  if (length) *length = n;
  return text;
}

}  // namespace

TEST(DisAsm, TheEdgeCasesOf32BitMode) {
  size_t length = 0;
  EXPECT_EQ(Decode("8B45F8", TCpuMode::Bits32, &length), "mov     eax, [ebp-$08]");
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(Decode("C60005", TCpuMode::Bits32), "mov     byte ptr [eax], $05");
  // The 66 prefix reduces the operand to 16 bits, and 40 is still "inc" in this mode. In 64-bit
  // mode the same 40 is a REX prefix, as a row further down shows.
  EXPECT_EQ(Decode("6640", TCpuMode::Bits32, &length), "inc     ax");
  EXPECT_EQ(length, 2u);
  TRecorder calls;
  TDisAsm disasm(TCpuMode::Bits32);
  disasm.UserData = &calls;
  disasm.OnCallTarget = TargetText;
  // The displacement 0x10 counts from the end of the five-byte call: 0x401000 + 5 + 0x10 =
  // 0x401015. The call-back's first address is that of the displacement, one byte past the opcode,
  // hence 0x401001.
  const uint8_t call[] = {0xE8, 0x10, 0x00, 0x00, 0x00};
  std::string text;
  disasm.Disassemble(call, sizeof call, 0x401000, length, text);
  EXPECT_EQ(text, "call    $401015");
  EXPECT_EQ(calls.Events, std::vector<std::string>{"target 401015 from 401001"});
  // An opcode the decoder has no instruction for comes out as a data byte and still consumes one
  // byte, so a listing can go on behind it.
  EXPECT_EQ(Decode("D6", TCpuMode::Bits32, &length), "DB      $D6  //");
  EXPECT_EQ(length, 1u);
}

TEST(DisAsm, RowsOf32BitMode) {
  // Immediates that the instruction sign-extends carry a sign in the text: 83C0FF holds the byte
  // FF and reads "-$01", whereas the mask of "test cl, $01" has none. Numbers are hexadecimal
  // after "$".
  struct {
    const char* Hex;
    const char* Text;
    // The bytes the decoder consumed, which can be fewer than Hex supplies: C4000000 gives four
    // bytes, but only two are taken.
    size_t Length;
  } cases[] = {
      {"C4000000", "DB      $C4, $00  // les     eax, [eax]", 2},  // shown raw, the mnemonic as comment
      {"FFF8", "DB      $FF, $F8  //", 2},                         // group e, reg 7
      {"0405", "add     al, +$05", 2},
      {"83C0FF", "add     eax, -$01", 3},
      {"83E0F0", "and     eax, -$10", 3},
      {"F6C101", "test    cl, $01", 3},
      {"F7D8", "neg     eax", 2},
      {"FF1540404000", "call    dword ptr [gTable]", 6},
      {"8B0485AABBCCDD", "mov     eax, [$DDCCBBAA+eax*4]", 7},
      {"64A130000000", "mov     eax, dword ptr fs:[$0030]", 6},
      {"67668B4608", "mov     ax, word ptr [bp+$08]", 5},
      {"66894508", "mov     [ebp+$08], ax", 4},
      {"0FB64508", "movzx   eax, byte ptr [ebp+$08]", 4},
      {"8D440802", "lea     eax, [eax+ecx+$02]", 4},
      {"F3", "rep", 1},
      {"F0", "lock", 1},
      {"90", "nop", 1},
      {"CC", "int     3", 1},
      {"66A5", "movsw", 2},
      {"0F6FC1", "movq    MM0, MM1", 3},
      {"660F72D005", "psrld   xmm0, $05", 5},
      {"F20F104508", "movsd   xmm0, qword ptr [ebp+$08]", 5},
      {"DD1C24", "fstp    qword ptr [esp]", 3},
      {"D9C9", "fxch    st(1)", 2},
      {"DEE9", "fsubp   st(1), st", 2},
      {"0F20C0", "mov     eax, C0", 3},
      {"8CD8", "mov     ax, ds", 2},
      {"06", "push    es", 1},
      {"E8100000", "DB      $E8, $10, $00, $00  //", 4},  // cut short
  };
  // Text and length are checked separately, and the hex is added to both messages to identify the
  // row that failed.
  for (const auto& c : cases) {
    size_t length = 0;
    EXPECT_EQ(Decode(c.Hex, TCpuMode::Bits32, &length), c.Text) << c.Hex;
    EXPECT_EQ(length, c.Length) << c.Hex;
  }
}

TEST(DisAsm, RowsOf64BitMode) {
  // RIP-relative operands count from the end of the whole instruction, at address 0x1000. For
  // 4C8D0500100000 that is 0x1000 + 7 + 0x1000 = 0x2007. With an immediate behind the
  // displacement, as in C7053800000001000000, the end lies after the immediate: 0x1000 + 10 + 0x38
  // = 0x1042.
  struct {
    const char* Hex;
    const char* Text;
    size_t Length;
  } cases[] = {
      {"4889E5", "mov     rbp, rsp", 3},
      {"55", "push    rbp", 1},
      {"4157", "push    r15", 2},
      {"4863C7", "movsxd  rax, edi", 3},
      {"41FF24C4", "jmp     qword ptr [r12+rax*8]", 4},
      {"48B80102030405060708", "mov     rax, $0807060504030201", 10},
      {"B801000000", "mov     eax, $00000001", 5},
      {"4883EC18", "sub     rsp, +$18", 4},
      {"4C8D0500100000", "lea     r8, [$2007]", 7},  // RIP-relative: the target
      {"488B0539304000", "mov     rax, qword ptr [gTable]", 7},
      {"C7053800000001000000", "mov     dword ptr [$1042], $00000001", 10},  // the immediate follows
      {"64488B042528000000", "mov     rax, qword ptr fs:[$0028]", 9},
      {"4088C6", "mov     sil, al", 3},
      {"88E0", "mov     al, ah", 2},
      {"458B4C2408", "mov     r9d, [r12+$08]", 5},
      {"488B8424F0FEFFFF", "mov     rax, qword ptr [rsp-$00000110]", 8},
      {"4898", "cdqe", 2},
      {"4899", "cqo", 2},
      {"F30F1EFA", "endbr64", 4},
      {"F20F100D10000000", "movsd   xmm1, qword ptr [$1018]", 8},
      {"66480F7EC0", "movq    rax, xmm0", 5},
      {"660F6EC0", "movd    xmm0, eax", 4},
      {"F2480F2AC0", "cvtsi2sd xmm0, rax", 5},
      {"660FEFC0", "pxor    xmm0, xmm0", 4},
      {"0F28C8", "movaps  xmm1, xmm0", 3},
      {"66450F28C8", "movapd  xmm9, xmm8", 5},
      {"F30FB8C7", "popcnt  eax, edi", 4},
      {"660F3A0FC108", "palignr xmm0, xmm1, $08", 6},
      {"660F1F440000", "nop     word ptr [rax+rax+$00]", 6},
      {"E3FE", "jrcxz   $1000", 2},
      {"0F8410000000", "je      $1016", 6},
      {"06", "DB      $06  //", 1},    // dropped in 64-bit mode
      {"62", "DB      $62  //", 1},    // EVEX without its payload: cut short
      {"D6", "DB      $D6  //", 1},
      {"C5F877", "DB      $C5, $F8, $77  // vex", 3},
      {"C4E2791805F0000000", "DB      $C4, $E2, $79, $18, $05, $F0, $00, $00, $00  // vex", 9},
      {"62F1FE487F0424", "DB      $62, $F1, $FE, $48, $7F, $04, $24  // evex", 7},
      {"40", "DB      $40  //", 1},  // a lone REX
      {"4190", "xchg    r8d, eax", 2},
      {"F390", "pause", 2},
      {"0F0B", "ud2", 2},
      {"0F05", "syscall", 2},
      {"0FAEF0", "mfence", 3},
      {"410FCC", "bswap   r12d", 3},
  };
  for (const auto& c : cases) {
    size_t length = 0;
    EXPECT_EQ(Decode(c.Hex, TCpuMode::Bits64, &length), c.Text) << c.Hex;
    EXPECT_EQ(length, c.Length) << c.Hex;
  }
  // A RIP-relative target is offered as an address, a relative call as a call target.
  TRecorder events;
  // The displacement is -0x10 and the instruction seven bytes long, so the target is 0x2000 + 7 -
  // 0x10 = 0x1ff7. The displacement itself starts at 0x2003, behind prefix, opcode and ModRM byte.
  Decode("488B05F0FFFFFF", TCpuMode::Bits64, nullptr, &events, 0x2000);
  EXPECT_EQ(events.Events, std::vector<std::string>{"address 1ff7 from 2003"});
  // Sixteen bytes: longer than the processor takes.
  size_t length = 0;
  Decode("6767676767676767676767676701930000", TCpuMode::Bits64, &length);
  // More than 15 bytes are supplied, nearly all of them prefixes, yet the length stops at the
  // architecture's limit for one instruction.
  EXPECT_EQ(length, 15u);
}

TEST(DisAsm, OperandTextsCanBeReplacedByTheCallBacks) {
  TDisAsm disasm(TCpuMode::Bits64);
  // The text arrives already filled with the decoder's own form, here "+$08", so appending keeps
  // it and assigning replaces it. Both uses are tested.
  disasm.OnImmediate = [](void*, uintptr_t, int size, std::string& text, bool isSigned) {
    text += isSigned ? " ; signed" : " ; " + std::to_string(size);
  };
  // Opcode 83 takes an 8-bit immediate and sign-extends it, so the call-back is told the value is
  // signed.
  const uint8_t code[] = {0x48, 0x83, 0xC4, 0x08};  // add rsp, 8
  size_t length = 0;
  std::string text;
  disasm.Disassemble(code, sizeof code, 0, length, text);
  EXPECT_EQ(text, "add     rsp, +$08 ; signed");
  // A call-back's text that holds template codes is not expanded again.
  disasm.OnImmediate = [](void*, uintptr_t, int, std::string& text, bool) { text = "#Ev @eax %c"; };
  // The same decoder, length and text are used again; the result replaces the earlier text instead
  // of being added to it.
  disasm.Disassemble(code, sizeof code, 0, length, text);
  EXPECT_EQ(text, "add     rsp, #Ev @eax %c");
  EXPECT_EQ(length, 4u);
}

namespace {

// Both syntaxes to one form: lower case, no size words, no segment that
// 64-bit mode ignores, no blanks after commas, numbers as "0x" and their
// low 16 bits (a sign before a number
// folds into it), relative and RIP-relative targets as the address.
std::string Canonical(std::string text) {
  // Lower-casing comes first because all the searches below are for lower-case words. The cast
  // keeps tolower defined for characters with a negative value.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  // "dword ptr " and "qword ptr " are removed before "word ptr ", which they contain; the other
  // way round, "dword ptr [eax]" would become "d[eax]".
  for (const char* word : {"xmmword ptr ", "tbyte ptr ", "fword ptr ", "qword ptr ", "dword ptr ", "word ptr ",
                           "byte ptr ", "mmword ptr "}) {
    for (size_t at; (at = text.find(word)) != std::string::npos;) text.erase(at, std::strlen(word));
  }
  // fs and gs are missing on purpose: they still change the address in 64-bit mode, so a
  // difference in them has to show.
  for (const char* segment : {"cs:", "ds:", "es:", "ss:", "far "})
    for (size_t at; (at = text.find(segment)) != std::string::npos;) text.erase(at, std::strlen(segment));
  std::string out;
  // At each position either a whole number is rewritten and skipped, or one character is copied
  // unchanged.
  for (size_t at = 0; at < text.size();) {
    const char c = text[at];
    // A sign belongs to a number only when "$" or "0" follows it; the plus in "eax+ecx" is copied
    // like any other character.
    const bool sign = (c == '+' || c == '-') && at + 1 < text.size() && (text[at + 1] == '$' || text[at + 1] == '0');
    size_t digits = at + (sign ? 1 : 0);
    bool number = false;
    // "$" marks the decoder's numbers and "0x" those of objdump. Anything else, such as a scale of
    // 4, is copied as it stands.
    if (digits < text.size() && text[digits] == '$') {
      ++digits;
      number = true;
    } else if (text.compare(digits, 2, "0x") == 0) {
      digits += 2;
      number = true;
    }
    // Without a sign, a number must not follow a letter or digit directly, so a "0x" in the middle
    // of a word is left alone. A sign already separates the number from what precedes it.
    if (number && (sign || out.empty() || !std::isalnum(static_cast<unsigned char>(out.back())))) {
      size_t end = digits;
      while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
      uint64_t value = std::stoull(text.substr(digits, end - digits), nullptr, 16);
      // Negation wraps, so the decoder's "-$10" becomes 0x...fff0 and ends as "0xfff0", the same
      // as objdump's "0xfffffff0" once cut to 16 bits.
      if (sign && c == '-') value = uint64_t(0) - value;
      char buffer[32];
      // objdump writes immediates at the operand's size: compare 16 bits.
      std::snprintf(buffer, sizeof buffer, "0x%x", unsigned(value & 0xFFFFu));
      // A sign that starts an operand disappears; one inside [] stays "+".
      const bool inside = !out.empty() && out.back() != ',' && out.back() != ' ' && out.back() != '[';
      // "[ebp-$08]" becomes "[ebp+0xfff8]", because the sign now lies in the number, while the
      // immediate in "al, +$05" becomes a plain "0x5".
      if (sign && inside) out += '+';
      out += buffer;
      at = end;
      continue;
    }
    out += c;
    ++at;
  }
  // Blanks: one between mnemonic and operands, none after commas.
  std::string squeezed;
  // The decoder pads its mnemonics to a column, so "mov     eax, [ebp" shrinks to "mov eax,[ebp"
  // here.
  for (char c : out) {
    if (c == ' ' && (squeezed.empty() || squeezed.back() == ' ' || squeezed.back() == ',')) continue;
    squeezed += c;
  }
  for (size_t at; (at = squeezed.find(", ")) != std::string::npos;) squeezed.erase(at + 1, 1);
  while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
  return squeezed;
}

// objdump's text in the same form.
std::string CanonicalObjdump(std::string text, uintptr_t) {
  // The RIP-relative target stands in the comment.
  const size_t hash = text.find("# ");
  // "lea r8,[rip+0x1000]  # 2007 <name>" turns into "lea r8,[0x2007]", the form in which the
  // decoder prints the target. If no blank follows the target, the rest of the line is taken.
  if (hash != std::string::npos) {
    const std::string target = text.substr(hash + 2, text.find(' ', hash + 2) - hash - 2);
    text = text.substr(0, hash);
    const size_t rip = text.find("[rip+");
    if (rip != std::string::npos) text.replace(rip, text.find(']', rip) - rip + 1, "[0x" + target + "]");
    const size_t ripMinus = text.find("[rip-");
    if (ripMinus != std::string::npos) text.replace(ripMinus, text.find(']', ripMinus) - ripMinus + 1, "[0x" + target + "]");
  }
  // Cuts the symbol that objdump adds behind a branch target, as in "401015 <main+0x15>".
  const size_t angle = text.find(" <");
  if (angle != std::string::npos) text = text.substr(0, angle);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // Prefixes can be stacked in any order, so passes are repeated until one removes nothing:
  // "data16 cs nop" loses first "data16", then "cs".
  for (bool again = true; again;) {
    again = false;
    for (const char* prefix : {"data16 ", "addr32 ", "cs ", "ds ", "es ", "ss ", "fs ", "gs ", "notrack ", "bnd ", "rex"}) {
      // This tests for a prefix at the start of the text. "rex" has no blank in the list, so it
      // also matches forms like "rex.W", and the erase runs to the next blank.
      if (text.rfind(prefix, 0) == 0) {
        text.erase(0, text.find(' ') + 1);
        again = true;
      }
    }
  }
  // A SIB byte without an index: objdump names it "eiz".
  for (const char* eiz : {"+eiz*1", "eiz*1+", "eiz+", "+eiz"})
    for (size_t at; (at = text.find(eiz)) != std::string::npos;) text.erase(at, std::strlen(eiz));
  // The decoder omits a scale of one, so "[rax+rax*1+0x0]" has to become "[rax+rax+0x0]". A hex
  // digit after "*1" means another number, which ends the loop.
  for (size_t at; (at = text.find("*1")) != std::string::npos && (at + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[at + 2])));)
    text.erase(at, 2);
  std::istringstream split(text);
  std::string mnemonic, operands;
  split >> mnemonic;
  std::getline(split, operands);
  while (!operands.empty() && operands.front() == ' ') operands.erase(0, 1);
  // objdump has its own name for a move with a 64-bit immediate or address; the decoder prints
  // "mov".
  if (mnemonic == "movabs") mnemonic = "mov";
  // Branch targets are bare hexadecimal.
  const bool branch = mnemonic[0] == 'j' || mnemonic == "call" || mnemonic.rfind("loop", 0) == 0;
  // Only an operand made up entirely of hex digits gets the "0x". An indirect "call rax" keeps its
  // register, as "x" is not a hex digit.
  if (branch && !operands.empty() && operands.rfind("0x", 0) != 0 &&
      operands.find_first_not_of("0123456789abcdef") == std::string::npos)
    operands = "0x" + operands;
  // Compare pseudo-instructions: the predicate as the immediate it is.
  static const char* const Predicates[8] = {"eq", "lt", "le", "unord", "neq", "nlt", "nle", "ord"};
  // The index is the predicate's encoding: "cmpltsd xmm0,xmm1" becomes "cmpsd xmm0,xmm1,0x1". The
  // size test allows exactly two letters after the predicate, and the shortened name can't match
  // again in a later round.
  for (int p = 0; p < 8; ++p) {
    const std::string predicate = Predicates[p];
    if (mnemonic.size() == 5 + predicate.size() && mnemonic.rfind("cmp" + predicate, 0) == 0) {
      mnemonic = "cmp" + mnemonic.substr(3 + predicate.size());
      operands += ",0x" + std::to_string(p);
    }
  }
  // An index without a base: objdump writes the displacement last.
  const size_t open = operands.find('[');
  if (open != std::string::npos) {
    const size_t star = operands.find('*', open), close = operands.find(']', open);
    const size_t plus = star == std::string::npos ? star : operands.find_first_of("+-", star);
    // A plus before the star means there is a base register, as in "[ebx+eax*4+0x10]", and such
    // operands already have the decoder's order.
    if (star != std::string::npos && plus != std::string::npos && star < plus && plus < close &&
        operands.substr(open + 1, star - open - 1).find('+') == std::string::npos) {
      const std::string index = operands.substr(open + 1, plus - open - 1);
      const std::string displacement = operands.substr(plus, close - plus);  // with its sign
      // "[eax*4+0x10]" becomes "[+0x10+eax*4]". Canonical then drops the plus behind the bracket,
      // which leaves "[0x10+eax*4]".
      operands.replace(open + 1, close - open - 1, displacement + "+" + index);
    }
  }
  // A direct offset: "ds:0x10" or "fs:0x28" is "[0x10]", "fs:[0x28]".
  for (const char* segment : {"es:", "cs:", "ss:", "ds:", "fs:", "gs:"}) {
    const size_t at = operands.find(segment);
    // Only a number directly behind the segment is a direct offset; "fs:[rax]" already has its
    // brackets and stays.
    if (at != std::string::npos && operands.compare(at + 3, 2, "0x") == 0) {
      size_t end = at + 5;
      while (end < operands.size() && std::isxdigit(static_cast<unsigned char>(operands[end]))) ++end;
      const std::string number = operands.substr(at + 3, end - at - 3);
      const bool keep = std::string(segment) != "ds:";
      operands.replace(at, end - at, (keep ? std::string(segment) : "") + "[" + number + "]");
    }
  }
  // An instruction without operands gets a trailing blank here, which Canonical removes.
  return Canonical(mnemonic + " " + operands);
}

std::string Mnemonic(const std::string& canonical) { return canonical.substr(0, canonical.find(' ')); }

}  // namespace

namespace {

// Each line counts in Checked, but in TextChecked only if its length was right and its text is
// comparable. Hence the tests need lower bounds for both, not just zero errors.
struct TOracleCounts {
  int Checked = 0, LengthWrong = 0, TextWrong = 0, TextChecked = 0;
};

// Lines "<mode> <address> <hex bytes>\t<objdump text>" against the decoder.
TOracleCounts CompareWithObjdump(std::istream& in) {
  // Outside the documented subset: string instructions (objdump names
  // their implicit operands), far pointers, and objdump's own spellings.
  static const std::set<std::string> Unchecked = {
      "movs", "stos", "lods", "scas", "cmps", "ins", "outs", "xchg", "rep", "repz", "repnz", "lock", "fwait",
      "ljmp", "lcall", "fstp1", "fcom2", "fcomp3", "fcomp5", "fxch4", "fxch7", "ffreep", "fisttp",
      "xlat", "int1", "icebp", "bound", "arpl", "enter", "retf", "iret", "iretd", "lret", "into", "cwtl", "cltq",
      "fnstsw", "fstsw"};
  TOracleCounts counts;
  int& checked = counts.Checked;
  int& lengthWrong = counts.LengthWrong;
  int& textWrong = counts.TextWrong;
  int& textChecked = counts.TextChecked;
  // Limits the messages to two per mnemonic, so one systematic difference doesn't bury the others;
  // TextWrong still counts them all.
  std::map<std::string, int> wrongByMnemonic;
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    std::istringstream head(line.substr(0, tab));
    std::string mode, addressText, hex;
    head >> mode >> addressText >> hex;
    const std::string objdump = line.substr(tab + 1);
    const uintptr_t address = std::stoull(addressText, nullptr, 16);
    const TCpuMode cpu = mode == "32" ? TCpuMode::Bits32 : TCpuMode::Bits64;
    std::vector<uint8_t> bytes = Bytes(hex);
    const size_t expected = bytes.size();
    // The added nops let a decoder that reads too far report a length that is too long, instead of
    // merely reaching the end of the input. The expected length was taken before they were added.
    bytes.insert(bytes.end(), {0x90, 0x90, 0x90, 0x90});
    ++checked;
    // Lengths, from the length-only decoder that hooks use.
    TDisAsm disasm(cpu);
    TDisAsmState measured;
    disasm.Measure(bytes.data(), bytes.size(), measured);
    if (measured.Invalid || measured.Length != expected) {
      // The counter goes on after the twentieth message, so the total stays right while the output
      // stays readable. A line that fails here skips the text comparison.
      if (++lengthWrong <= 20) ADD_FAILURE() << "length " << mode << " " << hex << " (" << objdump << "): " << measured.Length;
      continue;
    }
    // The listing: lock, rep and repne stand alone there.
    size_t at = 0;
    std::string text;
    size_t length = 0;
    TRecorder events;
    disasm.UserData = &events;
    disasm.OnJumpTarget = disasm.OnCallTarget = TargetText;
    for (;;) {
      // Here the nops are left out of the size. The address moves along with the offset, so
      // relative targets remain correct behind a prefix that was listed on its own.
      disasm.Disassemble(bytes.data() + at, expected - at, address + at, length, text);
      // A prefix is stepped over only while bytes remain; if it is the whole line, its own name is
      // the text to compare.
      if (at + length < expected && (text == "lock" || text == "rep" || text == "repne" || text == "wait")) {
        at += length;
        continue;
      }
      break;
    }
    // After a lone wait, objdump names the x87 instruction without its "n".
    std::string objdumpText = objdump;
    if (at > 0 && bytes[at - 1] == 0x9B && objdump.rfind("fst", 0) == 0) objdumpText.insert(1, "n");
    if (at > 0 && bytes[at - 1] == 0x9B && (objdump.rfind("fclex", 0) == 0 || objdump.rfind("finit", 0) == 0 || objdump.rfind("fsave", 0) == 0))
      objdumpText.insert(1, "n");
    // The prefixes stepped over and the last instruction together have to cover exactly the bytes
    // that objdump gave to one instruction.
    if (at + length != expected) {
      if (++lengthWrong <= 20) ADD_FAILURE() << "listing " << mode << " " << hex << " (" << objdump << "): " << text;
      continue;
    }
    if (text.rfind("DB ", 0) == 0) continue;  // shown raw: VEX, EVEX and the rarer extensions
    const std::string theirs = CanonicalObjdump(objdumpText, address);
    const std::string theirMnemonic = Mnemonic(theirs);
    bool skip = false;
    // Entries match as prefixes, so "movs" also leaves out "movsb" and every other mnemonic that
    // begins with it.
    for (const std::string& u : Unchecked)
      if (theirMnemonic.rfind(u, 0) == 0) skip = true;
    if (skip || theirs.find("(bad)") != std::string::npos) continue;
    ++textChecked;
    const std::string ours = Canonical(text);
    if (ours != theirs) {
      ++textWrong;
      if (++wrongByMnemonic[theirMnemonic] <= 2)
        ADD_FAILURE() << mode << " " << hex << "\n  objdump: " << theirs << "\n  ours:    " << ours;
    }
  }
  return counts;
}

// objdump's listing of a file's .text in the lines above.
std::string ObjdumpLines(const std::string& path, size_t maximum) {
  std::string lines;
  // "-w" keeps the bytes of a long instruction on one line, which the parsing below relies on, and
  // "-M intel" selects the syntax that CanonicalObjdump expects.
  FILE* pipe = ::popen(("objdump -d -w -M intel --section=.text '" + path + "' 2>/dev/null").c_str(), "r");
  if (!pipe) return lines;
  char buffer[4096];
  size_t count = 0;
  // The count is tested before reading and includes accepted instructions only, so headings and
  // skipped lines don't use up the maximum.
  while (count < maximum && std::fgets(buffer, sizeof buffer, pipe)) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    const size_t colon = line.find(":\t");
    // Instruction lines look like "  401000:\t48 89 e5 \tmov rbp,rsp". Headings lack the colon
    // with a tab, and lines that only continue the bytes lack the second tab.
    if (colon == std::string::npos) continue;
    const size_t tab = line.find('\t', colon + 2);
    if (tab == std::string::npos) continue;
    std::string hex;
    for (char c : line.substr(colon + 2, tab - colon - 2))
      if (c != ' ') hex += c;
    std::string address = line.substr(0, colon);
    address.erase(0, address.find_first_not_of(' '));
    std::string text = line.substr(tab + 1);
    if (hex.empty() || text.empty() || text.find("(bad)") != std::string::npos) continue;
    // The mode is fixed at 64, so the listing has to come from a 64-bit file.
    lines += "64 " + address + " " + hex + "\t" + text + "\n";
    ++count;
  }
  ::pclose(pipe);
  return lines;
}

}  // namespace

TEST(DisAsm, LengthsAndTextsAgreeWithObjdump) {
  std::ifstream in(std::string(QUILL_CRASH_DATA_DIR) + "/disassembly.txt");
  ASSERT_TRUE(in);
  const TOracleCounts counts = CompareWithObjdump(in);
  // The lower bounds make a truncated or mostly skipped reference file fail; without them,
  // comparing nothing would count as full agreement.
  EXPECT_GT(counts.Checked, 10000);
  EXPECT_GT(counts.TextChecked, 6000);
  EXPECT_EQ(counts.LengthWrong, 0);
  EXPECT_EQ(counts.TextWrong, 0);
}

// The code of this very test program, where objdump is at hand.
TEST(DisAsm, ThisProgramsCodeAgreesWithObjdump) {
  if (std::system("objdump --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no objdump";
  std::istringstream in(ObjdumpLines("/proc/self/exe", 40000));
  const TOracleCounts counts = CompareWithObjdump(in);
  // If objdump can't be started or lists nothing, the input is empty and no error is counted, so
  // this bound is what fails the test.
  EXPECT_GT(counts.Checked, 10000);
  EXPECT_EQ(counts.LengthWrong, 0);
  EXPECT_EQ(counts.TextWrong, 0);
}
