/*
 * Writes and reads a compact table that leads from a code address to unit, class, procedure and
 * line. The data holds a unit count, then for each unit its name, first line, code start, code
 * size and the byte length of its entries. An entry stores a line step and a code step from the
 * entry before, in 1, 2, 4 or 8 bytes, and a name if a procedure starts there. The writer takes
 * BeginUnit, AddEntry and EndUnit in turn, then Data; the reader picks the unit and replays its
 * steps. AddSingle and the decoding loop must agree bit for bit, and both sides depend on the key
 * set through SetCipherKey.
 */
#include "report/OwnDebugData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "delivery/Base64.h"
#include "delivery/Encrypt.h"

namespace crashreport {
namespace {

// Line and code reach of each entry form.
constexpr int ShortLines = 4, ProcedureLines = 8, WordLines = 32;
constexpr uint32_t ShortCode = 32, ProcedureCode = 8, WordCode = 128;
constexpr uint32_t LongCodeLimit = 4094;  // code steps up to 4095, and 0 (stored as 0xFFF)
constexpr uint32_t ExtendedCodeLimit = 65536;
// As an ordinary entry this value would mean code step 4095 (0xFFE) with line step -1 (0xFFFE).
// The writer therefore sends that one pair in the escaped form too.
constexpr uint32_t Escape = 0xFFEFFFE;
// Names of versions below 500 are XORed with this byte.
constexpr uint8_t OldNameKey = 0x5A;
// A part's length has seven bits, as bit 7 of the length byte says that another part follows.
constexpr size_t MaxNamePart = 127;

void Put16(std::string& out, uint32_t v) {
  out += char(v & 0xFF);
  out += char(v >> 8 & 0xFF);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

std::string Encipher(const std::string& plain, const std::string& passPhrase) {
  SetCipherKey(passPhrase);
  std::string cipher(plain.size(), '\0');
  EncryptBuffer(plain.data(), cipher.data(), plain.size());
  return cipher;
}

// A failed read clears Ok for good, and later reads then give 0 or an empty string without moving
// Pos, so callers can read several fields and test Ok once. Pos must not exceed Data.size(), or
// the subtraction in Need wraps.
struct TReader {
  std::string_view Data;
  size_t Pos = 0;
  bool Ok = true;
  bool Need(size_t n) {
    if (!Ok || n > Data.size() - Pos) Ok = false;
    return Ok;
  }
  uint32_t U8() { return Need(1) ? uint8_t(Data[Pos++]) : 0; }
  uint32_t U16() {
    if (!Need(2)) return 0;
    const uint32_t v = uint8_t(Data[Pos]) | uint32_t(uint8_t(Data[Pos + 1])) << 8;
    Pos += 2;
    return v;
  }
  uint32_t U32() {
    const uint32_t low = U16();
    return low | U16() << 16;
  }
  std::string Bytes(size_t n) {
    if (!Need(n)) return {};
    std::string s(Data.substr(Pos, n));
    Pos += n;
    return s;
  }
};

struct TNameReader {
  uint16_t Version;
  bool Readable;
  // Below version 500 the key plays no part. From 500 on, a name that cannot be deciphered is
  // shown as "?" and the Base64 of its stored bytes; otherwise the cipher key must already be set.
  std::string Part(TReader& r, size_t length) {
    std::string bytes = r.Bytes(length);
    if (Version < 500) {
      for (char& c : bytes) c = char(uint8_t(c) ^ OldNameKey);
      return bytes;
    }
    if (!Readable) return "?" + Base64Encode(bytes);
    DecryptBuffer(bytes.data(), bytes.data(), bytes.size());
    return bytes;
  }
  std::string Read(TReader& r) {
    const uint32_t length = r.U8();
    // From version 502 on, "TForm.Create" is stored as 0x85, five bytes, 0x06, six bytes; the dot
    // itself is not stored and is put back here. Earlier versions use all eight bits as the
    // length.
    if (Version > 501 && (length & 0x80)) {
      std::string first = Part(r, length & 0x7F);
      return first + "." + Read(r);
    }
    return Part(r, length);
  }
};

struct TUnitHeader {
  size_t NamePos = 0;
  int32_t FirstLine = 0;
  uint32_t CodeStart = 0, CodeSize = 0;
  size_t LinesStart = 0, LinesEnd = 0;
};

// Steps over an encoded name without deciphering it.
void SkipName(TReader& r, uint16_t version) {
  const uint32_t length = r.U8();
  r.Bytes(version > 501 ? length & 0x7F : length);
  if (version > 501 && (length & 0x80)) SkipName(r, version);
}

// The header of the unit at r; its name stays undeciphered (NamePos) until
// the unit is chosen.
bool ReadUnitHeader(TReader& r, TNameReader& names, TUnitHeader& unit) {
  unit.NamePos = r.Pos;
  SkipName(r, names.Version);
  unit.FirstLine = int32_t(r.U32());
  unit.CodeStart = r.U32();
  unit.CodeSize = r.U32();
  const uint32_t length = r.U32();
  // The length is checked against what is left, so LinesEnd lies within the data. On success r
  // stands at the next unit's header.
  if (!r.Ok || length > r.Data.size() - r.Pos) return false;
  unit.LinesStart = r.Pos;
  unit.LinesEnd = r.Pos + length;
  r.Pos = unit.LinesEnd;
  return true;
}

// Code offsets count from base + 4096: with base 0x400000, start 0x20 and size 0x10 the unit holds
// 0x401020 to 0x40102F. Comparing distances avoids forming an end address that could overflow, and
// a size of 0 holds nothing.
bool UnitHolds(const TUnitHeader& unit, uintptr_t base, uintptr_t address) {
  const uintptr_t start = base + 4096 + unit.CodeStart;
  return unit.CodeSize > 0 && address >= start && address - start <= unit.CodeSize - 1;
}

}  // namespace

// ---- writer ------------------------------------------------------------------------

std::string TOwnDebugDataWriter::EncodeName(const std::string& name, const std::string& passPhrase) {
  // "Class.Method" travels as two parts, the first flagged by bit 7.
  const size_t dot = name.find('.');
  std::string out;
  if (dot != std::string::npos && dot > 0) {
    const std::string first = name.substr(0, std::min(dot, MaxNamePart));
    out += char(0x80 | first.size());
    out += Encipher(first, passPhrase);
    return out + EncodeName(name.substr(dot + 1), passPhrase);
  }
  const std::string part = name.substr(0, MaxNamePart);
  out += char(part.size());
  return out + Encipher(part, passPhrase);
}

// The length of the entries is not known yet; EndUnit writes it behind these fields. A unit must
// therefore be ended before the next one begins or Data is called.
void TOwnDebugDataWriter::BeginUnit(const std::string& name, int32_t firstLine, uint32_t codeStart, uint32_t codeSize) {
  Units += EncodeName(name, PassPhrase);
  Put32(Units, uint32_t(firstLine));
  Put32(Units, codeStart);
  Put32(Units, codeSize);
  Current.clear();
}

// A code step of 150000 becomes two steps of 65536 without line change and one of 18928. A line
// step of 40000 becomes 32767 with the code step and 7233 with none; the procedure name goes with
// the last piece.
void TOwnDebugDataWriter::AddEntry(int lineStep, uint32_t codeStep, const std::string* procedure) {
  // Reaches of the widest forms: code steps up to 65536, line steps of a
  // signed 16-bit value.
  while (codeStep > ExtendedCodeLimit) {
    AddSingle(0, ExtendedCodeLimit, nullptr);
    codeStep -= ExtendedCodeLimit;
  }
  // The span up to here keeps the line before the step: the first part
  // carries the code step, the rest only move the line.
  while (lineStep > 32767 || lineStep < -32768) {
    const int part = lineStep > 0 ? 32767 : -32768;
    AddSingle(part, codeStep, nullptr);
    codeStep = 0;
    lineStep -= part;
  }
  AddSingle(lineStep, codeStep, procedure);
}

// Takes the shortest form that fits. The low bits name it: bit 0 clear for one byte, 01 for one
// byte with a procedure, 11 with bit 3 clear for two bytes, and bit 3 set for the long forms,
// where bit 2 marks a procedure as in the two-byte form. Line step 2 with code step 5 gives 0x48;
// line step 10 with code step 40 and no procedure gives 0x4A73.
void TOwnDebugDataWriter::AddSingle(int lineStep, uint32_t codeStep, const std::string* procedure) {
  const bool starts = procedure != nullptr;
  if (!starts && lineStep >= 1 && lineStep <= ShortLines && codeStep >= 1 && codeStep <= ShortCode) {
    Current += char((lineStep - 1) << 6 | (codeStep - 1) << 1);
  } else if (starts && lineStep >= 1 && lineStep <= ProcedureLines && codeStep >= 1 && codeStep <= ProcedureCode) {
    Current += char((lineStep - 1) << 5 | (codeStep - 1) << 2 | 1);
  } else if (lineStep >= 1 && lineStep <= WordLines && codeStep >= 1 && codeStep <= WordCode) {
    Put16(Current, uint32_t(lineStep - 1) << 11 | (codeStep - 1) << 4 | (starts ? 4 : 0) | 3);
  } else {
    const uint32_t line = uint16_t(lineStep - 1);
    // Steps are stored less one, which leaves no value for 0; it takes 4095, so the largest plain
    // code step is 4095, stored as 4094.
    const uint32_t code = codeStep == 0 ? 4095 : codeStep - 1;
    const uint32_t e = code << 16 | line;
    if (codeStep <= LongCodeLimit + 1 && e != Escape) {
      Put32(Current, e << 4 | 8 | (starts ? 4 : 0) | 3);
    } else {
      Put32(Current, Escape << 4 | 8 | (starts ? 4 : 0) | 3);
      Put16(Current, uint16_t(lineStep - 1));
      Put16(Current, codeStep - 1);
    }
  }
  if (starts) Current += EncodeName(*procedure, PassPhrase);
}

void TOwnDebugDataWriter::EndUnit() {
  Put32(Units, uint32_t(Current.size()));
  Units += Current;
  Current.clear();
  ++Count;
}

std::string TOwnDebugDataWriter::Data() const {
  std::string out;
  Put32(out, Count);
  return out + Units;
}

// ---- reader ------------------------------------------------------------------------

bool LocateInDebugData(std::string_view data, uint16_t version, uintptr_t base, bool readable, const std::string& passPhrase,
                       uintptr_t address, TOwnLocation& location, bool (*isFramed)(uintptr_t start)) {
  location = {};
  TReader r{data};
  // These versions begin with a 32-bit length and a block of that size, which is stepped over. A
  // length past the end stops at the end, where the unit count then cannot be read.
  if (version >= 405 && version <= 499) r.Pos = std::min<size_t>(data.size(), size_t(r.U32()) + 4);
  if (readable && version >= 500) SetCipherKey(passPhrase);
  TNameReader names{version, readable};
  const uint32_t units = r.U32();
  TUnitHeader unit;
  bool inUnit = false;
  for (uint32_t u = 0; u < units && r.Ok; ++u) {
    if (!ReadUnitHeader(r, names, unit)) return false;
    if (!UnitHolds(unit, base, address)) continue;
    // Inner units (included source) inside this one's range win.
    const uintptr_t end = base + 4096 + uintptr_t(unit.CodeStart) + unit.CodeSize;
    TUnitHeader chosen = unit, next;
    // A copy of the reader looks ahead, so a damaged later header just ends the search and keeps
    // the unit chosen so far. The search also ends at a unit that starts at or past this one's
    // end.
    TReader ahead = r;
    for (uint32_t k = u + 1; k < units; ++k) {
      if (!ReadUnitHeader(ahead, names, next)) break;
      if (UnitHolds(next, base, address)) chosen = next;
      if (base + 4096 + uintptr_t(next.CodeStart) >= end) break;
    }
    unit = chosen;
    inUnit = true;
    break;
  }
  if (!inUnit) return false;

  TReader nameAt{data};
  nameAt.Pos = unit.NamePos;
  const std::string unitName = names.Read(nameAt);
  TReader lines{data};
  lines.Pos = unit.LinesStart;
  // Cutting the view at the unit's end, not its start, keeps positions valid for the whole data
  // while no read can run into the next unit.
  lines.Data = data.substr(0, unit.LinesEnd);
  int line = unit.FirstLine;
  uint32_t offset = unit.CodeStart;
  std::string cls, procedure, previousClass, previousProcedure;
  int procedureLine = 0;
  uintptr_t procedureStart = 0;
  bool seenProcedure = false;
  bool found = false;
  int foundLine = 0;
  auto spanHolds = [&](uint32_t from, uint32_t to) {  // [from, to - 1]
    const uintptr_t start = base + 4096 + from, stop = base + 4096 + to;
    return address >= start && address < stop;
  };
  while (lines.Pos < lines.Data.size() && lines.Ok) {
    if (address < base + 4096 + offset) break;
    const uint32_t f = lines.U8();
    int lineStep;
    uint32_t codeStep;
    bool starts;
    if (!(f & 1)) {
      lineStep = int(f >> 6) + 1;
      codeStep = ((f >> 1) & 31) + 1;
      starts = false;
    } else if (!(f & 2)) {
      lineStep = int(f >> 5) + 1;
      codeStep = ((f >> 2) & 7) + 1;
      starts = true;
    } else if (!(f & 8)) {
      const uint32_t w = f | lines.U8() << 8;
      lineStep = int16_t(uint16_t((w >> 11) + 1));
      codeStep = ((w >> 4) & 127) + 1;
      starts = f & 4;
    } else {
      const uint32_t v = f | lines.U8() << 8 | lines.U16() << 16;
      const uint32_t e = v >> 4;
      starts = f & 4;
      // Up to version 422 there is no escaped form, and the same bits are an ordinary pair of
      // steps.
      if (e == Escape && version > 422) {
        lineStep = int16_t(uint16_t(lines.U16() + 1));
        codeStep = lines.U16() + 1;
      } else {
        lineStep = int16_t(uint16_t((e & 0xFFFF) + 1));
        codeStep = (e >> 16) == 4095 ? 0 : (e >> 16) + 1;
      }
    }
    if (!lines.Ok) break;
    // Damaged data can step a line number past the range of int: the
    // lines read so far stand, the rest is not trusted.
    const int64_t stepped = int64_t(line) + lineStep;
    if (stepped < std::numeric_limits<int>::min() || stepped > std::numeric_limits<int>::max()) break;
    const int newLine = int(stepped);
    const uint32_t newOffset = offset + codeStep;
    if (starts) {
      std::string name = names.Read(lines);
      if (!lines.Ok) break;
      // A name such as ".Create" keeps the class of the procedure before, "TForm.Create" sets
      // both, and a name without a dot clears the class.
      std::string newClass = cls, newProcedure;
      if (!name.empty() && name[0] == '.') {
        newProcedure = name.substr(1);
      } else if (const size_t dot = name.find('.'); dot != std::string::npos) {
        newClass = name.substr(0, dot);
        newProcedure = name.substr(dot + 1);
      } else {
        newClass.clear();
        newProcedure = name;
      }
      if (!newProcedure.empty() && newProcedure[0] == '@') newProcedure[0] = '_';
      if (!seenProcedure) {  // the span before a unit's first procedure carries its name
        previousClass = newClass;
        previousProcedure = newProcedure;
      }
      cls = newClass;
      procedure = newProcedure;
      seenProcedure = true;
    }
    // Tested before the procedure's line and start are updated, because a procedure named by this
    // entry begins only at newOffset. The previous names therefore still describe the span being
    // tested.
    if (spanHolds(offset, newOffset)) {
      found = true;
      foundLine = line;
      break;
    }
    if (starts) {
      procedureLine = newLine;
      procedureStart = base + 4096 + newOffset;
    }
    previousClass = cls;
    previousProcedure = procedure;
    line = newLine;
    offset = newOffset;
  }
  // No entry closes the last span, which runs to the end of the unit's code. It counts only if the
  // entries were read to their end without a failure.
  if (!found && lines.Pos >= lines.Data.size() && lines.Ok && spanHolds(offset, unit.CodeStart + unit.CodeSize)) {
    found = true;
    foundLine = line;
  }
  if (!found) return false;
  location.Unit = unitName;
  if (!readable) location.Unit.insert(std::min<size_t>(1, location.Unit.size()), "p");
  else if (location.Unit.find('.') == std::string::npos) location.Unit += UnitSourceExtension;
  location.Class = previousClass;
  location.Procedure = previousProcedure;
  location.Line = foundLine;
  location.ProcedureStart = procedureStart;
  if (procedureStart) {
    // Damaged data can put the lines anywhere in the range of int.
    int64_t first = procedureLine;
    const bool framed = isFramed && isFramed(procedureStart);
    if (location.Procedure == "Finalization" || (location.Procedure != "Initialization" && !framed)) --first;
    location.LineOffset = int(std::clamp<int64_t>(int64_t(foundLine) - first, 0, std::numeric_limits<int>::max()));
  }
  return true;
}

}  // namespace crashreport
