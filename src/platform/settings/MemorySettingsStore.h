#pragma once
// Settings held in memory, for tests: values keep the type they were written
// with, and every read and write is recorded ("read <key>/<name>",
// "write <key>/<name>=<value>") in the order it happened.
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "SettingsStore.h"

class TMemorySettingsStore : public ISettingsStore {
public:
  using TValue = std::variant<std::string, int, bool>;

  bool KeyExists(const std::string& key) override;
  bool ValueExists(const std::string& key, const std::string& name) override;
  std::optional<std::string> ReadString(const std::string& key, const std::string& name) override;
  std::optional<int> ReadInteger(const std::string& key, const std::string& name) override;
  std::optional<bool> ReadBool(const std::string& key, const std::string& name) override;
  void WriteString(const std::string& key, const std::string& name, const std::string& value) override;
  void WriteInteger(const std::string& key, const std::string& name, int value) override;
  void WriteBool(const std::string& key, const std::string& name, bool value) override;
  void DeleteValue(const std::string& key, const std::string& name) override;
  void DeleteKey(const std::string& key) override;
  std::vector<std::string> ValueNames(const std::string& key) override;
  bool Flush() override {
    ++Flushes;
    return !FlushFails;
  }

  std::vector<std::string> Log;
  // How often the writes were made durable.
  int Flushes = 0;
  // Makes Flush fail, as a store whose file cannot be written.
  bool FlushFails = false;
  // Names of values written, "<key>/<name>", in write order.
  std::vector<std::string> WriteOrder;

private:
  struct Key {
    std::vector<std::pair<std::string, TValue>> Values;  // stored order
  };
  std::map<std::string, Key> Keys;  // by upper-cased normalised path
  const TValue* Find(const std::string& key, const std::string& name);
  void Write(const std::string& key, const std::string& name, TValue value, const std::string& text);
};

// Installs a fresh memory store for its lifetime and restores the previous.
class TScopedMemorySettings {
public:
  TScopedMemorySettings();
  ~TScopedMemorySettings();
  TScopedMemorySettings(const TScopedMemorySettings&) = delete;
  TScopedMemorySettings& operator=(const TScopedMemorySettings&) = delete;
  TMemorySettingsStore Store;

private:
  ISettingsStore* Previous;
};
