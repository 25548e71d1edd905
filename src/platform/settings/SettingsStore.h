#pragma once
// The per-user settings store, addressed as the program addresses its
// registry: a key path such as "\Software\Quillorane\Display" (leading and
// trailing backslashes do not matter, letter case does not matter) and a
// value name within the key. Values are texts, integers or Booleans.
//
// A read of a value that is absent, or stored with a type that does not
// convert, returns nullopt. The program installs the QSettings store at
// start; tests install TMemorySettingsStore.
#include <optional>
#include <string>
#include <vector>

class ISettingsStore {
public:
  virtual ~ISettingsStore() = default;
  virtual bool KeyExists(const std::string& key) = 0;
  virtual bool ValueExists(const std::string& key, const std::string& name) = 0;
  virtual std::optional<std::string> ReadString(const std::string& key, const std::string& name) = 0;
  virtual std::optional<int> ReadInteger(const std::string& key, const std::string& name) = 0;
  virtual std::optional<bool> ReadBool(const std::string& key, const std::string& name) = 0;
  virtual void WriteString(const std::string& key, const std::string& name, const std::string& value) = 0;
  virtual void WriteInteger(const std::string& key, const std::string& name, int value) = 0;
  virtual void WriteBool(const std::string& key, const std::string& name, bool value) = 0;
  virtual void DeleteValue(const std::string& key, const std::string& name) = 0;
  virtual void DeleteKey(const std::string& key) = 0;
  // Value names of the key in stored order.
  virtual std::vector<std::string> ValueNames(const std::string& key) = 0;
  // Makes the writes durable (the program calls it at exit). False when
  // they could not be stored (a file that cannot be written).
  virtual bool Flush() { return true; }
  // Where the store keeps its values, for a message (a file's name).
  virtual std::string Location() const { return {}; }
};

// The store in force; a memory store until another is installed.
ISettingsStore& SettingsStore();
// Installs store (not owned; nullptr restores the default memory store).
ISettingsStore* SetSettingsStore(ISettingsStore* store);

// "\Software\Quillorane\\Display\" -> "Software\Quillorane\Display".
std::string NormaliseKeyPath(const std::string& key);
