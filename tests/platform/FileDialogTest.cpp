// The program's open and save dialogs typed into as a user types: every key
// goes to the window that has the keyboard, the completion list included
// while it is shown. A share that answers slowly or not at all is stood in
// for by file-system calls interposed below: calls on its paths wait, from
// whichever thread, and those made on the window's thread are counted.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "ModalUI.h"
#include "QtModalUI.h"
#include "TempPath.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// The share: calls on paths under Prefix wait Delay each, or, while it is
// silent, until it is released (or Deadline passes, so that a dialog that
// waits for it on the window's thread fails a test rather than hang it).
struct TShareStandIn {
  std::mutex Lock;
  std::condition_variable Answered;
  std::string Prefix;
  std::chrono::milliseconds Delay{0};
  bool Silent = false;
  std::chrono::steady_clock::time_point Deadline;
  std::thread::id WindowThread;
  std::atomic<int> WindowThreadCalls{0};

  void Call(const char* path) {
    if (!path) return;
    std::unique_lock<std::mutex> lock(Lock);
    if (Prefix.empty() || std::strncmp(path, Prefix.c_str(), Prefix.size()) != 0) return;
    if (std::this_thread::get_id() == WindowThread) ++WindowThreadCalls;
    if (Silent) {
      Answered.wait_until(lock, Deadline, [this] { return !Silent; });
    } else if (Delay.count() > 0) {
      const auto delay = Delay;
      lock.unlock();
      std::this_thread::sleep_for(delay);
    }
  }
  void Set(const std::string& prefix, std::chrono::milliseconds delay, bool silent) {
    const std::lock_guard<std::mutex> lock(Lock);
    Prefix = prefix;
    Delay = delay;
    Silent = silent;
    Deadline = std::chrono::steady_clock::now() + 6s;
    WindowThreadCalls = 0;
  }
  void Release() {
    {
      const std::lock_guard<std::mutex> lock(Lock);
      Silent = false;
    }
    Answered.notify_all();
  }
};
TShareStandIn& Share() {
  static TShareStandIn share;
  return share;
}

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
}  // namespace

// The calls with which the dialogs (ours, Qt's, the C++ library's) look at
// a path, in place of the C library's.
extern "C" {
int stat(const char* path, struct stat* buf) {
  Share().Call(path);
  static const auto real = Real<int (*)(const char*, struct stat*)>("stat");
  return real(path, buf);
}
int lstat(const char* path, struct stat* buf) {
  Share().Call(path);
  static const auto real = Real<int (*)(const char*, struct stat*)>("lstat");
  return real(path, buf);
}
int stat64(const char* path, struct stat64* buf) {
  Share().Call(path);
  static const auto real = Real<int (*)(const char*, struct stat64*)>("stat64");
  return real(path, buf);
}
int lstat64(const char* path, struct stat64* buf) {
  Share().Call(path);
  static const auto real = Real<int (*)(const char*, struct stat64*)>("lstat64");
  return real(path, buf);
}
int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* buf) {
  Share().Call(path);
  static const auto real = Real<int (*)(int, const char*, int, unsigned int, struct statx*)>("statx");
  return real(dir, path, flags, mask, buf);
}
int access(const char* path, int mode) {
  Share().Call(path);
  static const auto real = Real<int (*)(const char*, int)>("access");
  return real(path, mode);
}
DIR* opendir(const char* path) {
  Share().Call(path);
  static const auto real = Real<DIR* (*)(const char*)>("opendir");
  return real(path);
}
}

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
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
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
      // A dialog that took nothing fails the test rather than hang it.
      QTimer::singleShot(10000, dialog, [dialog] {
        if (QApplication::activeModalWidget() == dialog) dialog->reject();
      });
    });
    timer.start();
    run();
  }
};

// The program's runner as a user meets it: the look runs on a thread of
// its own while the window serves its events, until it ends or, after
// CancelAfter, the user presses Cancel.
struct TLookRunner {
  std::chrono::milliseconds CancelAfter = 20s;
  std::vector<std::string> Looks;
  int Cancelled = 0;
  // Run once while a look waits, as a user acting meanwhile; a look that
  // waits Slow first stands for a folder slow to list.
  std::function<void()> WhileLooking;
  std::chrono::milliseconds Slow{0};
  bool operator()(const std::string& path, const std::function<void()>& look) {
    Looks.push_back(path);
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> result = ended->get_future();
    std::thread([ended, look, slow = Slow] {
      std::this_thread::sleep_for(slow);
      look();
      ended->set_value();
    }).detach();
    const auto until = std::chrono::steady_clock::now() + CancelAfter;
    while (result.wait_for(5ms) != std::future_status::ready) {
      QCoreApplication::processEvents();
      if (WhileLooking) std::exchange(WhileLooking, nullptr)();
      if (std::chrono::steady_clock::now() > until) {
        ++Cancelled;
        return false;
      }
    }
    return true;
  }
};

class FileDialog : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = TempTestPath("filedialog");
    fs::remove_all(Folder);
    fs::create_directories(Folder / "share" / "sub");
    // Names the completer offers for the first letters typed.
    for (const char* name : {"a q.csv", "a quiet.csv", "a \"q\" b \"c\".csv", "a \"q\".csv", "abc.csv"})
      std::ofstream(Folder / name) << "x\n";
    for (const char* name : {"river.csv", "notes.txt"}) std::ofstream(Folder / "share" / name) << "x\n";
    previous = SetModalUI(&ui);
    previousRunner = SetFileLookRunner([this](const std::string& path, const std::function<void()>& look) {
      return Runner(path, look);
    });
  }
  void TearDown() override {
    // Looks still waiting on the share end on their own.
    Share().Release();
    Share().Set("", 0ms, false);
    SetFileLookRunner(previousRunner);
    SetModalUI(previous);
    fs::remove_all(Folder);
  }
  std::string File(const std::string& name) const { return (Folder / name).string(); }
  std::string SharePath() const { return File("share"); }

  // Runs the open or save dialog of request; act answers it once it is
  // shown with its folder listed. Returns whether a file was chosen.
  bool Run(bool save, TFileDialogRequest& request, const std::function<void(QDialog&)>& act) {
    bool acted = false;
    const auto start = std::chrono::steady_clock::now();
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (!dialog || acted || !dialog->findChild<QLineEdit*>("fileNameEdit")) return;
      // A dialog that never lists its folder fails rather than hang.
      if (std::chrono::steady_clock::now() - start > 15s) dialog->reject();
      if (Listed(*dialog) == 0) return;
      acted = true;
      act(*dialog);
      // Whatever act left, the dialog ends (a Cancel) rather than wait.
      QTimer::singleShot(0, dialog, [dialog] {
        if (QApplication::activeModalWidget() == dialog) dialog->reject();
      });
    });
    timer.start();
    const bool chosen = save ? ui.SaveDialog(request) : ui.OpenDialog(request);
    EXPECT_TRUE(acted);
    return chosen;
  }
  // The entries the dialog's list shows.
  static int Listed(QDialog& dialog) {
    auto* list = dialog.findChild<QListView*>("listView");
    return list && list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
  }
  static QLineEdit& NameBox(QDialog& dialog) { return *dialog.findChild<QLineEdit*>("fileNameEdit"); }
  static QPushButton& AcceptButton(QDialog& dialog, bool save) {
    return *dialog.findChild<QDialogButtonBox*>("buttonBox")
                ->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
  }
  static TFileDialogRequest Request(const std::string& folder) {
    TFileDialogRequest request;
    request.Filter = "Delimited text file (*.csv, *.txt, *.dat)|*.csv;*.txt;*.dat|Any file (*.*)|*.*|";
    request.DefaultExt = "csv";
    request.InitialDir = folder;
    return request;
  }

  TQtModalUI ui;
  IModalUI* previous = nullptr;
  TFileLookRunner previousRunner;
  TLookRunner Runner;
  fs::path Folder;
};
}  // namespace

// Typing `a "q" b "c".csv` into the Open dialog crashed in the dialog's
// completer now and then (3 of 8 runs): it was taken off the name box at
// the quote, from within its own handling of that key while its list was
// shown. A name with a quote is taken as it stands (Qt's dialog read it as
// a list of names). Many opens and saves, the list shown at the quote in
// each.
TEST_F(FileDialog, QuotedNamesTypedIntoTheOpenAndSaveDialogsAreTakenAsTheyStand) {
  const struct {
    const char* Typed;
    bool Save;
  } cases[] = {{"a \"q\" b \"c\".csv", false}, {"a \"q\".csv", false}, {"a \"q\" b \"c\".csv", true},
               {"a \"new\" one.csv", true}};
  for (int round = 0; round < 5; ++round)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Typed) + (c.Save ? " saved" : " opened") + ", round " + std::to_string(round));
      TFileDialogRequest request = Request(Folder.string());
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

// File > Open froze when the dialog's remembered folder, a sidebar place or
// a history entry was on a share that did not answer: Qt's dialog restored
// them from its settings and looked at them on the window's thread. The
// program's dialog remembers none: with the share silent and in those
// settings, it comes at once, lists its folder, and Cancel ends it; the
// window's thread never touched the share.
TEST_F(FileDialog, APlaceRememberedOnASilentShareHoldsNothing) {
  const QString share = QUrl::fromLocalFile(QString::fromStdString(SharePath())).toString();
  {
    QSettings remembered(QSettings::UserScope, QStringLiteral("QtProject"));
    remembered.beginGroup(QStringLiteral("FileDialog"));
    remembered.setValue(QStringLiteral("lastVisited"), share);
    remembered.setValue(QStringLiteral("shortcuts"), QStringList{share});
    remembered.setValue(QStringLiteral("history"), QStringList{QString::fromStdString(SharePath()), share});
  }
  for (const bool save : {false, true}) {
    SCOPED_TRACE(save ? "save" : "open");
    Share().Set(SharePath(), 0ms, true);
    TFileDialogRequest request = Request(save ? std::string() : Folder.string());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Run(save, request, [](QDialog& dialog) { dialog.reject(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_EQ(Share().WindowThreadCalls, 0);
    Share().Release();
  }
}

// Cancel or Escape in "Save to file" froze while the name box held a path
// on a silent share (Qt's dialog looked at the typed name on the window's
// thread), and when the share answered at last its model looked at it
// there again and crashed. Typing looks at nothing: the button is not
// greyed; Cancel and Escape end the dialog at once, in Open as in Save;
// the share answering afterwards finds nothing waiting on the window.
TEST_F(FileDialog, CancelAndEscapeWithASharePathTypedEndAtOnce) {
  for (const bool save : {false, true})
    for (const bool escape : {false, true}) {
      SCOPED_TRACE(std::string(save ? "save" : "open") + (escape ? ", Escape" : ", Cancel"));
      Share().Set(SharePath(), 0ms, true);
      TFileDialogRequest request = Request(Folder.string());
      std::chrono::steady_clock::time_point asked;
      const bool chosen = Run(save, request, [&](QDialog& dialog) {
        QTest::keyClicks(&NameBox(dialog), QString::fromStdString(File("share/sub/new.csv")));
        EXPECT_TRUE(AcceptButton(dialog, save).isEnabled());
        asked = std::chrono::steady_clock::now();
        if (escape)
          QTest::keyClick(&NameBox(dialog), Qt::Key_Escape);
        else
          dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
      });
      EXPECT_FALSE(chosen);
      EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
      EXPECT_TRUE(Runner.Looks.empty() || Runner.Looks.back().rfind(SharePath(), 0) != 0);
      Share().Release();
      QTest::qWait(200);
      EXPECT_EQ(Share().WindowThreadCalls, 0);
    }
}

// On a share answering in 0.1 s per call a typed name was never taken:
// the dialog's look had a fixed time to answer, and one that answered
// later was dropped, so Open did nothing and said nothing (and it greyed
// Open for each key typed). Typing greys nothing; the name is looked at
// once, when it is taken, and the dialog acts on the answer however late:
// a full path, a bare name (one Return, though the list of names offers
// it), a double click, a new name saved there, at 0.1 s and 0.3 s per call.
TEST_F(FileDialog, ANameOnASlowShareIsTakenWhenItAnswers) {
  const std::string river = File("share/river.csv");
  const struct {
    const char* Case;
    bool Save;
    bool AtShare;  // the dialog opens in the share
    const char* Typed;  // nullptr: a double click on the file; empty: the full path
    std::string Expected;
  } cases[] = {{"full path opened", false, false, "", river},
               {"bare name opened", false, true, "river.csv", river},
               {"double click opened", false, true, nullptr, river},
               {"new name saved", true, true, "new", File("share/new.csv")},
               {"full path saved", true, false, "", File("share/sub/new.csv")}};
  for (const int delay : {100, 300})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Case) + " at " + std::to_string(delay) + " ms per call");
      Share().Set(SharePath(), std::chrono::milliseconds(delay), false);
      TFileDialogRequest request = Request(c.AtShare ? SharePath() : Folder.string());
      const bool chosen = Run(c.Save, request, [&](QDialog& dialog) {
        if (!c.Typed) {
          auto* list = dialog.findChild<QListView*>("listView");
          const auto found = list->model()->match(list->model()->index(0, 0, list->rootIndex()), Qt::DisplayRole,
                                                  "river.csv", 1, Qt::MatchExactly);
          ASSERT_EQ(found.size(), 1);
          const QRect at = list->visualRect(found.front());
          QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at.center());
          QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at.center());
          return;
        }
        const QString typed = *c.Typed ? QString(c.Typed) : QString::fromStdString(c.Expected);
        NameBox(dialog).clear();
        QTest::keyClicks(&NameBox(dialog), typed);
        EXPECT_TRUE(AcceptButton(dialog, c.Save).isEnabled());
        // One Return, to the list of names where it is shown (a bare name
        // typed in full is offered there).
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : &NameBox(dialog), Qt::Key_Return);
      });
      EXPECT_TRUE(chosen);
      EXPECT_EQ(request.FileName, c.Expected);
      EXPECT_EQ(Share().WindowThreadCalls, 0);
    }
}

// A name typed and Return pressed while the dialog still reads its folder
// on a slow share: taken once the folder answered (the Return was dropped,
// and the dialog sat there as if it had not been pressed), and not taken
// when the user gives up on the folder.
TEST_F(FileDialog, AReturnTypedWhileTheFolderIsReadIsTakenOnceItAnswers) {
  const std::string river = File("share/river.csv");
  for (const bool giveUp : {false, true}) {
    SCOPED_TRACE(giveUp ? "folder given up" : "folder answered");
    Runner.Slow = 300ms;
    Runner.CancelAfter = giveUp ? 150ms : 20s;
    TFileDialogRequest request = Request(SharePath());
    bool typed = false;
    // Whatever happens, the dialog ends rather than hang the test.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    guard.start(8000);
    Runner.WhileLooking = [&] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      typed = true;
      EXPECT_EQ(Listed(*dialog), 0);
      QTest::keyClicks(&NameBox(*dialog), "river.csv");
      QTest::keyClick(&NameBox(*dialog), Qt::Key_Return);
      QTimer::singleShot(3000, dialog, [dialog] {
        if (QApplication::activeModalWidget() == dialog) dialog->reject();
      });
    };
    const bool chosen = ui.OpenDialog(request);
    EXPECT_TRUE(typed);
    EXPECT_EQ(chosen, !giveUp);
    if (!giveUp) {
      EXPECT_EQ(request.FileName, river);
    }
    Runner.Slow = 0ms;
  }
}

// A path typed into the Open dialog on a share that does not answer: Return
// looks at it through the runner, whose Cancel leaves the dialog as it was
// (nothing taken, the window served); once the share answers, Return opens
// the file.
TEST_F(FileDialog, ATypedPathIsTakenOnlyOnceItAnswers) {
  const std::string river = File("share/river.csv");
  TFileDialogRequest request = Request(Folder.string());
  Share().Set(SharePath(), 0ms, true);
  const bool chosen = Run(false, request, [&](QDialog& dialog) {
    QTest::keyClicks(&NameBox(dialog), QString::fromStdString(river));
    Runner.CancelAfter = 300ms;
    QTest::keyClick(&NameBox(dialog), Qt::Key_Return);
    EXPECT_EQ(Runner.Cancelled, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
    EXPECT_EQ(NameBox(dialog).text(), QString::fromStdString(river));
    Share().Release();
    Runner.CancelAfter = 20s;
    QTest::keyClick(&NameBox(dialog), Qt::Key_Return);
  });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(request.FileName, river);
  EXPECT_EQ(Share().WindowThreadCalls, 0);
}

int main(int argc, char** argv) {
  // Qt's dialog settings go to a folder of the test's own.
  const fs::path config = TempTestPath("filedialog_config");
  fs::create_directories(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  Share().WindowThread = std::this_thread::get_id();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
