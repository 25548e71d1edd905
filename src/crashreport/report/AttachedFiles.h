#pragma once
// The files the owner asks to attach to a report, looked at without
// waiting on their file system for ever: a file on a share whose server
// stopped answering must cost the report that file, never the report.
// Qt-free; runs in the handling thread (never in a fatal-signal handler).
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace crashreport {

// How long the look at all the files may take in all: the bound the
// program's start uses for its stored folders.
constexpr std::chrono::milliseconds AttachmentLookBudget{2000};
// A file larger than this is offered unticked: the user sends it only by
// ticking it.
constexpr int64_t LargeAttachmentBytes = 10LL * 1024 * 1024;

// The report's section that names the files.
inline constexpr char AttachedFilesSectionTitle[] = "Attached Files";

enum class TAttachmentState : uint8_t {
  Present,     // a regular file that answered; Size holds its size
  Missing,     // not there (or not a regular file): dropped without a word
  Unanswered,  // its file system did not answer in time, or answered with an error
};

struct TAttachedFile {
  std::string Name;
  TAttachmentState State = TAttachmentState::Present;
  int64_t Size = 0;
  // Goes with the report; only a present file can be ticked.
  bool Ticked = false;
  bool operator==(const TAttachedFile&) const = default;
};

// Looks at every name, each in a short-lived process of its own (a child
// of a child, holding none of this process's descriptors) and all at
// once, for at most budget in all: a look stuck on a share that does not
// answer holds neither a thread of this process nor its end (a crashed
// program ends, its windows go). A present file is ticked unless it is
// larger than LargeAttachmentBytes. Empty names and repeats of a name are
// left out.
std::vector<TAttachedFile> LookAtAttachedFiles(const std::vector<std::string>& names,
                                               std::chrono::milliseconds budget = AttachmentLookBudget);

// The names of the files that go with the report (present and ticked).
std::vector<std::string> TickedFileNames(const std::vector<TAttachedFile>& files);

// A size as the dialog and the report show it: "512 bytes", "1.4 KB",
// "44.0 MB", "1.2 GB" (units of 1,024).
std::string AttachmentSizeText(int64_t bytes);

// The report's fields (file name, what became of it) about the files:
// each present file with its size and whether it was attached or left
// out (not ticked), each unanswered one as left out because its file
// system did not answer. Missing files are not named. Empty when there
// is nothing to say. sent: whether the report goes out; when it does not,
// a ticked file is said to be ticked and not sent. sendFailed: it went
// to be sent and the send failed (or was cancelled): a ticked file was
// not sent either.
std::vector<std::pair<std::string, std::string>> AttachedFilesReportFields(const std::vector<TAttachedFile>& files,
                                                                         bool sent = true, bool sendFailed = false);

// Called in the looking process before it looks at path. Tests set it to
// stand in for a share that does not answer (a hook that waits; the
// looker is killed once given up); the default does nothing. Returns the
// one before.
std::function<void(const std::string&)> SetAttachmentLookHook(std::function<void(const std::string&)> hook);

}  // namespace crashreport
