#pragma once
// The windows of form controls as Qt widgets on the viewer's paint panel:
// QLineEdit, QPushButton, QCheckBox, QRadioButton (not auto-exclusive: the
// form groups radio buttons by name), QListWidget, QComboBox and
// QPlainTextEdit, and a 1 x 1 button that takes the focus for image
// buttons. An event filter hands focus changes, pointer moves, arrow keys
// and Enter to the control objects.
#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "FormControls.h"
#include "PanelObj.h"

// The window of a PANEL, or of an OBJECT its host took: a white frame with
// a single line, parked out of sight until its section places it. Hosts
// fill it with their widgets; clearing PanelShown hides it on the screen
// and on paper.
class ThvPanel : public QFrame {
public:
  explicit ThvPanel(QWidget* parent);
  bool PanelShown = true;
};

class TQtControlHost : public QObject, public TControlHost {
public:
  explicit TQtControlHost(QWidget* panel);
  std::unique_ptr<TControlWindow> MakeControl(TControlOwner& owner, const TControlParams& params) override;
  void SetTabOrder(const std::vector<TControlWindow*>& ordered) override;
  bool PanelVisible() const override;
  int ScreenPpi() const override;
  std::unique_ptr<TPanelWindow> MakePanel() override;

  // The control object of a widget made here, or null.
  static TControlOwner* OwnerOf(const QWidget* widget);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QPointer<QWidget> Panel;
  std::vector<QPointer<QWidget>> Made;  // in the order made (document order)
};

// The widget behind a control's window (tests reach the real widgets).
QWidget* WidgetOf(const TControlWindow& window);
// The widget of a panel window made here; null for the engine's own.
ThvPanel* PanelWidgetOf(const TPanelWindow& window);
