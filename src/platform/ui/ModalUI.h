#pragma once
// Every modal interaction of the program goes through one interface: message
// boxes, showing a form modally, and the open, save, print, printer-setup and
// font dialogs. The program installs the Qt implementation; tests install
// TTestModalUI, which answers from a script and records what was asked, so
// no test ever blocks in a modal loop.
//
// Texts are UTF-8; "\r" in a message is a line break.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Canvas.h"
#include "FileStamp.h"

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Button sets are bit masks of TMsgDlgBtn.
enum TMsgDlgBtn : unsigned {
  mbYes = 1,
  mbNo = 2,
  mbOK = 4,
  mbCancel = 8,
  mbAbort = 16,
  mbRetry = 32,
  mbIgnore = 64,
  mbAll = 128,
  mbNoToAll = 256,
  mbYesToAll = 512,
  mbHelp = 1024,
};
constexpr unsigned mbYesNo = mbYes | mbNo;
constexpr unsigned mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr unsigned mbOKCancel = mbOK | mbCancel;

// Modal results.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
  mrAll = 8,
  mrNoToAll = 9,
  mrYesToAll = 10,
};

// A form that can be shown modally. The Qt forms implement it; ExecModal
// runs the real modal loop. CloseQuery is the form's validation when it is
// about to close with the given result: false keeps it open.
class TModalForm {
public:
  virtual ~TModalForm() = default;
  virtual std::string FormName() const = 0;
  virtual int ExecModal() = 0;
  virtual bool CloseQuery(int modalResult) {
    (void)modalResult;
    return true;
  }
  // Asked before CloseQuery when the form closes with a result other than
  // mrCancel: false when a control had to change what the user typed (a
  // number put to its range) and has told so; the form then stays open.
  virtual bool InputsConfirmed(int modalResult) {
    (void)modalResult;
    return true;
  }
  // Called before the form is shown (its OnShow) and after it closed.
  virtual void BeforeShow() {}
  virtual void AfterClose(int modalResult) { (void)modalResult; }
};

// Filter texts are "description|patterns|description|patterns|".
struct TFileDialogRequest {
  std::string Title;
  std::string Filter;
  int FilterIndex = 1;  // 1-based, as the filter text counts
  std::string InitialDir;
  std::string DefaultExt;
  std::string FileName;  // in: proposed; out: chosen
  bool OverwritePrompt = false;
  bool FileMustExist = false;
  // A file that this save should hardly ever replace (the open data file,
  // for a report): the question before replacing it has No the default.
  std::string KeepFile;
  // The file whose content is being saved and how it was when it was read:
  // replacing it after another program (or another copy of this one)
  // changed it is asked about as such, No the default.
  std::string ReadFile;
  TFileStamp ReadStamp;
};

// The extension a save dialog gives a name typed without one, in lower
// case (the filter "*.WMF" must not make "r2.WMF" beside the user's
// "r2.wmf"): among the chosen filter's patterns "*.ext", that of readFile
// (the file whose data are saved) when the filter lists it, else the
// filter's first; defaultExt when the first pattern names no one kind
// ("*.*"). filterIndex counts from 1.
std::string DefaultExtensionFor(const std::string& filter, int filterIndex, const std::string& defaultExt,
                                const std::string& readFile = {});

// Asks for the name of a file to write through the save dialog of the
// interface in force, shown again until the name is one that may be
// written or the user cancels. A name without an extension gets
// DefaultExtensionFor's; a name in whose place no file may be written (a
// read-only file, a folder) is refused at once with the reason, before any
// question; a new name with blanks at the ends of its file name (or
// before its extension) is written only when the user answers Yes to a
// question that names them (No brings the dialog back with the name
// without them); with
// OverwritePrompt a file that exists is replaced only when
// the user answers Yes (No being the default answer when it is the
// request's KeepFile, or its ReadFile changed on disk since ReadStamp,
// which the question then says). On true request.FileName is the name to
// write.
bool AskSaveFileName(TFileDialogRequest& request);

// Asks for the name of a file to read through the open dialog of the
// interface in force. The folder it opens in (the request's FileName's, or
// InitialDir) is looked at first where the file look runner puts it, as
// AskSaveFileName's is: a Cancel there shows no dialog and notes the
// folder (NoteFolderNotAnswering), and a folder noted so in this run is
// replaced by the home folder. True when the user chose a file, with
// request.FileName the file.
bool AskOpenFileName(TFileDialogRequest& request);

// Runs the file-system calls that a file dialog needs (a look at the
// folder it opens in) and that check a save's name (is a file there, may
// it be replaced, did it change since it was read), which concern path.
// The default runs them here; the program sets one that runs them
// away from the window under a progress window with Cancel, so that a
// share that stopped answering cannot hold the window. True when the calls
// ended (an exception they threw is thrown), false when the user cancelled
// first: then the calls may still be waiting, so they own all they use.
using TFileLookRunner = std::function<bool(const std::string& path, const std::function<void()>& look)>;
// Sets the runner (an empty function restores the default); returns the
// one before.
TFileLookRunner SetFileLookRunner(TFileLookRunner runner);
// Runs look through the runner in force (here when none is set): true
// when it ended, false when the user cancelled it first.
bool RunFileLook(const std::string& path, const std::function<void()>& look);
// Notes that file calls in folder were given up (the user cancelled a look
// or a write there): for the rest of the run, a file dialog that would
// open there opens in the home folder, with the file's name. A look at the
// dialog's folder that is cancelled notes it too.
void NoteFolderNotAnswering(const std::string& folder);
// Looks at each folder on the way from the root to folder; it may wait as long as a share that does not
// answer, so it belongs away from the window.
void StatFoldersOnTheWay(const std::string& folder);

struct TPrintDialogRequest {
  int MinPage = 1;
  int MaxPage = 1;
  int FromPage = 1;
  int ToPage = 1;
  bool AllPages = true;  // out: false when a page range was chosen
  int Copies = 1;
};

struct TFontDialogRequest {
  TFont Font;  // in: current; out: chosen
};

struct TColorDialogRequest {
  TColor Color = clBlack;  // in: current; out: chosen
  bool FullOpen = false;   // custom colours shown at once
};

class IModalUI {
public:
  virtual ~IModalUI() = default;
  // Returns the TModalResult of the button pressed.
  virtual int MessageDlg(const std::string& text, TMsgDlgType kind, unsigned buttons) = 0;
  void ShowMessage(const std::string& text) { MessageDlg(text, TMsgDlgType::mtCustom, mbOK); }
  // A message box with a caption of its own (the application's title, where
  // the program names it); interfaces without captions show it as MessageDlg.
  virtual int MessageBox(const std::string& text, const std::string& caption, TMsgDlgType kind, unsigned buttons) {
    (void)caption;
    return MessageDlg(text, kind, buttons);
  }
  // A question whose default button, the one Enter presses, is given: one
  // whose Yes loses the user's work has No as its default. Interfaces
  // without default buttons show it as MessageDlg.
  virtual int MessageDlgDefault(const std::string& text, TMsgDlgType kind, unsigned buttons,
                                TMsgDlgBtn defaultButton) {
    (void)defaultButton;
    return MessageDlg(text, kind, buttons);
  }
  // Shows the form modally and returns its modal result. The implementation
  // calls BeforeShow, then runs the form until CloseQuery accepts a result,
  // then AfterClose.
  virtual int ShowModal(TModalForm& form) = 0;
  // Each returns true when the user accepted, with the request updated.
  virtual bool OpenDialog(TFileDialogRequest& request) = 0;
  virtual bool SaveDialog(TFileDialogRequest& request) = 0;
  virtual bool PrintDialog(TPrintDialogRequest& request) = 0;
  virtual bool PrinterSetupDialog() = 0;
  virtual bool FontDialog(TFontDialogRequest& request) = 0;
  // The standard colour dialog; interfaces without one answer Cancel.
  virtual bool ColorDialog(TColorDialogRequest& request) {
    (void)request;
    return false;
  }
  // The hourglass pointer while a job runs (nested calls count).
  virtual void BeginWait() {}
  virtual void EndWait() {}
};

// The interface in force. Before any is installed it is a stand-in that
// answers every question with Cancel/No and every dialog with false.
IModalUI& ModalUI();
// Installs ui (not owned; nullptr restores the stand-in). Returns the
// previous one.
IModalUI* SetModalUI(IModalUI* ui);

// Shorthands through ModalUI().
int MessageDlg(const std::string& text, TMsgDlgType kind, unsigned buttons);
void ShowMessage(const std::string& text);

// Shows the hourglass for the lifetime of the object.
class TWaitCursor {
public:
  TWaitCursor() { ModalUI().BeginWait(); }
  ~TWaitCursor() { ModalUI().EndWait(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};
