// The owner's files looked at within a bound: sizes, default ticks, files
// that are not there, and a file whose file system never answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "report/AttachedFiles.h"
#include "report/ReportText.h"

using namespace crashreport;
namespace fs = std::filesystem;

namespace {

struct TAttachFolder {
  TAttachFolder() : Path(fs::path(testing::TempDir()) / ("attached" + std::to_string(::getpid()))) {
    fs::remove_all(Path);
    fs::create_directories(Path);
  }
  ~TAttachFolder() {
    std::error_code error;
    fs::remove_all(Path, error);
  }
  fs::path Path;
};

}  // namespace

TEST(AttachedFiles, EachFileIsLookedAtWithinTheBound) {
  const TAttachFolder folder;
  const std::string small = (folder.Path / "nitrate.csv").string(), limit = (folder.Path / "limit.csv").string(),
                    large = (folder.Path / "loggers.csv").string(), hung = "/share/flow.csv";
  std::ofstream(small) << "Site,Nitrate\r\nWell 7,3.14\r\n";
  std::ofstream(limit).close();
  fs::resize_file(limit, LargeAttachmentBytes);  // sparse files: nothing written
  std::ofstream(large).close();
  fs::resize_file(large, LargeAttachmentBytes + 1);
  // The share's file waits until the test ends; the look does not.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  const auto previous = SetAttachmentLookHook([released, hung](const std::string& name) {
    if (name == hung) released.wait();
  });
  const std::vector<TAttachedFile> files =
      LookAtAttachedFiles({small, "", limit, large, hung, (folder.Path / "gone.csv").string(), folder.Path.string(), small},
                          std::chrono::milliseconds(300));
  release->set_value();
  SetAttachmentLookHook(previous);
  const std::vector<TAttachedFile> expected = {
      {small, TAttachmentState::Present, 27, true},
      {limit, TAttachmentState::Present, LargeAttachmentBytes, true},
      {large, TAttachmentState::Present, LargeAttachmentBytes + 1, false},
      {hung, TAttachmentState::Unanswered, 0, false},
      {(folder.Path / "gone.csv").string(), TAttachmentState::Missing, 0, false},
      {folder.Path.string(), TAttachmentState::Missing, 0, false},  // a folder is no file to send
  };
  EXPECT_EQ(files, expected);
  EXPECT_EQ(TickedFileNames(files), (std::vector<std::string>{small, limit}));
}

TEST(AttachedFiles, SizesAndTheReportsSection) {
  const std::pair<int64_t, const char*> sizes[] = {
      {0, "0 bytes"},        {1, "1 byte"},           {1023, "1023 bytes"},           {1024, "1.0 KB"},
      {1048575, "1.0 MB"},   {46137344, "44.0 MB"},   {94371840, "90.0 MB"},          {5LL << 30, "5.0 GB"},
  };
  for (const auto& [bytes, text] : sizes) EXPECT_EQ(AttachmentSizeText(bytes), text) << bytes;

  const std::vector<TAttachedFile> files = {{"/data/nitrate.csv", TAttachmentState::Present, 2048, true},
                                            {"/data/loggers.csv", TAttachmentState::Present, 94371840, false},
                                            {"/data/gone.csv", TAttachmentState::Missing, 0, false},
                                            {"/share/flow.csv", TAttachmentState::Unanswered, 0, false}};
  TReportTexts texts;
  texts.ReportHeaderText = "Application:\r\n------------\r\n  1.1 Start Date : today\r\n";
  texts.BugReportText = texts.ReportHeaderText + "\r\nCall Stack Information:\r\n";
  AddReportSection(texts, AttachedFilesSectionTitle, AttachedFilesReportFields(files));
  const std::string& report = texts.BugReportText;
  const size_t section = report.find("Attached Files:");
  ASSERT_NE(section, std::string::npos) << report;
  EXPECT_LT(section, report.find("Call Stack Information:"));
  EXPECT_NE(report.find("/data/nitrate.csv: 2.0 KB, attached"), std::string::npos) << report;
  EXPECT_NE(report.find("/data/loggers.csv: 90.0 MB, not attached (not ticked)"), std::string::npos) << report;
  EXPECT_NE(report.find("/share/flow.csv  : not attached: its file system did not answer"), std::string::npos) << report;
  EXPECT_EQ(report.find("gone.csv"), std::string::npos) << report;
  EXPECT_EQ(texts.ReportHeaderText, report.substr(0, texts.ReportHeaderText.size()));
  // After Don't Send a ticked file was not attached to anything.
  TReportTexts kept;
  AddReportSection(kept, AttachedFilesSectionTitle, AttachedFilesReportFields(files, false));
  EXPECT_NE(kept.BugReportText.find("/data/nitrate.csv: 2.0 KB, ticked, not sent"), std::string::npos)
      << kept.BugReportText;
  EXPECT_EQ(kept.BugReportText.find(", attached"), std::string::npos) << kept.BugReportText;
}

namespace {

size_t ThreadCount() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) ++count;
  return count;
}

}  // namespace

// A look given up on a share that does not answer holds nothing of this
// process: no thread of it still waits (a thread stuck in such a call
// kept a crashed program from ending, its window frozen on the screen),
// and the looking process goes once the call returns.
TEST(AttachedFiles, AGivenUpLookHoldsNoThreadOfTheProcess) {
  const TAttachFolder folder;
  const std::string data = (folder.Path / "nitrate.csv").string(), hung = "/share/flow.csv";
  std::ofstream(data) << "Site,Nitrate\r\n";
  const std::string mark = (folder.Path / "looker").string();
  // The looker notes its process, then waits as a call on such a share
  // does. It is a child of a process with threads: it allocates nothing.
  const auto previous = SetAttachmentLookHook([hung, mark](const std::string& name) {
    if (name != hung) return;
    char digits[16];
    int n = 0;
    for (unsigned value = unsigned(::getpid()); value; value /= 10) digits[n++] = char('0' + value % 10);
    const int out = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    while (n > 0 && out >= 0) (void)!::write(out, &digits[--n], 1);
    if (out >= 0) ::close(out);
    for (;;) ::pause();
  });
  const size_t threads = ThreadCount();
  const std::vector<TAttachedFile> files = LookAtAttachedFiles({data, hung}, std::chrono::milliseconds(500));
  SetAttachmentLookHook(previous);
  EXPECT_EQ(ThreadCount(), threads) << "a thread still waits on the share";
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].State, TAttachmentState::Present);
  EXPECT_EQ(files[1].State, TAttachmentState::Unanswered);
  std::ifstream in(mark);
  int looker = 0;
  ASSERT_TRUE(in >> looker) << "the look did not run";
  EXPECT_NE(looker, ::getpid());
  // Killed once given up (its call, here a pause, ends at once).
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    gone = ::kill(looker, 0) != 0 || !fs::exists("/proc/" + std::to_string(looker));
    if (!gone) {
      std::ifstream stat("/proc/" + std::to_string(looker) + "/stat");
      std::string line;
      std::getline(stat, line);
      const size_t close = line.rfind(')');
      gone = close != std::string::npos && line.compare(close + 2, 1, "Z") == 0;
    }
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(gone) << "the looker stayed";
}
