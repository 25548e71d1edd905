#pragma once
// The program's help window and the help library that shows it. One
// top-level window, reused by every request: Back and Forward, the list of
// topics from the help folder's map, and the page in an HTML pane. Links
// between pages are followed by the window itself.
//
// A help request made while a modal dialog is open (its Help button) puts
// the window in that dialog's care, so the dialog's modality does not block
// it; when the dialog closes the window stands on its own again.
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "HelpLibrary.h"
#include "HelpMap.h"

class QListWidget;
class QToolButton;
class THtmlPane;

class THelpWindow : public QWidget {
  Q_OBJECT
public:
  explicit THelpWindow(QWidget* parent = nullptr);

  // Shows the page of context from the help folder (its contents page for
  // 0 and unknown numbers). False when the folder's map cannot be read.
  bool ShowContext(const std::string& folder, int context);
  // Shows page (a file of the help folder) and records it in the history;
  // a page that is missing shows the contents page.
  void Navigate(const std::string& page);
  void GoBack();
  void GoForward();
  // Keeps the window usable beside the modal dialog in force, if any.
  void FollowModalDialog();
  // Puts the window, frame included, inside the work area of the screen
  // the program is on (the desktop's panels left free), centred there and
  // made smaller when the screen cannot hold its default size.
  void PlaceOnScreen();
  // The same inside area, a window manager's frame of the given margins
  // around the window.
  void PlaceIn(const QRect& area, const QMargins& frame);

  THtmlPane* Pane = nullptr;
  QListWidget* TopicList = nullptr;
  QToolButton* BackBtn = nullptr;
  QToolButton* ForwardBtn = nullptr;
  // The page shown, a file name within the folder.
  std::string CurrentPage() const { return History.empty() ? std::string() : History[HistoryIndex]; }
  const std::vector<std::string>& PageHistory() const { return History; }
  const std::string& Folder() const { return HelpFolder; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void Load(const std::string& page);
  void UpdateControls();
  std::string HelpFolder;
  THelpMap Map;
  std::vector<std::string> History;
  size_t HistoryIndex = 0;
  QPointer<QWidget> Guardian;  // the modal dialog the window stands beside
};

// The help library of the program: opens the one help window.
class TQtHelpLibrary : public help::IHelpLibrary {
public:
  ~TQtHelpLibrary() override;
  help::THelpWindow ShowContext(const std::string& helpFile, int context) override;
  void BringToFront(help::THelpWindow window) override;
  void CloseAll() override;
  // The window while one is open.
  THelpWindow* Window() const { return HelpWindow; }

private:
  QPointer<THelpWindow> HelpWindow;
};
