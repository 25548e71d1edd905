// The leak-checking memory manager of debug builds: every form of operator
// new and delete is replaced here (linking this object is what turns it
// on; the sanitizer builds never link it, their allocator is their own).
//
// A checked block is [header][the program's bytes][guard]. The header
// (a multiple of 16 bytes, so the program's bytes keep malloc's alignment)
// holds the two allocation stacks and a guard word just in front of the
// program's bytes; the guard behind them catches overruns. Which blocks
// are ours is told by a hash set of live addresses, never by reading in
// front of a pointer we do not know: a block allocated before checking
// began, or while it was off, is simply handed to free. Freed blocks wait
// in a small quarantine and their addresses stay in a second set, so a
// second release is recognised (and never passed on) even after the
// memory was reused elsewhere. The sets and the quarantine live in
// mmap'ed memory: nothing here allocates through operator new.
//
// Checking starts from the reporter's start-up (before the program's
// static initialisers) when the program's embedded leak options say so;
// the report runs in the atexit handler registered then, the last one to
// run of those that can see the program's blocks.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "leaks/LeakReport.h"

namespace crashreport {
namespace {

constexpr uint32_t CheckValue = 0x100FAB10;

struct alignas(16) TBlockHeader {
  uintptr_t RawStack[LeakStackDepth];
  uintptr_t FrameStack[LeakStackDepth];
  uint32_t Reserved;
  uint32_t Check;  // just in front of the program's bytes
};
static_assert(sizeof(TBlockHeader) % 16 == 0, "the program's bytes keep malloc's alignment");
constexpr size_t HeaderSize = sizeof(TBlockHeader);
constexpr size_t GuardSize = 8;

// ---- the lock ---------------------------------------------------------------

pthread_mutex_t Lock = PTHREAD_MUTEX_INITIALIZER;
// The calling thread holds the lock: what it allocates must not take it.
thread_local bool HoldsLock = false;
struct THold {
  THold() {
    pthread_mutex_lock(&Lock);
    HoldsLock = true;
  }
  ~THold() {
    HoldsLock = false;
    pthread_mutex_unlock(&Lock);
  }
  THold(const THold&) = delete;
  THold& operator=(const THold&) = delete;
};

// ---- raw memory ---------------------------------------------------------------

void* MapPages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// Open addressing with linear probing; 0 is the empty key. Deletion
// shifts the following entries back, so there are no tombstones.
template <typename TValue>
class TAddressTable {
public:
  struct TSlot {
    uintptr_t Key;
    TValue Value;
  };

  size_t Count() const { return FCount; }

  TSlot* Find(uintptr_t key) {
    if (!FSlots) return nullptr;
    for (size_t i = Home(key);; i = (i + 1) & FMask) {
      if (FSlots[i].Key == key) return &FSlots[i];
      if (FSlots[i].Key == 0) return nullptr;
    }
  }

  // False when no memory could be had for the table.
  bool Insert(uintptr_t key, const TValue& value) {
    if ((FCount + 1) * 2 > Capacity() && !Grow()) return false;
    size_t i = Home(key);
    while (FSlots[i].Key != 0 && FSlots[i].Key != key) i = (i + 1) & FMask;
    if (FSlots[i].Key == 0) ++FCount;
    FSlots[i] = TSlot{key, value};
    return true;
  }

  bool Erase(uintptr_t key, TValue* value = nullptr) {
    TSlot* slot = Find(key);
    if (!slot) return false;
    if (value) *value = slot->Value;
    size_t hole = size_t(slot - FSlots);
    for (size_t i = (hole + 1) & FMask; FSlots[i].Key != 0; i = (i + 1) & FMask) {
      const size_t home = Home(FSlots[i].Key);
      // Moves back unless its home lies cyclically in (hole, i].
      if (((i - home) & FMask) >= ((i - hole) & FMask)) {
        FSlots[hole] = FSlots[i];
        hole = i;
      }
    }
    FSlots[hole].Key = 0;
    --FCount;
    return true;
  }

  void Clear() {
    if (FSlots) std::memset(static_cast<void*>(FSlots), 0, Capacity() * sizeof(TSlot));
    FCount = 0;
  }

  template <typename TVisit>
  void ForEach(TVisit visit) const {
    for (size_t i = 0; FSlots && i < Capacity(); ++i)
      if (FSlots[i].Key != 0) visit(FSlots[i]);
  }

private:
  size_t Capacity() const { return FSlots ? FMask + 1 : 0; }
  // Block addresses are regularly spaced: mixed well, or they cluster.
  size_t Home(uintptr_t key) const {
    uint64_t x = key;
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    x *= 0xC4CEB9FE1A85EC53ull;
    x ^= x >> 33;
    return size_t(x) & FMask;
  }

  bool Grow() {
    const size_t capacity = FSlots ? Capacity() * 2 : 4096;
    auto* slots = static_cast<TSlot*>(MapPages(capacity * sizeof(TSlot)));
    if (!slots) return false;
    TSlot* old = FSlots;
    const size_t oldCapacity = Capacity();
    FSlots = slots;
    FMask = capacity - 1;
    FCount = 0;
    for (size_t i = 0; i < oldCapacity; ++i)
      if (old[i].Key != 0) Insert(old[i].Key, old[i].Value);
    if (old) munmap(old, oldCapacity * sizeof(TSlot));
    return true;
  }

  TSlot* FSlots = nullptr;
  size_t FMask = 0, FCount = 0;
};

struct TLive {
  uint64_t Size;
  uint64_t Serial;     // allocation order, for the report
  uint32_t RawOffset;  // the header's start less malloc's block
};
struct TNothing {};

TAddressTable<TLive> Live;
TAddressTable<TNothing> Freed;
// Second releases are recognised by address for this many freed blocks;
// beyond it the record starts again (the memory manager's own test takes
// over for the oldest ones).
constexpr size_t MaxFreedRecords = size_t(1) << 22;

// Freed blocks are kept from reuse for a while, so that an early second
// release cannot hit a new block at the same address.
constexpr size_t QuarantineBlocks = 1024;
constexpr size_t QuarantineBytes = size_t(8) << 20;
struct TQuarantined {
  void* Raw;
  size_t Bytes;
};
TQuarantined Quarantine[QuarantineBlocks];
size_t QuarantineFirst = 0, QuarantineCount = 0, QuarantinedBytes = 0;

std::atomic<bool> Wrapping{false};
std::atomic<bool> Started{false};
// Sets not empty: a release must look them up.
std::atomic<bool> Tracking{false};
uint8_t Options = 0;
uint64_t NextSerial = 0;

// The calling thread is inside the manager (or may not be wrapped).
thread_local bool Inside = false;
thread_local uintptr_t StackTop = 0;

struct TInside {
  bool Was;
  TInside() : Was(Inside) { Inside = true; }
  ~TInside() { Inside = Was; }
};

uintptr_t ThreadStackTop() {
  if (StackTop == 0) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      void* low = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attr, &low, &size) == 0) StackTop = reinterpret_cast<uintptr_t>(low) + size;
      pthread_attr_destroy(&attr);
    }
    if (StackTop == 0) StackTop = 1;  // unknown: no stacks
  }
  return StackTop;
}

// Both stacks, from the frame of the replaced operator (its return
// address is the first word above its saved frame pointer). Only words
// between the current frame and the thread's stack top are read.
__attribute__((always_inline)) inline void CaptureStacks(TBlockHeader& h, uintptr_t frame) {
  std::memset(h.RawStack, 0, sizeof h.RawStack);
  std::memset(h.FrameStack, 0, sizeof h.FrameStack);
  const uintptr_t top = ThreadStackTop();
  const uintptr_t low = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (top <= 1 || frame < low || frame >= top) return;
  const uintptr_t from = frame + sizeof(uintptr_t);
  const size_t words = std::min<size_t>(LeakStackDepth, (top - from) / sizeof(uintptr_t));
  std::memcpy(h.RawStack, reinterpret_cast<const void*>(from), words * sizeof(uintptr_t));
  uintptr_t fp = frame;
  for (int i = 0; i < LeakStackDepth; ++i) {
    if (fp < low || fp % sizeof(uintptr_t) != 0 || fp + 2 * sizeof(uintptr_t) > top) break;
    const auto* words2 = reinterpret_cast<const uintptr_t*>(fp);
    h.FrameStack[i] = words2[1];
    if (words2[0] <= fp) break;
    fp = words2[0];
  }
}

void* PlainAllocate(size_t size, size_t align) {
  if (align <= alignof(std::max_align_t)) return std::malloc(size ? size : 1);
  void* p = nullptr;
  return posix_memalign(&p, align, size ? size : 1) == 0 ? p : nullptr;
}

// An address the plain path hands out was perhaps freed while checked:
// it is no longer a released block.
void ForgetFreed(void* p) {
  if (!p || !Tracking.load(std::memory_order_acquire)) return;
  if (HoldsLock) {  // the report's copy, made under the lock
    Freed.Erase(reinterpret_cast<uintptr_t>(p));
    return;
  }
  THold hold;
  Freed.Erase(reinterpret_cast<uintptr_t>(p));
}

void* Allocate(size_t size, size_t align, uintptr_t frame) {
  if (!Wrapping.load(std::memory_order_acquire) || Inside) {
    void* p = PlainAllocate(size, align);
    ForgetFreed(p);
    return p;
  }
  TInside inside;
  const size_t offset = align <= 16 ? HeaderSize : (HeaderSize + align - 1) / align * align;
  if (size > SIZE_MAX - offset - GuardSize) return nullptr;
  auto* raw = static_cast<char*>(PlainAllocate(offset + size + GuardSize, align));
  if (!raw) return nullptr;
  char* user = raw + offset;
  auto* header = reinterpret_cast<TBlockHeader*>(user - HeaderSize);
  CaptureStacks(*header, frame);
  header->Reserved = 0;
  header->Check = CheckValue;
  std::memcpy(user + size, &CheckValue, sizeof CheckValue);
  std::memcpy(user + size + sizeof CheckValue, &CheckValue, sizeof CheckValue);
  bool known;
  {
    THold hold;
    Freed.Erase(reinterpret_cast<uintptr_t>(user));
    known = Live.Insert(reinterpret_cast<uintptr_t>(user), TLive{size, NextSerial++, uint32_t(offset - HeaderSize)});
    if (known) Tracking.store(true, std::memory_order_release);
  }
  if (!known) {  // no room for the record: the block goes unchecked
    std::free(raw);
    return PlainAllocate(size, align);
  }
  return user;
}

void* AllocateOrThrow(size_t size, size_t align, uintptr_t frame) {
  for (;;) {
    if (void* p = Allocate(size, align, frame)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void Release(void* p, uintptr_t frame) noexcept {
  if (!p) return;
  if (!Tracking.load(std::memory_order_acquire)) {
    std::free(p);
    return;
  }
  const auto key = reinterpret_cast<uintptr_t>(p);
  enum { Foreign, Checked, Twice } kind = Foreign;
  bool overrun = false;
  constexpr size_t MaxEvicted = 64;  // per release; the stack stays small
  void* evicted[MaxEvicted + 1];
  size_t evictedCount = 0;
  {
    THold hold;
    TLive live{};
    if (Live.Erase(key, &live)) {
      kind = Checked;
      auto* user = static_cast<char*>(p);
      const auto* header = reinterpret_cast<const TBlockHeader*>(user - HeaderSize);
      uint32_t guard[2];
      std::memcpy(guard, user + live.Size, sizeof guard);
      overrun = guard[0] != CheckValue || guard[1] != CheckValue || header->Check != CheckValue;
      char* raw = user - HeaderSize - live.RawOffset;
      const size_t bytes = HeaderSize + live.RawOffset + live.Size + GuardSize;
      if (Freed.Count() >= MaxFreedRecords) Freed.Clear();
      Freed.Insert(key, TNothing{});
      // Into the quarantine; the oldest leave it (freed outside the lock).
      while (evictedCount < MaxEvicted && QuarantineCount > 0 &&
             (QuarantineCount == QuarantineBlocks || QuarantinedBytes + bytes > QuarantineBytes)) {
        TQuarantined& oldest = Quarantine[QuarantineFirst];
        evicted[evictedCount++] = oldest.Raw;
        QuarantinedBytes -= oldest.Bytes;
        QuarantineFirst = (QuarantineFirst + 1) % QuarantineBlocks;
        --QuarantineCount;
      }
      if (QuarantineCount < QuarantineBlocks && QuarantinedBytes + bytes <= QuarantineBytes) {
        Quarantine[(QuarantineFirst + QuarantineCount) % QuarantineBlocks] = TQuarantined{raw, bytes};
        ++QuarantineCount;
        QuarantinedBytes += bytes;
      } else {
        evicted[evictedCount++] = raw;
      }
    } else if (Freed.Find(key)) {
      kind = Twice;
    }
  }
  for (size_t i = 0; i < evictedCount; ++i) std::free(evicted[i]);
  // Not ours: allocated before checking began, or while it was off.
  if (kind == Foreign) std::free(p);
  if ((kind == Twice || overrun) && (Options & LeakReportErrors)) {
    TInside inside;  // the report's own blocks are not checked
    const auto* words = reinterpret_cast<const uintptr_t*>(frame);
    ReportMemoryError(kind == Twice ? TMemoryError::MultiFree : TMemoryError::Overrun, p, words[1],
                      frame + 2 * sizeof(uintptr_t));
  }
  // A block released twice is never handed back a second time.
}

// ---- start and report ----------------------------------------------------

void PrepareFork() { pthread_mutex_lock(&Lock); }
void AfterFork() { pthread_mutex_unlock(&Lock); }

void ReportAtExit() {
  Wrapping.store(false, std::memory_order_release);
  TInside inside;
  std::vector<TLeakBlock> blocks;
  {
    // Copied under the lock into memory the manager does not check.
    std::vector<std::pair<uint64_t, uintptr_t>> order;
    THold hold;
    order.reserve(Live.Count());
    Live.ForEach([&](const auto& slot) { order.emplace_back(slot.Value.Serial, slot.Key); });
    std::sort(order.begin(), order.end());
    blocks.resize(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
      const auto* user = reinterpret_cast<const char*>(order[i].second);
      const auto* header = reinterpret_cast<const TBlockHeader*>(user - HeaderSize);
      blocks[i].Address = user;
      blocks[i].Size = Live.Find(order[i].second)->Value.Size;
      std::memcpy(blocks[i].RawStack, header->RawStack, sizeof header->RawStack);
      std::memcpy(blocks[i].FrameStack, header->FrameStack, sizeof header->FrameStack);
    }
  }
  // The leaked blocks stay where they are, whatever the options say:
  // library destructors that run after this report may still use them.
  ReportLeaks(blocks, Options);
}

}  // namespace
}  // namespace crashreport

// The reporter's start-up calls this (a weak reference: programs without
// the checker have none).
extern "C" void QuillLeakCheckerStart(uint8_t options) {
  using namespace crashreport;
  if (Started.exchange(true)) return;
  Options = options;
  if (!(options & LeakCheckingActive)) return;
  {
    TInside inside;
    pthread_atfork(&PrepareFork, &AfterFork, &AfterFork);
    ThreadStackTop();
  }
  // Registered first, so it runs after the program's own exit handlers
  // and static destructors.
  std::atexit(&ReportAtExit);
  Wrapping.store(true, std::memory_order_release);
}

// Checking on or off from here on (the benchmark's switch); the report
// is not affected.
extern "C" void QuillLeakCheckerWrap(bool on) {
  crashreport::Options |= crashreport::LeakReportErrors;
  crashreport::Wrapping.store(on, std::memory_order_release);
}

#define QUILL_FRAME reinterpret_cast<uintptr_t>(__builtin_frame_address(0))

void* operator new(size_t size) { return crashreport::AllocateOrThrow(size, 0, QUILL_FRAME); }
void* operator new[](size_t size) { return crashreport::AllocateOrThrow(size, 0, QUILL_FRAME); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return crashreport::AllocateOrThrow(size, 0, QUILL_FRAME);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return crashreport::AllocateOrThrow(size, 0, QUILL_FRAME);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(size_t size, std::align_val_t align) {
  return crashreport::AllocateOrThrow(size, size_t(align), QUILL_FRAME);
}
void* operator new[](size_t size, std::align_val_t align) {
  return crashreport::AllocateOrThrow(size, size_t(align), QUILL_FRAME);
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return crashreport::AllocateOrThrow(size, size_t(align), QUILL_FRAME);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return crashreport::AllocateOrThrow(size, size_t(align), QUILL_FRAME);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* p) noexcept { crashreport::Release(p, QUILL_FRAME); }
void operator delete[](void* p) noexcept { crashreport::Release(p, QUILL_FRAME); }
void operator delete(void* p, size_t) noexcept { crashreport::Release(p, QUILL_FRAME); }
void operator delete[](void* p, size_t) noexcept { crashreport::Release(p, QUILL_FRAME); }
void operator delete(void* p, const std::nothrow_t&) noexcept { crashreport::Release(p, QUILL_FRAME); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { crashreport::Release(p, QUILL_FRAME); }
void operator delete(void* p, std::align_val_t) noexcept { crashreport::Release(p, QUILL_FRAME); }
void operator delete[](void* p, std::align_val_t) noexcept { crashreport::Release(p, QUILL_FRAME); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { crashreport::Release(p, QUILL_FRAME); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { crashreport::Release(p, QUILL_FRAME); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { crashreport::Release(p, QUILL_FRAME); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
  crashreport::Release(p, QUILL_FRAME);
}
