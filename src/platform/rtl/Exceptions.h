#pragma once
// The one base class of the program's internal failures. User errors are
// message boxes; anything thrown is a fault that the event loop catches at
// its boundary and hands to the crash reporter.
#include <stdexcept>
#include <string>

class EQuillError : public std::runtime_error {
public:
  explicit EQuillError(const std::string& message);
};

// An index outside a list ("List index out of bounds (5)").
class EListError : public EQuillError {
public:
  using EQuillError::EQuillError;
  // The error of an index outside a list.
  static EListError IndexOutOfBounds(int index);
};

// A stream that cannot be read, written or opened.
class EStreamError : public EQuillError {
public:
  using EQuillError::EQuillError;
};

// A text that does not convert to the value asked for.
class EConvertError : public EQuillError {
public:
  using EQuillError::EQuillError;
};

// The silent exception: it ends an operation without a message, and the
// crash reporter does not report it.
class EAbort : public EQuillError {
public:
  EAbort() : EQuillError("Operation aborted") {}
};
