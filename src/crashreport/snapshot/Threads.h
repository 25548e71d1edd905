#pragma once
// The threads of the process and where each was created. This library
// defines pthread_create: a program linking it (and using this unit)
// starts every thread through a wrapper that records the thread's stack
// bounds and gives it an alternate signal stack, and the creating thread's
// stack is copied at creation (POSIX has no resume step to wait for). A
// record goes when its thread function returns or the thread calls
// pthread_exit, and at a purge against /proc/self/task.
//
// Records are taken under the list's reader/writer lock; none of this may
// run in a signal handler.
#include <pthread.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace crashreport {

constexpr int32_t UnknownPriority = int32_t(0x80000000);

struct TDeroroThreadInfo {
  pid_t ThreadId = 0;        // kernel id, 0 until the thread has started
  pthread_t Handle{};
  pid_t CreatorThreadId = 0;
  int32_t Priority = UnknownPriority;
  void* ThreadObject = nullptr;  // a framework thread's object
  std::string ClassName;         // that object's class
  uintptr_t StackTop = 0;        // high end of the thread's stack
  uintptr_t StackBottom = 0;
  void* (*StartRoutine)(void*) = nullptr;
  void* StartParameter = nullptr;
  std::shared_ptr<std::vector<uint8_t>> CreationStack;  // the creator's stack, copied
  uintptr_t CreationStackAddress = 0;                   // where the copy was taken
  bool IsCopy = false;
  bool Framework = false;  // a QThread
};

class TDeroroThreadsList {
public:
  TDeroroThreadsList() = default;
  // A snapshot: copies of the records, no lock of its own.
  explicit TDeroroThreadsList(TDeroroThreadsList& source);
  int Count() const { return int(Items.size()); }
  TDeroroThreadInfo& operator[](int index) { return *Items.at(size_t(index)); }

  TDeroroThreadInfo* NewItem(bool addNow);
  void Add(std::unique_ptr<TDeroroThreadInfo> record);
  void Delete(int index);
  void Clear();
  void RemoveCurrentThread();
  void Remove(const TDeroroThreadInfo* record);
  int FindByHandle(pthread_t handle);
  int FindByThreadObject(const void* object);
  int FindByThreadId(pid_t id);
  // Puts record in place of the record of the thread with that handle;
  // false (record dropped) when there is none.
  bool ReplaceByHandle(pthread_t handle, std::unique_ptr<TDeroroThreadInfo> record);
  // Drops the records of threads no longer in /proc/self/task.
  void Purge();

  void BeginRead() const;
  void EndRead() const;
  void BeginWrite() const;
  void EndWrite() const;

private:
  // The last record that passes test, under the read lock; -1 for none.
  template <typename TTest> int FindLast(TTest test);
  std::vector<std::unique_ptr<TDeroroThreadInfo>> Items;
  std::unique_ptr<std::shared_mutex> Lock = std::make_unique<std::shared_mutex>();
  bool Snapshot = false;
};

// The process-wide list; the main thread is recorded at its first use.
TDeroroThreadsList& ThreadsList();

// Switches recording on (threads made before are not known).
void StartThreadTracking();
void StopThreadTracking();
bool ThreadTrackingStarted();

// Called in this module's thread wrapper when the program's list must learn
// of its threads (a library that forwards to the program): after a thread
// was made, once it runs (its id and stack known), when it ends.
struct TThreadForwarding {
  void (*Created)(const TDeroroThreadInfo& record) = nullptr;
  void (*Started)(const TDeroroThreadInfo& record) = nullptr;
  void (*Ended)() = nullptr;
};
void SetThreadForwarding(const TThreadForwarding& forwarding);

// The reporter's own threads: never listed nor reported.
void ExcludeCurrentThread();
bool IsExcludedThread(pid_t id);

pid_t CurrentThreadId();
pid_t MainThreadId();
// The name the kernel keeps for a thread ("comm"), empty when gone.
std::string ThreadName(pid_t id);
// The kernel ids of this process's threads.
std::vector<pid_t> ProcessThreadIds();
// Main thread, framework (QThread) thread, other ("system") thread.
enum TThreadKind { tkMain, tkFramework, tkSystem };
TThreadKind ThreadKindOf(const TDeroroThreadInfo& record);

}  // namespace crashreport
