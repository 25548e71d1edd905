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
                         TCase{results, 4, "dflt"}, TCase{results, 0, "dflt"}, TCase{data, 1, "dflt"},
                         TCase{data, 2, "dflt"}, TCase{data, 3, "dflt"}, TCase{std::string(), 1, "dflt"}})
    EXPECT_EQ(DefaultExtensionFor(c.Filter, c.Index, "dflt"), c.Expected) << c.Filter << " " << c.Index;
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
