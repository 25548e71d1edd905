/*
 * Keeps file names in memory, newest first, and copies them to and from numbered values in the
 * settings store. Edits that take effect, and a load that finds its key, end in Changed, which
 * calls the owner's OnChange; TReOpenMenu uses it to rebuild its menu and call Save.
 */
#include "RecentFiles.h"

#include <algorithm>
#include <optional>

#include "FileNames.h"
#include "SettingsStore.h"
#include "StringList.h"

namespace {
std::string ValueName(size_t position) { return "MRU" + std::to_string(position); }
}  // namespace

void TRecentFiles::Changed() {
  if (OnChange) OnChange();
}

void TRecentFiles::SetMaxItems(uint64_t value) {
  // The bounds are tested on the 64-bit value before the cast, so 2^32 + 5 gives 2147483646 and
  // not 5.
  unsigned n = value == 0 ? 1u : value >= 0x80000000ull ? 2147483646u : static_cast<unsigned>(value);
  if (n == FMaxItems) return;
  FMaxItems = n;
  if (Files.size() > n) Files.resize(n);
  Changed();
}

void TRecentFiles::Add(const std::string& fileName) {
  if (fileName.empty()) return;
  for (size_t i = 0; i < Files.size(); ++i)
    if (SameText(Files[i], fileName)) {
      Files.erase(Files.begin() + static_cast<long>(i));
      break;
    }
  Files.insert(Files.begin(), fileName);
  while (Files.size() > FMaxItems) Files.erase(Files.begin() + FMaxItems);
  Changed();
}

bool TRecentFiles::Remove(const std::string& fileName) {
  for (size_t i = 0; i < Files.size(); ++i)
    if (SameText(Files[i], fileName)) {
      Files.erase(Files.begin() + static_cast<long>(i));
      Changed();
      return true;
    }
  return false;
}

void TRecentFiles::Load(const std::string& key) {
  ISettingsStore& store = SettingsStore();
  if (!store.KeyExists(key)) return;
  Files.clear();
  // A damaged settings file may hold empty names or one name twice: the
  // menu shows neither, and the list written back no longer holds them.
  for (unsigned i = 1; i <= FMaxItems; ++i) {
    const std::optional<std::string> name = store.ReadString(key, ValueName(i));
    if (!name || name->find_first_not_of(" \t") == std::string::npos) continue;
    const bool listed =
        std::any_of(Files.begin(), Files.end(), [&](const std::string& file) { return SameText(file, *name); });
    if (!listed) Files.push_back(*name);
  }
  // Runs even when no name was read; TReOpenMenu sets Loading around the call so that the list is
  // not saved straight back.
  Changed();
}

void TRecentFiles::Save(const std::string& key) const {
  ISettingsStore& store = SettingsStore();
  // Old values go first: when four names shrink to two, MRU3 and MRU4 would otherwise return at
  // the next load.
  for (size_t i = 1; store.ValueExists(key, ValueName(i)); ++i) store.DeleteValue(key, ValueName(i));
  for (size_t i = 0; i < Files.size(); ++i) store.WriteString(key, ValueName(i + 1), Files[i]);
}

std::string TRecentFiles::Caption(const std::string& fileName, bool showFullPath) {
  const std::string name = showFullPath ? fileName : FileNamePart(fileName);
  std::string caption;
  // "R&D.txt" becomes "R&&D.txt"; TReOpenMenu shortens the name beforehand, so no doubled pair is
  // cut.
  for (char c : name) {
    caption += c;
    if (c == '&') caption += '&';
  }
  return caption;
}
