#pragma once
// Another thread's registers: the thread is sent a private real-time
// signal with tgkill; its handler (on the thread's alternate stack when it
// has one) saves its ucontext and parks on a futex until released. While
// parked, the thread's stack holds still and can be read.
//
// One thread is held at a time: SuspendThread waits for the holder to be
// released first. The handler is async-signal-safe (memcpy, futex, gettid).
#include <sys/types.h>
#include <ucontext.h>

namespace crashreport {

// How long a thread may stay silent before it is given up.
constexpr int SuspendTimeoutMs = 100;

// Installs the handler (done by the first SuspendThread too).
void InstallSuspendHandler();
// True with the thread's registers in context once it is parked; false
// (nothing to release) when it did not answer in time or is no thread of
// this process. The caller must be another thread than tid.
bool SuspendThread(pid_t tid, ucontext_t& context, int timeoutMs = SuspendTimeoutMs);
// Releases the parked thread.
void ResumeThread();

// The signal used (a real-time one the program leaves alone).
int SuspendSignal();

}  // namespace crashreport
