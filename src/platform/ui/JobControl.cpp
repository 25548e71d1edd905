#include "JobControl.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
using TClock = std::chrono::steady_clock;

std::atomic<bool> Active{false};
std::atomic<bool> Cancel{false};
std::atomic<TJobStop> Stop{TJobStop::Never};
// Written before Active is raised, read only after it was seen raised.
std::thread::id Owner;
std::function<void()> Poll;
TClock::time_point NextPoll;
bool Polling = false;  // a poll that reaches a checkpoint does not poll again
std::function<void()> CheckpointHook;
}  // namespace

void SetJobCheckpointHook(std::function<void()> hook) { CheckpointHook = std::move(hook); }

void JobCheckpoint() {
  if (!Active.load(std::memory_order_acquire)) return;
  // Worker threads of a job neither serve the window nor stop midway.
  if (std::this_thread::get_id() != Owner) return;
  // A computation reached from the poll itself (a graph's curve fitted as
  // its page repaints) must neither poll again nor throw out of an event.
  if (Polling) return;
  if (CheckpointHook) CheckpointHook();
  if (Poll) {
    const TClock::time_point now = TClock::now();
    if (now >= NextPoll) {
      NextPoll = now + std::chrono::milliseconds(PollIntervalMs);
      Polling = true;
      try {
        Poll();
      } catch (...) {
        Polling = false;
        throw;
      }
      Polling = false;
    }
  }
  if (Stop.load() == TJobStop::Anywhere && Cancel.load()) throw EJobCancelled();
}

void FinalJobCheckpoint() {
  if (Active.load(std::memory_order_acquire) && std::this_thread::get_id() == Owner)
    NextPoll = TClock::time_point::min();
  JobCheckpoint();
}

void BeginJobPolling(std::function<void()> poll, TJobStop stop) {
  Active.store(false);
  Owner = std::this_thread::get_id();
  Poll = std::move(poll);
  NextPoll = TClock::time_point::min();
  Polling = false;
  Cancel.store(false);
  Stop.store(stop);
  Active.store(true, std::memory_order_release);
}

void EndJobPolling() {
  Active.store(false);
  Poll = nullptr;
  Stop.store(TJobStop::Never);
  Cancel.store(false);
}

void RequestJobCancel() {
  if (Active.load() && Stop.load() != TJobStop::Never) Cancel.store(true);
}

bool JobCancelRequested() { return Active.load() && Cancel.load(); }

TJobStop RunningJobStop() { return Active.load() ? Stop.load() : TJobStop::Never; }
