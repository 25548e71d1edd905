#include "ModalUI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempPath.h"
#include "TestModalUI.h"

namespace {
// A form whose close query refuses OK until Valid is set.
class TValidatingForm : public TModalForm {
public:
  std::string FormName() const override { return "TestDlg"; }
  int ExecModal() override { return mrNone; }
  bool CloseQuery(int result) override { return result != mrOk || Valid; }
  void AfterClose(int result) override { Closed = result; }
  bool Valid = false;
  int Closed = -1;
};
}  // namespace

TEST(TestModalUI, AnswersFromScriptAndRecords) {
  TTestModalUI ui;
  ui.AnswerMessage(mrYes);
  EXPECT_EQ(MessageDlg("Save modified data?", TMsgDlgType::mtConfirmation, mbYesNo), mrYes);
  // unscripted: dismissed as a user closing the box would
  EXPECT_EQ(MessageDlg("Sure?", TMsgDlgType::mtConfirmation, mbYesNoCancel), mrCancel);
  ShowMessage("Done");
  ASSERT_EQ(ui.Messages.size(), 3u);
  EXPECT_EQ(ui.Log[0], "Message confirmation 3: Save modified data?");
  EXPECT_EQ(ui.Unscripted.size(), 1u);  // OK-only boxes need no answer
}

TEST(TestModalUI, CloseQueryKeepsFormOpenUntilValid) {
  TTestModalUI ui;
  TValidatingForm form;
  ui.AnswerModal(mrOk);
  ui.AnswerModal([](TModalForm& f) {
    static_cast<TValidatingForm&>(f).Valid = true;
    return static_cast<int>(mrOk);
  });
  EXPECT_EQ(ModalUI().ShowModal(form), mrOk);
  EXPECT_EQ(form.Closed, mrOk);
  EXPECT_EQ(ui.Log, (std::vector<std::string>{"ShowModal TestDlg", "CloseQuery refused TestDlg"}));
}

TEST(TestModalUI, FileDialogs) {
  TTestModalUI ui;
  ui.AnswerOpen("/data/x.csv");
  ui.AnswerSave("");
  TFileDialogRequest open;
  open.Title = "Open";
  EXPECT_TRUE(ModalUI().OpenDialog(open));
  EXPECT_EQ(open.FileName, "/data/x.csv");
  TFileDialogRequest save;
  save.Title = "Save to file";
  EXPECT_FALSE(ModalUI().SaveDialog(save));
  EXPECT_FALSE(ModalUI().PrinterSetupDialog());
  EXPECT_EQ(ui.Unscripted, std::vector<std::string>{"PrinterSetup"});
}

TEST(ModalUI, WithoutInstalledInterfaceNothingBlocks) {
  EXPECT_EQ(MessageDlg("x", TMsgDlgType::mtConfirmation, mbYesNo), mrNo);
  TFileDialogRequest r;
  EXPECT_FALSE(ModalUI().OpenDialog(r));
}

TEST(ModalUI, SaveExtensionFollowsTheChosenFilter) {
  const std::string results = "HTML (*.htm)|*.htm|Rich text file(*.rtf)|*.RTF|Text file (*.txt)|*.txt|";
  const std::string data = "Delimited text (*.csv, *.txt)|*.csv;*.txt|Any file|*.*|Excel|*.xls?|";
  struct TCase {
    const std::string& Filter;
    int Index;
    const char* Expected;
  };
  for (const TCase& c : {TCase{results, 1, "htm"}, TCase{results, 2, "rtf"}, TCase{results, 3, "txt"},
                         TCase{results, 4, "dflt"}, TCase{results, 0, "dflt"}, TCase{data, 1, "csv"},
                         TCase{data, 2, "dflt"}, TCase{data, 3, "dflt"}, TCase{std::string(), 1, "dflt"}})
    EXPECT_EQ(DefaultExtensionFor(c.Filter, c.Index, "dflt"), c.Expected) << c.Filter << " " << c.Index;
  // A filter of several kinds gives a bare name the kind of the file whose
  // data are saved when it lists it ("plainname" for data read from a .csv
  // was written as plainname.txt, TAB separated), else its first kind.
  const std::string open = "Delimited text file (*.csv, *.txt, *.dat)|*.csv;*.txt;*.dat|";
  const struct {
    const char* ReadFile;
    const char* Expected;
  } reads[] = {{"/d/river.csv", "csv"}, {"/d/river.TXT", "txt"}, {"/d/r.dat", "dat"},
               {"/d/river.xlsx", "csv"}, {"", "csv"}, {"/d/noext", "csv"}};
  for (const auto& r : reads)
    EXPECT_EQ(DefaultExtensionFor(open, 1, "txt", r.ReadFile), r.Expected) << r.ReadFile;
  EXPECT_EQ(DefaultExtensionFor(data, 2, "txt", "/d/river.csv"), "txt");
}

// A typed name with blanks at the ends of its file name (or before its
// extension, where the dialog added one to a name typed with a blank at
// its end) was written as it stood, without a word: `station "B"
// 2024.csv ` became a new TAB-separated file beside the user's. Such a
// name is written only when the user says so.
TEST(ModalUI, ASaveNameWithBlanksAtItsEndsIsAskedAbout) {
  namespace fs = std::filesystem;
  const fs::path folder = TempTestPath("save_blanks");
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "station \"B\" 2024.csv") << "the user's data";
  std::ofstream(folder / "kept.csv ") << "a file of that name";
  auto in = [&](const std::string& name) { return (folder / name).string(); };
  const std::string keep = "Save the data under the name as it stands, with the blank?\r"
                           "No brings the dialog back with the name without it.";
  const struct {
    const char* Typed;
    int Answer;                   // to the question about the blanks
    std::string Question;
    std::vector<std::string> Shown;  // the names the dialog proposed, in order
    const char* Chosen;           // "" when the dialog was cancelled at last
  } cases[] = {
      {"station \"B\" 2024.csv ", mrNo,
       "The name \"station \"B\" 2024.csv \" ends with a blank.\r\"station \"B\" 2024.csv\", the name without "
       "it, is a file that is there; this name would be a new file beside it.\r" + keep,
       {"", in("station \"B\" 2024.csv")}, ""},
      {"new.csv ", mrYes, "The name \"new.csv \" ends with a blank.\r" + keep, {""}, "new.csv "},
      {" lead.csv", mrYes, "The name \" lead.csv\" begins with a blank.\r" + keep, {""}, " lead.csv"},
      {"plain ", mrNo, "The name \"plain .csv\" has a blank before its extension.\r" + keep,
       {"", in("plain.csv")}, ""},
      {"  two  .csv", mrYes,
       "The name \"  two  .csv\" begins with blanks and has blanks before its extension.\r"
       "Save the data under the name as it stands, with the blanks?\r"
       "No brings the dialog back with the name without them.",
       {""}, "  two  .csv"},
      // A file of that name is there: only replacing it is asked about.
      {"kept.csv ", mrYes, "kept.csv  already exists.\rDo you want to replace it?", {""}, "kept.csv "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    TTestModalUI ui;
    ui.AnswerSave(in(c.Typed));
    ui.AnswerMessage(c.Answer);
    ui.AnswerSave("");  // the dialog shown again is cancelled
    TFileDialogRequest request;
    request.Filter = "Delimited text file (*.csv, *.txt, *.dat)|*.csv;*.txt;*.dat|";
    request.DefaultExt = "txt";
    request.OverwritePrompt = true;
    EXPECT_EQ(AskSaveFileName(request), *c.Chosen != 0);
    if (*c.Chosen) {
      EXPECT_EQ(request.FileName, in(c.Chosen));
    }
    EXPECT_EQ(ui.MessageTexts(), std::vector<std::string>{c.Question});
    ASSERT_EQ(ui.Messages.size(), 1u);
    if (c.Question.rfind("The name", 0) == 0) {
      EXPECT_EQ(ui.Messages[0].DefaultButton, mbNo);
    }
    std::vector<std::string> shown;
    for (const TFileDialogRequest& r : ui.FileRequests) shown.push_back(r.FileName);
    EXPECT_EQ(shown, c.Shown);
  }
  fs::remove_all(folder);
}

// Saving is asked for through one rule. "r2" under the filter "*.WMF" was
// written as "r2.WMF" beside the user's "r2.wmf" without a question, and a
// read-only file was asked "replace it?" before the save refused it.
TEST(ModalUI, ASaveNameIsCheckedBeforeAnythingIsAskedAboutIt) {
  namespace fs = std::filesystem;
  const fs::path folder = TempTestPath("save_names");
  fs::remove_all(folder);
  fs::create_directories(folder / "dir.wmf");
  std::ofstream(folder / "r2.wmf") << "the user's picture";
  std::ofstream(folder / "ro.wmf") << "kept";
  fs::permissions(folder / "ro.wmf", fs::perms::owner_read);
  auto in = [&](const char* name) { return (folder / name).string(); };
  const struct {
    const char* Name;
    bool Prompt;
    std::vector<std::string> Typed;  // each showing of the dialog; "" cancels
    std::vector<int> Answers;        // to the questions asked
    bool Chosen;
    const char* Written;
    std::vector<std::string> Messages;
  } cases[] = {
      {"bare name beside its file, replaced", true, {in("r2")}, {mrYes}, true, "r2.wmf",
       {"r2.wmf already exists.\rDo you want to replace it?"}},
      {"bare name beside its file, kept", true, {in("r2"), ""}, {mrNo}, false, "r2.wmf",
       {"r2.wmf already exists.\rDo you want to replace it?"}},
      {"no question asked for", false, {in("r2.wmf")}, {}, true, "r2.wmf", {}},
      {"a new name", true, {in("r3")}, {}, true, "r3.wmf", {}},
      {"read-only, then another name", true, {in("ro.wmf"), in("r4")}, {mrOk}, true, "r4.wmf",
       {"Cannot replace file \"" + in("ro.wmf") + "\". It is read-only"}},
      {"read-only without a question asked for", false, {in("ro"), ""}, {mrOk}, false, "ro.wmf",
       {"Cannot replace file \"" + in("ro.wmf") + "\". It is read-only"}},
      {"a folder", true, {in("dir.wmf"), ""}, {mrOk}, false, "dir.wmf",
       {"Cannot replace file \"" + in("dir.wmf") + "\". It is not a file"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestModalUI ui;
    for (const std::string& name : c.Typed) ui.AnswerSave(name);
    for (int answer : c.Answers) ui.AnswerMessage(answer);
    TFileDialogRequest request;
    request.Filter = "Windows metafile (*.wmf)|*.WMF|";
    request.OverwritePrompt = c.Prompt;
    EXPECT_EQ(AskSaveFileName(request), c.Chosen);
    EXPECT_EQ(fs::path(request.FileName).filename().string(), c.Written);
    EXPECT_EQ(ui.MessageTexts(), c.Messages);
    EXPECT_TRUE(ui.Unscripted.empty()) << ui.Unscripted.front();
    // The dialog itself is never asked to question the name.
    for (const TFileDialogRequest& shown : ui.FileRequests) EXPECT_FALSE(shown.OverwritePrompt);
  }
  fs::permissions(folder / "ro.wmf", fs::perms::owner_all);
  fs::remove_all(folder);
}
