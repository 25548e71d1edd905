#include "ModalUI.h"

#include <gtest/gtest.h>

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
  for (const TCase& c : {TCase{results, 1, "htm"}, TCase{results, 2, "RTF"}, TCase{results, 3, "txt"},
                         TCase{results, 4, "dflt"}, TCase{results, 0, "dflt"}, TCase{data, 1, "dflt"},
                         TCase{data, 2, "dflt"}, TCase{data, 3, "dflt"}, TCase{std::string(), 1, "dflt"}})
    EXPECT_EQ(DefaultExtensionFor(c.Filter, c.Index, "dflt"), c.Expected) << c.Filter << " " << c.Index;
}
