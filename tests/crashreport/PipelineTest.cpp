// The handling pipeline as the dialogs and the events see it: what the
// dialog host is handed (the exception counter, the threads with their
// facts, the dialog to show), the filters and their dialog map, the order
// of the events, a notify handler that stops the handling, the threads the
// options pause, and a library that reports through the program's exported
// entries.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DeroroLog.h"
#include "ExceptionLog.h"
#include "capture/ThreadContext.h"
#include "PipelineServices.h"
#include "report/AddressLookup.h"
#include "snapshot/CallStack.h"
#include "snapshot/Modules.h"
#include "ui/CrashDialogData.h"
#include "ui/ModuleOptions.h"
#include "delivery/LogFile.h"
#include "delivery/LogManager.h"
#include "report/EmbeddedData.h"
#include "report/GeneralRoutines.h"

namespace {

using namespace crashreport;

pid_t Tid() { return pid_t(syscall(SYS_gettid)); }

// What happened during one handling, in order.
std::vector<std::string> Events;
pid_t MainTid = 0;

class TRecordingHost : public TDialogHost {
public:
  int Shows = 0;
  int Counter = -1;
  std::vector<TThreadFacts> Threads;
  std::vector<TDialogRow> Rows;
  std::string Report;
  pid_t RaisingThread = 0;

  void ShowDialog(TPipelineContext& c, bool firstCall) override {
    Events.push_back("dialog " + std::to_string(c.Dialog->DialogKindInForce) + (firstCall ? " first" : ""));
    ++Shows;
    Counter = c.ExceptionCounter;
    Threads = c.Threads;
    RaisingThread = c.Record->ThreadId;
    Rows = CallStackRows(*c.Record->CallStack, c.Threads, c.Record->ThreadId, *c.Options);
    Report = c.Texts->BugReportText;
    c.Dialog->DialogKindInForce = dkNone;
  }
  void ShowReproduceRequest(TPipelineContext&) override {}
  void TakeScreenshot(TPipelineContext&) override { Events.push_back("screenshot"); }
  void SaveScreenshot(TPipelineContext&, const std::string&) override {}
  void ReleaseScreenshot() override {}
};

__attribute__((noinline)) void ThrowFailure() { throw std::runtime_error("The pipeline's failure"); }

// Reports a caught exception as a framework handler does; the result says
// whether the standard handler should run too.
bool ReportCaught() {
  try {
    ThrowFailure();
  } catch (...) {
    return DeroroLog_HandleCurrentException(1);
  }
  return false;
}

class Pipeline : public ::testing::Test {
protected:
  void SetUp() override {
    Log = std::filesystem::path(::testing::TempDir()) / ("CrashPipeline-" + std::to_string(::getpid()) + ".dlf");
    std::filesystem::remove(Log);
    TDeroroModuleOptions& o = CurrentDeroroLogOptions();
    o.SetLogPath(Log.string());
    o.SetWriteLogFile(true);
    o.SetLogFlags(o.LogFlags() & ~uint8_t(0x01));  // every report is logged, duplicates too
    o.SetDialogKind(dkShortDialog);
    o.SetMailMode(0);
    o.SetWebMode(0);
    o.SetApplyFilters(false);
    o.Filters().Clear();
    Events.clear();
    auto& handlers = DeroroLogGlobalHandlers();
    handlers.ExceptionNotify = [](TObject*, const void*, bool&) {
      Events.push_back(Tid() == MainTid ? "notify" : "notify in another thread");
    };
    handlers.ExceptionActionNotify = [](TObject*, const void*, int action, bool&) {
      Events.push_back("action " + std::to_string(action));
    };
    SetDialogHost(&Host);
  }
  void TearDown() override {
    SetDialogHost(nullptr);
    DeroroLogGlobalHandlers() = {};
    std::filesystem::remove(Log);
  }

  std::filesystem::path Log;
  TRecordingHost Host;
};

TEST_F(Pipeline, TheDialogsGetTheExceptionCounterAndTheThreadsAsTheReportNamesThem) {
  // A thread with a name of its own, waiting while the reports are made.
  std::atomic<pid_t> workerTid{0};
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    pthread_setname_np(pthread_self(), "PipeWorker");
    workerTid.store(Tid());
    while (!stop.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  });
  while (workerTid.load() == 0) std::this_thread::yield();

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int before = ExceptionCounter();
    EXPECT_FALSE(ReportCaught());
    ASSERT_EQ(Host.Shows, round + 1);
    EXPECT_EQ(Host.Counter, before + 1);
    EXPECT_EQ(ExceptionCounter(), before + 1);
  }
  stop.store(true);
  worker.join();

  // The raising thread first, then the others.
  ASSERT_GE(Host.Threads.size(), 2u);
  EXPECT_EQ(Host.Threads[0].ThreadId, Host.RaisingThread);
  EXPECT_EQ(Host.Threads[0].ThreadId, Tid());
  EXPECT_TRUE(Host.Threads[0].Main);
  // The threads run at the test's own priority: "Normal", unless the test
  // itself was started with nice.
  const std::string ownPriority = PriorityText(PriorityClassOf(getpriority(PRIO_PROCESS, 0), false));
  EXPECT_EQ(Host.Threads[0].PriorityText, ownPriority);
  const TThreadFacts* workerFacts = nullptr;
  for (const TThreadFacts& t : Host.Threads)
    if (t.ThreadId == workerTid.load()) workerFacts = &t;
  ASSERT_NE(workerFacts, nullptr);
  EXPECT_EQ(workerFacts->Name, "PipeWorker");
  EXPECT_FALSE(workerFacts->Main);
  EXPECT_EQ(workerFacts->PriorityText, ownPriority);

  // Every thread header of the Call Stack page is the report's own.
  int headers = 0;
  bool workerHeader = false;
  for (const TDialogRow& row : Host.Rows) {
    if (!row.GroupHeader) continue;
    ++headers;
    EXPECT_EQ(row.HeaderText.find("??"), std::string::npos) << row.HeaderText;
    EXPECT_NE(Host.Report.find(row.HeaderText), std::string::npos) << row.HeaderText;
    workerHeader |= row.HeaderText.find("=" + std::to_string(workerTid.load()) + ";") != std::string::npos &&
                    row.HeaderText.find("(PipeWorker)") != std::string::npos;
  }
  EXPECT_GE(headers, 2);
  EXPECT_TRUE(workerHeader);
}

TEST_F(Pipeline, TheEventsComeInTheirOrderInTheRaisingThread) {
  EXPECT_FALSE(ReportCaught());
  const std::vector<std::string> expected{"notify",   "screenshot", "action 0", "dialog 2 first",
                                          "action 1", "action 2",   "action 3"};
  EXPECT_EQ(Events, expected);
}

TEST_F(Pipeline, ANotifyHandlerThatClearsHandledStopsTheHandlingBeforeTheCount) {
  DeroroLogGlobalHandlers().ExceptionNotify = [](TObject*, const void*, bool& handled) {
    Events.push_back("notify");
    handled = false;
  };
  const int before = ExceptionCounter();
  EXPECT_TRUE(ReportCaught());  // the standard handler runs instead
  EXPECT_EQ(Events, std::vector<std::string>{"notify"});
  EXPECT_EQ(ExceptionCounter(), before);
  EXPECT_FALSE(std::filesystem::exists(Log));
}

TEST_F(Pipeline, FiltersChooseTheHandlerAndTheDialog) {
  struct TCase {
    const char* ClassName;
    uint8_t Kind, Handling, Dialog;
    bool Result;
    int Shows;
    const char* Shown;  // the dialog handed to the host, or ""
  };
  const TCase cases[] = {
      // The filter's dialog: none, the options' (2), message box, short, detailed.
      {"std::runtime_error", 0, 2, 0, false, 0, ""},
      {"std::runtime_error", 0, 2, 1, false, 1, "dialog 2 first"},
      {"std::runtime_error", 0, 2, 2, false, 1, "dialog 1 first"},
      {"std::runtime_error", 0, 2, 3, false, 1, "dialog 2 first"},
      {"std::runtime_error", 0, 2, 4, false, 1, "dialog 3 first"},
      // A base class matches; handling 1 leaves it to the standard handler,
      // 0 to nobody.
      {"std::exception", 0, 2, 4, false, 1, "dialog 3 first"},
      {"std::exception", 0, 1, 4, true, 0, ""},
      {"std::exception", 0, 0, 4, false, 0, ""},
      // No match: another class, or a filter of handled exceptions only (a
      // caught exception reported by a framework handler is unhandled here).
      {"std::logic_error", 0, 0, 4, false, 1, "dialog 2 first"},
      {"std::runtime_error", 1, 0, 4, false, 1, "dialog 2 first"},
  };
  TDeroroModuleOptions& o = CurrentDeroroLogOptions();
  o.SetApplyFilters(true);
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.ClassName) + " kind " + std::to_string(c.Kind) + " handling " +
                 std::to_string(c.Handling) + " dialog " + std::to_string(c.Dialog));
    o.Filters().Clear();
    TDeroroExceptionFilter filter;
    filter.FilterClassName = c.ClassName;
    filter.FilterKind = c.Kind;
    filter.FilterHandling = c.Handling;
    filter.FilterDialog = c.Dialog;
    o.Filters().Add(filter);
    Events.clear();
    Host.Shows = 0;
    EXPECT_EQ(ReportCaught(), c.Result);
    EXPECT_EQ(Host.Shows, c.Shows);
    std::string shown;
    for (const std::string& e : Events)
      if (e.rfind("dialog", 0) == 0) shown = e;
    EXPECT_EQ(shown, c.Shown);
  }
}


// A thread that counts while it runs.
class TCountingThread {
public:
  TCountingThread()
      : Worker([this] {
          Tid.store(::Tid());
          while (!Stop.load()) Count.fetch_add(1);
        }) {
    while (Tid.load() == 0) std::this_thread::yield();
  }
  ~TCountingThread() {
    Stop.store(true);
    Worker.join();
  }
  // Whether the count moves within the time.
  bool Moves(int milliseconds = 60) const {
    const long before = Count.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return Count.load() != before;
  }
  std::atomic<pid_t> Tid{0};
  std::atomic<long> Count{0};
  std::atomic<bool> Stop{false};
  std::thread Worker;
};

TEST_F(Pipeline, TheThreadsTheOptionsPauseStandStillToTheEndOfTheHandlingHoweverItEnds) {
  struct TCase {
    const char* Name;
    uint16_t Behaviour;
    bool Paused;   // the other thread stands still while the events run
    int Ending;    // 0 to its end, 1 a notify handler clears Handled, 2 a fault in the dialog
  };
  const TCase cases[] = {
      {"options pause nothing", 0x00, false, 0},
      {"framework threads only", 0x01 | 0x02, false, 0},
      {"other threads", 0x04, true, 0},
      {"other threads, Handled cleared", 0x04, true, 1},
      {"other threads, a fault in the dialog", 0x04, true, 2},
  };
  TCountingThread counting;
  static TCountingThread* Counting = nullptr;
  static std::atomic<int> MovedInNotify{-1}, MovedInDialog{-1};
  static int Ending = 0;
  Counting = &counting;
  class TPausingHost : public TRecordingHost {
  public:
    void ShowDialog(TPipelineContext& c, bool firstCall) override {
      MovedInDialog.store(Counting->Moves());
      if (Ending == 2) std::raise(SIGSEGV);
      TRecordingHost::ShowDialog(c, firstCall);
    }
  } host;
  SetDialogHost(&host);
  DeroroLogGlobalHandlers().ExceptionNotify = [](TObject*, const void*, bool& handled) {
    MovedInNotify.store(Counting->Moves());
    if (Ending == 1) handled = false;
  };
  TDeroroModuleOptions& o = CurrentDeroroLogOptions();
  const uint16_t behaviour = o.BehaviourFlags();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    o.SetBehaviourFlags(uint16_t((behaviour & ~0x07) | c.Behaviour));
    Ending = c.Ending;
    MovedInNotify.store(-1);
    MovedInDialog.store(-1);
    ReportCaught();
    EXPECT_EQ(MovedInNotify.load(), c.Paused ? 0 : 1);
    if (c.Ending != 1) {
      EXPECT_EQ(MovedInDialog.load(), c.Paused ? 0 : 1);
    }
    // Released when the handling is over, however it ended.
    EXPECT_TRUE(counting.Moves(200));
    EXPECT_FALSE(IsThreadParked(counting.Tid.load()));
  }
  o.SetBehaviourFlags(behaviour);
}

// "  2.5 Type          : value" of a report.
std::string Field(const std::string& report, const std::string& number) {
  const size_t at = report.find("\n  " + number + " ");
  if (at == std::string::npos) return "<missing>";
  const size_t colon = report.find(": ", at);
  return report.substr(colon + 2, report.find_first_of("\r\n", colon) - colon - 2);
}

TEST_F(Pipeline, ALibraryReportsThroughTheProgramsExportedEntries) {
  void* library = dlopen(QUILL_EXPORTS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* entry : {"LibraryReportThroughManager", "LibraryReportCurrent"}) {
    SCOPED_TRACE(entry);
    auto report = reinterpret_cast<int (*)()>(dlsym(library, entry));
    ASSERT_NE(report, nullptr);
    const int before = ExceptionCounter();
    Events.clear();
    EXPECT_EQ(report(), 0);  // handled here: the library's own handler stays out
    EXPECT_EQ(ExceptionCounter(), before + 1);
    EXPECT_EQ(Events.front(), "notify");  // the events run in the library's calling thread
    const std::string text = LastReportText();
    EXPECT_EQ(Field(text, "2.5"), "std::runtime_error");
    EXPECT_EQ(Field(text, "2.6"), "Thrown in a library.");
    EXPECT_EQ(Field(text, "2.3"), std::filesystem::path(QUILL_EXPORTS_LIBRARY).filename().string());
    // The exception thread's first row is the library's throwing function.
    const size_t thread = text.find("|*Exception Thread:");
    ASSERT_NE(thread, std::string::npos);
    const size_t row = text.find("\n|", text.find("\n|", thread) + 1);
    EXPECT_NE(text.substr(row, text.find('\n', row + 1) - row).find("LibraryThrow"), std::string::npos)
        << text.substr(thread, 800);
  }
  dlclose(library);
}


// Runs procedure in a thread whose stack is new, zeroed memory.
void RunOnFreshStack(int (*procedure)()) {
  constexpr size_t Size = 1 << 20;
  void* stack = mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(stack, MAP_FAILED);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstack(&attributes, stack, Size);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* p) -> void* {
                  reinterpret_cast<int (*)()>(p)();
                  return nullptr;
                },
                reinterpret_cast<void*>(procedure)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  munmap(stack, Size);
}

// The ID: the same failure in the same procedure keeps its ID when lines
// above the procedure move (a copy of the library with lines added above),
// and gets another when the failing line moves within its procedure.
TEST_F(Pipeline, TheIdKeepsWhenLinesAboveTheProcedureMoveAndChangesWhenTheFailingLineMoves) {
  struct TCase {
    const char* Library;
    bool SameId;
  };
  const TCase cases[] = {{QUILL_EXPORTS_LIBRARY, true}, {QUILL_EXPORTS_LIBRARY_SHIFTED, true},
                         {QUILL_EXPORTS_LIBRARY_MOVED_LINE, false}};
  std::string first;
  // All stay loaded to the end, each at an address of its own.
  std::vector<void*> libraries;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Library);
    void* library = dlopen(c.Library, RTLD_NOW | RTLD_LOCAL);
    libraries.push_back(library);
    ASSERT_NE(library, nullptr) << dlerror();
    auto report = reinterpret_cast<int (*)()>(dlsym(library, "LibraryReportCurrent"));
    ASSERT_NE(report, nullptr);
    // On a stack of its own: the scan for return addresses finds no words
    // left over from earlier calls.
    RunOnFreshStack(report);
    const std::string id = LastExceptionId();
    if (LastReportText().find("|ExportsLibrary.cpp") == std::string::npos)
      GTEST_SKIP() << "no line data for the library in this build";
    EXPECT_EQ(id.size(), 4u);
    if (first.empty()) first = id;
    EXPECT_EQ(id == first, c.SameId) << id << " " << first;
  }
  for (void* library : libraries)
    if (library) dlclose(library);
}

TEST_F(Pipeline, AConfiguredTextExpandsTheModuleVariables) {
  TDeroroModuleOptions& o = CurrentDeroroLogOptions();
  TDeroroModuleInfo* program = ModulesList().FindModuleRecord(CurrentModule());
  ASSERT_NE(program, nullptr);
  const std::string title = o.RawText(37), description = program->FileDescription, version = program->FileVersion;
  program->FileDescription = "Pipeline tests";
  program->FileVersion = "1.2";
  o.SetText(37, "Application %_MainModuleName% [%_MainModuleDesc%|%_MainModuleVer%] [%_ExceptModuleDesc%]");
  ReportCaught();  // the throw is in this program
  o.SetText(37, title);
  program->FileDescription = description;
  program->FileVersion = version;
  EXPECT_NE(LastReportText().find("Application CrashPipelineTest [Pipeline tests|1.2] [Pipeline tests]:"),
            std::string::npos)
      << LastReportText().substr(0, 600);
}

// LogFlags 0x04: a log whose last report names another version of the
// program (field 1.3) is deleted before the new report is logged.
TEST_F(Pipeline, ALogOfAnotherProgramVersionIsDeletedWhenAsked) {
  struct TCase {
    const char* Version;  // written into the first report's field 1.3
    bool Flag;
    int Reports;          // in the log after the second report
  };
  TDeroroModuleOptions& o = CurrentDeroroLogOptions();
  const uint8_t flags = o.LogFlags();
  for (const TCase& c : {TCase{"0.9", true, 1}, TCase{"", true, 2}, TCase{"0.9", false, 2}}) {
    SCOPED_TRACE(std::string(c.Version) + (c.Flag ? " flag" : ""));
    std::filesystem::remove(Log);
    o.SetLogFlags(flags & ~uint8_t(0x04));
    ReportCaught();
    std::string text = ReadTextFile(Log.string());
    const std::string field = "  1.3 Version Number  : ";
    const size_t at = text.find(field);
    ASSERT_NE(at, std::string::npos) << text.substr(0, 400);
    text.insert(at + field.size(), c.Version);
    std::ofstream(Log, std::ios::binary | std::ios::trunc) << text;
    o.SetLogFlags(c.Flag ? flags | 0x04 : flags & ~uint8_t(0x04));
    ReportCaught();
    const TLogFile log(Log.string(), true);
    EXPECT_EQ(log.ReportCount(), c.Reports);
    EXPECT_EQ(TrimBlanks(log.ReadField("1.3", log.ReportCount() - 1)), "");
  }
  o.SetLogFlags(flags);
}

// A library's record is made again when its file was changed in place; a
// new file put in its place is not the loaded one, and the record stays.
TEST_F(Pipeline, TheRecordOfALibraryChangedOnDiskIsMadeAgain) {
  const std::filesystem::path copy =
      std::filesystem::path(::testing::TempDir()) / ("CrashPipelineLib-" + std::to_string(::getpid()) + ".so");
  std::filesystem::copy_file(QUILL_EXPORTS_LIBRARY, copy, std::filesystem::copy_options::overwrite_existing);
  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  Dl_info info{};
  ASSERT_NE(dladdr(dlsym(library, "LibraryReportCurrent"), &info), 0);
  const auto base = reinterpret_cast<TModuleHandle>(info.dli_fbase);
  const TDeroroModuleInfo* first = ModulesList().FindModuleRecord(base);
  ASSERT_NE(first, nullptr);
  auto later = [&](int seconds) {
    std::filesystem::last_write_time(copy, std::filesystem::last_write_time(copy) + std::chrono::seconds(seconds));
  };
  auto report = reinterpret_cast<int (*)()>(dlsym(library, "LibraryReportCurrent"));
  // Changed in place: the loaded file itself. The next handling drops the
  // record on its own.
  later(10);
  EXPECT_EQ(report(), 0);
  const TDeroroModuleInfo* second = ModulesList().FindModuleRecord(base);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->LastModified, FileDate(copy.string()));
  // Replaced by another file: the loaded one is still the old.
  const std::filesystem::path other = copy.string() + ".new";
  std::filesystem::copy_file(QUILL_EXPORTS_LIBRARY, other, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::rename(other, copy);
  later(20);
  ModulesList().DropChangedModules(CurrentModule());
  EXPECT_EQ(ModulesList().FindModuleRecord(base), second);
  // A report still runs with the records made again.
  EXPECT_EQ(report(), 0);
  dlclose(library);
  std::filesystem::remove(copy);
}

// The end of every catch passes the reporter's hook. With handled
// exceptions not reported (BehaviourFlags 0x100 off) it takes no lock of
// the modules list: a handling that parks a thread inside it while the
// list is needed would stall. Here the list is held by a record being made
// (its pass phrase asked for) while another thread ends a catch.
TEST_F(Pipeline, TheEndOfACatchTakesNoListLockWhenHandledExceptionsAreNotReported) {
  TDeroroModuleOptions& o = CurrentDeroroLogOptions();
  const uint16_t behaviour = o.BehaviourFlags();
  o.SetBehaviourFlags(uint16_t(behaviour & ~0x100));
  static std::atomic<bool> asked{false}, release{false};
  asked.store(false);
  release.store(false);
  SetPasswordRequest([](const std::string&) {
    asked.store(true);
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return std::string();
  });
  void* library = dlopen(QUILL_DATA_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  std::thread holder([library] { ModulesList().FindModuleRecordByAddress(dlsym(library, "LibraryReportCurrent")); });
  for (int i = 0; i < 500 && !asked.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(asked.load());
  std::atomic<bool> ended{false};
  std::thread catcher([&ended] {
    try {
      ThrowFailure();
    } catch (const std::exception&) {
    }
    ended.store(true);
  });
  for (int i = 0; i < 200 && !ended.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(ended.load());
  release.store(true);
  holder.join();
  catcher.join();
  SetPasswordRequest(nullptr);
  dlclose(library);
  o.SetBehaviourFlags(behaviour);
}

// Regression: a library loaded where an unloaded one had been was located
// by the first one's lines (the module records were found by address only;
// later, when any lookup came between the unloading and the loading).
TEST_F(Pipeline, ALibraryLoadedWhereAnUnloadedOneWasShowsItsOwnLines) {
  const char* files[] = {QUILL_EXPORTS_LIBRARY, QUILL_EXPORTS_LIBRARY_SHIFTED};
  uintptr_t bases[2] = {};
  unsigned lines[2] = {};
  for (int i = 0; i < 2; ++i) {
    void* library = dlopen(files[i], RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    void* procedure = dlsym(library, "_Z12LibraryThrowv");
    ASSERT_NE(procedure, nullptr);
    Dl_info info{};
    ASSERT_NE(dladdr(procedure, &info), 0);
    bases[i] = reinterpret_cast<uintptr_t>(info.dli_fbase);
    TDeroroStackEntry entry;
    LocateAddressWithExternalRetry(reinterpret_cast<uintptr_t>(procedure) + 4, entry);
    lines[i] = entry.Kind == ekLine ? entry.LineNumber : 0;
    dlclose(library);
    // A lookup while nothing is loaded there must not keep the record.
    ModulesList().FindModuleRecord(CurrentModule());
  }
  if (lines[0] == 0) GTEST_SKIP() << "no line data for the library in this build";
  if (bases[0] != bases[1]) GTEST_SKIP() << "the second library was loaded at another address";
  // The copy has three lines more above the procedure.
  EXPECT_EQ(lines[1], lines[0] + 3);
}

}  // namespace

int main(int argc, char** argv) {
  crashreport::MarkMainStarted();
  // A window program: its output is the dialogs.
  crashreport::SetWindowProgram(true);
  // The test program carries no embedded data: the reporter is started by hand.
  crashreport::ExceptionLogInit(true);
  MainTid = Tid();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

namespace {

// A dialog host that looks at the log while its dialog is "up", then
// answers as the user would have: the address typed, the screenshot kept
// or left out, Send; or it fails without an answer.
class TLookingHost : public TRecordingHost {
public:
  std::filesystem::path LogFile;
  std::string LogWhileShown;
  bool Fails = false, Screenshot = true;
  int Saved = 0;
  void ShowDialog(TPipelineContext& c, bool firstCall) override {
    TRecordingHost::ShowDialog(c, firstCall);
    LogWhileShown = ReadTextFile(LogFile.string());
    if (Fails) throw std::runtime_error("the helper ended");
    c.Texts->BugReportText += "\r\nThe user's note";
    c.Dialog->SendWanted = true;
    c.Dialog->ScreenshotWanted = Screenshot;
  }
  void SaveScreenshot(TPipelineContext&, const std::string&) override { ++Saved; }
};

class TCountingSender : public TReportSender {
public:
  int Sent = 0;
  std::string Screenshot;
  void SendReport(TPipelineContext& c) override {
    ++Sent;
    Screenshot = c.Log->ScreenshotFileName();
  }
  void ApplyRepeatRule(TPipelineContext&) override {}
};

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

// The report is in the log while the dialog is up (a logout then loses
// nothing); after it the log holds it once, with what the dialog added,
// unless the saving event says not to keep it.
TEST_F(Pipeline, TheLogHoldsTheReportWhileTheDialogIsUpAndOnceAfterIt) {
  TLookingHost host;
  host.LogFile = Log;
  SetDialogHost(&host);
  struct TCase {
    bool Keep;  // the answer of the action-2 handler
  };
  for (const TCase& c : {TCase{true}, TCase{false}}) {
    SCOPED_TRACE(c.Keep);
    std::filesystem::remove(Log);
    DeroroLogGlobalHandlers().ExceptionActionNotify = [keep = c.Keep](TObject*, const void*, int action, bool& execute) {
      if (action == atSavingBugReport) execute = keep;
    };
    ReportCaught();
    EXPECT_EQ(Occurrences(host.LogWhileShown, "The pipeline's failure"), 1) << "not logged before the dialog";
    const std::string log = ReadTextFile(Log.string());
    if (c.Keep) {
      EXPECT_EQ(Occurrences(log, "The pipeline's failure"), 1);
      EXPECT_EQ(Occurrences(log, "The user's note"), 1);
    } else {
      EXPECT_EQ(log.find("The pipeline's failure"), std::string::npos);
    }
  }
  SetDialogHost(&Host);
}

// A dialog that ends without an answer sends nothing; the screenshot the
// user left out is neither saved nor named for the archive.
TEST_F(Pipeline, OnlyTheUsersAnswerSendsAndOnlyWhatTheUserKept) {
  TLookingHost host;
  host.LogFile = Log;
  TCountingSender sender;
  SetDialogHost(&host);
  SetReportSender(&sender);
  TDeroroModuleOptions& o = CurrentDeroroLogOptions();
  o.SetMailMode(2);
  const uint16_t sendFlags = o.SendFlags();
  o.SetSendFlags(sendFlags | 0x10);
  struct TCase {
    bool Fails, Screenshot;
    int Sent, Saved;
  };
  for (const TCase& c : {TCase{true, true, 0, 0}, TCase{false, false, 1, 0}, TCase{false, true, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.Fails << c.Screenshot);
    host.Fails = c.Fails;
    host.Screenshot = c.Screenshot;
    host.Saved = sender.Sent = 0;
    sender.Screenshot = "unset";
    ReportCaught();
    EXPECT_EQ(sender.Sent, c.Sent);
    EXPECT_EQ(host.Saved, c.Saved);
    if (c.Sent) {
      EXPECT_EQ(sender.Screenshot.empty(), !c.Screenshot) << sender.Screenshot;
    }
    EXPECT_NE(ReadTextFile(Log.string()).find("The pipeline's failure"), std::string::npos);
  }
  o.SetSendFlags(sendFlags);
  SetReportSender(nullptr);
  SetDialogHost(&Host);
}
