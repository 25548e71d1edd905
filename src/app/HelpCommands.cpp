#include "HelpCommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include "AllDefs.h"
#include "AppHelpSystem.h"
#include "ProgressHook.h"
#include "QuilloraneMain.h"

namespace {
// The contents page of the help.
constexpr int ContentsHelpContext = 173;

// A dialog's Help button, as the user can press it.
bool IsPressableHelpButton(const QAbstractButton& button, const QWidget& window) {
  QString text = button.text();
  text.remove('&');
  return text.trimmed() == "Help" && button.window() == &window && button.isVisibleTo(&window) && button.isEnabled();
}

// F1 anywhere in the program: in a window with a Help button (the option
// dialogs) it presses that button, so the key opens the page the button
// opens; elsewhere (the main window with its grid and cell editor, a window
// without a Help button) it opens the contents. During a job it does
// nothing, as the other keys.
class TF1HelpKey : public QObject {
public:
  explicit TF1HelpKey(TMain& main) : QObject(&main), Main(main) {}

  bool eventFilter(QObject* target, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget || ProgressJobRunning()) return false;
    QWidget* window = widget->window();
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
      if (IsPressableHelpButton(*button, *window)) {
        button->click();
        return true;
      }
    Main.Contents1Click();
    return true;
  }

private:
  TMain& Main;
};
}  // namespace

void MarkHelpCommandsBuilt(TMain& main) {
  main.MarkCommandBuilt(main.Contents1);
  // Owned by the main window: its end takes the key's handling with it.
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(new TF1HelpKey(main));
}

void TMain::Contents1Click() {
  if (HelpSystem) HelpSystem->HelpContext(ContentsHelpContext);
}
