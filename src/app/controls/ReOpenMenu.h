#pragma once
// The recently-used files menu: keeps a TRecentFiles list, loads it from
// the settings store when RegistryPath is set, saves it there (made
// durable at once) at every change and when the component is destroyed,
// and shows it as TMRUMenuItem actions appended to ParentMenuItem. Clicking
// an item reports its full file name through OnClick (Sender, FileName).
#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "RecentFiles.h"

class QMenu;

// The items the component makes, told apart from the parent's other items
// by their class.
class TMRUMenuItem : public QAction {
  Q_OBJECT
public:
  using QAction::QAction;
};

class TReOpenMenu : public QObject {
  Q_OBJECT
public:
  explicit TReOpenMenu(QObject* owner = nullptr);
  // Saves the list under RegistryPath (when set).
  ~TReOpenMenu() override;

  using TMRUClickEvent = std::function<void(QObject* Sender, const std::string& FileName)>;
  TMRUClickEvent OnClick;

  TRecentFiles& List() { return Files; }
  const std::vector<std::string>& Items() const { return Files.Items(); }
  unsigned MaxItems() const { return Files.MaxItems(); }
  void SetMaxItems(uint64_t value) { Files.SetMaxItems(value); }
  bool ShowFullPath() const { return FShowFullPath; }
  void SetShowFullPath(bool value);
  const std::string& RegistryPath() const { return FRegistryPath; }
  // A different path loads the list from it at once.
  void SetRegistryPath(const std::string& value);
  QMenu* ParentMenuItem() const { return Parent; }
  // Removes the items from the old parent and builds them under the new one.
  void SetParentMenuItem(QMenu* menu);

  // About how many characters of a name an item shows before its middle
  // gives way to an ellipsis.
  static constexpr int MaxCaptionCharacters = 60;

  void Add(const std::string& fileName) { Files.Add(fileName); }
  bool Remove(const std::string& fileName) { return Files.Remove(fileName); }

private:
  void Rebuild();
  // A program that is killed never saves at its end, and the start-up
  // clean-up of a killed save's temporary files looks beside the files in
  // the stored list: so the list is stored as it changes.
  void Store();
  void RemoveItems(QMenu* menu);
  void ItemClicked(QAction* item);
  TRecentFiles Files;
  bool FShowFullPath = true;
  std::string FRegistryPath;
  bool Loading = false;
  QPointer<QMenu> Parent;
};
