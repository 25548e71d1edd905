// The crash dialogs offscreen: layouts, tabs, buttons, Escape, auto-close,
// the saved placement and column widths, folding, the e-mail check, the
// dialog loop with scripted answers, the helper's file and the PNG as
// another decoder reads it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <random>
#include <thread>

#include "HttpStub.h"
#include "MailSink.h"
#include "ScrollingMessageBox.h"
#include "TestModalUI.h"
#include "delivery/MailClient.h"
#include "delivery/ReportDelivery.h"
#include "report/GeneralRoutines.h"
#include "report/IniFile.h"
#include "snapshot/Modules.h"
#include "ui/ModuleOptions.h"
#include "ui/qt/DetailedDialog.h"
#include "ui/qt/DialogHost.h"
#include "ui/qt/HelperProcess.h"
#include "ui/qt/PipelineDialogHost.h"
#include "ui/qt/ReproduceRequestDialog.h"
#include "ui/qt/ScreenCapture.h"
#include "ui/qt/SendProgressDialog.h"
#include "ui/qt/ShortDialog.h"
#include "ui/qt/TreeListView.h"
#include "ui/ScreenshotPng.h"
#include "ui_DetailedDialog.h"
#include "ui_ReproduceRequestDialog.h"
#include "ui_ShortDialog.h"

using namespace crashreport;

namespace {

class CrashDialogs : public testing::Test {
protected:
  void SetUp() override {
    Folder = std::filesystem::path(testing::TempDir()) / ("crashdialogs" + std::to_string(::getpid()));
    std::filesystem::remove_all(Folder);
    std::filesystem::create_directories(Folder);
    ::setenv("XDG_CONFIG_HOME", Folder.c_str(), 1);
    TDeroroModuleOptions options("");
    FillDialogOptions(Data, options);
    Data.ExceptionMessage = "Access violation at address 0000555555561234. Read of address 0000000000000000.";
    Data.DialogKindInForce = 2;
    Data.DialogWorkArea = {0, 0, 1280, 1000};
    Data.GeneralText = "DeroroLog 6.1.04\r\n\r\nApplication:\r\n----\r\n  1.1 Start Date      : today\r\n";
    // These tests drive the dialogs' keys at once; the guard's own test
    // puts the delay back.
    SetUnaskedKeyDelay(std::chrono::milliseconds(0));
  }
  void TearDown() override {
    SetUnaskedKeyDelay(DefaultUnaskedKeyDelay);
    std::filesystem::remove_all(Folder);
  }
  std::filesystem::path Folder;
  TCrashDialogData Data;
};

}  // namespace

TEST_F(CrashDialogs, ShortDialogLayoutFollowsTheOptions) {
  struct TCase {
    uint8_t MailMode, WebMode;
    uint16_t DialogFlags;
    bool SendButton, EmailBox;
  };
  const TCase cases[] = {
      {0, 0, 0x80 | 0x08, false, false},  // no delivery: no send button, OK is the default
      {1, 0, 0x80 | 0x08, true, false},   // the user's mail program sends: no e-mail box
      {2, 0, 0x80 | 0x08, true, true},    // SMTP: the address is asked
      {0, 1, 0x80, true, true},           // web delivery
      {2, 0, 0x08, false, false},         // send not shown without DialogFlags 0x80: OK sends, no default
  };
  for (const TCase& c : cases) {
    Data.MailMode = c.MailMode;
    Data.WebMode = c.WebMode;
    Data.DialogFlags = c.DialogFlags;
    Data.SendWanted = true;
    TShortDialog dialog(Data);
    dialog.show();
    SCOPED_TRACE(testing::Message() << int(c.MailMode) << "/" << int(c.WebMode) << "/" << c.DialogFlags);
    EXPECT_EQ(dialog.Client()->width(), 413);
    EXPECT_EQ(dialog.Form()->Id1000->isVisible(), c.SendButton);
    EXPECT_EQ(dialog.Form()->Id111->isVisible(), c.EmailBox);
    EXPECT_EQ(dialog.Form()->Id110->isVisible(), c.EmailBox);
    EXPECT_EQ(dialog.Form()->Id1001->text().toStdString(), c.SendButton ? Data.Text(36) : Data.Text(17));
    if (!c.SendButton) {
      EXPECT_EQ(dialog.Form()->Id1001->isDefault(), c.MailMode == 0 && c.WebMode == 0);
    }
    EXPECT_EQ(dialog.Form()->Id102->text().toStdString(), Data.Text(26));
    // Rows follow each other downwards; the buttons are last.
    EXPECT_GT(dialog.Form()->Id1001->y(), dialog.Form()->Id103->y());
    EXPECT_LE(dialog.Form()->Id1001->geometry().bottom(), dialog.Client()->height());
  }
}

TEST_F(CrashDialogs, InvalidEmailIsRefusedOnSendOnly) {
  TTestModalUI ui;
  ui.AnswerMessage(mrOk);
  Data.MailMode = 2;
  Data.DialogFlags = 0x80;
  {
    TShortDialog dialog(Data);
    dialog.show();
    dialog.Form()->Id111->setText("nobody");
    dialog.SendClicked();
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "Invalid email.");
    EXPECT_TRUE(dialog.isVisible());
    // Escape leaves without asking: an unattended dialog is not held open.
    dialog.Escape();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ui.Messages.size(), 1u);
    EXPECT_FALSE(Data.SendWanted);
    EXPECT_TRUE(Data.Cancelled);
    EXPECT_EQ(IniRead("DeroroLog.ini", "User", "Email", "none"), "none");
  }
  {
    TShortDialog dialog(Data);
    dialog.show();
    dialog.Form()->Id111->setText(" user@example.org ");
    dialog.Form()->Id109->setPlainText("  opened a file \n");
    dialog.SendClicked();
    EXPECT_TRUE(Data.SendWanted);
    EXPECT_EQ(Data.UserEmail, "user@example.org");
    EXPECT_EQ(Data.StepsText, "opened a file");
    EXPECT_EQ(IniRead("DeroroLog.ini", "User", "Email", ""), "user@example.org");
  }
  // The saved address comes back in the next dialog.
  TShortDialog next(Data);
  EXPECT_EQ(next.Form()->Id111->text().toStdString(), "user@example.org");
}

// Declining needs no address: Don't Send with a bad one in the optional
// field ends the dialog without "Invalid email." and keeps nothing of it.
TEST_F(CrashDialogs, DontSendNeedsNoAddress) {
  TTestModalUI ui;
  ui.AnswerMessage(mrOk);
  Data.MailMode = 2;
  Data.DialogFlags = 0x80;
  Data.SendWanted = true;
  TShortDialog dialog(Data);
  dialog.show();
  dialog.Form()->Id111->setText("jane@example.org> SIZE=1");
  dialog.DontSendClicked();
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(Data.SendWanted);
  EXPECT_EQ(Data.UserEmail, "");
  EXPECT_EQ(IniRead("DeroroLog.ini", "User", "Email", "none"), "none");
}

// "click here." is reached by Tab from the message and opens the details
// with Enter, as a click does.
TEST_F(CrashDialogs, TheDetailsLinkIsReachedByTheKeyboard) {
  Data.DialogFlags = 0x08;
  TShortDialog dialog(Data);
  dialog.show();
  QWidget* link = dialog.LinkFocusControl();
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->isVisible());
  EXPECT_EQ(link->geometry().adjusted(1, 0, -1, -1), dialog.LinkRect());
  dialog.Form()->Id103->setFocus();
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(dialog.Form()->Id103, &tab);
  EXPECT_EQ(dialog.focusWidget(), link);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(link, &enter);
  EXPECT_EQ(Data.DialogKindInForce, 3);
  EXPECT_FALSE(dialog.isVisible());
}

// A dialog that comes up while the user types (3.14 and Enter into the
// grid every half second as the program fails) is never answered by that
// typing, however long it goes on: Enter, Send's access key or Space go
// nowhere. Only a key after a pause in the typing, or a click, is the
// user's own; an Enter that ends the pause presses nothing, and the next
// one answers Don't Send: no key but Send's access key ever sends, and
// Enter or Space on Send itself go nowhere. Losing the focus undoes the
// act. A key held down from before stays dropped until it is let go.
TEST_F(CrashDialogs, TypingThatGoesOnNeverAnswersTheDialog) {
  // A shorter pause stands for the real one; the stream types eight times
  // as often as the pause is long, so a loaded machine's stall of most of
  // a pause still reads as typing that goes on.
  constexpr int PauseMs = 800;
  SetUnaskedKeyDelay(std::chrono::milliseconds(PauseMs));
  Data.DialogFlags = 0x80;
  Data.MailMode = 2;
  Data.SendWanted = true;
  auto type = [](QWidget& dialog, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool release = true) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
    QKeyEvent over(QEvent::ShortcutOverride, key, modifiers), down(QEvent::KeyPress, key, modifiers),
        up(QEvent::KeyRelease, key, modifiers);
    // As Qt delivers a typed key: the shortcut check first (accepted, it
    // tries no shortcut), then the key itself.
    over.ignore();
    QApplication::sendEvent(target, &over);
    QApplication::sendEvent(target, &down);
    if (release) QApplication::sendEvent(target, &up);
    QApplication::processEvents();
  };
  auto serve = [](int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  };
  {
    TShortDialog dialog(Data);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    EXPECT_FALSE(dialog.Form()->Id1000->isDefault());
    for (int round = 0; round < 14 && dialog.isVisible(); ++round) {
      for (int key : {Qt::Key_3, Qt::Key_Period, Qt::Key_1, Qt::Key_4, Qt::Key_Return}) type(dialog, key);
      type(dialog, round % 2 ? Qt::Key_Space : Qt::Key_Enter);
      if (round == 5) type(dialog, Qt::Key_S, Qt::AltModifier);
      serve(PauseMs / 8);
    }
    ASSERT_TRUE(dialog.isVisible()) << "the typing answered the dialog";
    EXPECT_FALSE(dialog.KeysTaken());
    EXPECT_FALSE(dialog.Form()->Id1000->isDefault());
    type(dialog, Qt::Key_Return, Qt::NoModifier, false);  // still held when the pause ends
    serve(PauseMs + 100);
    // Its repeat and release go nowhere, and the pause starts again.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, &repeat);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, &up);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.KeysTaken());
    // After a pause the Enter is the user's own: it acts, but presses
    // nothing; Don't Send is now the default button, Send is not.
    serve(PauseMs + 100);
    type(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.KeysTaken());
    EXPECT_FALSE(dialog.Form()->Id1000->isDefault());
    EXPECT_TRUE(dialog.Form()->Id1001->isDefault());
    // Send with the focus takes neither Enter nor Space.
    dialog.Form()->Id1000->setFocus();
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Select}) type(dialog, key);
    EXPECT_TRUE(dialog.isVisible());
    // Away and back: the act is undone.
    QEvent deactivate(QEvent::WindowDeactivate), activate(QEvent::WindowActivate);
    QApplication::sendEvent(&dialog, &deactivate);
    QApplication::sendEvent(&dialog, &activate);
    EXPECT_FALSE(dialog.KeysTaken());
    EXPECT_FALSE(dialog.Form()->Id1001->isDefault());
    type(dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    serve(PauseMs + 100);
    type(dialog, Qt::Key_Tab);  // a Tab after a pause acts too, and moves on
    EXPECT_TRUE(dialog.KeysTaken());
    dialog.Form()->Id111->setFocus();  // Enter in the address box answers Don't Send
    type(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(Data.SendWanted);
    EXPECT_EQ(Data.DialogKindInForce, 0);
  }
  // A click in the dialog acts at once, typing or not; Send then takes a
  // click or its access key, never Enter.
  Data.DialogKindInForce = 2;
  Data.SendWanted = true;
  {
    TShortDialog dialog(Data);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QApplication::processEvents();
    type(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog.KeysTaken());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), dialog.mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dialog.Client(), &press);
    EXPECT_TRUE(dialog.KeysTaken());
    EXPECT_FALSE(dialog.Form()->Id1000->isDefault());
    dialog.Form()->Id1000->setFocus();
    type(dialog, Qt::Key_Space);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_S, Qt::AltModifier);
    serve(400);  // the access key's animated click
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(Data.SendWanted);
  }
}

// The detailed dialog alike: OK, the terminate and the custom button send
// while "Send this error via Internet" is ticked: no key but their access
// keys presses them then, acted or not. Unticked, OK is the default
// button once the user acted, and Enter answers with it.
TEST_F(CrashDialogs, TheDetailedDialogsOkWaitsForTheUserToo) {
  SetUnaskedKeyDelay(std::chrono::milliseconds(400));
  Data.DialogKindInForce = 3;
  Data.DialogFlags = 0x80 | 0x01 | 0x200;
  Data.MailMode = 2;
  TDetailedDialog dialog(Data);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  QApplication::processEvents();
  ASSERT_TRUE(dialog.Form()->Id3000->isChecked());
  EXPECT_FALSE(dialog.Form()->Id102->isDefault());
  auto press = [&](QWidget* target, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier), up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &down);
    if (dialog.isVisible()) QApplication::sendEvent(target, &up);
    QApplication::processEvents();
  };
  press(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, Qt::Key_Return);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(Data.DialogKindInForce, 3);
  QMouseEvent click(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), dialog.mapToGlobal(QPointF(5, 5)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(dialog.Client(), &click);
  ASSERT_TRUE(dialog.KeysTaken());
  EXPECT_FALSE(dialog.Form()->Id102->isDefault());
  for (QWidget* button : {static_cast<QWidget*>(dialog.Form()->Id102), static_cast<QWidget*>(dialog.Form()->Id103),
                          static_cast<QWidget*>(dialog.Form()->Id105)})
    for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      button->setFocus();
      press(button, key);
      ASSERT_TRUE(dialog.isVisible()) << button->objectName().toStdString() << " took " << key;
    }
  // Unticked, OK sends nothing and Enter answers with it.
  dialog.Form()->Id3000->setChecked(false);
  EXPECT_TRUE(dialog.Form()->Id102->isDefault());
  dialog.Form()->Id3000->setChecked(true);
  EXPECT_FALSE(dialog.Form()->Id102->isDefault());
  dialog.Form()->Id3000->setChecked(false);
  dialog.Form()->Id1000->setFocus();
  press(dialog.Form()->Id1000, Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(Data.SendWanted);
}

// The files offered: each present one with its size and tick (a large one
// unticked), one whose share did not answer shown but not tickable, a
// missing one not at all; the ticks as left go back in the data. Without
// a send button there is nothing to choose and no list.
TEST_F(CrashDialogs, TheShortDialogListsTheAttachmentsWithTicks) {
  Data.DialogFlags = 0x80;
  Data.MailMode = 2;
  Data.Attachments = {{"/data/nitrate.csv", TAttachmentState::Present, 2048, true},
                      {"/data/gone.csv", TAttachmentState::Missing, 0, false},
                      {"/data/loggers.csv", TAttachmentState::Present, 94371840, false},
                      {"/share/flow.csv", TAttachmentState::Unanswered, 0, false}};
  {
    TShortDialog dialog(Data);
    dialog.show();
    const std::vector<QCheckBox*>& boxes = dialog.AttachmentBoxList();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[1], nullptr);
    std::vector<std::string> shown;
    for (QCheckBox* box : boxes)
      if (box)
        shown.push_back(box->text().toStdString() + (box->isChecked() ? " [x]" : " [ ]") +
                        (box->isEnabled() ? "" : " disabled"));
    EXPECT_EQ(shown, (std::vector<std::string>{"nitrate.csv (2.0 KB) [x]",
                                               "loggers.csv (90.0 MB) - large: sent only when ticked [ ]",
                                               "flow.csv (did not answer: not sent) [ ] disabled"}));
    // Each box lies inside the window, above the buttons.
    for (QCheckBox* box : boxes)
      if (box) {
        EXPECT_TRUE(box->isVisible());
        EXPECT_LT(box->geometry().bottom(), dialog.Form()->Id1000->geometry().top());
      }
    boxes[0]->setChecked(false);
    boxes[2]->setChecked(true);
    dialog.SendClicked();
  }
  EXPECT_EQ(TickedFileNames(Data.Attachments), std::vector<std::string>{"/data/loggers.csv"});
  EXPECT_FALSE(Data.Attachments[3].Ticked);
  // The details' General page names the files as the ticks now stand.
  const std::string general = GeneralPageText(Data);
  EXPECT_EQ(general.rfind(Data.GeneralText + "\r\nAttached Files:\r\n", 0), 0u) << general;
  EXPECT_NE(general.find("8.1 /data/nitrate.csv: 2.0 KB, not attached (not ticked)"), std::string::npos) << general;
  EXPECT_NE(general.find("8.2 /data/loggers.csv: 90.0 MB, attached"), std::string::npos) << general;

  Data.MailMode = 0;
  TShortDialog plain(Data);
  plain.show();
  EXPECT_FALSE(plain.AttachmentBoxList()[0]->isVisible());
}

TEST_F(CrashDialogs, CollapsedDetailedDialogWidthAndWrapping) {
  Data.DialogKindInForce = 3;
  Data.DialogFlags = 0x08 | 0x40;
  Data.ExceptionMessage = "Short.";
  Data.Texts[22] = Data.Texts[24] = "";  // the boxes' line adds no width
  {
    TDetailedDialog dialog(Data);
    dialog.show();
    EXPECT_FALSE(dialog.DetailsExpanded());
    EXPECT_EQ(dialog.width(), 340);
    EXPECT_FALSE(dialog.Form()->Id1000->isVisible());
    EXPECT_EQ(dialog.Form()->Id101->text().toStdString(), "Short.");
    EXPECT_TRUE(dialog.Form()->Id104->text().endsWith(" >>"));
  }
  Data.ExceptionMessage = std::string(400, 'W');
  TDetailedDialog dialog(Data);
  dialog.show();
  const int chrome = 2 * FrameWidth + 58;
  EXPECT_EQ(dialog.width(), 640);
  EXPECT_EQ(dialog.Form()->Id101->width(), 640 - chrome);
  EXPECT_GT(dialog.Form()->Id101->height(), 3 * QFontMetrics(dialog.Form()->Id101->font()).height());
}

TEST_F(CrashDialogs, TabsByLogFlagsAndFirstPage) {
  struct TCase {
    uint8_t LogFlags, FirstPage;
    std::vector<int> Tabs;
    int Opened;
  };
  const TCase cases[] = {
      {0x00, 0, {0, 1}, dpGeneral},
      {0x30, 5, {0, 1, 2, 3, 4, 5}, dpCpu},
      {0x20, 4, {0, 1, 4, 5}, dpAssembler},
      {0x20, 3, {0, 1, 4, 5}, dpGeneral},  // the Processes tab is absent
      {0x10, 1, {0, 1, 2, 3}, dpCallStack},
  };
  for (const TCase& c : cases) {
    Data.LogFlags = c.LogFlags;
    Data.FirstPage = c.FirstPage;
    Data.DialogFlags = 0x10;  // expanded
    Data.DialogKindInForce = 3;
    EXPECT_EQ(VisiblePages(c.LogFlags), c.Tabs);
    TDetailedDialog dialog(Data);
    dialog.show();
    EXPECT_EQ(dialog.Form()->Id1000->count(), int(c.Tabs.size()));
    EXPECT_EQ(dialog.CurrentPage(), c.Opened) << int(c.LogFlags) << " " << int(c.FirstPage);
  }
  // With Assembler but no Modules, tab index 2 opens the Assembler page.
  EXPECT_EQ(PageOfTab(2, 0x20), dpAssembler);
  EXPECT_EQ(PageOfTab(2, 0x30), dpModules);
  EXPECT_EQ(PageOfTab(-3, 0x00), dpProcesses);
  Data.LogFlags = 0x20;
  TDetailedDialog dialog(Data);
  dialog.show();
  dialog.Form()->Id1000->setCurrentIndex(2);
  EXPECT_EQ(dialog.CurrentPage(), dpAssembler);
  ASSERT_NE(dialog.PageText(), nullptr);
  dialog.Form()->Id1000->setCurrentIndex(0);
  ASSERT_NE(dialog.PageText(), nullptr);
  EXPECT_TRUE(dialog.PageText()->toPlainText().startsWith("DeroroLog 6.1.04"));
}

TEST_F(CrashDialogs, TerminateButtonAfterTheErrorLimit) {
  struct TCase {
    uint8_t Action;
    int32_t Limit, Counter;
    bool Shown;
  };
  for (const TCase& c : {TCase{0, 0, 5, false}, TCase{1, 2, 2, false}, TCase{1, 2, 3, true}, TCase{2, 0, 1, true}}) {
    Data.TerminateButtonAction = c.Action;
    Data.TerminateAfterErrors = c.Limit;
    Data.ExceptionCounter = c.Counter;
    Data.DialogKindInForce = 3;
    TDetailedDialog dialog(Data);
    dialog.show();
    EXPECT_EQ(dialog.Form()->Id103->isVisible(), c.Shown);
    if (c.Action) {
      EXPECT_EQ(dialog.Form()->Id103->text().toStdString(), Data.Text(c.Action == 1 ? 18 : 19));
    }
    TShortDialog shortDialog(Data);
    shortDialog.show();
    EXPECT_EQ(shortDialog.Form()->Id104->isVisible(), c.Shown);
  }
  Data.TerminateButtonAction = 2;
  Data.ExceptionCounter = 3;
  TDetailedDialog dialog(Data);
  dialog.show();
  dialog.TerminateClicked();
  EXPECT_TRUE(Data.TerminateRequested);
  EXPECT_EQ(Data.DialogKindInForce, 0);
}

TEST_F(CrashDialogs, EscapeLeavesSendAndCopyFalse) {
  Data.MailMode = 2;
  Data.DialogFlags = 0x80 | 0x04 | 0x01;
  Data.DialogKindInForce = 3;
  TDetailedDialog dialog(Data);
  dialog.show();
  EXPECT_TRUE(dialog.Form()->Id3000->isChecked());
  dialog.Form()->Id5000->setChecked(true);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(Data.SendWanted);
  EXPECT_FALSE(Data.CopyWanted);
  EXPECT_TRUE(Data.Cancelled);
  EXPECT_EQ(Data.DialogKindInForce, 0);
}

TEST_F(CrashDialogs, OkKeepsTheBoxesChoices) {
  Data.MailMode = 2;
  Data.SendFlags = 0x10;
  Data.DialogFlags = 0x80 | 0x100 | 0x04 | 0x01;
  Data.DialogKindInForce = 3;
  TDetailedDialog dialog(Data);
  dialog.show();
  EXPECT_EQ(LowerBand(Data), 34);
  dialog.Form()->Id4000->setChecked(true);
  dialog.Form()->Id5000->setChecked(true);
  dialog.Form()->Id3000->setChecked(false);
  EXPECT_FALSE(dialog.Form()->Id4000->isEnabled());
  dialog.OkClicked();
  EXPECT_FALSE(Data.SendWanted);
  EXPECT_TRUE(Data.ScreenshotWanted);
  EXPECT_TRUE(Data.CopyWanted);
  EXPECT_EQ(Data.DialogFlags & 0x03, 0x02);  // the next dialog starts with the user's last choice
}

// Seconds are counted by the dialog's one-second timer; the test ticks it
// itself, so no clock is involved.
TEST_F(CrashDialogs, AutoCloseAfterItsSecondsRestartedByAKey) {
  Data.AutoCloseSeconds = 5;
  TShortDialog dialog(Data);
  dialog.show();
  EXPECT_TRUE(dialog.AutoCloseRunning());
  for (int i = 0; i < 4; ++i) dialog.AutoCloseTick();
  EXPECT_TRUE(dialog.isVisible());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  QApplication::sendEvent(dialog.Form()->Id109, &key);
  for (int i = 0; i < 4; ++i) dialog.AutoCloseTick();
  EXPECT_TRUE(dialog.isVisible());
  dialog.AutoCloseTick();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(Data.DialogKindInForce, 0);
  EXPECT_FALSE(Data.Cancelled);
  // Without a count no timer runs.
  Data.AutoCloseSeconds = 0;
  TShortDialog unattended(Data);
  EXPECT_FALSE(unattended.AutoCloseRunning());
}

TEST_F(CrashDialogs, PlacementComesBackAndOffScreenIsRecentred) {
  const QRect area(0, 0, 1280, 1000);
  TPlacement defaults = LoadPlacement(area, 20);
  EXPECT_EQ(defaults.Width, 745);
  EXPECT_EQ(defaults.Height, 468);
  EXPECT_EQ(defaults.Left, (1280 - 745) / 2);
  EXPECT_EQ(defaults.Top, (1000 - 488) / 2);
  SavePlacement({100, 50, 800, 500, 1});
  TPlacement saved = LoadPlacement(area, 20);
  EXPECT_EQ(saved.Left, 100);
  EXPECT_EQ(saved.Width, 800);
  // A monitor that is gone: the place is re-centred, the size kept.
  SavePlacement({3000, 50, 800, 500, 1});
  saved = LoadPlacement(area, 20);
  EXPECT_EQ(saved.Left, (1280 - 800) / 2);
  EXPECT_EQ(saved.Top, (1000 - 520) / 2);
  // A maximised window keeps its normal size and place.
  SavePlacement({1, 1, 10, 10, 3});
  EXPECT_EQ(LoadPlacement(area, 20).ShowState, 3);
  EXPECT_EQ(LoadPlacement(area, 20).Width, 800);
  IniWrite("DeroroLog.ini", "Coordinates", "Width", "junk");
  EXPECT_EQ(LoadPlacement(area, 20).Width, 745);
}

// Saved sizes from another screen or a damaged file: the expanded dialog
// stays inside the available area with its OK button on screen, and sizes
// that cannot be a window give the default one.
TEST_F(CrashDialogs, SavedPlacementIsKeptOnTheScreen) {
  const QRect area(0, 0, 1280, 1024);
  Data.DialogWorkArea = {0, 0, 1280, 1024};
  Data.DialogKindInForce = 3;
  Data.DialogFlags = 0x10;  // opens expanded, at the saved placement
  const std::string ini = PrivateFolder() + "/DeroroLog.ini";
  for (const char* name : {"DeroroLog_tall.ini", "DeroroLog_absurd.ini"}) {
    SCOPED_TRACE(name);
    std::filesystem::create_directories(PrivateFolder());
    std::filesystem::copy_file(std::string(QUILL_CRASH_DATA_DIR) + "/dialogs/" + name, ini,
                               std::filesystem::copy_options::overwrite_existing);
    TDetailedDialog dialog(Data);
    dialog.show();
    ASSERT_TRUE(dialog.DetailsExpanded());
    EXPECT_TRUE(area.contains(dialog.frameGeometry())) << dialog.frameGeometry().height();
    const QRect ok(dialog.Form()->Id102->mapToGlobal(QPoint(0, 0)), dialog.Form()->Id102->size());
    EXPECT_TRUE(area.contains(ok));
    EXPECT_TRUE(dialog.Form()->Id102->isVisible());
  }
  // The damaged file's values one by one.
  const TPlacement placement = LoadPlacement(area, 20);
  EXPECT_EQ(placement.Width, TPlacement{}.Width);
  EXPECT_EQ(placement.Height, TPlacement{}.Height);
  EXPECT_EQ(placement.Left, (1280 - placement.Width) / 2);
  EXPECT_EQ(placement.ShowState, 1);
  // 1500 high on a 1024-pixel area: as high as fits, the band included.
  IniWrite("DeroroLog.ini", "Coordinates", "Height", "1500");
  IniWrite("DeroroLog.ini", "Coordinates", "Width", "1200");
  const TPlacement tall = LoadPlacement(area, 20);
  EXPECT_EQ(tall.Height, 1024 - 20);
  EXPECT_EQ(tall.Top, 0);
  EXPECT_EQ(tall.Width, 1200);
}

TEST_F(CrashDialogs, ModuleColumnWidthsComeBackWithTheCrossedKeys) {
  Data.LogFlags = 0x10;
  Data.FirstPage = dpModules;
  Data.DialogFlags = 0x10;
  Data.DialogKindInForce = 3;
  Data.ModuleRows = {{{"0000555555554000", "quillorane", "Quillorane", "3.31.x", "24996 Kb", "2026-12-13 12:00:00", "/opt/quill/bin"}, "", false, 0, 2}};
  {
    TDetailedDialog dialog(Data);
    dialog.show();
    ASSERT_NE(dialog.PageList(), nullptr);
    EXPECT_EQ(dialog.PageList()->columnWidth(6), 712);
    // A whole 16-digit handle beside the picture.
    EXPECT_GE(dialog.PageList()->columnWidth(0),
              QFontMetrics(dialog.PageList()->font()).horizontalAdvance("0000555555554000") + 22);
    dialog.PageList()->setColumnWidth(5, 111);  // "Modified"
    dialog.PageList()->setColumnWidth(6, 222);  // "Path"
    dialog.OkClicked();
  }
  EXPECT_EQ(IniRead("DeroroLog.ini", "Coordinates", "ColMod6", ""), "111");
  EXPECT_EQ(IniRead("DeroroLog.ini", "Coordinates", "ColMod5", ""), "222");
  TDetailedDialog dialog(Data);
  dialog.show();
  EXPECT_EQ(dialog.PageList()->columnWidth(5), 111);
  EXPECT_EQ(dialog.PageList()->columnWidth(6), 222);
}

TEST(CrashListRows, FoldingHidesUpToTheSeparator) {
  TListViewItems items("   ");
  items.AddItem({}, "Exception Thread", true, 3, -1);       // 0
  items.AddItem({"a", "m"}, "", false, 0, 3);             // 1
  items.AddItem({"b", "m"}, "", false, 0, 2);             // 2
  items.AddItem({"", ""}, "", false, 0, -1);              // 3 separator
  items.AddItem({}, "Calling Thread", true, 1, -1);       // 4
  items.AddItem({"c", "m"}, "", false, 0, 3);             // 5
  items.AddItem({}, "Creation of the thread", true, 0, -1);  // 6: a second header, rows indented
  items.AddItem({"d", "m"}, "", false, 0, 3);             // 7
  EXPECT_TRUE(items.Row(3).Separator);
  EXPECT_EQ(items.Row(7).IndentSteps, 1);
  EXPECT_EQ(items.Row(7).CellTexts[0], "   d");
  EXPECT_EQ(items.Row(5).IndentSteps, 0);
  EXPECT_EQ(items.Row(4).PreviousRow, -1);
  EXPECT_EQ(items.Row(6).PreviousRow, 5);
  // Away from the sign nothing happens; on it the group folds.
  EXPECT_FALSE(items.ClickRow(0, 40, 5, true, 14));
  EXPECT_FALSE(items.ClickRow(1, 5, 5, false, 14));  // no header
  EXPECT_TRUE(items.ClickRow(0, 5, 5, true, 14));
  EXPECT_EQ(items.ShownRows(), (std::vector<int>{0, 3, 4, 5, 6, 7}));
  // A header after a row has its sign one indent further.
  EXPECT_FALSE(items.ClickRow(6, 5, 5, true, 14));
  EXPECT_TRUE(items.ClickRow(6, 5 + 14, 5, true, 14));
  EXPECT_EQ(items.ShownRows(), (std::vector<int>{0, 3, 4, 5, 6}));
  // Folding the outer group, then unfolding it, stops at the folded inner header.
  EXPECT_TRUE(items.ClickRow(4, 5, 5, true, 14));
  EXPECT_EQ(items.ShownRows(), (std::vector<int>{0, 3, 4}));
  EXPECT_TRUE(items.ClickRow(4, 5, 5, true, 14));
  EXPECT_EQ(items.ShownRows(), (std::vector<int>{0, 3, 4, 5, 6}));
  EXPECT_TRUE(items.ClickRow(0, 0, 0, false, 14));
  EXPECT_EQ(items.ShownRows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(CrashDialogs, CallStackPageFoldsOnDoubleClick) {
  Data.DialogFlags = 0x10;
  Data.FirstPage = dpCallStack;
  Data.DialogKindInForce = 3;
  Data.CallStackRows = {{{}, "Exception Thread: ID=100; Priority=Normal", true, 3, -1},
                        {{"0000555555561234", "quillorane", "Trend.cpp", "TMain", "Run", "120[3]"}, "", false, 0, 3},
                        {{"", "", "", "", "", ""}, "", false, 0, -1},
                        {{}, "Running Thread: ID=101; Priority=Low", true, 1, -1},
                        {{"0000555555564000", "quillorane", "Worker.cpp", "TWorker", "Run", ""}, "", false, 0, 2}};
  TDetailedDialog dialog(Data);
  dialog.show();
  TTreeListView* list = dialog.PageList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->model()->rowCount(), 5);
  EXPECT_EQ(list->header()->count(), 6);
  EXPECT_TRUE(list->ToggleRow(0, {}, false));
  EXPECT_EQ(list->model()->rowCount(), 4);
  EXPECT_FALSE(list->ToggleRow(1, {}, false));  // the separator
  const QImage picture = dialog.grab().toImage();
  EXPECT_FALSE(picture.isNull());
}

TEST(CrashJumpToSource, RecordLayout) {
  const std::string record = JumpToSourceRecord("Trend.cpp", "TMain", std::string(120, 'p'), "120[3]", 46000.5);
  ASSERT_EQ(record.size(), 376u);
  EXPECT_EQ(record.substr(0, 90), std::string(90, '\0'));
  EXPECT_EQ(std::string(record.c_str() + 90), "Trend.cpp");
  EXPECT_EQ(std::string(record.c_str() + 180), "TMain");
  EXPECT_EQ(std::string(record.c_str() + 270), std::string(89, 'p'));
  int32_t line, offset;
  double date;
  std::memcpy(&line, &record[360], 4);
  std::memcpy(&offset, &record[364], 4);
  std::memcpy(&date, &record[368], 8);
  EXPECT_EQ(line, 120);
  EXPECT_EQ(offset, 3);
  EXPECT_EQ(date, 46000.5);
  std::memcpy(&offset, &JumpToSourceRecord("", "", "", "77", 0)[364], 4);
  EXPECT_EQ(offset, -1);
  // Nobody listens here.
  EXPECT_FALSE(SendJumpToSource(record, 0));
}

TEST_F(CrashDialogs, ClickHereLeadsToTheDetailedDialogOnce) {
  TTestModalUI ui;
  Data.DialogFlags = 0x08 | 0x80;
  Data.MailMode = 2;
  std::vector<std::string> shown;
  ui.AnswerModal([&](TModalForm& form) {
    shown.push_back(form.FormName());
    dynamic_cast<QWidget&>(form).show();
    dynamic_cast<TShortDialog&>(form).LinkClicked();
    return int(mrOk);
  });
  ui.AnswerModal([&](TModalForm& form) {
    shown.push_back(form.FormName());
    auto& dialog = dynamic_cast<TDetailedDialog&>(form);
    dialog.show();
    EXPECT_TRUE(dialog.DetailsExpanded());
    EXPECT_FALSE(dialog.Form()->Id104->isVisible());
    dialog.OkClicked();
    return int(mrOk);
  });
  RunDialogs(Data);
  EXPECT_EQ(shown, (std::vector<std::string>{"ShortDialog", "DetailedDialog"}));
  EXPECT_EQ(Data.DialogKindInForce, 0);
  EXPECT_TRUE(ui.Messages.empty());
  EXPECT_TRUE(ui.Unscripted.empty());
}

TEST_F(CrashDialogs, DialogNeverShownFallsBackToTheMessageBox) {
  TTestModalUI ui;
  ui.AnswerModal(int(mrOk));  // the dialog is never made visible
  ui.AnswerMessage(mrOk);
  RunDialogs(Data);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, Data.ExceptionMessage);
  EXPECT_TRUE(Data.DialogFailed);
  EXPECT_EQ(Data.DialogKindInForce, 0);
}

TEST_F(CrashDialogs, TerminateHandlerThatCancelsShowsTheDialogAgain) {
  TTestModalUI ui;
  Data.TerminateButtonAction = 1;
  Data.ExceptionCounter = 5;
  Data.DialogKindInForce = 3;
  int shows = 0;
  auto answer = [&](TModalForm& form) {
    ++shows;
    auto& dialog = dynamic_cast<TDetailedDialog&>(form);
    dialog.show();
    if (shows == 1) dialog.TerminateClicked();
    else dialog.OkClicked();
    return int(mrOk);
  };
  ui.AnswerModal(answer);
  ui.AnswerModal(answer);
  Data.DialogKindInForce = 3;
  TDialogCallbacks callbacks;
  callbacks.Terminating = [](bool) { return false; };
  // The handler clears Execute: the application keeps running.
  ShowDialog(Data, true, callbacks);
  EXPECT_FALSE(Data.TerminateRequested);
}

TEST_F(CrashDialogs, ReproduceRequestTakesTheSteps) {
  TTestModalUI ui;
  Data.LogFlags = 0x02;
  Data.SendWanted = true;
  Data.StepsText = "old";
  ui.AnswerModal([&](TModalForm& form) {
    auto& dialog = dynamic_cast<TReproduceRequestDialog&>(form);
    EXPECT_EQ(dialog.Form()->Id101->toPlainText(), "old");
    dialog.Form()->Id101->setPlainText("  1. open\n2. run  ");
    dialog.Finish();
    return int(mrOk);
  });
  ShowReproduceRequest(Data, true, false);
  EXPECT_EQ(Data.StepsText, "1. open\n2. run");
  Data.DialogFailed = true;
  ShowReproduceRequest(Data, true, false);  // not asked again: nothing scripted
  EXPECT_TRUE(ui.Unscripted.empty());
}

// However long the message, every dialog stays within the work area with
// its buttons shown: the message scrolls.
TEST_F(CrashDialogs, LongMessagesScrollInsideTheScreen) {
  Data.DialogWorkArea = {0, 0, 1024, 768};
  const QRect area(0, 0, 1024, 768);
  std::string words;
  while (words.size() < 5000) words += "Overflow near 0x0000555555561234; ";
  words.resize(5000);
  auto fits = [](QWidget& dialog, const QRect& within, QWidget* button, QAbstractScrollArea* text) {
    QApplication::processEvents();
    ASSERT_TRUE(text);
    EXPECT_TRUE(within.contains(dialog.frameGeometry())) << dialog.frameGeometry().y() << " " << dialog.frameGeometry().height();
    EXPECT_TRUE(button->isVisible());
    EXPECT_TRUE(dialog.rect().contains(QRect(button->mapTo(&dialog, QPoint(0, 0)), button->size())));
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
    EXPECT_LE(text->height(), within.height() / 2 + 1);  // the text control has a pixel below its lines
  };
  for (const std::string& message : {words, std::string(200000, 'x')}) {
    SCOPED_TRACE(message.size());
    Data.ExceptionMessage = message;
    Data.DialogFlags = 0x80 | 0x08;
    Data.DialogKindInForce = 2;
    {
      TShortDialog dialog(Data);
      dialog.show();
      fits(dialog, area, dialog.Form()->Id1001, dialog.Form()->Id103);
    }
    Data.DialogKindInForce = 3;
    for (const uint16_t look : {0, 0x40}) {
      Data.DialogFlags = uint16_t(0x08 | look);
      TDetailedDialog dialog(Data);
      dialog.show();
      fits(dialog, area, dialog.Form()->Id102, dialog.findChild<QScrollArea*>("Id101Area"));
      EXPECT_EQ(dialog.findChild<QScrollArea*>("Id101Area")->widget(), dialog.Form()->Id101);
    }
    TScrollingMessageBox box(QMessageBox::Critical, "Error occurred", QString::fromStdString(message));
    box.show();
    fits(box, box.screen()->availableGeometry(), box.button(QMessageBox::Ok), box.TextView());
  }
  // The steps request's text too.
  Data.Texts[124] = words;
  TReproduceRequestDialog request(Data);
  request.show();
  fits(request, area, request.findChild<QPushButton*>("Id2"), request.findChild<QScrollArea*>("Id100Area"));
}

// A path of long folder names, which the label would cut at its right edge,
// is shown in the scrolling view, which breaks such runs anywhere; text of
// short words stays in the label, as in any message box. On a screen of
// 1280x1024, where such a box is not too high, in a child run of this test
// (a screen's size is fixed when the application starts).
TEST_F(CrashDialogs, MessageBoxesShowRunsWiderThanTheLabelWhole) {
  if (!std::getenv("CRASH_DIALOGS_LARGE_SCREEN")) {
    const std::string config = (Folder / "screen.json").string();
    std::ofstream(config) << R"({"screens": [{"name": "large", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
                          << R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    const std::string command = "CRASH_DIALOGS_LARGE_SCREEN=1 QT_QPA_PLATFORM='offscreen:configfile=" + config +
                                "' /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_filter=CrashDialogs.MessageBoxesShowRunsWiderThanTheLabelWhole >'" +
                                (Folder / "large.out").string() + "' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(Folder / "large.out");
    EXPECT_EQ(status, 0) << std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return;
  }
  ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
  std::string path = "/home/user";
  while (path.size() < 3700) path += "/" + std::string(244, char('a' + path.size() % 26));
  path += "/results.csv";
  struct TCase {
    std::string Text;
    bool Scrolls;
  };
  for (const TCase& c : {TCase{"Cannot create file " + path + ".\r\nNo space left on device.", true},
                         TCase{"The file " + std::string(120, 'x') + " is open elsewhere.", true},
                         TCase{"The file /home/user/data/results.csv is open elsewhere. Close it and try again.", false}}) {
    SCOPED_TRACE(c.Text.substr(0, 40));
    TScrollingMessageBox box(QMessageBox::Warning, "Warning", QString::fromStdString(c.Text));
    box.show();
    QApplication::processEvents();
    ASSERT_EQ(box.TextView() != nullptr, c.Scrolls);
    EXPECT_TRUE(box.screen()->availableGeometry().contains(box.frameGeometry()));
    if (!c.Scrolls) continue;
    QString shown = QString::fromStdString(c.Text);
    shown.replace("\r\n", "\n");
    EXPECT_EQ(box.TextView()->toPlainText(), shown);
  }
}

// The short dialog's message is reached with Tab from the buttons, shows
// where the keyboard is, and scrolls with the keys the program's message
// box takes.
TEST_F(CrashDialogs, TheShortDialogsMessageIsReadFromTheKeyboard) {
  std::string words;
  while (words.size() < 5000) words += "Overflow near 0x0000555555561234; ";
  Data.ExceptionMessage = words;
  Data.DialogFlags = 0x80 | 0x08;
  Data.LogFlags |= 0x02;  // with the steps box
  Data.MailMode = 2;      // and the send button
  TShortDialog dialog(Data);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  QApplication::processEvents();
  auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QKeyEvent down(QEvent::KeyPress, key, modifiers), up(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(target, &down);
    QApplication::sendEvent(target, &up);
    QApplication::processEvents();
  };
  QPlainTextEdit* message = dialog.Form()->Id103;
  dialog.Form()->Id1000->setFocus();
  std::vector<QString> stops;
  for (int i = 0; i < 8 && QApplication::focusWidget() != message; ++i) {
    press(Qt::Key_Tab);
    stops.push_back(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : "none");
  }
  ASSERT_EQ(QApplication::focusWidget(), message) << testing::PrintToString(stops);
  EXPECT_TRUE(message->textInteractionFlags() & Qt::TextSelectableByKeyboard);  // a caret shows the focus
  QScrollBar* bar = message->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  press(Qt::Key_PageDown);
  EXPECT_GT(bar->value(), 0);
  press(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), bar->maximum());
  press(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(bar->value(), 0);
  // Tab goes round every control and back to the message: the steps take
  // no Tab of their own.
  std::vector<QString> round;
  for (int i = 0; i < 10 && (round.empty() || QApplication::focusWidget() != message); ++i) {
    press(Qt::Key_Tab);
    round.push_back(QApplication::focusWidget()->objectName());
  }
  ASSERT_EQ(QApplication::focusWidget(), message) << round.size();
  for (const char* stop : {"Id109", "Id1000", "Id1001"})
    EXPECT_NE(std::find(round.begin(), round.end(), QString(stop)), round.end()) << stop;
  EXPECT_EQ(dialog.Form()->Id109->toPlainText(), "");
  // Escape still answers the dialog.
  press(Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(Data.Cancelled);
}

TEST_F(CrashDialogs, ProgressWindowSitsInTheCorner) {
  Data.DialogWorkArea = {0, 0, 1000, 700};
  TSendProgressDialog modeless(Data, false);
  modeless.show();
  EXPECT_EQ(modeless.frameGeometry().right(), 999);
  EXPECT_EQ(modeless.frameGeometry().bottom(), 699);
  modeless.SetText("Sending...");
  modeless.SetPosition(150);
  EXPECT_EQ(modeless.findChild<QProgressBar*>("Id101")->value(), 100);
  EXPECT_TRUE(modeless.Ready());
  // Every text shows whole: the step texts from the start ("server.." lost
  // its last dot), a longer one by growing the window, which keeps its corner.
  auto* line = modeless.findChild<QLabel*>("Id100");
  const int width = modeless.width();
  modeless.SetText("Message 1/1: Connecting with server...");
  EXPECT_LE(line->sizeHint().width(), line->width());
  EXPECT_EQ(modeless.width(), width);
  modeless.SetText("Message 12/12: Connecting with server... and a good deal more text than that");
  EXPECT_LE(line->sizeHint().width(), line->width());
  EXPECT_GT(modeless.width(), width);
  EXPECT_EQ(modeless.findChild<QProgressBar*>("Id101")->geometry().right(), line->geometry().right());
  EXPECT_EQ(modeless.frameGeometry().right(), 999);
  EXPECT_EQ(modeless.frameGeometry().bottom(), 699);
}

TEST_F(CrashDialogs, HelperFileRoundTripAndDamage) {
  Data.CallStackRows = {{{"a", "b"}, "h", true, 3, -1}};
  Data.UserEmail = "x@y.z";
  // Sizes beyond 4 GiB keep their high half.
  Data.Attachments = {{"/data/nitrate.csv", TAttachmentState::Present, 6LL << 30, false},
                      {"/share/flow.csv", TAttachmentState::Unanswered, 0, false}};
  const std::string bytes = SerializeDialogData(Data);
  TCrashDialogData back;
  ASSERT_TRUE(DeserializeDialogData(bytes, back));
  EXPECT_EQ(back, Data);
  for (size_t cut : {size_t(0), size_t(3), size_t(8), bytes.size() / 2, bytes.size() - 1})
    EXPECT_FALSE(DeserializeDialogData(bytes.substr(0, cut), back)) << cut;
  std::string bad = bytes;
  bad[4] = 9;  // another version
  EXPECT_FALSE(DeserializeDialogData(bad, back));
  bad = bytes;
  bad[30] = '\xff';  // a huge length: the support page's
  bad[31] = '\xff';
  bad[32] = '\xff';
  bad[33] = '\x7f';
  EXPECT_FALSE(DeserializeDialogData(bad, back));
  EXPECT_FALSE(DeserializeDialogData(bytes + "x", back));
}

// libpng, through QImage, reads back the pixels the octree chose.
TEST(CrashScreenshotPng, AnotherDecoderReadsOurPixels) {
  TCapturedPixels p = TCapturedPixels::Black(1023, 40);
  std::mt19937 random(9);
  const uint32_t colours[] = {0xD4D0C8, 0xFFFFFF, 0x000080, 0x829BC2, 0xFF0000};
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 1023; ++x) p.Rgb[size_t(y) * p.Stride + x] = colours[random() % 5];
  const std::string png = WritePalettePng(ReduceTo256Colours(p));
  QImage image;
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size()), "PNG"));
  EXPECT_EQ(image.width(), 1023);
  EXPECT_EQ(image.height(), 40);
  EXPECT_EQ(image.format(), QImage::Format_Indexed8);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 1023; ++x)
      ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, p.Rgb[size_t(y) * p.Stride + x]) << x << "," << y;
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

// The helper: the program itself with the private switch, answering from
// a script; the choices come back to the caller.
TEST_F(CrashDialogs, HelperProcessReturnsTheScriptedChoices) {
  Data.MailMode = 2;
  Data.DialogFlags = 0x80 | 0x08 | 0x200 | 0x01;  // the send box starts ticked
  Data.LogFlags = 0x02;
  ::setenv("DEROROLOG_DIALOG_SCRIPT", "email=user@example.org,steps=clicked Run,send", 1);
  ASSERT_TRUE(RunDialogsInHelper(QUILL_PROGRAM, Data, {}));
  EXPECT_TRUE(Data.SendWanted);
  EXPECT_EQ(Data.UserEmail, "user@example.org");
  EXPECT_EQ(Data.StepsText, "clicked Run");
  EXPECT_EQ(Data.DialogKindInForce, 0);
  EXPECT_TRUE(Data.DialogShown);

  // "click here.", then the custom button whose handler (run here, in the
  // calling process) closes the detailed dialog.
  Data.DialogKindInForce = 2;
  int customCalls = 0;
  TDialogCallbacks callbacks;
  callbacks.CustomButton = [&] { return ++customCalls > 0; };
  ::setenv("DEROROLOG_DIALOG_SCRIPT", "link;custom", 1);
  ASSERT_TRUE(RunDialogsInHelper(QUILL_PROGRAM, Data, callbacks, true));
  EXPECT_EQ(customCalls, 1);
  EXPECT_EQ(Data.DialogKindInForce, 0);
  EXPECT_EQ(Data.StepsText, "clicked Run");  // no steps request after a short dialog
  // A detailed dialog is followed by the steps request.
  Data.DialogKindInForce = 3;
  ::setenv("DEROROLOG_DIALOG_SCRIPT", "ok;steps=step one,ok", 1);
  ASSERT_TRUE(RunDialogsInHelper(QUILL_PROGRAM, Data, callbacks, true));
  EXPECT_EQ(Data.StepsText, "step one");
  ::unsetenv("DEROROLOG_DIALOG_SCRIPT");

  // A program that is no helper: the no-dialog path, the choices kept.
  for (const char* program : {"/bin/true", "/nonexistent/program"}) {
    Data.DialogKindInForce = 2;
    Data.DialogFailed = false;
    EXPECT_FALSE(RunDialogsInHelper(program, Data, {}));
    EXPECT_EQ(Data.DialogKindInForce, 0);
    EXPECT_TRUE(Data.DialogFailed);
    EXPECT_EQ(Data.StepsText, "step one");
  }
}

// A dialog helper that shows nothing (it cannot start, or fails) leaves
// the error in front of the user all the same: in a message box, else on
// standard error.
TEST_F(CrashDialogs, AFailedDialogHelperFallsBackToAMessage) {
  const std::string boxOnly = (Folder / "boxonly.sh").string(), box = (Folder / "box").string();
  std::ofstream(boxOnly) << "#!/bin/sh\ncase \"$3\" in M1) cat \"$2\" > '" << box << "'; echo SHOWN >&3; exit 0;; esac\nexit 1\n";
  std::filesystem::permissions(boxOnly, std::filesystem::perms::owner_all);
  EXPECT_FALSE(RunDialogsInHelper(boxOnly, Data, {}));
  EXPECT_TRUE(Data.DialogFailed);
  std::ifstream in(box, std::ios::binary);
  const std::string shown((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(shown, "Error occurred" + std::string(1, '\0') + Data.ExceptionMessage);

  Data.DialogKindInForce = 2;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(RunDialogsInHelper("/nonexistent/program", Data, {}));
  const std::string error = testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find("Error occurred\n" + Data.ExceptionMessage + "\n"), std::string::npos) << error;
}

// The helpers are started from the handler thread, which blocks nearly
// every signal: they start with none blocked.
TEST_F(CrashDialogs, HelpersStartWithNoSignalBlocked) {
  const std::string helper = (Folder / "signals.sh").string(), out = (Folder / "signals").string();
  // The script reads its status with the shell's own commands: a shell
  // that starts another program blocks every signal while it does.
  std::ofstream(helper) << "#!/bin/sh\nwhile read -r name value; do [ \"$name\" = SigBlk: ] && echo \"$3 $name $value\" >> '"
                        << out << "'; done < /proc/$$/status\ncase \"$3\" in M1) echo SHOWN >&3;; esac\nexit 1\n";
  std::filesystem::permissions(helper, std::filesystem::perms::owner_all);
  std::thread handler([&] {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    // The dialogs' helper fails, the message box's helper shows the error.
    EXPECT_FALSE(RunDialogsInHelper(helper, Data, {}));
  });
  handler.join();
  std::ifstream in(out);
  const std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(lines, "-W- SigBlk: 0000000000000000\nM1 SigBlk: 0000000000000000\n");
}

// The crashed program's sockets, pipes and files stay its own: the dialogs'
// helper gets its two pipes (and its data file), the mail program only the
// standard streams.
TEST_F(CrashDialogs, StartedProgramsGetOnlyTheDescriptorsMeantForThem) {
  int pair[2], pipe[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  ASSERT_EQ(::pipe(pipe), 0);
  const std::string logName = (Folder / "program-output.log").string();
  const int log = ::open(logName.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(log, 0);
  const std::string script = (Folder / "fds.sh").string(), out = (Folder / "fds").string();
  // Each descriptor of the started program with what it leads to.
  std::ofstream(script) << "#!/bin/sh\nls -l /proc/$$/fd > '" << out
                        << "'\ncase \"$3\" in M1) echo SHOWN >&3;; esac\nexit 1\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  auto started = [&] {
    std::ifstream in(out);
    std::map<int, std::string> fds;
    std::string line;
    while (std::getline(in, line)) {
      const size_t arrow = line.find(" -> ");
      if (arrow == std::string::npos) continue;
      const std::string target = line.substr(arrow + 4);
      fds[std::stoi(line.substr(line.rfind(' ', arrow - 1) + 1))] = target;
    }
    // The shell's own, from 10 on: its script, and copies of its standard
    // streams it keeps while it redirects them.
    const std::set<std::string> shells{script, fds[0], fds[1], fds[2]};
    std::erase_if(fds, [&](const auto& fd) { return fd.first >= 10 && shells.count(fd.second); });
    std::filesystem::remove(out);
    return fds;
  };
  auto targetOf = [](int fd) { return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string(); };
  const std::set<std::string> leaked{targetOf(pair[0]), targetOf(pair[1]), targetOf(pipe[1]), logName};

  // The message box's helper (the dialogs' helper fails first).
  Data.DialogKindInForce = 2;
  EXPECT_FALSE(RunDialogsInHelper(script, Data, {}));
  std::map<int, std::string> fds = started();
  for (const auto& [fd, target] : fds) {
    SCOPED_TRACE(std::to_string(fd) + " " + target);
    EXPECT_LE(fd, 5);
    EXPECT_EQ(leaked.count(target), 0u);
  }
  EXPECT_TRUE(fds.count(3) && fds.count(5));  // its events pipe and its data file

  std::string error;
  EXPECT_EQ(RunAndWait({script}, error), 1);
  fds = started();
  for (const auto& [fd, target] : fds) {
    SCOPED_TRACE(std::to_string(fd) + " " + target);
    EXPECT_LE(fd, 2);
  }
  EXPECT_FALSE(fds.empty());
  for (int fd : {pair[0], pair[1], pipe[0], pipe[1], log}) ::close(fd);
}

TEST_F(CrashDialogs, SendProgressInTheHelper) {
  Data.MailMode = 2;
  Data.SendFlags = 0;
  Data.DialogShown = false;
  EXPECT_EQ(TSendProgressHelper::Start(QUILL_PROGRAM, Data, true, true), nullptr);
  EXPECT_TRUE(Data.DialogShown);  // no window: delivery goes on at once
  Data.SendFlags = 0x01;
  auto progress = TSendProgressHelper::Start(QUILL_PROGRAM, Data, false, true);
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->Ready());
  progress->SetText("Sending (1/1): connecting");
  progress->SetPosition(50);
  progress->Close();
  progress->SetText("after the end");  // harmless
}

// A window that never appears holds delivery up for the wait at most.
TEST_F(CrashDialogs, SendProgressWaitEnds) {
  Data.MailMode = 2;
  Data.SendFlags = 0x01;
  const std::string stuck = (Folder / "stuck.sh").string();
  std::ofstream(stuck) << "#!/bin/sh\nexec sleep 30\n";
  std::filesystem::permissions(stuck, std::filesystem::perms::owner_all);
  QElapsedTimer t;
  t.start();
  auto progress = TSendProgressHelper::Start(stuck, Data, true, true, 300);
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(progress->Ready());
  progress->SetPosition(10);
  progress->Close();
  // Far below the helper's 30 s: the caller went on without the window.
  EXPECT_LT(t.elapsed(), 20000);
}

// The helpers' data files were named in the temporary folder and removed
// only when the call returned: a program ended during its crash dialogs
// left "DeroroDialogXXXXXX" files behind. A stand-in helper lists the
// temporary folder while it runs and reads the data through the name it
// was given.
TEST_F(CrashDialogs, HelperDataFilesLeaveNothingInTheTemporaryFolder) {
  const std::filesystem::path temporary = Folder / "tmp", listing = Folder / "listing.txt", seen = Folder / "seen.txt";
  std::filesystem::create_directories(temporary);
  struct TRestore {
    const char* Old = std::getenv("TMPDIR");
    std::string Value = Old ? Old : "";
    ~TRestore() { Old ? ::setenv("TMPDIR", Value.c_str(), 1) : ::unsetenv("TMPDIR"); }
  } restore;
  ::setenv("TMPDIR", temporary.c_str(), 1);
  const std::string peek = (Folder / "peek.sh").string();
  std::ofstream(peek) << "#!/bin/sh\nls -A \"$TMPDIR\" >> '" << listing.string() << "'\ncat \"$2\" >> '"
                      << seen.string() << "'\n";
  std::filesystem::permissions(peek, std::filesystem::perms::owner_all);

  Data.MailMode = 2;
  Data.SendFlags = 0x01;
  Data.UserEmail = "reader@example.org";
  EXPECT_FALSE(RunDialogsInHelper(peek, Data, {}));  // the stand-in never says DONE
  TCrashDialogData sendData = Data;
  sendData.DialogFailed = false;
  auto progress = TSendProgressHelper::Start(peek, sendData, false, true, 300);
  ASSERT_NE(progress, nullptr);
  progress->Close();
  EXPECT_FALSE(CopyTextInHelper(peek, "the copied report"));
  EXPECT_FALSE(ShowMessageInHelper(peek, "Caption", "the message text", true));

  std::ifstream in(seen, std::ios::binary);
  const std::string read((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t first = read.find("reader@example.org");  // the dialog data, twice
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(read.find("reader@example.org", first + 1), std::string::npos);
  EXPECT_NE(read.find("the copied report"), std::string::npos);
  EXPECT_NE(read.find("the message text"), std::string::npos);
  EXPECT_EQ(std::filesystem::file_size(listing), 0u);
  // (Qt may make its runtime folder there: only pictures count.)
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temporary))
    EXPECT_NE(entry.path().extension(), ".png") << entry.path();
  for (const auto& entry : std::filesystem::directory_iterator(temporary))
    EXPECT_NE(entry.path().filename().string().rfind("DeroroShot", 0), 0u) << entry.path();
}

namespace {

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Delivers as options say through the installed display, and gives back
// what the helpers recorded.
std::vector<std::string> DeliverAndRecord(TDeroroModuleOptions& options, TDialogState& state,
                                          const std::filesystem::path& record, bool sent) {
  TPipelineContext context;
  context.Options = &options;
  context.Dialog = &state;
  TReportDelivery delivery;
  EXPECT_EQ(delivery.Deliver(context), sent);
  return ReadLines(record);
}

// The final box's record line: the failure has the error caption beside
// its error icon, and says why.
std::string FinalBox(const TDeroroModuleOptions& options, bool sent, const std::string& reason) {
  return std::string("MESSAGE ") + (sent ? "information Information." : "error Error.") + " | " +
         options.GetText(sent ? 144 : 145) + (sent ? "" : "\\n\\n" + reason);
}

}  // namespace

// Delivery through the display the program installs: the send window and
// the result message come from helpers, and the helpers' record shows what
// a user saw, in order.
TEST_F(CrashDialogs, DeliveryShowsProgressAndResultThroughTheHelper) {
  const std::filesystem::path record = Folder / "record.txt";
  ::setenv("DEROROLOG_DIALOG_RECORD", record.c_str(), 1);
  ::setenv("DEROROLOG_DIALOG_SCRIPT", "", 1);  // nobody presses OK
  TPipelineDeliveryDisplay display(QUILL_PROGRAM);
  SetDeliveryDisplay(&display);
  struct TCase {
    bool ServerUp, DialogFailed, Sent, Window;
  };
  for (const TCase& c : {TCase{true, false, true, true}, TCase{false, false, false, true},
                         TCase{true, true, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.ServerUp << c.DialogFailed);
    std::filesystem::remove(record);
    std::unique_ptr<deliverytest::TLoopbackServer> server;
    uint16_t port;
    if (c.ServerUp) {
      server = std::make_unique<deliverytest::TLoopbackServer>([](deliverytest::TConnection& connection) { dialogstest::AcceptMail(connection); });
      port = server->Port;
    } else {
      deliverytest::TLoopbackServer closed([](deliverytest::TConnection&) {}, 0);
      port = closed.Port;
    }
    TDeroroModuleOptions options("");
    options.SetMailMode(2);
    options.SetMailServer("127.0.0.1");
    options.SetMailServerPort(static_cast<int16_t>(port));
    options.SetMailFrom("reports@example.org");
    options.SetMailRecipients("support@example.org");
    options.SetSendFlags(0x01 | 0x02);
    TDialogState state;
    state.DialogFailed = c.DialogFailed;
    const std::vector<std::string> lines = DeliverAndRecord(options, state, record, c.Sent);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), FinalBox(options, c.Sent,
                                     "SMTP: support@example.org: 127.0.0.1:" + std::to_string(port) +
                                         ": Connection error: \"Connection refused\""));
    if (!c.Window) {
      EXPECT_EQ(lines.size(), 1u);
      EXPECT_TRUE(state.DialogShown);  // no window: the dialogs' fallback is not taken
      continue;
    }
    EXPECT_EQ(lines.front(), "PROGRESS SHOWN modal");
    EXPECT_EQ(lines[lines.size() - 2], "PROGRESS CLOSED");
    int last = -1, texts = 0;
    for (const std::string& line : lines) {
      if (line.rfind("PROGRESS TEXT ", 0) == 0) ++texts;
      if (line.rfind("PROGRESS POSITION ", 0) != 0) continue;
      const int position = std::atoi(line.c_str() + 18);
      EXPECT_GE(position, last);  // never backwards
      last = position;
    }
    EXPECT_GT(texts, 0);
    if (c.Sent) {
      EXPECT_EQ(last, 100);
    }
  }
  SetDeliveryDisplay(nullptr);
  ::unsetenv("DEROROLOG_DIALOG_SCRIPT");
  ::unsetenv("DEROROLOG_DIALOG_RECORD");
}

// An upload through the helpers: the send window is gone before the final
// box, whatever the web server answered (201 Created is a success), and a
// connection failure names its code once.
TEST_F(CrashDialogs, UploadClosesTheSendWindowBeforeTheFinalBox) {
  const std::filesystem::path record = Folder / "record.txt";
  ::setenv("DEROROLOG_DIALOG_RECORD", record.c_str(), 1);
  ::setenv("DEROROLOG_DIALOG_SCRIPT", "", 1);
  TPipelineDeliveryDisplay display(QUILL_PROGRAM);
  SetDeliveryDisplay(&display);
  struct TCase {
    int Status;  // 0: nothing listens
    bool Sent;
    const char* Reason;
  };
  for (const TCase& c : {TCase{201, true, ""}, TCase{200, true, ""},
                         TCase{500, false, "HTTP error code: 500 (Internal Server Error)"},
                         TCase{0, false, "HTTP error code: 12029 (The attempt to connect to the server failed.)"}}) {
    SCOPED_TRACE(c.Status);
    std::filesystem::remove(record);
    std::unique_ptr<THttpStub> web;
    uint16_t port;
    if (c.Status) {
      const std::string text = c.Status == 500 ? "Internal Server Error" : c.Status == 201 ? "Created" : "OK";
      web = std::make_unique<THttpStub>([&c, text](const THttpRequest&) { return Answer(c.Status, text, ""); }, 1);
      port = web->Server.Port;
    } else {
      deliverytest::TLoopbackServer closed([](deliverytest::TConnection&) {}, 0);
      port = closed.Port;
    }
    TDeroroModuleOptions options("");
    options.SetMailMode(0);
    options.SetWebMode(1);
    options.SetUploadAddress("http://127.0.0.1/upload.php");
    options.SetUploadPort(port);
    options.SetSendFlags(0x01 | 0x02);
    TDialogState state;
    const std::vector<std::string> lines = DeliverAndRecord(options, state, record, c.Sent);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "PROGRESS SHOWN modal");
    EXPECT_EQ(lines[lines.size() - 2], "PROGRESS CLOSED");
    EXPECT_EQ(lines.back(), FinalBox(options, c.Sent, c.Reason));
  }
  SetDeliveryDisplay(nullptr);
  ::unsetenv("DEROROLOG_DIALOG_SCRIPT");
  ::unsetenv("DEROROLOG_DIALOG_RECORD");
}

// The capture frames the focused window twice in red and pads rows to a
// multiple of four; odd sizes keep their width.
TEST(CrashScreenCapture, FocusFrameAndSize) {
  TScreenshotRequest request;
  request.WindowsArea = QRect(10, 10, 101, 50);
  request.ForegroundOnly = true;
  request.FocusRect = QRect(20, 20, 30, 20);
  TCapturedPixels pixels;
  ASSERT_TRUE(CaptureScreenshot(request, pixels));
  EXPECT_EQ(pixels.Width, 101);
  EXPECT_EQ(pixels.Height, 50);
  EXPECT_EQ(pixels.Stride, 104);
  auto at = [&](int x, int y) { return pixels.Rgb[size_t(y) * pixels.Stride + x]; };
  EXPECT_EQ(at(10, 10), 0xFF0000u);  // outer frame, relative to the area
  EXPECT_EQ(at(11, 11), 0xFF0000u);  // inner frame
  EXPECT_EQ(at(39, 29), 0xFF0000u);
  EXPECT_NE(at(12, 12), 0xFF0000u);
}

// The pointer's own picture goes in with its hot spot on the position and
// its transparent pixels leave the screen as it was; without one, a plain
// arrow.
TEST(CrashScreenCapture, PointerPicture) {
  TScreenshotRequest request;
  request.WindowsArea = QRect(10, 10, 101, 50);
  request.ForegroundOnly = true;
  TCapturedPixels screen, picture, arrow;
  ASSERT_TRUE(CaptureScreenshot(request, screen));  // no pointer
  request.Cursor = QPoint(50, 30);
  request.CursorImage = QImage(3, 3, QImage::Format_ARGB32_Premultiplied);
  request.CursorImage.fill(Qt::transparent);
  request.CursorImage.setPixel(1, 1, qRgb(0, 255, 0));
  request.CursorHotSpot = QPoint(1, 1);
  ASSERT_TRUE(CaptureScreenshot(request, picture));
  request.CursorImage = QImage();
  ASSERT_TRUE(CaptureScreenshot(request, arrow));
  auto at = [](const TCapturedPixels& p, int x, int y) { return p.Rgb[size_t(y) * p.Stride + x]; };
  EXPECT_EQ(at(picture, 40, 20), 0x00FF00u);          // the hot spot, relative to the area
  EXPECT_EQ(at(picture, 39, 19), at(screen, 39, 19));  // transparent: the screen
  EXPECT_EQ(at(arrow, 42, 28), 0xFFFFFFu);            // inside the arrow
  EXPECT_EQ(at(picture, 42, 28), at(screen, 42, 28));
}

// The copy's helper says that the text is on the clipboard (in a box that
// holds it there until closed; a scripted run closes it at once).
TEST_F(CrashDialogs, HelperCopiesToTheClipboard) {
  const std::string record = (Folder / "copy.record").string();
  ::setenv("DEROROLOG_DIALOG_RECORD", record.c_str(), 1);
  ::setenv("DEROROLOG_DIALOG_SCRIPT", "", 1);
  EXPECT_TRUE(CopyTextInHelper(QUILL_PROGRAM, "the report\r\nsecond line"));
  ::unsetenv("DEROROLOG_DIALOG_SCRIPT");
  ::unsetenv("DEROROLOG_DIALOG_RECORD");
  std::ifstream in(record);
  std::string copied, told;
  std::getline(in, copied);
  std::getline(in, told);
  EXPECT_EQ(copied, "CLIPBOARD 23 bytes");
  EXPECT_EQ(told.rfind("MESSAGE information Information. | The error report is on the clipboard.\\n\\nIt stays there until you close this message", 0), 0u) << told;
  EXPECT_FALSE(CopyTextInHelper("/nonexistent/program", "x"));
}

// The own look's caption: frame colours, a gradient darkest at the centre
// line, and no gradient steps for a band under 5 pixels.
TEST(CrashOwnLook, CaptionPainting) {
  const QFont font("Liberation Sans");
  QImage image(200, 60, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter p(&image);
    PaintOwnCaption(p, image.size(), "", true, 16, false, font);
  }
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(64, 64, 64));
  EXPECT_EQ(QColor(image.pixel(1, 30)), QColor(128, 128, 128));  // border strip
  const int top = QColor(image.pixel(100, 3)).blue(), centre = QColor(image.pixel(100, 9)).blue();
  EXPECT_LT(centre, top);
  EXPECT_LT(top, 194);  // every row had at least one step
  QImage thin(200, 20, QImage::Format_RGB32);
  thin.fill(Qt::white);
  {
    QPainter p(&thin);
    PaintOwnCaption(p, thin.size(), "", false, 5, false, font);
  }
  EXPECT_EQ(QColor(thin.pixel(100, 3)), QColor(151, 151, 151));  // inactive start colour, unchanged
}

// The screenshot is taken by a helper and handed over as PNG bytes through
// a pipe; offscreen gives a black screen of the platform's size. No file
// is made on the way (in the temporary folder or anywhere), so a program
// killed while it is taken leaves none.
TEST_F(CrashDialogs, HelperTakesTheScreenshot) {
  const std::filesystem::path temporary = Folder / "tmp";
  std::filesystem::create_directories(temporary);
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", temporary.c_str(), 1);
  std::string png;
  const bool taken = CaptureScreenshotInHelper(QUILL_PROGRAM, ::getpid(), false, png);
  old ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
  ASSERT_TRUE(taken);
  QImage image;
  ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(png), "PNG"));
  EXPECT_EQ(image.format(), QImage::Format_Indexed8);
  EXPECT_GT(image.width(), 0);
  // (Qt may make its runtime folder there: only pictures count.)
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temporary))
    EXPECT_NE(entry.path().extension(), ".png") << entry.path();
  for (const auto& entry : std::filesystem::directory_iterator(temporary))
    EXPECT_NE(entry.path().filename().string().rfind("DeroroShot", 0), 0u) << entry.path();
  EXPECT_FALSE(CaptureScreenshotInHelper("/nonexistent/program", ::getpid(), false, png));
  EXPECT_EQ(png, "");
}

TEST(CrashDialogRows, ModulesProcessesAndTheEmailField) {
  TDeroroModuleInfo program;
  program.ModuleHandle = 0x555555554000;
  program.FilePath = "/opt/quill/bin/quillorane";
  program.FileDescription = "Quillorane";
  program.FileVersion = "3.31.2.7";
  program.FileSize = 1536;  // 1.5 Kb rounds to 2
  program.ModuleKind = mkProgram;
  program.LastModified = 25569.5;  // 1970-01-01 12:00
  TDeroroModuleInfo library;
  library.FilePath = "/usr/lib/libdemo.so.1";
  library.ModuleKind = mkLibrary;
  const auto rows = ModuleRows({&program, &library});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Cells, (std::vector<std::string>{"0000555555554000", "quillorane", "Quillorane", "3.31.x", "2 Kb",
                                                     "1970-01-01 12:00:00", "/opt/quill/bin"}));
  EXPECT_EQ(rows[0].Image, 2);
  EXPECT_EQ(rows[1].Cells[4], "");  // no size
  EXPECT_EQ(rows[1].Image, 0);
  TDeroroProcessInfo process;
  process.Pid = 4242;
  process.ImagePath = "/opt/quill/bin/quillorane";
  process.WorkingSet = 123456789;
  process.PriorityClass = NormalPriority;
  process.ThreadCount = 3;
  TDeroroProcessInfo kernelThread;
  kernelThread.Pid = 12;
  kernelThread.ImagePath = "kworker/0:1H-events_highpri";  // no program: the command name
  const auto processRows = ProcessRows({&process, &kernelThread});
  EXPECT_EQ(processRows[0].Cells[0], "4242");
  EXPECT_EQ(processRows[0].Cells[1], "quillorane");
  EXPECT_EQ(processRows[0].Cells[4], "120563 Kb");
  EXPECT_EQ(processRows[0].Cells[5], "Normal");
  EXPECT_EQ(processRows[0].Cells[7], "/opt/quill/bin");
  EXPECT_EQ(processRows[0].Image, 2);
  EXPECT_EQ(processRows[1].Cells[1], "kworker/0:1H-events_highpri");
  EXPECT_EQ(processRows[1].Cells[7], "");
  const std::string report = "User:\r\n-----\r\n  3.1 ID        : 7\r\n  3.3 Email     : \r\n  3.4 Company   : x\r\n";
  EXPECT_EQ(WithUserEmail(report, "a@b.c"),
            "User:\r\n-----\r\n  3.1 ID        : 7\r\n  3.3 Email     : a@b.c\r\n  3.4 Company   : x\r\n");
  EXPECT_EQ(WithUserEmail("no field", "a@b.c"), "no field");
}

// The host the pipeline calls: the dialog data from the handling, the
// dialogs in the helper, the choices back in the handling.
TEST_F(CrashDialogs, PipelineHostTakesTheChoicesBack) {
  TDeroroModuleOptions options("");
  options.SetMailMode(2);
  options.SetDialogFlags(0x80 | 0x01 | 0x08);
  TReportTexts texts;
  texts.ReportHeaderText = "User:\r\n-----\r\n  3.3 Email     : \r\n";
  texts.BugReportText = texts.ReportHeaderText + "rest";
  TDialogState state;
  state.DialogKindInForce = 2;
  state.SendWanted = true;
  TDeroroExceptionRecord record;
  record.ReportText = texts.BugReportText;
  TPipelineContext context;
  context.Options = &options;
  context.Texts = &texts;
  context.Dialog = &state;
  context.Record = &record;
  context.ExceptionMessage = "Division by zero.";
  EXPECT_EQ(TPipelineDialogHost::DataOf(context).ExceptionMessage, "Division by zero.");
  TPipelineDialogHost host(QUILL_PROGRAM);
  ::setenv("DEROROLOG_DIALOG_SCRIPT", "email=user@example.org,steps=ran it,send", 1);
  host.ShowDialog(context, true);
  ::unsetenv("DEROROLOG_DIALOG_SCRIPT");
  EXPECT_EQ(state.DialogKindInForce, 0);
  EXPECT_TRUE(state.SendWanted);
  EXPECT_TRUE(state.DialogShown);
  EXPECT_EQ(options.MailFrom(), "user@example.org");
  EXPECT_EQ(options.StepsText(), "ran it");
  EXPECT_EQ(texts.BugReportText, "User:\r\n-----\r\n  3.3 Email     : user@example.org\r\nrest");
  // The last report (what later events and the senders read) has it too.
  EXPECT_EQ(record.ReportText, texts.BugReportText);

  const std::string file = (Folder / "Screenshot.png").string();
  host.TakeScreenshot(context);
  host.SaveScreenshot(context, file);
  EXPECT_TRUE(std::filesystem::exists(file));
  host.ReleaseScreenshot();
  host.SaveScreenshot(context, (Folder / "after.png").string());  // released: nothing to save
  EXPECT_FALSE(std::filesystem::exists(Folder / "after.png"));
}
