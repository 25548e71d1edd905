#pragma once
// The settings store over QSettings: on Linux an INI file under the user's
// config folder ("Quillorane/Quillorane.conf"). Key paths become groups with
// "/" between their parts, so "\Software\Quillorane\Display" is the group
// "Software/Quillorane/Display".
#include <memory>

#include "SettingsStore.h"

class QSettings;

class TQtSettingsStore : public ISettingsStore {
public:
  TQtSettingsStore();
  // A store on one INI file (tests, or a portable set-up).
  explicit TQtSettingsStore(const std::string& iniFileName);
  ~TQtSettingsStore() override;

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
  void Flush() override;

private:
  std::unique_ptr<QSettings> Store;
};
