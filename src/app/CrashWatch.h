#pragma once
// The window side of the crash reporter's freeze watchdog: heartbeats
// posted to the GUI thread and answered there.

// Installs the heartbeat poster (call on the GUI thread once the
// application exists) and starts the watchdog when the options ask for it.
// Heartbeats are posted only from the event loop's first pass on: the
// program's start, however long, is not taken for a freeze.
void InstallFreezeHeartbeat();
// Stops the watchdog and removes the poster (before the application goes).
void RemoveFreezeHeartbeat();

// The GUI thread's part in a handling: while it waits for the reporter and
// a dialog of the reporter is up, its windows keep painting and its timers
// run, but keyboard and mouse input is dropped with a beep; before a dialog
// comes up a minimised main window is restored. Install once the
// application exists; remove before it goes.
void InstallCrashWindowHooks();
void RemoveCrashWindowHooks();
