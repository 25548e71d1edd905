// A command that throws inside the event loop: the application's notify
// hands the failure to the crash reporter, whose report names the throwing
// function, carries the data file the main window's handler names, and is
// logged; the plain error box is not shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QEvent>
#include <QObject>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "CrashWatch.h"
#include "DeroroLog.h"
#include "FreezeWatchdog.h"
#include "ExceptionLog.h"
#include "StartUp.h"
#include "TestModalUI.h"
#include "ui/ModuleOptions.h"

namespace {

// Named after this process: several test runs may share the folder.
std::filesystem::path TempFile(const char* name) {
  return std::filesystem::path(::testing::TempDir()) / (std::to_string(::getpid()) + name);
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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

__attribute__((noinline)) void BlockGuiThread(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Lets the GUI thread answer heartbeats for a while.
void ServeEvents(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST(CrashFreeze, AGuiThreadSilentForFreezeSecondsIsReportedWithTheBlockerOnItsStack) {
  auto& options = crashreport::CurrentDeroroLogOptions();
  options.SetFreezeSeconds(2);
  options.SetFreezeDetection(true);
  InstallFreezeHeartbeat();
  ASSERT_TRUE(crashreport::FreezeWatchdogRunning());
  ServeEvents(500);
  const int reports = crashreport::FrozenReports();
  // One second of silence is not a freeze.
  BlockGuiThread(1000);
  ServeEvents(500);
  EXPECT_EQ(crashreport::FrozenReports(), reports);
  // Three seconds are.
  BlockGuiThread(3000);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (crashreport::LastReportText().find("frozen") == std::string::npos && std::chrono::steady_clock::now() < end)
    ServeEvents(100);
  RemoveFreezeHeartbeat();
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

int main(int argc, char** argv) {
  crashreport::MarkMainStarted();
  TQuilloraneApplication app(argc, argv);
  crashreport::SetWindowProgram(true);
  // The test program carries no embedded data: the reporter is started by hand.
  crashreport::ExceptionLogInit(true);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
