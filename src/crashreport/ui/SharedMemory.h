#pragma once
// Named shared-memory blocks ("virtual files") through which the modules of
// one process exchange their option sets: POSIX shared memory named "/",
// the process id (8 hex digits) and a module handle (16 hex digits). The
// block starts with a 32-bit size word (the whole block, the word
// included); the data follows it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "report/ReporterUtils.h"

namespace crashreport {

class TDeroroModuleOptions;

struct TVirtualFile {
  int Handle = -1;           // the shared-memory descriptor, -1 for none
  uint8_t* Data = nullptr;   // just after the size word
  size_t Size = 0;           // the data's bytes (the size word less 4)
  explicit operator bool() const { return Handle >= 0; }
};

std::string VirtualFileName(pid_t process, TModuleHandle module);
// Creates the block for module with room for size bytes, or opens the one
// there (with its stored size). Size 0 only opens: none when it is absent.
// A block that is not this user's, or that others may read or write, is
// none.
TVirtualFile OpenVirtualFile(TModuleHandle module, size_t size);
void CloseVirtualFile(TVirtualFile& file);
// Removes the name (the block lives on while someone holds it open).
void RemoveVirtualFile(TModuleHandle module);

// Publish: the byte 1 and the option stream, in a block named by the
// options' OwnerModule, replacing the block published before. A block
// still held open by a reader keeps its stored size: the stream is cut
// to it. Refresh: loads the options from their module's block when one is
// there and its first byte is not 0; else they stay as they are.
void PublishOptions(const TDeroroModuleOptions& options);
bool RefreshOptions(TDeroroModuleOptions& options);
// Closes and removes this module's published block (at shutdown; shared
// memory outlives the process otherwise).
void WithdrawPublishedOptions(TModuleHandle module);
// The same for the block this module published last, if any: at exit, and
// before the process ends after a report (the options hold passwords).
// Nothing is published after it.
void WithdrawOwnPublishedOptions();
// Removes every block named for this process, also those of other modules'
// copies of the reporter: before the process ends after a report.
void WithdrawProcessPublishedOptions();
// Removes the blocks of processes that have ended (killed outright, they
// could not): the first publish of a process does this.
void RemoveEndedProcessesBlocks();

}  // namespace crashreport
