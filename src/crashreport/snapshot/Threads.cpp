#include "snapshot/Threads.h"

#include <dirent.h>
#include <dlfcn.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "capture/SafeMemory.h"
#include "snapshot/CallStack.h"
#include "snapshot/ObjectChecks.h"

namespace crashreport {
namespace {

using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

std::atomic<bool> Tracking{false};
TThreadForwarding Forwarding;  // set at start-up, before any thread is made
std::mutex ExcludedLock;
std::vector<pid_t>& Excluded() {
  // Room made at the first use, at start-up: threads the reporter starts
  // while it builds a report (the processes list's version reads) add
  // themselves without the vector moving its buffer. A buffer made while
  // allocations go unchecked and released by a checked thread is taken
  // for a block released twice by the debug build's checker, whose report
  // would then wait on the handling this very thread belongs to.
  static std::vector<pid_t> ids = [] {
    std::vector<pid_t> made;
    made.reserve(1024);
    return made;
  }();
  return ids;
}

// The framework's thread entry, recognised by its name.
constexpr char FrameworkThreadEntry[] = "_ZN14QThreadPrivate5startEPv";
// An alternate signal stack for every started thread.
constexpr size_t AltStackSize = 64 * 1024;

}  // namespace
}  // namespace crashreport

// A sanitizer's own pthread_create (AddressSanitizer's in the fuzz and
// sanitizer builds), which the definition below hides: it must see every
// thread, or the leak checker never scans their stacks and takes what they
// hold (a std::thread's state, say) for leaked. dlsym(RTLD_NEXT) passes it
// by, since it lives in the program itself.
extern "C" int __interceptor_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
    __attribute__((weak));

namespace crashreport {
namespace {

TCreate RealCreate() {
  static const auto real = &__interceptor_pthread_create
                               ? &__interceptor_pthread_create
                               : reinterpret_cast<TCreate>(dlsym(RTLD_NEXT, "pthread_create"));
  return real;
}

void StackBounds(pthread_t thread, uintptr_t& bottom, uintptr_t& top) {
  pthread_attr_t attributes;
  bottom = top = 0;
  if (pthread_getattr_np(thread, &attributes) != 0) return;
  void* stack = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attributes, &stack, &size) == 0) {
    bottom = reinterpret_cast<uintptr_t>(stack);
    top = bottom + size;
  }
  pthread_attr_destroy(&attributes);
}

bool IsFrameworkEntry(void* (*routine)(void*)) {
  Dl_info info;
  return dladdr(reinterpret_cast<void*>(routine), &info) && info.dli_sname &&
         std::strcmp(info.dli_sname, FrameworkThreadEntry) == 0 && info.dli_saddr == reinterpret_cast<void*>(routine);
}

struct TStartBlock {
  void* (*Routine)(void*);
  void* Parameter;
  TDeroroThreadInfo* Record;
};

// Ends the record when the thread function returns or pthread_exit unwinds.
struct TThreadEnd {
  void* AltStack = nullptr;
  ~TThreadEnd() {
    ThreadsList().RemoveCurrentThread();
    if (Forwarding.Ended) Forwarding.Ended();
    if (AltStack) {
      stack_t off{};
      off.ss_flags = SS_DISABLE;
      sigaltstack(&off, nullptr);
      munmap(AltStack, AltStackSize);
    }
  }
};

void* StartWrapper(void* data) {
  const TStartBlock block = *static_cast<TStartBlock*>(data);
  delete static_cast<TStartBlock*>(data);
  TThreadEnd end;
  void* alt = mmap(nullptr, AltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (alt != MAP_FAILED) {
    stack_t stack{};
    stack.ss_sp = alt;
    stack.ss_size = AltStackSize;
    if (sigaltstack(&stack, nullptr) == 0) end.AltStack = alt;
    else munmap(alt, AltStackSize);
  }
  TDeroroThreadsList& list = ThreadsList();
  list.BeginWrite();
  block.Record->ThreadId = CurrentThreadId();
  StackBounds(pthread_self(), block.Record->StackBottom, block.Record->StackTop);
  if (Forwarding.Started) {
    const TDeroroThreadInfo started = *block.Record;
    list.EndWrite();
    Forwarding.Started(started);
  } else {
    list.EndWrite();
  }
  return block.Routine(block.Parameter);
}

// The calling thread's stack from here to its top, at most one trace's worth.
std::shared_ptr<std::vector<uint8_t>> CopyOwnStack(uintptr_t& from) {
  from = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  uintptr_t bottom = 0, top = 0;
  StackBounds(pthread_self(), bottom, top);
  if (top <= from) return nullptr;
  const size_t size = size_t(std::min<uintptr_t>(top - from, MaxTracedStack));
  auto copy = std::make_shared<std::vector<uint8_t>>(size);
  copy->resize(SafeRead(reinterpret_cast<const void*>(from), copy->data(), size));
  return copy;
}

}  // namespace

// ---- the list ------------------------------------------------------------------------

TDeroroThreadsList::TDeroroThreadsList(TDeroroThreadsList& source) : Lock(nullptr), Snapshot(true) {
  source.BeginRead();
  for (const auto& item : source.Items) {
    auto copy = std::make_unique<TDeroroThreadInfo>(*item);
    Items.push_back(std::move(copy));
  }
  source.EndRead();
}

void TDeroroThreadsList::BeginRead() const {
  if (Lock) Lock->lock_shared();
}
void TDeroroThreadsList::EndRead() const {
  if (Lock) Lock->unlock_shared();
}
void TDeroroThreadsList::BeginWrite() const {
  if (Lock) Lock->lock();
}
void TDeroroThreadsList::EndWrite() const {
  if (Lock) Lock->unlock();
}

TDeroroThreadInfo* TDeroroThreadsList::NewItem(bool addNow) {
  auto record = std::make_unique<TDeroroThreadInfo>();
  TDeroroThreadInfo* raw = record.get();
  if (addNow) Add(std::move(record));
  else record.release();  // the caller adds or frees it
  return raw;
}

void TDeroroThreadsList::Add(std::unique_ptr<TDeroroThreadInfo> record) {
  BeginWrite();
  Items.push_back(std::move(record));
  EndWrite();
}

void TDeroroThreadsList::Delete(int index) {
  std::unique_ptr<TDeroroThreadInfo> gone;  // freed outside the lock
  BeginWrite();
  if (index >= 0 && index < Count()) {
    gone = std::move(Items[size_t(index)]);
    Items.erase(Items.begin() + index);
  }
  EndWrite();
}

void TDeroroThreadsList::Clear() {
  while (Count() > 0) Delete(0);
}

void TDeroroThreadsList::Remove(const TDeroroThreadInfo* record) {
  std::unique_ptr<TDeroroThreadInfo> gone;
  BeginWrite();
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i].get() == record) {
      gone = std::move(Items[i]);
      Items.erase(Items.begin() + long(i));
      break;
    }
  EndWrite();
}

void TDeroroThreadsList::RemoveCurrentThread() {
  std::unique_ptr<TDeroroThreadInfo> gone;
  const pid_t self = CurrentThreadId();
  BeginWrite();
  for (size_t i = Items.size(); i-- > 0;)
    if (Items[i]->ThreadId == self) {
      gone = std::move(Items[i]);
      Items.erase(Items.begin() + long(i));
      break;
    }
  EndWrite();
}

template <typename TTest> int TDeroroThreadsList::FindLast(TTest test) {
  BeginRead();
  int found = -1;
  for (int i = Count(); i-- > 0;)
    if (test(*Items[size_t(i)])) {
      found = i;
      break;
    }
  EndRead();
  return found;
}

int TDeroroThreadsList::FindByHandle(pthread_t handle) {
  return FindLast([handle](const TDeroroThreadInfo& t) { return pthread_equal(t.Handle, handle) != 0; });
}

int TDeroroThreadsList::FindByThreadObject(const void* object) {
  return FindLast([object](const TDeroroThreadInfo& t) { return t.ThreadObject == object; });
}

int TDeroroThreadsList::FindByThreadId(pid_t id) {
  return FindLast([id](const TDeroroThreadInfo& t) { return t.ThreadId == id; });
}

bool TDeroroThreadsList::ReplaceByHandle(pthread_t handle, std::unique_ptr<TDeroroThreadInfo> record) {
  std::unique_ptr<TDeroroThreadInfo> gone;  // freed outside the lock
  BeginWrite();
  bool found = false;
  for (size_t i = Items.size(); i-- > 0;)
    if (pthread_equal(Items[i]->Handle, handle)) {
      gone = std::move(Items[i]);
      Items[i] = std::move(record);
      found = true;
      break;
    }
  EndWrite();
  return found;
}

void TDeroroThreadsList::Purge() {
  const std::vector<pid_t> running = ProcessThreadIds();
  std::vector<std::unique_ptr<TDeroroThreadInfo>> gone;
  BeginWrite();
  // A record whose thread has not started yet (id 0) stays.
  for (size_t i = Items.size(); i-- > 0;)
    if (Items[i]->ThreadId != 0 && std::find(running.begin(), running.end(), Items[i]->ThreadId) == running.end()) {
      gone.push_back(std::move(Items[i]));
      Items.erase(Items.begin() + long(i));
    }
  EndWrite();
}

TDeroroThreadsList& ThreadsList() {
  static TDeroroThreadsList* list = [] {
    auto* made = new TDeroroThreadsList();  // lives to the end: threads may end after exit starts
    auto main = std::make_unique<TDeroroThreadInfo>();
    main->ThreadId = MainThreadId();
    main->CreatorThreadId = 0;
    if (CurrentThreadId() == main->ThreadId) {
      main->Handle = pthread_self();
      StackBounds(pthread_self(), main->StackBottom, main->StackTop);
    }
    made->Add(std::move(main));
    return made;
  }();
  return *list;
}

void SetThreadForwarding(const TThreadForwarding& forwarding) { Forwarding = forwarding; }

void StartThreadTracking() {
  ThreadsList();
  Tracking.store(true);
}
void StopThreadTracking() { Tracking.store(false); }
bool ThreadTrackingStarted() { return Tracking.load(); }

void ExcludeCurrentThread() {
  {
    std::lock_guard<std::mutex> guard(ExcludedLock);
    Excluded().push_back(CurrentThreadId());
  }
  ThreadsList().RemoveCurrentThread();
}

bool IsExcludedThread(pid_t id) {
  std::lock_guard<std::mutex> guard(ExcludedLock);
  return std::find(Excluded().begin(), Excluded().end(), id) != Excluded().end();
}

pid_t CurrentThreadId() { return pid_t(::syscall(SYS_gettid)); }
pid_t MainThreadId() { return ::getpid(); }

std::string ThreadName(pid_t id) {
  std::ifstream in("/proc/self/task/" + std::to_string(id) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

std::vector<pid_t> ProcessThreadIds() {
  std::vector<pid_t> ids;
  if (DIR* tasks = ::opendir("/proc/self/task")) {
    while (dirent* entry = ::readdir(tasks))
      if (const long id = std::strtol(entry->d_name, nullptr, 10); id > 0) ids.push_back(pid_t(id));
    ::closedir(tasks);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

TThreadKind ThreadKindOf(const TDeroroThreadInfo& record) {
  if (record.ThreadId == MainThreadId()) return tkMain;
  return record.Framework ? tkFramework : tkSystem;
}

}  // namespace crashreport

// Every thread of a program that links this unit starts here.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*), void* parameter) {
  using namespace crashreport;
  const TCreate real = RealCreate();
  if (!real) return EAGAIN;
  if (!Tracking.load() || IsExcludedThread(CurrentThreadId())) return real(thread, attributes, routine, parameter);
  TDeroroThreadsList& list = ThreadsList();
  list.Purge();
  auto record = std::make_unique<TDeroroThreadInfo>();
  record->CreatorThreadId = CurrentThreadId();
  record->StartRoutine = routine;
  record->StartParameter = parameter;
  // Qt starts a QThread at its thread entry with the object as parameter.
  if (IsFrameworkEntry(routine) || ObjectInheritsFromName(parameter, "QThread")) {
    record->Framework = true;
    record->ThreadObject = parameter;
    record->ClassName = SafeClassName(parameter);
  }
  record->CreationStack = CopyOwnStack(record->CreationStackAddress);
  TDeroroThreadInfo* raw = record.get();
  // Recorded before it runs; the wrapper completes the record.
  list.Add(std::move(record));
  auto* block = new TStartBlock{routine, parameter, raw};
  list.BeginWrite();
  const int result = real(thread, attributes, StartWrapper, block);
  if (result == 0) raw->Handle = *thread;
  // Under the lock, so the program learns of the thread before its start
  // (which waits for the lock) updates the record there.
  if (result == 0 && Forwarding.Created) Forwarding.Created(*raw);
  list.EndWrite();
  if (result != 0) {
    delete block;
    list.Remove(raw);
  }
  return result;
}
