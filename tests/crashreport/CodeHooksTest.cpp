// Import (GOT), inline and virtual-method hooks, and their undoing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "CodeHooks.h"

using namespace crashreport;

// The tests redirect calls in three ways, through a library's import slot, a function's first
// bytes and an entry of a virtual table, and check that the replacement is reached and that
// undoing the hook brings the old behaviour back. The inline replacements call on through
// trampoline pointers, which a test has to fill after HookProcedure returns and before it calls
// the hooked function. The targets return small known numbers, so a result tells which path ran.
extern "C" int HookLibraryPid();
extern "C" int HookShortJump(int value);
extern "C" int HookRipLoad();
extern "C" int HookValue;
int HookValue = 77;

// Functions whose first bytes a hook displaces: a short conditional jump
// out of the displaced bytes, and a RIP-relative load.
asm(R"(
  .text
  .globl HookShortJump
  .type HookShortJump, @function
HookShortJump:
  test %edi, %edi
  jz 1f
  mov $1, %eax
  ret
1:
  mov $2, %eax
  ret
  .size HookShortJump, .-HookShortJump
  .globl HookRipLoad
  .type HookRipLoad, @function
HookRipLoad:
  mov HookValue(%rip), %eax
  add $0, %eax
  ret
  .size HookRipLoad, .-HookRipLoad
)");

namespace {

pid_t FakePid() { return 4242; }

int (*ShortJumpTrampoline)(int) = nullptr;
// Adding 100 proves that both the replacement and the displaced code ran: 0 gives 100 + 2 = 102,
// and 5 gives 100 + 1 = 101.
int ShortJumpReplacement(int value) { return 100 + ShortJumpTrampoline(value); }
int (*RipLoadTrampoline)() = nullptr;
int RipLoadReplacement() { return 1000 + RipLoadTrampoline(); }

}  // namespace

TEST(CodeHooks, ImportSlotsOfALibrary) {
  const pid_t pid = ::getpid();
  EXPECT_EQ(HookLibraryPid(), pid);
  void* real = nullptr;
  ASSERT_TRUE(HookImport({"libCrashHookLibrary.so"}, "getpid", reinterpret_cast<void*>(&FakePid), &real, false));
  EXPECT_EQ(real, dlsym(RTLD_DEFAULT, "getpid"));
  EXPECT_EQ(HookLibraryPid(), 4242);
  EXPECT_EQ(::getpid(), pid);  // the program's own slot is untouched
  UnhookImports();
  EXPECT_EQ(HookLibraryPid(), pid);
  // A module that does not import it.
  EXPECT_THROW(HookImport({"libCrashHookLibrary.so"}, "fork", reinterpret_cast<void*>(&FakePid), &real, false), EHookingError);
  // With true as the last argument a missing import is a false result instead of an exception; the
  // next call throws EProcNull even so.
  EXPECT_FALSE(HookImport({"libCrashHookLibrary.so"}, "fork", reinterpret_cast<void*>(&FakePid), &real, true));
  EXPECT_THROW(HookImport({}, "no_such_function_anywhere", nullptr, &real, true), EProcNull);
}

TEST(CodeHooks, InlineHooksRelocateWhatTheyDisplace) {
  // The function is 16 bytes long (2 + 2 + 5 + 1 + 5 + 1), so the comparison covers all of it.
  uint8_t before[16], after[16];
  std::memcpy(before, reinterpret_cast<void*>(&HookShortJump), sizeof before);
  void* trampoline = HookProcedure(reinterpret_cast<void*>(&HookShortJump), reinterpret_cast<void*>(&ShortJumpReplacement),
                                   "HookShortJump");
  ShortJumpTrampoline = reinterpret_cast<int (*)(int)>(trampoline);
  EXPECT_EQ(HookShortJump(0), 102);  // the short jump still reaches its destination
  EXPECT_EQ(HookShortJump(5), 101);
  // Hooking the same function again hands back the existing trampoline, so the stored pointer
  // stays valid and one unhooking is enough.
  EXPECT_EQ(HookProcedure(reinterpret_cast<void*>(&HookShortJump), reinterpret_cast<void*>(&ShortJumpReplacement), "again"),
            trampoline);
  EXPECT_TRUE(UnhookProcedure(reinterpret_cast<void*>(&HookShortJump)));
  std::memcpy(after, reinterpret_cast<void*>(&HookShortJump), sizeof after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  EXPECT_EQ(HookShortJump(0), 2);
  EXPECT_FALSE(UnhookProcedure(reinterpret_cast<void*>(&HookShortJump)));

  RipLoadTrampoline = reinterpret_cast<int (*)()>(
      HookProcedure(reinterpret_cast<void*>(&HookRipLoad), reinterpret_cast<void*>(&RipLoadReplacement), "HookRipLoad"));
  // The value changes after hooking: a copy taken at that time would give 1077, not 1005.
  HookValue = 5;
  EXPECT_EQ(HookRipLoad(), 1005);  // the load still reads the variable
  // The trampoline's address identifies the hook as well as the target's does.
  EXPECT_TRUE(UnhookProcedure(reinterpret_cast<void*>(RipLoadTrampoline)));
  EXPECT_EQ(HookRipLoad(), 5);
  EXPECT_THROW(HookProcedure(nullptr, nullptr, "nothing"), EProcNull);
}

// Outside an anonymous namespace, so calls are not devirtualised.
struct THookedShape {
  virtual ~THookedShape() = default;
  virtual int Sides() const { return 3; }
};
namespace {
// The explicit pointer takes the place of the member function's implicit this.
int FourSides(const THookedShape*) { return 4; }
}  // namespace

TEST(CodeHooks, VirtualSlotHookedTwiceReturnsTheFirstPreviousMethod) {
  THookedShape shape;
  THookedShape* volatile object = &shape;
  void** vtable = *reinterpret_cast<void***>(object);
  const size_t slot = 2;  // after the two destructors
  void* original = vtable[slot];
  EXPECT_EQ(HookVirtualMethod(vtable, slot, reinterpret_cast<void*>(&FourSides)), original);
  EXPECT_EQ(object->Sides(), 4);
  // The slot now holds FourSides, so getting the original back shows that the first saved method
  // is kept and not overwritten.
  EXPECT_EQ(HookVirtualMethod(vtable, slot, reinterpret_cast<void*>(&FourSides)), original);
  EXPECT_TRUE(UnhookVirtualMethod(vtable, slot));
  EXPECT_EQ(vtable[slot], original);
  EXPECT_EQ(object->Sides(), 3);
  EXPECT_FALSE(UnhookVirtualMethod(vtable, slot));
}
