#pragma once
// The window facts and the clipboard the handling asks of the window
// system, for a crashed program that may no longer run its own event loop:
// windows are found through the X server by the process id (no Qt in the
// crashed process), and the clipboard is set by a helper process that
// hands the text to the desktop's clipboard manager as it exits.
#include <string>
#include <vector>

#include "ui/ProcessServices.h"

namespace crashreport {

class TPipelineWindowServices : public TWindowServices {
public:
  // program: the executable that serves as the helper (this program).
  explicit TPipelineWindowServices(std::string program);
  uintptr_t MainWindowOfProcess() override;
  TWindowRect ProcessWindowsRect() override;
  void SnapshotProcessWindows() override;
  bool IsNewWindow(uintptr_t window) override;
  void CopyTextToClipboard(const std::string& text) override;

private:
  std::string Program;
  std::vector<uintptr_t> Snapshot;
};

}  // namespace crashreport
