#pragma once
// The exceptions the reporter makes for what the processor or the system
// raised (a fatal signal), and those of its own reports. EAbort, the
// program's silent exception, is never one of them.
#include <signal.h>

#include <string>

#include "Exceptions.h"

namespace crashreport {

// A signal turned into an exception; Signal and Code are siginfo's.
class EExternal : public EQuillError {
public:
  EExternal(const std::string& message, int signal, int code) : EQuillError(message), Signal(signal), Code(code) {}
  int Signal, Code;
};
class EAccessViolation : public EExternal {
public:
  using EExternal::EExternal;
};
// An access just below a thread's stack, in its guard area.
class EStackOverflow : public EExternal {
public:
  using EExternal::EExternal;
};
class EIntError : public EExternal {
public:
  using EExternal::EExternal;
};
class EDivByZero : public EIntError {
public:
  using EIntError::EIntError;
};
class EIntOverflow : public EIntError {
public:
  using EIntError::EIntError;
};
class EMathError : public EExternal {
public:
  using EExternal::EExternal;
};
class EZeroDivide : public EMathError {
public:
  using EMathError::EMathError;
};
class EInvalidOp : public EMathError {
public:
  using EMathError::EMathError;
};
class EPrivilege : public EExternal {
public:
  using EExternal::EExternal;
};
class EIllegalInstruction : public EExternal {
public:
  using EExternal::EExternal;
};
// abort() or SIGABRT from elsewhere.
class EAbnormalTermination : public EExternal {
public:
  using EExternal::EExternal;
};
// Any other fatal signal (trap, bad system call, bus error).
class EExternalException : public EExternal {
public:
  using EExternal::EExternal;
};

// The main window did not answer for FreezeSeconds.
class EFrozenApplication : public EQuillError {
public:
  using EQuillError::EQuillError;
};

}  // namespace crashreport
