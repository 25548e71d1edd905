#pragma once
// The first part of a fatal signal's report, written before anything else
// of its handling. The signal may have come inside malloc or free (the
// allocator's lock held, or its lists half changed), and a second fault may
// follow while the full report is being made: so the handler first writes
// the exception section (signal, address, thread, time, program and
// version) and the raw return addresses of the crashed thread's stack, each
// with its module and offset, into the log, with async-signal-safe calls
// only and into memory reserved at start (static buffers, no allocation, no
// lock but the log file's flock, which waits at most FirstLogLockMs).
//
// The text is a report of its own in the log's format (it holds a table, so
// a log load keeps it). The pipeline puts the full report in its place
// when it logs it, or takes it out when the report is not to be kept; when
// the full report never comes (a fault or a stall while it is made), the
// first part stays and standard error names the log.
//
// The log's name is set outside signal handlers whenever the program's own
// options change (SetFirstLogTarget): the name as the options give it, and
// the folder that takes the log when its own folder cannot (as the log step
// does it).
#include <sys/types.h>

#include <cstddef>

namespace crashreport {

struct TSignalCrash;

// How long the first log waits for another writer's lock before it writes
// without it (another process may hold the log while it saves a report).
constexpr int FirstLogLockMs = 2000;

// logFile: the log's name ("" or null: no first log, as with logging or
// the reporter off); fallbackFolder: where the log goes, under the same
// name, when its own folder takes no file (with a final "/");
// temporaryFolder: the last place, when neither takes it (with a final
// "/"; the log goes into a folder "DeroroLog<pid>" of its own there,
// where the log step completes it); program: the
// program's name and description as field 1.2 shows them; version: field
// 1.3; utcOffsetMinutes: of local time, for the dates. Not for signal
// handlers. Copies every text (cut to the buffers' sizes).
void SetFirstLogTarget(const char* logFile, const char* fallbackFolder, const char* temporaryFolder, const char* program,
                       const char* version, int utcOffsetMinutes);
// The folder's name in the temporary folder, before the process's number.
inline constexpr char FirstLogTemporaryPrefix[] = "DeroroLog";

// The abort that ends an uncaught exception already reported in thread is
// no failure of its own: its signal, sent by this process in that thread,
// gets no first log.
void SetReportedAbortThread(pid_t thread);

// Writes the first part of the report of crash into the log (async-signal
// safe); true once it is on disk. Only the first call of a process writes;
// a later one returns what the first did.
bool WriteFirstLog(const TSignalCrash& crash);

// The text written and the log it went to: empty when none was written or
// after ForgetFirstLog.
const char* FirstLogText();
size_t FirstLogLength();
const char* FirstLogFile();
// The first part is dealt with (replaced by the full report, or taken out).
void ForgetFirstLog();

}  // namespace crashreport
