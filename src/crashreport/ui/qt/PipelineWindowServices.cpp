/*
 * Answers questions about this process's windows through a TX11Windows made for each call, and
 * keeps one list of window ids that later windows are compared with.
 */
#include "ui/qt/PipelineWindowServices.h"

#include <unistd.h>

#include <algorithm>

#include "ui/qt/HelperProcess.h"
#include "ui/qt/X11Windows.h"

namespace crashreport {

TPipelineWindowServices::TPipelineWindowServices(std::string program) : Program(std::move(program)) {}

uintptr_t TPipelineWindowServices::MainWindowOfProcess() {
  TX11Windows x;
  const std::vector<TXWindow> windows = x.ProcessWindows(::getpid());
  return windows.empty() ? 0 : windows.front();
}

TWindowRect TPipelineWindowServices::ProcessWindowsRect() {
  TX11Windows x;
  const QRect r = x.ProcessWindowsRect(::getpid());
  if (r.isEmpty()) return {};
  // QRect::right() is the last pixel inside, so one is added: a window 100 wide at 0 gives 0 and
  // 100.
  return {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

void TPipelineWindowServices::SnapshotProcessWindows() {
  TX11Windows x;
  Snapshot.clear();
  for (TXWindow w : x.ProcessWindows(::getpid(), false)) Snapshot.push_back(w);
}

bool TPipelineWindowServices::IsNewWindow(uintptr_t window) {
  // Zero, MainWindowOfProcess's answer for no window, is never new.
  return window != 0 && std::find(Snapshot.begin(), Snapshot.end(), window) == Snapshot.end();
}

void TPipelineWindowServices::CopyTextToClipboard(const std::string& text) {
  if (!text.empty()) CopyTextInHelper(Program, text);
}

}  // namespace crashreport
