/*
 * Runs the detailed crash dialog, which has a collapsed form sized to the message and an expanded
 * form with tabbed report pages. The constructor sets the boxes and buttons from the shared Data
 * record, adds an empty holder for each tab and builds the first page. Only one page exists at a
 * time: changing the tab destroys the old one, saving its column widths if it is a list, and
 * builds the next. Layout goes from ApplyLayout(), which picks the window's size, through
 * ResizeLayout() to FitPage(). The buttons, Escape and the automatic close set their marks in Data
 * first and then call done(), which adds the boxes' choices once.
 */
#include "ui/qt/DetailedDialog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTabBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "report/AddressWidths.h"
#include "report/GeneralRoutines.h"
#include "report/IniFile.h"
#include "ui/RichTextPages.h"
#include "ui/qt/TreeListView.h"
#include "ui_DetailedDialog.h"

namespace crashreport {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The reference client size of the template and its tab control.
constexpr int ReferenceWidth = 466, ReferenceHeight = 252;
// Limits of the collapsed window's width: it is at least 340 wide, and a message line that would
// take it past 640 is counted as wrapped.
constexpr int CollapsedMinimumWidth = 340, WrapLimit = 640;

// Caption is a number for Data.Text(), Key the entry the width is stored under, and Width the
// default in pixels.
struct TColumn {
  int Caption;
  const char* Key;
  int Width;
  bool Right;
};
// The list pages' columns. The Modules page keeps "Modified" under
// "ColMod6" and "Path" under "ColMod5", as the ini files already written do.
const std::vector<TColumn> CallStackColumns = {{92, "Col0", 89, false},  {93, "Col1", 92, false},
                                               {94, "Col2", 126, false}, {95, "Col3", 126, false},
                                               {96, "Col4", 200, false}, {97, "Col5", 61, true}};
const std::vector<TColumn> ModuleColumns = {{126, "ColMod0", 80, false}, {127, "ColMod1", 96, false},
                                            {128, "ColMod2", 175, false}, {129, "ColMod3", 50, true},
                                            {130, "ColMod4", 54, true},  {131, "ColMod6", 80, false},
                                            {132, "ColMod5", 712, false}};
const std::vector<TColumn> ProcessColumns = {{133, "ColPro0", 48, false}, {134, "ColPro1", 134, false},
                                             {135, "ColPro2", 232, false}, {136, "ColPro3", 56, true},
                                             {137, "ColPro4", 57, true},  {138, "ColPro5", 47, true},
                                             {139, "ColPro6", 52, true},  {140, "ColPro7", 330, false}};

// Meant for list pages only: every page but the call stack and the modules gets the process
// columns.
const std::vector<TColumn>& ColumnsOf(int page) {
  return page == dpCallStack ? CallStackColumns : page == dpModules ? ModuleColumns : ProcessColumns;
}

// The widths were made for 8-digit addresses; ours have 16, so the address
// columns start wide enough for one (the picture, an indent step and the
// text). A width the user saved stays as it is.
int DefaultWidth(const TColumn& c, const QFont& font) {
  // With digits 7 pixels wide, 16 of them take 112, so "Col0" starts at 148 instead of 89.
  if (std::strcmp(c.Key, "Col0") != 0 && std::strcmp(c.Key, "ColMod0") != 0) return c.Width;
  return std::max(c.Width, QFontMetrics(font).horizontalAdvance(QString(16, QLatin1Char('0'))) + 36);
}

// A stored width counts only if the whole text is a number from 0 to 10000; "120px" or an empty
// entry gives the default.
int ColumnWidth(const TColumn& c, const QFont& font) {
  const int fallback = DefaultWidth(c, font);
  const std::string text = IniRead("DeroroLog.ini", "Coordinates", c.Key, std::to_string(fallback));
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < 0 || value > 10000) return fallback;
  return static_cast<int>(value);
}

}  // namespace

// The order is the order of the tabs, so a page's position here is its tab index. With 0x20 set
// and 0x10 not, tab 2 is the assembler page.
std::vector<int> VisiblePages(uint8_t logFlags) {
  std::vector<int> pages{dpGeneral, dpCallStack};
  if (logFlags & 0x10) pages.insert(pages.end(), {dpModules, dpProcesses});
  if (logFlags & 0x20) pages.insert(pages.end(), {dpAssembler, dpCpu});
  return pages;
}

// A negative n names page -n directly. Otherwise n is a tab index: without flag 0x10 the modules
// and processes tabs are absent, so tab 2 is page 4 and tab 3 is page 5.
int PageOfTab(int n, uint8_t logFlags) {
  if (n < 0) return -n;
  if ((n == 2 || n == 3) && !(logFlags & 0x10)) return n + 2;
  if ((n == 4 || n == 5) && !(logFlags & 0x20)) return n + 2;
  return n;
}

std::string JumpToSourceRecord(const std::string& unit, const std::string& className, const std::string& procedure,
                               const std::string& lineText, double moduleBuildDate) {
  std::string record(376, '\0');
  // Each text keeps at most 89 characters and its terminating zero; a
  // longer name keeps its start (the part a search in the source finds).
  auto put = [&](size_t at, const std::string& text) { std::memcpy(&record[at], text.data(), std::min<size_t>(text.size(), 89)); };
  put(90, unit);
  put(180, className);
  put(270, procedure);
  int32_t line = 0, offset = -1;
  size_t i = 0;
  // The bound stops after nine digits at most, so the largest value, 999999999, still fits in 32
  // bits.
  while (i < lineText.size() && std::isdigit(static_cast<unsigned char>(lineText[i])) && line < 100000000)
    line = line * 10 + (lineText[i++] - '0');
  if (const size_t open = lineText.find('['); open != std::string::npos) {
    size_t j = open + 1;
    if (j < lineText.size() && std::isdigit(static_cast<unsigned char>(lineText[j]))) {
      offset = 0;
      while (j < lineText.size() && std::isdigit(static_cast<unsigned char>(lineText[j])) && offset < 100000000)
        offset = offset * 10 + (lineText[j++] - '0');
    }
  }
  std::memcpy(&record[360], &line, 4);
  std::memcpy(&record[364], &offset, 4);
  std::memcpy(&record[368], &moduleBuildDate, 8);
  return record;
}

// Sends the record as one datagram to the abstract socket named after pid. It doesn't wait, so the
// dialog can't hang on a full receiver, and it returns false when nobody listens.
bool SendJumpToSource(const std::string& record, int pid) {
  const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "DeroroLog" + std::to_string(pid);
  std::memcpy(address.sun_path + 1, name.data(), name.size());  // abstract: leading zero byte
  // An abstract name is delimited by this length and not by a zero, so counting unused bytes of
  // sun_path would address another socket. For pid 1234 the name has 13 characters and the length
  // is 2 + 1 + 13 = 16.
  const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  const bool sent = ::sendto(fd, record.data(), record.size(), MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&address), length) == static_cast<ssize_t>(record.size());
  ::close(fd);
  return sent;
}

TDetailedDialog::TDetailedDialog(TCrashDialogData& data, std::function<bool()> customButton)
    : TCrashDialogFrame(data, true), Ui(new Ui::TDetailedDialogForm), CustomButton(std::move(customButton)) {
  Ui->setupUi(Client());
  Band = LowerBand(Data);
  // Both start as true because done() only combines them with the boxes by "and": a false here
  // could not be undone by ticking a box.
  Data.SendWanted = true;
  Data.CopyWanted = true;
  // A dialog shown again opens expanded whatever flag 0x10 says.
  Expanded = Data.DialogShownAgain || (Data.DialogFlags & 0x10);
  Client()->resize(ReferenceWidth, ReferenceHeight);
  Ui->Id101->setFont(Fonts.MessageFont);
  MessageArea = ScrollingText(Ui->Id101);
  Ui->Id102->setText(Q(Data.Text(17)));
  Ui->Id103->setText(Q(Data.Text(Data.TerminateButtonAction == 1 ? 18 : 19)));
  Ui->Id105->setText(Q(Data.Text(21)));
  if (!(Data.DialogFlags & 0x200)) Ui->Id105->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{Ui->Id102, Ui->Id103, Ui->Id104, Ui->Id105, Ui->Id3000, Ui->Id4000,
                                                    Ui->Id5000})
    w->setFont(Fonts.MessageFont);
  const bool send = SendShown(Data), shot = ScreenshotShown(Data);
  // Kept for done(), which takes the screenshot choice only from a box that was offered.
  ScreenshotOffered = send && shot;
  Ui->Id3000->setChecked(Data.SendWanted && (Data.DialogFlags & 0x01));
  Ui->Id4000->setChecked(Data.ScreenshotWanted && (Data.DialogFlags & 0x02));
  // The screenshot box can be changed only while the send box is ticked; the toggled handler below
  // keeps it so.
  Ui->Id4000->setEnabled(Ui->Id3000->isChecked());
  Ui->Id3000->setVisible(send);
  Ui->Id4000->setVisible(send && shot);
  Ui->Id5000->setChecked(false);
  Ui->Id5000->setVisible(Data.DialogFlags & 0x04);
  Ui->Id3000->setText(Q(Data.Text(22)));
  Ui->Id4000->setText(Q(Data.Text(23)));
  Ui->Id5000->setText(Q(Data.Text(24)));
  Ui->Id2000->hide();
  setWindowTitle(Q(Data.Text(3)));
  Pages = VisiblePages(Data.LogFlags);
  // The titles are indexed by page number, not by tab position, so they stay right when a pair of
  // pages is left out.
  const int titles[] = {5, 7, 9, 11, 13, 15};
  for (int page : Pages) {
    auto* holder = new QWidget;
    holder->installEventFilter(this);  // the page follows its holder's size
    Ui->Id1000->addTab(holder, Q(Data.Text(titles[page])));
  }
  // A first page that the log flags leave out is replaced by the general page, which is always
  // present.
  int first = Data.FirstPage;
  if (std::find(Pages.begin(), Pages.end(), first) == Pages.end()) first = 0;
  connect(Ui->Id102, &QPushButton::clicked, this, [this] { OkClicked(); });
  connect(Ui->Id103, &QPushButton::clicked, this, [this] { TerminateClicked(); });
  connect(Ui->Id104, &QPushButton::clicked, this, [this] { ToggleDetails(); });
  connect(Ui->Id105, &QPushButton::clicked, this, [this] { CustomClicked(); });
  connect(Ui->Id3000, &QCheckBox::toggled, this, [this](bool on) {
    Ui->Id4000->setEnabled(on);
    UserActed(KeysTaken());  // OK sends now, or no longer
  });
  UserActed(KeysTaken());
  Ui->Id102->setFocus();
  ActivatePage(-first);
  Ui->Id1000->setCurrentIndex(static_cast<int>(std::find(Pages.begin(), Pages.end(), first) - Pages.begin()));
  connect(Ui->Id1000, &QTabWidget::currentChanged, this, [this](int tab) {
    ActivatePage(tab);
    RestartAutoClose();
  });
  // From here on resizeEvent() may lay out the controls; before this the form and its pages were
  // still being set up.
  Initialised = true;
  ApplyLayout();
  // Without tracking, mouse moves arrive only while a button is held, and the link could not
  // change the cursor.
  Client()->setMouseTracking(true);
  WatchActivity(Client());
  StartAutoClose();
}

// Sets whether OK is the default button. It is only when the user has acted and OK would not send,
// so the send box's handler calls this again after each change. Ui is null once the destructor has
// deleted the form.
void TDetailedDialog::UserActed(bool acted) {
  if (!Ui) return;
  LetButtonsTakeEnter(acted);
  Ui->Id102->setDefault(acted && !Sends(Ui->Id102));
}

// OK, the terminate button and the custom button end the dialog with the
// send box's choice: while it is ticked they send.
bool TDetailedDialog::Sends(const QWidget* widget) const {
  // Null and widgets other than the three ending buttons never send.
  if (!Ui || !widget || (widget != Ui->Id102 && widget != Ui->Id103 && widget != Ui->Id105)) return false;
  return Data.SendWanted && Ui->Id3000->isChecked();
}

// After End() the page is still open, so its column widths are saved here; after done()
// ClosePage() finds nothing left to do.
TDetailedDialog::~TDetailedDialog() {
  ClosePage();
  delete Ui;
  Ui = nullptr;  // a late notice of the key guard finds no form
}

// Null while a text page is open; ClosePage() uses this to tell whether there are widths to save.
TTreeListView* TDetailedDialog::PageList() const { return qobject_cast<TTreeListView*>(PageControlWidget); }
QTextEdit* TDetailedDialog::PageText() const { return qobject_cast<QTextEdit*>(PageControlWidget); }

// Page must still be the number of the page being closed, since it selects the keys the widths are
// written under. Does nothing when no page is open.
void TDetailedDialog::ClosePage() {
  if (!PageWidget) return;
  if (TTreeListView* list = PageList()) {
    const auto& columns = ColumnsOf(Page);
    for (size_t i = 0; i < columns.size(); ++i)
      IniWrite("DeroroLog.ini", "Coordinates", columns[i].Key, std::to_string(list->columnWidth(static_cast<int>(i))));
  }
  // The page owns its text or list control, so both pointers are cleared together.
  delete PageWidget;
  PageWidget = nullptr;
  PageControlWidget = nullptr;
}

// Replaces the open page. A negative n is a page number; any other n is a tab index looked up in
// Pages, and one past the end gives the general page. Page 0 can't be passed as a negative, but
// tab 0 is always the general page, so the result is the same.
void TDetailedDialog::ActivatePage(int n) {
  // A tab index of the widget counts the present tabs only.
  int page = n < 0 ? -n : (n < static_cast<int>(Pages.size()) ? Pages[static_cast<size_t>(n)] : 0);
  // Comes before Page changes, or the old list's widths would be saved under the new page's keys.
  ClosePage();
  Page = page;
  QWidget* holder = Ui->Id1000->currentWidget();
  PageWidget = new QWidget(holder ? holder : Ui->Id1000);
  PageWidget->setObjectName("PageWindow");
  auto* heading = new QLabel(PageWidget);
  heading->setObjectName("Id102");
  heading->setFont(Fonts.MessageFont);
  heading->setGeometry(5, 3, 600, 13);
  const int headings[] = {6, 8, 10, 12, 14, 16};
  heading->setText(Q(Data.Text(headings[page])));
  // These three pages are text: each is rendered as RTF and converted to HTML for the view. The
  // others are lists.
  if (page == dpGeneral || page == dpAssembler || page == dpCpu) {
    auto* edit = new QTextEdit(PageWidget);
    edit->setReadOnly(true);
    edit->setFont(Fonts.FixedFont);
    edit->setLineWrapMode(QTextEdit::NoWrap);
    std::string rtf;
    if (page == dpGeneral) rtf = RenderGeneral(GeneralPageText(Data));
    else if (page == dpAssembler) rtf = RenderAssembler(Data.AssemblerText);
    else {
      const std::string dashes(cpu::DumpAddressColumn - 1, '-');
      rtf = RenderCpu(Data.CpuText, QFontMetrics(Fonts.FixedFont).horizontalAdvance(Q(dashes)));
    }
    const TRtfHtml html = RtfToHtml(rtf, Fonts.FixedFont.family().toStdString());
    // A pixel at 96 dpi is 15 twips, so a tab stop of 1500 twips becomes 100 pixels.
    if (html.TabStopTwips > 0) edit->setTabStopDistance(html.TabStopTwips / 15.0);
    edit->setHtml(Q(html.Html));
    edit->moveCursor(QTextCursor::Start);
    PageControlWidget = edit;
  } else {
    QStringList captions;
    std::vector<int> widths;
    std::vector<bool> right;
    for (const TColumn& c : ColumnsOf(page)) {
      captions << Q(Data.Text(c.Caption));
      // The width the last ClosePage() stored for this column, or its default.
      widths.push_back(ColumnWidth(c, Fonts.TableFont));
      right.push_back(c.Right);
    }
    auto* list = new TTreeListView(captions, widths, right, Fonts.TableFont, PageWidget);
    list->SetRows(page == dpCallStack ? Data.CallStackRows : page == dpModules ? Data.ModuleRows : Data.ProcessRows);
    if (page == dpCallStack)
      connect(list, &TTreeListView::RowActivated, this, [this, list](int listIndex) {
        const TListViewItemRec& row = list->Items().Row(listIndex);
        // Cell 5 holds the line number: a row without one has no place in the source to jump to,
        // and the size check keeps the reads of cells 2 to 5 in range.
        if (row.CellTexts.size() >= 6 && !TrimBlanks(row.CellTexts[5]).empty())
          SendJumpToSource(JumpToSourceRecord(row.CellTexts[2], row.CellTexts[3], row.CellTexts[4], row.CellTexts[5], 0));
      });
    PageControlWidget = list;
  }
  PageControlWidget->setObjectName("Id103");
  if (holder) holder->setAutoFillBackground(false);
  PageWidget->show();
  // The holder may keep its size when the page changes, and then no resize event would fit the new
  // page.
  FitPage();
  // The page's widgets are new each time, so they have to be watched anew.
  WatchActivity(PageWidget);
  RestartAutoClose();
}

// The page fills its holder, and the control starts at 20, below the heading. A holder of 458 by
// 140 gives a control of 450 by 116; a tiny one gives zero rather than a negative size.
void TDetailedDialog::FitPage() {
  if (!PageWidget) return;
  QWidget* holder = Ui->Id1000->currentWidget();
  const QSize area = holder ? holder->size() : Ui->Id1000->size();
  PageWidget->setGeometry(-3 + 3, -1 + 1, area.width(), area.height());
  if (PageControlWidget) PageControlWidget->setGeometry(3, 20, std::max(0, area.width() - 8), std::max(0, area.height() - 24));
}

// Sizes the window for the current form. Collapsed, the size follows the message and is fixed;
// expanded, it comes from the stored placement and the user may change it.
void TDetailedDialog::ApplyLayout() {
  // What the window needs in width beside the message: its frame, 48 pixels to the left of the
  // text and 10 to the right.
  const int chrome = 2 * FrameWidth + 58;
  if (!Expanded) {
    if (isMaximized() || isMinimized()) showNormal();
    Ui->Id104->setText(Q(Data.Text(20) + " >>"));
    Ui->Id101->setText(Q(Data.ExceptionMessage));
    Ui->Id1000->hide();
    const QFontMetrics m(Fonts.MessageFont);
    const int limit = WrapLimit - chrome;
    int widest = 0, height = 0;
    QStringList lines = Q(Data.ExceptionMessage).replace("\r\n", "\n").split('\n');
    // Measured like a line of the message, so the window is wide enough for the send and copy
    // boxes side by side; it also adds one line to the height.
    lines << Q(Data.Text(22) + "    " + Data.Text(24));
    for (const QString& line : lines) {
      const int w = m.horizontalAdvance(line);
      height += m.height();
      if (w > widest) {
        widest = w + 16;
        if (w + 16 > limit) {
          widest = limit;
          height += ((w - limit + 16) / limit + 1) * m.height();
        }
      }
    }
    const int windowWidth = std::max(CollapsedMinimumWidth, widest + chrome);
    // The band of two rows of boxes adds its second row: without it the
    // buttons would cover the message's second line.
    auto windowHeightFor = [&](int messageHeight) {
      // The fixed 86 already has room for 39 pixels of message and a band of 20. A message of 60
      // with a band of 36 gives 21 + 86 + 16 = 123, plus frame and caption.
      return std::max(0, messageHeight - 39) + 2 * FrameHeight + CaptionMetric() + 86 + std::max(0, Band - 20);
    };
    // A long message scrolls in the room left to it.
    int shownHeight = std::min(height, std::max(MinimumMessageLines * m.height(), MessageHeightLimit()));
    const int frame = OwnLook() ? 0 : 2 * FrameHeight + CaptionMetric();
    const int excess = windowHeightFor(shownHeight) - frame - MaximumWindowHeight();
    // Takes the excess from the message alone, but leaves it the minimum number of lines, even if
    // the window then stays too high.
    if (excess > 0) shownHeight = std::max(MinimumMessageLines * m.height(), shownHeight - excess);
    const int windowHeight = windowHeightFor(shownHeight);
    // An earlier collapse left the size fixed, and those limits would hold back the resize below.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // With its own look the dialog draws frame and caption inside its size; otherwise the window
    // manager adds them outside, so they are taken off.
    resize(OwnLook() ? QSize(windowWidth, windowHeight)
                     : QSize(windowWidth - 2 * FrameWidth, windowHeight - 2 * FrameHeight - CaptionMetric()));
    setFixedSize(size());
    // Gets both the height shown and the full height; the difference is what scrolls.
    PlaceScrollingText(MessageArea, QRect(48, 8, windowWidth - chrome, shownHeight), height);
    CentreIn(WorkArea());
  } else {
    Ui->Id104->setText(Q("<< " + Data.Text(20)));
    Ui->Id101->setText(Q(Data.Text(4)));
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    Placement = LoadPlacement(WorkArea(), Band);
    PlacementLoaded = true;
    // Copied first, because a move event during the changes below writes the window's position
    // into Placement.
    const int left = Placement.Left, top = Placement.Top;
    // Placement's height is kept without the band, so it doesn't depend on which boxes are shown:
    // a stored 300 with a band of 36 opens at 336 and is recorded as 300 again.
    const QSize windowSize(Placement.Width, Placement.Height + Band);
    resize(OwnLook() ? windowSize : QSize(windowSize.width() - 2 * FrameWidth, windowSize.height() - 2 * FrameHeight - CaptionMetric()));
    move(left, top);
    if (Placement.ShowState == 3) showMaximized();
    Ui->Id1000->show();
  }
  update();
  // Called directly because a resize to the same size sends no event, while the form may have
  // changed.
  ResizeLayout();
}

// Places the controls for the client's size by adding its difference from the reference size: a
// client 566 wide gives dW = 100 and a tab control 558 wide. It also records the window's size and
// state in Placement.
void TDetailedDialog::ResizeLayout() {
  const QSize client = Client()->size();
  const int w = client.width(), h = client.height();
  const int dW = w - ReferenceWidth, dH = h - ReferenceHeight;
  Ui->Id1000->setGeometry(4, 52, 458 + dW, std::max(0, 162 + dH - Band));
  if (Expanded) PlaceScrollingText(MessageArea, QRect(48, 8, 410 + dW, 42), 42);
  const QFontMetrics m(Fonts.MessageFont);
  int bw = 75;
  // All buttons share the width of the longest caption, with an added "O" as padding, and at least
  // 75.
  for (int t : {17, 18, 19, 20, 21}) bw = std::max(bw, m.horizontalAdvance(Q(Data.Text(t) + "O")));
  const int y = h - Band - 32;
  int okLeft = (w - bw) / 2;
  const bool terminate = TerminateShown(Data);
  Ui->Id103->setVisible(terminate);
  if (terminate) Ui->Id103->setGeometry(5, y, bw, 25);
  const int x = terminate ? bw + 13 : 5;
  // OK is centred unless the custom button would reach it. With w = 300, bw = 75 and the terminate
  // button shown, the custom button ends at 163, past OK's 112, so OK moves to 171.
  if ((Data.DialogFlags & 0x200) && x + bw >= okLeft) okLeft = x + bw + 8;
  Ui->Id105->setGeometry(x, y, bw, 25);
  Ui->Id102->setGeometry(okLeft, y, bw, 25);
  Ui->Id2000->hide();
  Ui->Id3000->setGeometry(4, y + 34, w / 2 - 4, 16);
  Ui->Id5000->setGeometry(w - (w - 8) / 2 - 4, y + 34, (w - 8) / 2, 16);
  const QFontMetrics lm(Fonts.LinkBoldFont);
  const int linkWidth = lm.horizontalAdvance(Q(Data.Text(25)));
  // Right-aligned in client coordinates, and one row lower when the copy box takes the first row.
  // Without a support page the rectangle is invalid, which turns off both the painting and the
  // mouse handling of the link.
  LinkRect = !TrimBlanks(Data.SupportPage).empty()
                 ? QRect(w - 4 - linkWidth, y + 34 + ((Data.DialogFlags & 0x04) ? 16 : 0), linkWidth, 13)
                 : QRect();
  Ui->Id4000->setGeometry(23, y + 50, w / 2, 16);
  const bool details = (Data.DialogFlags & 0x08) && !Data.DialogShownAgain;
  Ui->Id104->setVisible(details);
  if (details) Ui->Id104->setGeometry(w - bw - 5, y, bw, 25);
  // Only a normal expanded window records its size. A maximised or minimised one records just its
  // state, so the size to return to is kept.
  if (Expanded && !isMaximized() && !isMinimized() && PlacementLoaded) {
    Placement.ShowState = 1;
    const QSize windowSize = WindowSizeFor(client);
    Placement.Width = OwnLook() ? windowSize.width() : windowSize.width() + 2 * FrameWidth;
    Placement.Height = (OwnLook() ? windowSize.height() : windowSize.height() + 2 * FrameHeight + CaptionMetric()) - Band;
  } else if (isMaximized()) {
    Placement.ShowState = 3;
  } else if (isMinimized()) {
    Placement.ShowState = 6;
  }
  FitPage();
}

void TDetailedDialog::resizeEvent(QResizeEvent* event) {
  TCrashDialogFrame::resizeEvent(event);
  if (Initialised) ResizeLayout();
}

void TDetailedDialog::moveEvent(QMoveEvent* event) {
  TCrashDialogFrame::moveEvent(event);
  // Before the placement is loaded, a move would replace the stored position with a temporary one.
  if (Expanded && !isMaximized() && PlacementLoaded) {
    Placement.Left = x();
    Placement.Top = y();
  }
}

// The link is painted, not a widget. LinkRect is relative to the client area, hence the
// translation.
void TDetailedDialog::paintEvent(QPaintEvent* event) {
  TCrashDialogFrame::paintEvent(event);
  QPainter p(this);
  p.translate(Client()->geometry().topLeft());
  p.drawPixmap(8, 8, DialogBitmap("DL_ERROR"));
  if (LinkRect.isValid()) {
    p.setFont(Fonts.LinkBoldFont);
    p.setPen(QColor(0, 0, 128));
    p.drawText(LinkRect, Qt::AlignLeft | Qt::AlignTop, Q(Data.Text(25)));
  }
}

// Fits the page when its holder is resized, and handles the painted link. LinkHovered holds the
// result of the last mouse move, so a release opens the link only if the pointer was last seen
// over it.
bool TDetailedDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && PageWidget && watched == PageWidget->parent()) FitPage();
  if (watched == Client() && LinkRect.isValid()) {
    if (event->type() == QEvent::MouseMove) {
      const bool hovered = LinkRect.contains(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (hovered != LinkHovered) {
        LinkHovered = hovered;
        Client()->setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
      }
    } else if (event->type() == QEvent::MouseButtonRelease && LinkHovered) {
      LinkClicked();
    }
  }
  return TCrashDialogFrame::eventFilter(watched, event);
}

void TDetailedDialog::ToggleDetails() {
  // Must come before the change of form: expanding again loads the placement from where this saves
  // it.
  if (Expanded) SavePlacement(Placement);
  Expanded = !Expanded;
  ApplyLayout();
}

// Ends the dialog without taking the boxes' choices or saving the placement; with Ended set, a
// later done() leaves Data alone too.
void TDetailedDialog::End() {
  if (Ended) return;
  Ended = true;
  QDialog::done(QDialog::Accepted);
}

// Writes the choices back to Data on the first call only; later calls just pass the result on.
// SendWanted and CopyWanted can only go from true to false here, so what Escape() cleared stays
// cleared.
void TDetailedDialog::done(int result) {
  if (!Ended) {
    Ended = true;
    Data.SendWanted = Data.SendWanted && Ui->Id3000->isChecked();
    // Only a box the user could see decides; a hidden one keeps the options' choice.
    if (ScreenshotOffered) Data.ScreenshotWanted = Ui->Id4000->isChecked();
    Data.CopyWanted = Data.CopyWanted && Ui->Id5000->isChecked();
    // Bits 0x01 and 0x02 are replaced and the others kept: 0x27 with send unticked and the
    // screenshot ticked becomes 0x24 | 0x02 = 0x26.
    Data.DialogFlags = static_cast<uint16_t>((Data.DialogFlags & ~0x03) | (Data.SendWanted ? 0x01 : 0) |
                                             (Ui->Id4000->isChecked() ? 0x02 : 0));
    if (Expanded) SavePlacement(Placement);
    ClosePage();
  }
  QDialog::done(result);
}

// Clears both wishes before done(), which would otherwise take them from the ticked boxes.
void TDetailedDialog::Escape() {
  Data.SendWanted = false;
  Data.CopyWanted = false;
  Data.Cancelled = true;
  Data.DialogKindInForce = 0;
  done(QDialog::Rejected);
}

void TDetailedDialog::OkClicked() {
  Data.DialogKindInForce = 0;
  done(QDialog::Accepted);
}

void TDetailedDialog::TerminateClicked() {
  Data.DialogKindInForce = 0;
  Data.TerminateRequested = true;
  done(QDialog::Accepted);
}

// The dialog stays open when the callback returns false, and without a callback nothing happens.
void TDetailedDialog::CustomClicked() {
  if (CustomButton && CustomButton()) {
    Data.DialogKindInForce = 0;
    done(QDialog::Accepted);
  }
}

void TDetailedDialog::LinkClicked() {
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  QDesktopServices::openUrl(QUrl::fromUserInput(Q(TrimBlanks(Data.SupportPage))));
}

void TDetailedDialog::keyPressEvent(QKeyEvent* event) {
  // Handled before the base class, because QDialog's own reject would end the dialog without
  // Cancelled set and with the send box's choice still in force.
  if (event->key() == Qt::Key_Escape) {
    Escape();
    return;
  }
  TCrashDialogFrame::keyPressEvent(event);
}

void TDetailedDialog::closeEvent(QCloseEvent* event) {
  // The close box is the Escape command.
  if (!Ended) Escape();
  event->accept();
}

// Same result as OK: the boxes count as they stand, so a ticked send box still sends.
void TDetailedDialog::AutoClose() {
  Data.DialogKindInForce = 0;
  done(QDialog::Accepted);
}

// Ends as rejected but, unlike Escape(), keeps the send choice and leaves Cancelled unset.
void TDetailedDialog::NeverShown() {
  Data.DialogKindInForce = 0;
  done(QDialog::Rejected);
}

}  // namespace crashreport
