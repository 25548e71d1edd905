#pragma once
// The option set of one module that carries the crash reporter: its texts,
// what a report holds, how the log is kept, how reports travel and how the
// dialogs behave, with the list of exception filters. Filled with defaults
// when made; loaded from the module's embedded data; copied into a working
// set for each handling.
//
// Every setter stores its value and calls Changed, which publishes the set
// (Publish, overridden where sets are shared between modules) unless an
// update is under way or the set belongs to another module.
//
// The option stream: integers little-endian, booleans one byte, strings a
// 32-bit length and bytes XORed with OptionStringKey (a single final CR-LF
// is not stored). The stream holds no version: LoadFromStream reads the
// layout of StreamVersion, which the reader of the embedded data sets.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Object.h"
#include "report/ReporterUtils.h"
#include "ui/MessageTexts.h"

class TStream;

namespace crashreport {

constexpr int OptionsLibraryVersion = 6104;
// The layout LoadFromStream reads.
extern int StreamVersion;

// The byte every option-stream string is XORed with.
constexpr uint8_t OptionStringKey = 0x5C;
// The sender of SMTP delivery until one is configured.
inline constexpr char DefaultMailFrom[] = "crash-reports@quillorane.invalid";
extern const char* const DefaultWebPageTemplate;

// Bits of ReportFields (48 of them, one per report field name).
using TReportFields = uint64_t;
constexpr TReportFields AllReportFields = (TReportFields(1) << ReportFieldCount) - 1;

struct TDeroroExceptionFilter {
  bool FilterActive = true;
  std::string FilterClassName;
  std::string FilterMessage;
  uint8_t FilterKind = 0;      // 0 every exception, 1 handled only, 2 unhandled only
  uint8_t FilterDialog = 0;    // 0 none, 1 configured, 2 message box, 3 short, 4 detailed
  uint8_t FilterHandling = 0;  // 0 nobody, 1 standard handler, 2 crash reporter
  uint8_t FilterAction = 0;    // 0 none, 1 terminate, 2 restart
  bool operator==(const TDeroroExceptionFilter&) const = default;
};

class TDeroroModuleOptions;

// The filters of an option set; owns its records. Changes call the
// owner's Changed.
class TDeroroExceptionsFilters {
public:
  explicit TDeroroExceptionsFilters(TDeroroModuleOptions* owner) : Owner(owner) {}
  int Count() const { return static_cast<int>(Items.size()); }
  void Add(const TDeroroExceptionFilter& filter);
  void Delete(int index);  // throws EListError for a bad index
  void Clear();
  const TDeroroExceptionFilter& Get(int index) const;  // throws EListError
  void Assign(const TDeroroExceptionsFilters& other);

private:
  TDeroroModuleOptions* Owner;
  std::vector<std::unique_ptr<TDeroroExceptionFilter>> Items;
};

#define QUILL_OPTION(Type, Name)                 \
public:                                          \
  const Type& Name() const { return F##Name; }   \
  void Set##Name(const Type& value) {            \
    F##Name = value;                             \
    Changed();                                   \
  }                                              \
                                                 \
private:                                         \
  Type F##Name{};

class TDeroroModuleOptions : public TObject {
public:
  // moduleName: the file of the owning module ("" for none).
  explicit TDeroroModuleOptions(const std::string& moduleName);
  ~TDeroroModuleOptions() override;
  TDeroroModuleOptions(const TDeroroModuleOptions&) = delete;
  TDeroroModuleOptions& operator=(const TDeroroModuleOptions&) = delete;

  virtual void SetEnabled(bool value);
  virtual void SetFreezeDetection(bool value);
  // Copies every option but Enabled, the owner and the update count.
  // Throws EConvertError for null.
  virtual void Assign(const TDeroroModuleOptions* source);
  virtual void Reset();
  virtual void SaveToStream(TStream& stream) const;
  virtual void SaveToFile(const std::string& fileName) const;
  // Reads the layout of StreamVersion; options the layout lacks keep their
  // values. Stream errors propagate (options read before stay read).
  virtual void LoadFromStream(TStream& stream);
  virtual void LoadFromFile(const std::string& fileName);
  virtual void Publish() {}
  virtual void Refresh() {}

  // The same, for a layout named here.
  void LoadFromStream(TStream& stream, int version);

  void BeginUpdate() { ++UpdateCount; }
  void EndUpdate() { --UpdateCount; }
  void Changed();

  bool Enabled() const { return FEnabled; }
  bool FreezeDetection() const { return FFreezeDetection; }
  int LogCapacity() const { return FLogCapacity; }
  void SetLogCapacity(int value);  // 0 stores 1
  uint8_t TerminateButtonAction() const { return FTerminateButtonAction; }
  void SetTerminateButtonAction(uint8_t value);
  uint8_t PendingAction() const { return FPendingAction; }
  // Places a terminate (1) or restart (2) request.
  void RequestAction(uint8_t value);

  const std::string& OwnerModuleName() const { return FOwnerModuleName; }
  void SetOwnerModuleName(const std::string& name);
  TModuleHandle OwnerModule() const { return FOwnerModule; }
  void SetOwnerModule(TModuleHandle module) { FOwnerModule = module; }

  TDeroroExceptionsFilters& Filters() { return FFilters; }
  const TDeroroExceptionsFilters& Filters() const { return FFilters; }

  // Text index with %NAME% expanded; the stored text as it stands.
  std::string GetText(int index) const;
  const std::string& RawText(int index) const { return FTexts.at(static_cast<size_t>(index)); }
  void SetText(int index, const std::string& text);

  // The log file of the module file (the owner's when empty), ".dlf".
  std::string LogFileName(const std::string& moduleFileName) const;
  std::string ResolveLogPath(const std::string& name) const;
  // The log's name as the options set it, before the log step checks its
  // folder (which falls back to StateFolder when it takes no file); makes
  // no folder and opens no file.
  std::string LogFileNameAsSet(const std::string& moduleFileName) const;

  QUILL_OPTION(std::string, MailFrom)
  QUILL_OPTION(std::string, MailServer)
  QUILL_OPTION(std::string, MailServerUser)
  QUILL_OPTION(std::string, MailServerPassword)
  QUILL_OPTION(int16_t, MailServerPort)
  QUILL_OPTION(std::string, ProxyAddress)
  QUILL_OPTION(std::string, ProxyUser)
  QUILL_OPTION(std::string, ProxyPassword)
  QUILL_OPTION(uint16_t, ProxyPortNumber)
  QUILL_OPTION(std::string, TrackerUser)
  QUILL_OPTION(std::string, TrackerPassword)
  QUILL_OPTION(std::string, TrackerAssignee)
  QUILL_OPTION(std::string, TrackerProjectName)
  QUILL_OPTION(std::string, TrackerCategoryName)
  QUILL_OPTION(std::string, TrackerTrialId)
  QUILL_OPTION(std::string, ArchivePassword)
  QUILL_OPTION(uint8_t, BuildFlags)
  QUILL_OPTION(int32_t, FreezeSeconds)
  QUILL_OPTION(TReportFields, ReportFields)
  QUILL_OPTION(uint8_t, DialogKind)
  QUILL_OPTION(std::string, TextsLanguage)
  QUILL_OPTION(bool, ReporterActive)
  QUILL_OPTION(bool, ApplyFilters)
  QUILL_OPTION(bool, AppendReportToMessage)
  QUILL_OPTION(bool, WriteLogFile)
  QUILL_OPTION(uint8_t, LogFlags)
  QUILL_OPTION(uint16_t, SendFlags)
  QUILL_OPTION(uint8_t, FirstPage)
  QUILL_OPTION(int32_t, TerminateAfterErrors)
  QUILL_OPTION(std::string, LogPath)
  QUILL_OPTION(std::string, MailRecipients)
  QUILL_OPTION(std::string, MailSubject)
  QUILL_OPTION(std::string, MailBody)
  QUILL_OPTION(uint8_t, MailMode)
  QUILL_OPTION(uint8_t, WebMode)
  QUILL_OPTION(std::string, AttachedFileNames)
  QUILL_OPTION(uint16_t, DialogFlags)
  QUILL_OPTION(int32_t, AutoCloseSeconds)
  QUILL_OPTION(std::string, SupportPage)
  QUILL_OPTION(std::string, WebPageTemplate)
  QUILL_OPTION(uint8_t, RepeatAction)
  QUILL_OPTION(uint32_t, RepeatCount)
  QUILL_OPTION(int32_t, RepeatMinutes)
  QUILL_OPTION(uint8_t, CallStackFlags)
  QUILL_OPTION(uint16_t, BehaviourFlags)
  QUILL_OPTION(uint8_t, LeakFlags)
  QUILL_OPTION(std::string, UploadAddress)
  QUILL_OPTION(uint32_t, UploadPort)
  QUILL_OPTION(std::string, UploadPassword)
  QUILL_OPTION(std::string, UploadUser)
  QUILL_OPTION(std::string, StepsText)

public:
  int UpdateCount = 0;

protected:
  bool FEnabled = true;
  bool FFreezeDetection = false;

private:
  // name with "_<computer>" before its extension when LogFlags ask for it.
  std::string WithComputerName(std::string name) const;
  uint8_t FTerminateButtonAction = 0;
  uint8_t FPendingAction = 0;
  int FLogCapacity = 0;
  std::string FOwnerModuleName;
  TModuleHandle FOwnerModule = 0;
  TDeroroExceptionsFilters FFilters{this};
  TCustomizedTexts FTexts;
};

#undef QUILL_OPTION

// Bits of LogFlags, SendFlags, DialogFlags, CallStackFlags and
// BehaviourFlags that code tests by name.
namespace logflag {
constexpr uint8_t SkipDuplicates = 0x01;
constexpr uint8_t ComputerNameInFileName = 0x08;
}  // namespace logflag
namespace sendflag {
constexpr uint16_t XmlCopy = 0x08;
constexpr uint16_t Screenshot = 0x10;
constexpr uint16_t LastHtmlPage = 0x40;
constexpr uint16_t TimeStampInNames = 0x100;
constexpr uint16_t ComputerNameInNames = 0x200;
}  // namespace sendflag

}  // namespace crashreport
