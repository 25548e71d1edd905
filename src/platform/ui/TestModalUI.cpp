/*
 * Stands in for the user in tests: each dialog call takes its answer from the front of a queue
 * that the Answer functions filled beforehand. Each kind of dialog has its own queue, so order
 * matters within a kind but not between kinds; the three message calls share one. Calls are logged
 * before they are answered, except messages, whose record includes the answer. With an empty queue
 * a call is answered as dismissed, and the test can find it in Unscripted afterwards.
 */
#include "TestModalUI.h"

// These words become part of the Log lines, so changing one changes what tests compare against. A
// value outside the enumerators gives "?".
const char* MsgDlgTypeName(TMsgDlgType kind) {
  switch (kind) {
    case TMsgDlgType::mtWarning: return "warning";
    case TMsgDlgType::mtError: return "error";
    case TMsgDlgType::mtInformation: return "information";
    case TMsgDlgType::mtConfirmation: return "confirmation";
    case TMsgDlgType::mtCustom: return "custom";
  }
  return "?";
}

TTestModalUI::TTestModalUI() : Previous(SetModalUI(this)) {}

// Nested instances must end in reverse order of creation: the inner one puts the outer one back,
// which must still exist then.
TTestModalUI::~TTestModalUI() { SetModalUI(Previous); }

void TTestModalUI::AnswerMessage(int modalResult) { MessageAnswers.push_back(modalResult); }

void TTestModalUI::AnswerModal(std::function<int(TModalForm&)> answer) {
  ModalAnswers.push_back(std::move(answer));
}

// Wrapped as a function so that fixed results and functions share one queue and keep their
// relative order.
void TTestModalUI::AnswerModal(int modalResult) {
  ModalAnswers.push_back([modalResult](TModalForm&) { return modalResult; });
}

void TTestModalUI::AnswerOpen(const std::string& fileName) { OpenAnswers.push_back(fileName); }

// A filterIndex of 0 leaves the request's own filter as the caller set it.
void TTestModalUI::AnswerSave(const std::string& fileName, int filterIndex) {
  SaveAnswers.push_back({fileName, filterIndex});
}

void TTestModalUI::AnswerPrint(std::function<bool(TPrintDialogRequest&)> answer) {
  PrintAnswers.push_back(std::move(answer));
}

void TTestModalUI::AnswerPrinterSetup(bool accept) { PrinterSetupAnswers.push_back(accept); }

void TTestModalUI::AnswerFont(std::function<bool(TFontDialogRequest&)> answer) {
  FontAnswers.push_back(std::move(answer));
}

void TTestModalUI::AnswerColor(std::function<bool(TColorDialogRequest&)> answer) {
  ColorAnswers.push_back(std::move(answer));
}

std::vector<std::string> TTestModalUI::MessageTexts() const {
  std::vector<std::string> texts;
  for (const auto& m : Messages) texts.push_back(m.Text);
  return texts;
}

// The other two message calls come through here, so the queue, Messages and Log treat all three
// alike.
int TTestModalUI::MessageDlg(const std::string& text, TMsgDlgType kind, unsigned buttons) {
  int answer;
  if (!MessageAnswers.empty()) {
    answer = MessageAnswers.front();
    MessageAnswers.pop_front();
  } else {
    // An OK-only box leaves no choice, so it may go unanswered without counting as unscripted.
    if (buttons != mbOK) Unscripted.push_back("Message: " + text);
    // Cancel is preferred to No: Yes+No+Cancel gives mrCancel, Yes+No gives mrNo.
    answer = (buttons & mbCancel) ? mrCancel : (buttons & mbNo) ? mrNo : mrOk;
  }
  Messages.push_back({text, kind, buttons, answer, ""});
  Log.push_back(std::string("Message ") + MsgDlgTypeName(kind) + " " + std::to_string(buttons) +
                ": " + text);
  return answer;
}

int TTestModalUI::MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind,
                             unsigned buttons) {
  const int answer = MessageDlg(text, kind, buttons);
  // MessageDlg has just appended this message's record, so back() is the one to complete.
  Messages.back().Caption = caption;
  return answer;
}

int TTestModalUI::MessageDlgDefault(const std::string& text, TMsgDlgType kind, unsigned buttons,
                                    TMsgDlgBtn defaultButton) {
  const int answer = MessageDlg(text, kind, buttons);
  Messages.back().DefaultButton = defaultButton;
  return answer;
}

// BeforeShow runs once, however many answers the form refuses; each refusal takes the next queued
// answer, as a user would press another button.
int TTestModalUI::ShowModal(TModalForm& form) {
  Log.push_back("ShowModal " + form.FormName());
  form.BeforeShow();
  for (;;) {
    int result = mrCancel;
    if (!ModalAnswers.empty()) {
      // Taken off the queue before it is called, because the answer may itself open another modal
      // form or queue more answers.
      auto answer = std::move(ModalAnswers.front());
      ModalAnswers.pop_front();
      result = answer(form);
    } else {
      Unscripted.push_back("ShowModal " + form.FormName());
    }
    // A form that refuses even an unscripted Cancel is closed by force, as
    // a test cannot press anything else.
    if ((form.InputsConfirmed(result) && form.CloseQuery(result)) || ModalAnswers.empty()) {
      // The result is the last answer tried, whether the form accepted it or the queue ran out.
      // AfterClose therefore runs exactly once per call.
      form.AfterClose(result);
      return result;
    }
    // Reached only while another answer is waiting, and also when InputsConfirmed was what
    // refused.
    Log.push_back("CloseQuery refused " + form.FormName());
  }
}

bool TTestModalUI::OpenDialog(TFileDialogRequest& request) {
  Log.push_back("Open " + request.Title);
  // Copied before the answer is written into the request, so the record shows what the caller
  // asked for.
  FileRequests.push_back(request);
  if (OpenAnswers.empty()) {
    Unscripted.push_back("Open " + request.Title);
    return false;
  }
  const std::string name = OpenAnswers.front();
  OpenAnswers.pop_front();
  // A scripted cancel uses up its answer and leaves the request unchanged, but is not listed as
  // unscripted.
  if (name.empty()) return false;
  request.FileName = name;
  return true;
}

bool TTestModalUI::SaveDialog(TFileDialogRequest& request) {
  Log.push_back("Save " + request.Title);
  FileRequests.push_back(request);
  if (SaveAnswers.empty()) {
    Unscripted.push_back("Save " + request.Title);
    return false;
  }
  const auto [name, filterIndex] = SaveAnswers.front();
  SaveAnswers.pop_front();
  if (name.empty()) return false;
  request.FileName = name;
  if (filterIndex > 0) request.FilterIndex = filterIndex;
  return true;
}

bool TTestModalUI::PrintDialog(TPrintDialogRequest& request) {
  Log.push_back("Print");
  if (PrintAnswers.empty()) {
    Unscripted.push_back("Print");
    return false;
  }
  // Moved out before the pop, which would destroy the function; the answer fills in the request
  // itself and decides the return value.
  auto answer = std::move(PrintAnswers.front());
  PrintAnswers.pop_front();
  return answer(request);
}

bool TTestModalUI::PrinterSetupDialog() {
  Log.push_back("PrinterSetup");
  if (PrinterSetupAnswers.empty()) {
    Unscripted.push_back("PrinterSetup");
    return false;
  }
  const bool accept = PrinterSetupAnswers.front();
  PrinterSetupAnswers.pop_front();
  return accept;
}

bool TTestModalUI::FontDialog(TFontDialogRequest& request) {
  Log.push_back("Font");
  if (FontAnswers.empty()) {
    Unscripted.push_back("Font");
    return false;
  }
  auto answer = std::move(FontAnswers.front());
  FontAnswers.pop_front();
  return answer(request);
}

bool TTestModalUI::ColorDialog(TColorDialogRequest& request) {
  Log.push_back("Color");
  if (ColorAnswers.empty()) {
    Unscripted.push_back("Color");
    return false;
  }
  auto answer = std::move(ColorAnswers.front());
  ColorAnswers.pop_front();
  return answer(request);
}

// WaitDepth returns to 0 when the calls balance, while WaitCount keeps the total: two complete
// waits leave 0 and 2.
void TTestModalUI::BeginWait() {
  ++WaitDepth;
  ++WaitCount;
}

void TTestModalUI::EndWait() { --WaitDepth; }
