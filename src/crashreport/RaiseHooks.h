#pragma once
// Every C++ throw of the process passes through here: the program defines
// __cxa_throw (an assembly entry that saves the thrower's registers) and
// __cxa_end_catch, both forwarding to the run-time library's own through
// dlsym(RTLD_NEXT). Per thread the last throw is recorded: the object, its
// type, the return address into the thrower, the callee-saved registers
// and a copy of the used stack (up to MaxThrowStackCopy bytes), so a report
// made after the stack was unwound (past a noexcept boundary, or from a
// catch) still shows the stack of the throw.
//
// Recording is off until EnableThrowRecording; a thread's record lives as
// long as the thread. Not for signal handlers.
#include <cstddef>
#include <cstdint>
#include <typeinfo>

namespace crashreport {

// The stack bytes a throw copies at most.
constexpr size_t MaxThrowStackCopy = 102400;

// Callee-saved registers, the stack pointer and the return address as the
// entry stub saw them; the stub writes them in this order.
struct TThrowRegisters {
  uint64_t Rbx, Rbp, R12, R13, R14, R15, Rsp, Rip;
};

struct TThrowRecord {
  const void* Object = nullptr;           // the thrown object
  const std::type_info* Type = nullptr;   // its type
  uintptr_t ReturnAddress = 0;            // just behind the call of __cxa_throw
  TThrowRegisters Registers{};
  uintptr_t StackStart = 0;  // the thrower's stack pointer: first copied byte
  uintptr_t StackTop = 0;    // high end of the thread's stack
  size_t StackBytes = 0;     // bytes copied
  const uint8_t* Stack = nullptr;
  uint64_t Count = 0;        // throws seen by this thread
};

void EnableThrowRecording(bool on);
bool ThrowRecordingEnabled();

// Records a throw that another module's entry saw as this thread's last
// throw (when recording is on); the stack is copied from registers.Rsp up.
void RecordThrow(void* object, const std::type_info* type, const TThrowRegisters& registers);
// Called after each recorded throw of this module (a library that passes
// its throws to the program); null removes it. Must not throw.
using TThrowForwarder = void (*)(void* object, const std::type_info* type, const TThrowRegisters& registers);
void SetThrowForwarder(TThrowForwarder forwarder);

// The calling thread's record of its last throw; null before its first.
const TThrowRecord* CurrentThrowRecord();
// The same, only when it is of this object.
const TThrowRecord* ThrowRecordOf(const void* object);

// Called by __cxa_end_catch before the run-time library ends the catch, in
// the catching thread, with the exception object being released; not when
// the catch is left by throwing its exception again (the program defines
// __cxa_rethrow too). At most one hook; null removes it. The hook must not
// throw.
using TEndCatchHook = void (*)(void* exceptionObject);
void SetEndCatchHook(TEndCatchHook hook);

// The object of the exception being handled in this thread (inside a
// catch or a terminate handler), null when there is none.
void* CurrentExceptionObject();
const std::type_info* CurrentExceptionType();

}  // namespace crashreport
