#pragma once
// The window side of the crash reporter's freeze watchdog: heartbeats
// posted to the GUI thread and answered there.

// Installs the heartbeat poster (call on the GUI thread once the
// application exists) and starts the watchdog when the options ask for it.
void InstallFreezeHeartbeat();
// Stops the watchdog and removes the poster (before the application goes).
void RemoveFreezeHeartbeat();
