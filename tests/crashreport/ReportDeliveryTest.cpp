// The delivery of a whole report: archive made once for mail and web or
// rebuilt, the mail program's fallback, the events that cancel or repeat a
// channel, the outcome message, the clipboard copy, the kept archives and
// the repeat rule.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <thread>

#include "DeliveryTestSupport.h"
#include "DeroroLog.h"
#include "ExceptionLog.h"
#include "HttpStub.h"
#include "MailSink.h"
#include "TrackerSites.h"
#include "delivery/Base64.h"
#include "delivery/LogManager.h"
#include "delivery/ReportDelivery.h"
#include "delivery/Sockets.h"
#include "report/AttachedFiles.h"
#include "report/GeneralRoutines.h"
#include "report/ReportText.h"
#include "ui/InternalFailure.h"
#include "ui/ModuleOptions.h"
#include "ui/ProcessServices.h"

using namespace crashreport;

namespace {

struct TView : TSendProgressView {
  void SetText(const std::string&) override {}
  void SetPosition(int) override {}
  void Close() override { ++Closed; }
  int Closed = 0;
};

struct TDisplay : TDeliveryDisplay {
  // The send window, when the test gives one.
  TSendProgressView* ShowProgress(TPipelineContext&, bool) override { return View; }
  TSendProgressView* View = nullptr;
  void ShowMessage(const std::string& caption, const std::string& text, bool error) override {
    Messages.push_back(caption + "|" + text + (error ? "|error" : ""));
  }
  std::vector<std::string> Messages;
};

struct TClipboard : TWindowServices {
  uintptr_t MainWindowOfProcess() override { return 0; }
  TWindowRect ProcessWindowsRect() override { return {}; }
  void SnapshotProcessWindows() override {}
  bool IsNewWindow(uintptr_t) override { return false; }
  void CopyTextToClipboard(const std::string& text) override { Copied = text; }
  std::string Copied;
};

// One delivery's world: a temporary folder (also $TMPDIR), options, the log
// manager, events and a display.
struct TWorld {
  TWorld() : Options("") {
    HadTmp = std::getenv("TMPDIR") != nullptr;
    OldTmp = HadTmp ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", Folder.Path.c_str(), 1);
    std::filesystem::create_directories(Folder.Path + "/logs");
    Options.SetLogPath(Folder.Path + "/logs");
    Options.SetMailMode(0);
    Options.SetWebMode(0);
    Options.SetSendFlags(0);
    Options.SetBehaviourFlags(0);
    Options.SetAppendReportToMessage(false);
    Options.SetMailRecipients("support@example.org");
    Options.SetMailFrom("reports@example.org");
    Options.SetMailServer("127.0.0.1");
    TReportContext context;
    context.ExceptionId = "1A2B";
    context.TimeStamp = 1800000000;
    context.ModuleFileName = Folder.Path + "/quillorane";
    Log = std::make_unique<TLogManager>(Options, context);
    Record.ReportText = "Exception: Access violation\r\nCall stack: ...";
    Context.Record = &Record;
    Context.Options = &Options;
    Context.Log = Log.get();
    Context.Events = &Events;
    Context.Dialog = &Dialog;
    Context.ExceptionId = "1A2B";
    Context.ExceptionMessage = "Access violation";
    Context.RepeatTimes = &Times;
    SetDeliveryDisplay(&Display);
    SetWindowServices(&Clipboard);
  }
  ~TWorld() {
    SetDeliveryDisplay(nullptr);
    SetWindowServices(nullptr);
    if (HadTmp) ::setenv("TMPDIR", OldTmp.c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  deliverytest::TTempFolder Folder;
  std::string OldTmp;
  bool HadTmp = false;
  TDeroroModuleOptions Options;
  std::unique_ptr<TLogManager> Log;
  TDeroroExceptionRecord Record;
  TPipelineEvents Events;
  TDialogState Dialog;
  std::vector<std::string> Times;
  TPipelineContext Context;
  TDisplay Display;
  TClipboard Clipboard;
};

// Reads an SMTP session to its end and keeps the mail; counts it as
// delivered before the sender hears so.
void SmtpSession(TConnection& c, std::string& mail, std::atomic<int>* delivered = nullptr) {
  c.Write("220 ok\r\n");
  std::string line;
  while (c.ReadLine(line)) {
    if (line == "DATA") {
      c.Write("354 go\r\n");
      while (c.ReadLine(line) && line != ".") mail += line + "\r\n";
      if (delivered) ++*delivered;
      c.Write("250 queued\r\n");
      return;
    }
    c.Write("250 OK\r\n");
  }
}

// The Base64 attachment of a mail, decoded.
std::string MailAttachment(const std::string& mail) {
  const size_t start = mail.find("filename=\"BugReport.zip\"\r\n\r\n");
  if (start == std::string::npos) return {};
  const size_t body = start + 28;
  std::string encoded;
  for (size_t at = body; at < mail.size();) {
    const size_t end = mail.find("\r\n", at);
    const std::string line = mail.substr(at, end - at);
    if (line.empty() || line[0] == '-') break;
    encoded += line;
    at = end + 2;
  }
  return Base64Decode(encoded);
}

std::vector<std::string> ZipNames(const std::string& zip) {
  std::vector<std::string> names;
  FILE* pipe = ::popen(("unzip -Z1 '" + zip + "' 2>/dev/null").c_str(), "r");
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) {
    std::string name = buffer;
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
    names.push_back(name);
  }
  if (pipe) ::pclose(pipe);
  return names;
}

// Brings up the loopback interface of a fresh network namespace.
bool LoopbackUp() {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool ok = s >= 0 && ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  ok = ok && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
  if (s >= 0) ::close(s);
  return ok;
}

}  // namespace

TEST(Delivery, WebUploadReusesTheMailArchiveUnlessTheReportGoesIntoTheMail) {
  if (!deliverytest::HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  for (bool append : {false, true}) {
    SCOPED_TRACE(append);
    TWorld world;
    world.Options.SetMailMode(2);
    world.Options.SetWebMode(1);
    world.Options.SetAppendReportToMessage(append);
    const std::string data = world.Folder.Path + "/samples.csv";
    deliverytest::WriteFile(data, "site;value\r\n");
    world.Context.AttachedFiles = {data, world.Folder.Path + "/missing.csv"};
    world.Options.SetSendFlags(0x0002);
    std::string mail;
    TLoopbackServer smtp([&](TConnection& c) { SmtpSession(c, mail); });
    world.Options.SetMailServerPort(static_cast<int16_t>(smtp.Port));
    std::string uploaded;
    THttpStub http([&](const THttpRequest& r) {
      for (const auto& [name, part] : Parts(r))
        if (name == "dl_upload_file_0") uploaded = part.second;
      return Answer(200, "OK", "stored");
    }, 1);
    world.Options.SetUploadAddress("http://127.0.0.1/upload.php");
    world.Options.SetUploadPort(http.Server.Port);
    TReportDelivery delivery;
    ASSERT_TRUE(delivery.Deliver(world.Context)) << LastError().Text;
    const std::string attached = MailAttachment(mail);
    ASSERT_FALSE(uploaded.empty());
    const std::string mailZip = world.Folder.Path + "/mail.zip", webZip = world.Folder.Path + "/web.zip";
    deliverytest::WriteFile(mailZip, attached);
    deliverytest::WriteFile(webZip, uploaded);
    const std::string logName = ExtractFileName(world.Log->LogCopyFileName());
    if (append) {
      // The report is in the mail's text; the web archive carries the log copy.
      EXPECT_NE(mail.find("Exception: Access violation"), std::string::npos);
      EXPECT_EQ(ZipNames(mailZip), std::vector<std::string>{"samples.csv"});
      EXPECT_EQ(ZipNames(webZip), (std::vector<std::string>{logName, "samples.csv"}));
    } else {
      EXPECT_EQ(mail.find("Exception: Access violation"), std::string::npos);
      EXPECT_EQ(attached, uploaded);
      EXPECT_EQ(ZipNames(webZip), (std::vector<std::string>{logName, "samples.csv"}));
    }
    EXPECT_EQ(world.Display.Messages, std::vector<std::string>{"Information.|The message was sent successfully."});
    // Nothing is left in the temporary folder.
    EXPECT_FALSE(FileExists(world.Log->ArchiveFileName()));
    EXPECT_FALSE(FileExists(world.Log->LogCopyFileName()));
  }
}

// A failed send keeps the archive and tells where the report is; the
// clipboard holds what the user copied, and the report goes there only when
// the user asks for it (BehaviourFlags 0x10 no longer takes it).
TEST(Delivery, FailuresKeepTheArchiveAndTellTheUserAndLeaveTheClipboard) {
  TWorld world;
  world.Options.SetMailMode(2);
  world.Options.SetSendFlags(0x0100);  // no result box asked for
  world.Options.SetBehaviourFlags(0x10 | 0x20);
  uint16_t closedPort;
  { TLoopbackServer closed([](TConnection&) {}, 0); closedPort = closed.Port; }
  world.Options.SetMailServerPort(static_cast<int16_t>(closedPort));
  deliverytest::WriteFile(world.Folder.Path + "/logs/holiday photos.zip", "user data");
  deliverytest::WriteFile(world.Folder.Path + "/logs/Data.ZIP", "user data");
  int errors = 0;
  world.Events.ErrorNotify = [&](TDeroroActionType action) {
    EXPECT_EQ(action, atSentEmail);
    return ++errors < 2;  // one retry
  };
  TReportDelivery delivery;
  EXPECT_FALSE(delivery.Deliver(world.Context));
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(LastError().Code, eeEmailSMTPError);
  EXPECT_EQ(world.Clipboard.Copied, "");
  const std::string kept = world.Folder.Path + "/logs/" + world.Log->MakeOutputFileName("BugReport.zip");
  // A failure is told, with where the report is, though SendFlags ask for no
  // result box.
  EXPECT_EQ(world.Display.Messages,
            std::vector<std::string>{"Error.|Sorry, sending the message didn't work.\r\n\r\nSMTP: support@example.org: 127.0.0.1:" +
                                     std::to_string(closedPort) + ": Connection error: \"Connection refused\"" +
                                     "\r\n\r\nThe report is kept in:\r\n" + kept + "|error"});
  EXPECT_TRUE(FileExists(kept));
  EXPECT_TRUE(FileExists(world.Folder.Path + "/logs/holiday photos.zip"));
  EXPECT_TRUE(FileExists(world.Folder.Path + "/logs/Data.ZIP"));
}

TEST(Delivery, OnlyTheLastTenReportArchivesAreKept) {
  deliverytest::TTempFolder folder;
  deliverytest::WriteFile(folder.Path + "/Backup.zip", "mine");
  deliverytest::WriteFile(folder.Path + "/aaa.zip", "mine");
  for (int i = 10; i < 22; ++i) {
    const std::string archive = folder.Path + "/BugReport.zip";
    deliverytest::WriteFile(archive, "report " + std::to_string(i));
    KeepArchive(archive, folder.Path, "BugReport__20261213" + std::to_string(i) + ".zip");
  }
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(names[0], "Backup.zip");
  EXPECT_EQ(names[1], "BugReport__2026121312.zip");
  EXPECT_EQ(names[10], "BugReport__2026121321.zip");
  EXPECT_EQ(names[11], "aaa.zip");
  // One name for every failure: the first archive stays, later ones are not kept.
  deliverytest::WriteFile(folder.Path + "/BugReport.zip", "newer");
  KeepArchive(folder.Path + "/BugReport.zip", folder.Path, "BugReport__2026121321.zip");
  EXPECT_EQ(deliverytest::ReadFile(folder.Path + "/BugReport__2026121321.zip"), "report 21");
}

// A mail program that fails starts nothing else with the report: no
// mailto link (the whole report, the process list included, on a web
// browser's command line). What the failing programs print does not reach
// standard error.
TEST(Delivery, AFailingMailProgramStartsNoBrowserAndEventsCanCancel) {
  TWorld world;
  const std::string tools = world.Folder.Path + "/bin";
  std::filesystem::create_directories(tools);
  deliverytest::WriteFile(tools + "/xdg-email",
                          "#!/bin/sh\nhead -c 100000 /dev/zero | tr '\\0' 'x' >&2\necho output\nexit 4\n");
  deliverytest::WriteFile(tools + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + tools + "/link'\n");
  std::system(("chmod +x '" + tools + "/xdg-email' '" + tools + "/xdg-open'").c_str());
  const std::string oldPath = std::getenv("PATH");
  ::setenv("PATH", (tools + ":" + oldPath).c_str(), 1);
  world.Options.SetMailMode(1);
  world.Options.SetMailSubject("Error");
  TReportDelivery delivery;
  const std::string errors = world.Folder.Path + "/stderr";
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, 2);
  ::close(file);
  EXPECT_FALSE(delivery.Deliver(world.Context));
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  EXPECT_FALSE(FileExists(tools + "/link")) << "a browser got the report";
  EXPECT_LE(deliverytest::ReadFile(errors).size(), 200u) << deliverytest::ReadFile(errors).substr(0, 300);

  // An action handler that clears Execute cancels the channel: a failure.
  world.Events.ActionNotify = [](TDeroroActionType action, bool execute) { return action == atSendingEmail ? false : execute; };
  EXPECT_FALSE(delivery.Deliver(world.Context));
  EXPECT_FALSE(FileExists(tools + "/link"));
  ::setenv("PATH", oldPath.c_str(), 1);
}

TEST(Delivery, TheRepeatRuleAsksToRestartWhenErrorsComeTooOften) {
  auto times = [](double spanMinutes, int count) {
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i) list.push_back(FloatToDotText(46000.5 + spanMinutes / 1440.0 * i / (count - 1)));
    return list;
  };
  EXPECT_TRUE(RepeatLimitReached(times(0.9, 10), 10, 1));
  EXPECT_FALSE(RepeatLimitReached(times(2, 10), 10, 1));
  EXPECT_FALSE(RepeatLimitReached(times(0.5, 9), 10, 1));

  TWorld world;
  world.Options.SetRepeatAction(2);
  world.Options.SetRepeatCount(10);
  world.Options.SetRepeatMinutes(1);
  world.Times = times(0.5, 10);
  uint8_t requested = 0;
  world.Events.RequestAction = [&](uint8_t action) { requested = action; };
  TReportDelivery delivery;
  delivery.ApplyRepeatRule(world.Context);
  EXPECT_EQ(requested, 2);
  requested = 0;
  world.Times = times(2, 10);
  delivery.ApplyRepeatRule(world.Context);
  EXPECT_EQ(requested, 0);
}

TEST(Delivery, TrackerFailuresNameTheStepThatFailed) {
  TWorld world;
  world.Options.SetWebMode(6);
  world.Options.SetSendFlags(0x0002);
  THttpStub tracker([](const THttpRequest&) { return Answer(200, "OK", "<p>Login failed</p>"); }, 1);
  world.Options.SetUploadAddress("http://127.0.0.1/tracker/");
  world.Options.SetUploadPort(tracker.Server.Port);
  TReportDelivery delivery;
  EXPECT_FALSE(delivery.Deliver(world.Context));
  EXPECT_EQ(LastError().Code, eeWebTrakerError);
  EXPECT_EQ(LastError().Text, "Invalid login request.\r\n\r\nError Code: 200\r\nError Message: \"OK\"");
  ASSERT_EQ(tracker.Requests.size(), 1u);
  EXPECT_EQ(TargetDocument(tracker.Requests[0].Target), "login.php");
  EXPECT_EQ(world.Display.Messages,
            std::vector<std::string>{"Error.|Sorry, sending the message didn't work.\r\n\r\nInvalid login request.\r\n\r\n"
                                     "Error Code: 200\r\nError Message: \"OK\"|error"});
}

// The failure box says why each channel failed: the mail server's answer,
// the web server's status. Any 2xx answer of the web server is a success.
TEST(Delivery, TheFailureBoxSaysWhySendingFailed) {
  TWorld world;
  world.Options.SetMailMode(2);
  world.Options.SetWebMode(1);
  world.Options.SetSendFlags(0x0002);  // a box for success too
  TLoopbackServer smtp([](TConnection& c) {
    c.Write("220 ok\r\n");
    std::string line;
    while (c.ReadLine(line)) c.Write(line.rfind("RCPT", 0) == 0 ? "550 5.7.1 rejected\r\n" : "250 OK\r\n");
  });
  world.Options.SetMailServerPort(static_cast<int16_t>(smtp.Port));
  int status = 500;
  THttpStub web([&](const THttpRequest&) { return status == 500 ? Answer(500, "Internal Server Error", "")
                                                                 : Answer(201, "Created", ""); },
                2);
  world.Options.SetUploadAddress("http://127.0.0.1/upload.php");
  world.Options.SetUploadPort(web.Server.Port);
  {
    TReportDelivery delivery;
    EXPECT_FALSE(delivery.Deliver(world.Context));
  }
  ASSERT_EQ(world.Display.Messages.size(), 1u);
  EXPECT_EQ(world.Display.Messages[0],
            "Error.|Sorry, sending the message didn't work.\r\n\r\nSMTP: support@example.org: 127.0.0.1:" +
                std::to_string(smtp.Port) + ": 550 5.7.1 rejected\r\n\r\nHTTP error code: 500 (Internal Server Error)|error");
  world.Options.SetMailMode(0);
  world.Display.Messages.clear();
  status = 201;
  TReportDelivery delivery;
  EXPECT_TRUE(delivery.Deliver(world.Context));
  ASSERT_EQ(world.Display.Messages.size(), 1u);
  EXPECT_EQ(world.Display.Messages[0].find("Sorry"), std::string::npos) << world.Display.Messages[0];
}

// A bug the tracker knows as closed is a success; the user is told so once,
// instead of the final message, while the send window is shown.
TEST(Delivery, AClosedBugIsToldOnceWhileTheSendWindowIsShown) {
  for (bool window : {true, false}) {
    SCOPED_TRACE(window);
    TWorld world;
    world.Options.SetWebMode(5);
    world.Options.SetSendFlags(window ? 0x0003 : 0x0002);
    world.Options.SetTrackerUser("jane");
    world.Options.SetTrackerPassword(Password);
    TTrackerState state;
    state.Title = "[v1.0 - 3]: EAccessViolation (1A2B)";
    state.Closed = true;
    THttpStub tracker([&](const THttpRequest& r) { return AspSite(r, state); }, 16);
    world.Options.SetUploadAddress("http://127.0.0.1/tracker/");
    world.Options.SetUploadPort(tracker.Server.Port);
    TView view;
    world.Display.View = &view;
    TReportDelivery delivery;
    EXPECT_TRUE(delivery.Deliver(world.Context));
    EXPECT_TRUE(state.Updated.empty());
    EXPECT_EQ(world.Display.Messages,
              std::vector<std::string>{window ? "Information.|These BUG is just closed.\r\nContact the program support "
                                                "to obtain an update."
                                              : "Information.|The message was sent successfully."});
    EXPECT_EQ(view.Closed, window ? 1 : 0);
  }
}

// Two reports sent at the same time, the second one delivered and cleaned
// up while the first waits for its mail server: each mail carries its own
// report and screenshot (with one archive name in the temporary folder the
// first mail lost its attachment).
TEST(Delivery, TwoReportsSentAtOnceEachCarryTheirOwnFiles) {
  if (!deliverytest::HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  TWorld world;
  world.Options.SetMailMode(2);
  world.Options.SetSendFlags(0x0010);
  TDeroroModuleOptions otherOptions("");
  otherOptions.Assign(&world.Options);
  TReportContext otherContext;
  otherContext.ExceptionId = "3C4D";
  otherContext.ModuleFileName = world.Folder.Path + "/quillorane";
  TLogManager otherLog(otherOptions, otherContext);
  TDeroroExceptionRecord otherRecord;
  otherRecord.ReportText = "Exception: Division by zero\r\nCall stack: ...";
  TPipelineContext other = world.Context;
  other.Record = &otherRecord;
  other.Options = &otherOptions;
  other.Log = &otherLog;
  other.ExceptionId = "3C4D";

  std::promise<void> otherSent;
  std::shared_future<void> released = otherSent.get_future().share();
  std::atomic<bool> firstConnected{false};
  std::string firstMail, otherMail;
  TLoopbackServer firstServer([&](TConnection& c) {
    firstConnected = true;
    released.wait();
    SmtpSession(c, firstMail);
  });
  TLoopbackServer otherServer([&](TConnection& c) { SmtpSession(c, otherMail); });
  world.Options.SetMailServerPort(static_cast<int16_t>(firstServer.Port));
  otherOptions.SetMailServerPort(static_cast<int16_t>(otherServer.Port));
  // The pictures as the handlings saved them.
  deliverytest::WriteFile(world.Log->ScreenshotFileName(), "first picture");
  deliverytest::WriteFile(otherLog.ScreenshotFileName(), "second picture");

  bool firstSent = false;
  std::thread first([&] {
    TReportDelivery delivery;
    firstSent = delivery.Deliver(world.Context);
  });
  // The first report's archive is made by the time it talks to its server.
  for (int i = 0; i < 500 && !firstConnected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(firstConnected);
  TReportDelivery delivery;
  EXPECT_TRUE(delivery.Deliver(other));
  otherSent.set_value();
  first.join();
  EXPECT_TRUE(firstSent);

  const std::string logCopy = ExtractFileName(world.Log->LogCopyFileName());
  struct TSent {
    const std::string& Mail;
    std::string Name, Report, Picture;
  };
  for (const TSent& sent : {TSent{firstMail, "first", world.Record.ReportText, "first picture"},
                            TSent{otherMail, "other", otherRecord.ReportText, "second picture"}}) {
    SCOPED_TRACE(sent.Name);
    const std::string zip = world.Folder.Path + "/" + sent.Name + ".zip";
    deliverytest::WriteFile(zip, MailAttachment(sent.Mail));
    EXPECT_EQ(ZipNames(zip), (std::vector<std::string>{logCopy, "Screenshot.png"}));
    const std::string out = world.Folder.Path + "/" + sent.Name;
    EXPECT_EQ(std::system(("unzip -q '" + zip + "' -d '" + out + "'").c_str()), 0);
    EXPECT_EQ(deliverytest::ReadFile(out + "/" + logCopy), sent.Report + "\r\n\r\n\r\n");
    EXPECT_EQ(deliverytest::ReadFile(out + "/Screenshot.png"), sent.Picture);
  }
  // Each report's files and folder are gone once its screenshot is.
  const std::string firstFolder = ExtractFilePath(world.Log->ArchiveFileName());
  TReportDelivery().ApplyRepeatRule(world.Context);
  EXPECT_FALSE(FileExists(firstFolder + "Screenshot.png"));
  EXPECT_FALSE(std::filesystem::exists(firstFolder));
}

// What the pipeline owns during one handling and frees when it ends: a
// sending thread must not read any of it.
struct THandling {
  explicit THandling(TWorld& world) : Options("") {
    Options.Assign(&world.Options);
    Log = std::make_unique<TLogManager>(*world.Log, Options);
    Record = world.Record;
    Record.Options = &Options;
    Times = world.Times;
    Context = world.Context;
    Context.Record = &Record;
    Context.Options = &Options;
    Context.Log = Log.get();
    Context.Events = &Events;
    Context.Dialog = &Dialog;
    Context.RepeatTimes = &Times;
  }
  TDeroroModuleOptions Options;
  std::unique_ptr<TLogManager> Log;
  TDeroroExceptionRecord Record;
  TPipelineEvents Events;
  TDialogState Dialog;
  std::vector<std::string> Times;
  TPipelineContext Context;
};

TEST(Delivery, ASendingThreadDeliversAfterTheHandlingWithItsOwnCopyOfTheReport) {
  if (!deliverytest::HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  struct TCase {
    bool Synchronous;
    uint16_t Flags;
    bool Threaded;
  };
  for (const TCase& c : {TCase{false, 0x0080, true}, TCase{true, 0x0080, false}, TCase{false, 0, false}}) {
    SCOPED_TRACE(testing::Message() << "synchronous " << c.Synchronous << ", flags " << c.Flags);
    TWorld world;
    world.Options.SetMailMode(2);
    world.Options.SetSendFlags(static_cast<uint16_t>(0x0002 | c.Flags));
    std::string mail;
    std::atomic<int> delivered{0};
    TLoopbackServer smtp([&](TConnection& connection) { SmtpSession(connection, mail, &delivered); });
    world.Options.SetMailServerPort(static_cast<int16_t>(smtp.Port));
    const std::string data = "site;date;nitrate\r\nA;2026-01-05;<0.05\r\n";
    deliverytest::WriteFile(world.Folder.Path + "/samples.csv", data);
    world.Context.AttachedFiles = {world.Folder.Path + "/samples.csv"};
    // The events of the handling itself; a sending thread fires the
    // components' events instead.
    std::vector<int> pipelineActions;
    std::vector<int> componentActions;
    std::string seenReport;
    TDeroroLog component;
    component.OnExceptionActionNotify = [&](TObject*, const void* record, int action, bool&) {
      componentActions.push_back(action);
      seenReport = static_cast<const TDeroroExceptionRecord*>(record)->ReportText;
    };
    TReportDelivery delivery;
    {
      auto handling = std::make_unique<THandling>(world);
      handling->Context.Synchronous = c.Synchronous;
      handling->Events.ActionNotify = [&](TDeroroActionType action, bool execute) {
        pipelineActions.push_back(action);
        return execute;
      };
      // The handling holds the lock until it ends, and frees what it owns.
      std::lock_guard<std::recursive_timed_mutex> hold(ReportHandlingLock());
      delivery.SendReport(handling->Context);
      EXPECT_EQ(delivered.load(), c.Threaded ? 0 : 1);
      if (c.Threaded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(delivered.load(), 0) << "the sending thread did not wait for the handling lock";
      }
      handling.reset();
    }
    delivery.WaitForSending();
    ASSERT_EQ(delivered.load(), 1);
    const std::string zip = world.Folder.Path + "/received.zip";
    deliverytest::WriteFile(zip, MailAttachment(mail));
    const std::string logCopy = ExtractFileName(world.Log->LogCopyFileName());
    EXPECT_EQ(ZipNames(zip), (std::vector<std::string>{logCopy, "samples.csv"}));
    EXPECT_EQ(std::system(("unzip -q '" + zip + "' -d '" + world.Folder.Path + "/out'").c_str()), 0);
    EXPECT_EQ(deliverytest::ReadFile(world.Folder.Path + "/out/samples.csv"), data);
    EXPECT_EQ(deliverytest::ReadFile(world.Folder.Path + "/out/" + logCopy), world.Record.ReportText + "\r\n\r\n\r\n");
    EXPECT_EQ(world.Display.Messages, std::vector<std::string>{"Information.|The message was sent successfully."});
    EXPECT_FALSE(FileExists(world.Log->ArchiveFileName()));
    const std::vector<int> sent{atSendingEmail, atSentEmail};
    EXPECT_EQ(pipelineActions, c.Threaded ? std::vector<int>{} : sent);
    EXPECT_EQ(componentActions, c.Threaded ? sent : std::vector<int>{});
    EXPECT_EQ(seenReport, c.Threaded ? world.Record.ReportText : "");
  }
}

// A program that ends after its failure (a fatal signal, std::terminate,
// a filter that asks to terminate) sends the report before it goes, also
// from a sending thread of its own.
TEST(Delivery, AProgramThatEndsAfterItsFailureSendsTheReportFirst) {
  struct TCase {
    const char* Mode;
    const char* Flags;
  };
  for (const TCase& c : {TCase{"signal", "0x80"}, TCase{"throw", "0x80"}, TCase{"signal", "0"},
                         TCase{"filter", "0x80"}, TCase{"filter", "0"}}) {
    SCOPED_TRACE(std::string(c.Mode) + " " + c.Flags);
    deliverytest::TTempFolder folder;
    std::string mail;
    std::atomic<int> delivered{0};
    TLoopbackServer smtp([&](TConnection& connection) { SmtpSession(connection, mail, &delivered); });
    const std::string command = "TMPDIR='" + folder.Path + "' '" QUILL_SEND_FIXTURE "' " + c.Mode + " " +
                                std::to_string(smtp.Port) + " " + c.Flags + " > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fixture did not fail";
    EXPECT_EQ(delivered.load(), 1);
    EXPECT_NE(mail.find("filename=\"BugReport.zip\""), std::string::npos);
  }
}

namespace {

// The report folders (named "DeroroReport...") in folder.
std::vector<std::string> ReportFolders(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename().string().rfind("DeroroReport", 0) == 0) names.push_back(entry.path().string());
  return names;
}

}  // namespace

// A program ended while it sends its report (a logout's TERM, a kill): its
// report folder (archive, log copy) does not stay in the temporary folder,
// removed at once by a caught TERM, and by the next start after a KILL.
TEST(Delivery, AProgramEndedWhileItSendsLeavesNoReportFolderBehind) {
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    deliverytest::TTempFolder folder;
    std::atomic<bool> connected{false}, release{false};
    // A server that never greets: the send waits while the program is ended.
    TLoopbackServer smtp([&](TConnection&) {
      connected = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    auto start = [&](const char* mode) {
      const pid_t child = ::fork();
      if (child == 0) {
        ::setenv("TMPDIR", folder.Path.c_str(), 1);
        ::freopen("/dev/null", "w", stdout);
        ::freopen("/dev/null", "w", stderr);
        const std::string port = std::to_string(smtp.Port);
        ::execl(QUILL_SEND_FIXTURE, QUILL_SEND_FIXTURE, mode, port.c_str(), "0", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      return child;
    };
    const pid_t child = start("signal");
    for (int i = 0; i < 600 && !connected; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(connected.load()) << "the report was never sent";
    const std::vector<std::string> during = ReportFolders(folder.Path);
    ASSERT_EQ(during.size(), 1u);
    EXPECT_FALSE(std::filesystem::is_empty(during[0])) << "the archive is not there while it is sent";
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    if (signal == SIGKILL) {
      EXPECT_EQ(ReportFolders(folder.Path).size(), 1u);
      // The next start of a program that carries the reporter.
      int next = 0;
      ::waitpid(start("none"), &next, 0);
      EXPECT_TRUE(WIFEXITED(next) && WEXITSTATUS(next) == 0) << next;
    }
    EXPECT_EQ(ReportFolders(folder.Path), std::vector<std::string>{});
    release = true;
  }
}

// The user's mail program: the compose program gets the subject and no
// empty value, and an archive that is still there once the delivery has
// cleaned up. When it cannot take the archive (it is missing, or fails),
// the archive goes to the documents folder and the user is told that the
// mail program failed and where the archive and the log are; no link is
// opened (it would carry the report to a web browser).
TEST(Delivery, TheMailProgramGetsTheArchiveOrTheUserIsToldWhereItIs) {
  if (!deliverytest::HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  deliverytest::TFakeTools tools;
  struct TCase {
    int ComposeCode, OpenCode;
    bool Sent;
  };
  for (const TCase& c : {TCase{0, 0, true}, TCase{3, 0, false}, TCase{4, 0, false}}) {
    SCOPED_TRACE(testing::Message() << c.ComposeCode << "/" << c.OpenCode);
    TWorld world;
    const std::string home = world.Folder.Path + "/home";
    std::filesystem::create_directories(home + "/Documents");
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", home.c_str(), 1);
    deliverytest::WriteFile(home + "/Documents/BugReport.zip", "the user's own file");
    // An archive an earlier send kept, where the mail program's copy goes.
    const std::string kept = world.Folder.Path + "/logs/" + world.Log->MakeOutputFileName("BugReport.zip");
    deliverytest::WriteFile(kept, "an earlier report");
    world.Options.SetMailMode(1);
    world.Options.SetMailSubject("Quillorane error report");
    world.Options.SetMailBody("");
    deliverytest::WriteFile(world.Folder.Path + "/samples.csv", "a;b\r\n");
    world.Context.AttachedFiles = {world.Folder.Path + "/samples.csv"};
    tools.ExitCode("xdg-email", c.ComposeCode);
    tools.ExitCode("xdg-open", c.OpenCode);
    // The log that keeps the report.
    world.Log->OpenSharedLog();
    world.Log->SharedLogFile->AddReport(world.Record.ReportText, 10);
    world.Log->SharedLogFile->Save();
    world.Log->CloseSharedLog();
    TReportDelivery delivery;
    EXPECT_EQ(delivery.Deliver(world.Context), c.Sent);
    ::setenv("HOME", oldHome.c_str(), 1);

    const std::vector<std::string> arguments = tools.Arguments("xdg-email");
    ASSERT_GE(arguments.size(), 4u);
    EXPECT_EQ(arguments[0], "--subject");
    EXPECT_EQ(arguments[1], "Quillorane error report");
    for (size_t i = 0; i + 1 < arguments.size(); ++i)
      if (arguments[i].rfind("--", 0) == 0) {
        EXPECT_FALSE(arguments[i + 1].empty()) << arguments[i];
      }
    const auto attach = std::find(arguments.begin(), arguments.end(), "--attach");
    ASSERT_NE(attach, arguments.end());
    // The mail program reads its copy later; a copy no mail program took,
    // holding the user's data, is not left behind.
    if (c.ComposeCode == 0) {
      EXPECT_EQ(ZipNames(*(attach + 1)), (std::vector<std::string>{"quillorane.dlf", "samples.csv"})) << *(attach + 1);
    } else {
      EXPECT_FALSE(FileExists(*(attach + 1)));
    }
    EXPECT_EQ(deliverytest::ReadFile(kept), "an earlier report");
    EXPECT_EQ(ExtractFilePath(*(attach + 1)), ExtractFilePath(kept));
    EXPECT_NE(*(attach + 1), kept);
    const std::string saved = home + "/Documents/BugReport (2).zip";
    if (c.ComposeCode == 0) {
      EXPECT_TRUE(world.Display.Messages.empty());
      EXPECT_FALSE(FileExists(saved));
      continue;
    }
    // The user's own file of that name stays as it was.
    EXPECT_EQ(deliverytest::ReadFile(home + "/Documents/BugReport.zip"), "the user's own file");
    EXPECT_EQ(ZipNames(saved), (std::vector<std::string>{"quillorane.dlf", "samples.csv"}));
    EXPECT_EQ(delivery.SavedArchive, saved);
    EXPECT_TRUE(tools.Arguments("xdg-open").empty()) << "a link was opened";
    ASSERT_EQ(world.Display.Messages.size(), 1u);
    const std::string& told = world.Display.Messages.front();
    EXPECT_NE(told.find("Sorry, sending the message didn't work."), std::string::npos) << told;
    EXPECT_NE(told.find("The mail program failed (xdg-email exit code " + std::to_string(c.ComposeCode) + ")."),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("The report is kept in:"), std::string::npos) << told;
    EXPECT_NE(told.find("\r\n" + world.Log->SharedLogFileName), std::string::npos) << told;
    EXPECT_NE(told.find("\r\n" + saved), std::string::npos) << told;
    EXPECT_EQ(told.substr(told.size() - 6), "|error");
  }
}

// A CGI program that crashes answers the web server with the error page:
// a CGI header whose length is the page's, and none of the report's private
// facts; after a header of the program's own, the page alone. A program
// that wrote its own page sends that page, all its writes, with the report
// (SendFlags 0x40). No file of the report stays in the temporary folder.
TEST(Delivery, ACrashingCgiProgramAnswersWithTheErrorPage) {
  if (!deliverytest::HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
  for (const std::string mode : {"signal", "page"}) {
    SCOPED_TRACE(mode);
    deliverytest::TTempFolder folder;
    std::string mail;
    std::atomic<int> delivered{0};
    TLoopbackServer smtp([&](TConnection& connection) { SmtpSession(connection, mail, &delivered); });
    const std::string out = folder.Path + "/answer";
    const std::string command = "REQUEST_METHOD=GET TMPDIR='" + folder.Path + "' '" QUILL_SEND_FIXTURE "' " + mode +
                                " " + std::to_string(smtp.Port) + " 0x40 > '" + out + "' 2>/dev/null";
    std::system(command.c_str());
    std::string answer = deliverytest::ReadFile(out);
    const std::string ownHeader = "Content-Type: text/html\r\n\r\n", ownPage = "<html><body>Nitrate at well 7</body></html>";
    std::string page;
    if (mode == "page") {
      ASSERT_EQ(answer.rfind(ownHeader + ownPage, 0), 0u);
      page = answer.substr(ownHeader.size() + ownPage.size());
      EXPECT_EQ(page.find("Status:"), std::string::npos) << page.substr(0, 300);
      EXPECT_EQ(page.rfind("<title>", 0), 0u) << page.substr(0, 300);
    } else {
      const size_t end = answer.find("\r\n\r\n");
      ASSERT_NE(end, std::string::npos) << answer.substr(0, 300);
      const std::string header = answer.substr(0, end + 2);
      page = answer.substr(end + 4);
      EXPECT_EQ(header.rfind("Status: 200 Error\r\nContent-Type: text/html\r\n", 0), 0u) << header;
      EXPECT_NE(header.find("\r\nContent-Length: " + std::to_string(page.size()) + "\r\n"), std::string::npos) << header;
    }
    EXPECT_NE(page.find("<!-- DeroroLog ID: "), std::string::npos);
    EXPECT_NE(page.find("history.go(-1)"), std::string::npos);
    std::vector<std::string> secrets{"Call Stack Information", "Registers", "Computer Name"};
    if (ComputerName().size() > 4) secrets.push_back(ComputerName());
    for (const std::string& secret : secrets) EXPECT_EQ(page.find(secret), std::string::npos) << secret;
    ASSERT_EQ(delivered.load(), 1);
    const std::string zip = folder.Path + "/received.zip";
    deliverytest::WriteFile(zip, MailAttachment(mail));
    const std::vector<std::string> names = ZipNames(zip);
    ASSERT_NE(std::find(names.begin(), names.end(), "LastHTMLPage.html"), names.end());
    EXPECT_EQ(std::system(("unzip -q '" + zip + "' LastHTMLPage.html -d '" + folder.Path + "/out'").c_str()), 0);
    const std::string kept = deliverytest::ReadFile(folder.Path + "/out/LastHTMLPage.html");
    // The program's own page when it wrote one, else the error page.
    if (mode == "page") {
      EXPECT_EQ(kept, ownPage + "\r\n");
    } else {
      EXPECT_EQ(kept.rfind(page.substr(0, 40), 0), 0u) << kept.substr(0, 200);
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path))
      EXPECT_EQ(entry.path().filename().string().rfind("DeroroReport", 0), std::string::npos) << entry.path();
  }
}

// Every program the reporter starts inherits the report and the message
// as environment variables; one over 128 KiB made every start fail, so a
// large report silenced the reporter. They are cut, with a note, and the
// mail program is reached.
TEST(Delivery, AReportTooLargeForTheEnvironmentStillReachesTheMailProgram) {
  deliverytest::TTempFolder folder;
  const std::string tools = folder.Path + "/bin";
  std::filesystem::create_directories(tools);
  deliverytest::WriteFile(tools + "/xdg-email", "#!/bin/sh\nprintf '%s' \"$_BugReport\" > '" + folder.Path +
                                                    "/report'\nprintf '%s' \"$_ExceptMsg\" > '" + folder.Path + "/message'\n");
  std::system(("chmod +x '" + tools + "/xdg-email'").c_str());
  std::system(("PATH='" + tools + "':\"$PATH\" TMPDIR='" + folder.Path + "' '" QUILL_SEND_FIXTURE "' large 0 0 >/dev/null 2>&1")
                  .c_str());
  const std::string report = deliverytest::ReadFile(folder.Path + "/report");
  const std::string message = deliverytest::ReadFile(folder.Path + "/message");
  ASSERT_FALSE(report.empty()) << "the mail program never started";
  EXPECT_EQ(report.rfind("DeroroLog 6.1.04\r\n", 0), 0u);
  EXPECT_EQ(message.rfind("Nitrat \xC3\xBC" "ber dem Grenzwert", 0), 0u);
  for (const std::string& text : {report, message}) {
    EXPECT_LE(text.size(), 32u * 1024);
    const size_t note = text.rfind("\r\n[Cut here: the whole text holds ");
    ASSERT_NE(note, std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 8), " bytes.]");
    // Cut between characters, never inside one.
    size_t lead = note;
    while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
    const auto first = static_cast<unsigned char>(text[lead - 1]);
    const size_t length = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
    EXPECT_EQ(note - (lead - 1), length);
  }
}

// A sending thread ends the program when the repeat rule fires, or when
// the user asked to terminate in the dialog, once its delivery is done.
TEST(DeliveryDeathTest, ASendingThreadEndsTheProgramWhenThatWasRequested) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool byRepeatRule : {true, false}) {
    SCOPED_TRACE(byRepeatRule);
    TWorld world;
    world.Options.SetSendFlags(0x0080);
    auto handling = std::make_unique<THandling>(world);
    if (byRepeatRule) {
      handling->Options.SetRepeatAction(1);
      handling->Options.SetRepeatCount(10);
      handling->Options.SetRepeatMinutes(1);
      for (int i = 0; i < 10; ++i) handling->Times.push_back(FloatToDotText(46000.5 + i / 86400.0));
    } else {
      handling->Dialog.TerminateRequested = true;
      handling->Options.RequestAction(1);
    }
    EXPECT_EXIT(
        {
          TReportDelivery delivery;
          delivery.SendReport(handling->Context);
          handling.reset();
          delivery.WaitForSending();
          std::exit(0);
        },
        testing::ExitedWithCode(1), "");
  }
}

// Direct delivery always talks to port 25 of each recipient's mail
// exchanger. The test takes that port, and port 53 for the DNS server, in a
// private network namespace: the test program runs this test again under
// `unshare -rn`, where dnsmasq names the exchangers and the test's SMTP
// server receives the mails.
TEST(Delivery, DirectDeliveryReachesEachRecipientsMailExchanger) {
  const std::string dnsmasq = std::filesystem::exists("/usr/sbin/dnsmasq") ? "/usr/sbin/dnsmasq" : "dnsmasq";
  if (!std::getenv("QUILL_PRIVATE_NETWORK")) {
    if (!std::filesystem::exists(dnsmasq) && !deliverytest::HaveTool("dnsmasq")) GTEST_SKIP() << "dnsmasq is not installed";
    if (!deliverytest::HaveTool("unzip")) GTEST_SKIP() << "unzip is not installed";
    if (std::system("unshare -rn true > /dev/null 2>&1") != 0) GTEST_SKIP() << "no private network namespace here";
    deliverytest::TTempFolder folder;
    const std::string output = folder.Path + "/inside.txt";
    // unshare would read /proc/self/exe as itself: name the program.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe");
    const std::string command = "QUILL_PRIVATE_NETWORK=1 unshare -rn '" + program +
                                "' --gtest_filter=Delivery.DirectDeliveryReachesEachRecipientsMailExchanger > '" +
                                output + "' 2>&1";
    const int status = std::system(command.c_str());
    const std::string inside = deliverytest::ReadFile(output);
    EXPECT_EQ(status, 0) << inside;
    EXPECT_NE(inside.find("[  PASSED  ] 1 test"), std::string::npos) << inside;
    return;
  }
  ASSERT_TRUE(LoopbackUp());
  deliverytest::TChild dns({dnsmasq, "--no-daemon", "--conf-file=/dev/null", "--port=53", "--listen-address=127.0.0.1",
                            "--bind-interfaces", "--no-resolv", "--no-hosts", "--user=root",
                            "--mx-host=example.org,localhost,10", "--mx-host=example.net,localhost,10"});
  ASSERT_GT(dns.Pid, 0);
  struct TSession {
    std::vector<std::string> Commands;
    std::string Mail;
  };
  std::vector<TSession> sessions(2);
  std::atomic<size_t> served{0};
  TLoopbackServer smtp(
      [&](TConnection& c) {
        TSession& session = sessions[served++ % 2];
        c.Write("220 mx ready\r\n");
        std::string line;
        while (c.ReadLine(line)) {
          session.Commands.push_back(line.substr(0, 4));
          if (line == "DATA") {
            c.Write("354 go\r\n");
            while (c.ReadLine(line) && line != ".") session.Mail += line + "\r\n";
            c.Write("250 queued\r\n");
            return;
          }
          c.Write("250 OK\r\n");
        }
      },
      2, 25);
  ASSERT_TRUE(smtp.Bound);
  SetDnsServersForTesting({"127.0.0.1"});
  // dnsmasq needs a moment to listen, long on a loaded machine; it is
  // asked again while it runs.
  std::string exchanger;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (exchanger.empty() && dns.Running() && std::chrono::steady_clock::now() < limit) {
    try {
      exchanger = ResolveMX("postmaster@example.org", 300);
    } catch (const EDeroroSocketError&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ASSERT_EQ(exchanger, "localhost");

  TWorld world;
  world.Options.SetMailMode(3);
  world.Options.SetMailRecipients("support@example.org, qa@example.net;");
  // Direct delivery never uses the configured server nor its login.
  world.Options.SetMailServer("192.0.2.1");
  world.Options.SetMailServerPort(2525);
  world.Options.SetMailServerUser("jane");
  world.Options.SetMailServerPassword("secret");
  world.Options.SetSendFlags(0x0002);
  std::string data(200000, '\0');
  std::mt19937 random(7);
  for (char& c : data) c = static_cast<char>(random());
  const std::string file = world.Folder.Path + "/samples.bin";
  deliverytest::WriteFile(file, data);
  world.Context.AttachedFiles = {file};
  TReportDelivery delivery;
  const bool sent = delivery.Deliver(world.Context);
  SetDnsServersForTesting({});
  ASSERT_TRUE(sent) << LastError().Text;
  ASSERT_EQ(served.load(), 2u);
  const std::vector<std::string> dialogue{"HELO", "RSET", "MAIL", "RCPT", "DATA"};
  const char* recipients[] = {"support@example.org", "qa@example.net"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(recipients[i]);
    EXPECT_EQ(sessions[i].Commands, dialogue);
    EXPECT_NE(sessions[i].Mail.find("To: <" + std::string(recipients[i]) + ">\r\n"), std::string::npos);
    const std::string zip = world.Folder.Path + "/received" + std::to_string(i) + ".zip";
    deliverytest::WriteFile(zip, MailAttachment(sessions[i].Mail));
    EXPECT_EQ(std::system(("unzip -tq '" + zip + "' > /dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("unzip -o -q '" + zip + "' samples.bin -d '" + world.Folder.Path + "/out" +
                           std::to_string(i) + "'").c_str()), 0);
    EXPECT_EQ(deliverytest::ReadFile(world.Folder.Path + "/out" + std::to_string(i) + "/samples.bin"), data);
  }
  EXPECT_EQ(world.Display.Messages, std::vector<std::string>{"Information.|The message was sent successfully."});
}

namespace {

// The world's report with an "Attached Files" section naming data as the
// log keeps it before the send: ticked, "attached"; logged.
void LogReportWithDataFile(TWorld& world, const std::string& data) {
  deliverytest::WriteFile(data, "Site,Date,Nitrate\r\nWell 7,2020-01-10,3.14\r\n");
  world.Context.OfferedFiles = {{data, TAttachmentState::Present, 44, true}};
  world.Context.AttachedFiles = {data};
  TReportTexts texts;
  texts.ReportHeaderText = "Application:\r\n------------\r\n  1.1 Start Date : today\r\n";
  texts.BugReportText = texts.ReportHeaderText +
                        "\r\nException: Access violation\r\nCall Stack Information:\r\n-------\r\n|Address |\r\n";
  AddReportSection(texts, AttachedFilesSectionTitle, AttachedFilesReportFields(world.Context.OfferedFiles, true));
  world.Record.ReportText = texts.BugReportText;
  world.Log->OpenSharedLog();
  world.Log->SharedLogFile->AddReport(world.Record.ReportText, 10);
  world.Log->SharedLogFile->Save();
  world.Log->CloseSharedLog();
}

}  // namespace

// A send that failed (the server refused the mail, the upload got 500, the
// mail program ended with 4) sent no file: the log, which said the ticked
// data file was attached, says it was not sent. A send that went keeps
// "attached".
TEST(Delivery, AFailedSendLeavesTheLogSayingTheFilesWereNotSent) {
  deliverytest::TFakeTools tools;
  TLoopbackServer smtp(
      [](TConnection& c) { dialogstest::TakeMailThen(c, [](TConnection& end) { end.Write("550 5.7.1 rejected\r\n"); }); },
      1);
  THttpStub web([](const THttpRequest&) { return Answer(500, "Internal Server Error", ""); }, 1);
  tools.ExitCode("xdg-email", 4);
  struct TCase {
    const char* Name;
    uint8_t MailMode, WebMode;
    bool Sent;
  };
  for (const TCase& c : {TCase{"SMTP 550", 2, 0, false}, TCase{"HTTP 500", 0, 1, false},
                         TCase{"mail program exit 4", 1, 0, false}, TCase{"sent", 0, 1, true}}) {
    SCOPED_TRACE(c.Name);
    TWorld world;
    world.Options.SetMailMode(c.MailMode);
    world.Options.SetWebMode(c.WebMode);
    world.Options.SetMailServerPort(static_cast<int16_t>(smtp.Port));
    world.Options.SetUploadAddress("http://127.0.0.1/upload.php");
    THttpStub ok([](const THttpRequest&) { return Answer(200, "OK", ""); }, 1);
    world.Options.SetUploadPort(c.Sent ? ok.Server.Port : web.Server.Port);
    const std::string data = world.Folder.Path + "/nitrate.csv";
    LogReportWithDataFile(world, data);
    {
      TReportDelivery delivery;
      EXPECT_EQ(delivery.Deliver(world.Context), c.Sent);
    }
    const std::string log = deliverytest::ReadFile(world.Log->SharedLogFileName);
    EXPECT_EQ(log.find(data + ": 44 bytes, attached") != std::string::npos, c.Sent) << log;
    EXPECT_EQ(log.find(data + ": 44 bytes, not sent (the send failed)") != std::string::npos, !c.Sent) << log;
    EXPECT_EQ(log.find("Exception: Access violation"), log.rfind("Exception: Access violation")) << "two reports";
    EXPECT_NE(log.find("Exception: Access violation"), std::string::npos);
  }
}

// Cancel in the send window, against a server that takes the mail and never
// confirms it: the send stops at once (not after the 10 minutes the
// server's answer is allowed), nothing is retried or sent on by web, the
// user is told it was not sent and where the report is, and the log keeps
// it, saying the data file was not sent.
TEST(Delivery, CancelInTheSendWindowStopsASendTheServerNeverConfirms) {
  std::atomic<bool> dataEnded{false}, closed{false};
  TLoopbackServer smtp([&](TConnection& c) {
    dialogstest::TakeMailThen(c, [&](TConnection& end) { dialogstest::NeverConfirm(end, dataEnded, closed); });
  });
  std::atomic<int> uploads{0};
  THttpStub web([&](const THttpRequest&) {
    ++uploads;
    return Answer(200, "OK", "");
  }, 1);
  struct TCancelView : TView {
    bool CancelRequested() override { return Flag->load(); }
    std::atomic<bool>* Flag = nullptr;
  } view;
  view.Flag = &dataEnded;  // the user cancels once the server holds the mail
  TWorld world;
  world.Display.View = &view;
  world.Options.SetMailMode(2);
  world.Options.SetWebMode(1);
  world.Options.SetSendFlags(0x01);
  world.Options.SetMailServerPort(static_cast<int16_t>(smtp.Port));
  world.Options.SetUploadAddress("http://127.0.0.1/upload.php");
  world.Options.SetUploadPort(web.Server.Port);
  int retries = 0;
  world.Events.ErrorNotify = [&](TDeroroActionType) { return ++retries < 3; };
  const std::string data = world.Folder.Path + "/nitrate.csv";
  LogReportWithDataFile(world, data);
  const auto start = std::chrono::steady_clock::now();
  {
    TReportDelivery delivery;
    EXPECT_FALSE(delivery.Deliver(world.Context));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(dataEnded.load());
  for (int i = 0; i < 100 && !closed; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(closed.load()) << "the connection was left open";
  EXPECT_EQ(retries, 0);
  EXPECT_EQ(uploads.load(), 0);
  EXPECT_GE(view.Closed, 1);
  ASSERT_EQ(world.Display.Messages.size(), 1u);
  EXPECT_EQ(world.Display.Messages[0],
            "Error.|Sorry, sending the message didn't work.\r\n\r\nSMTP: sending was cancelled; the report was not "
            "sent.\r\n\r\nThe report is kept in:\r\n" +
                world.Log->SharedLogFileName + "|error");
  const std::string log = deliverytest::ReadFile(world.Log->SharedLogFileName);
  EXPECT_NE(log.find(data + ": 44 bytes, not sent (the send failed)"), std::string::npos) << log;
}
