#include "report/AttachedFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "Streams.h"

namespace crashreport {

namespace {

std::mutex& AttachmentHookLock() {
  static std::mutex& lock = *new std::mutex;
  return lock;
}
std::function<void(const std::string&)>& AttachmentHook() {
  static auto& hook = *new std::function<void(const std::string&)>;
  return hook;
}

struct TAttachmentAnswer {
  TAttachmentState State = TAttachmentState::Unanswered;
  int64_t Size = 0;
};

// Async-signal-safe but for the hook, which only tests set.
TAttachmentAnswer LookAtOneAttachment(const std::string& name, const std::function<void(const std::string&)>& hook) {
  if (hook) hook(name);
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0)
    return {errno == ENOENT || errno == ENOTDIR ? TAttachmentState::Missing : TAttachmentState::Unanswered, 0};
  if (!S_ISREG(info.st_mode)) return {TAttachmentState::Missing, 0};
  return {TAttachmentState::Present, static_cast<int64_t>(info.st_size)};
}

}  // namespace

namespace {

// What a looking process writes back: its number first, then the answer.
struct TLookMessage {
  pid_t Looker = 0;
  TAttachmentState State = TAttachmentState::Unanswered;
  int64_t Size = 0;
};

// One file's look, in a process of its own that leaves this one at once:
// a call stuck on a share that does not answer holds only that process,
// never this one's end. The looker keeps no descriptor of this process's
// but its answer's (an X connection kept open would keep a crashed
// program's window on the screen). Gives the read end of the answer's
// pipe, or -1 when no process could be made.
int StartLooker(const std::string& name, const std::function<void(const std::string&)>& hook) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return -1;
  // _Fork runs no fork handlers: the process may have crashed inside one
  // of their locks (the allocator's). Between the forks and in the looker
  // only async-signal-safe calls are made (the tests' hook aside).
  const pid_t middle = ::_Fork();
  if (middle == 0) {
    if (::_Fork() != 0) ::_exit(0);  // the looker goes on as init's child
    const int out = pipe[1];
    if (out > 0) ::close_range(0, unsigned(out) - 1, 0);
    ::close_range(unsigned(out) + 1, ~0U, 0);
    TLookMessage message;
    message.Looker = ::getpid();
    if (!WriteAll(out, &message.Looker, sizeof message.Looker)) ::_exit(1);
    const TAttachmentAnswer answer = LookAtOneAttachment(name, hook);
    message.State = answer.State;
    message.Size = answer.Size;
    WriteAll(out, &message.State, sizeof message.State);
    WriteAll(out, &message.Size, sizeof message.Size);
    ::_exit(0);
  }
  ::close(pipe[1]);
  if (middle < 0) {
    ::close(pipe[0]);
    return -1;
  }
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  return pipe[0];
}

// Reads what is there of the looker's message without waiting.
void ReadAvailable(int fd, std::string& got) {
  char buffer[64];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    got.append(buffer, size_t(n));
    if (got.size() >= sizeof(pid_t) + sizeof(TAttachmentState) + sizeof(int64_t)) return;
  }
}

}  // namespace

std::vector<TAttachedFile> LookAtAttachedFiles(const std::vector<std::string>& names, std::chrono::milliseconds budget) {
  std::vector<TAttachedFile> files;
  for (const std::string& name : names)
    if (!name.empty() && std::none_of(files.begin(), files.end(), [&](const TAttachedFile& f) { return f.Name == name; }))
      files.push_back({name, TAttachmentState::Unanswered, 0, false});
  // Every file at once, each in a looking process of its own.
  std::vector<int> pipes(files.size(), -1);
  std::vector<std::string> got(files.size());
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> hold(AttachmentHookLock());
    hook = AttachmentHook();
  }
  for (size_t i = 0; i < files.size(); ++i) {
    pipes[i] = StartLooker(files[i].Name, hook);
    if (pipes[i] >= 0) ::fcntl(pipes[i], F_SETFL, O_NONBLOCK);
  }
  constexpr size_t Complete = sizeof(pid_t) + sizeof(TAttachmentState) + sizeof(int64_t);
  const auto deadline = std::chrono::steady_clock::now() + budget;
  for (;;) {
    std::vector<pollfd> waiting;
    std::vector<size_t> which;
    for (size_t i = 0; i < files.size(); ++i)
      if (pipes[i] >= 0 && got[i].size() < Complete) {
        waiting.push_back({pipes[i], POLLIN, 0});
        which.push_back(i);
      }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (waiting.empty() || left.count() <= 0) break;
    const int ready = ::poll(waiting.data(), waiting.size(), int(left.count()) + 1);
    if (ready < 0 && errno != EINTR) break;
    for (size_t k = 0; k < waiting.size(); ++k) {
      if (!waiting[k].revents) continue;
      const size_t before = got[which[k]].size();
      ReadAvailable(pipes[which[k]], got[which[k]]);
      // The looker ended without a whole answer: nothing more will come.
      if (got[which[k]].size() == before && got[which[k]].size() < Complete) {
        ::close(pipes[which[k]]);
        pipes[which[k]] = -1;
      }
    }
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (pipes[i] >= 0) ::close(pipes[i]);
    TLookMessage message;
    if (got[i].size() >= sizeof message.Looker) std::memcpy(&message.Looker, got[i].data(), sizeof message.Looker);
    if (got[i].size() < Complete) {
      // Given up: the looker goes as soon as its call returns.
      if (message.Looker > 0) ::kill(message.Looker, SIGKILL);
      continue;
    }
    std::memcpy(&message.State, got[i].data() + sizeof message.Looker, sizeof message.State);
    std::memcpy(&message.Size, got[i].data() + sizeof message.Looker + sizeof message.State, sizeof message.Size);
    files[i].State = message.State;
    files[i].Size = message.Size;
    files[i].Ticked = message.State == TAttachmentState::Present && message.Size <= LargeAttachmentBytes;
  }
  return files;
}

std::vector<std::string> TickedFileNames(const std::vector<TAttachedFile>& files) {
  std::vector<std::string> names;
  for (const TAttachedFile& f : files)
    if (f.State == TAttachmentState::Present && f.Ticked) names.push_back(f.Name);
  return names;
}

std::string AttachmentSizeText(int64_t bytes) {
  if (bytes < 1024) return std::to_string(std::max<int64_t>(bytes, 0)) + (bytes == 1 ? " byte" : " bytes");
  static const char* const units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  size_t unit = 0;
  // 1023.95 KB would print as "1024.0 KB": it goes on to the next unit.
  while (value >= 1023.95 && unit + 1 < std::size(units)) {
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::vector<std::pair<std::string, std::string>> AttachedFilesReportFields(const std::vector<TAttachedFile>& files,
                                                                         bool sent, bool sendFailed) {
  const char* ticked = !sent ? ", ticked, not sent" : sendFailed ? ", not sent (the send failed)" : ", attached";
  std::vector<std::pair<std::string, std::string>> fields;
  for (const TAttachedFile& f : files) {
    if (f.State == TAttachmentState::Missing) continue;
    if (f.State == TAttachmentState::Unanswered)
      fields.emplace_back(f.Name, "not attached: its file system did not answer");
    else
      fields.emplace_back(f.Name, AttachmentSizeText(f.Size) + (!f.Ticked ? ", not attached (not ticked)" : ticked));
  }
  return fields;
}

std::function<void(const std::string&)> SetAttachmentLookHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> hold(AttachmentHookLock());
  std::swap(AttachmentHook(), hook);
  return hook;
}

}  // namespace crashreport
