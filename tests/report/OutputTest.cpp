// Saving and copying the result document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Clipboard.h"
#include "ReportFixture.h"
#include "Streams.h"
#include "TestClipboard.h"
#include "TestModalUI.h"

namespace fs = std::filesystem;

namespace {
const std::string kEmptyTextRtf = "{\\f2\\fs20\\cf0\\ql } \\par";
const std::string kWorkedExampleText =
    "Mann-Kendall trend test \r\nValue = 3 mg/L & x2 \r\n  Site\tN\tP\r\n  A\t12\t0.05\r\n  B\t\t7\r\n\r\n  \r\n";

class OutputTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetUpDocument(Doc);
    Folder = fs::temp_directory_path() / ("quill-report-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(Folder);
    fs::create_directories(Folder);
  }
  void TearDown() override { fs::remove_all(Folder); }
  std::string Path(const std::string& name) const { return (Folder / name).string(); }

  TTestModalUI UI;
  TTestClipboard Clip;
  TTextTable Doc;
  fs::path Folder;
};
}  // namespace

TEST_F(OutputTest, CopyingAnEmptyDocumentPutsThreeFormats) {
  Doc.CopyToClipboard();
  EXPECT_EQ(Clip.Log, std::vector<std::string>{"Set HTML Format,Text,Rich Text Format"});
  std::vector<std::string> html = DefaultHead();
  html.insert(html.end(), {"<p></p>", "</p>", "</body>", "</html>"});
  EXPECT_EQ(Clip.GetFormat(TClipboardFormat::Html), BuildHtmlClipboardHeader(Joined(html, "")));
  EXPECT_EQ(Clip.GetFormat(TClipboardFormat::Text), "\r\n");
  std::vector<std::string> rtf = TTextTable::RtfHead();
  rtf.insert(rtf.end(), {kEmptyTextRtf, "} "});
  EXPECT_EQ(Clip.GetFormat(TClipboardFormat::Rtf), Joined(rtf, "\r\n"));
  EXPECT_EQ(UI.WaitCount, 1);
}

TEST_F(OutputTest, ClipboardTextSeparatesCellsByTabOrTilde) {
  Replay(Doc, WorkedExample());
  Doc.CopyToClipboard();
  EXPECT_EQ(Clip.GetFormat(TClipboardFormat::Text),
            "Mann-Kendall trend test\r\nValue = 3 mg/L & x2\r\nSite\tN\tP\r\nA\t12\t0.05\r\nB\t\t7\r\n\r\n");
  Doc.Separator = 1;
  Doc.CopyToClipboard();
  EXPECT_EQ(Clip.GetFormat(TClipboardFormat::Text),
            "Mann-Kendall trend test\r\nValue = 3 mg/L & x2\r\nSite~N~P\r\nA~12~0.05\r\nB~~7\r\n\r\n\r\n");
}

TEST_F(OutputTest, ClipboardFailureReachesTheCaller) {
  Clip.FailNextCall(5);
  EXPECT_THROW(Doc.CopyToClipboard(), EClipboardError);
  EXPECT_EQ(UI.WaitDepth, 0);
  EXPECT_FALSE(Clip.HasFormat(TClipboardFormat::Text));
}

TEST_F(OutputTest, RtfAndTextFilesHoldTheDocument) {
  Replay(Doc, WorkedExample());
  Doc.SaveToFile(Path("r.rtf"), rfRtf);
  EXPECT_EQ(ReadFileBytes(Path("r.rtf")), Doc.RtfText());
  // Saving again adds a second empty paragraph; the text is read from the RTF.
  Doc.SaveToFile(Path("r.txt"), rfText);
  EXPECT_EQ(ReadFileBytes(Path("r.txt")), kWorkedExampleText + " \r\n");
  EXPECT_EQ(Doc.TabLines().end()[-1], "");
  EXPECT_EQ(Doc.TabLines().end()[-2], "");
}

// Saving as text went through a file "tmp" in the current folder, which
// overwrote a user's file of that name and failed in a read-only folder.
TEST_F(OutputTest, TextSavingLeavesTheCurrentFolderAlone) {
  const fs::path previous = fs::current_path();
  fs::create_directories(Folder / "work");
  fs::current_path(Folder / "work");
  WriteFileBytes("tmp", "the user's own file");
  Doc.AddLine("x");
  Doc.SaveToFile(Path("x.txt"), rfText);
  const std::string tmp = ReadFileBytes("tmp");
  fs::current_path(previous);
  EXPECT_EQ(tmp, "the user's own file");
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder / "work"), fs::directory_iterator{}), 1);
  EXPECT_EQ(ReadFileBytes(Path("x.txt")), "x \r\n \r\n");
}

TEST_F(OutputTest, HtmlSaveCopiesPicturesBesideTheFile) {
  WriteFileBytes(Path("~a1.emf"), "first");
  WriteFileBytes(Path("~B2.EMF"), "second");
  Doc.AddLine("graphs");
  Doc.AddCaptionedPicture(Path("~a1.emf"), " Quillorane graph");
  Doc.AddPicture(Path("~B2.EMF"));
  Doc.AddPicture(Path("gone.emf"));  // no longer exists: not copied
  const std::vector<std::string> before = Doc.HtmlLines();
  fs::create_directories(Folder / "out" / "res_files");
  WriteFileBytes(Path("out/res_files/~a10.emf"), "stale");

  Doc.SaveToFile(Path("out/res.htm"), rfHtml);

  const fs::path copies = Folder / "out" / "res_files";
  EXPECT_EQ(ReadFileBytes((copies / "~a10.emf").string()), "first");
  EXPECT_EQ(ReadFileBytes((copies / "~B21.EMF").string()), "second");
  EXPECT_FALSE(fs::exists(copies / "gone2.emf"));
  std::vector<std::string> html = DefaultHead();
  html.insert(html.end(), {"<p>graphs</p>",
                           "<img src=\"" + (copies / "~a10.emf").string() + "\" alt=\" Quillorane graph\" >",
                           "<img src=\"" + (copies / "~B21.EMF").string() + "\" alt=\"Missing picture\" >",
                           "<img src=\"" + (copies / "gone2.emf").string() + "\" alt=\"Missing picture\" >",
                           "<p></p>", "</p>", "</body>", "</html>"});
  EXPECT_EQ(ReadFileBytes(Path("out/res.htm")), Joined(html, "\r\n"));
  // The document shown keeps referring to the pictures' own files.
  std::vector<std::string> after = before;
  after.push_back("<p></p>");
  EXPECT_EQ(Doc.HtmlLines(), after);
}

TEST_F(OutputTest, FailedSaveLeavesTheDocumentWhole) {
  Doc.AddLine("x");
  EXPECT_THROW(Doc.SaveToFile(Path("missing/folder/x.htm"), rfHtml), EStreamError);
  EXPECT_THROW(Doc.SaveToFile(Path("missing/folder/x.rtf"), rfRtf), EStreamError);
  const std::string html = Doc.HTMLStream()->DataString();
  EXPECT_EQ(html.find("<html>"), html.rfind("<html>"));  // one head only
  EXPECT_EQ(Doc.RtfLines().front(), "{\\f2\\fs20\\cf0\\ql x} \\par");
}
