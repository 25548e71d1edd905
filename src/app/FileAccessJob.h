#pragma once
// The file-system calls of opening and saving a data file, where a call
// that never returns (a network share whose server stopped answering)
// cannot hold the window: they run on a thread of their own while the
// progress window, with its Cancel button, serves the window.
#include <chrono>
#include <functional>
#include <string>

// Runs work on a thread of its own under a progress window named caption
// (a moving bar, description, Cancel). True when work ended; an exception
// it threw is thrown here. False when the user cancelled first: work is
// left to end, or to wait, on its own, and what it makes is dropped, so
// work must own (or share) all it uses. With quiet, the window is shown
// only when work has not ended within it (a quick look shows nothing).
// With lateCancel, a Cancel clicked while work was ending (heard once it
// had ended) sets it, and true is returned: work was done.
bool RunAwayFromWindow(const std::string& caption, const std::string& description, std::function<void()> work,
                       std::chrono::milliseconds quiet = std::chrono::milliseconds(0), bool* lateCancel = nullptr);

// Writes bytes as fileName (WriteFileBytes: a temporary file beside it,
// renamed over it once whole) away from the window, under a progress
// window named caption ("Writing name...") with Cancel. True when the file
// was written; a failure throws as WriteFileBytes does. False when the
// user cancelled: the file is left as it was, also by a write that goes on
// once its share answers again (it drops its temporary file), unless that
// write was already renaming it. A Cancel that comes once the file was
// written is told: the save had finished. Called on the window's thread.
bool WriteAwayFromWindow(const std::string& caption, const std::string& fileName, std::string bytes);
// How many such writes the user has cancelled in this run: a caller whose
// writer only says "not written" learns whether that was a Cancel.
int CancelledWrites();

// Called by such work, on its own thread, before it touches path. Does
// nothing unless a test set a hook that stands in for a share that does
// not answer (it waits for that path).
void BeforeFileAccess(const std::string& path);
// Sets the hook (an empty function removes it); returns the one before.
std::function<void(const std::string&)> SetFileAccessHook(std::function<void(const std::string&)> hook);
