/*
 * Splits work over a text or buffer into numbered parts and runs them on threads through
 * RunParallel, which the search, UTF-8 check and zeroing here all use. A process-wide setting
 * decides how many parts LoadParts suggests and whether parts run in turn instead. Each part
 * writes its own result slot or a shared atomic flag, and the results are read after all parts
 * have ended.
 */
#include "ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "TextEncoding.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
TParallelLoad DefaultLoad() {
  TParallelLoad load;
  // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
  load.Threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
  return load;
}

// The one shared setting, read without a lock: change it only while no parallel work is running.
TParallelLoad& Setting() {
  static TParallelLoad setting = DefaultLoad();
  return setting;
}

// The ends of `parts` nearly equal pieces of text, each moved forward to
// an ASCII byte, so no UTF-8 sequence is cut.
std::vector<size_t> AsciiSplits(std::string_view text, int parts) {
  std::vector<size_t> ends;
  for (int i = 1; i < parts; ++i) {
    // For 10 bytes in 3 parts the targets are 3 and 6. If bytes 3 and 4 are not ASCII, the first
    // end moves to 5. Starting no earlier than the previous end keeps the ends in order, though a
    // piece may be empty.
    size_t p = std::max(ends.empty() ? 0 : ends.back(), text.size() / parts * i);
    while (p < text.size() && static_cast<unsigned char>(text[p]) >= 0x80) ++p;
    ends.push_back(p);
  }
  ends.push_back(text.size());
  return ends;
}
}  // namespace

TParallelLoad ParallelLoad() { return Setting(); }

TParallelLoad SetParallelLoad(TParallelLoad setting) {
  setting.Threads = std::max(1, setting.Threads);
  // LoadParts divides by PartBytes, so it must not be 0.
  setting.PartBytes = std::max<size_t>(1, setting.PartBytes);
  return std::exchange(Setting(), setting);
}

int LoadParts(size_t bytes) {
  const TParallelLoad& load = Setting();
  if (load.Threads <= 1 || bytes < load.MinBytes) return 1;
  // With 8 threads and the default sizes, 1 MiB gives 4 parts, and 10 MiB would give 40 but is
  // held to 8.
  return static_cast<int>(std::clamp<size_t>(bytes / load.PartBytes, 1, static_cast<size_t>(load.Threads)));
}

void RunParallel(int parts, const std::function<void(int part)>& work, const std::function<void()>& tick) {
  if (parts <= 1 && !tick) {
    if (parts == 1) work(0);
    return;
  }
  // One slot per part, so threads store their exceptions without a lock, and the first by part
  // number can be picked afterwards.
  std::vector<std::exception_ptr> errors(static_cast<size_t>(parts));
  if (Setting().InTurn) {
    for (int part = 0; part < parts; ++part) {
      try {
        work(part);
      } catch (...) {
        errors[static_cast<size_t>(part)] = std::current_exception();
      }
    }
    if (tick) tick();
    for (const std::exception_ptr& e : errors)
      if (e) std::rethrow_exception(e);
    return;
  }
  std::mutex mutex;
  std::condition_variable done;
  int running = parts;
  auto run = [&](int part) {
    try {
      work(part);
    } catch (...) {
      errors[static_cast<size_t>(part)] = std::current_exception();
    }
    // The count changes under the mutex, so the waiting thread cannot miss the last part's signal
    // between its check and its wait.
    std::lock_guard lock(mutex);
    if (--running == 0) done.notify_all();
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(parts));
  // With a tick the calling thread must stay free to call it, so part 0 gets a thread too.
  const int first = tick ? 0 : 1;
  try {
    for (int part = first; part < parts; ++part) threads.emplace_back(run, part);
  } catch (...) {
    // No thread could be started: the remaining parts run here.
    for (int part = first + static_cast<int>(threads.size()); part < parts; ++part) run(part);
  }
  if (!tick) run(0);
  {
    std::unique_lock lock(mutex);
    while (running > 0) {
      if (tick) {
        // Unlocked during tick, so parts that finish meanwhile are not held up.
        lock.unlock();
        tick();
        lock.lock();
      }
      done.wait_for(lock, std::chrono::milliseconds(20), [&] { return running == 0; });
    }
  }
  // Joined before any exception leaves, because the threads use this function's local variables.
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : errors)
    if (e) std::rethrow_exception(e);
}

size_t FindByteParallel(std::string_view text, char c, int parts) {
  // At most one part per 4096 bytes begun: 10,000 bytes give no more than 3.
  parts = std::max(1, std::min<int>(parts, static_cast<int>(text.size() / 4096) + 1));
  std::vector<size_t> found(static_cast<size_t>(parts), std::string_view::npos);
  RunParallel(parts, [&](int part) {
    const size_t a = text.size() / parts * part;
    // The last part takes the remainder: 10,001 bytes in 3 parts split as 3333, 3333 and 3335.
    const size_t b = part + 1 == parts ? text.size() : text.size() / parts * (part + 1);
    if (const void* p = std::memchr(text.data() + a, c, b - a))
      found[static_cast<size_t>(part)] = static_cast<size_t>(static_cast<const char*>(p) - text.data());
  });
  // Parts are in text order, so the first hit in this list is the first in the text.
  for (size_t at : found)
    if (at != std::string_view::npos) return at;
  return std::string_view::npos;
}

bool IsValidUtf8Parallel(std::string_view text, int parts) {
  parts = std::max(1, std::min<int>(parts, static_cast<int>(text.size() / 4096) + 1));
  if (parts == 1) return IsValidUtf8(text);
  // A valid sequence never holds an ASCII byte, so the text is valid
  // exactly when every piece cut after one is.
  const std::vector<size_t> ends = AsciiSplits(text, parts);
  // Parts only ever set this to false, so the order in which they finish does not matter.
  std::atomic<bool> valid = true;
  RunParallel(parts, [&](int part) {
    const size_t a = part == 0 ? 0 : ends[static_cast<size_t>(part) - 1];
    if (!IsValidUtf8(text.substr(a, ends[static_cast<size_t>(part)] - a))) valid = false;
  });
  return valid;
}

void AdviseHugePages(const void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t Huge = uintptr_t{2} << 20;
  // Rounds the start up and the end down to 2 MiB: 6 MiB starting at address 3 MiB leaves the
  // range from 4 to 8 MiB. A buffer without a whole page inside is skipped.
  const auto from = (reinterpret_cast<uintptr_t>(p) + Huge - 1) & ~(Huge - 1);
  const auto to = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(Huge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

void ZeroParallel(void* p, size_t bytes, int parts) {
  // Limits the split to about one part per MiB, so small buffers are zeroed on the calling thread.
  parts = std::max(1, std::min<int>(parts, static_cast<int>(bytes >> 20) + 1));
  RunParallel(parts, [&](int i) {
    const size_t a = bytes / parts * i;
    const size_t b = i + 1 == parts ? bytes : bytes / parts * (i + 1);
    std::memset(static_cast<char*>(p) + a, 0, b - a);
  });
}
