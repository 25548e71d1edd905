/*
 * Shows the pages of a help folder in one top-level window with its own Back and Forward history.
 * A request enters through the library's ShowContext, which creates the window on first use, ties
 * it to any open modal dialog, and has the folder's map turn a context number into a page. Topic
 * clicks, page links and context requests all go through Navigate, which records the page. Back
 * and Forward only move HistoryIndex, and every route ends in Load, which refreshes the title,
 * buttons and topic selection.
 */
#include "HelpWindow.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "Exceptions.h"
#include "HelpFuncs.h"
#include "HtmlPane.h"
#include "ViewerParser.h"

namespace {
// The page part of a link, when the link names a page of the help folder:
// no scheme, no folder, an .htm or .html file.
bool HelpPageOfLink(const std::string& url, std::string& page) {
  // A bare "#anchor" is refused too, so the click handler leaves handled untouched for it.
  if (url.empty() || url[0] == '#' || url.find(':') != std::string::npos) return false;
  // Without a "#" the find gives npos and substr takes the whole link; "Intro.HTM#top" gives
  // "Intro.HTM", accepted through the lowercased ".htm".
  page = url.substr(0, url.find('#'));
  if (page.find('/') != std::string::npos || page.find('\\') != std::string::npos) return false;
  const size_t dot = page.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = page.substr(dot);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".htm" || ext == ".html";
}
}  // namespace

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("HelpWindow");
  setWindowTitle("Quillorane Help");
  // Closing only hides the window, so its history and map are still there for the next request.
  setAttribute(Qt::WA_DeleteOnClose, false);
  InstallDocumentParser();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* buttons = new QHBoxLayout();
  BackBtn = new QToolButton(this);
  BackBtn->setObjectName("BackBtn");
  BackBtn->setText("Back");
  BackBtn->setArrowType(Qt::LeftArrow);
  BackBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ForwardBtn = new QToolButton(this);
  ForwardBtn->setObjectName("ForwardBtn");
  ForwardBtn->setText("Forward");
  ForwardBtn->setArrowType(Qt::RightArrow);
  ForwardBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  buttons->addWidget(BackBtn);
  buttons->addWidget(ForwardBtn);
  buttons->addStretch();
  layout->addLayout(buttons);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  TopicList = new QListWidget(splitter);
  TopicList->setObjectName("TopicList");
  Pane = new THtmlPane(splitter);
  Pane->setObjectName("HelpPane");
  Pane->SetDefBackground(clWhite);
  Pane->DefFontName = "Arial";
  Pane->SetNoSelect(false);
  splitter->addWidget(TopicList);
  splitter->addWidget(Pane);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({220, 580});
  layout->addWidget(splitter, 1);
  resize(860, 640);

  connect(BackBtn, &QToolButton::clicked, this, [this] { GoBack(); });
  connect(ForwardBtn, &QToolButton::clicked, this, [this] { GoForward(); });
  connect(TopicList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    Navigate(item->data(Qt::UserRole).toString().toStdString());
  });
  // Returning without setting handled leaves the link to the pane.
  Pane->OnHotSpotClick = [this](THtmlPane&, const std::string& url, bool& handled) {
    std::string page;
    if (!HelpPageOfLink(url, page)) return;
    handled = true;
    Navigate(page);
  };
  UpdateControls();
}

bool THelpWindow::ShowContext(const std::string& folder, int context) {
  // A repeated request for the same folder reuses the map and keeps the history.
  if (folder != HelpFolder || Map.Topics.empty()) {
    THelpMap map;
    // Read into a local map first: on failure the window still has its old folder, map, history
    // and topics.
    if (!map.Read(folder + "/" + HelpMapName)) return false;
    HelpFolder = folder;
    Map = map;
    History.clear();
    HistoryIndex = 0;
    TopicList->clear();
    for (const THelpTopic& t : Map.Topics) {
      // Of several topics with the same title only the first is listed.
      if (!TopicList->findItems(QString::fromStdString(t.Title), Qt::MatchExactly).isEmpty()) continue;
      auto* item = new QListWidgetItem(QString::fromStdString(t.Title), TopicList);
      item->setData(Qt::UserRole, QString::fromStdString(t.Page));
    }
  }
  Navigate(Map.PageFor(context));
  return true;
}

void THelpWindow::Navigate(const std::string& page) {
  std::error_code ec;
  // The error_code overload does not throw: a path that cannot be examined counts as missing.
  const std::string shown =
      std::filesystem::is_regular_file(HelpFolder + "/" + page, ec) ? page : Map.PageFor(0);
  // Asking for the current page reloads it without a second entry, and the pages ahead stay
  // reachable.
  if (!History.empty() && History[HistoryIndex] == shown) {
    Load(shown);
    return;
  }
  // A new page drops those ahead: with A, B, C and the index on B, going to D leaves A, B, D.
  if (!History.empty()) History.resize(HistoryIndex + 1);
  History.push_back(shown);
  HistoryIndex = History.size() - 1;
  Load(shown);
}

void THelpWindow::GoBack() {
  if (HistoryIndex == 0) return;
  --HistoryIndex;
  Load(History[HistoryIndex]);
}

void THelpWindow::GoForward() {
  // Adding 1 to the index, rather than subtracting 1 from size(), avoids unsigned wraparound when
  // the history is empty.
  if (HistoryIndex + 1 >= History.size()) return;
  ++HistoryIndex;
  Load(History[HistoryIndex]);
}

void THelpWindow::Load(const std::string& page) {
  try {
    Pane->LoadFileAs(HelpFolder + "/" + page, 0);
  } catch (const EStreamError&) {
    // A page removed since the map was read: the window keeps what it shows.
  }
  const std::string title = Map.TitleOf(page);
  setWindowTitle(QString::fromStdString(title.empty() ? "Quillorane Help" : "Quillorane Help - " + title));
  UpdateControls();
}

void THelpWindow::UpdateControls() {
  BackBtn->setEnabled(HistoryIndex > 0);
  ForwardBtn->setEnabled(HistoryIndex + 1 < History.size());
  const QString page = QString::fromStdString(CurrentPage());
  for (int i = 0; i < TopicList->count(); ++i)
    if (TopicList->item(i)->data(Qt::UserRole).toString() == page) {
      // Selecting the row here follows a page change, so the list must not signal it as a new
      // choice.
      const QSignalBlocker block(TopicList);
      TopicList->setCurrentRow(i);
    }
}

void THelpWindow::FollowModalDialog() {
  QWidget* modal = QApplication::activeModalWidget();
  // With no dialog now and none before, both are null and nothing is done.
  if (modal == this || modal == Guardian) return;
  // A window under an application-modal dialog takes no input unless it
  // belongs to that dialog; it goes back to standing alone when the dialog
  // closes (eventFilter).
  const QRect place = geometry();
  // setParent hides a window and can move it, so visibility and place are read beforehand and
  // restored afterwards.
  const bool shown = isVisible();
  if (Guardian) Guardian->removeEventFilter(this);
  Guardian = modal;
  setParent(modal, Qt::Window);
  if (modal) modal->installEventFilter(this);
  setGeometry(place);
  if (shown) show();
}

bool THelpWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Guardian && (event->type() == QEvent::Hide || event->type() == QEvent::Close)) {
    const QRect place = geometry();
    // Hidden with the dialog, the window is not hidden itself: it comes
    // back. Closed by the user first (its close box), it stays closed.
    const bool shown = !isHidden();
    // Detached before reparenting, so a Close followed by a Hide releases the window only once.
    Guardian->removeEventFilter(this);
    Guardian = nullptr;
    setParent(nullptr, Qt::Window);
    setGeometry(place);
    if (shown) show();
  }
  return QWidget::eventFilter(watched, event);
}

void THelpWindow::PlaceOnScreen() {
  QWidget* const program = QApplication::activeWindow();
  QScreen* const screen = program ? program->screen() : QGuiApplication::primaryScreen();
  // Without a screen the window keeps its default place.
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The window manager's frame is known only once a window is shown: take
  // that of the program's window, else a title bar and a thin border.
  QMargins frame(4, 30, 4, 4);
  if (program && program->isVisible()) {
    const QRect outer = program->frameGeometry(), inner = program->geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  }
  PlaceIn(area, frame);
}

void THelpWindow::PlaceIn(const QRect& area, const QMargins& frame) {
  const QRect room = area.marginsRemoved(frame);
  // The minimum size is applied last, so it wins over the room. On an 800 x 600 area with margins
  // 4, 30, 4, 4 the room is 792 x 566, and an 860 x 640 window shrinks to that if its minimum
  // allows.
  const QSize wanted = size().boundedTo(room.size()).expandedTo(minimumSize());
  QRect place(QPoint(), wanted);
  place.moveCenter(room.center());
  // A screen too small for the minimum size keeps the title bar reachable.
  place.moveTop(std::max(place.top(), room.top()));
  place.moveLeft(std::max(place.left(), room.left()));
  setGeometry(place);
}

TQtHelpLibrary::~TQtHelpLibrary() { CloseAll(); }

help::THelpWindow TQtHelpLibrary::ShowContext(const std::string& helpFile, int context) {
  // The QPointer turns null if the window is destroyed, for instance along with a parent dialog,
  // and a new one is then made.
  if (!HelpWindow) {
    HelpWindow = new THelpWindow();
    HelpWindow->PlaceOnScreen();
  }
  HelpWindow->FollowModalDialog();
  if (!HelpWindow->ShowContext(helpFile, context)) return 0;
  HelpWindow->show();
  // The handle is the window's address, which BringToFront compares but does not dereference.
  return reinterpret_cast<help::THelpWindow>(HelpWindow.data());
}

void TQtHelpLibrary::BringToFront(help::THelpWindow window) {
  if (!HelpWindow || window != reinterpret_cast<help::THelpWindow>(HelpWindow.data())) return;
  if (HelpWindow->isMinimized()) HelpWindow->showNormal();
  HelpWindow->show();
  HelpWindow->raise();
  HelpWindow->activateWindow();
}

// Deleting clears the QPointer, so a repeated call, as from the destructor, deletes null and does
// nothing.
void TQtHelpLibrary::CloseAll() { delete HelpWindow.data(); }
