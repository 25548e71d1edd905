#pragma once
// The stop and repaint points of long computations. An engine calls
// JobCheckpoint() in its long loops; while a job with a progress window runs
// (ProgressHook.h), a checkpoint on the job's own thread lets the window
// serve its events now and then (so it repaints and its Cancel button
// works) and, when the job may be stopped anywhere and the user asked for
// it, throws EJobCancelled. Without a running job a checkpoint costs one
// atomic read and does nothing.
#include <functional>

#include "Exceptions.h"

// A job stopped by its user: silent, like every EAbort.
class EJobCancelled : public EAbort {};

enum class TJobStop {
  Never,        // the job cannot be stopped
  BetweenSteps, // the job asks JobCancelRequested() where it may stop
  Anywhere,     // a checkpoint throws EJobCancelled once a stop is asked
};

void JobCheckpoint();
// A checkpoint that serves the window whatever the time since the last
// poll: a job about to end (its window about to close) hears a Cancel
// clicked since, which would otherwise be lost with the window.
void FinalJobCheckpoint();

// For the job's own use (ProgressHook): from BeginJobPolling to
// EndJobPolling, checkpoints of the calling thread run poll at most every
// PollIntervalMs (the first one at once). Begin clears a stop request.
constexpr int PollIntervalMs = 50;
void BeginJobPolling(std::function<void()> poll, TJobStop stop);
void EndJobPolling();

// For tests: a hook run at every checkpoint of a running job's thread (not
// only at the polls, which time spaces out), before the stop is looked at;
// a hook that calls RequestJobCancel stops an Anywhere job at that very
// checkpoint. Null (the default) clears it.
void SetJobCheckpointHook(std::function<void()> hook);

// The user's Cancel; a request outside a stoppable job is ignored.
void RequestJobCancel();
bool JobCancelRequested();
// How the running job may be stopped (Never without a job).
TJobStop RunningJobStop();
