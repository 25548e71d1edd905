#pragma once
// Another thread's registers: the thread is sent a private real-time
// signal with tgkill; its handler (on the thread's alternate stack when it
// has one) saves its ucontext and parks on a futex until released. While
// parked, the thread's stack holds still and can be read.
//
// Several threads may be parked at once (a handling can pause threads for
// its whole length), each in a slot of its own. Suspending a parked thread
// again only counts: it goes on when every suspension is resumed. The
// handler is async-signal-safe (memcpy, futex, gettid, atomics).
#include <sys/types.h>
#include <ucontext.h>

namespace crashreport {

// How long a thread may stay silent before it is given up.
constexpr int SuspendTimeoutMs = 100;
// Threads that can be parked at the same time.
constexpr int MaxParkedThreads = 256;

// Installs the handler (done by the first SuspendThread too).
void InstallSuspendHandler();
// True with the thread's registers in context once it is parked; false
// (nothing to resume) when it did not answer in time, is no thread of this
// process, is the caller, or every slot is taken.
bool SuspendThread(pid_t tid, ucontext_t& context, int timeoutMs = SuspendTimeoutMs);
// Undoes one suspension of the thread; the last lets it go on.
void ResumeThread(pid_t tid);
// Whether the thread is parked now.
bool IsThreadParked(pid_t tid);

// The signal used (a real-time one the program leaves alone).
int SuspendSignal();

}  // namespace crashreport
