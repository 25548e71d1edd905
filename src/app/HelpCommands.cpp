#include "HelpCommands.h"

#include <QKeySequence>
#include <QShortcut>

#include "AppHelpSystem.h"
#include "CellPropGrid.h"
#include "HelpLibrary.h"
#include "QuilloraneMain.h"

namespace {
// The contents page of the help.
constexpr int ContentsHelpContext = 173;
}  // namespace

void MarkHelpCommandsBuilt(TMain& main) {
  main.MarkCommandBuilt(main.Contents1);
  // F1 in the grid (its cell editor too) asks for the grid's help keyword
  // "sort"; the help has no keyword index, so nothing is shown.
  auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), main.DataGrid);
  f1->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(f1, &QShortcut::activated, [] { help::ApplicationHelpCommand(help::HELP_KEY, 0); });
}

void TMain::Contents1Click() {
  if (HelpSystem) HelpSystem->HelpContext(ContentsHelpContext);
}
