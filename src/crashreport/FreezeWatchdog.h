#pragma once
// The freeze watchdog: a thread of the reporter that keeps asking the GUI
// thread for a heartbeat. The window side installs a poster that posts one
// heartbeat event to the GUI thread; the event's handler acknowledges it.
// When no heartbeat was acknowledged for FreezeSeconds (this module's own
// options, read again at every check), the main thread is parked, its
// registers and call stack read, and an EFrozenApplication ("The
// application seems to be frozen.") is reported as if the main thread had
// raised it where it stands. After a report the count starts again, so a
// program that stays frozen is reported again after another full time-out.
//
// The watchdog thread is one of the reporter's own (never listed, never
// reported).
//
// The module records' option sets are TDeroroModuleOptionsEx: switching
// Enabled or FreezeDetection of this module's own set at run time starts
// the watchdog when both are then on and stops it otherwise. Every change
// of this module's own set is published to the process's shared memory
// (ui/SharedMemory.h), where another module's copy of the reporter reads
// it when it makes its record of this module.
#include <cstdint>
#include <string>

#include "ui/ModuleOptions.h"

namespace crashreport {

class TDeroroModuleOptionsEx : public TDeroroModuleOptions {
public:
  // Made out of line: the leak report counts only blocks made in the
  // reporter's own units as the reporter's.
  explicit TDeroroModuleOptionsEx(const std::string& moduleName);
  void SetEnabled(bool value) override;
  void SetFreezeDetection(bool value) override;
  // Reset switches detection off (and the reporter on) without the setters.
  void Reset() override;
  // Called by Changed for this module's own set only.
  void Publish() override;
  void Refresh() override;

private:
  // Whether this is the set CurrentDeroroLogOptions returns.
  bool IsOwnOptions() const;
  void FollowOptions();
};

// The BehaviourFlags of this module's own options as last published (0
// before they were): read where the modules list's lock must not be taken,
// at the end of every catch of every thread.
uint16_t PublishedBehaviourFlags();

// Time between two heartbeats while one is unanswered, and the sleep after
// an answered one (6 x 50 ms).
constexpr int HeartbeatMs = 50;
constexpr int AnsweredSleeps = 6;

// Posts heartbeat number sequence to the GUI thread; false when there is no
// window to post to yet (the watchdog then only waits).
using THeartbeatPoster = bool (*)(uint64_t sequence);
void SetHeartbeatPoster(THeartbeatPoster poster);
// The GUI thread's answer to heartbeat number sequence.
void AcknowledgeHeartbeat(uint64_t sequence);
// Whether the GUI thread is busy with a job that shows its progress (a
// progress window is up): the watchdog takes that as an answer, so a long
// load is not reported as a freeze. Installed by the window side.
using TBusyQuery = bool (*)();
void SetBusyQuery(TBusyQuery query);

// Starts the watchdog when FreezeDetection and Enabled of this module's own
// options are on and none runs; stops it (waiting for its thread, unless
// the watchdog itself asks, from an event of its own report).
void StartFreezeWatchdog();
void StopFreezeWatchdog();
bool FreezeWatchdogRunning();
// The number of freezes reported so far.
int FrozenReports();

}  // namespace crashreport
