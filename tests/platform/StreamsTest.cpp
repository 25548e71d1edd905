#include "Streams.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "Exceptions.h"
#include "FileSizeLimit.h"
#include "StringList.h"
#include "TempPath.h"

TEST(Streams, MemoryStreamReadsWritesAndSeeks) {
  TMemoryStream m;
  m.WriteString("hello");
  m.SetPosition(1);
  m.WriteString("EL");
  EXPECT_EQ(m.DataString(), "hELlo");
  m.Seek(-2, TStream::soEnd);
  EXPECT_EQ(m.ReadRest(), "lo");
  char c;
  EXPECT_EQ(m.Read(&c, 1), 0);
  EXPECT_THROW(m.ReadBuffer(&c, 1), EStreamError);
}

TEST(Streams, FileRoundTripAndMissingFile) {
  const auto path = TempTestPath("streams_test.txt");
  TStringList list;
  list.Add("a");
  list.Add("b");
  list.SaveToFile(path.string());
  EXPECT_EQ(ReadFileBytes(path.string()), "a\r\nb\r\n");
  TStringList back;
  back.LoadFromFile(path.string());
  EXPECT_EQ(back.Count(), 2);
  std::filesystem::remove(path);
  EXPECT_THROW(ReadFileBytes(path.string()), EStreamError);
}

TEST(Streams, WriteFileBytesWritesWholeContentAndKeepsTheOriginalOnFailure) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quill_write_file_test_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "data.csv").string();
  std::ofstream(file) << "old";
  WriteFileBytes(file, "Record\tA\r\n1\t2\r\n");
  std::stringstream read;
  read << std::ifstream(file).rdbuf();
  EXPECT_EQ(read.str(), "Record\tA\r\n1\t2\r\n");

  EXPECT_THROW(WriteFileBytes((dir / "missing" / "x.txt").string(), "x"), EStreamError);
  if (geteuid() != 0) {  // root writes anywhere: the permission case needs a user
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(WriteFileBytes(file, "new"), EStreamError);
    fs::permissions(dir, fs::perms::owner_all);
  }
  // A write that fails midway (here at a file size limit, which binds root
  // too) leaves the original's bytes as they were: the new content goes to
  // a temporary file that is renamed into place only when complete.
  {
    const std::string before = "Site\tValue\r\nWaipa\t3\r\n";
    std::ofstream(file, std::ios::binary) << before;
    {
      const TFileSizeLimit limit(4096);
      ASSERT_TRUE(limit.IsActive());
      EXPECT_THROW(WriteFileBytes(file, std::string(100000, 'x')), EStreamError);
    }
    std::stringstream after;
    after << std::ifstream(file, std::ios::binary).rdbuf();
    EXPECT_EQ(after.str(), before);
  }
  // A target that is a folder cannot be replaced: the original stays and no
  // temporary file is left behind.
  fs::create_directories(dir / "folder.txt" / "inside");
  EXPECT_THROW(WriteFileBytes((dir / "folder.txt").string(), "x"), EStreamError);
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  // A data file reached through a symbolic link: the file it points to gets
  // the content and the link stays (the rename used to put a plain file in
  // the link's place and leave the data file as it was).
  fs::create_directories(dir / "store");
  const fs::path real = dir / "store" / "real.txt";
  std::ofstream(real) << "old";
  fs::create_symlink(fs::path("store") / "real.txt", dir / "link.txt");
  WriteFileBytes((dir / "link.txt").string(), "new");
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  std::stringstream linked;
  linked << std::ifstream(real, std::ios::binary).rdbuf();
  EXPECT_EQ(linked.str(), "new");
  fs::remove_all(dir);
}

namespace {
std::set<std::string> FileNames(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}
}  // namespace

// A save the user cancelled while its share did not answer goes on once
// the share answers again: asked whether it was stopped before it makes
// its temporary file and again before the rename, it then replaces
// nothing and leaves nothing beside the file.
TEST(Streams, AStoppedWriteReplacesNothing) {
  namespace fs = std::filesystem;
  const fs::path dir = TempTestPath("stopped_write");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string file = (dir / "data.csv").string();
  for (int stopAtCall : {1, 2}) {
    SCOPED_TRACE(stopAtCall);
    for (bool there : {true, false}) {
      if (there) WriteFileBytes(file, "theirs\n");
      else fs::remove(file);
      int calls = 0;
      EXPECT_FALSE(WriteFileBytes(file, "mine\n", [&] { return ++calls == stopAtCall; }));
      EXPECT_EQ(calls, stopAtCall);
      EXPECT_EQ(FileNames(dir), there ? std::set<std::string>{"data.csv"} : std::set<std::string>{});
      if (there) {
        EXPECT_EQ(ReadFileBytes(file), "theirs\n");
      }
    }
  }
  EXPECT_TRUE(WriteFileBytes(file, "mine\n", [] { return false; }));
  EXPECT_EQ(ReadFileBytes(file), "mine\n");
  fs::remove_all(dir);
}

// A file without write permission is refused, not renamed over: the mode
// bits decide, so the refusal holds for root too (whom the system lets write).
TEST(Streams, WriteFileBytesRefusesAReadOnlyFile) {
  namespace fs = std::filesystem;
  const fs::path dir = TempTestPath("read_only");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "river.csv";
  std::ofstream(file) << "old";
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  try {
    WriteFileBytes(file.string(), "new");
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const EStreamError& e) {
    EXPECT_NE(std::string(e.what()).find("\"" + file.string() + "\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFileBytes(file.string()), "old");
  EXPECT_EQ(FileNames(dir), std::set<std::string>{"river.csv"});
  // Write permission for anyone (here the group) is not read-only.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_write | fs::perms::group_read);
  WriteFileBytes(file.string(), "new");
  EXPECT_EQ(ReadFileBytes(file.string()), "new");
  fs::remove_all(dir);
}

// A save killed midway leaves its temporary file; the next save of the same
// file removes it, and only it: another file's, a running process's, one
// that another machine is writing into the same folder and names that
// merely look alike stay. Any file of ours (a tagged name) untouched for
// two days goes; the user's look-alikes of that age stay.
TEST(Streams, TheNextSaveRemovesTheTemporaryFileOfAKilledSave) {
  namespace fs = std::filesystem;
  const fs::path dir = TempTestPath("left_over");
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "river.csv";
  std::ofstream(file) << "old";
  // The child dies by a signal inside the write, as under kill -9: a file
  // size limit raises SIGXFSZ at the first byte beyond it.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit noCore{0, 0}, small{4096, 4096};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::signal(SIGXFSZ, SIG_DFL);
    ::setrlimit(RLIMIT_FSIZE, &small);
    try {
      WriteFileBytes(file.string(), std::string(100000, 'x'));
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  const std::string deadPid = std::to_string(child);
  std::set<std::string> found = FileNames(dir);
  ASSERT_EQ(found.size(), 2u);
  ASSERT_EQ(found.erase("river.csv"), 1u);
  const std::string leftOver = *found.begin();
  EXPECT_EQ(leftOver.rfind(".river.csv." + MachineTag() + "." + deadPid + "-", 0), 0u) << leftOver;
  EXPECT_EQ(ReadFileBytes(file.string()), "old");

  const std::string here = MachineTag();
  const std::set<std::string> others = {
      TempFileNameOf((dir / "lake.csv").string(), child, 0),     // another file's
      TempFileNameOf(file.string(), ::getpid(), 99),             // a save running now
      TempFileNameOf(file.string(), child, 0) + ".bak",          // not the pattern
      ".river.csv." + here + "." + deadPid + ".tmp",
      ".river.csv." + here + ".x" + deadPid + "-0.tmp",
      "river.csv." + here + "." + deadPid + "-0.tmp",
      // Another machine's save into a shared folder, or one in another
      // process name space: its process number means nothing here.
      ".river.csv.lab-pc~0123456789ab." + deadPid + "-0.tmp",
      ".river.csv." + here.substr(0, here.size() - 1) + (here.back() == '0' ? "1." : "0.") + deadPid + "-0.tmp",
      // Of a program that did not tag its names: whose, nobody knows.
      ".river.csv." + deadPid + "-0.tmp",
  };
  for (const std::string& name : others) std::ofstream(dir / name) << "keep";
  std::ofstream(dir / TempFileNameOf(file.string(), child, 7)) << "left over too";
  // Whoever wrote them, files of ours untouched for two days are no save
  // running. The user's own files whose names only look like ours (no
  // machine tag: an untagged name of an earlier version is one a user may
  // choose) stay, however old.
  const auto twoDaysAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
  const std::set<std::string> looksAlike = {".river.csv.1-0.tmp", ".river.csv.2024-02.tmp",
                                            ".river.csv.old.2024-03.tmp", ".river.csv.pc~12ab.5-0.tmp",
                                            ".river.csv.lab-pc~0123456789AB.1-0.tmp"};
  for (const std::string& name : looksAlike) {
    std::ofstream(dir / name) << "the user's";
    fs::last_write_time(dir / name, twoDaysAgo);
  }
  std::ofstream(dir / ".river.csv.lab-pc~0123456789ab.1-0.tmp") << "old left over";
  fs::last_write_time(dir / ".river.csv.lab-pc~0123456789ab.1-0.tmp", twoDaysAgo);
  WriteFileBytes(file.string(), "new");
  std::set<std::string> expected = others;
  expected.insert(looksAlike.begin(), looksAlike.end());
  expected.insert("river.csv");
  EXPECT_EQ(FileNames(dir), expected);
  EXPECT_EQ(ReadFileBytes(file.string()), "new");
  // The removal alone, as at start-up for the files last used.
  std::ofstream(dir / leftOver) << "x";
  EXPECT_EQ(RemoveLeftoverTempFiles(file.string()), 1);
  EXPECT_EQ(FileNames(dir), expected);
  fs::remove_all(dir);
}

// A recent file on a network share whose server is gone can hold a
// file-system call for good: the start-up sweep must not wait for it. The
// sweep stands in for such a call here: one name never answers.
TEST(Streams, TheStartUpSweepNeverHoldsItsCaller) {
  using namespace std::chrono;
  auto released = std::make_shared<std::promise<void>>();
  std::shared_future<void> release = released->get_future().share();
  auto swept = std::make_shared<std::vector<std::string>>();
  auto sweptLock = std::make_shared<std::mutex>();
  std::promise<void> lastDone;
  std::future<void> last = lastDone.get_future();
  const auto start = steady_clock::now();
  RemoveLeftoverTempFilesInBackground({"/dead/share/a.csv", "/home/b.csv", "/home/c.csv"}, milliseconds(100),
                                      [=, &lastDone](const std::string& name) {
                                        if (name == "/dead/share/a.csv") release.wait();  // never answers
                                        std::lock_guard<std::mutex> hold(*sweptLock);
                                        swept->push_back(name);
                                        if (name == "/home/c.csv") lastDone.set_value();
                                        return true;
                                      });
  EXPECT_LT(steady_clock::now() - start, milliseconds(50));  // returned at once
  // The names after the one that does not answer get their turn.
  ASSERT_EQ(last.wait_for(seconds(20)), std::future_status::ready);
  {
    std::lock_guard<std::mutex> hold(*sweptLock);
    EXPECT_EQ(*swept, (std::vector<std::string>{"/home/b.csv", "/home/c.csv"}));
  }
  released->set_value();

  // A probe that answers in time gives its answer; one that does not, none.
  EXPECT_EQ(AnswerWithin([] { return true; }, seconds(20)), true);
  std::promise<void> never;
  std::shared_future<void> hang = never.get_future().share();
  EXPECT_EQ(AnswerWithin([hang] { return hang.wait_for(seconds(30)) == std::future_status::ready; },
                         milliseconds(50)),
            std::nullopt);
  never.set_value();
}

// What the program is given to read may be anything: only a regular file is
// opened (a pipe used to block the window for good while opening, a folder
// read as a size of 2^63 bytes), and a file too large to hold in memory is
// refused before anything is allocated.
TEST(Streams, OnlyRegularFilesOfSaneSizeAreRead) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quill_read_kinds_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.csv");
  ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0600), 0);
  for (const fs::path& p : {dir / "folder.csv", dir / "pipe.csv", fs::path("/dev/zero")}) {
    try {
      ReadFileBytes(p.string());
      ADD_FAILURE() << p << " was read";
    } catch (const EStreamError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + p.string() + "\". It is not a file");
    }
  }
  // Sparse: 3 GB long, no room on disk.
  const fs::path huge = dir / "huge.mod";
  { std::ofstream(huge, std::ios::binary) << 'x'; }
  fs::resize_file(huge, uintmax_t(3) << 30);
  EXPECT_THROW(ReadFileBytes(huge.string()), EStreamError);
  fs::remove_all(dir);
}

// The reader that never throws: the crash reporter reads the /proc files
// of processes that may end while it reads them, and the viewer reads
// whatever a page names. Read errors used to escape as exceptions from the
// standard streams (a folder, a process gone), ending the report.
TEST(Streams, ReadWholeFileSaysFalseInsteadOfThrowing) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quill_read_whole_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "folder.png");
  ASSERT_EQ(::mkfifo((dir / "pipe.css").c_str(), 0600), 0);
  { std::ofstream(dir / "ten.txt", std::ios::binary) << "0123456789"; }
  std::string bytes = "old";
  for (const fs::path& p : {dir / "folder.png", dir / "pipe.css", dir / "missing", fs::path("/dev/zero")}) {
    EXPECT_FALSE(ReadWholeFile(p.string(), bytes)) << p;
    EXPECT_EQ(bytes, "") << p;
  }
  EXPECT_TRUE(ReadWholeFile((dir / "ten.txt").string(), bytes));
  EXPECT_EQ(bytes, "0123456789");
  EXPECT_FALSE(ReadWholeFile((dir / "ten.txt").string(), bytes, 9));
  // The kernel's files report no size but have text.
  ASSERT_TRUE(ReadWholeFile("/proc/self/stat", bytes));
  EXPECT_EQ(bytes.substr(0, bytes.find(' ')), std::to_string(::getpid()));

  // The stat file of a process that has ended.
  const pid_t child = ::fork();
  if (child == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string stat = "/proc/" + std::to_string(child) + "/stat";
  EXPECT_TRUE(ReadWholeFile(stat, bytes));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_FALSE(ReadWholeFile(stat, bytes));
  fs::remove_all(dir);
}

// Every whole-file writer goes through WriteFileBytes, so what it refuses is
// refused for the report, the model library and the pictures alike.
TEST(Streams, WriteFileBytesLeavesPipesAndDevicesAloneAndTakesLongNames) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("quill_write_kinds_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  ASSERT_EQ(::mkfifo((dir / "pipe.htm").c_str(), 0600), 0);
  EXPECT_THROW(WriteFileBytes((dir / "pipe.htm").string(), "x"), EStreamError);
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.htm"));
  // A name of the longest length a folder takes still has room for its
  // temporary file beside it.
  const fs::path longName = dir / (std::string(251, 'n') + ".rtf");
  WriteFileBytes(longName.string(), "{\\rtf1}");
  EXPECT_EQ(ReadFileBytes(longName.string()), "{\\rtf1}");
  // A new file gets the permissions any new file of the user gets.
  const mode_t previous = ::umask(027);
  WriteFileBytes((dir / "new.txt").string(), "x");
  ::umask(previous);
  EXPECT_EQ(fs::status(dir / "new.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  int files = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
  EXPECT_EQ(files, 3);
  fs::remove_all(dir);
}

namespace {
void Interrupted(int) {}
}  // namespace

// Every byte arrives although signals keep interrupting the writer, which
// waits on a full pipe; a failed write says false with the reason.
TEST(Streams, WriteAllWritesOnAfterSignalsAndSaysWhyItFailed) {
  struct sigaction action {}, previous{};
  action.sa_handler = Interrupted;  // no SA_RESTART: a blocked write returns EINTR
  ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
  itimerval every{{0, 500}, {0, 500}}, off{};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every, nullptr), 0);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string data(size_t(4) << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + i / 4093);
  std::string received;
  std::thread reader([&] {
    char buffer[1000];  // slower than the writer: the pipe stays full
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;)
      if (n > 0) received.append(buffer, size_t(n));
  });
  const bool written = WriteAll(ends[1], data);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  ::setitimer(ITIMER_REAL, &off, nullptr);
  ::sigaction(SIGALRM, &previous, nullptr);
  EXPECT_TRUE(written);
  EXPECT_TRUE(received == data) << received.size() << " of " << data.size() << " bytes";

  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full >= 0) {
    errno = 0;
    EXPECT_FALSE(WriteAll(full, "a line"));
    EXPECT_EQ(errno, ENOSPC);
    ::close(full);
  }
  EXPECT_FALSE(WriteAll(-1, "a line"));
  EXPECT_TRUE(WriteAll(-1, ""));  // nothing to write is no failure
}
