#pragma once
// The component stream: the binary store of forms (a component's named
// properties) and of model-library files. A stream is a sequence of values,
// each a one-byte tag followed by its payload (integers little-endian):
//
//   0 end of list          1 list begin           2 integer, 1 byte signed
//   3 integer, 2 bytes     4 integer, 4 bytes     5 real, 80-bit extended
//   6 string, 1-byte length, single-byte text     7 identifier (1-byte length)
//   8 False                9 True                 10 binary block (4-byte length)
//   11 set (identifiers, each with a 1-byte length, ended by an empty one)
//   12 string, 4-byte length, single-byte text    13 nil
//   14 collection (items, each a list, then an end of list)
//   18 string, 4-byte character count, UTF-16     20 string, 4-byte length, UTF-8
//
// Property names and the class and object names of a component header are
// written as short strings without a tag (a length byte, then the bytes),
// and a stream or a nested list may start with the four-byte signature
// "TPF0".
//
// Text is UTF-8 inside the program. Writing chooses the smallest integer
// form, tag 6 or 12 for pure ASCII text and tag 20 otherwise; single-byte
// text read from tags 6, 12 and 7 is taken as Windows-1252.
//
// Every read that meets a value of another kind, a missing list end, a bad
// signature or the end of the stream throws EReadError; the position is then
// unspecified.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Exceptions.h"
#include "Object.h"
#include "TextEncoding.h"

class TStream;

class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

enum class TValueType : uint8_t {
  EndOfList = 0,
  List = 1,
  Int8 = 2,
  Int16 = 3,
  Int32 = 4,
  Extended = 5,
  String = 6,
  Ident = 7,
  False = 8,
  True = 9,
  Binary = 10,
  Set = 11,
  LString = 12,
  Nil = 13,
  Collection = 14,
  Single = 15,
  Currency = 16,
  Date = 17,
  WString = 18,
  Int64 = 19,
  Utf8String = 20,
};

// The signature that starts a form, a model library and a nested list.
inline constexpr char StreamSignature[4] = {'T', 'P', 'F', '0'};

class TWriter {
public:
  explicit TWriter(TStream& stream) : Out(stream) {}

  void WriteSignature();
  void WriteListBegin();
  void WriteListEnd();
  // Tag 2, 3 or 4, whichever is the smallest that holds the value.
  void WriteInteger(int32_t value);
  // Always tag 5: the double widened to 80-bit extended precision (exact).
  void WriteFloat(double value);
  void WriteString(std::string_view utf8);
  void WriteBoolean(bool value);
  void WriteIdent(std::string_view ident);
  void WriteBinary(std::string_view bytes);
  void WriteSet(const std::vector<std::string>& idents);
  // Tag 14; each item is then written as a list, and a list end closes it.
  void WriteCollectionBegin();
  void WritePropName(std::string_view name);
  // A component header: class name and object name as short strings.
  void WriteComponentHeader(std::string_view className, std::string_view objectName);
  TStream& Stream() { return Out; }

private:
  TStream& Out;
  void WriteTag(TValueType tag);
  void WriteUInt32(uint32_t value);
  void WriteShortString(std::string_view s);
};

class TReader {
public:
  explicit TReader(TStream& stream) : In(stream) {}

  // Throws EReadError unless the next four bytes are "TPF0".
  void ReadSignature();
  // The tag of the next value, without consuming it.
  TValueType NextValue();
  TValueType ReadValue();
  void ReadListBegin();
  void ReadListEnd();
  // True when the next byte is an end of list (not consumed).
  bool EndOfList();
  // Tags 2, 3 and 4 only.
  int32_t ReadInteger();
  // Tag 5, or an integer tag whose value is converted.
  double ReadFloat();
  // Tags 6, 12, 18 and 20.
  std::string ReadString();
  // Consumes one tag; true exactly when it is True.
  bool ReadBoolean();
  // Tag 7; False, True, nil and end of list read as "False", "True", "nil"
  // and "Null".
  std::string ReadIdent();
  std::string ReadBinary();
  std::vector<std::string> ReadSet();
  void ReadCollectionBegin();
  std::string ReadPropName();
  void ReadComponentHeader(std::string& className, std::string& objectName);
  // Skips one value of any kind, lists and collections included.
  void SkipValue();
  TStream& Stream() { return In; }

private:
  TStream& In;
  uint8_t ReadByte();
  std::string ReadBytes(uint32_t count);
  uint32_t ReadUInt32();
  std::string ReadShortString();
  [[noreturn]] void Invalid(const char* what, TValueType found);
};

// --- Class registry ----------------------------------------------------------
// Streamable classes are registered by name once at start-up (static
// initialisation of their unit), so that a stream naming a class can create
// it. Registering a name again replaces the factory.
using TClassFactory = std::function<std::unique_ptr<TObject>()>;
void RegisterClass(const std::string& className, TClassFactory factory);
// True when a class of that name is registered (names compare exactly).
bool IsClassRegistered(const std::string& className);
// A new object of the registered class; nullptr when none is registered.
std::unique_ptr<TObject> CreateRegisteredObject(const std::string& className);

// --- 80-bit extended reals ---------------------------------------------------
// Little-endian: 64-bit mantissa with explicit integer bit, then sign and
// 15-bit exponent. Widening is exact; narrowing rounds to nearest.
void DoubleToExtended(double value, uint8_t out[10]);
double ExtendedToDouble(const uint8_t in[10]);
