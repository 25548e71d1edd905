#pragma once
// The scripted modal interface for tests. Answers are queued in the order
// the code under test will ask; every question is recorded in Log, one line
// each ("Message <kind> <buttons>: <text>", "ShowModal <form>",
// "CloseQuery refused <form>", "Open <title>", "Save <title>", "Print",
// "PrinterSetup", "Font", "Color"), so a test can assert exactly what a user saw.
//
// A question with no queued answer is recorded in Unscripted and answered
// as a user dismissing it would: OK for an OK-only box, otherwise Cancel or
// No; dialogs return false; ShowModal returns mrCancel.
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ModalUI.h"

class TTestModalUI : public IModalUI {
public:
  struct TMessageRecord {
    std::string Text;
    TMsgDlgType Kind;
    unsigned Buttons;
    int Answer;
    std::string Caption;  // set by MessageBox only
    unsigned DefaultButton = 0;  // set by MessageDlgDefault only
  };

  // Installs itself for its lifetime and restores the previous interface.
  TTestModalUI();
  ~TTestModalUI() override;
  TTestModalUI(const TTestModalUI&) = delete;
  TTestModalUI& operator=(const TTestModalUI&) = delete;

  // Script.
  void AnswerMessage(int modalResult);
  // The function may set the form's controls; it returns the button pressed.
  void AnswerModal(std::function<int(TModalForm&)> answer);
  void AnswerModal(int modalResult);
  void AnswerOpen(const std::string& fileName);  // empty: cancel
  // empty: cancel; a filter index above 0 is the filter the user picked.
  void AnswerSave(const std::string& fileName, int filterIndex = 0);
  void AnswerPrint(std::function<bool(TPrintDialogRequest&)> answer);
  void AnswerPrinterSetup(bool accept);
  void AnswerFont(std::function<bool(TFontDialogRequest&)> answer);
  void AnswerColor(std::function<bool(TColorDialogRequest&)> answer);

  // Record.
  std::vector<TMessageRecord> Messages;
  std::vector<std::string> Log;
  std::vector<std::string> Unscripted;
  std::vector<TFileDialogRequest> FileRequests;  // open and save, as asked
  int WaitDepth = 0;
  int WaitCount = 0;
  // The texts of all messages, in order.
  std::vector<std::string> MessageTexts() const;

  int MessageDlg(const std::string& text, TMsgDlgType kind, unsigned buttons) override;
  using IModalUI::ShowMessage;
  int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind, unsigned buttons) override;
  int MessageDlgDefault(const std::string& text, TMsgDlgType kind, unsigned buttons,
                        TMsgDlgBtn defaultButton) override;
  int ShowModal(TModalForm& form) override;
  bool OpenDialog(TFileDialogRequest& request) override;
  bool SaveDialog(TFileDialogRequest& request) override;
  bool PrintDialog(TPrintDialogRequest& request) override;
  bool PrinterSetupDialog() override;
  bool FontDialog(TFontDialogRequest& request) override;
  bool ColorDialog(TColorDialogRequest& request) override;
  void BeginWait() override;
  void EndWait() override;

private:
  IModalUI* Previous;
  std::deque<int> MessageAnswers;
  std::deque<std::function<int(TModalForm&)>> ModalAnswers;
  std::deque<std::string> OpenAnswers;
  std::deque<std::pair<std::string, int>> SaveAnswers;
  std::deque<std::function<bool(TPrintDialogRequest&)>> PrintAnswers;
  std::deque<bool> PrinterSetupAnswers;
  std::deque<std::function<bool(TFontDialogRequest&)>> FontAnswers;
  std::deque<std::function<bool(TColorDialogRequest&)>> ColorAnswers;
};

const char* MsgDlgTypeName(TMsgDlgType kind);
