#include "RaiseHooks.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>

// The entry of __cxa_throw: saves rbx, rbp, r12-r15, the thrower's stack
// pointer (behind the return address) and the return address, then calls
// QuillRecordedThrow with them as its fourth argument. Its unwind data
// lets the exception unwind through it as through any frame.
asm(R"(
  .text
  .globl __cxa_throw
  .type __cxa_throw, @function
__cxa_throw:
  .cfi_startproc
  sub $72, %rsp
  .cfi_adjust_cfa_offset 72
  mov %rbx, 0(%rsp)
  mov %rbp, 8(%rsp)
  mov %r12, 16(%rsp)
  mov %r13, 24(%rsp)
  mov %r14, 32(%rsp)
  mov %r15, 40(%rsp)
  lea 80(%rsp), %rax
  mov %rax, 48(%rsp)
  mov 72(%rsp), %rax
  mov %rax, 56(%rsp)
  mov %rsp, %rcx
  call QuillRecordedThrow@PLT
  ud2
  .cfi_endproc
  .size __cxa_throw, .-__cxa_throw
)");

namespace crashreport {

namespace {

using TThrow = void (*)(void*, std::type_info*, void (*)(void*));
using TEndCatch = void (*)();

std::atomic<bool> Recording{false};
std::atomic<TEndCatchHook> EndCatchHook{nullptr};
std::atomic<TThrowForwarder> Forwarder{nullptr};

TThrow RealThrow() {
  static const TThrow real = reinterpret_cast<TThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return real;
}

TEndCatch RealEndCatch() {
  static const TEndCatch real = reinterpret_cast<TEndCatch>(dlsym(RTLD_NEXT, "__cxa_end_catch"));
  return real;
}

// One per thread: the record and its stack buffer (mapped on the first
// recorded throw, unmapped when the thread ends).
struct TThreadThrows {
  TThrowRecord Record;
  uint8_t* Buffer = nullptr;
  uintptr_t StackTop = 0;
  ~TThreadThrows() {
    if (Buffer) munmap(Buffer, MaxThrowStackCopy);
  }
};

thread_local TThreadThrows Throws;

uintptr_t ThreadStackTop() {
  if (Throws.StackTop == 0) {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      void* low = nullptr;
      size_t size = 0;
      if (pthread_attr_getstack(&attributes, &low, &size) == 0) Throws.StackTop = reinterpret_cast<uintptr_t>(low) + size;
      pthread_attr_destroy(&attributes);
    }
  }
  return Throws.StackTop;
}

void Record(void* object, const std::type_info* type, const TThrowRegisters& registers) {
  TThreadThrows& t = Throws;
  TThrowRecord& r = t.Record;
  r.Object = object;
  r.Type = type;
  r.ReturnAddress = registers.Rip;
  r.Registers = registers;
  r.StackStart = registers.Rsp;
  r.StackTop = ThreadStackTop();
  r.StackBytes = 0;
  ++r.Count;
  if (!t.Buffer) {
    void* mapped = mmap(nullptr, MaxThrowStackCopy, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return;
    t.Buffer = static_cast<uint8_t*>(mapped);
  }
  r.Stack = t.Buffer;
  // The thread's own stack from the thrower's frame up is mapped and ours.
  if (r.StackTop > r.StackStart) {
    r.StackBytes = std::min<size_t>(r.StackTop - r.StackStart, MaxThrowStackCopy);
    std::memcpy(t.Buffer, reinterpret_cast<const void*>(r.StackStart), r.StackBytes);
  }
}

}  // namespace

void RecordThrow(void* object, const std::type_info* type, const TThrowRegisters& registers) {
  if (Recording.load(std::memory_order_relaxed)) Record(object, type, registers);
}

void SetThrowForwarder(TThrowForwarder forwarder) { Forwarder.store(forwarder); }

void EnableThrowRecording(bool on) { Recording.store(on, std::memory_order_relaxed); }
bool ThrowRecordingEnabled() { return Recording.load(std::memory_order_relaxed); }

const TThrowRecord* CurrentThrowRecord() { return Throws.Record.Count ? &Throws.Record : nullptr; }

const TThrowRecord* ThrowRecordOf(const void* object) {
  const TThrowRecord* r = CurrentThrowRecord();
  return r && object && r->Object == object ? r : nullptr;
}

void SetEndCatchHook(TEndCatchHook hook) { EndCatchHook.store(hook); }

void* CurrentExceptionObject() {
  // An exception_ptr of libstdc++ is the pointer to the thrown object.
  static_assert(sizeof(std::exception_ptr) == sizeof(void*));
  std::exception_ptr current = std::current_exception();
  void* object;
  std::memcpy(&object, static_cast<void*>(&current), sizeof object);
  return object;
}

const std::type_info* CurrentExceptionType() { return abi::__cxa_current_exception_type(); }

}  // namespace crashreport

extern "C" [[noreturn]] __attribute__((used, visibility("default"))) void QuillRecordedThrow(
    void* object, std::type_info* type, void (*destructor)(void*), const crashreport::TThrowRegisters* registers) {
  if (crashreport::Recording.load(std::memory_order_relaxed)) {
    crashreport::Record(object, type, *registers);
    if (crashreport::TThrowForwarder forward = crashreport::Forwarder.load(std::memory_order_relaxed))
      forward(object, type, *registers);
  }
  crashreport::RealThrow()(object, type, destructor);
  std::abort();  // the run-time library's throw does not return
}

namespace {
// The object a catch of this thread throws again: the end of that catch
// does not end its handling.
thread_local void* Rethrown = nullptr;
}  // namespace

extern "C" void __cxa_rethrow() {
  using TRethrow = void (*)();
  static const TRethrow real = reinterpret_cast<TRethrow>(dlsym(RTLD_NEXT, "__cxa_rethrow"));
  Rethrown = crashreport::CurrentExceptionObject();
  real();
  std::abort();  // the run-time library's rethrow does not return
}

extern "C" void __cxa_end_catch() {
  const crashreport::TEndCatchHook hook = crashreport::EndCatchHook.load(std::memory_order_relaxed);
  if (hook || Rethrown) {
    void* object = crashreport::CurrentExceptionObject();
    if (object && object == Rethrown)
      Rethrown = nullptr;
    else if (object && hook)
      hook(object);
  }
  crashreport::RealEndCatch()();
}
