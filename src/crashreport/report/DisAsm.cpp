/*
 * Turns the bytes of one x86 instruction, in 32-bit or 64-bit mode, into text and a state record
 * of sizes, offsets and flags. Disassemble and Measure each build a TDecoder for a single
 * instruction; its Run fetches the template of the first opcode byte from the shared tables and
 * expands the codes in it from left to right, reading further bytes as the codes ask for them.
 * Finish then fills in what only the whole instruction can tell: size words, RIP-relative targets
 * and raw bytes. Text and length come from the same walk, so a wrong template also gives a wrong
 * length.
 */
#include "report/DisAsm.h"

#include <array>
#include <cstring>

// Template grammar. A template is the text of a table entry; its codes are
// expanded from left to right, each replaced by its text.
//   "#" method type fourth   an operand; fourth is "j" or "c" for jump and
//                           call targets, "q" for a full-width immediate,
//                           otherwise a blank that belongs to the code
//   "@c2"                   two-byte opcode: the next byte's 0F template
//   "@ca".."@ch"            x87 escape D8..DF
//   "@g" letter             group entry by the ModRM reg field
//   "@h1".."@h4"            operand tail by the ModRM reg field
//   "@p" c d e f g s        segment prefix, then the next byte's template
//   "@so", "@sa"            operand- and address-size prefix, likewise
//   "@e" letter             register name by operand size ("@eax": ax, eax, rax)
//   "@o2", "@o4", "@o8"     size letter of string and conversion mnemonics
//   "@m"                    show the size word even next to a register
//   "%c"                    not an instruction: shown as raw bytes, the rest
//                           of the text as a comment
//   "%r"                    an instruction shown as raw bytes (measured only)
//   "%s" size               size word of a memory operand, resolved at the end
//   "^" length              that many characters of finished text follow
// Further "@" codes of this decoder (prefixes, selections, special rows)
// are listed with Expand below.
//
// Operand methods: A far address, C/D/T control, debug and test register,
// E/M/R ModRM operand, G general register of reg, H signed immediate,
// I immediate, J relative target, O direct offset, P MMX register of reg,
// Q MMX register or memory, S segment register; added for SSE and 64-bit
// mode: V xmm register of reg, W xmm register or memory, U xmm register
// of rm, N MMX register of rm, Z general register in the opcode's low bits.
// Types: b w d q s t as their sizes, v the operand size, p far pointer,
// a bound pair, c byte or word, x 16 bytes, y a stack operand (64 bits in
// 64-bit mode), blank: no size word.

namespace crashreport {
namespace {

// The processor's own limit on an instruction. Next refuses a sixteenth byte and marks the state
// as truncated, which ends an endless run of prefixes.
constexpr size_t MaxInstructionLength = 15;
constexpr char RipMarker = '\x01';  // where a RIP-relative target goes once the length is known

// The mnemonic padded with blanks to eight characters (an "@" code in it
// stands for one character), or followed by one blank when longer.
std::string Mn(const char* mnemonic) {
  std::string text = mnemonic;
  size_t shown = text.size();
  // An "@" code is three characters long and becomes one, hence the 2 taken off: "pextr@od" counts
  // as 6 and gets two blanks, as "pextrd" would.
  for (char c : text)
    if (c == '@') shown -= 2;
  text.append(shown < 8 ? 8 - shown : 1, ' ');
  return text;
}

const char* const ConditionNames[16] = {"o", "no", "b", "ae", "e", "ne", "be", "a", "s", "ns", "p", "np", "l", "ge", "le", "g"};

// The templates, indexed the way the bytes select them: One and Two by opcode, Groups by letter
// and then the reg field, FpuMemory by escape byte and reg field, FpuRegister by escape byte and
// ModRM less C0, Sse and the two maps by opcode and then prefix column. Operands read their bytes
// in the order they are written, so in a template the ModRM operand has to stand before an
// immediate.
struct TTables {
  std::array<std::string, 256> One, One64, Two;
  std::array<std::array<std::string, 8>, 16> Groups;  // "a".."p"
  std::array<std::array<std::string, 8>, 4> Tails;
  std::array<std::array<std::string, 8>, 8> FpuMemory;
  std::array<std::array<std::string, 64>, 8> FpuRegister;
  std::array<std::array<std::string, 4>, 256> Sse;  // none, 66, F3, F2
  std::array<std::array<std::string, 2>, 256> Map38, Map3A;  // none, 66

  TTables();
  void BuildOneByte();
  void BuildTwoByte();
  void BuildGroups();
  void BuildFpu();
  void BuildSse();
  void BuildThreeByte();
};

// The defaults go in before the builders overwrite them, and they differ in meaning. "%c" marks an
// encoding as no instruction, while an empty text in Two, Sse or the maps means that the decoder
// has no name for it and only measures its length.
TTables::TTables() {
  for (auto& t : One) t = "%c";
  for (auto& t : Two) t = "";
  for (auto& g : Groups)
    for (auto& t : g) t = "%c";
  for (auto& g : Tails)
    for (auto& t : g) t = "";
  BuildOneByte();
  BuildTwoByte();
  BuildGroups();
  BuildFpu();
  BuildSse();
  BuildThreeByte();
}

void TTables::BuildOneByte() {
  static const char* const Arithmetic[8] = {"add", "or", "adc", "sbb", "and", "sub", "xor", "cmp"};
  // Opcodes 00 to 3F are eight blocks of eight, one block for each operation, with the same six
  // operand forms at the start of each. For cmp, i is 7, so its forms are 38 to 3D. The two slots
  // left in each block are filled one by one below.
  for (int i = 0; i < 8; ++i) {
    const std::string m = Mn(Arithmetic[i]);
    One[i * 8 + 0] = m + "#Eb , #Gb ";
    One[i * 8 + 1] = m + "#Ev , #Gv ";
    One[i * 8 + 2] = m + "#Gb , #Eb ";
    One[i * 8 + 3] = m + "#Gv , #Ev ";
    One[i * 8 + 4] = m + (i == 0 ? "al, #Hb " : "al, #Ib ");
    One[i * 8 + 5] = m + (i == 0 ? "@eax, #Hv " : "@eax, #Iv ");
  }
  One[0x06] = "push    es";
  One[0x07] = "pop     es";
  One[0x0E] = "push    cs";
  One[0x0F] = "@c2";
  One[0x16] = "push    ss";
  One[0x17] = "pop     ss";
  One[0x1E] = "push    ds";
  One[0x1F] = "pop     ds";
  One[0x26] = "@pe";
  One[0x27] = "daa";
  One[0x2E] = "@pc";
  One[0x2F] = "das";
  One[0x36] = "@ps";
  One[0x37] = "aaa";
  One[0x3E] = "@pd";
  One[0x3F] = "aas";
  for (int r = 0; r < 8; ++r) {
    One[0x40 + r] = "inc     #Zv ";
    One[0x48 + r] = "dec     #Zv ";
    One[0x50 + r] = "push    #Zy ";
    One[0x58 + r] = "pop     #Zy ";
    One[0x70 + r] = Mn((std::string("j") + ConditionNames[r]).c_str()) + "#Jbj";
    One[0x78 + r] = Mn((std::string("j") + ConditionNames[r + 8]).c_str()) + "#Jbj";
    One[0xB0 + r] = "mov     #Zb , #Ib ";
    // The "q" makes the immediate as wide as the operand: under REX.W this move takes eight bytes,
    // whereas C7 with its plain "#Iv " stops at four.
    One[0xB8 + r] = "mov     #Zv , #Ivq";
  }
  One[0x60] = "pusha@o4";
  One[0x61] = "popa@o4";
  One[0x62] = "bound   #Gv , #Ma ";
  One[0x63] = "arpl    #Ew , #Gw ";
  One[0x64] = "@pf";
  One[0x65] = "@pg";
  One[0x66] = "@so";
  One[0x67] = "@sa";
  One[0x68] = "push    #Iv ";
  One[0x69] = "imul    #Gv , #Ev , #Iv ";
  One[0x6A] = "push    #Hb ";
  One[0x6B] = "imul    #Gv , #Ev , #Hb ";
  One[0x6C] = "insb";
  One[0x6D] = "ins@o4";
  One[0x6E] = "outsb";
  One[0x6F] = "outs@o4";
  One[0x80] = "@ga#Eb , #Ib ";
  One[0x81] = "@ga#Ev , #Iv ";
  One[0x82] = "@ga#Eb , #Ib ";
  One[0x83] = "@ga#Ev , #Hb ";
  One[0x84] = "test    #Eb , #Gb ";
  One[0x85] = "test    #Ev , #Gv ";
  One[0x86] = "xchg    #Eb , #Gb ";
  One[0x87] = "xchg    #Ev , #Gv ";
  One[0x88] = "mov     #Eb , #Gb ";
  One[0x89] = "mov     #Ev , #Gv ";
  One[0x8A] = "mov     #Gb , #Eb ";
  One[0x8B] = "mov     #Gv , #Ev ";
  One[0x8C] = "mov     #Ew , #Sw ";
  One[0x8D] = "lea     #Gv , #M  ";
  One[0x8E] = "mov     #Sw , #Ew ";
  One[0x8F] = "pop     #Ey ";
  One[0x90] = "@nx";
  for (int r = 1; r < 8; ++r) One[0x90 + r] = "xchg    #Zv , @eax";
  One[0x98] = "@y1";
  One[0x99] = "@y2";
  One[0x9A] = "call    #Ap ";
  One[0x9B] = "@wt";
  One[0x9C] = "pushf@o4";
  One[0x9D] = "popf@o4";
  One[0x9E] = "sahf";
  One[0x9F] = "lahf";
  One[0xA0] = "mov     al, #Ob ";
  One[0xA1] = "mov     @eax, #Ov ";
  One[0xA2] = "mov     #Ob , al";
  One[0xA3] = "mov     #Ov , @eax";
  One[0xA4] = "movsb";
  One[0xA5] = "movs@o4";
  One[0xA6] = "cmpsb";
  One[0xA7] = "cmps@o4";
  One[0xA8] = "test    al, #Ib ";
  One[0xA9] = "test    @eax, #Iv ";
  One[0xAA] = "stosb";
  One[0xAB] = "stos@o4";
  One[0xAC] = "lodsb";
  One[0xAD] = "lods@o4";
  One[0xAE] = "scasb";
  One[0xAF] = "scas@o4";
  One[0xC0] = "@gb#Eb , #Ib ";
  One[0xC1] = "@gb#Ev , #Ib ";
  One[0xC2] = "ret     #Iw ";
  One[0xC3] = "ret";
  One[0xC4] = "@vx";
  One[0xC5] = "@vx";
  One[0xC6] = "mov     #Eb , #Ib ";
  One[0xC7] = "mov     #Ev , #Iv ";
  One[0xC8] = "enter   #Iw , #Ib ";
  One[0xC9] = "leave";
  One[0xCA] = "retf    #Iw ";
  One[0xCB] = "retf";
  One[0xCC] = "int     3";
  One[0xCD] = "int     #Ib ";
  One[0xCE] = "into";
  One[0xCF] = "iret@o4";
  One[0xD0] = "@gb#Eb , 1";
  One[0xD1] = "@gb#Ev , 1";
  One[0xD2] = "@gb#Eb , cl";
  One[0xD3] = "@gb#Ev , cl";
  One[0xD4] = "aam     #Ib ";
  One[0xD5] = "aad     #Ib ";
  One[0xD6] = "%c";
  One[0xD7] = "xlat";
  // Gives "@ca" for D8 up to "@ch" for DF, so the letter less 'a' is the row in both FPU tables.
  for (int e = 0; e < 8; ++e) One[0xD8 + e] = std::string("@c") + char('a' + e);
  One[0xE0] = "loopne  #Jbj";
  One[0xE1] = "loope   #Jbj";
  One[0xE2] = "loop    #Jbj";
  One[0xE3] = "jecxz   #Jbj";
  One[0xE4] = "in      al, #Ib ";
  One[0xE5] = "in      @eax, #Ib ";
  One[0xE6] = "out     #Ib , al";
  One[0xE7] = "out     #Ib , @eax";
  One[0xE8] = "call    #Jvc";
  One[0xE9] = "jmp     #Jvj";
  One[0xEA] = "jmp     #Ap ";
  One[0xEB] = "jmp     #Jbj";
  One[0xEC] = "in      al, dx";
  One[0xED] = "in      @eax, dx";
  One[0xEE] = "out     dx, al";
  One[0xEF] = "out     dx, @eax";
  One[0xF0] = "@lk";
  One[0xF1] = "int1";
  One[0xF2] = "@f2";
  One[0xF3] = "@f3";
  One[0xF4] = "hlt";
  One[0xF5] = "cmc";
  // The group supplies the mnemonic and the tail what follows the operand, as only test has an
  // immediate here. F7 C0 is test and takes four more bytes, six in all; F7 D0 is not and ends
  // after two.
  One[0xF6] = "@gc#Eb @h1";
  One[0xF7] = "@gc#Ev @h2";
  One[0xF8] = "clc";
  One[0xF9] = "stc";
  One[0xFA] = "cli";
  One[0xFB] = "sti";
  One[0xFC] = "cld";
  One[0xFD] = "std";
  One[0xFE] = "@gd@h3";
  // The tail picks the operand type by the same reg field as the mnemonic: inc and dec use the
  // operand size, near call, jmp and push the stack size, the far forms a pointer in memory.
  One[0xFF] = "@ge@h4";

  // 64-bit mode: dropped opcodes, REX, and rows whose meaning changed.
  One64 = One;
  // One was copied when complete, so an opcode not named from here on reads the same in both
  // modes. A row written to One after the copy would be missing from 64-bit mode.
  for (int op : {0x06, 0x07, 0x0E, 0x16, 0x17, 0x1E, 0x1F, 0x27, 0x2F, 0x37, 0x3F, 0x60, 0x61, 0x82, 0x9A, 0xCE, 0xD4,
                 0xD5, 0xEA})
    One64[op] = "%c";
  // In 64-bit mode these sixteen bytes are the REX prefix, not the short inc and dec, which there
  // exist only as FE and FF group entries.
  for (int r = 0; r < 16; ++r) One64[0x40 + r] = "@rx";
  One64[0x62] = "@vx";
  One64[0x63] = "movsxd  #Gv , #Ed ";
  One64[0x9C] = "pushfq";
  One64[0x9D] = "popfq";
  One64[0xE3] = "jrcxz   #Jbj";
  One64[0xCF] = "iret@o4";
}

// Fills the rows for opcodes behind 0F. A row that stays empty is measured with TwoByteClass and
// shown as raw bytes, so a new instruction needs either a template here or a right length class
// there. "@xs" defers the choice to the Sse table.
void TTables::BuildTwoByte() {
  Two[0x00] = "@gf";
  Two[0x01] = "@01";
  Two[0x02] = "lar     #Gv , #Ew ";
  Two[0x03] = "lsl     #Gv , #Ew ";
  Two[0x05] = "syscall";
  Two[0x06] = "clts";
  Two[0x07] = "sysret";
  Two[0x08] = "invd";
  Two[0x09] = "wbinvd";
  Two[0x0B] = "ud2";
  Two[0x0D] = "@gp";
  Two[0x0E] = "femms";
  Two[0x18] = "@gm";
  for (int op = 0x19; op <= 0x1F; ++op) Two[op] = "nop     #Ev ";
  // Has to come after the loop, which has just written a plain nop into this row.
  Two[0x1E] = "@bn";
  Two[0x20] = "mov     #Rd , #Cd ";
  Two[0x21] = "mov     #Rd , #Dd ";
  Two[0x22] = "mov     #Cd , #Rd ";
  Two[0x23] = "mov     #Dd , #Rd ";
  Two[0x30] = "wrmsr";
  Two[0x31] = "rdtsc";
  Two[0x32] = "rdmsr";
  Two[0x33] = "rdpmc";
  Two[0x34] = "sysenter";
  Two[0x35] = "sysexit";
  Two[0x37] = "getsec";
  Two[0x38] = "@t8";
  Two[0x3A] = "@ta";
  for (int c = 0; c < 16; ++c) {
    Two[0x40 + c] = Mn((std::string("cmov") + ConditionNames[c]).c_str()) + "#Gv , #Ev ";
    Two[0x80 + c] = Mn((std::string("j") + ConditionNames[c]).c_str()) + "#Jvj";
    Two[0x90 + c] = Mn((std::string("set") + ConditionNames[c]).c_str()) + "#Eb ";
  }
  Two[0xA0] = "push    fs";
  Two[0xA1] = "pop     fs";
  Two[0xA2] = "cpuid";
  Two[0xA3] = "bt      #Ev , #Gv ";
  Two[0xA4] = "shld    #Ev , #Gv , #Ib ";
  Two[0xA5] = "shld    #Ev , #Gv , cl";
  Two[0xA8] = "push    gs";
  Two[0xA9] = "pop     gs";
  Two[0xAA] = "rsm";
  Two[0xAB] = "bts     #Ev , #Gv ";
  Two[0xAC] = "shrd    #Ev , #Gv , #Ib ";
  Two[0xAD] = "shrd    #Ev , #Gv , cl";
  Two[0xAE] = "@ae";
  Two[0xAF] = "imul    #Gv , #Ev ";
  Two[0xB0] = "cmpxchg #Eb , #Gb ";
  Two[0xB1] = "cmpxchg #Ev , #Gv ";
  Two[0xB2] = "lss     #Gv , #Mp ";
  Two[0xB3] = "btr     #Ev , #Gv ";
  Two[0xB4] = "lfs     #Gv , #Mp ";
  Two[0xB5] = "lgs     #Gv , #Mp ";
  Two[0xB6] = "movzx   #Gv , #Eb ";
  Two[0xB7] = "movzx   #Gv , #Ew ";
  Two[0xB9] = "ud1     #Gv , #Ev ";
  Two[0xBA] = "@gk#Ev , #Ib ";
  Two[0xBB] = "btc     #Ev , #Gv ";
  Two[0xBE] = "movsx   #Gv , #Eb ";
  Two[0xBF] = "movsx   #Gv , #Ew ";
  Two[0xC0] = "xadd    #Eb , #Gb ";
  Two[0xC1] = "xadd    #Ev , #Gv ";
  Two[0xC3] = "movnti  #Mv , #Gv ";
  Two[0xC7] = "@gj";
  for (int r = 0; r < 8; ++r) Two[0xC8 + r] = "bswap   #Zv ";
  // The rows that a mandatory prefix selects.
  for (int op : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0xB8, 0xBC,
                 0xBD, 0xC2, 0xC4, 0xC5, 0xC6})
    Two[op] = "@xs";
  // Whole ranges are routed to Sse, including opcodes it has no text for; an empty column there
  // falls back to TwoByteClass.
  for (int op = 0x50; op <= 0x7F; ++op) Two[op] = "@xs";
  for (int op = 0xD0; op <= 0xFF; ++op) Two[op] = "@xs";
}

// Each entry holds the text for one value of the ModRM reg field. Some groups give a mnemonic
// alone, and the template that names the group adds the operands; others, such as 'f' and 'l',
// carry their operands themselves. The blanks after a bare mnemonic belong to the entry because Mn
// is not applied here.
void TTables::BuildGroups() {
  auto set = [this](char group, std::array<const char*, 8> entries) {
    for (int i = 0; i < 8; ++i) Groups[size_t(group - 'a')][size_t(i)] = entries[size_t(i)];
  };
  set('a', {"add     ", "or      ", "adc     ", "sbb     ", "and     ", "sub     ", "xor     ", "cmp     "});
  set('b', {"rol     ", "ror     ", "rcl     ", "rcr     ", "shl     ", "shr     ", "shl     ", "sar     "});
  set('c', {"test    ", "test    ", "not     ", "neg     ", "mul     ", "imul    ", "div     ", "idiv    "});
  set('d', {"inc     ", "dec     ", "%c", "%c", "%c", "%c", "%c", "%c"});
  set('e', {"inc     ", "dec     ", "call    ", "call    far ", "jmp     ", "jmp     far ", "push    ", "%c"});
  set('f', {"sldt    #Ew ", "str     #Ew ", "lldt    #Ew ", "ltr     #Ew ", "verr    #Ew ", "verw    #Ew ", "%c", "%c"});
  // MMX and SSE shifts by an immediate: 0F 72, 0F 71, 0F 73.
  set('g', {"%c", "%c", "psrld   @qN#Ib ", "%c", "psrad   @qN#Ib ", "%c", "pslld   @qN#Ib ", "%c"});
  set('h', {"%c", "%c", "psrlw   @qN#Ib ", "%c", "psraw   @qN#Ib ", "%c", "psllw   @qN#Ib ", "%c"});
  set('i', {"%c", "%c", "psrlq   @qN#Ib ", "psrldq  @qN#Ib ", "%c", "%c", "psllq   @qN#Ib ", "pslldq  @qN#Ib "});
  set('j', {"%c", "@c8", "%c", "%c", "%c", "%c", "rdrand  #Rv ", "rdseed  #Rv "});
  set('k', {"%c", "%c", "%c", "%c", "bt      ", "bts     ", "btr     ", "btc     "});
  set('l', {"sgdt    #Ms ", "sidt    #Ms ", "lgdt    #Ms ", "lidt    #Ms ", "smsw    #Ew ", "%c", "lmsw    #Ew ",
            "invlpg  #Mb "});
  set('m', {"prefetchnta #Mb ", "prefetcht0 #Mb ", "prefetcht1 #Mb ", "prefetcht2 #Mb ", "nop     #Ev ", "nop     #Ev ",
            "nop     #Ev ", "nop     #Ev "});
  set('n', {"fxsave  #M  ", "fxrstor #M  ", "ldmxcsr #Md ", "stmxcsr #Md ", "xsave   #M  ", "xrstor  #M  ",
            "xsaveopt #M  ", "clflush #Mb "});
  set('p', {"prefetch #Mb ", "prefetchw #Mb ", "prefetchwt1 #Mb ", "prefetch #Mb ", "prefetch #Mb ", "prefetch #Mb ",
            "prefetch #Mb ", "prefetch #Mb "});
  // A tail must stay empty where the instruction has nothing more to read; a stray "#Ib " would
  // swallow the first byte of the next instruction.
  Tails[0] = {", #Ib ", ", #Ib ", "", "", "", "", "", ""};
  Tails[1] = {", #Iv ", ", #Iv ", "", "", "", "", "", ""};
  Tails[2] = {"#Eb ", "#Eb ", "", "", "", "", "", ""};
  Tails[3] = {"#Ev ", "#Ev ", "#Ey ", "#Mp ", "#Ey ", "#Mp ", "#Ey ", ""};
}

// Builds the x87 tables. Below C0 the ModRM byte names memory and its reg field picks the entry;
// from C0 on the entire byte does. D8 D1 gives D1 - C0 = 11 hex, which is operation 2 with st(1):
// "fcom    st(1)".
void TTables::BuildFpu() {
  static const char* const Arithmetic[8] = {"fadd", "fmul", "fcom", "fcomp", "fsub", "fsubr", "fdiv", "fdivr"};
  static const char* const Integer[8] = {"fiadd", "fimul", "ficom", "ficomp", "fisub", "fisubr", "fidiv", "fidivr"};
  for (int r = 0; r < 8; ++r) {
    // The four even escapes share the operation order and differ in the operand: D8 and DC take
    // floats of four and eight bytes, DA and DE integers of four and two.
    FpuMemory[0][size_t(r)] = Mn(Arithmetic[r]) + "#Md ";
    FpuMemory[2][size_t(r)] = Mn(Integer[r]) + "#Md ";
    FpuMemory[4][size_t(r)] = Mn(Arithmetic[r]) + "#Mq ";
    FpuMemory[6][size_t(r)] = Mn(Integer[r]) + "#Mw ";
  }
  FpuMemory[1] = {"fld     #Md ", "%c", "fst     #Md ", "fstp    #Md ", "fldenv  #M  ", "fldcw   #Mw ", "fnstenv #M  ",
                  "fnstcw  #Mw "};
  FpuMemory[3] = {"fild    #Md ", "fisttp  #Md ", "fist    #Md ", "fistp   #Md ", "%c", "fld     #Mt ", "%c", "fstp    #Mt "};
  FpuMemory[5] = {"fld     #Mq ", "fisttp  #Mq ", "fst     #Mq ", "fstp    #Mq ", "frstor  #M  ", "%c", "fnsave  #M  ",
                  "fnstsw  #Mw "};
  FpuMemory[7] = {"fild    #Mw ", "fisttp  #Mw ", "fist    #Mw ", "fistp   #Mw ", "fbld    #Mt ", "fild    #Mq ",
                  "fbstp   #Mt ", "fistp   #Mq "};
  // The fill has to precede the loops below, which write only the valid encodings; the others stay
  // marked as no instruction.
  for (auto& e : FpuRegister)
    for (auto& t : e) t = "%c";
  auto st = [](int i) { return "st(" + std::to_string(i) + ")"; };
  for (int i = 0; i < 8; ++i) {
    const size_t u = size_t(i);
    for (int r = 0; r < 8; ++r) {
      // D8: st, st(i); the two compares take st(i) alone.
      FpuRegister[0][size_t(r * 8) + u] = Mn(Arithmetic[r]) + (r == 2 || r == 3 ? st(i) : "st, " + st(i));
    }
    FpuRegister[1][0x00 + u] = "fld     " + st(i);
    FpuRegister[1][0x08 + u] = "fxch    " + st(i);
    FpuRegister[2][0x00 + u] = "fcmovb  st, " + st(i);
    FpuRegister[2][0x08 + u] = "fcmove  st, " + st(i);
    FpuRegister[2][0x10 + u] = "fcmovbe st, " + st(i);
    FpuRegister[2][0x18 + u] = "fcmovu  st, " + st(i);
    FpuRegister[3][0x00 + u] = "fcmovnb st, " + st(i);
    FpuRegister[3][0x08 + u] = "fcmovne st, " + st(i);
    FpuRegister[3][0x10 + u] = "fcmovnbe st, " + st(i);
    FpuRegister[3][0x18 + u] = "fcmovnu st, " + st(i);
    FpuRegister[3][0x28 + u] = "fucomi  st, " + st(i);
    FpuRegister[3][0x30 + u] = "fcomi   st, " + st(i);
    FpuRegister[4][0x00 + u] = "fadd    " + st(i) + ", st";
    FpuRegister[4][0x08 + u] = "fmul    " + st(i) + ", st";
    // With st(i) as the destination the plain and reversed forms trade places against D8: DC E0 is
    // fsubr and DC E8 is fsub, and the divisions and the popping forms on DE do the same.
    FpuRegister[4][0x20 + u] = "fsubr   " + st(i) + ", st";
    FpuRegister[4][0x28 + u] = "fsub    " + st(i) + ", st";
    FpuRegister[4][0x30 + u] = "fdivr   " + st(i) + ", st";
    FpuRegister[4][0x38 + u] = "fdiv    " + st(i) + ", st";
    FpuRegister[5][0x00 + u] = "ffree   " + st(i);
    FpuRegister[5][0x10 + u] = "fst     " + st(i);
    FpuRegister[5][0x18 + u] = "fstp    " + st(i);
    FpuRegister[5][0x20 + u] = "fucom   " + st(i);
    FpuRegister[5][0x28 + u] = "fucomp  " + st(i);
    FpuRegister[6][0x00 + u] = "faddp   " + st(i) + ", st";
    FpuRegister[6][0x08 + u] = "fmulp   " + st(i) + ", st";
    FpuRegister[6][0x20 + u] = "fsubrp  " + st(i) + ", st";
    FpuRegister[6][0x28 + u] = "fsubp   " + st(i) + ", st";
    FpuRegister[6][0x30 + u] = "fdivrp  " + st(i) + ", st";
    FpuRegister[6][0x38 + u] = "fdivp   " + st(i) + ", st";
    FpuRegister[7][0x28 + u] = "fucomip st, " + st(i);
    // Aliases the processor accepts.
    FpuRegister[1][0x18 + u] = "fstp    " + st(i);
    FpuRegister[4][0x10 + u] = "fcom    " + st(i);
    FpuRegister[4][0x18 + u] = "fcomp   " + st(i);
    FpuRegister[5][0x08 + u] = "fxch    " + st(i);
    FpuRegister[6][0x10 + u] = "fcomp   " + st(i);
    FpuRegister[7][0x00 + u] = "ffreep  " + st(i);
    FpuRegister[7][0x08 + u] = "fxch    " + st(i);
    FpuRegister[7][0x10 + u] = "fstp    " + st(i);
    FpuRegister[7][0x18 + u] = "fstp    " + st(i);
    FpuRegister[7][0x30 + u] = "fcomip  st, " + st(i);
  }
  FpuRegister[1][0x10] = "fnop";
  static const char* const D9E0[32] = {"fchs",   "fabs",   "%c",    "%c",     "ftst",    "fxam",    "%c",      "%c",
                                       "fld1",   "fldl2t", "fldl2e", "fldpi", "fldlg2",  "fldln2",  "fldz",    "%c",
                                       "f2xm1",  "fyl2x",  "fptan", "fpatan", "fxtract", "fprem1",  "fdecstp", "fincstp",
                                       "fprem",  "fyl2xp1", "fsqrt", "fsincos", "frndint", "fscale", "fsin",    "fcos"};
  // These encodings use the low three bits as part of the opcode, not as a stack register. D9 E8
  // lands at 28 hex, that is i = 8, "fld1".
  for (int i = 0; i < 32; ++i) FpuRegister[1][size_t(0x20 + i)] = D9E0[i];
  FpuRegister[2][0x29] = "fucompp";
  FpuRegister[3][0x22] = "fnclex";
  FpuRegister[3][0x23] = "fninit";
  FpuRegister[6][0x19] = "fcompp";
  FpuRegister[7][0x20] = "fnstsw  ax";
}

void TTables::BuildSse() {
  // Writes all four prefix columns at once, so a row call after mmx for the same opcode replaces
  // what mmx wrote. An empty text means that no name is known for that prefix.
  auto row = [this](int op, const char* none, const char* p66, const char* f3, const char* f2) {
    Sse[size_t(op)] = {none, p66, f3, f2};
  };
  row(0x10, "movups  #Vx , #Wx ", "movupd  #Vx , #Wx ", "movss   #Vx , #Wd ", "movsd   #Vx , #Wq ");
  row(0x11, "movups  #Wx , #Vx ", "movupd  #Wx , #Vx ", "movss   #Wd , #Vx ", "movsd   #Wq , #Vx ");
  row(0x12, "@hl", "movlpd  #Vx , #Mq ", "movsldup #Vx , #Wx ", "movddup #Vx , #Wq ");
  row(0x13, "movlps  #Mq , #Vx ", "movlpd  #Mq , #Vx ", "", "");
  row(0x14, "unpcklps #Vx , #Wx ", "unpcklpd #Vx , #Wx ", "", "");
  row(0x15, "unpckhps #Vx , #Wx ", "unpckhpd #Vx , #Wx ", "", "");
  row(0x16, "@lh", "movhpd  #Vx , #Mq ", "movshdup #Vx , #Wx ", "");
  row(0x17, "movhps  #Mq , #Vx ", "movhpd  #Mq , #Vx ", "", "");
  row(0x28, "movaps  #Vx , #Wx ", "movapd  #Vx , #Wx ", "", "");
  row(0x29, "movaps  #Wx , #Vx ", "movapd  #Wx , #Vx ", "", "");
  row(0x2A, "cvtpi2ps #Vx , #Qq ", "cvtpi2pd #Vx , #Qq ", "cvtsi2ss #Vx , #Ev ", "cvtsi2sd #Vx , #Ev ");
  row(0x2B, "movntps #Mx , #Vx ", "movntpd #Mx , #Vx ", "", "");
  row(0x2C, "cvttps2pi #Pq , #Wq ", "cvttpd2pi #Pq , #Wx ", "cvttss2si #Gv , #Wd ", "cvttsd2si #Gv , #Wq ");
  row(0x2D, "cvtps2pi #Pq , #Wq ", "cvtpd2pi #Pq , #Wx ", "cvtss2si #Gv , #Wd ", "cvtsd2si #Gv , #Wq ");
  row(0x2E, "ucomiss #Vx , #Wd ", "ucomisd #Vx , #Wq ", "", "");
  row(0x2F, "comiss  #Vx , #Wd ", "comisd  #Vx , #Wq ", "", "");
  row(0x50, "movmskps #Gd , #Ux ", "movmskpd #Gd , #Ux ", "", "");
  row(0x51, "sqrtps  #Vx , #Wx ", "sqrtpd  #Vx , #Wx ", "sqrtss  #Vx , #Wd ", "sqrtsd  #Vx , #Wq ");
  row(0x52, "rsqrtps #Vx , #Wx ", "", "rsqrtss #Vx , #Wd ", "");
  row(0x53, "rcpps   #Vx , #Wx ", "", "rcpss   #Vx , #Wd ", "");
  row(0x54, "andps   #Vx , #Wx ", "andpd   #Vx , #Wx ", "", "");
  row(0x55, "andnps  #Vx , #Wx ", "andnpd  #Vx , #Wx ", "", "");
  row(0x56, "orps    #Vx , #Wx ", "orpd    #Vx , #Wx ", "", "");
  row(0x57, "xorps   #Vx , #Wx ", "xorpd   #Vx , #Wx ", "", "");
  static const char* const Arithmetic[8] = {"add", "mul", "", "", "sub", "min", "div", "max"};
  for (int i = 0; i < 8; ++i) {
    // Places 2 and 3 are 5A and 5B, conversions with irregular operands, which get rows of their
    // own after the loop.
    if (!*Arithmetic[i]) continue;
    const std::string a = Arithmetic[i];
    // The temporary strings live until the end of this statement, and row copies their text into
    // the table, so handing over their c_str() is sound.
    row(0x58 + i, (Mn((a + "ps").c_str()) + "#Vx , #Wx ").c_str(), (Mn((a + "pd").c_str()) + "#Vx , #Wx ").c_str(),
        (Mn((a + "ss").c_str()) + "#Vx , #Wd ").c_str(), (Mn((a + "sd").c_str()) + "#Vx , #Wq ").c_str());
  }
  row(0x5A, "cvtps2pd #Vx , #Wq ", "cvtpd2ps #Vx , #Wx ", "cvtss2sd #Vx , #Wd ", "cvtsd2ss #Vx , #Wq ");
  row(0x5B, "cvtdq2ps #Vx , #Wx ", "cvtps2dq #Vx , #Wx ", "cvttps2dq #Vx , #Wx ", "");
  // MMX rows: the MMX form without a prefix, the xmm form with 66.
  auto mmx = [this](int op, const char* name) {
    // The F3 and F2 columns are left empty, so those encodings come out as measured raw bytes.
    Sse[size_t(op)][0] = Mn(name) + "#Pq , #Qq ";
    Sse[size_t(op)][1] = Mn(name) + "#Vx , #Wx ";
  };
  static const char* const Row60[12] = {"punpcklbw", "punpcklwd", "punpckldq", "packsswb", "pcmpgtb",   "pcmpgtw",
                                        "pcmpgtd",   "packuswb",  "punpckhbw", "punpckhwd", "punpckhdq", "packssdw"};
  for (int i = 0; i < 12; ++i) mmx(0x60 + i, Row60[i]);
  row(0x6C, "", "punpcklqdq #Vx , #Wx ", "", "");
  row(0x6D, "", "punpckhqdq #Vx , #Wx ", "", "");
  row(0x6E, "mov@od    #Pq , #Ev ", "mov@od    #Vx , #Ev ", "", "");
  row(0x6F, "movq    #Pq , #Qq ", "movdqa  #Vx , #Wx ", "movdqu  #Vx , #Wx ", "");
  row(0x70, "pshufw  #Pq , #Qq , #Ib ", "pshufd  #Vx , #Wx , #Ib ", "pshufhw #Vx , #Wx , #Ib ",
      "pshuflw #Vx , #Wx , #Ib ");
  row(0x71, "@gh", "@gh", "", "");
  row(0x72, "@gg", "@gg", "", "");
  row(0x73, "@gi", "@gi", "", "");
  mmx(0x74, "pcmpeqb");
  mmx(0x75, "pcmpeqw");
  mmx(0x76, "pcmpeqd");
  row(0x77, "emms", "", "", "");
  row(0x7C, "", "haddpd  #Vx , #Wx ", "", "haddps  #Vx , #Wx ");
  row(0x7D, "", "hsubpd  #Vx , #Wx ", "", "hsubps  #Vx , #Wx ");
  row(0x7E, "mov@od    #Ev , #Pq ", "mov@od    #Ev , #Vx ", "movq    #Vx , #Wq ", "");
  row(0x7F, "movq    #Qq , #Pq ", "movdqa  #Wx , #Vx ", "movdqu  #Wx , #Vx ", "");
  row(0xB8, "", "", "popcnt  #Gv , #Ev ", "");
  row(0xBC, "bsf     #Gv , #Ev ", "bsf     #Gv , #Ev ", "tzcnt   #Gv , #Ev ", "bsf     #Gv , #Ev ");
  row(0xBD, "bsr     #Gv , #Ev ", "bsr     #Gv , #Ev ", "lzcnt   #Gv , #Ev ", "bsr     #Gv , #Ev ");
  row(0xC2, "cmpps   #Vx , #Wx , #Ib ", "cmppd   #Vx , #Wx , #Ib ", "cmpss   #Vx , #Wd , #Ib ",
      "cmpsd   #Vx , #Wq , #Ib ");
  row(0xC4, "pinsrw  #Pq , #Ed , #Ib ", "pinsrw  #Vx , #Ed , #Ib ", "", "");
  row(0xC5, "pextrw  #Gd , #Nq , #Ib ", "pextrw  #Gd , #Ux , #Ib ", "", "");
  row(0xC6, "shufps  #Vx , #Wx , #Ib ", "shufpd  #Vx , #Wx , #Ib ", "", "");
  row(0xD0, "", "addsubpd #Vx , #Wx ", "", "addsubps #Vx , #Wx ");
  static const char* const RowD0[48] = {
      "",        "psrlw",   "psrld",   "psrlq",   "paddq",   "pmullw",  "",       "",        // D0
      "psubusb", "psubusw", "pminub",  "pand",    "paddusb", "paddusw", "pmaxub", "pandn",   // D8
      "pavgb",   "psraw",   "psrad",   "pavgw",   "pmulhuw", "pmulhw",  "",       "",        // E0
      "psubsb",  "psubsw",  "pminsw",  "por",     "paddsb",  "paddsw",  "pmaxsw", "pxor",    // E8
      "",        "psllw",   "pslld",   "psllq",   "pmuludq", "pmaddwd", "psadbw", "",        // F0
      "psubb",   "psubw",   "psubd",   "psubq",   "paddb",   "paddw",   "paddd",  ""};       // F8
  // The gaps in RowD0 are opcodes whose two forms do not fit the mmx pattern. The rows after the
  // loop fill several of them; the others are measured only.
  for (int i = 0; i < 48; ++i)
    if (*RowD0[i]) mmx(0xD0 + i, RowD0[i]);
  row(0xD6, "", "movq    #Wq , #Vx ", "movq2dq #Vx , #Nq ", "movdq2q #Pq , #Ux ");
  row(0xD7, "pmovmskb #Gd , #Nq ", "pmovmskb #Gd , #Ux ", "", "");
  row(0xE6, "", "cvttpd2dq #Vx , #Wx ", "cvtdq2pd #Vx , #Wq ", "cvtpd2dq #Vx , #Wx ");
  row(0xE7, "movntq  #Mq , #Pq ", "movntdq #Mx , #Vx ", "", "");
  row(0xF0, "", "", "", "lddqu   #Vx , #Mx ");
  row(0xF7, "maskmovq #Pq , #Nq ", "maskmovdqu #Vx , #Ux ", "", "");
}

// Fills the maps behind 0F 38 and 0F 3A. Column 0 is the form without a prefix, column 1 the form
// with 66; F2 and F3 have no column, and crc32, the F2 case with a name, is chosen in Expand.
void TTables::BuildThreeByte() {
  auto both = [this](int op, const char* name) {
    Map38[size_t(op)][0] = Mn(name) + "#Pq , #Qq ";
    Map38[size_t(op)][1] = Mn(name) + "#Vx , #Wx ";
  };
  static const char* const Ssse3[12] = {"pshufb", "phaddw",    "phaddd", "phaddsw", "pmaddubsw", "phsubw",
                                        "phsubd", "phsubsw",   "psignb", "psignw",  "psignd",    "pmulhrsw"};
  for (int i = 0; i < 12; ++i) both(i, Ssse3[i]);
  both(0x1C, "pabsb");
  both(0x1D, "pabsw");
  both(0x1E, "pabsd");
  auto xmm = [this](int op, const char* name, const char* source = "#Wx ") {
    Map38[size_t(op)][1] = Mn(name) + "#Vx , " + source;
  };
  xmm(0x10, "pblendvb");
  xmm(0x14, "blendvps");
  xmm(0x15, "blendvpd");
  xmm(0x17, "ptest");
  static const char* const Extend[6] = {"bw", "bd", "bq", "wd", "wq", "dq"};
  // The source is narrower than the xmm register it fills, and the size word shows how much memory
  // is read: "bw" widens eight bytes to sixteen, "bd" reads four and "bq" two.
  static const char* const ExtendSource[6] = {"#Wq ", "#Wd ", "#Ww ", "#Wq ", "#Wd ", "#Wq "};
  for (int i = 0; i < 6; ++i) {
    xmm(0x20 + i, (std::string("pmovsx") + Extend[i]).c_str(), ExtendSource[i]);
    xmm(0x30 + i, (std::string("pmovzx") + Extend[i]).c_str(), ExtendSource[i]);
  }
  xmm(0x28, "pmuldq");
  xmm(0x29, "pcmpeqq");
  xmm(0x2A, "movntdqa", "#Mx ");
  xmm(0x2B, "packusdw");
  static const char* const MinMax[10] = {"pcmpgtq", "pminsb", "pminsd", "pminuw", "pminud",
                                         "pmaxsb",  "pmaxsd", "pmaxuw", "pmaxud", "pmulld"};
  // Runs from 37 to 40 hex without a gap, so the order of MinMax is the opcode order.
  for (int i = 0; i < 10; ++i) xmm(0x37 + i, MinMax[i]);
  xmm(0x41, "phminposuw");
  Map38[0xF0][0] = "movbe   #Gv , #Mv ";
  Map38[0xF1][0] = "movbe   #Mv , #Gv ";
  auto imm = [this](int op, const char* operands, const char* name) {
    Map3A[size_t(op)][1] = Mn(name) + operands;
  };
  imm(0x08, "#Vx , #Wx , #Ib ", "roundps");
  imm(0x09, "#Vx , #Wx , #Ib ", "roundpd");
  imm(0x0A, "#Vx , #Wd , #Ib ", "roundss");
  imm(0x0B, "#Vx , #Wq , #Ib ", "roundsd");
  imm(0x0C, "#Vx , #Wx , #Ib ", "blendps");
  imm(0x0D, "#Vx , #Wx , #Ib ", "blendpd");
  imm(0x0E, "#Vx , #Wx , #Ib ", "pblendw");
  imm(0x0F, "#Vx , #Wx , #Ib ", "palignr");
  Map3A[0x0F][0] = "palignr #Pq , #Qq , #Ib ";
  imm(0x14, "#Eb , #Vx , #Ib ", "pextrb");
  imm(0x15, "#Ew , #Vx , #Ib ", "pextrw");
  imm(0x16, "#Ev , #Vx , #Ib ", "pextr@od");
  imm(0x17, "#Ed , #Vx , #Ib ", "extractps");
  imm(0x20, "#Vx , #Eb , #Ib ", "pinsrb");
  imm(0x21, "#Vx , #Wd , #Ib ", "insertps");
  imm(0x22, "#Vx , #Ev , #Ib ", "pinsr@od");
  imm(0x40, "#Vx , #Wx , #Ib ", "dpps");
  imm(0x41, "#Vx , #Wx , #Ib ", "dppd");
  imm(0x44, "#Vx , #Wx , #Ib ", "pclmulqdq");
  imm(0x60, "#Vx , #Wx , #Ib ", "pcmpestrm");
  imm(0x61, "#Vx , #Wx , #Ib ", "pcmpestri");
  imm(0x62, "#Vx , #Wx , #Ib ", "pcmpistrm");
  imm(0x63, "#Vx , #Wx , #Ib ", "pcmpistri");
}

const TTables& Tables() {
  // Built on the first call, once even if several threads come together, and only read after that.
  // The object is not destroyed at exit, so a decoder may still use it then.
  static const TTables& tables = *new TTables;  // kept for the leak report at exit
  return tables;
}

// Length classes of the two-byte opcodes this decoder has no text for:
// they are measured and shown as raw bytes.
enum : uint8_t { X = 0, N = 1, M = 2, B = 4 };
// Consulted only where a template, or the prefix column in Sse, is empty. The X beside a filled
// row, such as the conditional jumps from 80 on, has no effect. M and B add up: 0F 0F takes a
// ModRM operand and then one byte. A wrong class gives a wrong length, and a caller that steps by
// it loses the start of the next instruction.
constexpr uint8_t TwoByteClass[256] = {
    M, M, M, M, X, N, N, N, N, N, X, N, X, M, N, M | B,  // 00 (0F: 3DNow suffix)
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // 10
    M, M, M, M, X, X, X, X, M, M, M, M, M, M, M, M,      // 20
    N, N, N, N, N, N, X, N, X, X, X, X, X, X, X, X,      // 30
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // 40
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // 50
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // 60
    M | B, M | B, M | B, M | B, M, M, M, N, M, M, X, X, M, M, M, M,  // 70
    X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X,      // 80
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // 90
    N, N, N, M, M | B, M, X, X, N, N, N, M, M | B, M, M, M,  // A0
    M, M, M, M, M, M, M, M, M, M, M | B, M, M, M, M, M,  // B0
    M, M, M | B, M, M | B, M | B, M | B, M, N, N, N, N, N, N, N, N,  // C0
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // D0
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // E0
    M, M, M, M, M, M, M, M, M, M, M, M, M, M, M, M,      // F0
};

const char HexDigits[] = "0123456789ABCDEF";

std::string Hex(uint64_t value, int digits) {
  std::string text(size_t(digits), '0');
  // Fills from the right, so digits that do not fit are dropped at the high end: FF8 in two digits
  // is "F8".
  for (int i = digits - 1; i >= 0; --i, value >>= 4) text[size_t(i)] = HexDigits[value & 15];
  return text;
}

// At least four digits, more as the value needs.
std::string HexAtLeast4(uint64_t value) {
  int digits = 4;
  while (digits < 16 && (value >> (digits * 4)) != 0) ++digits;
  // 1F becomes "001F" and 12345 stays "12345". The limit of 16 in the loop also keeps the shift
  // below 64, beyond which it would be undefined.
  return Hex(value, digits);
}

const char* const Registers64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                     "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
const char* const Registers32[16] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi",
                                     "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
const char* const Registers16[16] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                                     "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};
const char* const Registers8[16] = {"al",  "cl",  "dl",   "bl",   "ah",   "ch",   "dh",   "bh",
                                    "r8b", "r9b", "r10b", "r11b", "r12b", "r13b", "r14b", "r15b"};
// With a REX prefix the byte registers 4 to 7 are the low bytes of rsp, rbp, rsi and rdi instead
// of ah, ch, dh and bh.
const char* const Registers8Rex[8] = {"al", "cl", "dl", "bl", "spl", "bpl", "sil", "dil"};
const char* const Segments[8] = {"es", "cs", "ss", "ds", "fs", "gs", "", ""};
// The bracket is left open because a displacement may still follow; ModRmOperand closes it.
const char* const Base16[8] = {"[bx+si", "[bx+di", "[bp+si", "[bp+di", "[si", "[di", "[bp", "[bx"};

// Decodes one instruction and is then spent: S gathers lengths, prefixes and cached bytes that
// nothing resets. S.Length doubles as the read position, so what has been read is also the length
// reported. Join decides whether lock, rep, repne and fwait count as part of the instruction
// behind them or stand alone.
class TDecoder {
public:
  TDecoder(TDisAsm& owner, const uint8_t* code, size_t available, uintptr_t address, bool join)
      : Owner(owner), T(Tables()), Code(code), Available(available), Address(address), Join(join),
        Bits64(owner.Mode == TCpuMode::Bits64) {}

  std::string Run();
  TDisAsmState S;

private:
  uint8_t Next();
  // Looks ahead without consuming. Past the end it yields 0 and does not mark the state as
  // truncated, unlike Next.
  uint8_t Peek(size_t ahead = 0) const { return S.Length + ahead < Available ? Code[S.Length + ahead] : 0; }
  uint64_t Read(int bytes);
  int ModRmByte();
  int SibByte();
  std::string NextOneByte();
  std::string Expand(const std::string& code);
  std::string Operand(char method, char type, char fourth);
  std::string ModRmOperand(int size, char kind);
  std::string Register(int number, int size) const;
  std::string AddressText(uintptr_t valueAddress, uint64_t value);
  std::string Signed(int64_t value, int bytes) const;
  void Protect(std::string& text) const;
  int TypeSize(char type) const;
  int RegisterSize(char type) const;
  std::string Vex(uint8_t first);
  std::string MeasureRaw(uint8_t classBits);
  void SetOperandSize();
  bool MandatoryAhead() const;
  std::string Finish(std::string text);
  std::string RawBytes(size_t count) const;

  TDisAsm& Owner;
  const TTables& T;
  const uint8_t* Code;
  size_t Available;
  uintptr_t Address;
  bool Join, Bits64;
  // Kept apart from S.OperandSize because a 66 byte may turn out to select an SSE row rather than
  // a size; Expand then clears it and works the size out again.
  bool OperandPrefix = false;
  // LastOpcode supplies the register in its low three bits and the value of a REX byte;
  // SecondOpcode keeps the byte after 0F, which "@xs" needs as its row.
  uint8_t LastOpcode = 0, SecondOpcode = 0;
  // Set while a RIP-relative target waits for the length. RipOffset is where the displacement lies
  // in the instruction, so that OnAddress can be told its address.
  bool RipPending = false;
  int64_t RipDisplacement = 0;
  size_t RipOffset = 0;
};

// The one place where bytes are consumed. Past the end of the buffer or the length limit it
// returns 0 and sets Truncated; the callers may go on with that 0, since Run stops its loop and
// Finish throws the text away.
uint8_t TDecoder::Next() {
  if (S.Length >= Available || S.Length >= MaxInstructionLength) {
    S.Truncated = true;
    return 0;
  }
  return Code[S.Length++];
}

uint64_t TDecoder::Read(int bytes) {
  uint64_t value = 0;
  // Lowest byte first. The cast before the shift matters: without it the upper bytes of an 8-byte
  // immediate would be lost.
  for (int i = 0; i < bytes; ++i) value |= uint64_t(Next()) << (8 * i);
  return value;
}

int TDecoder::ModRmByte() {
  // A negative value means not read yet. A group code, a tail and two operands can all ask for the
  // ModRM byte of one instruction, and it must be consumed only once.
  if (S.ModRm < 0) S.ModRm = Next();
  return S.ModRm;
}

int TDecoder::SibByte() {
  if (S.Sib < 0) S.Sib = Next();
  return S.Sib;
}

void TDecoder::SetOperandSize() {
  // REX.W outranks the 66 prefix. Needs to run again whenever Rex or OperandPrefix changes, or the
  // types that follow the operand size use a stale value.
  S.OperandSize = (S.Rex & 8) ? 8 : OperandPrefix ? 2 : 4;
}

std::string TDecoder::NextOneByte() {
  // Overwritten after each prefix, so in the end it marks the first byte of the opcode proper; for
  // a two-byte opcode that is the 0F.
  S.OpcodeOffset = S.Length;
  const uint8_t b = Next();
  if (S.Truncated) return "";
  LastOpcode = b;
  return Bits64 ? T.One64[b] : T.One[b];
}

std::string TDecoder::Register(int number, int size) const {
  number &= 15;
  switch (size) {
    case 1:
      // Any REX byte counts, even 40 with no flag bits: 88 E0 is "mov al, ah", 40 88 E0 is "mov
      // al, spl".
      return S.Rex && number < 8 ? Registers8Rex[number] : Registers8[number];
    case 2:
      return Registers16[number];
    case 8:
      return Registers64[number];
    default:
      return Registers32[number];
  }
}

int TDecoder::TypeSize(char type) const {
  switch (type) {
    case 'b': return 1;
    case 'w': return 2;
    case 'd': return 4;
    case 'q': return 8;
    case 's': return Bits64 ? 10 : 6;
    case 't': return 10;
    case 'v': return S.OperandSize;
    case 'p': return Bits64 ? S.OperandSize + 2 : S.AddressSize + 2;
    case 'a': return S.OperandSize == 2 ? 4 : 8;
    case 'c': return S.OperandSize == 2 ? 1 : 2;
    case 'x': return 16;
    // Stack operands are eight bytes in 64-bit mode without any REX.W; only a 66 prefix makes them
    // two.
    case 'y': return Bits64 ? (S.OperandSize == 2 ? 2 : 8) : S.OperandSize;
    default: return 0;
  }
}

int TDecoder::RegisterSize(char type) const {
  const int size = TypeSize(type);
  // Sizes that no general register has, such as 0, 6 or 16, fall back to the operand size, so
  // Register is asked for 1, 2, 4 or 8.
  return size == 1 || size == 2 || size == 4 || size == 8 ? size : S.OperandSize;
}

// "+$08", "-$08"; two digits a byte.
std::string TDecoder::Signed(int64_t value, int bytes) const {
  // Negating as unsigned keeps the lowest 64-bit value defined, whose magnitude has no signed
  // form.
  const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  return std::string(value < 0 ? "-$" : "+$") + Hex(magnitude, bytes * 2);
}

// Finished text: each piece of at most 255 characters behind "^" and its
// length; a "%" in it is doubled so that the last pass leaves it alone.
void TDecoder::Protect(std::string& text) const {
  std::string escaped;
  for (char c : text) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  text.swap(escaped);
  std::string out;
  // The length travels in one character, hence pieces of 255. Doubling each "%" comes first, so
  // that the lengths count the text as it will really stand. An empty text still makes one piece
  // of length 0.
  for (size_t at = 0; at < text.size() || at == 0; at += 255) {
    const size_t n = std::min<size_t>(255, text.size() - at);
    out += '^';
    out += char(n);
    out.append(text, at, n);
    if (text.empty()) break;
  }
  text = out;
}

std::string TDecoder::AddressText(uintptr_t valueAddress, uint64_t value) {
  std::string text = "$" + HexAtLeast4(value);
  // The hook gets the text before it is protected, so whatever the text holds afterwards passes as
  // finished and no character in it is read as a code.
  if (Owner.OnAddress) Owner.OnAddress(Owner.UserData, valueAddress, uintptr_t(value), text);
  Protect(text);
  return text;
}

// Reads ModRM, SIB and displacement in that order and returns the operand; kind chooses the
// register file for the register form. MeasureRaw and Vex call it only to consume those bytes.
std::string TDecoder::ModRmOperand(int size, char kind) {
  const int m = ModRmByte();
  const int mod = m >> 6, rm = m & 7;
  const int rexB = (S.Rex & 1) ? 8 : 0, rexX = (S.Rex & 2) ? 8 : 0;
  if (mod == 3) {
    // There are eight MMX registers, so REX.B is left out here though it extends the other two
    // kinds.
    if (kind == 'm') return "MM" + std::to_string(rm);
    if (kind == 'x') return "xmm" + std::to_string(rm | rexB);
    return Register(rm | rexB, size);
  }
  S.MemorySize = size;
  // The size word cannot be settled yet, because a later operand may make it needless. "%s" and a
  // letter hold its place, the letter being 'A' plus the size: 'C' is 2, "word ptr ".
  std::string text = "%s";
  text += char('A' + size);
  if (S.SegmentOverride) text += std::string(S.OverrideText) + ":";
  // A register operand expanded afterwards clears the flag again. So 88 (Eb, Gb) shows no size
  // word before its memory operand, while 8A (Gb, Eb) does. Size 4 leaves the flag as it was.
  if (size != 4 && size != 0) S.ShowSize = true;
  if (S.AddressSize == 2) {
    // In 16-bit addressing this slot would be a bare [bp] but means a 16-bit address instead;
    // "[bp" from Base16 is reached only with a displacement.
    if (mod == 0 && rm == 6) {
      const size_t at = S.Length;
      return text + "[" + AddressText(Address + at, Read(2)) + "]";
    }
    text += Base16[rm];
    if (mod == 1) text += Signed(int8_t(Read(1)), 1);
    if (mod == 2) {
      const size_t at = S.Length;
      text += "+" + AddressText(Address + at, Read(2));
    }
    return text + "]";
  }
  const int width = S.AddressSize;
  auto absolute = [this](uint64_t value) -> uint64_t {
    // A 4-byte address is sign-extended in 64-bit addressing: F0000000 hex stands for
    // FFFFFFFFF0000000.
    return Bits64 && S.AddressSize == 8 ? uint64_t(int64_t(int32_t(uint32_t(value)))) : value;
  };
  if (rm == 4) {
    const int sib = SibByte();
    const int base = (sib & 7) | rexB, index = ((sib >> 3) & 7) | rexX, scale = sib >> 6;
    // Tests the three bits of the SIB byte, not base with REX.B added: r13 shares the encoding,
    // and without a displacement mode both mean a 4-byte address and no base.
    if ((sib & 7) == 5 && mod == 0) {
      const size_t at = S.Length;
      text += "[" + AddressText(Address + at, absolute(Read(4)));
    } else {
      S.BaseRegister = base;
      text += "[" + Register(base, width);
    }
    // Index 4 means none, compared after REX.X has been added: with it the number is 12 and r12 is
    // a real index.
    if (index != 4) {
      S.IndexRegister = index;
      text += "+" + Register(index, width);
      if (scale) text += scale == 1 ? "*2" : scale == 2 ? "*4" : "*8";
    }
  } else if (mod == 0 && rm == 5) {
    const size_t at = S.Length;
    const uint64_t value = Read(4);
    if (Bits64) {
      // In 64-bit mode this form counts from the end of the instruction, and an immediate may
      // still follow. The marker stands in for the target until Finish knows the length. In 32-bit
      // mode the same bits are a plain address.
      S.RipRelative = true;
      S.DisplacementOffset = at;
      RipPending = true;
      RipDisplacement = int32_t(uint32_t(value));
      RipOffset = at;
      return text + "[" + RipMarker + "]";
    }
    return text + "[" + AddressText(Address + at, value) + "]";
  } else {
    S.BaseRegister = rm | rexB;
    text += "[" + Register(rm | rexB, width);
  }
  if (mod == 1) text += Signed(int8_t(Read(1)), 1);
  if (mod == 2) {
    const size_t at = S.Length;
    const uint64_t value = Read(4);
    // In 64-bit mode the displacement is shown signed; in 32-bit mode it goes through AddressText,
    // so that OnAddress sees it.
    if (Bits64) text += Signed(int32_t(uint32_t(value)), 4);
    else text += "+" + AddressText(Address + at, value);
  }
  return text + "]";
}

// Expands one "#" code: type gives the size, method the place the operand comes from. The methods
// that name a register clear S.ShowSize, as the register already tells the size, and a blank type
// does the same. Texts handed to a hook are protected before they are returned.
std::string TDecoder::Operand(char method, char type, char fourth) {
  const int size = TypeSize(type);
  if (type == ' ') S.ShowSize = false;
  const int rexR = (S.Rex & 4) ? 8 : 0, rexB = (S.Rex & 1) ? 8 : 0;
  auto reg = [this] { return (ModRmByte() >> 3) & 7; };
  switch (method) {
    case 'A': {
      if (type != 'p') return "???";
      const size_t at = S.Length;
      const uint64_t offset = Read(S.OperandSize == 2 ? 2 : 4);
      // The offset comes first in the bytes. The selector is not shown but has to be consumed, or
      // the length would be two short.
      Read(2);  // the selector
      std::string text = S.SegmentOverride ? std::string(S.OverrideText) + ":" : "";
      if (S.AddressSize == 2) return text + "$" + Hex(offset, 4);
      return text + AddressText(Address + at, offset);
    }
    case 'C':
    case 'D':
    case 'T':
      if (type != 'd') return "???";
      S.ShowSize = false;
      return std::string(1, method) + std::to_string(reg() | rexR);
    case 'E':
    case 'M':
    case 'R':
      return ModRmOperand(size == 0 && type != ' ' ? S.OperandSize : size, 'g');
    case 'G':
      S.ShowSize = false;
      return Register(reg() | rexR, RegisterSize(type));
    case 'H':
    case 'I': {
      // Apart from the "q" form an immediate has at most four bytes, also when the operand has
      // eight. Under REX.W, 81 therefore reads four bytes, and B8 reads eight.
      const int bytes = fourth == 'q' ? S.OperandSize : type == 'v' || type == 'y' ? std::min(S.OperandSize, 4) : size;
      const size_t at = S.Length;
      const uint64_t value = Read(bytes);
      S.ImmediateSize = size_t(bytes);
      std::string text;
      if (method == 'I') {
        text = "$" + Hex(value, bytes * 2);
      } else {
        const int shift = 64 - 8 * bytes;
        // Shifting the value to the top and back extends its sign: for one byte shift is 56, and
        // FF becomes -1, shown as "-$01".
        text = Signed(shift ? int64_t(value << shift) >> shift : int64_t(value), bytes);
      }
      if (Owner.OnImmediate) Owner.OnImmediate(Owner.UserData, Address + at, bytes, text, method == 'H');
      Protect(text);
      return text;
    }
    case 'J': {
      // In 64-bit mode a near jump keeps its four bytes even behind a 66 prefix; in 32-bit mode
      // that prefix cuts them to two.
      const int bytes = type == 'b' ? 1 : Bits64 || S.OperandSize != 2 ? 4 : 2;
      const size_t at = S.Length;
      const uint64_t raw = Read(bytes);
      const int shift = 64 - 8 * bytes;
      const int64_t displacement = int64_t(raw << shift) >> shift;
      S.DisplacementOffset = at;
      (bytes == 1 ? S.ShortJump : S.NearRelative) = true;
      S.ImmediateSize = size_t(bytes);
      // Counts from the end of the instruction, which has been reached here because a relative
      // displacement is its last field. E8 FB FF FF FF at 1000 hex has displacement -5, so the
      // target is 1000 + 5 - 5 = 1000.
      uintptr_t target = Address + S.Length + uintptr_t(displacement);
      if (!Bits64) target &= 0xFFFFFFFFu;
      std::string text = Signed(displacement, bytes);
      if (fourth == 'j' && Owner.OnJumpTarget) Owner.OnJumpTarget(Owner.UserData, Address + at, target, text);
      if (fourth == 'c' && Owner.OnCallTarget) Owner.OnCallTarget(Owner.UserData, Address + at, target, text);
      Protect(text);
      return text;
    }
    case 'O': {
      std::string text = "%s";
      text += char('A' + size);
      if (S.SegmentOverride) text += std::string(S.OverrideText) + ":";
      const size_t at = S.Length;
      if (S.AddressSize == 2) return text + "[$" + Hex(Read(2), 4) + "]";
      std::string offset = "[" + AddressText(Address + at, Read(Bits64 ? S.AddressSize : 4)) + "]";
      if (Owner.OnMemoryOperand) {
        S.MemorySize = size;
        Owner.OnMemoryOperand(Owner.UserData, S, size, offset);
        Protect(offset);
      }
      return text + offset;
    }
    case 'P':
      S.ShowSize = false;
      return "MM" + std::to_string(reg());
    case 'Q':
      return ModRmOperand(size, 'm');
    case 'N':
      ModRmByte();
      return "MM" + std::to_string(S.ModRm & 7);
    case 'S': {
      S.ShowSize = false;
      return Segments[reg()];
    }
    case 'V':
      S.ShowSize = false;
      return "xmm" + std::to_string(reg() | rexR);
    case 'W':
      return ModRmOperand(size, 'x');
    case 'U':
      ModRmByte();
      return "xmm" + std::to_string((S.ModRm & 7) | rexB);
    case 'Z':
      // The register number sits in the opcode itself: 41 50 has 50 & 7 = 0 and REX.B adds 8, so
      // it pushes r8.
      return Register((LastOpcode & 7) | rexB, RegisterSize(type));
    default:
      return "";
  }
}

// Whether a 0F opcode follows the rep or repne byte (after further
// prefixes): then the byte selects the instruction.
bool TDecoder::MandatoryAhead() const {
  // F3 0F 10 and F3 48 0F 2A are single instructions picked by the F3, while F3 A5 is a rep in
  // front of movs. Only peeks, so the read position stays right behind the prefix whatever the
  // answer is.
  for (size_t ahead = 0; ahead < MaxInstructionLength; ++ahead) {
    const uint8_t b = Peek(ahead);
    if (b == 0x0F) return S.Length + ahead < Available;
    const bool prefix = b == 0x66 || b == 0x67 || b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 ||
                        b == 0x65 || (Bits64 && b >= 0x40 && b <= 0x4F);
    if (!prefix) return false;
  }
  return false;
}

// VEX (C4, C5) and EVEX (62): measured, shown as raw bytes. In 32-bit mode
// these are les, lds and bound unless the next byte reads as a register form.
std::string TDecoder::Vex(uint8_t first) {
  // In 32-bit mode les, lds and bound accept memory only, so a next byte of C0 or above cannot be
  // their ModRM and marks the newer prefix instead.
  if (!Bits64 && (Peek() & 0xC0) != 0xC0) {
    if (first == 0x62) return "bound   #Gv , #Ma ";
    const std::string mnemonic = first == 0xC4 ? "les     #Gv , #Mp " : "lds     #Gv , #Mp ";
    return Join ? mnemonic : "%c " + mnemonic;
  }
  unsigned map = 1;
  // The payload is one byte after C5, two after C4 and three after 62. C5 has no room for an
  // opcode map and implies map 1. C5 F8 77 thus reads F8 as payload and 77 as the opcode, without
  // an operand, three bytes in all.
  if (first == 0xC5) {
    Next();
  } else if (first == 0xC4) {
    map = Next() & 0x1F;
    Next();
  } else {
    map = Next() & 0x07;
    Next();
    Next();
  }
  const uint8_t opcode = Next();
  // Length is all that is wanted here: in map 1 these opcodes end in an immediate byte, in map 3
  // every one is taken to.
  const bool map1Immediate = (opcode >= 0x70 && opcode <= 0x73) || opcode == 0xC2 || (opcode >= 0xC4 && opcode <= 0xC6);
  if (!(map == 1 && opcode == 0x77 && first != 0x62)) ModRmOperand(4, 'g');  // vzeroupper/vzeroall have none
  if (map == 3 || (map == 1 && map1Immediate)) Next();
  // The operand text was thrown away, so there is no marker to replace; left set, the flag would
  // make Finish report an address for an instruction shown as raw bytes.
  RipPending = false;
  if (map == 0 || map > 7) return "%c";
  return first == 0x62 ? "%r evex" : "%r vex";
}

// An opcode known by its length only.
std::string TDecoder::MeasureRaw(uint8_t classBits) {
  if (classBits == X) return "%c";
  // Called for the bytes it consumes; its text is dropped. The immediate byte has to be read after
  // it, since it lies behind the displacement.
  if (classBits & M) ModRmOperand(4, 'g');
  if (classBits & B) Next();
  RipPending = false;
  return "%r";
}

// Replaces one three-character "@" code. The result may itself hold codes, which Run scans next;
// this is how prefixes chain, each recording its effect in S and returning the template of the
// next byte. An unknown code yields an empty text and disappears.
std::string TDecoder::Expand(const std::string& code) {
  const char kind = code[1], what = code[2];
  switch (kind) {
    case 'c':
      if (what == '2') {
        const uint8_t b = Next();
        SecondOpcode = LastOpcode = b;  // bswap takes its register from this byte
        if (S.Truncated) return "";
        if (T.Two[b].empty()) return MeasureRaw(TwoByteClass[b]);
        return T.Two[b];
      }
      if (what == '8') {  // 0F C7 /1: cmpxchg8b, cmpxchg16b with REX.W
        return S.Rex & 8 ? "cmpxchg16b #Mx " : "cmpxchg8b #Mq ";
      }
      if (what >= 'a' && what <= 'h') {
        const int m = ModRmByte();
        const size_t escape = size_t(what - 'a');
        // C0 is the lowest ModRM byte of the register form, so the whole byte less C0 indexes the
        // 64 entries.
        return m < 0xC0 ? T.FpuMemory[escape][size_t((m >> 3) & 7)] : T.FpuRegister[escape][size_t(m - 0xC0)];
      }
      break;
    case 'g':
      if (what >= 'a' && what <= 'p') return T.Groups[size_t(what - 'a')][size_t((ModRmByte() >> 3) & 7)];
      break;
    case 'h':
      if (what >= '1' && what <= '4') return T.Tails[size_t(what - '1')][size_t((ModRmByte() >> 3) & 7)];
      if (what == 'l') return (ModRmByte() >= 0xC0 ? "movhlps #Vx , #Ux " : "movlps  #Vx , #Mq ");
      break;
    case 'l':
      if (what == 'h') return (ModRmByte() >= 0xC0 ? "movlhps #Vx , #Ux " : "movhps  #Vx , #Mq ");
      if (what == 'k') {  // lock
        // When joined, the prefix counts towards the instruction behind it. Otherwise "lock" is a
        // result of its own and the next call has to start behind it.
        if (Join) return NextOneByte();
        return "lock";
      }
      break;
    case 'p': {
      const char* text = what == 'c' ? "cs" : what == 'd' ? "ds" : what == 'e' ? "es" : what == 'f' ? "fs" : what == 'g' ? "gs" : "ss";
      S.SegmentOverride = true;
      // Three bytes are the two letters and the closing zero.
      std::memcpy(S.OverrideText, text, 3);
      // REX works only directly before the opcode, so a prefix behind it cancels it, and the
      // operand size has to be worked out anew.
      S.Rex = 0;
      SetOperandSize();
      return NextOneByte();
    }
    case 's':
      // Sets only the flag; SetOperandSize below turns it into a size, once Rex has been cleared.
      if (what == 'o') OperandPrefix = true;
      else S.AddressSize = Bits64 ? 4 : 2;
      S.Rex = 0;
      SetOperandSize();
      return NextOneByte();
    case 'r':  // REX
      S.Rex = LastOpcode;
      SetOperandSize();
      return NextOneByte();
    case 'e':
      // The code is only "@ea"; the "x" of "@eax" is plain text behind it. With operand sizes 2, 4
      // and 8 the whole reads ax, eax and rax.
      return (S.OperandSize == 2 ? "" : S.OperandSize == 8 ? "r" : "e") + std::string(1, what);
    case 'o': {
      // The index chooses the letter: 66 A5 gives "movsw", A5 "movsd" and 48 A5 "movsq".
      const int index = S.OperandSize == 2 ? 0 : S.OperandSize == 4 ? 1 : 2;
      if (what == '2') return std::string(1, "bwd"[index]);
      if (what == '4') return std::string(1, "wdq"[index]);
      if (what == '8') return std::string(1, "dqo"[index]);
      if (what == 'd') return S.Rex & 8 ? "q" : "d";  // movd or movq, pextrd or pextrq
      break;
    }
    case 'm':
      S.ShowSize = true;
      return "";
    case 'f': {  // F2, F3
      const uint8_t prefix = what == '2' ? 0xF2 : 0xF3;
      // Shown as a line of its own when no 0F opcode follows, as with F3 A5. When joined, or when
      // the byte selects the instruction, decoding goes on and the prefix is remembered for "@xs"
      // and the other codes that ask for it.
      if (Join || MandatoryAhead()) {
        S.MandatoryPrefix = prefix;
        return NextOneByte();
      }
      if (prefix == 0xF3 && Peek() == 0x90) {
        Next();
        return "pause";
      }
      return prefix == 0xF2 ? "repne" : "rep";
    }
    case 'w':  // fwait; the length decoder joins it with an x87 instruction after it
      // Only an x87 escape byte is joined; in front of anything else the wait stands alone in both
      // modes.
      if (Join && Peek() >= 0xD8 && Peek() <= 0xDF && S.Length < Available) return NextOneByte();
      return "wait";
    case 'x': {  // the row a mandatory prefix selects
      const auto& row = T.Sse[SecondOpcode];
      int column = 0;
      // F3 and F2 outrank 66, which then keeps its meaning as a size: 66 F3 0F B8 is popcnt on
      // 16-bit registers.
      if (S.MandatoryPrefix == 0xF3) column = 2;
      else if (S.MandatoryPrefix == 0xF2) column = 3;
      else if (OperandPrefix) column = 1;
      if (column == 1) {  // the 66 byte selected the row: no operand-size change
        S.MandatoryPrefix = 0x66;
        OperandPrefix = false;
        SetOperandSize();
      }
      if (row[size_t(column)].empty()) return MeasureRaw(TwoByteClass[SecondOpcode]);
      return row[size_t(column)];
    }
    case 'q':  // the register of an MMX or SSE shift by an immediate
      if (what == 'N') return S.MandatoryPrefix == 0x66 ? "#Ux , " : "#Nq , ";
      break;
    case 't': {  // 0F 38 and 0F 3A
      const uint8_t b = Next();
      if (S.Truncated) return "";
      // Comes before the table because the same opcodes without F2 are movbe, which the map would
      // return.
      if (what == '8' && (b == 0xF0 || b == 0xF1) && S.MandatoryPrefix == 0xF2)
        return b == 0xF0 ? "crc32   #Gd , #Eb " : "crc32   #Gd , #Ev ";
      const bool p66 = OperandPrefix;
      const std::string& entry = (what == '8' ? T.Map38 : T.Map3A)[b][p66 ? 1 : 0];
      if (!entry.empty() && S.MandatoryPrefix != 0xF2 && S.MandatoryPrefix != 0xF3) {
        if (p66) {
          S.MandatoryPrefix = 0x66;
          OperandPrefix = false;
          SetOperandSize();
        }
        return entry;
      }
      // Either no name is known or an F2 or F3 prefix rules the entry out. Behind 38 a ModRM
      // operand follows; behind 3A an immediate byte comes after it.
      return MeasureRaw(what == '8' ? M : M | B);
    }
    case 'v':
      return Vex(LastOpcode);
    case 'n':  // 90: nop, or xchg with r8 under REX.B
      // 90 is the xchg of eax with itself and does nothing; REX.B makes the other register r8, and
      // it becomes a real exchange.
      if (S.Rex & 1) return "xchg    #Zv , @eax";
      return "nop";
    case 'y':
      if (what == '1') return S.OperandSize == 2 ? "cbw" : S.OperandSize == 8 ? "cdqe" : "cwde";
      return S.OperandSize == 2 ? "cwd" : S.OperandSize == 8 ? "cqo" : "cdq";
    case '0':  // 0F 01: system group, or a register-form instruction
      if (what == '1') {
        const int m = ModRmByte();
        if (m < 0xC0) return T.Groups['l' - 'a'][size_t((m >> 3) & 7)];
        switch (m) {
          case 0xC8: return "monitor";
          case 0xC9: return "mwait";
          case 0xCA: return "clac";
          case 0xCB: return "stac";
          case 0xD0: return "xgetbv";
          case 0xD1: return "xsetbv";
          case 0xD5: return "xend";
          case 0xD6: return "xtest";
          case 0xEE: return "rdpkru";
          case 0xEF: return "wrpkru";
          case 0xF8: return "swapgs";
          case 0xF9: return "rdtscp";
          // smsw and lmsw, fields 4 and 6, accept a register, so their group entries also serve
          // above C0. The other unnamed register forms are shown raw without being called invalid.
          default: return ((m >> 3) & 7) == 4 || ((m >> 3) & 7) == 6 ? T.Groups['l' - 'a'][size_t((m >> 3) & 7)] : "%r";
        }
      }
      break;
    case 'a':  // 0F AE
      if (what == 'e') {
        const int m = ModRmByte();
        const int reg = (m >> 3) & 7;
        if (m < 0xC0) return T.Groups['n' - 'a'][size_t(reg)];
        // F3 turns the register forms of fields 0 to 3 into the FS and GS base instructions;
        // without it they have no name here.
        if (S.MandatoryPrefix == 0xF3 && reg <= 3) {
          static const char* const Bases[4] = {"rdfsbase #Rv ", "rdgsbase #Rv ", "wrfsbase #Rv ", "wrgsbase #Rv "};
          return Bases[reg];
        }
        if (reg == 5) return "lfence";
        if (reg == 6) return "mfence";
        if (reg == 7) return "sfence";
        return "%r";
      }
      break;
    case 'b':  // 0F 1E: endbr64, endbr32, or a hint nop
      if (what == 'n') {
        // ModRmByte has to be the first test on the byte, as it fills the S.ModRm that the rest
        // reads. Without F3 the byte is not read here, and the "#Ev " of the nop consumes it.
        if (S.MandatoryPrefix == 0xF3 && ModRmByte() >= 0xFA && S.ModRm <= 0xFB) return S.ModRm == 0xFA ? "endbr64" : "endbr32";
        return "nop     #Ev ";
      }
      break;
    default:
      break;
  }
  return "";
}

std::string TDecoder::RawBytes(size_t count) const {
  std::string text = "DB      $" + Hex(Code[0], 2);
  for (size_t i = 1; i < count; ++i) text += ", $" + Hex(Code[i], 2);
  return text;
}

std::string TDecoder::Finish(std::string text) {
  // The instruction ran past the bytes at hand, so the partial text is dropped for the bytes that
  // were read: E8 01 alone gives "DB      $E8, $01  //". The length is at least 1, so a caller
  // that steps by it moves on.
  if (S.Truncated) {
    S.Length = std::min(S.Length, Available);
    if (S.Length == 0 && Available > 0) S.Length = 1;
    S.Invalid = true;
    return RawBytes(S.Length) + "  //";
  }
  if (RipPending) {
    // Only now is S.Length final, with any immediate counted. C7 05 with displacement 10 hex and a
    // 4-byte immediate is ten bytes long, so at 1000 hex the target is 1000 + A + 10 = 101A.
    const uintptr_t target = Address + S.Length + uintptr_t(RipDisplacement);
    std::string address = "$" + HexAtLeast4(target);
    if (Owner.OnAddress) Owner.OnAddress(Owner.UserData, Address + RipOffset, target, address);
    std::string escaped;
    // Run is over, so no "^" marking is needed, but the pass below still reads "%" and each one
    // has to be doubled.
    for (char c : address) {
      escaped += c;
      if (c == '%') escaped += '%';
    }
    address.swap(escaped);
    // Goes on behind the inserted text, so a marker character inside that text cannot start
    // another replacement.
    for (size_t at = text.find(RipMarker); at != std::string::npos; at = text.find(RipMarker, at + address.size()))
      text.replace(at, 1, address);
  }
  static const char* const SizeWords[17] = {"byte ptr ", "byte ptr ", "word ptr ", "byte ptr ", "dword ptr ", "byte ptr ",
                                            "", "byte ptr ", "qword ptr ", "byte ptr ", "tbyte ptr ", "byte ptr ",
                                            "byte ptr ", "byte ptr ", "byte ptr ", "byte ptr ", "xmmword ptr "};
  std::string out;
  out.reserve(text.size() + 16);
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c != '%' || at + 1 >= text.size()) {
      out += c;
      continue;
    }
    const char code = text[at + 1];
    if (code == 's' && at + 2 < text.size()) {
      const int size = text[at + 2] - 'A';
      // By now S.ShowSize reflects all the operands, whichever was written last. The words are
      // indexed by size in bytes; the 6-byte entry is empty, so such an operand shows none.
      if (S.ShowSize) out += size >= 0 && size <= 16 ? SizeWords[size] : "byte ptr ";
      at += 2;
    } else if (code == '%') {
      out += '%';
      ++at;
    } else if (code == 'c' || code == 'r') {
      // "%c" and "%r" both show the bytes, but only "%c" declares them invalid. The text behind
      // either stays as a comment after the "//".
      if (code == 'c') S.Invalid = true;
      if (S.Length == 0) S.Length = 1;
      out += RawBytes(S.Length) + "  //";
      ++at;
    } else {
      out += c;
    }
  }
  return out;
}

// Sets the default sizes, which the prefixes then change, and expands the template in place. A "#"
// code needs its fourth character even at the very end of a template: "#Ev" without the blank
// would fail the length test and stay in the text.
std::string TDecoder::Run() {
  SetOperandSize();
  S.AddressSize = Bits64 ? 8 : 4;
  std::string text = NextOneByte();
  // Expand the codes in place; inserted templates are scanned again,
  // operand texts are finished and skipped.
  for (size_t at = 0; at < text.size() && !S.Truncated;) {
    const char c = text[at];
    if (c == '^' && at + 1 < text.size()) {
      const size_t n = static_cast<unsigned char>(text[at + 1]);
      text.erase(at, 2);
      at += n;
    } else if (c == '#' && at + 3 < text.size()) {
      const std::string operand = Operand(text[at + 1], text[at + 2], text[at + 3]);
      // The blank of the code goes with it: "#Ev , #Gv " becomes "eax, ecx".
      text.replace(at, 4, operand);
      // Skip the finished operand, unprotecting as we go.
      for (size_t end = at + operand.size(); at < end;) {
        if (text[at] == '^') {
          const size_t n = static_cast<unsigned char>(text[at + 1]);
          text.erase(at, 2);
          // The two marking characters are gone, so the end of the operand moves with them;
          // otherwise the skip would run into the template text behind it.
          end -= 2;
          at += n;
        } else {
          ++at;
        }
      }
    } else if (c == '@' && at + 2 < text.size()) {
      const std::string code = text.substr(at, 3);
      // The position stays where it is, so that codes in the inserted template are expanded in
      // their turn.
      text.replace(at, 3, Expand(code));
    } else {
      ++at;
    }
  }
  return Finish(text);
}

}  // namespace

void TDisAsm::Disassemble(uintptr_t address, size_t& length, std::string& text) {
  // Reads the memory of this process at address and takes up to 15 bytes there to be readable,
  // which the caller has to ensure.
  Disassemble(reinterpret_cast<const uint8_t*>(address), MaxInstructionLength, address, length, text);
}

void TDisAsm::Disassemble(const uint8_t* code, size_t available, uintptr_t address, size_t& length, std::string& text) {
  if (!code || available == 0) {
    // Without bytes the length is 0, so a loop that steps by it has to stop on this. With at least
    // one byte the length is 1 or more.
    Current = TDisAsmState();
    Current.Truncated = Current.Invalid = true;
    length = 0;
    text.clear();
    return;
  }
  TDecoder decoder(*this, code, available, address, false);
  text = decoder.Run();
  // Copied only after Run, so a hook called during the decoding does not find this instruction's
  // state in Current.
  Current = decoder.S;
  length = Current.Length;
}

void TDisAsm::Measure(const uint8_t* code, size_t available, TDisAsmState& state) {
  if (!code || available == 0) {
    state = TDisAsmState();
    state.Truncated = state.Invalid = true;
    return;
  }
  // A fresh object with the same Mode keeps the caller's hooks out of the measuring and leaves
  // Current untouched. Address 0 will do, since the state holds offsets within the instruction,
  // and the text is not used.
  TDisAsm quiet(Mode);
  TDecoder decoder(quiet, code, available, 0, true);
  decoder.Run();
  state = decoder.S;
}

}  // namespace crashreport
