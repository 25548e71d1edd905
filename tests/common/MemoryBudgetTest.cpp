// The memory a square-size computation may take: the process's address
// space limit counts (a program run under `ulimit -v` refuses what passes
// it instead of dying of a failed allocation), and sizes read as a user
// reads them.
#include "MemoryBudget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

uint64_t VirtualSize() {
  std::ifstream in("/proc/self/statm");
  uint64_t pages = 0;
  in >> pages;
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

TEST(MemoryBudget, TheAddressSpaceLimitBoundsWhatIsFree) {
  // The sanitizers reserve terabytes of address space.
  if (Sanitized) GTEST_SKIP();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  const uint64_t room = 256u << 20;
  rlimit lowered = saved;
  lowered.rlim_cur = VirtualSize() + room;
  if (saved.rlim_max != RLIM_INFINITY && lowered.rlim_cur > saved.rlim_max) GTEST_SKIP();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  const uint64_t available = AvailableMemoryBytes();
  const bool fits = MemoryAllows(room / 2), passes = MemoryAllows(room * 2);
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_LE(available, room);
  EXPECT_GT(available, room / 2);
  EXPECT_TRUE(fits);
  EXPECT_FALSE(passes);
}

TEST(MemoryBudget, AnOverrideStandsForTheMachine) {
  const std::optional<uint64_t> old = SetAvailableMemoryOverride(1000);
  EXPECT_EQ(AvailableMemoryBytes(), 1000u);
  EXPECT_TRUE(MemoryAllows(1000));
  EXPECT_FALSE(MemoryAllows(1001));
  SetAvailableMemoryOverride(old);
  EXPECT_NE(AvailableMemoryBytes(), 1000u);
}

TEST(MemoryBudget, SizesAndSaturatedMatrices) {
  struct TCase {
    uint64_t Bytes;
    const char* Text;
  };
  for (const TCase& c : {TCase{0, "0 bytes"}, TCase{999, "999 bytes"}, TCase{1000, "1.0 kB"}, TCase{11808, "11.8 kB"},
                         TCase{512000000, "512 MB"}, TCase{28800000000, "28.8 GB"}, TCase{UINT64_MAX, "18.4 EB"}})
    EXPECT_EQ(MemorySizeText(c.Bytes), c.Text) << c.Bytes;
  EXPECT_EQ(MatrixBytes(60000, 60000), 28800000000u);
  EXPECT_EQ(MatrixBytes(UINT64_MAX / 4, 4), UINT64_MAX);
  EXPECT_EQ(MatrixBytes(0, UINT64_MAX), 0u);
}

}  // namespace
