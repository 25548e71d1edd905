#pragma once
// The settings store over QSettings: on Linux an INI file under the user's
// config folder ("Quillorane/Quillorane.conf"). Key paths become groups with
// "/" between their parts, so "\Software\Quillorane\Display" is the group
// "Software/Quillorane/Display". Letter case does not matter in key
// paths or value names.
#include <memory>

#include "SettingsStore.h"

class QSettings;
class QString;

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
  bool Flush() override;
  std::string Location() const override;

private:
  // The group and value paths as stored: each part of the key and the
  // value name take the spelling already in the file, whatever the case
  // asked for, so that letter case does not matter as the interface says.
  QString Group(const std::string& key) const;
  QString Path(const std::string& key, const std::string& name) const;
  std::unique_ptr<QSettings> Store;
};
