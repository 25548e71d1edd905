/*
 * Writes and reads tagged values over a stream, and keeps the table of class factories by name.
 * The caller drives the sequence: it opens a list, writes names and values, and closes the list,
 * and the reader must ask for the same things in the same order. Reading methods take the tag
 * first and then the payload that belongs to it, while NextValue and EndOfList peek so that the
 * caller can choose a method or stop a loop. Reals pass through the two 80-bit conversions at the
 * end.
 */
#include "ComponentStream.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>

#include "Streams.h"

namespace {
// UTF-16 (little-endian code units) to UTF-8; an unpaired surrogate becomes
// U+FFFD.
std::string Utf16ToUtf8(const std::string& bytes) {
  // A surrogate pair joins into one code point: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200
  // = 0x1F600, and the extra increment steps over the second unit.
  std::string out;
  const size_t n = bytes.size() / 2;
  auto unit = [&](size_t i) {
    // Going through unsigned char keeps bytes of 0x80 and above from being sign-extended into the
    // upper bits.
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
  };
  for (size_t i = 0; i < n; ++i) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
      u = 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      u = 0xFFFD;
    }
    AppendUtf8(out, u);
  }
  return out;
}

// A local static is built on first use, so classes can register during the static initialisation
// of other units, whose order is not fixed.
std::map<std::string, TClassFactory>& Registry() {
  static std::map<std::string, TClassFactory> registry;
  return registry;
}

// Words for error messages, with tags grouped by kind. A byte read from a stream may match no
// enumerator; it then leaves the switch and gets the text at the end.
const char* TagName(TValueType t) {
  switch (t) {
    case TValueType::EndOfList: return "end of list";
    case TValueType::List: return "list";
    case TValueType::Int8:
    case TValueType::Int16:
    case TValueType::Int32:
    case TValueType::Int64: return "integer";
    case TValueType::Extended:
    case TValueType::Single:
    case TValueType::Currency:
    case TValueType::Date: return "real";
    case TValueType::String:
    case TValueType::LString:
    case TValueType::WString:
    case TValueType::Utf8String: return "string";
    case TValueType::Ident: return "identifier";
    case TValueType::False:
    case TValueType::True: return "boolean";
    case TValueType::Binary: return "binary";
    case TValueType::Set: return "set";
    case TValueType::Nil: return "nil";
    case TValueType::Collection: return "collection";
  }
  return "unknown value";
}
}  // namespace

// --- Writer ------------------------------------------------------------------

void TWriter::WriteTag(TValueType tag) {
  const uint8_t b = static_cast<uint8_t>(tag);
  Out.WriteBuffer(&b, 1);
}

void TWriter::WriteUInt32(uint32_t value) {
  uint8_t b[4];
  // Shifting fixes the byte order as little-endian whatever the order of the machine.
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
  Out.WriteBuffer(b, 4);
}

void TWriter::WriteShortString(std::string_view s) {
  // The length must fit in one byte. The check comes before the length is written, but a tag
  // written by the caller, as in WriteIdent, is already in the stream.
  if (s.size() > 255) throw EStreamError("Name too long for the stream: " + std::string(s.substr(0, 40)));
  const uint8_t n = static_cast<uint8_t>(s.size());
  Out.WriteBuffer(&n, 1);
  Out.WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
}

void TWriter::WriteSignature() { Out.WriteBuffer(StreamSignature, 4); }

void TWriter::WriteListBegin() { WriteTag(TValueType::List); }

void TWriter::WriteListEnd() { WriteTag(TValueType::EndOfList); }

// The ranges are tried from the smallest: 200 does not fit a signed byte, so it becomes tag 3 with
// bytes C8 00, while -1 becomes tag 2 with FF.
void TWriter::WriteInteger(int32_t value) {
  uint8_t buf[5];
  int size;
  if (value >= -128 && value <= 127) {
    buf[0] = static_cast<uint8_t>(TValueType::Int8);
    size = 1;
  } else if (value >= -32768 && value <= 32767) {
    buf[0] = static_cast<uint8_t>(TValueType::Int16);
    size = 2;
  } else {
    buf[0] = static_cast<uint8_t>(TValueType::Int32);
    size = 4;
  }
  // As unsigned, a negative value keeps its two's complement bits, and the low bytes taken here
  // are enough for the reader to restore the sign.
  const uint32_t u = static_cast<uint32_t>(value);
  for (int i = 0; i < size; ++i) buf[1 + i] = static_cast<uint8_t>(u >> (8 * i));
  Out.WriteBuffer(buf, 1 + size);
}

void TWriter::WriteFloat(double value) {
  uint8_t buf[11];
  buf[0] = static_cast<uint8_t>(TValueType::Extended);
  DoubleToExtended(value, buf + 1);
  Out.WriteBuffer(buf, 11);
}

void TWriter::WriteString(std::string_view utf8) {
  const uint32_t n = static_cast<uint32_t>(utf8.size());
  // Non-ASCII text must not use the single-byte tags, because ReadString would convert its UTF-8
  // bytes as Windows-1252. The length counts bytes, not characters.
  if (!IsAscii(utf8)) {
    WriteTag(TValueType::Utf8String);
  } else if (n <= 255) {
    WriteTag(TValueType::String);
    WriteShortString(utf8);
    return;
  } else {
    WriteTag(TValueType::LString);
  }
  WriteUInt32(n);
  Out.WriteBuffer(utf8.data(), n);
}

void TWriter::WriteBoolean(bool value) { WriteTag(value ? TValueType::True : TValueType::False); }

void TWriter::WriteIdent(std::string_view ident) {
  WriteTag(TValueType::Ident);
  WriteShortString(ident);
}

void TWriter::WriteBinary(std::string_view bytes) {
  WriteTag(TValueType::Binary);
  const uint32_t n = static_cast<uint32_t>(bytes.size());
  WriteUInt32(n);
  Out.WriteBuffer(bytes.data(), n);
}

// Empty names are skipped because a zero length ends the set: one in the middle would make the
// reader take the remaining names for the values that follow.
void TWriter::WriteSet(const std::vector<std::string>& idents) {
  WriteTag(TValueType::Set);
  for (const auto& s : idents)
    if (!s.empty()) WriteShortString(s);
  WriteShortString("");
}

void TWriter::WriteCollectionBegin() { WriteTag(TValueType::Collection); }

void TWriter::WritePropName(std::string_view name) { WriteShortString(name); }

void TWriter::WriteComponentHeader(std::string_view className, std::string_view objectName) {
  WriteShortString(className);
  WriteShortString(objectName);
}

// --- Reader ------------------------------------------------------------------

void TReader::Invalid(const char* what, TValueType found) {
  throw EReadError(std::string("Invalid property value: ") + what + " expected, " + TagName(found) +
                   " found");
}

uint8_t TReader::ReadByte() {
  uint8_t b;
  if (In.Read(&b, 1) != 1) throw EReadError("Stream read error");
  return b;
}

std::string TReader::ReadBytes(uint32_t count) {
  // Checked before the string is allocated, so a damaged four-byte length cannot ask for up to 4
  // GB. It needs a stream that knows its size and position.
  if (static_cast<int64_t>(count) > In.Size() - In.Position()) throw EReadError("Stream read error");
  std::string s(count, '\0');
  if (count > 0 && In.Read(s.data(), count) != count) throw EReadError("Stream read error");
  return s;
}

uint32_t TReader::ReadUInt32() {
  uint8_t b[4];
  if (In.Read(b, 4) != 4) throw EReadError("Stream read error");
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

std::string TReader::ReadShortString() { return ReadBytes(ReadByte()); }

void TReader::ReadSignature() {
  char sig[4];
  if (In.Read(sig, 4) != 4 || std::memcmp(sig, StreamSignature, 4) != 0)
    throw EReadError("Invalid stream format");
}

// Peeks by reading the tag and stepping back one byte, so the stream must be able to seek. At the
// end of the stream it throws like any other read.
TValueType TReader::NextValue() {
  const TValueType t = ReadValue();
  In.Seek(-1, TStream::soCurrent);
  return t;
}

TValueType TReader::ReadValue() { return static_cast<TValueType>(ReadByte()); }

void TReader::ReadListBegin() {
  const TValueType t = ReadValue();
  if (t != TValueType::List) Invalid("list", t);
}

void TReader::ReadListEnd() {
  const TValueType t = ReadValue();
  if (t != TValueType::EndOfList) Invalid("end of list", t);
}

bool TReader::EndOfList() { return NextValue() == TValueType::EndOfList; }

int32_t TReader::ReadInteger() {
  const TValueType t = ReadValue();
  switch (t) {
    // The signed cast restores negative values: byte FF reads as -1.
    case TValueType::Int8: return static_cast<int8_t>(ReadByte());
    case TValueType::Int16: {
      // Two separate statements fix the order of the reads, low byte first; inside one expression
      // the order would be up to the compiler.
      const uint16_t lo = ReadByte();
      const uint16_t hi = ReadByte();
      return static_cast<int16_t>(lo | (hi << 8));
    }
    case TValueType::Int32: return static_cast<int32_t>(ReadUInt32());
    default: Invalid("integer", t);
  }
}

double TReader::ReadFloat() {
  // Only peeked, because ReadInteger expects to take the tag itself. For other kinds the tag is
  // consumed afterwards.
  const TValueType t = NextValue();
  if (t == TValueType::Int8 || t == TValueType::Int16 || t == TValueType::Int32) return ReadInteger();
  ReadValue();
  if (t != TValueType::Extended) Invalid("real", t);
  uint8_t b[10];
  if (In.Read(b, 10) != 10) throw EReadError("Stream read error");
  return ExtendedToDouble(b);
}

std::string TReader::ReadString() {
  const TValueType t = ReadValue();
  switch (t) {
    case TValueType::String: return Windows1252ToUtf8(ReadShortString());
    case TValueType::LString: return Windows1252ToUtf8(ReadBytes(ReadUInt32()));
    case TValueType::Utf8String: return ReadBytes(ReadUInt32());
    case TValueType::WString: {
      const uint32_t chars = ReadUInt32();
      // Keeps the doubled count within 32 bits: the largest count let through is 0x3FFFFFFF, which
      // gives 0x7FFFFFFE bytes.
      if (chars > 0x7FFFFFFFu / 2) throw EReadError("Stream read error");
      return Utf16ToUtf8(ReadBytes(chars * 2));
    }
    default: Invalid("string", t);
  }
}

bool TReader::ReadBoolean() { return ReadValue() == TValueType::True; }

// Some identifiers are stored as a bare tag with no name behind it; these cases turn them back
// into the words, so callers handle one form.
std::string TReader::ReadIdent() {
  const TValueType t = ReadValue();
  switch (t) {
    case TValueType::Ident: return Windows1252ToUtf8(ReadShortString());
    case TValueType::False: return "False";
    case TValueType::True: return "True";
    case TValueType::Nil: return "nil";
    case TValueType::EndOfList: return "Null";
    default: Invalid("identifier", t);
  }
}

std::string TReader::ReadBinary() {
  const TValueType t = ReadValue();
  if (t != TValueType::Binary) Invalid("binary", t);
  return ReadBytes(ReadUInt32());
}

std::vector<std::string> TReader::ReadSet() {
  const TValueType t = ReadValue();
  if (t != TValueType::Set) Invalid("set", t);
  std::vector<std::string> idents;
  // The empty name that ends the set is consumed but not returned, which leaves the stream at the
  // next value.
  for (std::string s = ReadShortString(); !s.empty(); s = ReadShortString()) idents.push_back(s);
  return idents;
}

void TReader::ReadCollectionBegin() {
  const TValueType t = ReadValue();
  if (t != TValueType::Collection) Invalid("collection", t);
}

std::string TReader::ReadPropName() { return ReadShortString(); }

void TReader::ReadComponentHeader(std::string& className, std::string& objectName) {
  className = ReadShortString();
  objectName = ReadShortString();
}

// Moves past one value by its tag: fixed sizes are stepped over, lengths are read and then stepped
// over, and lists and collections call this method again for their contents. Every kind must
// consume exactly its payload, or the caller would take payload bytes for the next tag.
void TReader::SkipValue() {
  const TValueType t = ReadValue();
  auto skip = [&](int64_t n) {
    // Tested before seeking, so a length that reaches beyond the end throws here instead of moving
    // the position outside the stream.
    if (n > In.Size() - In.Position()) throw EReadError("Stream read error");
    In.Seek(n, TStream::soCurrent);
  };
  switch (t) {
    case TValueType::EndOfList:
    case TValueType::False:
    case TValueType::True:
    case TValueType::Nil: return;
    case TValueType::List:
      while (!EndOfList()) SkipValue();
      ReadListEnd();
      return;
    case TValueType::Int8: skip(1); return;
    case TValueType::Int16: skip(2); return;
    case TValueType::Int32:
    case TValueType::Single: skip(4); return;
    case TValueType::Currency:
    case TValueType::Date:
    case TValueType::Int64: skip(8); return;
    case TValueType::Extended: skip(10); return;
    case TValueType::String:
    case TValueType::Ident: skip(ReadByte()); return;
    case TValueType::LString:
    case TValueType::Utf8String:
    case TValueType::Binary: skip(ReadUInt32()); return;
    // Widened before doubling: a count of 0x80000000 would wrap to 0 in 32 bits and pass the
    // check.
    case TValueType::WString: skip(2 * static_cast<int64_t>(ReadUInt32())); return;
    case TValueType::Set:
      while (uint8_t n = ReadByte()) skip(n);
      return;
    case TValueType::Collection:
      // Items, each optionally preceded by an order value, as lists of
      // named properties.
      while (!EndOfList()) {
        // An integer here is the item's order value and not its list, so it is skipped before the
        // list is opened.
        const TValueType next = NextValue();
        if (next == TValueType::Int8 || next == TValueType::Int16 || next == TValueType::Int32)
          SkipValue();
        ReadListBegin();
        while (!EndOfList()) {
          ReadPropName();
          SkipValue();
        }
        ReadListEnd();
      }
      ReadListEnd();
      return;
  }
  // The known tags all return above, so this is reached only by a byte outside the enumeration.
  throw EReadError("Invalid property value: unknown tag " + std::to_string(static_cast<int>(t)));
}

// --- Class registry ------------------------------------------------------------

void RegisterClass(const std::string& className, TClassFactory factory) {
  Registry()[className] = std::move(factory);
}

bool IsClassRegistered(const std::string& className) { return Registry().count(className) > 0; }

std::unique_ptr<TObject> CreateRegisteredObject(const std::string& className) {
  const auto it = Registry().find(className);
  if (it == Registry().end()) return nullptr;
  return it->second();
}

// --- 80-bit extended reals -------------------------------------------------------

void DoubleToExtended(double value, uint8_t out[10]) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const unsigned sign = static_cast<unsigned>(bits >> 63);
  const int exp = static_cast<int>((bits >> 52) & 0x7FF);
  const uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
  uint64_t mant;
  int e;
  // Zero needs its own case, as it has no leading bit to make explicit. The sign is added later,
  // so -0.0 survives.
  if (exp == 0 && frac == 0) {
    mant = 0;
    e = 0;
  } else if (exp == 0x7FF) {
    // Infinity has a zero fraction and NaN a nonzero one; the shift loses no bits, so the two stay
    // distinct.
    mant = (uint64_t{1} << 63) | (frac << 11);
    e = 0x7FFF;
  } else if (exp == 0) {
    // A subnormal double is a normal extended number.
    const int shift = std::countl_zero(frac);
    // Moves the highest set bit to the top and lowers the exponent to match. The smallest double,
    // 2^-1074, has fraction 1: the shift is 63 and the exponent 16383 - 1074 = 15309.
    mant = frac << shift;
    e = 16383 + 63 - 1074 - shift;
  } else {
    mant = (uint64_t{1} << 63) | (frac << 11);
    // Exchanges the exponent bias of 1023 for 16383. For 1.5 the stored exponent 1023 becomes
    // 16383, and the mantissa is 0xC000000000000000.
    e = exp - 1023 + 16383;
  }
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(mant >> (8 * i));
  const unsigned se = (sign << 15) | static_cast<unsigned>(e);
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
}

// The mantissa counts as a 64-bit integer, hence the extra 63 in the scaling: 1.0 is 2^63 *
// 2^(16383 - 16383 - 63). A stored exponent of 0 is scaled as 1, as the format defines for its
// denormals. Values too large for a double come out of ldexp as infinity.
double ExtendedToDouble(const uint8_t in[10]) {
  uint64_t mant = 0;
  for (int i = 0; i < 8; ++i) mant |= static_cast<uint64_t>(in[i]) << (8 * i);
  const unsigned se = static_cast<unsigned>(in[8]) | (static_cast<unsigned>(in[9]) << 8);
  const bool negative = (se & 0x8000) != 0;
  const int e = static_cast<int>(se & 0x7FFF);
  double v;
  if (e == 0x7FFF) {
    // The shift drops the explicit integer bit, so only the fraction decides between infinity and
    // NaN.
    v = (mant << 1) == 0 ? HUGE_VAL : std::nan("");
  } else if (mant == 0) {
    v = 0.0;
  } else {
    // mant * 2^(e - 16383 - 63); the conversion of mant rounds to nearest.
    v = std::ldexp(static_cast<double>(mant), std::max(e, 1) - 16383 - 63);
  }
  // Applied last, so that negative zero and negative infinity keep their sign.
  return negative ? -v : v;
}
