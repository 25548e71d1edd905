/*
 * Joins the reporter copies that can sit in one process, the program's and those of its libraries.
 * ComputeForwarding settles whether this copy hands its throws and thread records to the program's
 * copy, and the Forward functions do that through exports looked up by name. The DeroroLog_
 * functions near the end are the receiving side of such calls. Each Fire function runs the
 * handlers of the module the exception address lies in, through that module's export, and then
 * this module's own components and global handler through the matching Local function. Signals can
 * be turned into exception objects as well, with the signal's data kept per thread so that it can
 * be found again by the object's address.
 */
#include "ModuleExports.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <typeinfo>

#include "DeroroLog.h"
#include "ExceptionLog.h"
#include "ExternalExceptions.h"
#include "RaiseHooks.h"
#include "StringList.h"
#include "capture/FatalSignals.h"
#include "capture/SafeMemory.h"
#include "report/EmbeddedData.h"
#include "snapshot/Modules.h"
#include "snapshot/ObjectChecks.h"
#include "snapshot/Threads.h"
#include "ui/ModuleOptions.h"

namespace crashreport {

namespace {

// Until ComputeForwarding has run, these values make the module act as if it were alone: nothing
// is forwarded and the handlers count as its own to install.
std::atomic<bool> Forwarding{false};
std::atomic<bool> Installing{true};

// Callback for dl_iterate_phdr, which visits the program itself first. A program linked at a fixed
// address has a dlpi_addr of 0, so the page of its program headers stands in as the handle:
// headers at 0x400040 give 0x400000.
int FirstModule(dl_phdr_info* info, size_t, void* data) {
  *static_cast<TModuleHandle*>(data) =
      info->dlpi_addr ? info->dlpi_addr : reinterpret_cast<uintptr_t>(info->dlpi_phdr) & ~uintptr_t(4095);
  // A non-zero result ends the walk after the first entry; going on would overwrite the program's
  // handle with that of a library.
  return 1;
}

// The export's address when it lies in module (a library's lookup also
// searches its dependencies, which may export the same name).
void* ExportIn(void* handle, TModuleHandle module, const char* name) {
  // A null handle, as dlopen gives for a module that is not loaded, yields null here, so callers
  // need no check of their own.
  void* found = handle ? dlsym(handle, name) : nullptr;
  return found && ModuleOfAddress(found) == module ? found : nullptr;
}

// The cast is unchecked: TFunction has to match the signature the export has in the other module.
template <typename TFunction> TFunction MainExport(const char* name) {
  return reinterpret_cast<TFunction>(MainModuleExport(name));
}

// Finds the handler export of the module that contains the exception address. A null result means
// that only the local handlers run.
template <typename TFunction> TFunction OtherModuleExport(const TDeroroExceptionRecord& record, const char* name) {
  if (!record.ExceptionAddress) return nullptr;
  const TModuleHandle module = ModuleOfAddress(reinterpret_cast<const void*>(record.ExceptionAddress));
  // This module is left out because the Fire functions call its handlers directly; going through
  // its export as well would run them twice. The version check comes before the lookup because
  // records and string lists are passed by pointer and both sides must agree on their layout.
  if (!module || module == CurrentModule() || !IsCompatibleEmbeddedVersion(ModuleDataVersion(module))) return nullptr;
  return reinterpret_cast<TFunction>(ModuleExport(module, name));
}

// ---- the local half of each event ---------------------------------------

template <typename TCall> void ForComponents(TCall call) {
  // Walks a copy of the component list from its last entry to its first, so a handler that adds or
  // removes a component does not disturb the loop.
  for (auto list = DeroroLogComponents(); !list.empty(); list.pop_back()) call(list.back());
}

// Components come first, then the global handler, which gets a null sender. The walk does not stop
// once handled is set, so later handlers still run.
void LocalNotify(const TDeroroExceptionRecord& record, bool handledKind, bool& handled) {
  ForComponents([&](TDeroroLog* c) {
    auto& event = handledKind ? c->OnHandledExceptionNotify : c->OnExceptionNotify;
    if (event) event(c, &record, handled);
  });
  auto& global = handledKind ? DeroroLogGlobalHandlers().HandledExceptionNotify : DeroroLogGlobalHandlers().ExceptionNotify;
  if (global) global(nullptr, &record, handled);
}

void LocalAction(const TDeroroExceptionRecord& record, TDeroroActionType action, bool& execute) {
  ForComponents([&](TDeroroLog* c) {
    if (c->OnExceptionActionNotify) c->OnExceptionActionNotify(c, &record, int(action), execute);
  });
  if (auto& global = DeroroLogGlobalHandlers().ExceptionActionNotify) global(nullptr, &record, int(action), execute);
}

void LocalError(const TDeroroExceptionRecord& record, TDeroroActionType action, bool& retry) {
  ForComponents([&](TDeroroLog* c) {
    if (c->OnExceptionErrorNotify) c->OnExceptionErrorNotify(c, &record, int(action), retry);
  });
  if (auto& global = DeroroLogGlobalHandlers().ExceptionErrorNotify) global(nullptr, &record, int(action), retry);
}

void LocalCustomButton(const TDeroroExceptionRecord& record, bool& close) {
  ForComponents([&](TDeroroLog* c) {
    if (c->OnCustomButtonClickNotify) c->OnCustomButtonClickNotify(c, &record, close);
  });
  if (auto& global = DeroroLogGlobalHandlers().CustomButtonClickNotify) global(nullptr, &record, close);
}

void LocalStrings(TStringsEvent event, const TDeroroExceptionRecord& record, TStringList& strings) {
  // Indexed by TStringsEvent: the entries must stand in the order of its enumerators, and in the
  // same order as Globals below and Names in FireStringsEvent. A new kind of request needs an
  // entry in all three.
  static constexpr TDeroroLog::TStringsRequestNotify TDeroroLog::*Events[] = {
      &TDeroroLog::OnCustomDataRequest, &TDeroroLog::OnAttachedFilesRequest, &TDeroroLog::OnCustomWebFieldsRequest};
  static constexpr TDeroroLog::TStringsRequestNotify TDeroroLogGlobalHandlers::*Globals[] = {
      &TDeroroLogGlobalHandlers::CustomDataRequest, &TDeroroLogGlobalHandlers::AttachedFilesRequest,
      &TDeroroLogGlobalHandlers::CustomWebFieldsRequest};
  ForComponents([&](TDeroroLog* c) {
    if (c->*Events[event]) (c->*Events[event])(c, &record, strings);
  });
  if (auto& global = DeroroLogGlobalHandlers().*Globals[event]) global(nullptr, &record, strings);
}

void LocalPassword(const TDeroroExceptionRecord& record, std::string& password) {
  ForComponents([&](TDeroroLog* c) {
    if (c->OnPasswordRequest) c->OnPasswordRequest(c, &record, password);
  });
  if (auto& global = DeroroLogGlobalHandlers().PasswordRequest) global(nullptr, &record, password);
}

// The caller's record as this module's handlers see it: this module's
// modules list and options.
TDeroroExceptionRecord LocalRecord(const TDeroroExceptionRecord* record) {
  TDeroroExceptionRecord local;
  // A null record is allowed and leaves a default one, to which the modules list and options below
  // are still added.
  if (record) local = *record;
  local.Modules = &ModulesList();
  TDeroroModuleInfo* own = ModulesList().FindModuleRecord(CurrentModule());
  // Options is null when the modules list has no record of this module, so handlers cannot count
  // on it.
  local.Options = own ? own->ModuleOptions.get() : nullptr;
  return local;
}

// A counted string of at most 255 bytes (and at most maxLength).
void WriteCounted(const std::string& text, unsigned char* buffer, int maxLength) {
  // The buffer needs one byte more than the clamped maxLength, and no terminating zero is written.
  // With maxLength 255, a text of 300 bytes is stored as the length byte 255 and its first 255
  // bytes, 256 bytes in all; a negative maxLength stores only the length byte 0.
  const size_t length = std::min<size_t>(text.size(), size_t(std::clamp(maxLength, 0, 255)));
  buffer[0] = static_cast<unsigned char>(length);
  std::memcpy(buffer + 1, text.data(), length);
}

// The length comes from the first byte alone, so zero bytes inside the text are kept, and the
// buffer must have been filled before.
std::string ReadCounted(const unsigned char* buffer) { return std::string(reinterpret_cast<const char*>(buffer + 1), buffer[0]); }

void CopyStrings(const TStringList& from, TStringList& to) {
  // The target is emptied first, so from and to must be different lists; copying a list onto
  // itself would lose its strings.
  to.Clear();
  for (int i = 0; i < from.Count(); ++i) to.Add(from[i]);
}

// What the other module wrote through its pointers before it threw stays in effect, and the caller
// goes on with its local handlers.
template <typename TBody> void Guarded(TBody body) {
  try {
    body();
  } catch (...) {
    // An event of another module never breaks this module's handling.
  }
}

}  // namespace

// ---- modules -------------------------------------------------------------

TModuleHandle MainModuleHandle() {
  TModuleHandle main = 0;
  dl_iterate_phdr(FirstModule, &main);
  return main;
}

void* ModuleExport(TModuleHandle module, const char* name) {
  // Null is the answer for a zero handle, a module without a file name, one that is no longer
  // loaded and one without the export; callers test only the result.
  if (!module) return nullptr;
  if (module == MainModuleHandle()) return MainModuleExport(name);
  const std::string file = ModuleFileName(module);
  if (file.empty()) return nullptr;
  // Only a module that is loaded now; the reference is let go at once.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  void* found = ExportIn(handle, module, name);
  if (handle) dlclose(handle);
  // No reference to the library is kept, so the address is good only while something else keeps
  // the library loaded.
  return found;
}

void* MainModuleExport(const char* name) {
  // The program comes first in the global scope.
  static void* const program = dlopen(nullptr, RTLD_NOW);
  // The global scope also holds the libraries, this one perhaps among them. ExportIn drops a match
  // that lies outside the program; otherwise a library could find its own export and forward to
  // itself.
  return ExportIn(program, MainModuleHandle(), name);
}

uint16_t ModuleDataVersion(TModuleHandle module) {
  const std::string file = ModuleFileName(module);
  return file.empty() ? 0 : ReadEmbeddedDataVersion(file);
}

void ComputeForwarding() {
  const TModuleHandle self = CurrentModule();
  const TModuleHandle main = MainModuleHandle();
  // A program whose data version is lower than this module's own is not forwarded to; the library
  // then works by itself, as it does when it is the program.
  const bool forward = self != main && ModuleDataVersion(main) >= ReporterDataVersion;
  Forwarding.store(forward);
  // The process-wide handlers are the program's; a library installs them
  // only when no program of ours does, or when it carries a C++ run-time of
  // its own (linked statically), whose throws and terminate handler the
  // program never sees.
  const bool ownRuntime = ModuleOfAddress(reinterpret_cast<const void*>(&std::set_terminate)) == self;
  // The program itself gives forward false and so installs. A library under a suitable program
  // installs only with its own run-time, and then does both: it catches its throws and forwards
  // them.
  Installing.store(!forward || ownRuntime);
}

bool ForwardsToMainModule() { return Forwarding.load(); }
bool InstallsHandlers() { return Installing.load(); }

// ---- events --------------------------------------------------------------

void FireNotifyEvent(const TDeroroExceptionRecord& record, bool handledKind, bool& handled) {
  using TNotify = void (*)(const TDeroroExceptionRecord*, bool*);
  // The flag crosses by address, so the local handlers start from the value the other module's
  // handlers left.
  if (auto other = OtherModuleExport<TNotify>(
          record, handledKind ? "DeroroLog_HandledExceptionNotifyEvent" : "DeroroLog_ExceptionNotifyEvent"))
    Guarded([&] { other(&record, &handled); });
  LocalNotify(record, handledKind, handled);
}

void FireActionEvent(const TDeroroExceptionRecord& record, TDeroroActionType action, bool& execute) {
  using TAction = void (*)(const TDeroroExceptionRecord*, uint8_t, bool*);
  // The action crosses as one byte and the receiving export casts it back to TDeroroActionType.
  // The enumerators must therefore fit into a byte and keep their values across modules that work
  // together. The error event does the same.
  if (auto other = OtherModuleExport<TAction>(record, "DeroroLog_ExceptionActionNotifyEvent"))
    Guarded([&] { other(&record, uint8_t(action), &execute); });
  LocalAction(record, action, execute);
}

void FireErrorEvent(const TDeroroExceptionRecord& record, TDeroroActionType action, bool& retry) {
  using TError = void (*)(const TDeroroExceptionRecord*, uint8_t, bool*);
  if (auto other = OtherModuleExport<TError>(record, "DeroroLog_ExceptionErrorNotifyEvent"))
    Guarded([&] { other(&record, uint8_t(action), &retry); });
  LocalError(record, action, retry);
}

void FireCustomButtonEvent(const TDeroroExceptionRecord& record, bool& closeDialog) {
  using TButton = void (*)(const TDeroroExceptionRecord*, bool*);
  if (auto other = OtherModuleExport<TButton>(record, "DeroroLog_CustomButtonClickEvent"))
    Guarded([&] { other(&record, &closeDialog); });
  LocalCustomButton(record, closeDialog);
}

void FireStringsEvent(TStringsEvent event, const TDeroroExceptionRecord& record, TStringList& strings) {
  using TStrings = void (*)(const TDeroroExceptionRecord*, TStringList*);
  // Same order as the tables in LocalStrings, since the same enumerator picks from all of them.
  static constexpr const char* Names[] = {"DeroroLog_CustomDataRequestEventEx", "DeroroLog_AttachedFilesRequestEvent",
                                          "DeroroLog_CustomWebFieldsRequestEvent"};
  if (auto other = OtherModuleExport<TStrings>(record, Names[event])) Guarded([&] { other(&record, &strings); });
  LocalStrings(event, record, strings);
}

void FirePasswordEvent(const TDeroroExceptionRecord& record, std::string& password) {
  using TPasswordEx = void (*)(const TDeroroExceptionRecord*, unsigned char*, int);
  using TPassword = void (*)(unsigned char*, int);
  // One length byte and at most 255 bytes of text.
  unsigned char counted[256];
  // The older export takes no record and is asked only when the module lacks the newer one, so a
  // module that has both is called once.
  if (auto other = OtherModuleExport<TPasswordEx>(record, "DeroroLog_PasswordRequestEventEx")) {
    // Filled before the call for two reasons: the other module reads the current password from it,
    // and if that module throws, ReadCounted below still finds a valid length byte.
    WriteCounted(password, counted, 255);
    Guarded([&] { other(&record, counted, 255); });
    password = ReadCounted(counted);
  } else if (auto older = OtherModuleExport<TPassword>(record, "DeroroLog_PasswordRequestEvent")) {
    WriteCounted(password, counted, 255);
    Guarded([&] { older(counted, 255); });
    password = ReadCounted(counted);
  }
  LocalPassword(record, password);
}

// ---- signals made into objects -------------------------------------------

struct TSavedSignal {
  // Used only as a key to compare with. The object itself belongs to whoever received it from
  // DeroroLog_CallExceptObject.
  const void* Object = nullptr;
  siginfo_t Info{};
  ucontext_t Context{};
};

namespace {
// One slot per thread: the next signal turned into an object in the same thread replaces the data
// of the one before.
thread_local TSavedSignal SavedSignal;
}

// Answers only in the thread that made the object, and only for the latest one made there; any
// other object, or null, gives null.
const TSavedSignal* SavedSignalOf(const void* object) {
  return object && SavedSignal.Object == object ? &SavedSignal : nullptr;
}
const void* SavedSignalInfo(const TSavedSignal& saved) { return &saved.Info; }
const void* SavedSignalContext(const TSavedSignal& saved) { return &saved.Context; }

// ---- forwarding ------------------------------------------------------------

void ForwardThrow(void* object, const std::type_info* type, const TThrowRegisters& registers) {
  using TRaise = void (*)(uint32_t, uint32_t, uint32_t, const uintptr_t*, uintptr_t);
  // Looked up once, and a null result is remembered too. Keeping the address is sound because the
  // program stays loaded as long as the process lives; the other Forward functions rely on the
  // same.
  static const auto raise = MainExport<TRaise>("DeroroLog_CallGeneralRaise");
  if (!raise) return;
  // DeroroLog_CallGeneralRaise reads these by index, so both places must keep one order: 0 the
  // code address, 1 the object, 2 its type, 3 to 8 the saved registers, 9 the stack pointer. The
  // stack pointer also goes as the last parameter of the call.
  const uintptr_t arguments[LanguageRaiseArguments] = {
      registers.Rip, reinterpret_cast<uintptr_t>(object), reinterpret_cast<uintptr_t>(type), registers.Rbx,
      registers.Rbp, registers.R12, registers.R13, registers.R14, registers.R15, registers.Rsp};
  raise(LanguageRaiseCode, 1, LanguageRaiseArguments, arguments, registers.Rsp);
}

// The record has to live only for the length of the call, because the receiving export stores a
// copy of it.
void ForwardCreateThread(const TDeroroThreadInfo& record) {
  if (!ForwardsToMainModule()) return;
  static const auto create = MainExport<void (*)(const TDeroroThreadInfo*)>("DeroroLog_CallCreateThread");
  if (create) create(&record);
}

void ForwardResumeThread(const TDeroroThreadInfo& record) {
  if (!ForwardsToMainModule()) return;
  static const auto resume = MainExport<void (*)(pthread_t, const TDeroroThreadInfo*)>("DeroroLog_CallResumeThread");
  if (resume) resume(record.Handle, &record);
}

// Has to run in the ending thread itself: no thread is named in the call, and the receiver removes
// the record of the current one.
void ForwardExitThread() {
  if (!ForwardsToMainModule() || ShutdownStarted()) return;
  static const auto exit = MainExport<void (*)()>("DeroroLog_CallExitThread");
  if (exit) exit();
}

}  // namespace crashreport

using namespace crashreport;

namespace {

// A copy of another module's thread record: the creation stack is copied
// too, so that the record never holds memory that module may free.
std::unique_ptr<TDeroroThreadInfo> CopyOfForeignRecord(const TDeroroThreadInfo& record) {
  // Copied field by field, so a field added to TDeroroThreadInfo must be added here as well, or
  // the copy keeps its default value.
  auto copy = std::make_unique<TDeroroThreadInfo>();
  copy->ThreadId = record.ThreadId;
  copy->Handle = record.Handle;
  copy->CreatorThreadId = record.CreatorThreadId;
  copy->Priority = record.Priority;
  copy->ThreadObject = record.ThreadObject;
  copy->ClassName = record.ClassName;
  copy->StackTop = record.StackTop;
  copy->StackBottom = record.StackBottom;
  copy->StartRoutine = record.StartRoutine;
  copy->StartParameter = record.StartParameter;
  if (record.CreationStack) copy->CreationStack = std::make_shared<std::vector<uint8_t>>(*record.CreationStack);
  copy->CreationStackAddress = record.CreationStackAddress;
  copy->IsCopy = true;
  copy->Framework = record.Framework;
  return copy;
}

}  // namespace

void DeroroLog_CallGeneralRaise(uint32_t code, uint32_t flags, uint32_t argumentCount, const uintptr_t* arguments,
                                uintptr_t raisePosition) {
  // An export can be called by another module while this reporter is inactive, so the raise and
  // thread exports first check that it has started.
  if (!ReporterStarted() || !arguments) return;
  // Other codes, flags or counts are ignored. The exact count also guarantees that the indexes up
  // to 9 below lie inside the array.
  if (code == LanguageRaiseCode && flags == 1 && argumentCount == LanguageRaiseArguments) {
    TThrowRegisters registers{};
    registers.Rip = arguments[0];
    registers.Rbx = arguments[3];
    registers.Rbp = arguments[4];
    registers.R12 = arguments[5];
    registers.R13 = arguments[6];
    registers.R14 = arguments[7];
    registers.R15 = arguments[8];
    // The separate raise position wins; the array's stack pointer serves only when that is 0.
    registers.Rsp = raisePosition ? raisePosition : arguments[9];
    const auto* type = reinterpret_cast<const std::type_info*>(arguments[2]);
    RecordThrow(reinterpret_cast<void*>(arguments[1]), type, registers);
    // A chain of forwarding modules ends at the program.
    if (ForwardsToMainModule()) ForwardThrow(reinterpret_cast<void*>(arguments[1]), type, registers);
  }
}

// Makes an exception object for a signal raised in the calling thread. The caller owns the result;
// null means that the reporter is not running, the signal data could not be read or no object
// could be made.
void* DeroroLog_CallExceptObject(const void* osRecord, const void* context, bool notify) {
  if (!ReporterStarted()) return nullptr;
  if (ForwardsToMainModule()) {
    // The program's object, so that its report of it finds the record.
    static const auto map = MainExport<void* (*)(const void*, const void*, bool)>("DeroroLog_CallExceptObject");
    // The program is called with notify false, so it makes the object without reporting it,
    // whatever the caller asked for.
    return map ? map(osRecord, context, false) : nullptr;
  }
  TSignalCrash crash;
  // Both blocks are copied in full before use, and a short read ends the call with null. Later
  // steps work on the copies, so the caller's memory is not read again.
  if (!osRecord || SafeRead(osRecord, &crash.Info, sizeof crash.Info) != sizeof crash.Info) return nullptr;
  if (!context || SafeRead(context, &crash.Context, sizeof crash.Context) != sizeof crash.Context) return nullptr;
  crash.Signal = crash.Info.si_signo;
  crash.ThreadId = CurrentThreadId();
  std::unique_ptr<EExternal> object;
  try {
    object = ExceptionOfSignal(crash);
  } catch (...) {
    return nullptr;
  }
  // Stored before the report below starts, because the request points into this slot and
  // SavedSignalOf finds the data by this address.
  SavedSignal.Object = object.get();
  SavedSignal.Info = crash.Info;
  SavedSignal.Context = crash.Context;
  // The main thread's running program reports its exceptions where it
  // catches them; any other raise is reported now when asked to.
  const bool mainRunning = CurrentThreadId() == MainThreadId() && !StartupInProgress() && !ShutdownStarted();
  // With notify set, a fault in a worker thread is reported here, and so is one in the main thread
  // before MarkMainStarted or after shutdown has begun. Between those two points the main thread
  // only gets the object back.
  if (notify && !mainRunning) {
    THandleRequest request;
    request.Object = object.get();
    // typeid of the dereferenced object gives the class actually made, such as EAccessViolation,
    // and not the base EExternal.
    request.Type = &typeid(*object.get());
    // This is the interrupted instruction itself and not the place behind a call, so
    // AddressIsReturnAddress keeps its default of false.
    request.Address = uintptr_t(crash.Context.uc_mcontext.gregs[REG_RIP]);
    // Points into this thread's own storage, which stays in place while the thread waits for the
    // handling to finish.
    request.Context = &SavedSignal.Context;
    request.OSRecord = &SavedSignal.Info;
    request.Module = CurrentModule();
    HandleRaisedException(request);
  }
  // Converted to std::exception before it becomes void*, so the receiver must cast back to exactly
  // that type; void* carries no type that could adjust the address.
  return static_cast<std::exception*>(object.release());
}

void DeroroLog_CallCreateThread(const TDeroroThreadInfo* record) {
  if (!ReporterStarted() || !record) return;
  TDeroroThreadsList& list = ThreadsList();
  list.Purge();
  list.Add(CopyOfForeignRecord(*record));
}

void DeroroLog_CallResumeThread(pthread_t handle, const TDeroroThreadInfo* record) {
  if (!ReporterStarted() || !record) return;
  // Not while this thread's handling reads the list.
  if (CurrentThreadId() == HandlerThreadId()) return;
  ThreadsList().ReplaceByHandle(handle, CopyOfForeignRecord(*record));
}

void DeroroLog_CallExitThread() {
  if (!ReporterStarted()) return;
  ThreadsList().RemoveCurrentThread();
}

// ---- this module's events, fired by another module -----------------------

void DeroroLog_ExceptionNotifyEvent(const TDeroroExceptionRecord* record, bool* handled) {
  // Without a place for the answer there is nothing to do; the other event exports begin with the
  // same test.
  if (!handled) return;
  const TDeroroExceptionRecord local = LocalRecord(record);
  // Only the local half runs: the module that fired the event calls its own handlers itself once
  // this returns.
  LocalNotify(local, false, *handled);
}

void DeroroLog_HandledExceptionNotifyEvent(const TDeroroExceptionRecord* record, bool* handled) {
  if (!handled) return;
  const TDeroroExceptionRecord local = LocalRecord(record);
  LocalNotify(local, true, *handled);
}

void DeroroLog_ExceptionActionNotifyEvent(const TDeroroExceptionRecord* record, uint8_t action, bool* execute) {
  if (!execute) return;
  const TDeroroExceptionRecord local = LocalRecord(record);
  LocalAction(local, TDeroroActionType(action), *execute);
}

void DeroroLog_ExceptionErrorNotifyEvent(const TDeroroExceptionRecord* record, uint8_t action, bool* retry) {
  if (!retry) return;
  const TDeroroExceptionRecord local = LocalRecord(record);
  LocalError(local, TDeroroActionType(action), *retry);
}

void DeroroLog_CustomButtonClickEvent(const TDeroroExceptionRecord* record, bool* closeDialog) {
  if (!closeDialog) return;
  const TDeroroExceptionRecord local = LocalRecord(record);
  LocalCustomButton(local, *closeDialog);
}

namespace {
// The handlers work on a list of this module's own, and the result replaces the caller's: two
// strings passed in and one added by a handler give three back. If a handler throws, the copy back
// is skipped and the caller's list stays as it was.
void StringsExport(TStringsEvent event, const TDeroroExceptionRecord* record, TStringList* strings) {
  if (!strings) return;
  const TDeroroExceptionRecord local = LocalRecord(record);
  TStringList own;
  CopyStrings(*strings, own);
  LocalStrings(event, local, own);
  CopyStrings(own, *strings);
}
}  // namespace

void DeroroLog_CustomDataRequestEventEx(const TDeroroExceptionRecord* record, TStringList* dataFields) {
  StringsExport(seCustomData, record, dataFields);
}
void DeroroLog_AttachedFilesRequestEvent(const TDeroroExceptionRecord* record, TStringList* attachedFiles) {
  StringsExport(seAttachedFiles, record, attachedFiles);
}
void DeroroLog_CustomWebFieldsRequestEvent(const TDeroroExceptionRecord* record, TStringList* webFields) {
  StringsExport(seCustomWebFields, record, webFields);
}

void DeroroLog_PasswordRequestEventEx(const TDeroroExceptionRecord* record, unsigned char* password, int maxLength) {
  if (!password) return;
  const TDeroroExceptionRecord local = LocalRecord(record);
  // The caller must have put a counted string into the buffer, even an empty one, because its
  // first byte is taken as the length.
  std::string text = ReadCounted(password);
  LocalPassword(local, text);
  // maxLength does not include the length byte, so the caller's buffer needs maxLength + 1 bytes;
  // a longer password is cut to fit.
  WriteCounted(text, password, maxLength);
}

void DeroroLog_PasswordRequestEvent(unsigned char* password, int maxLength) {
  if (!password) return;
  // No record: the handlers get an empty one.
  std::string text = ReadCounted(password);
  // LocalRecord is not used here, so unlike in the newer export the handlers do not get this
  // module's modules list and options either.
  LocalPassword(TDeroroExceptionRecord{}, text);
  WriteCounted(text, password, maxLength);
}
