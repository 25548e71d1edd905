#include "ReOpenMenu.h"

#include <QFontMetrics>
#include <QMenu>

#include "FileNames.h"
#include "SettingsStore.h"

TReOpenMenu::TReOpenMenu(QObject* owner) : QObject(owner) {
  Files.OnChange = [this] {
    Rebuild();
    Store();
  };
}

void TReOpenMenu::Store() {
  if (FRegistryPath.empty() || Loading) return;
  Files.Save(FRegistryPath);
  SettingsStore().Flush();
}

TReOpenMenu::~TReOpenMenu() {
  if (!FRegistryPath.empty()) Files.Save(FRegistryPath);
  Files.OnChange = nullptr;
}

void TReOpenMenu::SetShowFullPath(bool value) {
  if (value == FShowFullPath) return;
  FShowFullPath = value;
  Rebuild();
}

void TReOpenMenu::SetRegistryPath(const std::string& value) {
  if (value == FRegistryPath) return;
  FRegistryPath = value;
  if (FRegistryPath.empty()) return;
  Loading = true;
  Files.Load(FRegistryPath);
  Loading = false;
}

void TReOpenMenu::SetParentMenuItem(QMenu* menu) {
  if (Parent) RemoveItems(Parent);
  Parent = menu;
  Rebuild();
}

void TReOpenMenu::RemoveItems(QMenu* menu) {
  const QList<QAction*> actions = menu->actions();
  for (auto it = actions.rbegin(); it != actions.rend(); ++it)
    if (auto* item = qobject_cast<TMRUMenuItem*>(*it)) {
      menu->removeAction(item);
      // The clicked item may be the one whose signal is running now: a
      // load rebuilds the list from inside its click.
      item->deleteLater();
    }
}

void TReOpenMenu::Rebuild() {
  if (!Parent) return;
  RemoveItems(Parent);
  const auto& items = Files.Items();
  // A long path would make the menu as wide as the screen and still be cut
  // at its end, where the file's name is: it is shortened in its middle
  // instead, and the whole name shows in the status bar.
  const QFontMetrics metrics(Parent->font());
  const int widest = metrics.averageCharWidth() * MaxCaptionCharacters;
  for (size_t i = 0; i < items.size(); ++i) {
    const QString shown = QString::fromStdString(FShowFullPath ? items[i] : FileNamePart(items[i]));
    const QString caption = metrics.elidedText(shown, Qt::ElideMiddle, widest);
    auto* item = new TMRUMenuItem(QString::fromStdString(TRecentFiles::Caption(caption.toStdString(), true)), this);
    item->setStatusTip(QString::fromStdString(items[i]));
    item->setData(static_cast<int>(i));
    connect(item, &QAction::triggered, this, [this, item] { ItemClicked(item); });
    Parent->addAction(item);
  }
}

void TReOpenMenu::ItemClicked(QAction* item) {
  if (!OnClick || !qobject_cast<TMRUMenuItem*>(item)) return;
  const int index = item->data().toInt();
  if (index < 0 || index >= static_cast<int>(Files.Items().size())) return;
  // A copy: the handler edits the list (a load moves the name to the top),
  // which would leave a reference into it dangling.
  const std::string fileName = Files.Items()[index];
  OnClick(this, fileName);
}
