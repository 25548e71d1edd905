#include "report/AttachedFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "snapshot/Threads.h"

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

TAttachmentAnswer LookAtOneAttachment(const std::string& name) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard<std::mutex> hold(AttachmentHookLock());
    hook = AttachmentHook();
  }
  if (hook) hook(name);
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0)
    return {errno == ENOENT || errno == ENOTDIR ? TAttachmentState::Missing : TAttachmentState::Unanswered, 0};
  if (!S_ISREG(info.st_mode)) return {TAttachmentState::Missing, 0};
  return {TAttachmentState::Present, static_cast<int64_t>(info.st_size)};
}

}  // namespace

std::vector<TAttachedFile> LookAtAttachedFiles(const std::vector<std::string>& names, std::chrono::milliseconds budget) {
  std::vector<TAttachedFile> files;
  for (const std::string& name : names)
    if (!name.empty() && std::none_of(files.begin(), files.end(), [&](const TAttachedFile& f) { return f.Name == name; }))
      files.push_back({name, TAttachmentState::Unanswered, 0, false});
  std::vector<std::future<TAttachmentAnswer>> answers(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    // The promise lives with the thread, which may wait for good.
    auto answer = std::make_shared<std::promise<TAttachmentAnswer>>();
    answers[i] = answer->get_future();
    try {
      std::thread([answer, name = files[i].Name] {
        ExcludeCurrentThread();
        answer->set_value(LookAtOneAttachment(name));
      }).detach();
    } catch (const std::system_error&) {
      answers[i] = {};  // no thread to be had: the file goes as unanswered
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + budget;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!answers[i].valid() || answers[i].wait_until(deadline) != std::future_status::ready) continue;
    const TAttachmentAnswer a = answers[i].get();
    files[i].State = a.State;
    files[i].Size = a.Size;
    files[i].Ticked = a.State == TAttachmentState::Present && a.Size <= LargeAttachmentBytes;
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

std::vector<std::pair<std::string, std::string>> AttachedFilesReportFields(const std::vector<TAttachedFile>& files) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (const TAttachedFile& f : files) {
    if (f.State == TAttachmentState::Missing) continue;
    if (f.State == TAttachmentState::Unanswered)
      fields.emplace_back(f.Name, "not attached: its file system did not answer");
    else
      fields.emplace_back(f.Name, AttachmentSizeText(f.Size) + (f.Ticked ? ", attached" : ", not attached (not ticked)"));
  }
  return fields;
}

std::function<void(const std::string&)> SetAttachmentLookHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> hold(AttachmentHookLock());
  std::swap(AttachmentHook(), hook);
  return hook;
}

}  // namespace crashreport
