#pragma once
// Several modules of one process may carry the reporter: the program and
// shared libraries linked with it (quill_carry_crash_reporter in CMake keeps
// each library's copy private). The program does the handling; a library
// whose program carries current embedded data forwards to it: its throws
// (DeroroLog_CallGeneralRaise), signal objects (DeroroLog_CallExceptObject),
// thread records (DeroroLog_CallCreateThread/ResumeThread/ExitThread) and
// ExceptionManager calls go to the program's exports. In the other
// direction the program fires every event first to the module that holds
// the exception address, through that module's event exports, when its
// embedded data version is compatible, then to its own components.
//
// The exported functions are declared at the end, extern "C"; every
// argument is a plain pointer or number so a module finds them by name.
// None of this may run in a signal handler.
#include <pthread.h>

#include <cstdint>
#include <string>
#include <typeinfo>

#include "PipelineServices.h"
#include "report/ReporterUtils.h"

class TStringList;

namespace crashreport {

struct TDeroroThreadInfo;
struct TThrowRegisters;

// The code of a C++ throw passed to DeroroLog_CallGeneralRaise, flags 1 and
// LanguageRaiseArguments arguments: return address, object, type_info,
// rbx, rbp, r12, r13, r14, r15, the thrower's stack pointer.
constexpr uint32_t LanguageRaiseCode = 0x0EEDFADE;
constexpr uint32_t LanguageRaiseArguments = 10;

// The program's own module (the executable), and whether a module is it.
TModuleHandle MainModuleHandle();
// Works out whether this module forwards to the program and whether it
// installs the process-wide handlers (fatal signals, terminate, handler
// thread). Called by the start-up; the program itself never forwards.
void ComputeForwarding();
bool ForwardsToMainModule();
bool InstallsHandlers();

// A function exported by a loaded module, null when the module is not
// loaded or has no such export (looked up anew each time: the module may
// have been unloaded since).
void* ModuleExport(TModuleHandle module, const char* name);
// The same in the program's module.
void* MainModuleExport(const char* name);
// The version of the reporter's data embedded in the module's file (0: none).
uint16_t ModuleDataVersion(TModuleHandle module);

// The events, fired first to the module that holds the record's exception
// address (when that is another module carrying a compatible reporter),
// then to this module's components from the last made to the first, then
// to the global handler. Each runs in the calling thread.
void FireNotifyEvent(const TDeroroExceptionRecord& record, bool handledKind, bool& handled);
void FireActionEvent(const TDeroroExceptionRecord& record, TDeroroActionType action, bool& execute);
void FireErrorEvent(const TDeroroExceptionRecord& record, TDeroroActionType action, bool& retry);
void FireCustomButtonEvent(const TDeroroExceptionRecord& record, bool& closeDialog);
enum TStringsEvent : uint8_t { seCustomData, seAttachedFiles, seCustomWebFields };
void FireStringsEvent(TStringsEvent event, const TDeroroExceptionRecord& record, TStringList& strings);
void FirePasswordEvent(const TDeroroExceptionRecord& record, std::string& password);

// The signal object this thread last made through DeroroLog_CallExceptObject
// with its signal record and context, so that a later report of that object
// shows the signal's stack. Null when the object is not that one.
struct TSavedSignal;
const TSavedSignal* SavedSignalOf(const void* object);
const void* SavedSignalInfo(const TSavedSignal& saved);     // a siginfo_t
const void* SavedSignalContext(const TSavedSignal& saved);  // a ucontext_t

// Throws of this module that the program must know of (set when forwarding).
void ForwardThrow(void* object, const std::type_info* type, const TThrowRegisters& registers);
// Thread records of this module (called by the thread wrapper).
void ForwardCreateThread(const TDeroroThreadInfo& record);
void ForwardResumeThread(const TDeroroThreadInfo& record);
void ForwardExitThread();

}  // namespace crashreport

#define QUILL_CRASH_EXPORT extern "C" __attribute__((visibility("default")))

// Passes a raise of another module to this one: a C++ throw (code
// LanguageRaiseCode) is recorded as this thread's last throw, so a report
// of its object shows the thrower's stack. raisePosition: the thrower's
// stack pointer.
QUILL_CRASH_EXPORT void DeroroLog_CallGeneralRaise(uint32_t code, uint32_t flags, uint32_t argumentCount,
                                                   const uintptr_t* arguments, uintptr_t raisePosition);
// The exception object for a signal (osRecord a siginfo_t, context a
// ucontext_t of the faulting thread): a new EExternal descendant that the
// caller owns (deleted as a std::exception). The record and context are
// kept for this thread, so ExceptionManager on the object shows the
// fault's stack; with notify the fault is reported at once. Null when the
// reporter is not started or the record cannot be read.
QUILL_CRASH_EXPORT void* DeroroLog_CallExceptObject(const void* osRecord, const void* context, bool notify);
// Thread records of another module: a copy is added (after a purge); the
// record of that thread is replaced by a copy of the started one; the
// calling thread's record is removed. Nothing when the reporter is not
// started.
QUILL_CRASH_EXPORT void DeroroLog_CallCreateThread(const crashreport::TDeroroThreadInfo* record);
QUILL_CRASH_EXPORT void DeroroLog_CallResumeThread(pthread_t handle, const crashreport::TDeroroThreadInfo* record);
QUILL_CRASH_EXPORT void DeroroLog_CallExitThread();

// The events of this module, fired by the module that handles an
// exception whose address lies here, with that module's record.
QUILL_CRASH_EXPORT void DeroroLog_ExceptionNotifyEvent(const crashreport::TDeroroExceptionRecord* record, bool* handled);
QUILL_CRASH_EXPORT void DeroroLog_HandledExceptionNotifyEvent(const crashreport::TDeroroExceptionRecord* record,
                                                              bool* handled);
QUILL_CRASH_EXPORT void DeroroLog_ExceptionActionNotifyEvent(const crashreport::TDeroroExceptionRecord* record,
                                                             uint8_t action, bool* execute);
QUILL_CRASH_EXPORT void DeroroLog_ExceptionErrorNotifyEvent(const crashreport::TDeroroExceptionRecord* record,
                                                            uint8_t action, bool* retry);
QUILL_CRASH_EXPORT void DeroroLog_CustomButtonClickEvent(const crashreport::TDeroroExceptionRecord* record,
                                                         bool* closeDialog);
QUILL_CRASH_EXPORT void DeroroLog_CustomDataRequestEventEx(const crashreport::TDeroroExceptionRecord* record,
                                                           TStringList* dataFields);
QUILL_CRASH_EXPORT void DeroroLog_AttachedFilesRequestEvent(const crashreport::TDeroroExceptionRecord* record,
                                                            TStringList* attachedFiles);
QUILL_CRASH_EXPORT void DeroroLog_CustomWebFieldsRequestEvent(const crashreport::TDeroroExceptionRecord* record,
                                                              TStringList* webFields);
// The password as a counted string: password[0] holds its length (at most
// maxLength, at most 255), the bytes follow.
QUILL_CRASH_EXPORT void DeroroLog_PasswordRequestEvent(unsigned char* password, int maxLength);
QUILL_CRASH_EXPORT void DeroroLog_PasswordRequestEventEx(const crashreport::TDeroroExceptionRecord* record,
                                                         unsigned char* password, int maxLength);
