/*
 * Stores settings in an INI file through QSettings while letting callers ignore letter case. Group
 * and Path first translate a key and name into the spelling already in the file, and the reads,
 * writes and deletions use the result. Both work from the root of the settings, so every
 * beginGroup needs its endGroup before the next call. Values are read as text and parsed here, and
 * Flush reports whether changes reached the file.
 */
#include "QtSettingsStore.h"

#include <QSettings>
#include <QString>

namespace {
// The stored spelling of a name among those present, compared without
// letter case (the INI file itself is case-sensitive); the name as given
// when none matches.
QString StoredSpelling(const QStringList& present, const QString& name) {
  for (const QString& p : present)
    if (p.compare(name, Qt::CaseInsensitive) == 0) return p;
  return name;
}
}  // namespace

// With a stored group Reports/Fonts, the normalised key "reports\FONTS" gives "Reports/Fonts".
// Once a part is not found, the groups below it are empty and the remaining parts stay as given.
QString TQtSettingsStore::Group(const std::string& key) const {
  const QStringList parts =
      QString::fromStdString(NormaliseKeyPath(key)).replace('\\', '/').split('/', Qt::SkipEmptyParts);
  QStringList stored;
  for (const QString& part : parts) {
    // childGroups lists only the groups directly below the current one, so each part is entered
    // before the next is looked up.
    stored.push_back(StoredSpelling(Store->childGroups(), part));
    Store->beginGroup(stored.back());
  }
  // Leaves as many groups as were entered, which brings the store back to the root.
  for (qsizetype i = 0; i < parts.size(); ++i) Store->endGroup();
  return stored.join('/');
}

// Reusing the stored spelling makes a write replace the existing value instead of adding a second
// one that differs only in case.
QString TQtSettingsStore::Path(const std::string& key, const std::string& name) const {
  const QString group = Group(key);
  Store->beginGroup(group);
  const QString stored = StoredSpelling(Store->childKeys(), QString::fromStdString(name));
  Store->endGroup();
  return group + "/" + stored;
}

TQtSettingsStore::TQtSettingsStore()
    : Store(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Quillorane",
                                        "Quillorane")) {}

// Uses the given file instead of the per-user one.
TQtSettingsStore::TQtSettingsStore(const std::string& iniFileName)
    : Store(std::make_unique<QSettings>(QString::fromStdString(iniFileName), QSettings::IniFormat)) {}

// unique_ptr needs the complete QSettings type here to destroy it, and QSettings writes pending
// changes when destroyed.
TQtSettingsStore::~TQtSettingsStore() = default;

bool TQtSettingsStore::KeyExists(const std::string& key) {
  Store->beginGroup(Group(key));
  // allKeys includes the values of subgroups, so a key with nothing but filled subkeys exists too.
  const bool any = !Store->allKeys().isEmpty();
  Store->endGroup();
  return any;
}

bool TQtSettingsStore::ValueExists(const std::string& key, const std::string& name) {
  return Store->contains(Path(key, name));
}

std::optional<std::string> TQtSettingsStore::ReadString(const std::string& key, const std::string& name) {
  const QVariant v = Store->value(Path(key, name));
  if (!v.isValid()) return std::nullopt;
  return v.toString().toStdString();
}

std::optional<int> TQtSettingsStore::ReadInteger(const std::string& key, const std::string& name) {
  const QVariant v = Store->value(Path(key, name));
  if (!v.isValid()) return std::nullopt;
  bool ok = false;
  // An INI file does not keep the type of a number, so the text is parsed: " 42 " gives 42, while
  // "12pt" counts as absent.
  const int i = v.toString().trimmed().toInt(&ok);
  if (!ok) return std::nullopt;
  return i;
}

std::optional<bool> TQtSettingsStore::ReadBool(const std::string& key, const std::string& name) {
  const QVariant v = Store->value(Path(key, name));
  if (!v.isValid()) return std::nullopt;
  const QString s = v.toString().trimmed().toLower();
  if (s == "true" || s == "1") return true;
  if (s == "false" || s == "0") return false;
  // Other words and numbers, such as "yes" or "2", count as absent rather than false, which leaves
  // the choice to the caller.
  return std::nullopt;
}

void TQtSettingsStore::WriteString(const std::string& key, const std::string& name, const std::string& value) {
  // setValue changes the settings in memory; Flush forces them out to the file.
  Store->setValue(Path(key, name), QString::fromStdString(value));
}

void TQtSettingsStore::WriteInteger(const std::string& key, const std::string& name, int value) {
  Store->setValue(Path(key, name), value);
}

void TQtSettingsStore::WriteBool(const std::string& key, const std::string& name, bool value) {
  Store->setValue(Path(key, name), value);
}

void TQtSettingsStore::DeleteValue(const std::string& key, const std::string& name) {
  Store->remove(Path(key, name));
}

// Removing a group takes its subgroups along.
void TQtSettingsStore::DeleteKey(const std::string& key) { Store->remove(Group(key)); }

std::vector<std::string> TQtSettingsStore::ValueNames(const std::string& key) {
  // Group runs before beginGroup takes effect, so it still starts from the root. Names come back
  // in their stored spelling, without those of subgroups.
  Store->beginGroup(Group(key));
  std::vector<std::string> names;
  for (const QString& k : Store->childKeys()) names.push_back(k.toStdString());
  Store->endGroup();
  return names;
}

// Writes pending changes and takes in those made to the file by others, then judges by the status.
// An access error is a failure at once; a format error needs a second look.
bool TQtSettingsStore::Flush() {
  Store->sync();
  switch (Store->status()) {
    case QSettings::NoError:
      return true;
    case QSettings::AccessError:
      return false;
    case QSettings::FormatError:
      break;
  }
  // The status keeps the first error: a file that could not be parsed when
  // it was read says FormatError whatever its rewrite did. The file read
  // anew tells: written, it parses.
  const QSettings written(Store->fileName(), Store->format());
  return written.status() == QSettings::NoError;
}

std::string TQtSettingsStore::Location() const { return Store->fileName().toStdString(); }
