/*
 * Holds three process-wide slots: the help library, the help request handler and the help context
 * handler. Each setter swaps in the new value and hands back the old one, so the caller can
 * restore it later.
 */
#include "HelpLibrary.h"

#include <utility>

namespace help {
namespace {
IHelpLibrary* Library = nullptr;
THelpHandler& Handler() {
  static THelpHandler handler;
  return handler;
}
THelpContextHandler& ContextHandler() {
  static THelpContextHandler handler;
  return handler;
}
}  // namespace

IHelpLibrary* HelpLibrary() { return Library; }

IHelpLibrary* SetHelpLibrary(IHelpLibrary* library) { return std::exchange(Library, library); }

THelpHandler SetApplicationHelpHandler(THelpHandler handler) { return std::exchange(Handler(), std::move(handler)); }

bool ApplicationHelpCommand(int command, std::intptr_t data) {
  // A handler's result counts only if it clears callHelp; returning true while leaving callHelp
  // true still answers false.
  bool callHelp = true;
  bool handled = false;
  if (Handler()) handled = Handler()(command, data, callHelp);
  // The application's own help file is empty: its handling shows nothing.
  if (callHelp) return false;
  return handled;
}

THelpContextHandler SetHelpContextHandler(THelpContextHandler handler) {
  return std::exchange(ContextHandler(), std::move(handler));
}

int ShowHelpContext(int context) { return ContextHandler() ? ContextHandler()(context) : 1; }

}  // namespace help
