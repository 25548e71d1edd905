/*
 * Keeps one module's reporter options, saves and loads them as a binary stream, and derives the
 * log file's name from them. SaveToStream and LoadFromStream must agree on order and width field
 * by field, since the stream has no tags; TOptionWriter and TOptionReader encode the single
 * values. Loading also accepts older layouts and converts their values while reading. Setters end
 * in Changed, which publishes the options of the running module. Reset, Assign and loading hold
 * that back with BeginUpdate and EndUpdate, then call Changed once when the whole set is in place.
 */
#include "ui/ModuleOptions.h"

#include <algorithm>
#include <array>

#include "Exceptions.h"
#include "Streams.h"
#include "report/GeneralRoutines.h"

namespace crashreport {

// The layout that the one-argument LoadFromStream assumes. The stream itself carries no version,
// so whoever loads an older one has to set this or pass the number. SaveToStream doesn't consult
// it and writes the newest layout.
int StreamVersion = OptionsLibraryVersion;

const char* const DefaultWebPageTemplate =
    "<html>\r\n  <head>\r\n  </head>\r\n  <body TopMargin=10 LeftMargin=10>\r\n    <table width=\"100%\" "
    "border=\"0\">\r\n      <tr>\r\n        <td nowrap>\r\n          <font face=\"Lucida Console, Courier\" "
    "size=\"2\">\r\n            <%HTML_TAG%>\r\n          </font>\r\n        </td>\r\n      </tr>\r\n    "
    "</table>\r\n  </body>\r\n</html>";

namespace {

// Layout versions at which the option stream changed.
constexpr int V400 = 400, V403 = 403, V420 = 420, V421 = 421, V422 = 422, V450 = 450, V500 = 500, V6000 = 6000;
constexpr uint8_t DefaultLogFlags = 0x30;
constexpr uint16_t DefaultSendFlags = 0x51;
constexpr uint16_t DefaultDialogFlags = 0x18F;
constexpr uint16_t DefaultBehaviourFlags = 0x58;
constexpr uint8_t DefaultCallStackFlags = 15;
constexpr uint8_t DefaultLeakFlags = 30;
constexpr int DefaultLogCapacity = 32;
constexpr int DefaultFreezeSeconds = 60;
// Characters a file name cannot hold; each becomes "_" in a computer name.
constexpr std::string_view ForbiddenNameCharacters = "\"*/:<>?\\|";

// ---- writing -------------------------------------------------------------

class TOptionWriter {
public:
  explicit TOptionWriter(TStream& stream) : Stream(stream) {}
  template <typename T>
  void Int(T value) {
    uint8_t bytes[sizeof(T)];
    // The low byte goes first whatever the host's byte order: an int32_t of 60 is written as 3C 00
    // 00 00. Widening to 64 bits before the shift keeps narrow and negative values well defined.
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    Stream.WriteBuffer(bytes, sizeof bytes);
  }
  void Bool(bool value) { Int<uint8_t>(value ? 1 : 0); }
  // Writes the low count bytes and drops what lies above them.
  void Bytes(uint64_t value, int count) {
    for (int i = 0; i < count; ++i) Int<uint8_t>(static_cast<uint8_t>(value >> (8 * i)));
  }
  // Takes its own copy, because the text is cut and masked in place.
  void Str(std::string text) {
    // Drops a line break at the end if it is the text's first one: "abc\r\n" is saved as "abc",
    // but "a\r\nb\r\n" stays whole. The size test matters for a one-character text: there size() -
    // 2 wraps to npos, which is also what a failed find returns, and the resize would ask for a
    // huge string.
    if (text.size() > 1 && text.find("\r\n") == text.size() - 2) text.resize(text.size() - 2);
    Int<int32_t>(static_cast<int32_t>(text.size()));
    // XOR with the same key restores the text, so the reader repeats this step. The length before
    // it is written unmasked.
    for (char& c : text) c = static_cast<char>(static_cast<uint8_t>(c) ^ OptionStringKey);
    Stream.WriteString(text);
  }

private:
  TStream& Stream;
};

// ---- reading -------------------------------------------------------------

class TOptionReader {
public:
  explicit TOptionReader(TStream& stream) : Stream(stream) {}
  // The counterpart of the writer's byte order. The buffer limits count to 8.
  uint64_t Bytes(int count) {
    uint8_t bytes[8] = {};
    Stream.ReadBuffer(bytes, count);
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint64_t(bytes[i]) << (8 * i);
    return value;
  }
  uint8_t U8() { return static_cast<uint8_t>(Bytes(1)); }
  bool Bool() { return U8() != 0; }
  uint16_t U16() { return static_cast<uint16_t>(Bytes(2)); }
  int32_t I32() { return static_cast<int32_t>(static_cast<uint32_t>(Bytes(4))); }
  uint32_t U32() { return static_cast<uint32_t>(Bytes(4)); }
  std::string Str() {
    // A negative length is refused as well, since as a size_t it would become enormous.
    const int32_t length = I32();
    // A length beyond the stream is damage, not a reason to allocate it.
    if (length < 0 || length > Stream.Size() - Stream.Position())
      throw EStreamError("Option string of " + std::to_string(length) + " bytes past the end of the stream");
    std::string text(static_cast<size_t>(length), '\0');
    Stream.ReadBuffer(text.data(), length);
    for (char& c : text) c = static_cast<char>(static_cast<uint8_t>(c) ^ OptionStringKey);
    return text;
  }

private:
  TStream& Stream;
};

// Texts that a layout lacks.
bool TextAbsent(int i, int v) {
  // The answer for text i in layout v decides whether LoadFromStream reads a string for it; a
  // wrong answer shifts everything read afterwards. The tests add up, so a text that came with 450
  // is also absent in older layouts. Version 420, for example, has text 20 but not yet text 19.
  auto among = [i](std::initializer_list<int> list) { return std::find(list.begin(), list.end(), i) != list.end(); };
  if (i == 20 && v < V420) return true;
  if (i == 19 && v < V421) return true;
  if (v < V450 && (among({9, 10, 15, 16, 22, 23, 24, 41, 68, 81, 47, 48}) || i >= 110)) return true;
  if (v < V500 && (among({25, 42, 131, 144, 145}) || (i >= 72 && i <= 77) || (i >= 84 && i <= 91) ||
                   (i >= 98 && i <= 104)))
    return true;
  if (i == 41 && v < V6000) return true;
  // These two are the exception to steady growth: layouts below 500 have them, those from 500 up
  // to 6000 don't, and 6000 has them again.
  if ((i == 17 || i == 18) && v >= V500 && v < V6000) return true;
  if (v < V6000 && (among({2, 21, 43, 83, 113}) || (i >= 11 && i <= 14) || (i >= 26 && i <= 36) ||
                    (i >= 51 && i <= 60) || (i >= 105 && i <= 109) || (i >= 117 && i <= 122) ||
                    (i >= 133 && i <= 140) || (i >= 146 && i <= 157)))
    return true;
  return false;
}

// Older layouts had fewer report fields: runs of "1" go in where fields
// were added, so those fields come out shown.
TReportFields WidenReportFields(TReportFields fields, int v) {
  // Character k stands for bit k, which turns adding fields in the middle into plain string
  // inserts.
  std::string bits;
  for (int k = 0; k < ReportFieldCount; ++k) bits += (fields >> k) & 1 ? '1' : '0';
  using TInsert = std::pair<const char*, size_t>;
  // A pair is the run to insert and its position, counted from 1. The inserts are made in this
  // order, so a position already counts the runs before it.
  static constexpr std::array<TInsert, 6> Before500 = {
      {{"11", 5}, {"1", 10}, {"1111", 13}, {"1111", 23}, {"111111", 31}, {"1111111", 42}}};
  // The first pair, for example, puts a "1" at index 5, so "Application|Up Time" comes out shown
  // and the old field 5 moves to bit 6.
  static constexpr std::array<TInsert, 7> Before6000 = {
      {{"1", 6}, {"1", 10}, {"1111", 13}, {"1111", 23}, {"111", 34}, {"1", 41}, {"1", 48}}};
  auto apply = [&bits](const auto& inserts) {
    // The minimum keeps the position within the string, as an insert past the end throws.
    for (const auto& [run, position] : inserts) bits.insert(std::min(position - 1, bits.size()), run);
  };
  if (v < V500)
    apply(Before500);
  else
    apply(Before6000);
  TReportFields out = 0;
  // The inserts have made the string longer than 48 characters, and what was pushed past index 47
  // is dropped. The 1 is widened before the shift because bit 47 doesn't fit an int.
  for (int k = 0; k < ReportFieldCount; ++k)
    if (bits[static_cast<size_t>(k)] == '1') out |= TReportFields(1) << k;
  return out;
}

template <typename T>
T WithFlag(T flags, T flag, bool on) {
  return on ? static_cast<T>(flags | flag) : static_cast<T>(flags & ~flag);
}

}  // namespace

// ---- filters -----------------------------------------------------------------

void TDeroroExceptionsFilters::Add(const TDeroroExceptionFilter& filter) {
  // Items live on the heap, so a reference from Get stays valid when the vector grows, until that
  // item is deleted or the list cleared.
  Items.push_back(std::make_unique<TDeroroExceptionFilter>(filter));
  // A list without an owner has nobody to tell.
  if (Owner) Owner->Changed();
}

void TDeroroExceptionsFilters::Delete(int index) {
  if (index < 0 || index >= Count()) throw EListError::IndexOutOfBounds(index);
  Items.erase(Items.begin() + index);
  if (Owner) Owner->Changed();
}

void TDeroroExceptionsFilters::Clear() {
  Items.clear();
  if (Owner) Owner->Changed();
}

const TDeroroExceptionFilter& TDeroroExceptionsFilters::Get(int index) const {
  if (index < 0 || index >= Count()) throw EListError::IndexOutOfBounds(index);
  return *Items[static_cast<size_t>(index)];
}

void TDeroroExceptionsFilters::Assign(const TDeroroExceptionsFilters& other) {
  // Without this test, Clear would empty the source before it is copied.
  if (&other == this) return;
  Clear();
  for (const auto& item : other.Items) Add(*item);
}

// ---- the option set ----------------------------------------------------------

TDeroroModuleOptions::TDeroroModuleOptions(const std::string& moduleName) {
  FOwnerModuleName = moduleName;
  FOwnerModule = ModuleByFileName(moduleName);
  // Reset ends with Changed; the open update keeps it from publishing an object still under
  // construction.
  BeginUpdate();
  Reset();
  UpdateCount = 0;
}

// From here on a call of Changed publishes nothing, as the object is going away.
TDeroroModuleOptions::~TDeroroModuleOptions() { BeginUpdate(); }

void TDeroroModuleOptions::Changed() {
  // Publishes when no update is open and the owner is the running module. A name that matched no
  // loaded module has handle 0, so options edited for another program's file stay private.
  if (UpdateCount <= 0 && FOwnerModule != 0 && FOwnerModule == CurrentModule()) Publish();
}

void TDeroroModuleOptions::SetEnabled(bool value) {
  FEnabled = value;
  Changed();
}

void TDeroroModuleOptions::SetFreezeDetection(bool value) {
  FFreezeDetection = value;
  Changed();
}

void TDeroroModuleOptions::SetLogCapacity(int value) {
  // A capacity of 0 is stored as 1.
  FLogCapacity = value == 0 ? 1 : value;
  Changed();
}

void TDeroroModuleOptions::SetTerminateButtonAction(uint8_t value) {
  FTerminateButtonAction = value;
  // An action already pending follows the new choice, while 0 stays 0. RequestAction is the call
  // that sets the pending action regardless.
  if (FPendingAction != 0) FPendingAction = value;
  Changed();
}

void TDeroroModuleOptions::RequestAction(uint8_t value) {
  FTerminateButtonAction = value;
  FPendingAction = value;
  Changed();
}

void TDeroroModuleOptions::SetOwnerModuleName(const std::string& name) {
  FOwnerModuleName = name;
  // The handle is looked up again with the name, because Changed decides by the handle.
  FOwnerModule = ModuleByFileName(name);
}

// Expanded at each read, so the stored text keeps its %NAME% references and follows their current
// values.
std::string TDeroroModuleOptions::GetText(int index) const { return ExpandVariables(RawText(index)); }

void TDeroroModuleOptions::SetText(int index, const std::string& text) {
  // An index out of range throws std::out_of_range; a negative one turns into a huge size_t and is
  // caught the same way.
  FTexts.at(static_cast<size_t>(index)) = text;
  Changed();
}

void TDeroroModuleOptions::Reset() {
  BeginUpdate();
  FMailFrom = DefaultMailFrom;
  FMailServer.clear();
  FMailServerUser.clear();
  FMailServerPassword.clear();
  FMailServerPort = 25;
  FProxyAddress.clear();
  FProxyUser.clear();
  FProxyPassword.clear();
  FProxyPortNumber = 8080;
  for (std::string* s : {&FTrackerUser, &FTrackerPassword, &FTrackerAssignee, &FTrackerProjectName,
                         &FTrackerCategoryName, &FTrackerTrialId, &FArchivePassword})
    s->clear();
  FBuildFlags = 1;
  FTerminateButtonAction = 2;
  FPendingAction = 0;
  FFreezeDetection = false;
  FFreezeSeconds = DefaultFreezeSeconds;
  FReportFields = AllReportFields;
  FDialogKind = 2;
  // Clearing the filters calls Changed through their owner, one reason why the update is opened
  // first. The owner module's name and handle are not reset.
  FFilters.Clear();
  FTexts = DefaultCustomizedTexts();
  FTextsLanguage = "English";
  FReporterActive = false;
  FApplyFilters = true;
  FAppendReportToMessage = false;
  FWriteLogFile = true;
  FLogFlags = DefaultLogFlags;
  FSendFlags = DefaultSendFlags;
  FFirstPage = 0;
  FLogCapacity = DefaultLogCapacity;
  FTerminateAfterErrors = 3;
  FLogPath.clear();
  FMailRecipients.clear();
  FMailSubject.clear();
  FMailBody.clear();
  FMailMode = 0;
  FWebMode = 0;
  FAttachedFileNames.clear();
  FDialogFlags = DefaultDialogFlags;
  FAutoCloseSeconds = 0;
  FSupportPage.clear();
  FWebPageTemplate = DefaultWebPageTemplate;
  FRepeatAction = 2;
  FRepeatCount = 10;
  FRepeatMinutes = 1;
  FCallStackFlags = DefaultCallStackFlags;
  FBehaviourFlags = DefaultBehaviourFlags;
  FLeakFlags = DefaultLeakFlags;
  FUploadAddress.clear();
  FUploadPort = 0;
  FUploadPassword.clear();
  FUploadUser.clear();
  FStepsText.clear();
  FEnabled = true;
  EndUpdate();
  Changed();
}

// Copies the settings but not the owner module or FEnabled, which keep their values here.
void TDeroroModuleOptions::Assign(const TDeroroModuleOptions* source) {
  if (!source) throw EConvertError("Impossible to assign nil as TDeroroModuleOptions.");
  if (source == this) return;
  BeginUpdate();
  try {
    FFilters.Assign(source->FFilters);
    FTexts = source->FTexts;
    SetTextsLanguage(source->FTextsLanguage);
    SetReporterActive(source->FReporterActive);
    SetWriteLogFile(source->FWriteLogFile);
    SetFreezeDetection(source->FFreezeDetection);
    SetFreezeSeconds(source->FFreezeSeconds);
    SetMailFrom(source->FMailFrom);
    SetMailServer(source->FMailServer);
    SetMailServerPort(source->FMailServerPort);
    SetMailServerUser(source->FMailServerUser);
    SetMailServerPassword(source->FMailServerPassword);
    SetFirstPage(source->FFirstPage);
    SetApplyFilters(source->FApplyFilters);
    SetAppendReportToMessage(source->FAppendReportToMessage);
    // This and the pending action are copied as they stand, so an action pending in the source is
    // pending here too.
    FTerminateButtonAction = source->FTerminateButtonAction;
    FPendingAction = source->FPendingAction;
    SetLogFlags(source->FLogFlags);
    SetLogCapacity(source->FLogCapacity);
    SetTerminateAfterErrors(source->FTerminateAfterErrors);
    SetLogPath(source->FLogPath);
    SetMailRecipients(source->FMailRecipients);
    SetMailSubject(source->FMailSubject);
    SetMailBody(source->FMailBody);
    SetMailMode(source->FMailMode);
    SetReportFields(source->FReportFields);
    SetWebMode(source->FWebMode);
    SetUploadAddress(source->FUploadAddress);
    SetUploadUser(source->FUploadUser);
    SetUploadPassword(source->FUploadPassword);
    SetUploadPort(source->FUploadPort);
    SetSendFlags(source->FSendFlags);
    SetAttachedFileNames(source->FAttachedFileNames);
    SetDialogFlags(source->FDialogFlags);
    SetAutoCloseSeconds(source->FAutoCloseSeconds);
    SetSupportPage(source->FSupportPage);
    SetWebPageTemplate(source->FWebPageTemplate);
    SetCallStackFlags(source->FCallStackFlags);
    SetBehaviourFlags(source->FBehaviourFlags);
    SetRepeatAction(source->FRepeatAction);
    SetRepeatCount(source->FRepeatCount);
    SetRepeatMinutes(source->FRepeatMinutes);
    SetProxyAddress(source->FProxyAddress);
    SetProxyUser(source->FProxyUser);
    SetProxyPassword(source->FProxyPassword);
    SetProxyPortNumber(source->FProxyPortNumber);
    SetTrackerUser(source->FTrackerUser);
    SetTrackerPassword(source->FTrackerPassword);
    SetTrackerAssignee(source->FTrackerAssignee);
    SetTrackerProjectName(source->FTrackerProjectName);
    SetTrackerCategoryName(source->FTrackerCategoryName);
    SetTrackerTrialId(source->FTrackerTrialId);
    SetArchivePassword(source->FArchivePassword);
    SetBuildFlags(source->FBuildFlags);
    SetDialogKind(source->FDialogKind);
    FLeakFlags = source->FLeakFlags;
    FStepsText = source->FStepsText;
  } catch (...) {
    // Closes the update on failure as well; an update left open would keep Changed silent for
    // good. Settings copied before the exception stay changed.
    EndUpdate();
    throw;
  }
  EndUpdate();
  Changed();
}

// The order and width of these writes are the layout that LoadFromStream reads for version 6000.
// Int takes its width from the field's type, so changing a type in the class changes the stream.
// FEnabled and the pending action are not saved.
void TDeroroModuleOptions::SaveToStream(TStream& stream) const {
  TOptionWriter w(stream);
  w.Bool(FReporterActive);
  w.Bool(FApplyFilters);
  w.Int(FLogFlags);
  w.Bool(FAppendReportToMessage);
  w.Bool(FWriteLogFile);
  w.Int(FFirstPage);
  w.Bool(FFreezeDetection);
  w.Int(FFreezeSeconds);
  w.Str(FMailFrom);
  w.Str(FMailServer);
  w.Int(FMailServerPort);
  w.Str(FMailServerUser);
  w.Str(FMailServerPassword);
  w.Int(FTerminateButtonAction);
  w.Int<int32_t>(FLogCapacity);
  w.Int(FTerminateAfterErrors);
  w.Str(FMailRecipients);
  w.Str(FMailSubject);
  w.Int(FMailMode);
  // Six bytes hold the 48 report fields.
  w.Bytes(FReportFields, 6);
  w.Str(FLogPath);
  w.Int(FWebMode);
  w.Str(FUploadAddress);
  w.Str(FUploadUser);
  w.Str(FUploadPassword);
  w.Int(FUploadPort);
  w.Str(FAttachedFileNames);
  w.Int(FSendFlags);
  w.Int(FDialogFlags);
  w.Int(FAutoCloseSeconds);
  w.Str(FSupportPage);
  w.Str(FWebPageTemplate);
  w.Int(FCallStackFlags);
  w.Int(FBehaviourFlags);
  w.Int(FLeakFlags);
  w.Int(FRepeatAction);
  w.Int(FRepeatCount);
  w.Int(FRepeatMinutes);
  w.Int(FBuildFlags);
  w.Int(FDialogKind);
  w.Str(FProxyAddress);
  w.Str(FProxyUser);
  w.Str(FProxyPassword);
  w.Int(FProxyPortNumber);
  for (const std::string* s : {&FTrackerUser, &FTrackerPassword, &FTrackerAssignee, &FTrackerProjectName,
                               &FTrackerCategoryName, &FTrackerTrialId, &FArchivePassword})
    w.Str(*s);
  // The count goes first, since nothing marks the end of the filters.
  w.Int<int32_t>(FFilters.Count());
  for (int i = 0; i < FFilters.Count(); ++i) {
    const TDeroroExceptionFilter& f = FFilters.Get(i);
    w.Bool(f.FilterActive);
    w.Str(f.FilterClassName);
    w.Str(f.FilterMessage);
    w.Int(f.FilterKind);
    w.Int(f.FilterDialog);
    w.Int(f.FilterHandling);
    w.Int(f.FilterAction);
  }
  w.Str(FMailBody);
  for (const std::string& text : FTexts) w.Str(text);
  w.Str(FTextsLanguage);
}

void TDeroroModuleOptions::SaveToFile(const std::string& fileName) const {
  // Made whole in memory, then written beside the old file and renamed over
  // it: a failed write never leaves a cut-off options file.
  TMemoryStream stream;
  SaveToStream(stream);
  stream.SaveToFile(fileName);
}

void TDeroroModuleOptions::LoadFromStream(TStream& stream) { LoadFromStream(stream, StreamVersion); }

void TDeroroModuleOptions::LoadFromFile(const std::string& fileName) {
  TFileStream stream(fileName, TFileStream::fmOpenRead);
  LoadFromStream(stream);
}

void TDeroroModuleOptions::LoadFromStream(TStream& stream, int v) {
  TOptionReader r(stream);
  // Kept aside until the texts are read, because older layouts store this message with the freeze
  // settings.
  std::string oldFreezeMessage;
  BeginUpdate();
  try {
    SetReporterActive(r.Bool());
    SetApplyFilters(r.Bool());
    SetLogFlags(r.U8());
    if (v < V500) {
      uint8_t showDialog = r.U8();
      // Below 450 the byte has the opposite sense. A 1 from layout 440 is turned into 0 and
      // selects dialog kind 0, just as a 0 from layout 450 does.
      if (v < V450) showDialog ^= 1;
      if (showDialog == 0) SetDialogKind(0);
    }
    SetAppendReportToMessage(r.Bool());
    if (v >= V450 && v < V500) {
      // These layouts hold three send flags as a byte each, in this order; they are folded into
      // the flag word.
      for (uint16_t flag : {uint16_t(0x04), uint16_t(0x10), uint16_t(0x01)})
        SetSendFlags(WithFlag(FSendFlags, flag, r.U8() != 0));
    }
    if (v > V400) {
      SetWriteLogFile(r.Bool());
      uint8_t page = r.U8();
      if (v < V6000 && page == 3) page = 5;
      SetFirstPage(page);
    }
    if (v >= V403 && v < V500) SetDialogFlags(WithFlag(FDialogFlags, uint16_t(0x40), r.U8() != 0));
    if (v >= V420) {
      SetFreezeDetection(r.Bool());
      int32_t seconds = r.I32();
      // Layouts below 422 hold milliseconds: 60000 becomes 60.
      if (v < V422) seconds /= 1000;
      SetFreezeSeconds(seconds);
      if (v < V6000) oldFreezeMessage = r.Str();
    }
    if (v >= V450) SetMailFrom(r.Str());
    if (v >= V420) SetMailServer(r.Str());
    if (v >= V450) SetMailServerPort(static_cast<int16_t>(r.U16()));
    if (v > V420) {
      SetMailServerUser(r.Str());
      SetMailServerPassword(r.Str());
      SetTerminateButtonAction(r.U8());
    }
    // Older layouts have one more byte here, where 0 overrides the action read just before. The
    // version test comes first, so a newer stream loses no byte to it.
    if (v < V6000 && r.U8() == 0) SetTerminateButtonAction(0);
    SetLogCapacity(r.I32());
    SetTerminateAfterErrors(r.I32());
    SetMailRecipients(r.Str());
    SetMailSubject(r.Str());
    uint8_t mailMode = r.U8();
    // Below 450 a nonzero byte doesn't say which mode: it becomes 1 without a mail server and 2
    // with one. This relies on the server having been handled further up.
    if (v < V450 && mailMode != 0) mailMode = FMailServer.empty() ? 1 : 2;
    SetMailMode(mailMode);
    // That is 32, 40 or 48 bits, followed below by widening for the two shorter forms.
    const int fieldBytes = v < V500 ? 4 : v < V6000 ? 5 : 6;
    TReportFields fields = r.Bytes(fieldBytes);
    if (v < V6000) fields = WidenReportFields(fields, v);
    SetReportFields(fields);
    // Read and dropped, to keep the position right for the log path.
    if (v < V450) r.U8();
    SetLogPath(r.Str());
    if (v >= V500) {
      SetWebMode(r.U8());
      SetUploadAddress(r.Str());
      SetUploadUser(r.Str());
      SetUploadPassword(r.Str());
      SetUploadPort(r.U32());
      SetAttachedFileNames(r.Str());
      uint16_t sendFlags = r.U16();
      // An older layout can't turn this flag on, whatever its bit held.
      if (v < V6000) sendFlags &= ~uint16_t(sendflag::ComputerNameInNames);
      SetSendFlags(sendFlags);
      SetDialogFlags(v < V6000 ? r.U8() : r.U16());
      SetAutoCloseSeconds(r.I32());
      SetSupportPage(r.Str());
      SetWebPageTemplate(r.Str());
      uint8_t callStackFlags = r.U8();
      // Switched on for older layouts, which don't decide it themselves.
      if (v < V6000) callStackFlags |= 0x10;
      SetCallStackFlags(callStackFlags);
      SetBehaviourFlags(v < V6000 ? r.U8() : r.U16());
      if (v >= V6000) FLeakFlags = r.U8();
      SetRepeatAction(r.U8());
      SetRepeatCount(r.U32());
      SetRepeatMinutes(r.I32());
    }
    if (v >= V6000) {
      SetBuildFlags(r.U8());
      SetDialogKind(r.U8());
      SetProxyAddress(r.Str());
      SetProxyUser(r.Str());
      SetProxyPassword(r.Str());
      SetProxyPortNumber(r.U16());
      // Must name the same strings in the same order as the loop in SaveToStream.
      for (std::string* s : {&FTrackerUser, &FTrackerPassword, &FTrackerAssignee, &FTrackerProjectName,
                             &FTrackerCategoryName, &FTrackerTrialId, &FArchivePassword})
        *s = r.Str();
    }
    const int32_t filterCount = r.I32();
    if (filterCount < 0) throw EStreamError("Negative filter count in the option stream");
    // Cleared after the count is checked, so a negative count leaves the present filters in place.
    FFilters.Clear();
    for (int32_t i = 0; i < filterCount; ++i) {
      TDeroroExceptionFilter f;
      if (v >= V6000) f.FilterActive = r.Bool();
      f.FilterClassName = r.Str();
      f.FilterMessage = r.Str();
      if (v >= V6000) {
        f.FilterKind = r.U8();
        f.FilterDialog = r.U8();
        f.FilterHandling = r.U8();
        f.FilterAction = r.U8();
      } else {
        // Older filters store a class and a message. One without a message gets dialog 0, one with
        // a message gets 2.
        f.FilterKind = 2;
        f.FilterDialog = f.FilterMessage.empty() ? 0 : 2;
      }
      FFilters.Add(f);
    }
    SetMailBody(r.Str());
    for (int i = 0; i < TextCount; ++i) {
      // Older layouts hold an extra string ahead of text 68, read and dropped here. Below 450 text
      // 68 itself is absent, so one string is read at this index; from 450 up to 6000 it is two.
      if (i == 68 && v < V6000) r.Str();
      if (!TextAbsent(i, v)) FTexts[static_cast<size_t>(i)] = r.Str();
    }
    if (v >= V6000) SetTextsLanguage(r.Str());
    // TextAbsent skips text 156 for these layouts, so the old message fills it. An empty one keeps
    // the current text.
    if (!oldFreezeMessage.empty()) FTexts[text::FreezeMessage] = oldFreezeMessage;
  } catch (...) {
    // Options read before the failure stay changed, but the exception leaves before the final
    // Changed.
    EndUpdate();
    throw;
  }
  EndUpdate();
  Changed();
}

namespace {
std::string LogPathOf(const std::string& logPath, const std::string& name) {
  std::string ext = ExtractFileExt(logPath);
  // tolower needs a value in the range of unsigned char; a plain negative char would be undefined
  // behaviour.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  // A path ending in ".dlf", in upper or lower case, is the whole file name, and name is ignored.
  // Otherwise it is a folder: "C:\Logs" with "C:\App\Demo.dlf" gives "C:\Logs\Demo.dlf", and an
  // empty path means the folder of name.
  if (ext == ".dlf") return logPath;
  return WithTrailingBackslash(logPath.empty() ? ExtractFilePath(name) : logPath) + ExtractFileName(name);
}
}  // namespace

std::string TDeroroModuleOptions::ResolveLogPath(const std::string& name) const {
  std::string result = LogPathOf(FLogPath, name);
  // The folders are made from the expanded path, since a %NAME% left in it would become a folder
  // of that name.
  MakeFolders(ExtractFilePath(ExpandVariables(result)));
  WritableLocation(result, true, false);
  return result;
}

// The name for actual writing: it goes through ResolveLogPath, which creates missing folders. An
// empty argument stands for the owner module.
std::string TDeroroModuleOptions::LogFileName(const std::string& moduleFileName) const {
  const std::string module = moduleFileName.empty() ? StripHostSuffix(FOwnerModuleName) : moduleFileName;
  return WithComputerName(ResolveLogPath(ChangeFileExt(module, ".dlf")));
}

// Works the name out from the settings alone, without creating folders or testing whether the
// place is writable.
std::string TDeroroModuleOptions::LogFileNameAsSet(const std::string& moduleFileName) const {
  const std::string module = moduleFileName.empty() ? StripHostSuffix(FOwnerModuleName) : moduleFileName;
  return WithComputerName(ExpandVariables(LogPathOf(FLogPath, ChangeFileExt(module, ".dlf"))));
}

std::string TDeroroModuleOptions::WithComputerName(std::string name) const {
  if (FLogFlags & logflag::ComputerNameInFileName) {
    std::string computer = ComputerName();
    // A backslash or colon in the computer's name would otherwise change the path.
    for (char& c : computer)
      if (ForbiddenNameCharacters.find(c) != std::string_view::npos) c = '_';
    const std::string ext = ExtractFileExt(name);
    // Goes in before the extension: "C:\Logs\Demo.dlf" on a computer called "PC*1" becomes
    // "C:\Logs\Demo_PC_1.dlf".
    name = name.substr(0, name.size() - ext.size()) + "_" + computer + ext;
  }
  return name;
}

}  // namespace crashreport
