#include "ui/qt/HelperProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <vector>

#include "ModalUI.h"
#include "QtModalUI.h"
#include "ScrollingMessageBox.h"
#include "report/ReporterUtils.h"
#include "ui/InternalFailure.h"
#include "ui/ProcessServices.h"
#include "ui/qt/DetailedDialog.h"
#include "ui/qt/ReproduceRequestDialog.h"
#include "ui/ScreenshotPng.h"
#include "ui/qt/ScreenCapture.h"
#include "ui/qt/SendProgressDialog.h"
#include "ui/qt/ShortDialog.h"
#include "ui_DetailedDialog.h"
#include "ui_ShortDialog.h"
#include "Streams.h"

extern char** environ;

namespace crashreport {

namespace {

constexpr int64_t MaxDataFile = int64_t(256) << 20;  // far beyond any report

bool ReadDataFile(const std::string& name, std::string& bytes) { return ReadWholeFile(name, bytes, MaxDataFile); }

bool WriteWholeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

// A line from the helper; false at its end (or after a minute of silence
// beyond the dialogs' own time: the helper is then taken as lost).
bool ReadLine(int fd, std::string& pending, std::string& line) {
  for (;;) {
    const size_t end = pending.find('\n');
    if (end != std::string::npos) {
      line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return true;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
    if (pending.size() > 4096) return false;  // not a helper talking
  }
}

// The helper's first argument: the program's own path, also when it is
// started through /proc/self/exe, so its windows carry the program's name
// (window class, application name) and not "exe".
std::string ArgumentZero(const std::string& program) {
  char path[4096];
  const ssize_t n = ::readlink(program.c_str(), path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : program;
}

// Set once a helper found no display: no other helper of this process is
// started (each would fail the same way).
std::atomic<bool> NoDisplaySeen{false};

// Notes a helper's end: true when it found no display.
bool EndedWithoutDisplay(int status) {
  const bool none = WIFEXITED(status) && WEXITSTATUS(status) == HelperNoDisplayExit;
  if (none) NoDisplaySeen.store(true);
  return none;
}

// ---- helper side ----

int EventsFd = -1, AnswersFd = -1;

// While the application object starts, Qt's messages about a display it
// cannot reach are not printed (every helper the reporter starts would
// print them again), and its fatal one ends the helper quietly with
// HelperNoDisplayExit, which the program tells once.
std::atomic<bool> StartingPlatform{false};
QtMessageHandler PreviousMessageHandler = nullptr;

std::atomic<bool> StartingProgram{false};

void QuietPlatformStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (StartingPlatform.load()) {
    if (type == QtFatalMsg) ::_exit(HelperNoDisplayExit);
    return;
  }
  // The program's own start: the platform's messages and the fatal one
  // (Qt aborts after it all the same) are left to the reporter's line.
  if (StartingProgram.load() &&
      (type == QtFatalMsg || (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0)))
    return;
  if (PreviousMessageHandler) PreviousMessageHandler(type, context, message);
}

void PlatformStarted() { StartingPlatform.store(false); }

void Tell(const char* line) {
  if (EventsFd < 0) return;
  const std::string text = std::string(line) + "\n";
  WriteAll(EventsFd, text);
}

// One line into the record file a test named (see the header); nothing
// without one.
void Record(const std::string& line) {
  const char* name = std::getenv("DEROROLOG_DIALOG_RECORD");
  if (!name || !*name) return;
  std::string text;
  for (char c : line) {
    if (c == '\r') continue;
    if (c == '\n') text += "\\n";
    else text += c;
  }
  text += '\n';
  const int fd = ::open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  WriteAll(fd, text);
  ::close(fd);
}

// Runs the events until the window system shows the window (20 s at most:
// a slow X server under load must not fail a scripted run).
bool WaitExposed(QWidget& widget) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 20000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (widget.windowHandle() && widget.windowHandle()->isExposed()) return true;
    ::usleep(2000);
  }
  return false;
}

bool Ask(const char* line) {
  Tell(line);
  if (AnswersFd < 0) return false;
  char c = 0;
  while (::read(AnswersFd, &c, 1) == 1)
    if (c == '0' || c == '1') return c == '1';
  return false;
}

// The scripted modal interface of the helper: shows each form, applies
// its steps, and lets the form end itself.
class TScriptedHelperUI : public TQtModalUI {
public:
  explicit TScriptedHelperUI(const std::string& script) {
    std::stringstream s(script);
    std::string dialog;
    while (std::getline(s, dialog, ';')) Dialogs.push_back(dialog);
  }
  int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType type, unsigned) override {
    const char* kind = type == TMsgDlgType::mtError ? "error " : "information ";
    Record(std::string("MESSAGE ") + kind + caption + " | " + text);
    return mrOk;
  }
  int MessageDlg(const std::string&, TMsgDlgType, unsigned) override { return mrOk; }
  int ShowModal(TModalForm& form) override {
    auto* widget = dynamic_cast<QDialog*>(&form);
    if (!widget) return mrCancel;
    std::vector<std::string> steps;
    if (!Dialogs.empty()) {
      std::stringstream s(Dialogs.front());
      Dialogs.pop_front();
      std::string step;
      while (std::getline(s, step, ',')) steps.push_back(step);
    }
    widget->show();
    QApplication::processEvents();
    RecordShown(*widget, form.FormName());
    // Steps after the dialog was answered (by typing) change nothing.
    for (const std::string& step : steps)
      if (widget->isVisible()) Apply(*widget, step);
    if (widget->isVisible()) widget->exec();
    return mrOk;
  }

private:
  static void RecordShown(QDialog& dialog, const std::string& formName) {
    const bool exposed = WaitExposed(dialog);
    std::string line = "DIALOG " + formName + (exposed ? " exposed " : " hidden ") + dialog.windowTitle().toStdString();
    if (auto* detailed = dynamic_cast<TDetailedDialog*>(&dialog)) {
      QTabWidget* tabs = detailed->Form()->Id1000;
      line += " |";
      for (int i = 0; i < tabs->count(); ++i)
        if (tabs->isTabVisible(i)) line += (line.back() == '|' ? " " : ", ") + tabs->tabText(i).toStdString();
    }
    Record(line);
    if (auto* shortDialog = dynamic_cast<TShortDialog*>(&dialog))
      for (QCheckBox* box : shortDialog->AttachmentBoxList())
        if (box)
          Record(std::string("ATTACHMENT ") + (box->isVisible() ? "shown " : "hidden ") +
                 (box->isChecked() ? "ticked " : "unticked ") + (box->isEnabled() ? "" : "disabled ") +
                 box->text().toStdString());
  }

  static void Apply(QDialog& dialog, const std::string& step) {
    const size_t equals = step.find('=');
    const std::string name = step.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : step.substr(equals + 1);
    QApplication::processEvents();
    auto* shortDialog = dynamic_cast<TShortDialog*>(&dialog);
    auto* detailed = dynamic_cast<TDetailedDialog*>(&dialog);
    auto* request = dynamic_cast<TReproduceRequestDialog*>(&dialog);
    if (name == "shot") {
      dialog.grab().save(QString::fromStdString(value), "PNG");
    } else if (name == "typing") {
      // Typing meant for the program's window goes on as the dialog came:
      // "<seconds>[/<pause ms>[/<keys>]]", a burst of keys, then the pause
      // (500 ms unless named), for that long: "3.14" and Enter, or a
      // stream of "tab", "space" or "escape", as a keyboard delivers them.
      std::stringstream fields(value);
      std::string seconds, pause, keys;
      std::getline(fields, seconds, '/');
      std::getline(fields, pause, '/');
      std::getline(fields, keys, '/');
      std::vector<int> burst{Qt::Key_3, Qt::Key_Period, Qt::Key_1, Qt::Key_4, Qt::Key_Return};
      if (keys == "tab") burst = {Qt::Key_Tab};
      else if (keys == "space") burst = {Qt::Key_Space};
      else if (keys == "escape") burst = {Qt::Key_Escape};
      const int gapMs = pause.empty() ? 500 : std::atoi(pause.c_str());
      QElapsedTimer clock;
      clock.start();
      while (clock.elapsed() < std::atoi(seconds.c_str()) * 1000 && dialog.isVisible()) {
        for (const int key : burst) {
          if (!dialog.isVisible()) break;
          QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
          QKeyEvent over(QEvent::ShortcutOverride, key, Qt::NoModifier), down(QEvent::KeyPress, key, Qt::NoModifier),
              up(QEvent::KeyRelease, key, Qt::NoModifier);
          over.ignore();
          QApplication::sendEvent(target, &over);
          QApplication::sendEvent(target, &down);
          if (dialog.isVisible()) QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &dialog, &up);
          QApplication::processEvents();
        }
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < gapMs && dialog.isVisible()) QApplication::processEvents(QEventLoop::AllEvents, 20);
      }
      Record(std::string("TYPING ended, dialog ") + (dialog.isVisible() ? "open" : "closed"));
    } else if (name == "wait") {
      // Until the test made the file (20 s at most): the test changes the
      // world while the dialog is up.
      QElapsedTimer clock;
      clock.start();
      while (::access(value.c_str(), F_OK) != 0 && clock.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        ::usleep(20000);
      }
    } else if (shortDialog) {
      if (name == "send") shortDialog->SendClicked();
      else if (name == "dontsend" || name == "ok") shortDialog->DontSendClicked();
      else if (name == "link") shortDialog->LinkClicked();
      else if (name == "escape") shortDialog->Escape();
      else if (name == "custom") shortDialog->CustomClicked();
      else if (name == "terminate") shortDialog->Form()->Id104->setChecked(true);
      else if (name == "email") shortDialog->Form()->Id111->setText(QString::fromStdString(value));
      else if (name == "steps") shortDialog->Form()->Id109->setPlainText(QString::fromStdString(value));
      else if (name == "tick" || name == "untick") {
        const size_t index = static_cast<size_t>(std::atoi(value.c_str()));
        const std::vector<QCheckBox*>& boxes = shortDialog->AttachmentBoxList();
        if (index < boxes.size() && boxes[index]) boxes[index]->setChecked(name == "tick");
      }
    } else if (detailed) {
      if (name == "ok") detailed->OkClicked();
      else if (name == "escape") detailed->Escape();
      else if (name == "terminate") detailed->TerminateClicked();
      else if (name == "custom") detailed->CustomClicked();
      else if (name == "details") detailed->ToggleDetails();
      else if (name == "copy") detailed->Form()->Id5000->setChecked(true);
      else if (name == "noshot") detailed->Form()->Id4000->setChecked(false);
      else if (name == "page") detailed->Form()->Id1000->setCurrentIndex(std::atoi(value.c_str()));
    } else if (request) {
      if (name == "steps") request->findChild<QPlainTextEdit*>("Id101")->setPlainText(QString::fromStdString(value));
      else if (name == "ok") request->Finish();
    }
    QApplication::processEvents();
  }
  std::deque<std::string> Dialogs;
};

// The helper finds the data file of its request at this descriptor.
constexpr int HelperFileFd = 5;

// The data file handed to a helper: a file without a name (a memory file,
// or one unlinked as soon as it was made), given to the helper as
// descriptor HelperFileFd and named to it by its /proc path. Nothing is
// left in the temporary folder however either process ends.
class THelperFile {
public:
  THelperFile(const char* name, const std::string& data) {
    int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
      // No memory files: an ordinary one, unlinked at once.
      std::string pattern = TemporaryFolder();
      if (pattern.empty() || pattern.back() != '/') pattern += '/';
      pattern += name;
      pattern += "XXXXXX";
      fd = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fd < 0) return;
      ::unlink(pattern.c_str());
    }
    // Far from the helper's fixed descriptors, so that placing them in
    // the helper cannot overwrite this one first.
    Fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    if (Fd >= 0 && !WriteAll(Fd, data)) {
      ::close(Fd);
      Fd = -1;
    }
  }
  ~THelperFile() {
    if (Fd >= 0) ::close(Fd);
  }
  THelperFile(const THelperFile&) = delete;
  THelperFile& operator=(const THelperFile&) = delete;

  bool Made() const { return Fd >= 0; }
  // What the helper reads: its own descriptor's path.
  static std::string HelperName() { return "/proc/self/fd/" + std::to_string(HelperFileFd); }
  void PassTo(std::vector<TCleanFileActions::TPlace>& places) const {
    if (Fd >= 0) places.push_back({Fd, HelperFileFd});
  }
  // The contents as the helper left them.
  bool ReadBack(std::string& bytes) const {
    return Fd >= 0 && ReadDataFile("/proc/self/fd/" + std::to_string(Fd), bytes);
  }

private:
  int Fd = -1;
};

// The no-dialog path, as for a dialog that never became visible. A user
// who saw nothing still learns of the error: in a message box, else on
// standard error.
void NoDialog(const std::string& program, TCrashDialogData& data) {
  // Without a display no message box could stand in either: the
  // reporter's own line (the report not sent, where it is kept) is all
  // that standard error gets.
  if (!NoDisplaySeen.load()) {
    ReportWarning(eeShowError, "Cannot show the DialogBox window.");
    if (!data.DialogShown && !ShowMessageInHelper(program, data.Text(3), data.ExceptionMessage, true))
      std::fprintf(stderr, "%s\n%s\n", data.Text(3).c_str(), data.ExceptionMessage.c_str());
  }
  data.DialogKindInForce = 0;
  data.DialogFailed = true;
  // No answer (the helper was killed, its display ended, or it never
  // showed): as the close box, Don't Send; the log keeps the report.
  data.SendWanted = false;
  data.CopyWanted = false;
}

}  // namespace

bool RunDialogsInHelper(const std::string& program, TCrashDialogData& data, const TDialogCallbacks& callbacks,
                        bool reproduceRequest, bool windowProgram, bool writeLogFile) {
  if (NoDisplaySeen.load()) {
    NoDialog(program, data);
    return false;
  }
  const THelperFile file("DeroroDialog", SerializeDialogData(data));
  if (!file.Made()) return false;

  int events[2], answers[2];
  if (::pipe2(events, O_CLOEXEC) != 0) return false;
  if (::pipe2(answers, O_CLOEXEC) != 0) {
    ::close(events[0]);
    ::close(events[1]);
    return false;
  }
  // The helper finds its pipes at 3 (events) and 4 (answers), and nothing
  // else of this process's.
  std::vector<TCleanFileActions::TPlace> places{{events[1], 3}, {answers[0], 4}};
  file.PassTo(places);
  const TCleanFileActions actions(places);
  const std::string flags = std::string(reproduceRequest ? "R" : "-") + (windowProgram ? "W" : "-") + (writeLogFile ? "L" : "-");
  std::vector<std::string> arguments{ArgumentZero(program), DialogHelperSwitch, THelperFile::HelperName(), flags};
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  // The helper runs with its own signals, not with the handler thread's mask.
  const TCleanSpawnAttributes attributes;
  const int spawned = ::posix_spawn(&child, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  ::close(events[1]);
  ::close(answers[0]);
  bool done = false;
  if (spawned == 0) {
    std::string pending, line;
    while (ReadLine(events[0], pending, line)) {
      if (line == "SHOWN") data.DialogShown = true;
      else if (line == "CUSTOM" || line == "TERMINATE") {
        const bool answer = line == "CUSTOM" ? (callbacks.CustomButton && callbacks.CustomButton())
                                             : (!callbacks.Terminating || callbacks.Terminating(true));
        (void)!::write(answers[1], answer ? "1" : "0", 1);
      } else if (line == "DONE") {
        done = true;
        break;
      }
    }
  }
  ::close(events[0]);
  ::close(answers[1]);
  if (spawned == 0) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EndedWithoutDisplay(status);
  }
  std::string bytes;
  TCrashDialogData back;
  if (!done || !file.ReadBack(bytes) || !DeserializeDialogData(bytes, back)) {
    NoDialog(program, data);
    return false;
  }
  data = std::move(back);
  return true;
}

namespace {

bool SpawnHelper(const std::string& program, const std::vector<std::string>& extra, int eventsFd, int commandsFd,
                 const THelperFile* file, pid_t& child) {
  std::vector<TCleanFileActions::TPlace> places{{eventsFd, 3}, {commandsFd, 4}};
  if (file) file->PassTo(places);
  const TCleanFileActions actions(places);
  std::vector<std::string> arguments{ArgumentZero(program), DialogHelperSwitch};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  const TCleanSpawnAttributes attributes;
  const int spawned = ::posix_spawn(&child, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  return spawned == 0;
}

// Starts the helper with these arguments, its events and commands on one
// pipe, and reads its event lines until it closes them (or, with
// stopAtAnswer, until the answer); then waits for it to end. True when the
// answer came.
bool AwaitHelperAnswer(const std::string& program, const std::vector<std::string>& arguments,
                       const THelperFile* file, const std::string& answer, bool stopAtAnswer) {
  if (NoDisplaySeen.load()) return false;
  int events[2];
  if (::pipe2(events, O_CLOEXEC) != 0) return false;
  pid_t child = -1;
  const bool started = SpawnHelper(program, arguments, events[1], events[1], file, child);
  ::close(events[1]);
  bool answered = false;
  if (started) {
    std::string pending, line;
    while (ReadLine(events[0], pending, line))
      if (line == answer) {
        answered = true;
        if (stopAtAnswer) break;
      }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EndedWithoutDisplay(status);
  }
  ::close(events[0]);
  return answered;
}

}  // namespace

std::unique_ptr<TSendProgressHelper> TSendProgressHelper::Start(const std::string& program, TCrashDialogData& data,
                                                                bool modal, bool windowProgram, int readyWaitMs) {
  if (!(data.SendFlags & 0x01) || (data.MailMode == 0 && data.WebMode == 0) || !windowProgram || data.DialogFailed) {
    data.DialogShown = true;
    return nullptr;
  }
  const THelperFile file("DeroroSend", SerializeDialogData(data));
  if (!file.Made()) return nullptr;
  int events[2], commands[2];
  if (::pipe2(events, O_CLOEXEC) != 0) return nullptr;
  // A socket for the commands: a write after the helper is gone fails
  // quietly instead of raising SIGPIPE.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, commands) != 0) {
    ::close(events[0]);
    ::close(events[1]);
    return nullptr;
  }
  std::unique_ptr<TSendProgressHelper> helper(new TSendProgressHelper);
  const bool started =
      SpawnHelper(program, {THelperFile::HelperName(), modal ? "PM" : "P-"}, events[1], commands[1], &file, helper->Child);
  ::close(events[1]);
  ::close(commands[1]);
  helper->Events = events[0];
  helper->Commands = commands[0];
  if (!started) return nullptr;
  // The helper has read the file once it says it is ready (or gave up).
  std::string pending, line;
  pollfd p{helper->Events, POLLIN, 0};
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < readyWaitMs) {
    const int ready = ::poll(&p, 1, static_cast<int>(readyWaitMs - clock.elapsed()));
    if (ready <= 0) break;
    char buffer[64];
    const ssize_t n = ::read(helper->Events, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    if (pending.find("READY\n") != std::string::npos) {
      helper->ReadyFlag = true;
      break;
    }
  }
  return helper;
}

TSendProgressHelper::~TSendProgressHelper() { Close(); }

void TSendProgressHelper::Send(const std::string& line) {
  if (Commands < 0) return;
  std::string text = line;
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  text += '\n';
  (void)!::send(Commands, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void TSendProgressHelper::SetText(const std::string& text) { Send("T" + text); }

bool TSendProgressHelper::CancelRequested() {
  if (CancelFlag || Events < 0) return CancelFlag;
  pollfd p{Events, POLLIN, 0};
  while (::poll(&p, 1, 0) > 0) {
    char buffer[256];
    const ssize_t n = ::read(Events, buffer, sizeof buffer);
    if (n <= 0) break;
    EventsPending.append(buffer, static_cast<size_t>(n));
  }
  CancelFlag = EventsPending.find("CANCEL\n") != std::string::npos;
  if (EventsPending.size() > 4096) EventsPending.erase(0, EventsPending.size() - 16);
  return CancelFlag;
}
void TSendProgressHelper::SetPosition(int percent) { Send("P" + std::to_string(percent)); }

void TSendProgressHelper::Close() {
  if (Commands < 0) return;
  Send("C");
  ::close(Commands);
  Commands = -1;
  ::close(Events);
  Events = -1;
  if (Child > 0) {
    // The window closes at once; a helper that hangs is not waited for
    // longer than a few seconds (a loaded machine is slow to end one).
    for (int i = 0; i < 300; ++i) {
      int status = 0;
      const pid_t done = ::waitpid(Child, &status, WNOHANG);
      if (done == Child || done < 0) {
        Child = -1;
        return;
      }
      ::usleep(10000);
    }
    ::kill(Child, SIGKILL);
    ::waitpid(Child, nullptr, 0);
    Child = -1;
  }
}

bool CopyTextInHelper(const std::string& program, const std::string& text) {
  const THelperFile file("DeroroCopy", text);
  if (!file.Made()) return false;
  // The helper goes on in the background until the clipboard manager has
  // the text; the text is offered once it says so.
  return AwaitHelperAnswer(program, {THelperFile::HelperName(), "X"}, &file, "COPIED", true);
}

bool ShowMessageInHelper(const std::string& program, const std::string& caption, const std::string& text,
                         bool error) {
  const THelperFile file("DeroroMessage", caption + '\0' + text);
  if (!file.Made()) return false;
  // The box is task-modal: delivery goes on once the user closed it.
  return AwaitHelperAnswer(program, {THelperFile::HelperName(), error ? "M1" : "M0"}, &file, "SHOWN", false);
}

bool CaptureScreenshotInHelper(const std::string& program, int pid, bool foregroundOnly, std::string& png) {
  png.clear();
  if (NoDisplaySeen.load()) return false;
  // The picture comes through a pipe, never a file: a program killed
  // while its screenshot is taken leaves nothing behind.
  int events[2], data[2];
  if (::pipe2(events, O_CLOEXEC) != 0) return false;
  if (::pipe2(data, O_CLOEXEC) != 0) {
    ::close(events[0]);
    ::close(events[1]);
    return false;
  }
  pid_t child = -1;
  const bool started = SpawnHelper(program, {"-", foregroundOnly ? "S1" : "S0", std::to_string(pid)}, events[1],
                                   data[1], nullptr, child);
  ::close(events[1]);
  ::close(data[1]);
  bool saved = false;
  if (started) {
    // The whole picture first (the helper waits while the pipe is full),
    // then its word that it is complete.
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(data[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || png.size() > static_cast<size_t>(MaxDataFile)) break;
      png.append(buffer, static_cast<size_t>(n));
    }
    std::string pending, line;
    while (ReadLine(events[0], pending, line))
      if (line == "SAVED") saved = true;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    EndedWithoutDisplay(status);
  }
  ::close(events[0]);
  ::close(data[0]);
  if (!saved || png.rfind("\x89PNG", 0) != 0) png.clear();
  return !png.empty();
}

namespace {

// Writes the picture's PNG bytes to the pipe at AnswersFd, closes it, and
// then says it is complete.
int RunScreenshotHelper(int argc, char** argv, bool foregroundOnly) {
  const int pid = argc >= 5 ? std::atoi(argv[4]) : 0;
  QApplication app(argc, argv);
  PlatformStarted();
  TCapturedPixels pixels;
  if (AnswersFd < 0 || !CaptureScreenshot(RequestForProcess(pid, foregroundOnly), pixels)) return 6;
  std::string png;
  try {
    png = WritePalettePng(ReduceTo256Colours(pixels));
  } catch (...) {
    return 7;  // out of memory
  }
  // A reader that is gone (the program killed meanwhile) makes the write
  // fail; it must not end this process by SIGPIPE before it says so.
  std::signal(SIGPIPE, SIG_IGN);
  const bool written = WriteAll(AnswersFd, png);
  ::close(AnswersFd);
  AnswersFd = -1;
  if (!written) return 7;
  Tell("SAVED");
  return 0;
}

// What the copy's box says while it holds the clipboard.
constexpr char ClipboardNote[] =
    "The error report is on the clipboard.\n\nIt stays there until you close this message (or, where the desktop "
    "has a clipboard manager, until you copy something else).";

int RunCopyHelper(int argc, char** argv, const std::string& file) {
  std::string text;
  if (!ReadDataFile(file, text)) return 3;
  // An X selection lives as long as its owner: this process offers the
  // text for as long as its box is up, and hands it to the clipboard
  // manager, when there is one, as it ends. It goes on in a detached
  // child, so the caller (a crashed program) waits only until the text is
  // offered and the box shown. Without a child this process does it all.
  const pid_t child = ::fork();
  if (child > 0) _exit(0);
  QApplication app(argc, argv);
  PlatformStarted();
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  TScrollingMessageBox box(QMessageBox::Information, QString::fromUtf8("Information."), QString::fromUtf8(ClipboardNote));
  box.setTextFormat(Qt::PlainText);
  box.setObjectName("DeroroClipboard");
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.show();
  WaitExposed(box);
  Record("CLIPBOARD " + std::to_string(text.size()) + " bytes");
  Record(std::string("MESSAGE information Information. | ") + ClipboardNote);
  Tell("COPIED");
  // Scripted runs have nobody to close the box: it goes at once, or once
  // the file DEROROLOG_CLIPBOARD_HOLD names exists (a minute at most), so
  // that a test can read the clipboard meanwhile.
  if (std::getenv("DEROROLOG_DIALOG_SCRIPT")) {
    const char* hold = std::getenv("DEROROLOG_CLIPBOARD_HOLD");
    QElapsedTimer clock;
    clock.start();
    while (hold && *hold && ::access(hold, F_OK) != 0 && clock.elapsed() < 60000) {
      QApplication::processEvents(QEventLoop::AllEvents, 20);
      ::usleep(20000);
    }
    return 0;
  }
  box.exec();
  // Ending the application object lets the platform hand the text to the
  // clipboard manager.
  return 0;
}

int RunMessageHelper(int argc, char** argv, const std::string& file, bool error) {
  std::string bytes;
  if (!ReadDataFile(file, bytes)) return 3;
  const size_t split = bytes.find('\0');
  const std::string caption = bytes.substr(0, split);
  const std::string text = split == std::string::npos ? std::string() : bytes.substr(split + 1);
  QApplication app(argc, argv);
  PlatformStarted();
  // Its text scrolls rather than reach off the screen.
  TScrollingMessageBox box(error ? QMessageBox::Critical : QMessageBox::Information, QString::fromStdString(caption),
                           QString::fromStdString(text).replace("\r\n", "\n"));
  box.setTextFormat(Qt::PlainText);
  box.setObjectName("DeroroMessage");
  // No owner, and in front of the other windows (the crashed program's
  // included).
  box.setWindowFlag(Qt::WindowStaysOnTopHint);
  box.show();
  const bool exposed = WaitExposed(box);
  Record(std::string("MESSAGE ") + (error ? "error " : "information ") + caption + " | " + text);
  Tell("SHOWN");
  // Scripted runs have nobody to press OK.
  if (std::getenv("DEROROLOG_DIALOG_SCRIPT")) return exposed ? 0 : 6;
  box.exec();
  return 0;
}

int RunProgressHelper(int argc, char** argv, TCrashDialogData& data, bool modal) {
  QApplication app(argc, argv);
  PlatformStarted();
  TSendProgressDialog dialog(data, modal);
  QSocketNotifier notifier(AnswersFd, QSocketNotifier::Read);
  std::string pending;
  QObject::connect(&notifier, &QSocketNotifier::activated, &dialog, [&] {
    char buffer[1024];
    const ssize_t n = ::read(AnswersFd, buffer, sizeof buffer);
    if (n <= 0) {
      dialog.done(0);
      return;
    }
    pending.append(buffer, static_cast<size_t>(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line.empty()) continue;
      if (line[0] == 'T') {
        dialog.SetText(QString::fromStdString(line.substr(1)));
        Record("PROGRESS TEXT " + line.substr(1));
      } else if (line[0] == 'P') {
        dialog.SetPosition(std::atoi(line.c_str() + 1));
        Record("PROGRESS POSITION " + std::to_string(std::atoi(line.c_str() + 1)));
      } else if (line[0] == 'C') {
        Record("PROGRESS CLOSED");
        dialog.done(0);
      }
    }
    if (pending.size() > 65536) pending.clear();
  });
  dialog.SetCancelNotice([] {
    Record("PROGRESS CANCELLED");
    Tell("CANCEL");
  });
  static bool ModalShown;
  ModalShown = modal;
  SetDialogShownNotice([] {
    Record(std::string("PROGRESS SHOWN ") + (ModalShown ? "modal" : "modeless"));
    Tell("READY");
  });
  // Tests: Escape typed at the window that many milliseconds after it came.
  if (const char* escape = std::getenv("DEROROLOG_PROGRESS_ESCAPE")) {
    QTimer::singleShot(std::atoi(escape), &dialog, [&dialog] {
      QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier), up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
      QApplication::sendEvent(target, &down);
      QApplication::sendEvent(target, &up);
    });
  }
  dialog.exec();
  SetDialogShownNotice(nullptr);
  return 0;
}

}  // namespace

bool HelperFoundNoDisplay() { return NoDisplaySeen.load(); }

void BeginQuietProgramStart() {
  StartingProgram.store(true);
  PreviousMessageHandler = qInstallMessageHandler(QuietPlatformStart);
}

void EndQuietProgramStart() {
  StartingProgram.store(false);
  qInstallMessageHandler(PreviousMessageHandler);
  PreviousMessageHandler = nullptr;
}

bool IsDialogHelper(int argc, char** argv) { return argc >= 3 && std::strcmp(argv[1], DialogHelperSwitch) == 0; }

int RunDialogHelper(int argc, char** argv) {
  if (!IsDialogHelper(argc, argv)) return 2;
  const std::string file = argv[2];
  const std::string flags = argc >= 4 ? argv[3] : "---";
  EventsFd = ::fcntl(3, F_GETFD) >= 0 ? 3 : -1;
  AnswersFd = ::fcntl(4, F_GETFD) >= 0 ? 4 : -1;
  // Without a display there is nothing to show: the parent falls back.
  const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr ||
                       std::getenv("QT_QPA_PLATFORM") != nullptr;
  if (!display) return HelperNoDisplayExit;
  StartingPlatform.store(true);
  PreviousMessageHandler = qInstallMessageHandler(QuietPlatformStart);
  if (flags == "X") return RunCopyHelper(argc, argv, file);
  if (flags.size() == 2 && flags[0] == 'S') return RunScreenshotHelper(argc, argv, flags[1] == '1');
  if (flags.size() == 2 && flags[0] == 'M') return RunMessageHelper(argc, argv, file, flags[1] == '1');
  std::string bytes;
  TCrashDialogData data;
  if (!ReadDataFile(file, bytes) || !DeserializeDialogData(bytes, data)) return 3;
  if (flags.size() >= 2 && flags[0] == 'P') return RunProgressHelper(argc, argv, data, flags[1] == 'M');
  QApplication app(argc, argv);
  PlatformStarted();
  // The program was ended while its dialog is up (killed, or frozen and
  // ended by the user): its end of the answers pipe closes, and a dialog
  // about a program that is gone goes too.
  std::unique_ptr<QSocketNotifier> parentWatch;
  if (AnswersFd >= 0) {
    parentWatch = std::make_unique<QSocketNotifier>(AnswersFd, QSocketNotifier::Read);
    QObject::connect(parentWatch.get(), &QSocketNotifier::activated, [] {
      pollfd p{AnswersFd, POLLIN, 0};
      if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN)) ::_exit(0);
    });
  }
  const char* script = std::getenv("DEROROLOG_DIALOG_SCRIPT");
  TScriptedHelperUI scripted(script ? script : "");
  TQtModalUI plain;
  IModalUI* previous = SetModalUI(script ? static_cast<IModalUI*>(&scripted) : &plain);
  TDialogCallbacks callbacks;
  callbacks.CustomButton = [] { return Ask("CUSTOM"); };
  callbacks.Terminating = [](bool) { return Ask("TERMINATE"); };
  SetDialogShownNotice([] { Tell("SHOWN"); });
  const bool detailed = data.DialogKindInForce == 3;
  RunDialogs(data, callbacks);
  if (flags.size() >= 3 && flags[0] == 'R' && detailed) ShowReproduceRequest(data, flags[1] == 'W', flags[2] == 'L');
  SetModalUI(previous);
  SetDialogShownNotice(nullptr);
  if (!WriteWholeFile(file, SerializeDialogData(data))) return 5;
  Tell("DONE");
  return 0;
}

}  // namespace crashreport
