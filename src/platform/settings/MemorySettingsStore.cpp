/*
 * Holds settings in a map from key path to a list of typed values, and logs reads and writes as
 * they come. KeyId makes key look-up independent of letter case, and SameText does so for value
 * names. The typed reads log and then go through Find; the typed writes all go through Write. The
 * scoped class at the end swaps such a store in and the earlier one back.
 */
#include "MemorySettingsStore.h"

#include <algorithm>
#include <cctype>

#include "StringList.h"

namespace {
// Only the map uses this upper-cased form; Log and WriteOrder show the path as NormaliseKeyPath
// returns it.
std::string KeyId(const std::string& key) {
  std::string id = NormaliseKeyPath(key);
  for (auto& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return id;
}
}  // namespace

// Leaves no log entry, so ValueExists is not recorded. The pointer leads into the stored list and
// is good only until the key's values next change.
const TMemorySettingsStore::TValue* TMemorySettingsStore::Find(const std::string& key,
                                                               const std::string& name) {
  auto k = Keys.find(KeyId(key));
  if (k == Keys.end()) return nullptr;
  for (const auto& [n, v] : k->second.Values)
    if (SameText(n, name)) return &v;
  return nullptr;
}

bool TMemorySettingsStore::KeyExists(const std::string& key) { return Keys.count(KeyId(key)) > 0; }

bool TMemorySettingsStore::ValueExists(const std::string& key, const std::string& name) {
  return Find(key, name) != nullptr;
}

std::optional<std::string> TMemorySettingsStore::ReadString(const std::string& key,
                                                            const std::string& name) {
  // Logged before the look-up, so reads of absent values show too.
  Log.push_back("read " + NormaliseKeyPath(key) + "/" + name);
  const TValue* v = Find(key, name);
  if (!v) return std::nullopt;
  // Numbers and booleans are not turned into text; they read as absent here.
  if (auto s = std::get_if<std::string>(v)) return *s;
  return std::nullopt;
}

std::optional<int> TMemorySettingsStore::ReadInteger(const std::string& key, const std::string& name) {
  Log.push_back("read " + NormaliseKeyPath(key) + "/" + name);
  const TValue* v = Find(key, name);
  if (!v) return std::nullopt;
  // An integer and a boolean can stand in for each other, but a text such as "5" is not parsed.
  if (auto i = std::get_if<int>(v)) return *i;
  if (auto b = std::get_if<bool>(v)) return *b ? 1 : 0;
  return std::nullopt;
}

std::optional<bool> TMemorySettingsStore::ReadBool(const std::string& key, const std::string& name) {
  Log.push_back("read " + NormaliseKeyPath(key) + "/" + name);
  const TValue* v = Find(key, name);
  if (!v) return std::nullopt;
  if (auto b = std::get_if<bool>(v)) return *b;
  if (auto i = std::get_if<int>(v)) return *i != 0;
  return std::nullopt;
}

// The text parameter is only for the log; value is what gets stored.
void TMemorySettingsStore::Write(const std::string& key, const std::string& name, TValue value,
                                 const std::string& text) {
  const std::string path = NormaliseKeyPath(key);
  Log.push_back("write " + path + "/" + name + "=" + text);
  WriteOrder.push_back(path + "/" + name);
  // Creates the key when it is new.
  auto& values = Keys[KeyId(key)].Values;
  for (auto& [n, v] : values)
    if (SameText(n, name)) {
      // An overwritten value keeps its place and the spelling of its first write, but takes the
      // new type.
      v = std::move(value);
      return;
    }
  values.emplace_back(name, std::move(value));
}

void TMemorySettingsStore::WriteString(const std::string& key, const std::string& name,
                                       const std::string& value) {
  Write(key, name, value, value);
}

void TMemorySettingsStore::WriteInteger(const std::string& key, const std::string& name, int value) {
  Write(key, name, value, std::to_string(value));
}

void TMemorySettingsStore::WriteBool(const std::string& key, const std::string& name, bool value) {
  Write(key, name, value, value ? "true" : "false");
}

void TMemorySettingsStore::DeleteValue(const std::string& key, const std::string& name) {
  auto k = Keys.find(KeyId(key));
  if (k == Keys.end()) return;
  auto& values = k->second.Values;
  // The key stays even when its last value goes, so KeyExists remains true.
  values.erase(std::remove_if(values.begin(), values.end(),
                              [&](const auto& p) { return SameText(p.first, name); }),
               values.end());
}

void TMemorySettingsStore::DeleteKey(const std::string& key) {
  const std::string id = KeyId(key);
  for (auto it = Keys.begin(); it != Keys.end();) {
    // The added backslash limits the match to real subkeys: deleting A\B also takes A\B\C but
    // leaves A\BC.
    if (it->first == id || it->first.rfind(id + "\\", 0) == 0)
      it = Keys.erase(it);
    else
      ++it;
  }
}

std::vector<std::string> TMemorySettingsStore::ValueNames(const std::string& key) {
  std::vector<std::string> names;
  auto k = Keys.find(KeyId(key));
  if (k != Keys.end())
    for (const auto& [n, v] : k->second.Values) names.push_back(n);
  return names;
}

// Store is declared before Previous and so already exists when its address is installed.
TScopedMemorySettings::TScopedMemorySettings() : Previous(SetSettingsStore(&Store)) {}

// Runs before the Store member is destroyed, so the installed pointer never outlives it. Nested
// scopes must end in reverse order.
TScopedMemorySettings::~TScopedMemorySettings() { SetSettingsStore(Previous); }
