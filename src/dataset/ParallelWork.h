#pragma once
// Work split into parts that run on several threads at once: reading and
// parsing a large delimited file. Small work stays on the calling thread,
// where threads would cost more than they save.
#include <cstddef>
#include <functional>
#include <string_view>

// How a large text is parsed: on up to Threads threads (1: on the calling
// thread only) once it holds at least MinBytes bytes; each thread then
// gets at least PartBytes.
struct TParallelLoad {
  int Threads = 1;
  size_t MinBytes = 1 << 20;
  size_t PartBytes = 256 << 10;
  // The parts run one after another on the calling thread: the split and
  // its joining are checked without the cost of starting threads (under
  // the sanitizers, most of the time of a small load).
  bool InTurn = false;
};

// The current setting: by default every processor, at most 8.
TParallelLoad ParallelLoad();
// Replaces the setting (tests and benchmarks compare one thread with
// several, and small files split as large ones do); returns the old one.
TParallelLoad SetParallelLoad(TParallelLoad setting);
// How many parts a text of `bytes` bytes is parsed in (1: not split).
int LoadParts(size_t bytes);

// Runs work(part) for every part in 0 .. parts - 1, each on a thread of
// its own (part 0 on the calling thread when there is no tick). tick, when
// set, is called on the calling thread every few milliseconds until all are
// done (the progress bar is moved from there). Returns when every part has
// ended; the exception of the first part that threw (by part number) is
// then thrown again. With ParallelLoad().InTurn the parts run in turn here.
void RunParallel(int parts, const std::function<void(int part)>& work, const std::function<void()>& tick = {});

// The first byte c in text, or npos: searched in parts on several threads.
size_t FindByteParallel(std::string_view text, char c, int parts);
// IsValidUtf8 of text, checked in parts on several threads.
bool IsValidUtf8Parallel(std::string_view text, int parts);

// Asks the system to back the whole 2 MiB pages inside bytes at p, which
// are not yet touched, with huge pages: a large buffer then takes a few
// hundred page faults instead of tens of thousands. Harmless where the
// system cannot.
void AdviseHugePages(const void* p, size_t bytes);

// A large buffer's room reserved with AdviseHugePages first.
template <class Buffer>
void ReserveLarge(Buffer& buffer, size_t count) {
  if (count <= buffer.capacity()) return;
  buffer.reserve(count);
  AdviseHugePages(buffer.data() + buffer.size(), (count - buffer.size()) * sizeof(*buffer.data()));
}

// Zeroes bytes at p in parts on several threads.
void ZeroParallel(void* p, size_t bytes, int parts);

// A large buffer (of trivial elements) grown to count elements, empty ones:
// its new room is first zeroed in parts on several threads, so that the
// system's work of providing fresh memory is shared among them, and the
// buffer's own zeroing then finds it ready.
template <class Buffer>
void GrowLarge(Buffer& buffer, size_t count, int parts) {
  if (count <= buffer.size()) return;
  ReserveLarge(buffer, count);
  const size_t size = buffer.size();
  ZeroParallel(buffer.data() + size, (count - size) * sizeof(*buffer.data()), parts);
  buffer.resize(count);
}
