/*
 * Stands in as the help library while the object lives, so several of them must be destroyed in
 * reverse order of creation to restore the right one.
 */
#include "RecordingHelpLibrary.h"

namespace help {

TRecordingHelpLibrary::TRecordingHelpLibrary() : Previous(SetHelpLibrary(this)) {}

TRecordingHelpLibrary::~TRecordingHelpLibrary() { SetHelpLibrary(Previous); }

THelpWindow TRecordingHelpLibrary::ShowContext(const std::string& helpFile, int context) {
  Log.push_back("ShowContext " + helpFile + " " + std::to_string(context));
  if (ShowNothing) return 0;
  Contexts.push_back(context);
  // Numbers are not reused: after CloseAll the next window is 2.
  if (OpenWindow == 0) OpenWindow = static_cast<THelpWindow>(++WindowsOpened);
  return OpenWindow;
}

void TRecordingHelpLibrary::BringToFront(THelpWindow window) {
  Log.push_back("BringToFront " + std::to_string(window));
}

void TRecordingHelpLibrary::CloseAll() {
  Log.push_back("CloseAll");
  OpenWindow = 0;
}

}  // namespace help
