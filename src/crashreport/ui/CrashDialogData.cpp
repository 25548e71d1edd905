/*
 * Builds the value the crash dialogs work from, and packs it into bytes for a helper process and
 * back. Option copying and the row builders turn options, stack entries, modules and processes
 * into plain fields and text cells, while small predicates derive from those fields which dialog
 * parts appear. Serializing runs the value through a writer, and deserializing runs the bytes
 * through a bounds-checked reader; the two field lists must match step for step, because the bytes
 * carry no field names. Text helpers rebuild the General page and put an address into a finished
 * report.
 */
#include "ui/CrashDialogData.h"

#include <cstring>

#include "report/AddressWidths.h"
#include "report/GeneralRoutines.h"
#include "report/ReportText.h"
#include "snapshot/CallStack.h"
#include "snapshot/Modules.h"
#include "ui/ModuleOptions.h"

namespace crashreport {

// Overwrites the option part of the value, the steps text and the whole text table. Fields
// describing the handling itself, such as the rows, the counter and the attachments, keep what
// they held.
void FillDialogOptions(TCrashDialogData& d, const TDeroroModuleOptions& o) {
  d.DialogFlags = o.DialogFlags();
  d.LogFlags = o.LogFlags();
  d.SendFlags = o.SendFlags();
  d.MailMode = o.MailMode();
  d.WebMode = o.WebMode();
  d.FirstPage = o.FirstPage();
  d.TerminateButtonAction = o.TerminateButtonAction();
  d.PendingAction = o.PendingAction();
  d.TerminateAfterErrors = o.TerminateAfterErrors();
  d.AutoCloseSeconds = o.AutoCloseSeconds();
  d.SupportPage = o.SupportPage();
  d.StepsText = o.StepsText();
  for (int i = 0; i < TextCount; ++i) d.Texts[static_cast<size_t>(i)] = o.GetText(i);
}

bool SendShown(const TCrashDialogData& d) {
  return (d.MailMode != 0 || d.WebMode != 0) && !d.DuplicateFound && (d.DialogFlags & 0x80);
}
bool ScreenshotShown(const TCrashDialogData& d) {
  return (d.SendFlags & 0x10) && SendShown(d) && (d.DialogFlags & 0x100);
}
// The comparison is strict: with a limit of 2, the second error still gives false and the third
// gives true. A limit of 0 is already passed by the first error, as the counter starts at 1.
bool TerminateShown(const TCrashDialogData& d) {
  return d.TerminateButtonAction != 0 && d.ExceptionCounter > d.TerminateAfterErrors;
}

// The result is 34 when both members of a pair show, and 20 when something shows but no pair is
// complete. Send with the clipboard flag 0x04 alone gives 20; that flag together with a support
// page gives 34. A support page of blanks counts as none.
int LowerBand(const TCrashDialogData& d) {
  const bool send = SendShown(d), shot = ScreenshotShown(d), clip = d.DialogFlags & 0x04,
             link = !TrimBlanks(d.SupportPage).empty();
  if (!send && !shot && !clip && !link) return 0;
  if ((send && shot) || (clip && link)) return 34;
  return 20;
}

// ---- the helper's file ----

namespace {

constexpr char Magic[4] = {'Q', 'C', 'D', 'L'};
// Bounds of a sane file: nothing a report holds comes near them.
constexpr uint32_t MaxStringBytes = 64u << 20;
constexpr uint32_t MaxRows = 200000;
constexpr uint32_t MaxCells = 64;
constexpr uint32_t MaxAttachments = 10000;

class TWriter {
public:
  std::string Bytes;
  // Writes the lowest byte first by shifting, so the layout does not depend on the machine's byte
  // order: 3 becomes 03 00 00 00.
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes += static_cast<char>(v >> (8 * i));
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void U8(uint8_t v) { Bytes += static_cast<char>(v); }
  void Bool(bool v) { U8(v ? 1 : 0); }
  // The length goes ahead of the bytes, so a text may be empty or contain line breaks or zero
  // bytes without needing an end mark.
  void Str(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    Bytes += s;
  }
  void Files(const std::vector<TAttachedFile>& files) {
    U32(static_cast<uint32_t>(files.size()));
    for (const TAttachedFile& f : files) {
      Str(f.Name);
      U8(static_cast<uint8_t>(f.State));
      // The 64-bit size goes out as two 32-bit halves, low half first; the reader joins them in
      // the same order.
      U32(static_cast<uint32_t>(static_cast<uint64_t>(f.Size)));
      U32(static_cast<uint32_t>(static_cast<uint64_t>(f.Size) >> 32));
      Bool(f.Ticked);
    }
  }
  void Rows(const std::vector<TDialogRow>& rows) {
    U32(static_cast<uint32_t>(rows.size()));
    for (const TDialogRow& r : rows) {
      U32(static_cast<uint32_t>(r.Cells.size()));
      for (const std::string& c : r.Cells) Str(c);
      Str(r.HeaderText);
      Bool(r.GroupHeader);
      U8(r.HeaderColour);
      // An image of -1 travels as 255, and the reader's cast to int8_t turns it back into -1.
      U8(static_cast<uint8_t>(r.Image));
    }
  }
};

// Reads what the writer wrote, with a failure flag that stays set. After the first failure the
// number reads return 0 and the text reads return empty, so callers can run through a whole field
// list and test Ok once at the end. It holds a reference to the bytes, which must outlive it.
class TReader {
public:
  explicit TReader(const std::string& bytes) : B(bytes) {}
  bool Ok = true;
  uint32_t U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(B[At + i])) << (8 * i);
    At += 4;
    return v;
  }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  uint8_t U8() { return Need(1) ? uint8_t(B[At++]) : 0; }
  bool Bool() { return U8() != 0; }
  std::string Str() {
    const uint32_t n = U32();
    // The limit is tested separately because a length can exceed it and still fit in the remaining
    // bytes; Need would accept that one.
    if (n > MaxStringBytes || !Need(n)) {
      Ok = false;
      return {};
    }
    std::string s = B.substr(At, n);
    At += n;
    return s;
  }
  std::vector<TAttachedFile> Files() {
    std::vector<TAttachedFile> files;
    const uint32_t n = U32();
    // The count is judged before the loop, and the loop also tests Ok, so a damaged count can
    // neither grow the vector without bound nor keep adding entries once the bytes run out.
    if (n > MaxAttachments) Ok = false;
    for (uint32_t i = 0; Ok && i < n; ++i) {
      TAttachedFile f;
      f.Name = Str();
      const uint8_t state = U8();
      // The range is checked because the cast to the enum would accept a byte that names no state.
      // Unanswered has to remain the highest value for this test to hold.
      if (state > static_cast<uint8_t>(TAttachmentState::Unanswered)) Ok = false;
      f.State = static_cast<TAttachmentState>(state);
      // Both halves are held in 64 bits, since shifting a 32-bit value by 32 would be undefined.
      const uint64_t low = U32(), high = U32();
      f.Size = static_cast<int64_t>(low | high << 32);
      f.Ticked = Bool();
      files.push_back(std::move(f));
    }
    return files;
  }
  std::vector<TDialogRow> Rows() {
    std::vector<TDialogRow> rows;
    const uint32_t n = U32();
    if (n > MaxRows) Ok = false;
    for (uint32_t i = 0; Ok && i < n; ++i) {
      TDialogRow r;
      const uint32_t cells = U32();
      if (cells > MaxCells) {
        Ok = false;
        break;
      }
      for (uint32_t c = 0; Ok && c < cells; ++c) r.Cells.push_back(Str());
      r.HeaderText = Str();
      r.GroupHeader = Bool();
      r.HeaderColour = U8();
      r.Image = static_cast<int8_t>(U8());
      rows.push_back(std::move(r));
    }
    return rows;
  }
  bool AtEnd() const { return At == B.size(); }

private:
  // Compares against what is left instead of adding n to At, so a huge n cannot overflow the sum.
  // At moves only after a successful check, so it stays within the size and the subtraction cannot
  // wrap.
  bool Need(size_t n) {
    if (!Ok || B.size() - At < n) Ok = false;
    return Ok;
  }
  const std::string& B;
  size_t At = 0;
};

// The field lists of both directions stand side by side, in one order.
void Fields(TWriter& w, const TCrashDialogData& d) {
  w.U32(d.DialogFlags);
  w.U8(d.LogFlags);
  w.U32(d.SendFlags);
  w.U8(d.MailMode);
  w.U8(d.WebMode);
  w.U8(d.FirstPage);
  w.U8(d.TerminateButtonAction);
  w.U8(d.PendingAction);
  w.I32(d.TerminateAfterErrors);
  w.I32(d.AutoCloseSeconds);
  w.Str(d.SupportPage);
  // No count is written for the texts: both sides rely on TextCount, so changing that constant
  // changes the layout too.
  for (const std::string& t : d.Texts) w.Str(t);
  w.Str(d.ExceptionMessage);
  w.Str(d.GeneralText);
  w.Str(d.AssemblerText);
  w.Str(d.CpuText);
  w.Rows(d.CallStackRows);
  w.Rows(d.ModuleRows);
  w.Rows(d.ProcessRows);
  w.I32(d.ExceptionCounter);
  w.Bool(d.DuplicateFound);
  w.I32(d.CrashedPid);
  w.Str(d.RestartProgram);
  w.Str(d.RestartFolder);
  w.U8(d.DialogKindInForce);
  w.Bool(d.DialogShownAgain);
  w.Bool(d.DialogShown);
  w.Bool(d.DialogFailed);
  w.Bool(d.SendWanted);
  w.Bool(d.ScreenshotWanted);
  w.Bool(d.CopyWanted);
  w.Bool(d.Cancelled);
  w.Bool(d.TerminateRequested);
  w.Str(d.StepsText);
  w.Str(d.UserEmail);
  w.I32(d.DialogWorkArea.Left);
  w.I32(d.DialogWorkArea.Top);
  w.I32(d.DialogWorkArea.Right);
  w.I32(d.DialogWorkArea.Bottom);
  w.Bool(d.RestartProblemTold);
  w.Files(d.Attachments);
}

void Fields(TReader& r, TCrashDialogData& d) {
  // The 16-bit flag sets occupy four bytes in the file, so the read must be U32 even though the
  // value is narrowed afterwards.
  d.DialogFlags = static_cast<uint16_t>(r.U32());
  d.LogFlags = r.U8();
  d.SendFlags = static_cast<uint16_t>(r.U32());
  d.MailMode = r.U8();
  d.WebMode = r.U8();
  d.FirstPage = r.U8();
  d.TerminateButtonAction = r.U8();
  d.PendingAction = r.U8();
  d.TerminateAfterErrors = r.I32();
  d.AutoCloseSeconds = r.I32();
  d.SupportPage = r.Str();
  for (std::string& t : d.Texts) t = r.Str();
  d.ExceptionMessage = r.Str();
  d.GeneralText = r.Str();
  d.AssemblerText = r.Str();
  d.CpuText = r.Str();
  d.CallStackRows = r.Rows();
  d.ModuleRows = r.Rows();
  d.ProcessRows = r.Rows();
  d.ExceptionCounter = r.I32();
  d.DuplicateFound = r.Bool();
  d.CrashedPid = r.I32();
  d.RestartProgram = r.Str();
  d.RestartFolder = r.Str();
  d.DialogKindInForce = r.U8();
  d.DialogShownAgain = r.Bool();
  d.DialogShown = r.Bool();
  d.DialogFailed = r.Bool();
  d.SendWanted = r.Bool();
  d.ScreenshotWanted = r.Bool();
  d.CopyWanted = r.Bool();
  d.Cancelled = r.Bool();
  d.TerminateRequested = r.Bool();
  d.StepsText = r.Str();
  d.UserEmail = r.Str();
  d.DialogWorkArea.Left = r.I32();
  d.DialogWorkArea.Top = r.I32();
  d.DialogWorkArea.Right = r.I32();
  d.DialogWorkArea.Bottom = r.I32();
  d.RestartProblemTold = r.Bool();
  d.Attachments = r.Files();
}

}  // namespace

std::string GeneralPageText(const TCrashDialogData& data) {
  TReportTexts texts;
  texts.ReportHeaderText = data.GeneralText;
  texts.BugReportText = data.GeneralText + "\r\n";  // the blank line before the next section
  AddReportSection(texts, AttachedFilesSectionTitle, AttachedFilesReportFields(data.Attachments));
  return texts.BugReportText;
}

std::string SerializeDialogData(const TCrashDialogData& data) {
  TWriter w;
  w.Bytes.append(Magic, 4);
  w.U32(DialogDataVersion);
  Fields(w, data);
  return w.Bytes;
}

bool DeserializeDialogData(const std::string& bytes, TCrashDialogData& data) {
  // Eight bytes are the magic and the version together; the size test comes first so that the
  // comparison has four bytes to look at.
  if (bytes.size() < 8 || std::memcmp(bytes.data(), Magic, 4) != 0) return false;
  TReader r(bytes);
  r.U32();  // the magic
  if (r.U32() != DialogDataVersion) return false;
  // Fields are read into a local value and moved out only after everything has passed, so a false
  // return leaves the caller's data as it was.
  TCrashDialogData read;
  Fields(r, read);
  // Requiring the end catches bytes left over after the last field, a sign that the two field
  // lists or the file do not agree.
  if (!r.Ok || !r.AtEnd()) return false;
  data = std::move(read);
  return true;
}

// ---- call-stack rows ----

namespace {

std::string LineText(const TDeroroStackEntry& e) {
  if (e.LineNumber == 0) return {};
  return std::to_string(e.LineNumber) + "[" + std::to_string(e.LineOffset) + "]";
}

// The line kind is tested before the module, so a line entry gets image 3 whichever module it lies
// in, or with none.
int RowImage(const TDeroroStackEntry& e) {
  if (e.Kind == ekLine) return 3;
  if (!e.Module) return 0;
  if (e.Module->ModuleKind == mkProgram) return 2;
  if (e.Module->ModuleKind == mkPackage) return 1;
  return 0;
}

}  // namespace

std::vector<TDialogRow> CallStackRows(const TDeroroStackList& stack, const std::vector<TThreadFacts>& threads,
                                      pid_t exceptionThread, const TDeroroModuleOptions& o) {
  std::vector<TDialogRow> rows;
  const TDeroroStackEntry* previous = nullptr;
  const uint8_t flags = o.CallStackFlags();
  for (int i = 0; i < stack.Count(); ++i) {
    const TDeroroStackEntry& e = stack[i];
    if (e.Leak) continue;
    bool shown = e.Kind == ekLine || (e.Kind == ekProcedure && (flags & 0x01)) || (e.Kind == ekUnit && (flags & 0x02));
    if (e.Kind == ekUnit && e.Module && e.Module->ModuleKind == mkProgram) shown = false;
    if (!shown) continue;
    // A new part starts when the thread or the own-stack mark changes, and at an entry carrying
    // the exception address even within the same thread. The comparison is with the last entry
    // shown, since skipped entries never reach the assignment to previous.
    if (!previous || e.ThreadId != previous->ThreadId || e.OwnStack != previous->OwnStack || e.ExceptionAddress) {
      if (!rows.empty() && e.OwnStack) rows.push_back({{"", "", "", "", "", ""}, "", false, 0, -1});
      TThreadFacts facts;
      facts.ThreadId = e.ThreadId < 0 ? 0 : e.ThreadId;
      facts.PriorityText = "??";
      for (const TThreadFacts& t : threads)
        if (t.ThreadId == e.ThreadId) facts = t;
      const bool exceptionPart = e.ExceptionAddress || (e.ThreadId == exceptionThread && e.OwnStack);
      // The page shows the header without the report's "*" sign.
      std::string header = ThreadHeaderText(o, facts, exceptionPart, e.OwnStack);
      if (!header.empty() && header[0] == '*') header.erase(0, 1);
      // The colour combines two marks: 1 for an own stack plus 2 for the exception address, so an
      // entry with both gives 3.
      rows.push_back({{}, header, true, static_cast<uint8_t>((e.OwnStack ? 1 : 0) + 2 * (e.ExceptionAddress ? 1 : 0)), -1});
    }
    rows.push_back({{HexAddress(e.Address), e.Module ? ExtractFileName(e.Module->FilePath) : std::string(), e.UnitName,
                     e.ClassName, e.ProcedureName, LineText(e)},
                    "",
                    false,
                    0,
                    static_cast<int8_t>(RowImage(e))});
    previous = &e;
  }
  return rows;
}

namespace {

// Rounds to the nearest Kb: 1536 bytes give (1536 + 512) / 1024 = 2, so "2 Kb". Sizes from 1 to
// 511 give "0 Kb", while 0 itself gives an empty cell.
std::string KbText(uint64_t bytes) {
  if (bytes == 0) return {};
  return std::to_string((bytes + 512) / 1024) + " Kb";
}

}  // namespace

std::vector<TDialogRow> ModuleRows(const std::vector<const TDeroroModuleInfo*>& modules) {
  std::vector<TDialogRow> rows;
  for (const TDeroroModuleInfo* m : modules) {
    // Null entries are skipped, so a row's index can differ from the module's index in the input.
    if (!m) continue;
    const int8_t image = m->ModuleKind == mkProgram ? 2 : m->ModuleKind == mkPackage ? 1 : 0;
    rows.push_back({{HexAddress(m->ModuleHandle), ExtractFileName(m->FilePath), m->FileDescription,
                     VersionWithWildcard(m->FileVersion), KbText(m->FileSize), ModuleDate(m->LastModified),
                     ModuleFolder(m->FilePath)},
                    "",
                    false,
                    0,
                    image});
  }
  return rows;
}

std::vector<TDialogRow> ProcessRows(const std::vector<const TDeroroProcessInfo*>& processes) {
  std::vector<TDialogRow> rows;
  for (const TDeroroProcessInfo* p : processes) {
    if (!p) continue;
    // A process whose program cannot be read (a kernel thread, another
    // user's) carries its command name, which may hold a "/"
    // ("kworker/0:1"): all of it is the name, and there is no folder.
    const bool path = !p->ImagePath.empty() && p->ImagePath[0] == '/';
    rows.push_back({{std::to_string(p->Pid), path ? ExtractFileName(p->ImagePath) : p->ImagePath, p->FileDescription,
                     VersionWithWildcard(p->FileVersion), KbText(p->WorkingSet), PriorityText(p->PriorityClass),
                     ThreadCountText(p->ThreadCount), path ? ModuleFolder(p->ImagePath) : std::string()},
                    "",
                    false,
                    0,
                    2});
  }
  return rows;
}

std::string WithUserEmail(const std::string& report, const std::string& address) {
  const size_t field = report.find("\r\n  3.3 ");
  if (field == std::string::npos) return report;
  // Both searches start two characters on, past the CR-LF that opens the field; otherwise lineEnd
  // would find that same CR-LF.
  const size_t colon = report.find(": ", field + 2);
  const size_t lineEnd = report.find("\r\n", field + 2);
  // A colon beyond the line end belongs to a later line, and replacing there would overwrite
  // another field.
  if (colon == std::string::npos || (lineEnd != std::string::npos && colon > lineEnd)) return report;
  const size_t end = lineEnd == std::string::npos ? report.size() : lineEnd;
  // In "\r\n  3.3 E: old\r\n" the colon is at 9 and the line end at 14, so the first 11 characters
  // are kept, the address replaces "old", and the rest follows from 14.
  return report.substr(0, colon + 2) + address + report.substr(end);
}

}  // namespace crashreport
