#pragma once
// Everything the crash dialogs show and decide, as one value: the options
// that shape them, the texts (already expanded), the report's parts, the
// rows of the list pages, and the dialog state of one handling. The
// dialogs run in a helper process (the same program started with a
// private switch), so the value travels in a small versioned file; the
// user's choices come back the same way. Qt-free.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "report/AttachedFiles.h"
#include "ui/MessageTexts.h"

namespace crashreport {

class TDeroroModuleOptions;
class TDeroroStackList;
struct TThreadFacts;
struct TDeroroModuleInfo;
struct TDeroroProcessInfo;

// One row of a list page as TListViewItems::AddItem takes it.
struct TDialogRow {
  std::vector<std::string> Cells;
  std::string HeaderText;
  bool GroupHeader = false;
  uint8_t HeaderColour = 0;
  int8_t Image = -1;
  bool operator==(const TDialogRow&) const = default;
};

struct TDialogRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool operator==(const TDialogRect&) const = default;
};

struct TCrashDialogData {
  // Options (as the working options of the handling give them).
  uint16_t DialogFlags = 0;
  uint8_t LogFlags = 0;
  uint16_t SendFlags = 0;
  uint8_t MailMode = 0, WebMode = 0;
  uint8_t FirstPage = 0;
  uint8_t TerminateButtonAction = 0;
  uint8_t PendingAction = 0;
  int32_t TerminateAfterErrors = 0;
  int32_t AutoCloseSeconds = 0;
  std::string SupportPage;
  std::array<std::string, TextCount> Texts{};  // GetText of every index

  // The handling.
  std::string ExceptionMessage;
  std::string GeneralText, AssemblerText, CpuText;
  std::vector<TDialogRow> CallStackRows, ModuleRows, ProcessRows;
  int32_t ExceptionCounter = 1;
  bool DuplicateFound = false;
  int32_t CrashedPid = 0;  // whose windows the keep-in-front and the screenshot look at
  // What the restart would run: the program file and the folder it starts in.
  std::string RestartProgram, RestartFolder;

  // Dialog state (in and out).
  uint8_t DialogKindInForce = 0;
  bool DialogShownAgain = false;
  bool DialogShown = false;
  bool DialogFailed = false;
  bool SendWanted = false, ScreenshotWanted = false, CopyWanted = false;
  bool Cancelled = false;
  bool TerminateRequested = false;
  std::string StepsText;
  std::string UserEmail;  // a valid address the short dialog accepted, else empty
  TDialogRect DialogWorkArea;
  // The dialogs told the user that the restart asked for cannot be done.
  bool RestartProblemTold = false;
  // The files the owner asked to attach, each with its size and tick (in);
  // the ticks as the user left them (out). Only a present, ticked file is
  // sent.
  std::vector<TAttachedFile> Attachments;

  const std::string& Text(int index) const { return Texts.at(static_cast<size_t>(index)); }
  bool operator==(const TCrashDialogData&) const = default;
};

// Fills the options and the texts from an option set.
void FillDialogOptions(TCrashDialogData& data, const TDeroroModuleOptions& options);

// Derived flags of the dialogs.
bool SendShown(const TCrashDialogData& data);        // some delivery, no duplicate, DialogFlags 0x80
bool ScreenshotShown(const TCrashDialogData& data);  // SendFlags 0x10, SendShown, DialogFlags 0x100
bool TerminateShown(const TCrashDialogData& data);   // an action and more errors than the limit
// Height of the band under the detailed dialog's buttons: 0, 20 or 34.
int LowerBand(const TCrashDialogData& data);

// The General page's text: the report's header with the section naming
// the attachments as the ticks stand now.
std::string GeneralPageText(const TCrashDialogData& data);

// The versioned file of the helper: "QCDL", version, then the fields.
constexpr uint32_t DialogDataVersion = 3;
std::string SerializeDialogData(const TCrashDialogData& data);
// False (data unchanged in part) for a short, damaged or foreign file;
// never reads past the bytes, and refuses sizes beyond what a report holds.
bool DeserializeDialogData(const std::string& bytes, TCrashDialogData& data);

// The Call Stack page's rows: entries of the kinds shown (line entries
// always, procedure ones with CallStackFlags 0x01, unit ones with 0x02
// unless in a program module), a header row before each thread part, a
// blank separator before parts of their own stacks but the first.
std::vector<TDialogRow> CallStackRows(const TDeroroStackList& stack, const std::vector<TThreadFacts>& threads,
                                      pid_t exceptionThread, const TDeroroModuleOptions& options);

// The Modules page's rows: handle, file name, description, version as
// "1.2.x", size in Kb (rounded; empty for 0), last-modified date, folder,
// and the bitmap of the kind (library 0, package 1, program 2).
std::vector<TDialogRow> ModuleRows(const std::vector<const TDeroroModuleInfo*>& modules);
// The Processes page's rows: id, file name, description, version, memory
// in Kb, priority, threads, folder; bitmap 2.
std::vector<TDialogRow> ProcessRows(const std::vector<const TDeroroProcessInfo*>& processes);

// The user's address into field 3.3 of a report text: the value after the
// first ": " following CR-LF "  3.3 ", up to the next CR-LF. Unchanged
// when the field is missing.
std::string WithUserEmail(const std::string& report, const std::string& address);

}  // namespace crashreport
