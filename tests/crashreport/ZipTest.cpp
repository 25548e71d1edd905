// The report archive, checked with Info-ZIP's unzip, and buffer inflation.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CommandOutput.h"
#include "TempPath.h"
#include "delivery/Zip.h"

using namespace crashreport;
namespace fs = std::filesystem;

namespace {

bool HaveUnzip() { return std::system("command -v unzip >/dev/null 2>&1") == 0; }

int Shell(const std::string& command) { return std::system((command + " </dev/null >/dev/null 2>&1").c_str()); }

class ZipTest : public ::testing::Test {
protected:
  void SetUp() override {
    Folder = TempTestPath("zip");
    fs::remove_all(Folder);
    fs::create_directories(Folder);
    std::ofstream(Folder / "report.dlf", std::ios::binary) << std::string(5000, 'r') << "end\r\n";
    std::ofstream(Folder / "empty.txt", std::ios::binary);
    Archive = (Folder / "BugReport.zip").string();
  }
  void TearDown() override { fs::remove_all(Folder); }
  void Pack(const std::string& password) {
    TZipWriter zip(Archive, password);
    EXPECT_TRUE(zip.AddFile((Folder / "report.dlf").string(), "report.dlf"));
    EXPECT_TRUE(zip.AddFile((Folder / "empty.txt").string(), "empty.txt"));
    EXPECT_FALSE(zip.AddFile((Folder / "missing.txt").string(), "missing.txt"));
  }
  fs::path Folder;
  std::string Archive;
};

}  // namespace

TEST_F(ZipTest, PlainArchiveOpensInUnzip) {
  Pack("");
  if (!HaveUnzip()) GTEST_SKIP() << "unzip is not installed";
  EXPECT_EQ(Shell("unzip -t " + Archive), 0);
  EXPECT_EQ(CommandOutput("unzip -p " + Archive + " report.dlf"), std::string(5000, 'r') + "end\r\n");
  EXPECT_EQ(CommandOutput("unzip -p " + Archive + " empty.txt"), "");
  const auto listing = CommandOutput("unzip -v " + Archive);
  ASSERT_TRUE(listing);
  EXPECT_NE(listing->find("Defl:X"), std::string::npos) << *listing;  // deflated at the highest level
  EXPECT_EQ(listing->find("missing"), std::string::npos);
}

TEST_F(ZipTest, PasswordProtectsTheEntries) {
  Pack("s3cret");
  if (!HaveUnzip()) GTEST_SKIP() << "unzip is not installed";
  EXPECT_EQ(Shell("unzip -t -P s3cret " + Archive), 0);
  EXPECT_NE(Shell("unzip -t -P wrong " + Archive), 0);
  EXPECT_NE(Shell("unzip -t " + Archive), 0);  // asks for the password and gets none
  EXPECT_EQ(CommandOutput("unzip -p -P s3cret " + Archive + " report.dlf"), std::string(5000, 'r') + "end\r\n");
}

TEST_F(ZipTest, ASecondArchiveReplacesTheFirst) {
  Pack("");
  {
    TZipWriter zip(Archive, "");
    EXPECT_TRUE(zip.AddFile((Folder / "empty.txt").string(), "only.txt"));
  }
  if (!HaveUnzip()) GTEST_SKIP() << "unzip is not installed";
  const auto listing = CommandOutput("unzip -l " + Archive);
  ASSERT_TRUE(listing);
  EXPECT_NE(listing->find("only.txt"), std::string::npos);
  EXPECT_EQ(listing->find("report.dlf"), std::string::npos);
}

TEST(InflateBuffer, GrowsAndStopsAtDamage) {
  const std::string zeros(10000, '\0');
  std::string packed(compressBound(zeros.size()), '\0');
  uLongf packedSize = packed.size();
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                      reinterpret_cast<const Bytef*>(zeros.data()), zeros.size(), 9),
            Z_OK);
  packed.resize(packedSize);
  ASSERT_LT(packed.size(), 256u);  // so the buffer starts at one step and must grow
  EXPECT_EQ(InflateBuffer(packed.data(), packed.size()), zeros);
  // A stream cut short gives what it held so far; a damaged header, nothing.
  const std::string text(3000, 'q');
  std::string packedText(compressBound(text.size()), '\0');
  uLongf textSize = packedText.size();
  compress2(reinterpret_cast<Bytef*>(packedText.data()), &textSize, reinterpret_cast<const Bytef*>(text.data()),
            text.size(), 1);
  const std::string partial = InflateBuffer(packedText.data(), textSize / 2);
  EXPECT_LE(partial.size(), text.size());
  EXPECT_EQ(partial, text.substr(0, partial.size()));
  EXPECT_EQ(InflateBuffer("garbage!", 8), "");
  EXPECT_EQ(InflateBuffer(nullptr, 0), "");
}
