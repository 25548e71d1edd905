// The program's open and save dialogs typed into as a user types: every key
// goes to the window that has the keyboard, the completion list included
// while it is shown.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>

#include "ModalUI.h"
#include "QtModalUI.h"
#include "TempPath.h"

namespace fs = std::filesystem;

namespace {
// Answers the first file dialog shown: once its list shows the folder,
// types Typed key by key into whichever window has the keyboard, then
// Return. Popups seen records whether the completion list was ever shown.
struct TTypist {
  QString Typed;
  bool Answered = false;
  bool PopupSeen = false;

  static void Key(QChar c) {
    QCoreApplication::processEvents();
    QWindow* window = QGuiApplication::focusWindow();
    if (QWidget* popup = QApplication::activePopupWidget()) window = popup->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::keyClick(window, c.toLatin1());
  }

  void Play(const std::function<void()>& run) {
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog || Answered) return;
      auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
      auto* list = dialog->findChild<QListView*>("listView");
      // The folder read, so the completer has names to offer.
      if (!edit || !list || !list->model() || list->model()->rowCount(list->rootIndex()) < 3) return;
      Answered = true;
      edit->setFocus();
      edit->selectAll();
      for (QChar c : Typed) {
        Key(c);
        if (QApplication::activePopupWidget()) PopupSeen = true;
      }
      QCoreApplication::processEvents();
      QWindow* window = QGuiApplication::focusWindow();
      if (QWidget* popup = QApplication::activePopupWidget()) window = popup->windowHandle();
      QTest::keyClick(window, Qt::Key_Return);
      // A completion list still open takes the first Return for itself.
      if (QApplication::activeModalWidget() == dialog) QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
    });
    timer.start();
    run();
  }
};

class FileDialog : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = TempTestPath("filedialog");
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    // Names the completer offers for the first letters typed.
    for (const char* name : {"a q.csv", "a quiet.csv", "a \"q\" b \"c\".csv", "a \"q\".csv", "abc.csv"})
      std::ofstream(Folder / name) << "x\n";
    previous = SetModalUI(&ui);
  }
  void TearDown() override {
    SetModalUI(previous);
    fs::remove_all(Folder);
  }
  std::string File(const std::string& name) const { return (Folder / name).string(); }

  TQtModalUI ui;
  IModalUI* previous = nullptr;
  fs::path Folder;
};
}  // namespace

// Typing `a "q" b "c".csv` into the Open dialog crashed in the dialog's
// completer now and then (3 of 8 runs): it was taken off the name box at
// the quote, from within its own handling of that key while its list was
// shown. It now stays on the box and completes nothing once a quote is
// typed. Many opens and saves, the list shown at the quote in each.
TEST_F(FileDialog, QuotedNamesTypedIntoTheOpenAndSaveDialogsAreTakenAsTheyStand) {
  const struct {
    const char* Typed;
    bool Save;
  } cases[] = {{"a \"q\" b \"c\".csv", false}, {"a \"q\".csv", false}, {"a \"q\" b \"c\".csv", true},
               {"a \"new\" one.csv", true}};
  for (int round = 0; round < 5; ++round)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Typed) + (c.Save ? " saved" : " opened") + ", round " + std::to_string(round));
      TFileDialogRequest request;
      request.Filter = "Delimited text file (*.csv, *.txt, *.dat)|*.csv;*.txt;*.dat|";
      request.InitialDir = Folder.string();
      TTypist typist;
      typist.Typed = QString::fromUtf8(c.Typed);
      bool chosen = false;
      typist.Play([&] { chosen = c.Save ? ui.SaveDialog(request) : ui.OpenDialog(request); });
      ASSERT_TRUE(chosen);
      EXPECT_EQ(request.FileName, File(c.Typed));
      // The list came up for the first letters: the quote met it.
      EXPECT_TRUE(typist.PopupSeen);
    }
}

// A path typed key by key into the Open dialog froze the window once it
// named a share that did not answer: the dialog's reading of the name, its
// completer and its Open button looked at the path on the window's thread.
// They wait for a look of their own (here held as such a share would
// hold it): meanwhile the window serves its keys, Open is greyed and
// Return takes nothing; once the path answers, Return opens the file.
TEST_F(FileDialog, ATypedPathIsTakenOnlyOnceItAnswers) {
  fs::create_directories(Folder / "share");
  std::ofstream(Folder / "share" / "river.csv") << "x\n";
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  const std::string share = File("share");
  const auto previousHook = SetTypedPathLookHook([share, released](const std::string& path) {
    if (path.rfind(share, 0) == 0) released.wait();
  });
  bool typed = false, releasedYet = false;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog || typed) return;
    auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
    auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
    if (!edit || !buttons) return;
    typed = true;
    QPushButton* open = buttons->button(QDialogButtonBox::Open);
    edit->setFocus();
    QTest::keyClicks(edit, QString::fromStdString(File("share/river.csv")));
    QTest::qWait(300);
    EXPECT_FALSE(open->isEnabled());
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    release.set_value();
    releasedYet = true;
    EXPECT_TRUE(QTest::qWaitFor([open] { return open->isEnabled(); }, 3000));
    QTest::keyClick(edit, Qt::Key_Return);
    QCoreApplication::processEvents();
    if (QApplication::activeModalWidget() == dialog) dialog->reject();
  });
  timer.start();
  TFileDialogRequest request;
  request.Filter = "Delimited text file (*.csv, *.txt, *.dat)|*.csv;*.txt;*.dat|";
  request.InitialDir = Folder.string();
  const bool chosen = ui.OpenDialog(request);
  if (!releasedYet) release.set_value();
  SetTypedPathLookHook(previousHook);
  EXPECT_TRUE(typed);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(request.FileName, File("share/river.csv"));
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
