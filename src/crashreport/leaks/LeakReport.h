#pragma once
// The leak checker's report side: what the replaced memory manager
// (LeakChecker.cpp, linked into debug builds only) hands to the reporter.
//
// - ReportLeaks: the blocks still live at the end of the program, in the
//   order they were allocated, are filtered (the known one-time blocks of
//   the libraries and of the reporter itself), cut to the first
//   MaxReportedLeaks, merged (same allocation place, size and class) and
//   reported as one EMemoryLeak through the normal handling, without
//   events (the program's objects are gone by then).
// - ReportMemoryError: an overrun or a second release, found while a
//   block is freed, reported at once. It never throws: it is called from
//   operator delete, which is noexcept.
//
// Both allocate; the memory manager calls them with its own lock free.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Exceptions.h"

namespace crashreport {

// The leak report, and the base of the reporter's memory errors.
class EMemoryLeak : public EQuillError {
public:
  using EQuillError::EQuillError;
};
// A block released twice.
class EMultiFree : public EMemoryLeak {
public:
  using EMemoryLeak::EMemoryLeak;
};
// The bytes behind (or just in front of) a block were overwritten.
class EMemoryOverrun : public EMemoryLeak {
public:
  using EMemoryLeak::EMemoryLeak;
};

// Leak options (the byte of the embedded data's plain header).
constexpr uint8_t LeakCheckingActive = 0x01;
constexpr uint8_t LeakMergeSons = 0x02;
constexpr uint8_t LeakIgnoreKnown = 0x04;
constexpr uint8_t LeakFreeAfterReport = 0x08;
constexpr uint8_t LeakReportErrors = 0x10;

// Words of each of a block's two allocation stacks.
constexpr int LeakStackDepth = 35;
// At most this many leaks reach the report.
constexpr int MaxReportedLeaks = 1025;

// One live block as the memory manager recorded it. RawStack: the stack
// words above the allocation (the first is the allocation's return
// address); FrameStack: the return addresses of the frame-pointer chain.
// Unused words are 0.
struct TLeakBlock {
  const void* Address = nullptr;
  size_t Size = 0;
  uintptr_t RawStack[LeakStackDepth] = {};
  uintptr_t FrameStack[LeakStackDepth] = {};
};

// The leak options of a program file: byte 14 of its embedded section
// (0 without one, or for data older than version 6000).
uint8_t ReadLeakOptions(const std::string& fileName);

// Reports the leaks among blocks (allocation order) when the reporter is
// started. Returns the addresses of the blocks that reached the report
// (those the options may free afterwards). Never throws.
std::vector<const void*> ReportLeaks(const std::vector<TLeakBlock>& blocks, uint8_t options) noexcept;

enum class TMemoryError { Overrun, MultiFree };
// returnAddress: behind the call of operator delete; stackPosition: the
// stack of the code that called it. When the reporter is not started, one
// line goes to standard error instead.
void ReportMemoryError(TMemoryError error, const void* block, uintptr_t returnAddress,
                       uintptr_t stackPosition) noexcept;

// The grouping of the report, for tests: leaks as (class, size, count,
// first allocation place) after filtering, cutting and merging.
struct TLeakGroup {
  std::string ClassName;  // "Data" for a block that holds no object
  size_t Size = 0;        // all merged blocks together
  uint32_t Count = 0;
  std::vector<uintptr_t> Stack;  // call addresses, allocation place first
  std::vector<const void*> Blocks;
};
std::vector<TLeakGroup> GroupLeaks(const std::vector<TLeakBlock>& blocks, uint8_t options);

}  // namespace crashreport
