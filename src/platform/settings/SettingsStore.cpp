/*
 * Keeps one process-wide pointer to the settings store in force, falling back to a memory store,
 * and tidies key paths.
 */
#include "SettingsStore.h"

#include "MemorySettingsStore.h"

namespace {
ISettingsStore* Current = nullptr;

TMemorySettingsStore& DefaultStore() {
  static TMemorySettingsStore store;
  return store;
}
}  // namespace

ISettingsStore& SettingsStore() { return Current ? *Current : DefaultStore(); }

ISettingsStore* SetSettingsStore(ISettingsStore* store) {
  ISettingsStore* previous = Current;
  Current = store;
  return previous;
}

std::string NormaliseKeyPath(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '/') c = '\\';
    // Skips leading and repeated separators, so "/A//B/" becomes "A\B\" before the loop below
    // trims its end.
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}
