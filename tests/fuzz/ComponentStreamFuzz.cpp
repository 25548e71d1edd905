// libFuzzer target for the component stream reader (named properties with
// typed values, lists, collections and binary blocks): the bytes are walked
// as a component with its properties and children, every value read by its
// own kind. A stream that is not one ends in a read error, never a crash or
// a read past its end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ComponentStream.h"
#include "Streams.h"

namespace {
void ReadValueOfItsKind(TReader& reader, int depth);

void ReadList(TReader& reader, int depth) {
  while (!reader.EndOfList()) ReadValueOfItsKind(reader, depth + 1);
  reader.ReadListEnd();
}

void ReadValueOfItsKind(TReader& reader, int depth) {
  if (depth > 64) throw EReadError("too deep");
  switch (reader.NextValue()) {
    case TValueType::Int8:
    case TValueType::Int16:
    case TValueType::Int32:
      reader.ReadInteger();
      break;
    case TValueType::Extended:
      reader.ReadFloat();
      break;
    case TValueType::String:
    case TValueType::LString:
    case TValueType::WString:
    case TValueType::Utf8String:
      reader.ReadString();
      break;
    case TValueType::Ident:
      reader.ReadIdent();
      break;
    case TValueType::Binary:
      reader.ReadBinary();
      break;
    case TValueType::Set:
      reader.ReadSet();
      break;
    case TValueType::List:
      reader.ReadListBegin();
      ReadList(reader, depth);
      break;
    default:
      reader.SkipValue();
  }
}

void ReadComponent(TReader& reader, int depth) {
  if (depth > 16) throw EReadError("too deep");
  std::string className, objectName;
  reader.ReadComponentHeader(className, objectName);
  while (!reader.EndOfList()) {
    reader.ReadPropName();
    ReadValueOfItsKind(reader, 0);
  }
  reader.ReadListEnd();
  while (!reader.EndOfList()) ReadComponent(reader, depth + 1);
  reader.ReadListEnd();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
  TReader reader(stream);
  try {
    reader.ReadSignature();
    ReadComponent(reader, 0);
  } catch (const std::exception&) {
  }
  return 0;
}
