#include "ModalUI.h"

#include <filesystem>
#include <memory>

#include "FileNames.h"
#include "Streams.h"

namespace {
class TSilentUI : public IModalUI {
public:
  int MessageDlg(const std::string&, TMsgDlgType, unsigned buttons) override {
    if (buttons & mbCancel) return mrCancel;
    if (buttons & mbNo) return mrNo;
    return mrOk;
  }
  int ShowModal(TModalForm&) override { return mrCancel; }
  bool OpenDialog(TFileDialogRequest&) override { return false; }
  bool SaveDialog(TFileDialogRequest&) override { return false; }
  bool PrintDialog(TPrintDialogRequest&) override { return false; }
  bool PrinterSetupDialog() override { return false; }
  bool FontDialog(TFontDialogRequest&) override { return false; }
};

TSilentUI SilentUI;
IModalUI* Current = nullptr;
TFileLookRunner LookRunner;

// Whether the two names are one file, however written (a relative or
// absolute path, "..", a link).
bool IsSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec)) return true;
  std::error_code ecA, ecB;
  const std::filesystem::path canonicalA = std::filesystem::weakly_canonical(a, ecA);
  const std::filesystem::path canonicalB = std::filesystem::weakly_canonical(b, ecB);
  return !ecA && !ecB && canonicalA == canonicalB;
}
}  // namespace

TFileLookRunner SetFileLookRunner(TFileLookRunner runner) {
  std::swap(LookRunner, runner);
  return runner;
}

IModalUI& ModalUI() { return Current ? *Current : SilentUI; }

IModalUI* SetModalUI(IModalUI* ui) {
  IModalUI* previous = Current;
  Current = ui;
  return previous;
}

int MessageDlg(const std::string& text, TMsgDlgType kind, unsigned buttons) {
  return ModalUI().MessageDlg(text, kind, buttons);
}

void ShowMessage(const std::string& text) { ModalUI().ShowMessage(text); }

std::string DefaultExtensionFor(const std::string& filter, int filterIndex, const std::string& defaultExt) {
  // Filter texts alternate descriptions and pattern lists.
  size_t start = 0;
  for (int field = 0; field < 2 * filterIndex - 1; ++field) {
    const size_t bar = filter.find('|', start);
    if (bar == std::string::npos) return defaultExt;
    start = bar + 1;
  }
  const std::string patterns = filter.substr(start, filter.find('|', start) - start);
  if (patterns.size() < 3 || patterns.compare(0, 2, "*.") != 0) return defaultExt;
  std::string ext = patterns.substr(2);
  if (ext.find_first_of("*?.; ") != std::string::npos) return defaultExt;
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

bool AskSaveFileName(TFileDialogRequest& request) {
  for (;;) {
    // The dialog itself asks nothing: the name is checked below, first
    // whether it may be written at all.
    TFileDialogRequest shown = request;
    shown.OverwritePrompt = false;
    if (!ModalUI().SaveDialog(shown)) return false;
    request.FileName = shown.FileName;
    request.FilterIndex = shown.FilterIndex;
    const std::string ext = DefaultExtensionFor(request.Filter, request.FilterIndex, request.DefaultExt);
    if (!ext.empty() && std::filesystem::path(request.FileName).extension().empty() &&
        !std::filesystem::path(request.FileName).filename().empty())
      request.FileName += "." + ext;
    // What the checks below need of the file system, looked at in one go
    // (where the runner puts it: a share that stopped answering must not
    // hold the window). A Cancel there asks for nothing and saves nothing.
    struct TLook {
      std::string Refusal;
      bool Exists = false, Changed = false, IsKeepFile = false;
    };
    const auto look = std::make_shared<TLook>();
    const auto lookAtFile = [look, name = request.FileName, overwritePrompt = request.OverwritePrompt,
                             readFile = request.ReadFile, readStamp = request.ReadStamp,
                             keepFile = request.KeepFile] {
      look->Refusal = ReplaceRefusal(name);
      if (!look->Refusal.empty() || !overwritePrompt) return;
      std::error_code ec;
      look->Exists = std::filesystem::exists(name, ec);
      if (!look->Exists) return;
      // Another program (or another copy of this one) wrote the file since
      // its data were read: replaced without a word, its changes were lost.
      look->Changed = IsSameFile(name, readFile) && TFileStamp::Of(name) != readStamp;
      look->IsKeepFile = IsSameFile(name, keepFile);
    };
    if (LookRunner) {
      if (!LookRunner(request.FileName, lookAtFile)) return false;
    } else {
      lookAtFile();
    }
    if (!look->Refusal.empty()) {
      MessageDlg(look->Refusal, TMsgDlgType::mtError, mbOK);
      continue;
    }
    if (look->Exists) {
      const bool changed = look->Changed;
      const std::string question =
          changed ? FileNamePart(request.FileName) +
                        " has changed on disk since it was read: another program (or another copy of this one) "
                        "saved it.\rReplace it with the data here? What was saved to it since would be lost.\r"
                        "No keeps it as it is, and the data can be saved under another name."
                  : FileNamePart(request.FileName) + " already exists.\rDo you want to replace it?";
      // Two Returns must not put a report in place of the user's data, nor
      // the data over someone else's changes.
      const int answer = changed || look->IsKeepFile
                             ? ModalUI().MessageDlgDefault(
                                   question, changed ? TMsgDlgType::mtWarning : TMsgDlgType::mtConfirmation, mbYesNo,
                                   mbNo)
                             : MessageDlg(question, TMsgDlgType::mtConfirmation, mbYesNo);
      if (answer != mrYes) continue;
    }
    return true;
  }
}
