// The Qt side of the window system's facts: what the recorder publishes
// for the screen, the active form and the focused control.
#include "UiFactsRecorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <cstring>

namespace crashreport {
namespace {

// No events are processed between constructing the recorder and reading, so the constructor itself
// must publish the record.
TEST(UiFactsRecorder, PublishesTheScreenAndLocaleAtOnce) {
  TUiFactsRecorder recorder;
  TUiFacts facts;
  ASSERT_TRUE(ReadUiFacts(facts));
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(facts.ScreenWidth, screen->geometry().width());
  EXPECT_EQ(facts.ScreenHeight, screen->geometry().height());
  EXPECT_EQ(facts.BitsPerPixel, screen->depth());
  EXPECT_GT(facts.Dpi, 0);
  EXPECT_STRNE(facts.Locale, "");
}

// The facts are read from the published record and not from the widgets, so events are processed
// after each change before the next read.
TEST(UiFactsRecorder, FollowsTheFocusAndHidesPasswords) {
  TUiFactsRecorder recorder;
  QDialog form;
  form.setWindowTitle("Log in\tplease");
  // The layout hands the widgets to the form as their parent, and the form on the stack deletes
  // them.
  auto* layout = new QVBoxLayout(&form);
  auto* name = new QLineEdit("ann");
  auto* password = new QLineEdit("secret");
  password->setEchoMode(QLineEdit::Password);
  auto* remember = new QCheckBox("Remember me");
  layout->addWidget(name);
  layout->addWidget(password);
  layout->addWidget(remember);
  form.show();
  // setFocus() gives a widget the keyboard focus only once its window is active.
  QApplication::setActiveWindow(&form);
  name->setFocus();
  QApplication::processEvents();

  TUiFacts facts;
  ASSERT_TRUE(ReadUiFacts(facts));
  EXPECT_STREQ(facts.FormClass, "QDialog");
  EXPECT_STREQ(facts.FormText, "Log in\tplease");  // cleaned when the header is made
  EXPECT_STREQ(facts.ControlClass, "QLineEdit");
  EXPECT_STREQ(facts.ControlText, "ann");

  password->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(ReadUiFacts(facts));
  // One star for each of the six characters of "secret": the length shows, the text does not.
  EXPECT_STREQ(facts.ControlText, "******");

  remember->setFocus();
  QApplication::processEvents();
  ASSERT_TRUE(ReadUiFacts(facts));
  EXPECT_STREQ(facts.ControlClass, "QCheckBox");
  EXPECT_STREQ(facts.ControlText, "Remember me");

  form.setWindowTitle("Renamed");  // a title change is followed too
  QApplication::processEvents();
  ASSERT_TRUE(ReadUiFacts(facts));
  EXPECT_STREQ(facts.FormText, "Renamed");
}

TEST(UiFactsRecorder, ControlTexts) {
  QLineEdit hidden("x");
  hidden.setEchoMode(QLineEdit::NoEcho);
  // NoEcho shows nothing on screen, so not even the length is given.
  EXPECT_EQ(ControlTextOf(&hidden), "");
  QLineEdit onEdit("abc");
  onEdit.setEchoMode(QLineEdit::PasswordEchoOnEdit);
  // PasswordEchoOnEdit is masked like a password, although Qt shows the text while it is being
  // edited.
  EXPECT_EQ(ControlTextOf(&onEdit), "***");
  QLineEdit plain(QString(300, QChar(0x00e4)));
  // The limit counts characters: 256 of these take 512 bytes in UTF-8.
  EXPECT_EQ(QString::fromStdString(ControlTextOf(&plain)).size(), 256);
  EXPECT_EQ(ControlTextOf(nullptr), "");
  QWidget bare;
  bare.setWindowTitle("Bare");
  EXPECT_EQ(ControlTextOf(&bare), "Bare");
}

TEST(UiFactsRecorder, RemovingTheRecorderForgetsTheRecord) {
  { TUiFactsRecorder recorder; }
  TUiFacts facts;
  // The record outlives no recorder: destroying it clears what it had published.
  EXPECT_FALSE(ReadUiFacts(facts));
}

}  // namespace
}  // namespace crashreport

// A main of its own, because Qt widgets need a QApplication first. Qt takes its own arguments out
// of argc and argv before the test library sees them.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
