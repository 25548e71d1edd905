/*
 * Counts the heap bytes that the whole program holds by replacing the global operator new and
 * delete, and reports a case's peak or held bytes above the baseline its TPeakMemory took. The two
 * counters are shared by all threads and cases, so measurements that overlap in time would mix. It
 * also keeps the list of fixture clean-ups that main runs before its application object ends, and
 * runs peer commands as child processes to read their resident peak.
 */
#include "BenchSupport.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "Scratch.h"

// The replaced operator new allocates with malloc, so free is the match
// (the compiler sees only that the pointer came from an operator new).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<int64_t> Live{0}, Peak{0};

void* Counted(void* p) {
  if (!p) throw std::bad_alloc();
  // The usable size is counted, not the requested one, because Release can read the same figure
  // back from the pointer alone.
  const int64_t now = Live.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                      static_cast<int64_t>(malloc_usable_size(p));
  int64_t peak = Peak.load();
  // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
  // value.
  while (now > peak && !Peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Release(void* p) {
  if (!p) return;
  Live.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}
}  // namespace

// malloc(0) may return null, which Counted would take for exhausted memory.
void* operator new(std::size_t size) { return Counted(std::malloc(size ? size : 1)); }
void* operator new[](std::size_t size) { return Counted(std::malloc(size ? size : 1)); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }

// Scratch blocks kept from earlier runs would hide the case's own need.
TPeakMemory::TPeakMemory() : Baseline((ScratchPool::FreeKept(), Live.load())) { Peak.store(Baseline); }

void TPeakMemory::Report(benchmark::State& state) const {
  state.counters["peak_MB"] = static_cast<double>(Peak.load() - Baseline) / (1024.0 * 1024.0);
}

void TPeakMemory::ReportHeld(benchmark::State& state, const char* name) const {
  state.counters[name] = static_cast<double>(Live.load() - Baseline) / (1024.0 * 1024.0);
}

namespace {
std::vector<std::function<void()>>& FixtureDrops() {
  static std::vector<std::function<void()>> drops;
  return drops;
}
}  // namespace

void AtDropBenchFixtures(std::function<void()> drop) { FixtureDrops().push_back(std::move(drop)); }

void DropBenchFixtures() {
  auto& drops = FixtureDrops();
  while (!drops.empty()) {
    const std::function<void()> drop = std::move(drops.back());
    // Popped before it runs, so the list is already consistent if the drop registers another.
    drops.pop_back();
    drop();
  }
}

double RunPeerCommand(const std::string& command) {
  const pid_t child = fork();
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit keeps the child from running the parent's exit
    // handlers.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}
