#include "ui/qt/ShortDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>

#include "ScrollingMessageBox.h"
#include "delivery/SmtpMail.h"
#include "report/GeneralRoutines.h"
#include "report/IniFile.h"
#include "ui_ShortDialog.h"

namespace crashreport {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The window's width and the header band of the layout.
constexpr int WindowWidth = 419, HeaderBand = 51, TextWidth = 397, HeaderWidth = 356;
constexpr int BorderHeight = 1;  // the thin border of the edits

// The address goes into the mail's envelope and From header as it is:
// only a plain address is taken.
bool ValidEmail(const std::string& address) { return IsMailAddress(address); }

// The "click here." link as the keyboard reaches it: a control over the
// drawn link that takes the focus by Tab, shows it with a focus frame, and
// opens the details with Enter or Space. The mouse goes through to the
// dialog, which draws the link and takes its clicks.
class TLinkFocus : public QWidget {
public:
  TLinkFocus(QWidget* parent, std::function<void()> activate) : QWidget(parent), Activate(std::move(activate)) {
    setObjectName("DetailsLink");
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (!hasFocus()) return;
    QPainter p(this);
    QPen pen(Qt::black, 1, Qt::DotLine);
    p.setPen(pen);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
      Activate();
      return;
    }
    QWidget::keyPressEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    QWidget::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QWidget::focusOutEvent(event);
    update();
  }

private:
  std::function<void()> Activate;
};

}  // namespace

std::string AttachmentLine(const TAttachedFile& file) {
  const std::string name = ExtractFileName(file.Name);
  if (file.State == TAttachmentState::Unanswered) return name + " (did not answer: not sent)";
  std::string line = name + " (" + AttachmentSizeText(file.Size) + ")";
  if (file.Size > LargeAttachmentBytes && !file.Ticked) line += " - large: sent only when ticked";
  return line;
}

TShortDialog::TShortDialog(TCrashDialogData& data, std::function<bool()> customButton)
    : TCrashDialogFrame(data, false), Ui(new Ui::TShortDialogForm), CustomButton(std::move(customButton)) {
  Ui->setupUi(Client());
  // The short dialog always has the normal caption.
  setWindowFlags((windowFlags() & ~Qt::FramelessWindowHint) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  Ui->Id102->setFont(Fonts.BoldFont);
  Ui->Id105->setFont(Fonts.BoldFont);
  for (QWidget* w : std::initializer_list<QWidget*>{Ui->Id103, Ui->Id104, Ui->Id106, Ui->Id107, Ui->Id108, Ui->Id110,
                                                    Ui->Id111, Ui->Id1000, Ui->Id1001, Ui->Id1002})
    w->setFont(Fonts.MessageFont);
  Ui->Id109->setFont(Fonts.FixedFont);
  Ui->Id109->setPlainText(Q(Data.StepsText));
  // Tab leaves the steps for the next control: typed into them, it would
  // hold a keyboard user there.
  Ui->Id109->setTabChangesFocus(true);
  Ui->Id111->setText(Q(IniRead("DeroroLog.ini", "User", "Email", "")));
  setWindowTitle(Q(Data.Text(3)));
  // Static texts draw from their top-left corner, as the layout measures them.
  for (QLabel* label : Client()->findChildren<QLabel*>()) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Ui->Id103->document()->setDocumentMargin(0);
  Ui->Id103->setContentsMargins(0, 0, 0, 0);
  // The message as the program's message boxes show a long one: Tab reaches
  // it and the keys scroll it.
  MakeKeyboardReadable(Ui->Id103);
  connect(Ui->Id1000, &QPushButton::clicked, this, [this] { SendClicked(); });
  connect(Ui->Id1001, &QPushButton::clicked, this, [this] { DontSendClicked(); });
  connect(Ui->Id1002, &QPushButton::clicked, this, [this] { CustomClicked(); });
  // Tab reaches the link after the message.
  LinkFocus = new TLinkFocus(Client(), [this] { LinkClicked(); });
  QWidget::setTabOrder(Ui->Id103, LinkFocus);
  // The files that go with the report, each with its size and a tick the
  // user can clear; one that did not answer is shown, unticked, as left out.
  AttachmentsLabel = new QLabel(Client());
  AttachmentsLabel->setObjectName("AttachmentsLabel");
  AttachmentsLabel->setFont(Fonts.MessageFont);
  AttachmentsLabel->setWordWrap(true);
  QWidget* before = Ui->Id103;
  for (const TAttachedFile& file : Data.Attachments) {
    if (file.State == TAttachmentState::Missing) {
      AttachmentBoxes.push_back(nullptr);
      continue;
    }
    auto* box = new QCheckBox(Client());
    box->setObjectName("Attachment" + QString::number(AttachmentBoxes.size()));
    box->setFont(Fonts.MessageFont);
    box->setText(Q(AttachmentLine(file)));
    box->setToolTip(Q(file.Name));
    box->setChecked(file.State == TAttachmentState::Present && file.Ticked);
    box->setEnabled(file.State == TAttachmentState::Present);
    QWidget::setTabOrder(before, box);
    before = box;
    AttachmentBoxes.push_back(box);
  }
  // Keys typed for another window never answer the dialog before the user
  // acted here, and no key but its access key ever presses Send.
  UserActed(KeysTaken());
  if (!SendShown(Data)) {
    Ui->Id1000->hide();
    Ui->Id1000->setEnabled(false);
    // OK alone: the default, unless the options send unasked with it.
    Ui->Id1001->setDefault(!Sends(Ui->Id1001));
    Ui->Id1001->setFocus();
  }
  Layout();
  Client()->setMouseTracking(true);
  setMouseTracking(true);
  WatchActivity(Client());
  StartAutoClose();
}

TShortDialog::~TShortDialog() {
  delete Ui;
  Ui = nullptr;  // a late notice of the key guard finds no form
}

void TShortDialog::Layout() {
  const QFontMetrics message(Fonts.MessageFont), fixed(Fonts.FixedFont), link(Fonts.LinkFont);
  auto place = [&](QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(x, y, width, height);
    w->show();
  };
  // 1: the header, centred in the white band.
  Ui->Id102->setText(Q(Data.Text(26)));
  const int o = MeasureWrappedHeight(Fonts.BoldFont, Q(Data.Text(26)), HeaderWidth);
  place(Ui->Id102, 8, (HeaderBand - o) / 2, HeaderWidth, o + 1);
  int y = 59;
  auto text = [&](QWidget* w, const QFont& font, const QString& t, int width) {
    const int h = MeasureWrappedHeight(font, t, width);
    place(w, 8, y, width, h + 1);
    y += h;
  };
  Ui->Id103->setPlainText(Q(Data.ExceptionMessage));
  // A long message scrolls in the room left to it.
  const int messageHeight = MeasureWrappedHeight(Fonts.MessageFont, Q(Data.ExceptionMessage), TextWidth);
  const int limit = MessageLimit > 0 ? std::min(MessageLimit, MessageHeightLimit()) : MessageHeightLimit();
  const int shownHeight = std::min(messageHeight, std::max(MinimumMessageLines * message.height(), limit));
  Ui->Id103->setVerticalScrollBarPolicy(shownHeight < messageHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  Ui->Id103->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  place(Ui->Id103, 8, y, TextWidth, shownHeight + 1);
  y += shownHeight;
  if (TerminateShown(Data)) {
    y += 10;
    const QString t = Q(Data.Text(Data.TerminateButtonAction == 1 ? 28 : 27));
    Ui->Id104->setText(t);
    text(Ui->Id104, Fonts.MessageFont, t, TextWidth);
  } else {
    Ui->Id104->hide();
  }
  if (SendShown(Data)) {
    y += 10;
    Ui->Id105->setText(Q(Data.Text(29)));
    text(Ui->Id105, Fonts.BoldFont, Q(Data.Text(29)), TextWidth);
    y += 2;
    Ui->Id106->setText(Q(Data.Text(30)));
    text(Ui->Id106, Fonts.MessageFont, Q(Data.Text(30)), TextWidth);
  } else {
    Ui->Id105->hide();
    Ui->Id106->hide();
  }
  const bool attachmentsShown =
      SendShown(Data) && std::any_of(AttachmentBoxes.begin(), AttachmentBoxes.end(), [](QCheckBox* b) { return b; });
  if (attachmentsShown) {
    y += 8;
    const QString t = QStringLiteral("Files sent with the report (clear a tick to leave a file out):");
    AttachmentsLabel->setText(t);
    text(AttachmentsLabel, Fonts.MessageFont, t, TextWidth);
    y += 2;
    for (QCheckBox* box : AttachmentBoxes) {
      if (!box) continue;
      const int h = std::max(box->sizeHint().height(), message.height() + 4);
      place(box, 8, y, TextWidth, h);
      y += h;
    }
  } else {
    AttachmentsLabel->hide();
    for (QCheckBox* box : AttachmentBoxes)
      if (box) box->hide();
  }
  if (Data.DialogFlags & 0x08) {
    y += 12;
    const QString t = Q(TrimBlanks(Data.Text(31)) + " ");
    const int w = message.horizontalAdvance(t);
    Ui->Id107->setText(t);
    const int top = y;
    text(Ui->Id107, Fonts.MessageFont, t, w);
    Link = QRect(w + 8, top, link.horizontalAdvance(Q(Data.Text(32))),
                 MeasureWrappedHeight(Fonts.LinkFont, Q(Data.Text(32)), HeaderWidth));
    LinkFocus->setGeometry(Link.adjusted(-1, 0, 1, 1));
    LinkFocus->show();
  } else {
    Ui->Id107->hide();
    Link = {};
    LinkFocus->hide();
  }
  int v = message.height();
  if (Data.LogFlags & 0x02) {
    y += 12;
    Ui->Id108->setText(Q(Data.Text(33)));
    text(Ui->Id108, Fonts.MessageFont, Q(Data.Text(33)), TextWidth);
    y += 2;
    v = fixed.lineSpacing();
    const int h = 8 * BorderHeight + 4 * v;
    place(Ui->Id109, 8, y, TextWidth, h);
    y += h - 4;
  } else {
    Ui->Id108->hide();
    Ui->Id109->hide();
  }
  if (SendShown(Data) && (Data.MailMode != 1 || Data.WebMode != 0)) {
    y += 12;
    const QString t = Q(Data.Text(34) + " ");
    const int b = message.horizontalAdvance(t);
    place(Ui->Id111, b + 8, y, TextWidth - b, v + 8 * BorderHeight);
    y += 4 * BorderHeight;
    Ui->Id110->setText(t);
    text(Ui->Id110, Fonts.MessageFont, t, b);
  } else {
    Ui->Id110->hide();
    Ui->Id111->hide();
  }
  y += 12;
  const int a = 4 * BorderHeight + v + 6;
  auto buttonWidth = [&](const std::string& t) {
    return std::max(75, message.horizontalAdvance(Q(t).remove('&')) + 4 * BorderHeight + 16);
  };
  Ui->Id1002->setText(Q(Data.Text(21)));
  if (Data.DialogFlags & 0x200) place(Ui->Id1002, 8, y, buttonWidth(Data.Text(21)), a);
  else Ui->Id1002->hide();
  const bool dontSend = Data.SendWanted && SendShown(Data);
  const std::string otherText = dontSend ? Data.Text(36) : Data.Text(17);
  const int d = buttonWidth(Data.Text(36));
  Ui->Id1001->setText(Q(otherText));
  Ui->Id1001->setGeometry(405 - d, y, d, a);
  Ui->Id1000->setText(Q(Data.Text(35)));
  const int sendWidth = buttonWidth(Data.Text(35));
  Ui->Id1000->setGeometry(397 - d - sendWidth, y, sendWidth, a);
  // The window: frame, buttons, caption, the rows above and a margin.
  const int height = FrameHeight + a + y + 10;
  const int excess = WindowSizeFor(QSize(WindowWidth - 2 * FrameWidth, height)).height() - MaximumWindowHeight();
  if (excess > 0 && MessageLimit == 0) {
    MessageLimit = std::max(1, shownHeight - excess);
    Layout();
    return;
  }
  // Not resizable: its layout is fixed.
  setFixedSize(WindowSizeFor(QSize(WindowWidth - 2 * FrameWidth, height)));
  Client()->resize(WindowWidth - 2 * FrameWidth, height);
  CentreIn(WorkArea());
}

void TShortDialog::paintEvent(QPaintEvent* event) {
  TCrashDialogFrame::paintEvent(event);
  QPainter p(this);
  const QPoint origin = Client()->geometry().topLeft();
  p.translate(origin);
  p.fillRect(QRect(0, 0, 413, HeaderBand), Qt::white);
  p.setPen(Qt::black);
  p.drawRect(QRect(0, 0, 413, HeaderBand).adjusted(0, 0, -1, -1));
  p.drawPixmap(372, 9, DialogBitmap("DL_ERROR"));
  if ((Data.DialogFlags & 0x08) && Link.isValid()) {
    p.setFont(Fonts.LinkFont);
    p.setPen(QColor(0, 0, 255));
    p.drawText(Link, Qt::AlignLeft | Qt::AlignTop, Q(Data.Text(32)));
  }
}

bool TShortDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Client()) {
    if (event->type() == QEvent::MouseMove) {
      const bool hovered = Link.contains(static_cast<QMouseEvent*>(event)->position().toPoint());
      if (hovered != LinkHovered) {
        LinkHovered = hovered;
        Client()->setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
      }
    } else if (event->type() == QEvent::MouseButtonRelease && LinkHovered &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      LinkClicked();
      return true;
    }
  }
  return TCrashDialogFrame::eventFilter(watched, event);
}

bool TShortDialog::Finish(bool checkEmail) {
  const std::string email = TrimBlanks(Ui->Id111->text().toStdString());
  if (ValidEmail(email)) {
    Data.UserEmail = email;
    IniWrite("DeroroLog.ini", "User", "Email", email);
  } else if (!email.empty() && checkEmail) {
    ModalUI().MessageBox(Data.Text(157), Data.Text(2), TMsgDlgType::mtError, mbOK);
    return false;
  }
  Data.StepsText = TrimBlanks(Ui->Id109->toPlainText().toStdString());
  for (size_t i = 0; i < AttachmentBoxes.size() && i < Data.Attachments.size(); ++i)
    if (AttachmentBoxes[i]) Data.Attachments[i].Ticked = AttachmentBoxes[i]->isEnabled() && AttachmentBoxes[i]->isChecked();
  Data.TerminateRequested = (Data.TerminateRequested || (Ui->Id104->isVisible() && Ui->Id104->isChecked())) &&
                            !(Data.Cancelled && Data.PendingAction == 0);
  Finished = true;
  done(QDialog::Accepted);
  return true;
}

void TShortDialog::UserActed(bool acted) {
  if (!Ui) return;
  LetButtonsTakeEnter(acted);
  // Enter answers with Don't Send (or OK), which keeps the report in the
  // log, never with Send: a pause in typing is no decision to send.
  Ui->Id1001->setDefault((acted || !SendShown(Data)) && !Sends(Ui->Id1001));
}

bool TShortDialog::Sends(const QWidget* widget) const {
  if (!Ui || !widget) return false;
  if (widget == Ui->Id1000) return true;
  // OK sends when the options send unasked; the custom button keeps the
  // choice to send.
  if (widget == Ui->Id1001) return Data.SendWanted && !SendShown(Data) && (Data.MailMode != 0 || Data.WebMode != 0);
  if (widget == Ui->Id1002) return Data.SendWanted && (Data.MailMode != 0 || Data.WebMode != 0);
  return false;
}

void TShortDialog::SendClicked() {
  Data.SendWanted = true;
  Data.DialogKindInForce = 0;
  Finish(true);
}

// Declining needs no address: a bad one in the optional field is left
// unused, not refused.
void TShortDialog::DontSendClicked() {
  Data.SendWanted = Data.SendWanted && !SendShown(Data);
  Data.DialogKindInForce = 0;
  Finish(false);
}

void TShortDialog::CustomClicked() {
  if (CustomButton && CustomButton()) {
    Data.DialogKindInForce = 0;
    Finish(true);
  }
}

void TShortDialog::LinkClicked() {
  Data.DialogKindInForce = 3;
  Finish(true);
}

// Escape, the close box and auto-close end the dialog without the e-mail
// check: an unattended dialog must not stay open over a bad address.
void TShortDialog::Escape() {
  Data.SendWanted = false;
  Data.Cancelled = true;
  Data.DialogKindInForce = 0;
  Finish(false);
}

void TShortDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Escape();
    return;
  }
  TCrashDialogFrame::keyPressEvent(event);
}

void TShortDialog::closeEvent(QCloseEvent* event) {
  if (!Finished) {
    // The close box counts as Escape.
    Data.SendWanted = false;
    Data.Cancelled = true;
    Data.DialogKindInForce = 0;
    Finish(false);
  }
  event->accept();
}

void TShortDialog::AutoClose() {
  Data.DialogKindInForce = 0;
  Finish(false);
}

void TShortDialog::NeverShown() {
  Data.DialogKindInForce = 0;
  Finish(false);
}

}  // namespace crashreport
