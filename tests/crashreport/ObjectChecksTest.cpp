// Safe reads and object checks on memory in every state: each question is
// answered without a signal (a SIGSEGV would end this test program).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

#include "Exceptions.h"
#include "TempPath.h"
#include "capture/SafeMemory.h"
#include "snapshot/ObjectChecks.h"

using namespace crashreport;

namespace {

constexpr size_t Page = 4096;

struct TPlainRecord {
  int A = 1, B = 2;
};
struct TBase {
  virtual ~TBase() = default;
  int Value = 7;
};
struct TDerived : TBase {};
struct TOther {
  virtual ~TOther() = default;
};
struct TBoth : TOther, std::runtime_error {
  TBoth() : std::runtime_error("both") {}
};
struct EQuillFault : EQuillError {
  EQuillFault() : EQuillError("fault") {}
};

}  // namespace

namespace elsewhere {
// A class of the same name in another module is the same class by name.
struct EAbort : std::exception {};
}  // namespace elsewhere

// Two pages: the first readable, the second not.
class SafeMemoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    Block = static_cast<char*>(::mmap(nullptr, 2 * Page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(Block, MAP_FAILED);
    std::memset(Block, 0xAB, Page);
    ::mprotect(Block + Page, Page, PROT_NONE);
  }
  void TearDown() override { ::munmap(Block, 2 * Page); }
  char* Block = nullptr;
};

TEST_F(SafeMemoryTest, ReadableBytesStopsAtTheFirstBadPage) {
  EXPECT_EQ(ReadableBytes(Block + Page - 10, 100), 10u);
  EXPECT_TRUE(IsReadable(Block, Page));
  EXPECT_FALSE(IsReadable(Block + 1, Page));
  EXPECT_EQ(ReadableBytes(Block + Page, 1), 0u);
  EXPECT_EQ(ReadableBytes(nullptr, 8), 0u);
  EXPECT_EQ(ReadableBytes(reinterpret_cast<void*>(uintptr_t(-8)), 64), 0u);
  char copy[32];
  EXPECT_EQ(SafeRead(Block + Page - 16, copy, sizeof copy), 16u);
  EXPECT_EQ(static_cast<unsigned char>(copy[15]), 0xAB);
}

TEST_F(SafeMemoryTest, MappingsFollowTheProcess) {
  EXPECT_TRUE(IsReadable(Block, 8));  // the cache now knows this block
  ::munmap(Block, 2 * Page);
  EXPECT_FALSE(IsReadable(Block, 8));
  // A mapping made after the cache was read is readable at once.
  Block = static_cast<char*>(::mmap(nullptr, 2 * Page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  EXPECT_TRUE(IsReadable(Block, 2 * Page));
}

TEST_F(SafeMemoryTest, FollowJumpThunk) {
  // jmp [rip+disp32] at the start of the block, its cell 0x40 further on.
  unsigned char jump[6] = {0xFF, 0x25, 0x3A, 0x00, 0x00, 0x00};
  std::memcpy(Block, jump, sizeof jump);
  const uintptr_t target = 0x123456789A;
  std::memcpy(Block + 0x40, &target, sizeof target);
  EXPECT_EQ(FollowJumpThunk(Block), reinterpret_cast<const void*>(target));
  // Other code, a cell out of reach, and bytes at the end of readable memory stay.
  EXPECT_EQ(FollowJumpThunk(Block + 1), Block + 1);
  const int32_t far = 0x7FFFFFF0;
  std::memcpy(Block + 2, &far, 4);
  EXPECT_EQ(FollowJumpThunk(Block), Block);
  EXPECT_EQ(FollowJumpThunk(Block + Page - 4), Block + Page - 4);
}

TEST_F(SafeMemoryTest, ObjectsInEveryState) {
  TDerived live;
  EXPECT_TRUE(IsValidObject(&live));
  EXPECT_EQ(SafeClassName(&live), "(anonymous namespace)::TDerived");
  EXPECT_TRUE(ObjectInheritsFromName(&live, "TBase"));
  EXPECT_FALSE(ObjectInheritsFromName(&live, "TOther"));

  // Built in the block, destroyed, its memory handed out again: the first
  // word is now the allocator's, not a vtable.
  auto* placed = new (Block) TDerived;
  EXPECT_TRUE(IsValidObject(placed));
  placed->~TDerived();
  const uintptr_t heapWord = reinterpret_cast<uintptr_t>(Block + 64);
  std::memcpy(Block, &heapWord, sizeof heapWord);
  EXPECT_FALSE(IsValidObject(Block));
  EXPECT_EQ(SafeClassName(Block), "");
  // Reused by an object of another class: that class.
  new (Block) TOther;
  EXPECT_EQ(SafeClassName(Block), "(anonymous namespace)::TOther");

  TPlainRecord plain;
  const void* bad[] = {nullptr,
                       &plain,
                       reinterpret_cast<char*>(&live) + 1,  // misaligned
                       Block + Page,                        // protected
                       reinterpret_cast<void*>(uintptr_t(0x10)),
                       reinterpret_cast<const void*>(&::getpid)};  // code
  for (const void* p : bad) {
    EXPECT_FALSE(IsValidObject(p)) << p;
    EXPECT_EQ(SafeClassName(p), "") << p;
    EXPECT_FALSE(ObjectInheritsFromName(p, "TBase")) << p;
  }
  ::munmap(Block, 2 * Page);
  EXPECT_FALSE(IsValidObject(Block));
  Block = static_cast<char*>(::mmap(nullptr, 2 * Page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
}

TEST(ObjectChecks, ClassesAndAncestryByName) {
  EXPECT_TRUE(IsValidClass(&typeid(TDerived)));
  EXPECT_FALSE(IsValidClass(&typeid(int)));  // not a class
  EXPECT_FALSE(IsValidClass(nullptr));
  TBoth both;
  EQuillFault fault;
  struct TCase {
    const void* Object;
    const char* Name;
    bool Expected;
  };
  const TCase cases[] = {
      {&both, " exception ", true},  // std::exception, trimmed, any case, through a second base
      {&both, "std::runtime_error", true},
      {&both, "TOther", true},
      {&both, "logic_error", false},
      {&fault, "EQuillError", true},
      {&fault, "Exception", true},
      {&fault, "", false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ObjectInheritsFromName(c.Object, c.Name), c.Expected) << c.Name;
    EXPECT_EQ(ObjectInheritsFromNameUnchecked(c.Object, c.Name), c.Expected) << c.Name;
  }
  EXPECT_TRUE(ObjectInheritsFrom(&fault, typeid(std::runtime_error)));
  EXPECT_TRUE(ObjectInheritsFromAny(&both, {&typeid(std::logic_error), &typeid(TOther)}));
  EXPECT_FALSE(ObjectInheritsFromAny(&both, {&typeid(std::logic_error)}));
}

TEST(ObjectChecks, ReportableExceptions) {
  EAbort abort;
  elsewhere::EAbort foreignAbort;
  EQuillFault fault;
  TPlainRecord plain;
  EXPECT_FALSE(IsReportableException(&abort));
  EXPECT_FALSE(IsReportableException(&foreignAbort));
  EXPECT_TRUE(IsReportableException(&fault));
  EXPECT_FALSE(IsReportableException(&plain));
  RecordObjectClass(&fault, 42);
  uintptr_t value = 0;
  EXPECT_EQ(RecordedObjectClass(&value), "(anonymous namespace)::EQuillFault");
  EXPECT_EQ(value, 42u);
}

TEST(ObjectChecks, ThreadsProcessAndFiles) {
  const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
  EXPECT_TRUE(HandleIsValid(self));
  EXPECT_TRUE(IsThreadAlive(self));
  EXPECT_FALSE(HandleIsValid(0));
  EXPECT_FALSE(IsThreadAlive(0x3FFFFFFF));
  int local = 0;
  const uintptr_t base = CurrentStackBase();
  EXPECT_GT(base, reinterpret_cast<uintptr_t>(&local));
  EXPECT_LT(base - reinterpret_cast<uintptr_t>(&local), size_t(64) << 20);
  for (auto [version, compatible] : std::vector<std::pair<int, bool>>{{6100, true}, {6200, true}, {6099, false},
                                                                      {6201, false}})
    EXPECT_EQ(IsCompatibleEmbeddedVersion(version), compatible) << version;
  const auto file = TempTestPath("readonly.dlf");
  std::ofstream(file) << "x";
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  EXPECT_TRUE(DeleteFileForced(file));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(DeleteFileForced(file));
  EXPECT_EQ(HtmlEscape("a&b \"c\" 'd' <e>  f\r\ng"),
            "a&amp;b &quot;c&quot; &#039;d&#039; &lt;e&gt;&nbsp;&nbsp;f<br>\r\ng");
  EXPECT_TRUE(IsPrintableShortString(""));
  EXPECT_FALSE(IsPrintableShortString("a\tb"));
}
