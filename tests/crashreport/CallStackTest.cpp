// The stack scan: call forms before return addresses, the entries a scan
// adds and the post-filter, on hand-made code bytes and stacks and on this
// program's own calls.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unwind.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "snapshot/CallStack.h"

using namespace crashreport;

namespace {

// Code bytes on a readable page, the return address at offset 512.
class TCodePage {
public:
  TCodePage() {
    Page = static_cast<uint8_t*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    std::memset(Page, 0x90, 4096);
  }
  ~TCodePage() { ::munmap(Page, 4096); }
  // Puts bytes so that they end at the return address.
  uintptr_t Place(const std::vector<uint8_t>& bytes) {
    std::memset(Page, 0x90, 4096);
    std::memcpy(Page + ReturnOffset - bytes.size(), bytes.data(), bytes.size());
    return reinterpret_cast<uintptr_t>(Page) + ReturnOffset;
  }
  static constexpr size_t ReturnOffset = 512;
  uint8_t* Page;
};

__attribute__((noinline)) uintptr_t ReturnAddressOfThisCall() {
  return reinterpret_cast<uintptr_t>(__builtin_return_address(0));
}

__attribute__((noinline)) uintptr_t CallDirectly() {
  const uintptr_t address = ReturnAddressOfThisCall();
  asm volatile("" ::: "memory");  // keeps the call a call, not a jump
  return address;
}

uintptr_t (*volatile IndirectTarget)() = ReturnAddressOfThisCall;
__attribute__((noinline)) uintptr_t CallIndirectly() {
  const uintptr_t address = IndirectTarget();
  asm volatile("" ::: "memory");
  return address;
}

// Located entries: kind 4, a procedure named after the address.
void LocateEverything(TDeroroStackEntry& entry) {
  entry.Kind = ekLine;
  entry.ProcedureName = std::to_string(entry.Address);
  entry.LineOffset = 1;
}

class ScopedLocator {
public:
  explicit ScopedLocator(TLocator locator) { SetLocator(std::move(locator)); }
  ~ScopedLocator() { SetLocator(LocateByExports); }
};

TTraceParameters Over(const std::vector<uintptr_t>& stack, uintptr_t first = 0) {
  TTraceParameters p;
  p.FirstAddress = first;
  p.StackStart = reinterpret_cast<uintptr_t>(stack.data());
  p.StackEnd = p.StackStart + (stack.size() - 1) * sizeof(uintptr_t);
  p.ThreadId = 7;
  return p;
}

}  // namespace

TEST(CallStack, CallFormsBeforeAReturnAddress) {
  TCodePage code;
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    size_t Length;  // 0: no call
  };
  const TCase cases[] = {
      {"call rel32", {0xE8, 0x00, 0xFF, 0xFF, 0xFF}, 5},
      {"call rax", {0xFF, 0xD0}, 2},
      {"call r11", {0x41, 0xFF, 0xD3}, 3},
      {"call [rax]", {0xFF, 0x10}, 2},
      {"call [rax+8]", {0xFF, 0x50, 0x08}, 3},
      {"call [rsp]", {0xFF, 0x14, 0x24}, 3},
      {"call [rsp+8]", {0xFF, 0x54, 0x24, 0x08}, 4},
      {"call [rax+0x100]", {0xFF, 0x90, 0x00, 0x01, 0x00, 0x00}, 6},
      {"call [rsp+0x100]", {0xFF, 0x94, 0x24, 0x00, 0x01, 0x00, 0x00}, 7},
      {"call [rax*8+0x100]", {0xFF, 0x14, 0xC5, 0x00, 0x01, 0x00, 0x00}, 7},
      {"call [rip-0x100]", {0xFF, 0x15, 0x00, 0xFF, 0xFF, 0xFF}, 6},
      {"call [rip+far]: no readable cell", {0xFF, 0x15, 0x00, 0xFF, 0xFF, 0x7F}, 0},
      {"call rel32 to nowhere", {0xE8, 0x00, 0x00, 0x00, 0x7F}, 0},
      {"jmp rax is no call", {0xFF, 0xE0}, 0},
      {"no call", {0x48, 0x89, 0xC3}, 0},
  };
  for (const TCase& c : cases) {
    const uintptr_t ret = code.Place(c.Bytes);
    uintptr_t target = 1;
    EXPECT_EQ(CallStart(ret, &target), c.Length ? ret - c.Length : 0) << c.Name;
    EXPECT_EQ(target, c.Bytes[0] == 0xE8 && c.Length ? ret - 256 : 0) << c.Name;
  }
  EXPECT_EQ(CallStart(0), 0u);
  EXPECT_EQ(CallStart(16), 0u);
}

TEST(CallStack, CallsOfThisProgram) {
  for (uintptr_t ret : {CallDirectly(), CallIndirectly()}) {
    const uintptr_t start = CallStart(ret);
    ASSERT_NE(start, 0u);
    const auto* first = reinterpret_cast<const uint8_t*>(start);
    EXPECT_TRUE(*first == 0xE8 || *first == 0xFF || (*first >= 0x40 && *first <= 0x4F));
    EXPECT_LE(ret - start, 8u);
  }
}

TEST(CallStack, ScanOfAStack) {
  const uintptr_t direct = CallDirectly();
  uintptr_t target = 0;
  const uintptr_t directCall = CallStart(direct, &target);
  const std::vector<uintptr_t> stack = {0, direct, 12345, reinterpret_cast<uintptr_t>(&CallDirectly), 0};
  // The exception address comes first with kind 4; a direct call adds the
  // called routine and the call; a word into code not behind a call adds nothing.
  auto list = BuildStack(Over(stack, 0x1000));
  ASSERT_EQ(list->Count(), 3);
  EXPECT_TRUE((*list)[0].ExceptionAddress);
  EXPECT_EQ((*list)[0].Kind, ekLine);
  EXPECT_EQ((*list)[0].Address, 0x1000u);
  EXPECT_EQ((*list)[1].Address, target);
  EXPECT_EQ((*list)[2].Address, directCall);
  EXPECT_EQ((*list)[2].ThreadId, 7);
  EXPECT_EQ((*list)[2].Kind, ekModule);  // this program exports nothing
  // An end below the start: only the exception address.
  TTraceParameters backwards = Over(stack, 0x1000);
  std::swap(backwards.StackStart, backwards.StackEnd);
  EXPECT_EQ(BuildStack(backwards)->Count(), 1);
  // An unreadable range adds nothing and does not fault.
  TTraceParameters nowhere;
  nowhere.StackStart = 0x1000;
  nowhere.StackEnd = 0x5000;
  EXPECT_EQ(BuildStack(nowhere)->Count(), 0);
}

TEST(CallStack, PostFilterHidesRepeatsAndStaleAddresses) {
  ScopedLocator locator(LocateEverything);
  const uintptr_t indirect = CallIndirectly();
  const uintptr_t call = CallStart(indirect);
  // The same return address twice in a row (recursion or a stale copy):
  // the first is hidden.
  auto list = BuildStack(Over({indirect, indirect}));
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ((*list)[0].Kind, ekNone);
  EXPECT_EQ((*list)[1].Kind, ekLine);
  EXPECT_EQ((*list)[1].Address, call);
}

TEST(CallStack, TheExceptionEntryStaysWhenAStaleCopyOfItsAddressFollows) {
  // Seen with a throw from a thread: the throw's return address lay again
  // further up the stack, and the exception's own first row was hidden.
  TDeroroStackList list;
  for (const uintptr_t address : {uintptr_t(0x1010), uintptr_t(0x2020), uintptr_t(0x1010)}) {
    auto entry = std::make_unique<TDeroroStackEntry>();
    entry->Kind = ekLine;
    entry->Address = address;
    entry->ProcedureName = address == 0x1010 ? "Thrower" : "Other";
    entry->LineOffset = 1;
    entry->ExceptionAddress = list.Count() == 0;
    list.Add(std::move(entry));
  }
  PostFilter(list, 0);
  EXPECT_EQ(list[0].Kind, ekLine);
  EXPECT_EQ(list[1].Kind, ekLine);
  EXPECT_EQ(list[2].Kind, ekNone);
}

TEST(CallStack, StaleEntriesBetweenAProcedureStartAndItsCaller) {
  // A direct call adds the callee's start (offset 0) right before the call.
  // Nearer the stack top lies the line the callee was running; return
  // addresses found between the two are stale and go. Another thread's
  // entries close the range.
  struct TRow {
    const char* Procedure;
    uint32_t Offset;
    pid_t Thread;
    bool Hidden;
  };
  struct TCase {
    const char* Name;
    std::vector<TRow> Rows;  // list order: deepest first
  };
  const TCase cases[] = {
      {"stale between", {{"Callee", 2, 1, false}, {"Old1", 3, 1, true}, {"Old2", 0, 1, true}, {"Callee", 0, 1, false}}},
      {"another thread closes", {{"Callee", 2, 2, false}, {"Old1", 3, 1, false}, {"Callee", 0, 1, false}}},
      {"no running line", {{"Old1", 3, 1, false}, {"Callee", 0, 1, false}}},
      {"adjacent", {{"Callee", 2, 1, false}, {"Callee", 0, 1, false}}},
  };
  for (const TCase& c : cases) {
    TDeroroStackList list;
    uintptr_t address = 0x100;
    for (const TRow& row : c.Rows) {
      auto entry = std::make_unique<TDeroroStackEntry>();
      entry->Kind = ekLine;
      entry->ProcedureName = row.Procedure;
      entry->LineOffset = row.Offset;
      entry->ThreadId = row.Thread;
      entry->Address = address += 0x10;
      list.Add(std::move(entry));
    }
    PostFilter(list, 0);
    for (int i = 0; i < list.Count(); ++i)
      EXPECT_EQ(list[i].Kind == ekNone, c.Rows[size_t(i)].Hidden) << c.Name << " " << c.Rows[size_t(i)].Procedure;
  }
}

TEST(CallStack, AFullListTakesExactlyOneMore) {
  TDeroroStackList list;
  for (int i = 0; i < MaxStackEntries - 1; ++i) ASSERT_TRUE(list.Add(std::make_unique<TDeroroStackEntry>()));
  const uintptr_t direct = CallDirectly();
  Trace(list, Over({direct, direct, direct}, 0x1000));
  EXPECT_EQ(list.Count(), MaxStackEntries);
  EXPECT_FALSE(list.Add(std::make_unique<TDeroroStackEntry>()));
}

TEST(CallStack, ExportsLocateLibraryCode) {
  TDeroroStackEntry entry;
  entry.Address = reinterpret_cast<uintptr_t>(&::munmap) + 1;
  LocateByExports(entry);
  ASSERT_TRUE(entry.Module);
  EXPECT_EQ(entry.Kind, ekProcedure);
  EXPECT_EQ(entry.ProcedureName, "munmap");
  EXPECT_EQ(entry.ClassName, "");
  TDeroroStackEntry nowhere;
  nowhere.Address = 0x10;
  LocateByExports(nowhere);
  EXPECT_EQ(nowhere.Kind, ekNone);
  EXPECT_EQ(nowhere.Module, nullptr);
}

// Calls in the forms compilers emit on x86-64, each as a small routine with
// unwind information, so the unwinder walks through them as through
// compiled code: through r11 (REX), through [r12+8] (REX, SIB), through
// [r15+0x100] (REX, 32-bit displacement), through [r13+r14*8] (two REX
// bits, SIB with an 8-bit displacement) and through a RIP-relative cell.
asm(R"(
    .text
    .p2align 4
    .type CallStackFormR11, @function
CallStackFormR11:
    .cfi_startproc
    sub $8, %rsp
    .cfi_def_cfa_offset 16
    mov %rdi, %r11
CallStackFormR11Call:
    call *%r11
    add $8, %rsp
    .cfi_def_cfa_offset 8
    ret
    .cfi_endproc
    .size CallStackFormR11, .-CallStackFormR11

    .p2align 4
    .type CallStackFormR12, @function
CallStackFormR12:
    .cfi_startproc
    push %r12
    .cfi_def_cfa_offset 16
    .cfi_offset %r12, -16
    lea -8(%rdi), %r12
CallStackFormR12Call:
    call *8(%r12)
    pop %r12
    .cfi_def_cfa_offset 8
    ret
    .cfi_endproc
    .size CallStackFormR12, .-CallStackFormR12

    .p2align 4
    .type CallStackFormR15, @function
CallStackFormR15:
    .cfi_startproc
    push %r15
    .cfi_def_cfa_offset 16
    .cfi_offset %r15, -16
    lea -0x100(%rdi), %r15
CallStackFormR15Call:
    call *0x100(%r15)
    pop %r15
    .cfi_def_cfa_offset 8
    ret
    .cfi_endproc
    .size CallStackFormR15, .-CallStackFormR15

    .p2align 4
    .type CallStackFormSib, @function
CallStackFormSib:
    .cfi_startproc
    push %r13
    .cfi_def_cfa_offset 16
    .cfi_offset %r13, -16
    push %r14
    .cfi_def_cfa_offset 24
    .cfi_offset %r14, -24
    sub $8, %rsp
    .cfi_def_cfa_offset 32
    mov %rdi, %r13
    mov %rsi, %r14
CallStackFormSibCall:
    call *(%r13,%r14,8)
    add $8, %rsp
    .cfi_def_cfa_offset 24
    pop %r14
    .cfi_def_cfa_offset 16
    pop %r13
    .cfi_def_cfa_offset 8
    ret
    .cfi_endproc
    .size CallStackFormSib, .-CallStackFormSib

    .p2align 4
    .type CallStackFormRip, @function
CallStackFormRip:
    .cfi_startproc
    sub $8, %rsp
    .cfi_def_cfa_offset 16
    mov %rdi, CallStackFormCell(%rip)
CallStackFormRipCall:
    call *CallStackFormCell(%rip)
    add $8, %rsp
    .cfi_def_cfa_offset 8
    ret
    .cfi_endproc
    .size CallStackFormRip, .-CallStackFormRip

    .data
    .p2align 3
CallStackFormCell:
    .quad 0
    .text
)");

extern "C" {
void CallStackFormR11(void (*next)());
void CallStackFormR12(void (**cell)());
void CallStackFormR15(void (**cell)());
void CallStackFormSib(void (**table)(), long index);
void CallStackFormRip(void (*next)());
// The call instructions themselves.
extern const uint8_t CallStackFormR11Call[], CallStackFormR12Call[], CallStackFormR15Call[], CallStackFormSibCall[],
    CallStackFormRipCall[];
}

namespace {

struct TUnwound {
  uintptr_t Start = 0, End = 0;    // the scanned range; it ends at the test's own frame
  std::vector<uintptr_t> Ips, Cfas;  // as the unwinder sees the frames, innermost first
  std::vector<uintptr_t> Returns;   // return addresses whose slots lie in the scanned range
  std::unique_ptr<TDeroroStackList> Scanned;
};
TUnwound* Unwound = nullptr;

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* data) {
  auto& unwound = *static_cast<TUnwound*>(data);
  if (_Unwind_GetCFA(context) >= unwound.End) return _URC_END_OF_STACK;
  unwound.Ips.push_back(_Unwind_GetIP(context));
  unwound.Cfas.push_back(_Unwind_GetCFA(context));
  return _URC_NO_REASON;
}

__attribute__((noinline)) void CaptureFrames() {
  // A sanitizer's qsort calls the comparator again to check the order: the
  // first call's frames are the ones compared.
  if (Unwound->Scanned) return;
  volatile char here = 0;
  Unwound->Start = reinterpret_cast<uintptr_t>(&here);
  _Unwind_Backtrace(CollectFrame, Unwound);
  // A frame's return address lies just below its CFA (the first one, of
  // this routine's own call of the unwinder, below the range). The scan
  // reads at most MaxTracedStack bytes, which instrumented frames can fill
  // before the test's frame is reached.
  for (size_t k = 1; k < Unwound->Ips.size(); ++k)
    if (Unwound->Cfas[k] - sizeof(uintptr_t) <= Unwound->Start + MaxTracedStack) Unwound->Returns.push_back(Unwound->Ips[k]);
  TTraceParameters p;
  p.StackStart = Unwound->Start;
  p.StackEnd = Unwound->End;
  p.ThreadId = 7;
  Unwound->Scanned = BuildStack(p);
  asm volatile("" ::: "memory");
}
__attribute__((noinline)) void ThroughRip() {
  CallStackFormRip(CaptureFrames);
  asm volatile("" ::: "memory");
}
void (*SibTable[2])() = {nullptr, ThroughRip};
__attribute__((noinline)) void ThroughSib() {
  CallStackFormSib(SibTable, 1);
  asm volatile("" ::: "memory");
}
void (*R15Cell)() = ThroughSib;
__attribute__((noinline)) void ThroughR15() {
  CallStackFormR15(&R15Cell);
  asm volatile("" ::: "memory");
}
void (*R12Cell)() = ThroughR15;
__attribute__((noinline)) void ThroughR12() {
  CallStackFormR12(&R12Cell);
  asm volatile("" ::: "memory");
}
// Called by the C library's qsort: its own call form, and the program's
// call of qsort through the PLT.
int CompareThroughR11(const void* a, const void* b) {
  CallStackFormR11(ThroughR12);
  return *static_cast<const int*>(a) - *static_cast<const int*>(b);
}

}  // namespace

// Every frame the unwinder walks between the scan's start and end is in the
// scanned list, whatever call form made it.
TEST(CallStack, EveryFrameTheUnwinderFindsIsScanned) {
  ScopedLocator locator(LocateEverything);
  TUnwound unwound;
  unwound.End = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  Unwound = &unwound;
  int pair[2] = {2, 1};
  std::qsort(pair, 2, sizeof(int), CompareThroughR11);
  Unwound = nullptr;
  ASSERT_TRUE(unwound.Scanned);
  // qsort, the comparator, the five call forms and the routines between.
  EXPECT_GE(unwound.Returns.size(), 11u);
  for (const uintptr_t ret : unwound.Returns) {
    const uintptr_t call = CallStart(ret);
    EXPECT_NE(call, 0u) << std::hex << "no call before " << ret;
    bool found = false;
    int hidden = 0;
    for (int i = 0; i < unwound.Scanned->Count(); ++i) {
      found = found || ((*unwound.Scanned)[i].Address == call && (*unwound.Scanned)[i].Kind != ekNone);
      hidden += (*unwound.Scanned)[i].Address == call && (*unwound.Scanned)[i].Kind == ekNone;
    }
    Dl_info info{};
    ::dladdr(reinterpret_cast<void*>(call), &info);
    EXPECT_TRUE(found) << std::hex << "the call at " << call << " is missing; hidden " << hidden << " in "
                       << (info.dli_sname ? info.dli_sname : "?");
  }
  // Each call form's entry starts at its instruction, REX prefix included.
  for (const uint8_t* call : {CallStackFormR11Call, CallStackFormR12Call, CallStackFormR15Call, CallStackFormSibCall,
                              CallStackFormRipCall}) {
    bool found = false;
    for (int i = 0; i < unwound.Scanned->Count(); ++i)
      found = found || (*unwound.Scanned)[i].Address == reinterpret_cast<uintptr_t>(call);
    EXPECT_TRUE(found) << std::hex << "no entry at " << reinterpret_cast<uintptr_t>(call);
  }
}
