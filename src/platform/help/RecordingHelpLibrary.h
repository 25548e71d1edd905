#pragma once
// A help library for tests: it opens no window but records every call, one
// line each ("ShowContext <file> <context>", "BringToFront <window>",
// "CloseAll"), and keeps one numbered window open between ShowContext and
// CloseAll, as the program's library reuses its one window. It installs
// itself for its lifetime and puts the previous library back.
#include <string>
#include <vector>

#include "HelpLibrary.h"

namespace help {

class TRecordingHelpLibrary : public IHelpLibrary {
public:
  TRecordingHelpLibrary();
  ~TRecordingHelpLibrary() override;
  TRecordingHelpLibrary(const TRecordingHelpLibrary&) = delete;
  TRecordingHelpLibrary& operator=(const TRecordingHelpLibrary&) = delete;

  // Script: ShowContext answers no window (a file the library cannot show).
  bool ShowNothing = false;

  // Record.
  std::vector<std::string> Log;
  std::vector<int> Contexts;  // every context shown, in order
  THelpWindow OpenWindow = 0;  // 0 while no window is open
  int WindowsOpened = 0;

  THelpWindow ShowContext(const std::string& helpFile, int context) override;
  void BringToFront(THelpWindow window) override;
  void CloseAll() override;

private:
  IHelpLibrary* Previous;
};

}  // namespace help
