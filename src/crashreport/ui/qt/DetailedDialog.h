#pragma once
// The detailed crash dialog: the message, close / terminate-or-restart /
// custom / details buttons, the send, screenshot and clipboard boxes, a
// support link and, expanded, six pages: General, Call Stack, Modules,
// Processes, Assembler and CPU. Size, place and column widths are kept in
// "DeroroLog.ini".
#include <functional>

#include "ModalUI.h"
#include "ui/qt/DialogLook.h"

class QScrollArea;
class QTabWidget;
class QTextEdit;

namespace Ui {
class TDetailedDialogForm;
}

namespace crashreport {

class TTreeListView;

// Page numbers in tab order when every tab is present.
enum TDetailPage { dpGeneral = 0, dpCallStack, dpModules, dpProcesses, dpAssembler, dpCpu };
// The pages whose tabs LogFlags shows, in order.
std::vector<int> VisiblePages(uint8_t logFlags);
// ActivatePage's numbering: a negative n is page -n; a tab index counts
// past the missing tabs.
int PageOfTab(int n, uint8_t logFlags);

// The jump-to-source record (376 bytes) for a call-stack row.
std::string JumpToSourceRecord(const std::string& unit, const std::string& className, const std::string& procedure,
                               const std::string& lineText, double moduleBuildDate);
// Sends it to the development environment's socket ("DeroroLog" + pid,
// abstract namespace); false when nobody listens.
bool SendJumpToSource(const std::string& record, int pid = 0);

class TDetailedDialog : public TCrashDialogFrame, public TModalForm {
  Q_OBJECT
public:
  TDetailedDialog(TCrashDialogData& data, std::function<bool()> customButton = {});
  ~TDetailedDialog() override;
  std::string FormName() const override { return "DetailedDialog"; }
  int ExecModal() override { return exec(); }
  Ui::TDetailedDialogForm* Form() const { return Ui; }
  int CurrentPage() const { return Page; }
  QWidget* PageControl() const { return PageControlWidget; }
  TTreeListView* PageList() const;
  QTextEdit* PageText() const;
  bool DetailsExpanded() const { return Expanded; }
  void ActivatePage(int n);
  void ToggleDetails();
  void Escape();
  void OkClicked();
  void TerminateClicked();
  void CustomClicked();
  void LinkClicked();
  QRect SupportLink() const { return LinkRect; }

  // OK is the default button once the user acted in the dialog, unless it
  // sends (its box ticked): then only a click or its access key presses it.
  void UserActed(bool acted) override;
  bool Sends(const QWidget* widget) const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void NeverShown() override;
  void AutoClose() override;

private:
  void ApplyLayout();
  void ResizeLayout();
  void FitPage();
  void ClosePage();
  void End();
  Ui::TDetailedDialogForm* Ui;
  std::function<bool()> CustomButton;
  std::vector<int> Pages;
  int Page = -1;
  QWidget* PageWidget = nullptr;
  QWidget* PageControlWidget = nullptr;
  TPlacement Placement;
  bool PlacementLoaded = false;
  bool Initialised = false;
  bool Ended = false;
  bool ScreenshotOffered = false;  // box 4000 was shown
  int Band = 0;
  QRect LinkRect;
  bool LinkHovered = false;
  // Where the message (control 101) scrolls when it is too high for the
  // screen.
  QScrollArea* MessageArea = nullptr;
};

}  // namespace crashreport
