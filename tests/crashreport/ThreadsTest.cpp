// Thread records against /proc/self/task, and a parked thread's stack and
// creation stack.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include "capture/ThreadContext.h"
#include "report/AddressLookup.h"
#include "snapshot/CallStack.h"
#include "snapshot/Threads.h"

using namespace crashreport;

namespace {

// How long a test waits for a thread that must answer the parking signal:
// on a loaded machine it may not run for a while.
constexpr int Patient = 10000;

std::atomic<int> Parked{0};
std::atomic<bool> Leave{false};
std::atomic<pid_t> WorkerId{0};

__attribute__((noinline)) void WaitHere() {
  WorkerId = CurrentThreadId();
  Parked = 1;
  while (!Leave.load()) ::usleep(1000);
  asm volatile("" ::: "memory");
}

__attribute__((noinline)) void* WorkerBody(void*) {
  WaitHere();
  asm volatile("" ::: "memory");
  return nullptr;
}

__attribute__((noinline)) pthread_t StartWorker() {
  pthread_t thread;
  EXPECT_EQ(pthread_create(&thread, nullptr, WorkerBody, nullptr), 0);
  asm volatile("" ::: "memory");
  return thread;
}

bool Names(const TDeroroStackList& list, const std::string& procedure, pid_t thread, bool own) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i].ProcedureName == procedure && list[i].ThreadId == thread && list[i].OwnStack == own) return true;
  return false;
}

}  // namespace

TEST(Threads, RecordsFollowTheProcessThreads) {
  StartThreadTracking();
  TDeroroThreadsList& list = ThreadsList();
  ASSERT_GE(list.FindByThreadId(MainThreadId()), 0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&stop] {
    while (!stop) ::usleep(1000);
  });
  for (int tries = 0; tries < 1000; ++tries) {  // until every thread has started
    list.BeginRead();
    int unstarted = 0;
    for (int i = 0; i < list.Count(); ++i) unstarted += list[i].ThreadId == 0;
    list.EndRead();
    if (unstarted == 0) break;
    ::usleep(1000);
  }
  const std::vector<pid_t> tasks = ProcessThreadIds();
  list.Purge();
  list.BeginRead();
  std::vector<pid_t> recorded;
  for (int i = 0; i < list.Count(); ++i) {
    recorded.push_back(list[i].ThreadId);
    if (list[i].ThreadId == MainThreadId()) continue;
    EXPECT_EQ(list[i].CreatorThreadId, MainThreadId());
    EXPECT_LT(list[i].StackBottom, list[i].StackTop);
    EXPECT_TRUE(list[i].CreationStack && !list[i].CreationStack->empty());
    EXPECT_EQ(ThreadKindOf(list[i]), tkSystem);
  }
  list.EndRead();
  EXPECT_EQ(recorded.size(), 5u);
  for (pid_t id : recorded) EXPECT_TRUE(std::binary_search(tasks.begin(), tasks.end(), id)) << id;
  EXPECT_FALSE(ThreadName(MainThreadId()).empty());

  stop = true;
  for (auto& t : threads) t.join();
  // Ended threads take their records with them.
  EXPECT_EQ(list.Count(), 1);

  // The reporter's own threads stay out.
  std::thread own([] {
    ExcludeCurrentThread();
    EXPECT_TRUE(IsExcludedThread(CurrentThreadId()));
    EXPECT_LT(ThreadsList().FindByThreadId(CurrentThreadId()), 0);
  });
  own.join();
  StopThreadTracking();
}

TEST(Threads, ParkedThreadShowsItsStackAndItsCreationStack) {
  StartThreadTracking();
  InstallAddressLookup();
  Parked = 0;
  Leave = false;
  const pthread_t thread = StartWorker();
  while (!Parked) ::usleep(1000);
  const pid_t worker = WorkerId;
  TDeroroThreadsList snapshot(ThreadsList());
  const int index = snapshot.FindByThreadId(worker);
  ASSERT_GE(index, 0);
  const TDeroroThreadInfo& record = snapshot[index];

  ucontext_t context;
  ASSERT_TRUE(SuspendThread(worker, context, Patient));
  TTraceParameters own;
  own.FirstAddress = uintptr_t(context.uc_mcontext.gregs[REG_RIP]);
  own.StackStart = uintptr_t(context.uc_mcontext.gregs[REG_RSP]);
  own.StackEnd = record.StackTop - sizeof(void*);
  own.ThreadId = worker;
  const auto stack = BuildStack(own);
  ResumeThread(worker);
  EXPECT_TRUE(Names(*stack, "WaitHere", worker, true) || Names(*stack, "WorkerBody", worker, true));
  EXPECT_TRUE(Names(*stack, "WorkerBody", worker, true));

  ASSERT_TRUE(record.CreationStack);
  TTraceParameters creation;
  creation.StackStart = reinterpret_cast<uintptr_t>(record.CreationStack->data());
  creation.StackEnd = creation.StackStart + record.CreationStack->size() - sizeof(void*);
  creation.ThreadId = record.CreatorThreadId;
  creation.OwnStack = false;
  const auto created = BuildStack(creation);
  EXPECT_EQ(record.CreatorThreadId, MainThreadId());
  EXPECT_TRUE(Names(*created, "StartWorker", MainThreadId(), false));

  Leave = true;
  pthread_join(thread, nullptr);
  StopThreadTracking();
}

namespace {
// Stand-ins of the framework's thread classes: a thread started with one
// as its parameter is a framework thread named by the object's class.
class QThread {
public:
  virtual ~QThread() = default;
};
class TWorkerThread : public QThread {
public:
  std::atomic<bool> Go{false};
};
void* FrameworkEntry(void* object) {
  while (!static_cast<TWorkerThread*>(object)->Go) ::usleep(1000);
  return nullptr;
}
}  // namespace

TEST(Threads, FrameworkThreadsCarryTheirObjectsClass) {
  StartThreadTracking();
  TWorkerThread object;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, FrameworkEntry, &object), 0);
  {
    TDeroroThreadsList snapshot(ThreadsList());
    const int i = snapshot.FindByHandle(thread);
    ASSERT_GE(i, 0);
    EXPECT_EQ(ThreadKindOf(snapshot[i]), tkFramework);
    EXPECT_EQ(snapshot[i].ThreadObject, &object);
    EXPECT_NE(snapshot[i].ClassName.find("TWorkerThread"), std::string::npos);
  }
  object.Go = true;
  pthread_join(thread, nullptr);
  StopThreadTracking();
}

TEST(Threads, SilentOrMissingThreadsAreGivenUp) {
  ucontext_t context;
  EXPECT_FALSE(SuspendThread(CurrentThreadId(), context));  // not oneself
  EXPECT_FALSE(SuspendThread(999999, context));             // no such thread
  // A thread that blocks the signal never answers.
  std::atomic<bool> ready{false}, stop{false};
  std::atomic<pid_t> id{0};
  std::thread deaf([&] {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SuspendSignal());
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    id = CurrentThreadId();
    ready = true;
    while (!stop) ::usleep(1000);
  });
  while (!ready) ::usleep(1000);
  EXPECT_FALSE(SuspendThread(id, context, 100));
  stop = true;
  deaf.join();
}

// Parking several threads at once: each stands still until its own last
// resume; a thread that cannot answer is given up and stays free.
TEST(Threads, SeveralThreadsCanBeParkedAtOnceEachUntilItsLastResume) {
  struct TCounter {
    std::atomic<pid_t> Tid{0};
    std::atomic<long> Count{0};
  };
  std::atomic<bool> stop{false};
  TCounter counters[3];
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&stop, &counter = counters[i], deaf = i == 2] {
      if (deaf) {  // blocks the parking signal: it never answers
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SuspendSignal());
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
      }
      counter.Tid = CurrentThreadId();
      while (!stop) counter.Count.fetch_add(1);
    });
  for (TCounter& c : counters)
    while (c.Tid == 0) ::usleep(1000);
  // A parked thread takes no step in 50 ms; a free one takes one sooner
  // or later, however loaded the machine (up to 10 s).
  auto standsStill = [](const TCounter& c) {
    const long before = c.Count;
    ::usleep(50 * 1000);
    return c.Count == before;
  };
  auto moves = [](const TCounter& c) {
    const long before = c.Count;
    for (int waited = 0; waited < 10000 && c.Count == before; ++waited) ::usleep(1000);
    return c.Count != before;
  };
  ucontext_t context;
  ASSERT_TRUE(SuspendThread(counters[0].Tid, context, Patient));
  ASSERT_TRUE(SuspendThread(counters[1].Tid, context, Patient));
  ASSERT_TRUE(SuspendThread(counters[1].Tid, context, Patient));  // a second hold on a parked thread
  EXPECT_FALSE(SuspendThread(counters[2].Tid, context, 50));
  EXPECT_FALSE(SuspendThread(CurrentThreadId(), context));
  EXPECT_TRUE(standsStill(counters[0]));
  EXPECT_TRUE(standsStill(counters[1]));
  EXPECT_TRUE(moves(counters[2]));
  EXPECT_TRUE(IsThreadParked(counters[0].Tid) && IsThreadParked(counters[1].Tid));
  EXPECT_FALSE(IsThreadParked(counters[2].Tid));

  ResumeThread(counters[0].Tid);
  ResumeThread(counters[1].Tid);
  EXPECT_TRUE(moves(counters[0]));
  EXPECT_TRUE(standsStill(counters[1]));  // still held once
  ResumeThread(counters[1].Tid);
  EXPECT_TRUE(moves(counters[1]));
  // The deaf thread was given up: nothing holds it.
  EXPECT_FALSE(IsThreadParked(counters[2].Tid));
  // A resumed thread can be parked again at once.
  ASSERT_TRUE(SuspendThread(counters[0].Tid, context, Patient));
  EXPECT_TRUE(standsStill(counters[0]));
  ResumeThread(counters[0].Tid);
  EXPECT_TRUE(moves(counters[0]));
  stop = true;
  for (std::thread& t : threads) t.join();
}
