// A command that throws inside the event loop: the application's notify
// hands the failure to the crash reporter, whose report names the throwing
// function, carries the data file the main window's handler names, and is
// logged; the plain error box is not shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QObject>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "CrashWatch.h"
#include "DeroroLog.h"
#include "FreezeWatchdog.h"
#include "ExceptionLog.h"
#include "PipelineServices.h"
#include "ProgressDlg.h"
#include "ProgressHook.h"
#include "ServeEvents.h"
#include "Splashscreen.h"
#include "StartUp.h"
#include "TestModalUI.h"
#include "snapshot/Threads.h"
#include "ui/ModuleOptions.h"
#include "TextFiles.h"

namespace {

// Named after this process: several test runs may share the folder.
std::filesystem::path TempFile(const char* name) {
  return std::filesystem::path(::testing::TempDir()) / (std::to_string(::getpid()) + name);
}

__attribute__((noinline)) void ThrowingCommand() { throw std::runtime_error("The command failed"); }

class TCommandTarget : public QObject {
public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) ThrowingCommand();
    return QObject::event(e);
  }
};

TEST(CrashNotify, AThrowingCommandIsReportedWithTheDataFileInUse) {
  const auto log = TempFile("CrashNotify.dlf");
  const auto data = TempFile("CrashNotifyData.csv");
  std::filesystem::remove(log);
  std::ofstream(data) << "Date,Value\n";
  crashreport::CurrentDeroroLogOptions().SetLogPath(log.string());

  TDeroroLog component;
  component.OnAttachedFilesRequest = [&](TObject*, const void*, TStringList& files) { files.Add(data.string()); };
  TTestModalUI ui;
  const int before = crashreport::ExceptionCounter();
  TCommandTarget target;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));

  EXPECT_EQ(crashreport::ExceptionCounter(), before + 1);
  EXPECT_TRUE(ui.Messages.empty());  // no plain box
  EXPECT_EQ(crashreport::LastAttachedFiles(), std::vector<std::string>{data.string()});
  const std::string report = crashreport::LastReportText();
  EXPECT_NE(report.find("2.5 Type          : std::runtime_error"), std::string::npos) << report.substr(0, 2000);
  EXPECT_NE(report.find("The command failed."), std::string::npos);
  // The exception thread's rows name the throwing function.
  const size_t thread = report.find("|*Exception Thread:");
  ASSERT_NE(thread, std::string::npos);
  const size_t throwing = report.find("ThrowingCommand", thread);
  EXPECT_LT(throwing, report.find("Thread: ID=", thread + 20)) << report.substr(thread, 600);
  EXPECT_NE(ReadFile(log).find("The command failed."), std::string::npos);
  std::filesystem::remove(data);
  std::filesystem::remove(log);
}

TEST(CrashNotify, TheSilentAbortIsNeverReported) {
  const int before = crashreport::ExceptionCounter();
  class TAborting : public QObject {
  public:
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw EAbort();
      return QObject::event(e);
    }
  } target;
  TTestModalUI ui;
  ui.AnswerMessage(mrOk);
  QEvent event(QEvent::User);
  QCoreApplication::sendEvent(&target, &event);
  EXPECT_EQ(crashreport::ExceptionCounter(), before);
}


// A dialog that stays up a while; what the GUI thread did meanwhile.
class TWaitingDialogHost : public crashreport::TDialogHost {
public:
  std::atomic<bool> Up{false};
  void ShowDialog(crashreport::TPipelineContext& c, bool) override {
    Up.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Up.store(false);
    c.Dialog->DialogKindInForce = crashreport::dkNone;
  }
  void ShowReproduceRequest(crashreport::TPipelineContext&) override {}
  void TakeScreenshot(crashreport::TPipelineContext&) override {}
  void SaveScreenshot(crashreport::TPipelineContext&, const std::string&) override {}
  void ReleaseScreenshot() override {}
};

// Records the events that reach it while the dialog is up, and after.
class TEventWitness : public QObject {
public:
  explicit TEventWitness(const TWaitingDialogHost& host) : Host(host) {}
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User + 1) (Host.Up.load() ? TimerDuringDialog : TimerAfter) = true;
    if (e->type() == QEvent::KeyPress) KeyPressed = true;
    return QObject::event(e);
  }
  const TWaitingDialogHost& Host;
  bool TimerDuringDialog = false, TimerAfter = false, KeyPressed = false;
};

TEST(CrashNotify, WhileTheDialogIsUpTheGuiThreadServesItsEventsButDropsInput) {
  auto& options = crashreport::CurrentDeroroLogOptions();
  const uint8_t dialogKind = options.DialogKind();
  const uint16_t behaviour = options.BehaviourFlags();
  options.SetDialogKind(crashreport::dkShortDialog);
  InstallCrashWindowHooks();
  TWaitingDialogHost host;
  crashreport::SetDialogHost(&host);
  TTestModalUI ui;
  struct TCase {
    const char* Name;
    uint16_t Behaviour;  // 0x01 without 0x02 pauses the main thread: no pumping
    bool Pumped;
  };
  for (const TCase& c : {TCase{"pumped", 0x00, true}, TCase{"main thread paused by the options", 0x01, false}}) {
    SCOPED_TRACE(c.Name);
    options.SetBehaviourFlags(uint16_t((behaviour & ~0x07) | c.Behaviour));
    TEventWitness witness(host);
    TCommandTarget target;
    QCoreApplication::postEvent(&witness, new QEvent(QEvent::Type(QEvent::User + 1)));
    QCoreApplication::postEvent(&witness, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&target, &event);
    EXPECT_EQ(witness.TimerDuringDialog, c.Pumped);
    EXPECT_EQ(witness.KeyPressed, false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(witness.TimerDuringDialog || witness.TimerAfter);
    EXPECT_EQ(witness.KeyPressed, !c.Pumped);  // dropped, not kept for later
  }
  EXPECT_FALSE(crashreport::MessagePumpingRaised());
  crashreport::SetDialogHost(nullptr);
  RemoveCrashWindowHooks();
  options.SetBehaviourFlags(behaviour);
  options.SetDialogKind(dialogKind);
}

TEST(CrashNotify, AMinimisedMainWindowIsRestoredBeforeTheDialogOnlyByAHealthyGuiThread) {
  auto& options = crashreport::CurrentDeroroLogOptions();
  const uint8_t dialogKind = options.DialogKind();
  options.SetDialogKind(crashreport::dkShortDialog);
  InstallCrashWindowHooks();
  TWaitingDialogHost host;
  crashreport::SetDialogHost(&host);
  TTestModalUI ui;
  for (const bool inWorker : {false, true}) {
    SCOPED_TRACE(inWorker ? "raised in a worker thread" : "raised in the GUI thread");
    QMainWindow window;
    window.show();
    window.showMinimized();
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.isMinimized());
    auto report = [] {
      try {
        ThrowingCommand();
      } catch (...) {
        ::DeroroLog_HandleCurrentException(1);
      }
    };
    if (inWorker) {
      std::thread worker(report);
      worker.join();
    } else {
      report();
    }
    EXPECT_EQ(window.isMinimized(), inWorker);
  }
  crashreport::SetDialogHost(nullptr);
  RemoveCrashWindowHooks();
  options.SetDialogKind(dialogKind);
}

__attribute__((noinline)) void BlockGuiThread(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The live threads of the process that are the reporter's own.
std::set<pid_t> ReporterThreads() {
  std::set<pid_t> threads;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    const pid_t tid = pid_t(std::stol(entry.path().filename().string()));
    if (crashreport::IsExcludedThread(tid)) threads.insert(tid);
  }
  return threads;
}

TEST(CrashFreeze, SwitchingEnabledOrFreezeDetectionStartsAndStopsTheWatchdog) {
  auto& options = crashreport::CurrentDeroroLogOptions();
  options.SetEnabled(true);
  options.SetFreezeDetection(false);
  ASSERT_FALSE(crashreport::FreezeWatchdogRunning());
  const std::set<pid_t> others = ReporterThreads();
  // The watchdog's thread counts as the reporter's once it runs; switched
  // off, it has ended.
  auto watchdogThreads = [&others](bool waitForStart) {
    size_t count = 0;
    for (int i = 0; i < 100; ++i) {
      count = 0;
      for (pid_t tid : ReporterThreads()) count += others.count(tid) == 0;
      if (count || !waitForStart) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return count;
  };
  // Another option set (a handling's working copy) starts nothing.
  crashreport::TDeroroModuleOptionsEx copy(options.OwnerModuleName());
  copy.SetFreezeDetection(true);
  EXPECT_FALSE(crashreport::FreezeWatchdogRunning());
  struct TStep {
    bool Enabled, FreezeDetection, Running;
  };
  for (const TStep& step : {TStep{true, true, true}, TStep{false, true, false}, TStep{true, true, true},
                            TStep{true, false, false}, TStep{false, false, false}, TStep{false, true, false},
                            TStep{true, true, true}}) {
    SCOPED_TRACE(std::to_string(step.Enabled) + std::to_string(step.FreezeDetection));
    options.SetEnabled(step.Enabled);
    options.SetFreezeDetection(step.FreezeDetection);
    EXPECT_EQ(crashreport::FreezeWatchdogRunning(), step.Running);
    EXPECT_EQ(watchdogThreads(step.Running), step.Running ? 1u : 0u);
  }
  // Resetting the options switches detection off.
  const std::string logPath = options.LogPath();
  options.Reset();
  EXPECT_FALSE(crashreport::FreezeWatchdogRunning());
  EXPECT_EQ(watchdogThreads(false), 0u);
  options.SetLogPath(logPath);
}

// The program's start (forms made behind the splash screen, which pumps
// the events once) may take longer than the time-out: it is no freeze
// (its report came up behind the main window). Heartbeats begin once the
// splash screen is gone and the events are served.
TEST(CrashFreeze, AStartLongerThanTheTimeOutIsNoFreeze) {
  auto& options = crashreport::CurrentDeroroLogOptions();
  options.SetFreezeDetection(false);
  options.SetFreezeSeconds(1);
  {
    TSplashscreen splash;
    Splashscreen = &splash;
    InstallFreezeHeartbeat();
    options.SetFreezeDetection(true);
    ASSERT_TRUE(crashreport::FreezeWatchdogRunning());
    const int reports = crashreport::FrozenReports();
    ServeEvents(50);      // the splash screen's one pass
    BlockGuiThread(2500);  // the forms
    Splashscreen = nullptr;
    ServeEvents(500);
    EXPECT_EQ(crashreport::FrozenReports(), reports) << "the start was taken for a freeze";
  }
  RemoveFreezeHeartbeat();
  options.SetFreezeDetection(false);
  options.SetFreezeSeconds(60);
}

TEST(CrashFreeze, AGuiThreadSilentForFreezeSecondsIsReportedWithTheBlockerOnItsStack) {
  auto& options = crashreport::CurrentDeroroLogOptions();
  options.SetFreezeDetection(false);
  InstallFreezeHeartbeat();
  EXPECT_FALSE(crashreport::FreezeWatchdogRunning());
  // Switched on while the program runs; the time-out is read at every
  // check, so a running watchdog follows it (2 s stand for 60).
  options.SetFreezeDetection(true);
  ASSERT_TRUE(crashreport::FreezeWatchdogRunning());
  options.SetFreezeSeconds(2);
  InstallProgressWindows();
  ServeEvents(500);
  const int reports = crashreport::FrozenReports();
  // One second of silence is not a freeze.
  BlockGuiThread(1000);
  ServeEvents(500);
  EXPECT_EQ(crashreport::FrozenReports(), reports);
  // Nor is a load whose progress window stays up for longer than the
  // time-out, even when its bar does not move.
  {
    TProgressJob job("Reading data file big.csv");
    BlockGuiThread(3500);
  }
  ServeEvents(1000);
  EXPECT_EQ(crashreport::FrozenReports(), reports);
  // Three seconds are.
  BlockGuiThread(3000);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (crashreport::LastReportText().find("frozen") == std::string::npos && std::chrono::steady_clock::now() < end)
    ServeEvents(100);
  RemoveFreezeHeartbeat();
  SetProgressFactory(nullptr);
  options.SetFreezeDetection(false);
  EXPECT_FALSE(crashreport::FreezeWatchdogRunning());
  EXPECT_EQ(crashreport::FrozenReports(), reports + 1);
  const std::string report = crashreport::LastReportText();
  EXPECT_NE(report.find("The application seems to be frozen."), std::string::npos);
  const size_t thread = report.find("|*Exception Thread:");
  ASSERT_NE(thread, std::string::npos);
  EXPECT_NE(report.substr(thread, 200).find("[Main]"), std::string::npos);
  // The blocker is on the main thread's stack: the sleep it waits in, and
  // this test's own code (an optimised build names the inlined sleep): by
  // its unit where the build has line data, else by its procedure.
  const size_t nextThread = report.find("Thread: ID=", thread + 20);
  const std::string mainRows = report.substr(thread, nextThread - thread);
  EXPECT_NE(mainRows.find("nanosleep"), std::string::npos) << mainRows;
  EXPECT_TRUE(mainRows.find("CrashNotifyTest.cpp") != std::string::npos ||
              mainRows.find("BlockGuiThread") != std::string::npos)
      << mainRows;
}

}  // namespace
