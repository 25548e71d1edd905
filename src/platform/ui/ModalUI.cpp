#include "ModalUI.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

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
// The folders whose calls were given up in this run, each ending with "/".
std::set<std::string> FoldersNotAnswering;

std::string FolderWithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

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

void NoteFolderNotAnswering(const std::string& folder) {
  if (!folder.empty()) FoldersNotAnswering.insert(FolderWithSeparator(folder));
}

void StatFoldersOnTheWay(const std::string& folder) {
  struct stat info {};
  std::filesystem::path walked;
  for (const std::filesystem::path& part : std::filesystem::path(folder)) {
    walked /= part;
    (void)::stat(walked.c_str(), &info);
  }
}

TFileLookRunner SetFileLookRunner(TFileLookRunner runner) {
  std::swap(LookRunner, runner);
  return runner;
}

bool RunFileLook(const std::string& path, const std::function<void()>& look) {
  if (LookRunner) return LookRunner(path, look);
  look();
  return true;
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

std::string DefaultExtensionFor(const std::string& filter, int filterIndex, const std::string& defaultExt,
                                const std::string& readFile) {
  // Filter texts alternate descriptions and pattern lists.
  size_t start = 0;
  for (int field = 0; field < 2 * filterIndex - 1; ++field) {
    const size_t bar = filter.find('|', start);
    if (bar == std::string::npos) return defaultExt;
    start = bar + 1;
  }
  const std::string patterns = filter.substr(start, filter.find('|', start) - start);
  // The extensions of the patterns "*.ext", in lower case, in order; a
  // pattern of any other form ("*.*", "*.xls?") has none.
  const auto lower = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  std::vector<std::string> extensions;
  for (size_t from = 0; from <= patterns.size();) {
    const size_t semicolon = std::min(patterns.find(';', from), patterns.size());
    const std::string pattern = patterns.substr(from, semicolon - from);
    const bool plain = pattern.size() >= 3 && pattern.compare(0, 2, "*.") == 0 &&
                       pattern.find_first_of("*?.; ", 2) == std::string::npos;
    extensions.push_back(plain ? lower(pattern.substr(2)) : std::string());
    from = semicolon + 1;
  }
  // The kind of the file whose data are saved, when the filter lists it;
  // else the filter's first kind.
  const std::string readExtension = lower(std::filesystem::path(readFile).extension().string());
  for (const std::string& ext : extensions)
    if (!ext.empty() && "." + ext == readExtension) return ext;
  return extensions.empty() || extensions.front().empty() ? defaultExt : extensions.front();
}

namespace {
bool IsNameBlank(char c) { return c == ' ' || c == '\t'; }

// The name without blanks at the ends of its file name, nor between that
// name and its extension ("data .csv"); the name itself when it has none,
// or when nothing but blanks would be left.
std::string WithoutStrayBlanks(const std::string& fileName) {
  std::string name = FileNamePart(fileName);
  while (!name.empty() && IsNameBlank(name.back())) name.pop_back();
  size_t lead = 0;
  while (lead < name.size() && IsNameBlank(name[lead])) ++lead;
  name.erase(0, lead);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    size_t stemEnd = dot;
    while (stemEnd > 0 && IsNameBlank(name[stemEnd - 1])) --stemEnd;
    if (stemEnd > 0) name.erase(stemEnd, dot - stemEnd);
  }
  if (name.empty()) return fileName;
  return fileName.substr(0, fileName.size() - FileNamePart(fileName).size()) + name;
}

// The question before a name with stray blanks is written (No being the
// default: they are most often a slip, and the file would not be found by
// its kind). twinThere: the name without them is a file that is there.
std::string StrayBlanksQuestion(const std::string& fileName, const std::string& withoutBlanks, bool twinThere) {
  const std::string name = FileNamePart(fileName);
  size_t lead = 0, trail = 0;
  while (lead < name.size() && IsNameBlank(name[lead])) ++lead;
  while (trail < name.size() - lead && IsNameBlank(name[name.size() - 1 - trail])) ++trail;
  const auto blanks = [](size_t n) { return n == 1 ? std::string("a blank") : "blanks"; };
  std::vector<std::string> where;
  if (lead > 0) where.push_back("begins with " + blanks(lead));
  if (trail > 0) where.push_back("ends with " + blanks(trail));
  const size_t strayInside =
      name.size() - lead - trail - FileNamePart(withoutBlanks).size();
  if (strayInside > 0) where.push_back("has " + blanks(strayInside) + " before its extension");
  std::string said;
  for (size_t i = 0; i < where.size(); ++i) said += (i == 0 ? "" : " and ") + where[i];
  const bool one = lead + trail + strayInside == 1;
  std::string question = "The name \"" + name + "\" " + said + ".\r";
  if (twinThere)
    question += "\"" + FileNamePart(withoutBlanks) + "\", the name without " + (one ? "it" : "them") +
                ", is a file that is there; this name would be a new file beside it.\r";
  question += std::string("Save the data under the name as it stands, with ") + (one ? "the blank" : "the blanks") +
              "?\rNo brings the dialog back with the name without " + (one ? "it" : "them") + ".";
  return question;
}
}  // namespace

namespace {
// The dialog looks at the folder it opens in (each folder on the way to
// it) and at the name it proposes on the window's thread, before it is
// shown: they are looked at first where the runner puts them, so that a
// share that stopped answering offers Cancel rather than freezing the
// window. False when the user cancelled that look: no dialog is shown.
bool LookAtDialogFolder(TFileDialogRequest& request) {
  std::string folder =
      FolderPart(request.FileName, true).empty() ? request.InitialDir : FolderPart(request.FileName, true);
  // A folder given up in this run is not offered again: calls there may
  // still be waiting, and the dialog's own would wait behind them (a
  // write cancelled there holds the folder). The dialog opens in the
  // home folder, with the file's name.
  if (FoldersNotAnswering.count(FolderWithSeparator(folder)) > 0) {
    const char* home = std::getenv("HOME");
    request.InitialDir = FolderWithSeparator(home && *home ? home : "/");
    request.FileName = FileNamePart(request.FileName);
    folder = request.InitialDir;
  }
  if (!LookRunner || folder.empty()) return true;
  if (LookRunner(folder, [folder, proposed = request.FileName] {
        StatFoldersOnTheWay(folder);
        (void)::access(folder.c_str(), W_OK);
        struct stat info {};
        if (!proposed.empty()) (void)::stat(proposed.c_str(), &info);
      }))
    return true;
  NoteFolderNotAnswering(folder);
  return false;
}
}  // namespace

bool AskOpenFileName(TFileDialogRequest& request) {
  // A Cancel of the look at its folder opens nothing.
  return LookAtDialogFolder(request) && ModalUI().OpenDialog(request);
}

bool AskSaveFileName(TFileDialogRequest& request) {
  for (;;) {
    // A Cancel of the look at the dialog's folder saves nothing.
    if (!LookAtDialogFolder(request)) return false;
    // The dialog itself asks nothing: the name is checked below, first
    // whether it may be written at all.
    TFileDialogRequest shown = request;
    shown.OverwritePrompt = false;
    if (!ModalUI().SaveDialog(shown)) return false;
    request.FileName = shown.FileName;
    request.FilterIndex = shown.FilterIndex;
    const std::string ext =
        DefaultExtensionFor(request.Filter, request.FilterIndex, request.DefaultExt, request.ReadFile);
    if (!ext.empty() && std::filesystem::path(request.FileName).extension().empty() &&
        !std::filesystem::path(request.FileName).filename().empty())
      request.FileName += "." + ext;
    const std::string withoutBlanks = WithoutStrayBlanks(request.FileName);
    // What the checks below need of the file system, looked at in one go
    // (where the runner puts it: a share that stopped answering must not
    // hold the window). A Cancel there asks for nothing and saves nothing.
    struct TLook {
      std::string Refusal;
      bool Exists = false, Changed = false, IsKeepFile = false, NameThere = false, TwinExists = false;
    };
    const auto look = std::make_shared<TLook>();
    const auto lookAtFile = [look, name = request.FileName, overwritePrompt = request.OverwritePrompt,
                             readFile = request.ReadFile, readStamp = request.ReadStamp,
                             keepFile = request.KeepFile, withoutBlanks] {
      look->Refusal = ReplaceRefusal(name);
      if (withoutBlanks != name) {
        std::error_code ec;
        look->NameThere = std::filesystem::exists(name, ec);
        look->TwinExists = std::filesystem::exists(withoutBlanks, ec);
      }
      if (!look->Refusal.empty() || !overwritePrompt) return;
      std::error_code ec;
      look->Exists = std::filesystem::exists(name, ec);
      if (!look->Exists) return;
      // Another program (or another copy of this one) wrote the file since
      // its data were read: replaced without a word, its changes were lost.
      look->Changed = IsSameFile(name, readFile) && TFileStamp::Of(name) != readStamp;
      look->IsKeepFile = IsSameFile(name, keepFile);
    };
    if (!RunFileLook(request.FileName, lookAtFile)) return false;
    if (!look->Refusal.empty()) {
      MessageDlg(look->Refusal, TMsgDlgType::mtError, mbOK);
      continue;
    }
    // A name is taken whatever it holds, but blanks at its ends are most
    // often a slip: `data.csv ` would be a new file beside data.csv (one
    // of that name that is there is the user's own, and replacing it is
    // asked about below).
    if (withoutBlanks != request.FileName && !look->NameThere &&
        ModalUI().MessageDlgDefault(StrayBlanksQuestion(request.FileName, withoutBlanks, look->TwinExists),
                                    TMsgDlgType::mtConfirmation, mbYesNo, mbNo) != mrYes) {
      request.FileName = withoutBlanks;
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
